#pragma once
// A small scene for the app core: the services with the test fakes, and only the
// managers a test asks for.

#include <gtest/gtest.h>

#include <functional>

#include "app/core/AppServices.h"
#include "app/core/ClientManager.h"
#include "engine/Engine.h"
#include "engine/SceneObject.h"
#include "tests/support/CapturedLog.h"
#include "tests/support/MemorySettingsStore.h"
#include "tests/support/RecordingSystem.h"
#include "tests/support/RecordingTrace.h"
#include "tests/support/ScriptedHttpClient.h"

class CoreFixture : public ::testing::Test {
protected:
    static constexpr double frame = 1.0 / 60;

    void SetUp() override {
        ClientManager::Session.reset();
        ClientManager::apiPath = "http";
        engine.AddCompletionPump([this] { http.DeliverCompletions(); });
    }

    // Loads a scene holding the services and whatever `build` adds.
    void Load(const std::function<void(Scene&)>& build) {
        engine.GetScene().Load([&](Scene& scene) {
            AppServices& services = scene.CreateObject("Services").AddComponent<AppServices>();
            services.http = &http;
            services.settings = &settings;
            services.system = &system;
            services.trace = &trace;
            if (build) build(scene);
        });
    }

    ClientManager& LoadClient(const std::string& baseApiPath = "https://college.test") {
        ClientManager* client = nullptr;
        Load([&](Scene& scene) {
            client = &scene.CreateObject("ClientManager").AddComponent<ClientManager>();
            client->baseApiPath = baseApiPath;
        });
        return *client;
    }

    void Frame() { engine.RunFrame(frame); }

    // The scene is torn down first: its managers unsubscribe from the system as they go.
    ScriptedHttpClient http;
    MemorySettingsStore settings;
    RecordingSystem system;
    RecordingTrace trace;
    CapturedLog log;
    Engine engine;
};
