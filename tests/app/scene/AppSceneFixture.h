#pragma once
// The whole app scene on the engine, with the test fakes as its services. Taps go
// through the pointer dispatch, so whatever covers the target (panels, the input
// blocker) takes them as it would on a phone.

#include <gtest/gtest.h>

#include <string>

#include "app/core/AppServices.h"
#include "app/core/BooleanVariable.h"
#include "app/core/ClientManager.h"
#include "app/core/NotificationData.h"
#include "app/core/UserData.h"
#include "app/scene/AppScene.h"
#include "app/scene/SharedState.h"
#include "engine/Engine.h"
#include "engine/SceneObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "platform/services/ServiceSurface.h"
#include "tests/support/FakeAdService.h"
#include "tests/support/FakeOfferwallService.h"
#include "tests/support/MemorySettingsStore.h"
#include "tests/support/RecordingSystem.h"
#include "tests/support/RecordingTrace.h"
#include "tests/support/ScriptedHttpClient.h"

class AppSceneFixture : public ::testing::Test {
protected:
    static constexpr double frame = 1.0 / 60;

    void SetUp() override {
        ClientManager::Session.reset();
        ClientManager::apiPath = "http";
        BuildScene();
    }

    // Ends the scene while every fake it uses still exists, those of subclasses too: its
    // managers unsubscribe from the services and the system as they go.
    void TearDown() override {
        Scene& s = scene();
        for (std::size_t i = s.RootCount(); i-- > 0;) s.Destroy(s.Root(i));
        s.FlushDestroyed();
    }

    // Builds the scene and brings it alive (come-alive steps, then one frame for the
    // start steps).
    void BuildScene() {
        engine.AddCompletionPump([this] { http.DeliverCompletions(); });
        BuildAppScene(engine.GetScene(), [this](AppServices& s) {
            s.http = &http;
            s.settings = &settings;
            s.system = &system;
            s.trace = &trace;
            s.offerwall = &offerwall;
            s.ads = &ads;
            s.serviceSurface = &surface;
            s.config.baseApiPath = "https://college.test";
            s.config.supportWhatsAppNumber = "+201000000000";
            s.config.supportMessengerPageId = "1234567890";
            Configure(s);
        });
        BeforeStart();
        engine.RunFrame(frame);
    }

    // Hooks for fixtures that need other settings or state before the start steps.
    virtual void Configure(AppServices&) {}
    virtual void BeforeStart() {}

    Scene& scene() { return engine.GetScene(); }

    SceneObject& Named(const std::string& name) {
        SceneObject* o = scene().Find(name, true);
        EXPECT_NE(o, nullptr) << "no object named " << name;
        if (!o) throw std::runtime_error("no object named " + name);
        return *o;
    }
    bool Shown(const std::string& name) { return Named(name).ActiveInHierarchy(); }
    std::string TextOf(const std::string& name) {
        Text* t = Named(name).GetComponentInChildren<Text>(true);
        return t ? t->GetText() : std::string("<no text>");
    }

    SharedState& Shared() { return *scene().FindObjectOfType<SharedState>(true); }

    void SignIn(const std::string& whatsAppNumber = "+201234567890") {
        Shared().userAuthenticated.BoolVar(true);
        Shared().userData.WatsAppNumber(whatsAppNumber);
    }

    // Press and release at the centre of the object, then one frame.
    void Tap(const std::string& name) { TapAt(Named(name).Rect().WorldRect().Center()); }
    void TapAt(Vec2 point) {
        engine.QueuePointerDown(point);
        engine.QueuePointerUp(point);
        engine.RunFrame(frame);
    }
    void Back() {
        engine.QueueBackKey();
        engine.RunFrame(frame);
    }

    // Everything the scene uses outlives it: its managers unsubscribe from the outside
    // services and the system as the scene is torn down, so the engine is the last member.
    FakeOfferwallService offerwall;
    FakeAdService ads;
    ServiceSurface surface;
    ScriptedHttpClient http;
    MemorySettingsStore settings;
    RecordingSystem system;
    RecordingTrace trace;
    Engine engine;
};
