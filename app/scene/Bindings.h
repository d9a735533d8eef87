#pragma once
// Each subsystem sets the scene fields of its own managers and items here, given the
// objects the scene builder made. Called by the builder while the scene loads.

struct AppSceneObjects;

void BindAccount(AppSceneObjects& objects);
void BindCatalogue(AppSceneObjects& objects);
void BindOffers(AppSceneObjects& objects);
void BindProfile(AppSceneObjects& objects);
void BindMessaging(AppSceneObjects& objects);
void BindCourse(AppSceneObjects& objects);
