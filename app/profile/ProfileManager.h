#pragma once
// The profile screen; its loading and number forms come with the profile work.

#include "engine/Singleton.h"

class ProfileManager final : public Singleton<ProfileManager> {
public:
    void InitializeProfileScreen();
};
