#pragma once
// A suite whose tests share one college-server with a fresh database, started once for the
// suite in a folder named after `Suite::serverStem`; each test fails at once when it did not
// start. One instance per suite type, so suites in one program never share a server.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/shell/integration/Processes.h"

template <typename Suite>
class ServerRoad : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        serverFolder = std::make_unique<TempFolder>(Suite::serverStem);
        server = std::make_unique<ServerProcess>();
        std::string error;
        if (!server->Start(serverFolder->Path(), &error)) {
            startError = error;
            server.reset();
        }
    }
    static void TearDownTestSuite() {
        server.reset();
        serverFolder.reset();
    }
    void SetUp() override { ASSERT_TRUE(server) << "college-server did not start: " << startError; }

    static inline std::unique_ptr<TempFolder> serverFolder;
    static inline std::unique_ptr<ServerProcess> server;
    static inline std::string startError;
};
