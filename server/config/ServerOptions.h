#pragma once

// Command line of college-server:
//   college-server [--db FILE|postgresql://ADDRESS] [--db-password-file FILE] [--db-pool N]
//                  [--port N] [--tls-port N] [--config FILE] [--data-dir DIR] [--host ADDR]
//                  [--seed-courses N] [--seed-users M]
//   college-server mint-token --provider facebook|google --sub ID [--name TEXT] [--email TEXT]
//                             [--expires-in SECONDS] [--config FILE]
//   college-server decode-payload [--payload TEXT] [--config FILE]   (reads stdin without --payload)
//   college-server backup FILE [--db FILE]    (a consistent copy while servers run)
//   college-server restore FILE [--db FILE]   (refused while a server holds the database)

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class ServerOptions {
public:
    enum class Command { serve, mintToken, decodePayload, backup, restore, help };

    Command command = Command::serve;
    std::string dbPath = "./college-demo.db";
    std::string dbPasswordFile; // empty: no password, or libpq's own sources
    size_t dbPoolSize = 8;
    int port = 8080;
    int tlsPort = 8443;
    std::string configPath; // empty: the default settings file (DefaultConfig.h)
    std::string dataDir; // empty: beside the database
    std::string host = "127.0.0.1";
    // Totals a fresh database is seeded with (0: the demo catalogue and users).
    int64_t seedCourses = 0;
    int64_t seedUsers = 0;

    std::string provider;
    std::string sub;
    std::string name = "مستخدم تجريبي";
    std::string email;
    int64_t expiresIn = 3600;

    std::optional<std::string> payload;
    std::string file; // the backup written or read

    struct ParseResult;
    static ParseResult Parse(const std::vector<std::string>& arguments);
    static const char* Usage();

    // The data directory in effect: the given one, or the database file's folder
    // (the working folder for a PostgreSQL database).
    std::string EffectiveDataDir() const;
};

struct ServerOptions::ParseResult {
    std::optional<ServerOptions> options;
    std::string error;
};
