#pragma once

// A real PostgreSQL server for tests: a fresh cluster in a temporary folder,
// listening only on a Unix socket in that folder (no TCP), with password
// authentication. PostgreSQL refuses to run as root, so under root the
// cluster belongs to user "nobody" and its programs run through runuser.
// A watchdog process stops the server and removes the folder when the test
// program ends, also when it dies.

#include <memory>
#include "tests/support/ChildPrograms.h"

#include <optional>
#include <string>
#include <vector>

class PostgresInstance {
public:
    // Started on first use, once per test program. Fails the calling test with
    // the reason when PostgreSQL cannot be started (never skips).
    static PostgresInstance& Shared();

    ~PostgresInstance();
    PostgresInstance(const PostgresInstance&) = delete;
    PostgresInstance& operator=(const PostgresInstance&) = delete;

    // Why the server did not start, or nullopt when it runs.
    const std::optional<std::string>& Failure() const { return failure; }

    // A new empty database; returns its postgresql:// address (no password in it).
    std::string CreateDatabase();
    // The address of a database for a user without the right password etc.
    std::string Address(const std::string& database) const;

    const std::string& PasswordFile() const { return passwordFile; }
    const std::string& Password() const { return password; }
    const std::string& SocketFolder() const { return folder; }
    // A program of the server's installation (pgbench, psql, ...).
    std::string Program(const std::string& name) const { return binFolder + "/" + name; }

    // Stops and starts the server on the same data, for outage tests.
    bool Stop();
    bool Start();

    // Runs a client program with the password in its environment; its output goes to `output`.
    int RunClient(const std::vector<std::string>& arguments, std::string* output = nullptr) const;

private:
    PostgresInstance();
    int RunServerTool(const std::vector<std::string>& arguments) const;

    std::optional<std::string> failure;
    std::string binFolder;
    std::string folder;
    std::string passwordFile;
    std::string password;
    bool asNobody = false;
    Watchdog watchdog;
    int databaseCount = 0;
};
