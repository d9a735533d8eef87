#pragma once
// The demo course server in process, on a fresh database in a folder of its own, with the
// app's demo settings aimed at it (an automatic Facebook sign-in at start): what the
// benchmarks that measure the app against a real server start from.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <unistd.h>

#include "server/CourseServer.h"
#include "shell/config/AppConfigFile.h"

struct DemoCourseServer {
    std::filesystem::path folder;
    std::unique_ptr<CourseServer> server;
    std::string dbPath;
    AppConfig appConfig;
    std::string error;

    // `name` tells the folders of two benchmarks apart; `adjust` changes the demo's server
    // settings for this benchmark.
    explicit DemoCourseServer(const std::string& name, const std::function<void(ServerConfig&)>& adjust = {}) {
        folder = std::filesystem::temp_directory_path() / ("college-" + name + "-bench-" + std::to_string(getpid()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        auto serverConfig = ServerConfig::Load(std::string(COLLEGE_SOURCE_DIR) + "/config/server-demo.json");
        auto demoConfig = AppConfigFile::Load(std::string(COLLEGE_SOURCE_DIR) + "/config/demo.json");
        if (!serverConfig.config || !demoConfig.config) {
            error = serverConfig.error + demoConfig.error;
            return;
        }
        CourseServer::Settings settings;
        settings.config = *serverConfig.config;
        if (adjust) adjust(settings.config);
        settings.dbPath = dbPath = (folder / "college.db").string();
        settings.dataDir = (folder / "server-data").string();
        settings.log = [](const std::string&) {};
        server = std::make_unique<CourseServer>(settings);
        if (auto failure = server->Start()) {
            error = *failure;
            server.reset();
            return;
        }
        appConfig = *demoConfig.config;
        appConfig.baseApiPath = "http://127.0.0.1:" + std::to_string(server->Port());
        appConfig.geolocationHost = "127.0.0.1:" + std::to_string(server->TlsPort());
        appConfig.geolocationCaFile = server->CertificatePath();
        appConfig.facebookSessionAtStart = true;
    }
    ~DemoCourseServer() {
        server.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    DemoCourseServer(const DemoCourseServer&) = delete;
    DemoCourseServer& operator=(const DemoCourseServer&) = delete;

    bool Started() const { return server != nullptr && error.empty(); }
    std::string AppDataDir() const { return (folder / "app-data").string(); }
};
