/*
 * Turns the command line into either a filled ServerOptions or one error text. The first argument
 * may name a command, and without one the program serves. The command then decides which flags are
 * accepted, so a flag that belongs to another command is reported as unknown. Flags are read left
 * to right, and the first problem or help flag ends the reading. Rules that span several flags are
 * checked after the last one.
 */
#include "server/config/ServerOptions.h"

#include "server/store/Database.h"
#include "server/DecimalId.h"
#include "server/store/SeedData.h"

#include <arpa/inet.h>
#include <filesystem>
#include <netinet/in.h>

namespace {

// Text the digit parser refuses and a number outside low..high (both ends included) give the same
// empty result, so a caller needs one message for both.
std::optional<int64_t> ParseNumber(const std::string& text, int64_t low, int64_t high)
{
    auto parsed = ParseDecimalDigits(text, 12);
    if (!parsed) {
        return std::nullopt;
    }
    int64_t value = *parsed;
    if (value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

// inet_pton returns 1 only for a well-formed literal, and nothing is looked up: "::1" passes on
// the second call, while a host name other than "localhost" is refused. The buffer has the size of
// the larger family, and its bytes are dropped.
bool IsHostAddress(const std::string& text)
{
    unsigned char buffer[sizeof(in6_addr)];
    return text == "localhost" || inet_pton(AF_INET, text.c_str(), buffer) == 1
        || inet_pton(AF_INET6, text.c_str(), buffer) == 1;
}

} // namespace

// The adjacent literals form one static string, so the pointer stays valid and is not freed.
const char* ServerOptions::Usage()
{
    return "usage: college-server [--db FILE|postgresql://ADDRESS] [--db-password-file FILE] [--db-pool N]\n"
           "                      [--port N] [--tls-port N] [--config FILE] [--data-dir DIR] [--host ADDR]\n"
           "                      [--seed-courses N] [--seed-users M]   (a fresh database's size, for measuring)\n"
           "       college-server mint-token --provider facebook|google --sub ID [--name TEXT] [--email TEXT]\n"
           "                                 [--expires-in SECONDS] [--config FILE]\n"
           "       college-server decode-payload [--payload TEXT] [--config FILE]\n"
           "       college-server backup FILE [--db FILE]    a consistent copy of a SQLite database, while servers run\n"
           "       college-server restore FILE [--db FILE]   puts a backup back; refused while a server holds the database\n"
           "PostgreSQL databases are copied with pg_dump and pg_restore instead.\n"
           "Without --config the settings come from config/server-demo.json under the working folder,\n"
           "else server-demo.json beside the executable, else ../share/college/server-demo.json from it.\n";
}

// The list must start after the program's name, since element 0 is compared with the command
// words. The result carries options or an error, not both. A flag given twice keeps its last
// value.
ServerOptions::ParseResult ServerOptions::Parse(const std::vector<std::string>& arguments)
{
    ServerOptions options;
    size_t i = 0;
    if (!arguments.empty() && arguments[0] == "mint-token") {
        options.command = Command::mintToken;
        i = 1;
    } else if (!arguments.empty() && arguments[0] == "decode-payload") {
        options.command = Command::decodePayload;
        i = 1;
    } else if (!arguments.empty() && (arguments[0] == "backup" || arguments[0] == "restore")) {
        options.command = arguments[0] == "backup" ? Command::backup : Command::restore;
        // The file must directly follow the command word. Text starting with "--" counts as a flag
        // here, so "backup --db x" is refused instead of writing a backup named "--db".
        if (arguments.size() < 2 || arguments[1].empty() || arguments[1].rfind("--", 0) == 0) {
            if (arguments.size() >= 2 && (arguments[1] == "--help" || arguments[1] == "-h")) {
                options.command = Command::help;
                return {options, {}};
            }
            return {std::nullopt, arguments[0] + " needs the backup FILE"};
        }
        options.file = arguments[1];
        i = 2;
    }
    // Computed once the command word is known. Serving is whatever is left over, so a new command
    // needs its own exclusion here, or it would accept the server's flags.
    const bool admin = options.command == Command::backup || options.command == Command::restore;
    const bool mint = options.command == Command::mintToken;
    const bool decode = options.command == Command::decodePayload;
    const bool serve = !mint && !decode && !admin;
    // Each round uses up two arguments: with "--port 9000" at 0 and 1, the body moves i to 1 and
    // the loop moves it to 2.
    for (; i < arguments.size(); ++i) {
        const std::string& flag = arguments[i];
        // Tested before a value is demanded, so it works as the last argument. Right after a flag
        // that takes a value, the same text is that flag's value.
        if (flag == "--help" || flag == "-h") {
            options.command = Command::help;
            return {options, {}};
        }
        if (flag.rfind("--", 0) != 0) {
            return {std::nullopt, "unexpected argument: " + flag};
        }
        if (i + 1 >= arguments.size()) {
            return {std::nullopt, flag + " needs a value"};
        }
        const std::string& value = arguments[++i];
        // The target is written only on success, and the range check makes the narrowing to int
        // lossless. The returned text is the error, empty when there is none.
        auto port = [&](int& target) -> std::optional<std::string> {
            auto number = ParseNumber(value, 0, 65535);
            if (!number) {
                return flag + " must be a port number from 0 to 65535, not \"" + value + "\"";
            }
            target = static_cast<int>(*number);
            return std::nullopt;
        };
        // For options where an empty string already means "not given": an explicit empty value is
        // an error instead of silently selecting the default.
        auto nonEmpty = [&](std::string& target) -> std::optional<std::string> {
            if (value.empty()) {
                return flag + " must not be empty";
            }
            target = value;
            return std::nullopt;
        };
        std::optional<std::string> error;
        if (flag == "--config") {
            error = nonEmpty(options.configPath);
        } else if ((serve || admin) && flag == "--db") {
            error = nonEmpty(options.dbPath);
            // The overload with an error code answers false where the other would throw, so a path
            // that cannot be examined counts as no existing file.
            std::error_code ignored;
            if (!error && !Database::IsPostgresAddress(value) && value.find('=') != std::string::npos
                && !std::filesystem::is_regular_file(value, ignored)) {
                // Most likely a libpq connection string, password and all: it is neither
                // taken as a new SQLite file nor echoed.
                error = "--db holds \"=\" and names no existing file; give a PostgreSQL database as "
                        "postgresql://ADDRESS with its password in --db-password-file";
            } else if (!error && Database::IsPostgresAddress(value)) {
                // Command lines are visible to every user of the machine.
                if (auto bad = Database::CheckAddress(value)) {
                    error = "--db: " + *bad;
                }
            }
        } else if (serve && flag == "--db-password-file") {
            error = nonEmpty(options.dbPasswordFile);
        } else if (serve && flag == "--db-pool") {
            if (auto size = ParseNumber(value, 1, 256)) {
                options.dbPoolSize = static_cast<size_t>(*size);
            } else {
                error = "--db-pool must be a number of connections from 1 to 256, not \"" + value + "\"";
            }
        } else if (serve && flag == "--port") {
            error = port(options.port);
        } else if (serve && flag == "--tls-port") {
            error = port(options.tlsPort);
        } else if (serve && flag == "--data-dir") {
            error = nonEmpty(options.dataDir);
        } else if (serve && flag == "--host") {
            if (!IsHostAddress(value)) {
                error = "--host must be an IP address or localhost, not \"" + value + "\"";
            }
            options.host = value;
        } else if (serve && (flag == "--seed-courses" || flag == "--seed-users")) {
            const bool courses = flag == "--seed-courses";
            // The number is a total that includes the demo's own rows, so it cannot be lower than
            // what those already amount to.
            const int64_t least = courses ? SeedData::DemoCourses() : SeedData::DemoUsers();
            if (auto count = ParseNumber(value, least, 10'000'000)) {
                (courses ? options.seedCourses : options.seedUsers) = *count;
            } else {
                error = flag + " must be a number from " + std::to_string(least) + " (the demo's own) to 10000000, not \"" + value + "\"";
            }
        } else if (decode && flag == "--payload") {
            // An empty text still counts as given, because the optional then holds a value; only
            // leaving the flag out keeps it unset.
            options.payload = value;
        } else if (mint && flag == "--provider") {
            if (value != "facebook" && value != "google") {
                error = "--provider must be facebook or google";
            }
            options.provider = value;
        } else if (mint && flag == "--sub") {
            error = nonEmpty(options.sub);
        } else if (mint && flag == "--name") {
            options.name = value;
        } else if (mint && flag == "--email") {
            options.email = value;
        } else if (mint && flag == "--expires-in") {
            // The upper bound is ten years of 365 days, 315,360,000 seconds.
            if (auto seconds = ParseNumber(value, 1, 10LL * 365 * 24 * 3600)) {
                options.expiresIn = *seconds;
            } else {
                error = "--expires-in must be a number of seconds, at least 1";
            }
        } else {
            error = "unknown option: " + flag;
        }
        // Options filled so far are dropped with the error, so a branch may assign its target
        // before its value is fully checked.
        if (error) {
            return {std::nullopt, *error};
        }
    }
    // Checked after the loop because the two flags may come in either order.
    if (mint && (options.provider.empty() || options.sub.empty())) {
        return {std::nullopt, "mint-token needs --provider and --sub"};
    }
    // An empty --email is treated like a missing one: sub "1001" gives an address whose local part
    // is 1001.
    if (mint && options.email.empty()) {
        options.email = options.sub + "@demo.college";
    }
    return {options, {}};
}

// An explicit directory wins. The PostgreSQL test must come before the path is split, since an
// address contains slashes and would yield a meaningless folder.
std::string ServerOptions::EffectiveDataDir() const
{
    if (!dataDir.empty()) {
        return dataDir;
    }
    if (Database::IsPostgresAddress(dbPath)) {
        return ".";
    }
    // "/srv/data/x.db" gives "/srv/data", while a bare "x.db" has an empty parent and becomes ".".
    const std::filesystem::path parent = std::filesystem::path(dbPath).parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}
