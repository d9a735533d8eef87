/*
 * Turns an operator's command line into one operation on the database and an exit status. Run
 * answers a help request first, then looks the leading words up in Table and passes the whole
 * argument list to the matching handler. A handler parses its own options, refuses a wrong command
 * line with status 2 before any database is opened, and then gets its database through
 * OpenDatabase. The work itself is done by the catalogue store, the points ledger and the audit;
 * results go to `out`, complaints and progress to `err`.
 */
#include "server/admin/AdminCommand.h"

#include "server/store/Database.h"
#include "server/DecimalId.h"
#include "server/admin/Audit.h"
#include "server/admin/DatabaseLock.h"
#include "server/admin/CatalogueFile.h"
#include "server/store/CatalogueStore.h"
#include "server/store/PointsLedger.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <unistd.h>

namespace {

// The command line after the subcommand's name: positional words and --flags.
struct CommandLine {
    std::vector<std::string> words;
    // Keyed by the flag with its dashes, as in "--db". A flag given twice keeps the later value.
    std::map<std::string, std::string> values;
    std::vector<std::string> switches;
    // Empty when parsing succeeded. After an error the other members hold only what was read
    // before it, so callers test this first.
    std::string error;

    // Knows only the flags that take no value; a flag with a value is looked up in `values`.
    bool Has(const std::string& flag) const
    {
        for (const auto& name : switches) {
            if (name == flag) {
                return true;
            }
        }
        return false;
    }
};

// `from` is the index of the first argument after the subcommand's own words: 2 after "points
// grant", 1 after "check". Parsing stops at the first error.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments, size_t from,
    const std::vector<std::string>& valueFlags, const std::vector<std::string>& switchFlags)
{
    CommandLine line;
    for (size_t i = from; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        // Only a leading double dash marks an option. "-50" therefore stays a positional word,
        // which is what lets a grant take a negative amount.
        if (word.rfind("--", 0) != 0) {
            line.words.push_back(word);
            continue;
        }
        bool known = false;
        for (const auto& flag : switchFlags) {
            if (word == flag) {
                line.switches.push_back(word);
                known = true;
            }
        }
        for (const auto& flag : valueFlags) {
            if (word == flag) {
                if (i + 1 >= arguments.size()) {
                    line.error = word + " needs a value";
                    return line;
                }
                // The next argument is taken as the value whatever it looks like, even if it
                // starts with dashes. Advancing `i` here keeps the loop from reading it again as a
                // word.
                line.values[word] = arguments[++i];
                known = true;
            }
        }
        if (!known) {
            line.error = "unknown option: " + word;
            return line;
        }
    }
    return line;
}

int64_t UnixNow()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// One cell of the history's tab-separated lines.
std::string Cell(const std::string& text)
{
    std::string cell = text;
    // A tab or newline inside the text would split a cell or a row, so each control byte becomes
    // one space. The unsigned parameter matters: with a signed char, the bytes of a UTF-8 letter
    // would be negative, compare below 0x20 and be blanked.
    std::replace_if(cell.begin(), cell.end(), [](unsigned char c) { return c < 0x20 || c == 0x7F; }, ' ');
    return cell;
}

// Formats in UTC, so the output does not depend on the machine's time zone: 0 gives
// "1970-01-01T00:00:00Z".
std::string TimeText(int64_t seconds)
{
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm parts {};
    gmtime_r(&time, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

// The database named on the command line, brought up to the current schema. The demo
// seed is never written by an operator's command.
struct OpenedDatabase {
    // Held like a server holds it, so a restore never runs under a command.
    std::optional<DatabaseLock> lock;
    // Null when opening failed; handlers test this pointer and then print `error`. Being declared
    // after the lock, it is destroyed before it, so the lock is still held while the database goes
    // away.
    std::unique_ptr<Database> database;
    std::string error;
};

enum class Create { no, yes };

// Only a file path goes through the existence check and the lock; for a PostgreSQL address the
// address itself is checked and `lock` stays empty. The password file is read for both kinds. Each
// failure leaves `database` null and its reason in `error`.
OpenedDatabase OpenDatabase(const CommandLine& line, Create create = Create::no)
{
    OpenedDatabase opened;
    Database::Settings settings;
    settings.address = line.values.count("--db") ? line.values.at("--db") : "./college-demo.db";
    // A handler acquires at most one connection, so a larger pool would bring nothing.
    settings.poolSize = 1;
    settings.seed = false;
    if (Database::IsPostgresAddress(settings.address)) {
        if (auto bad = Database::CheckAddress(settings.address)) {
            opened.error = "--db: " + *bad;
            return opened;
        }
    } else if (create == Create::no && !std::filesystem::exists(settings.address)) {
        // A mistyped path must not become a new empty database.
        opened.error = "no database at " + settings.address;
        return opened;
    } else {
        std::string refused;
        // Taken before the database is opened and kept in the result, so it lasts as long as the
        // caller keeps the OpenedDatabase. On refusal `refused` carries the text for the operator.
        opened.lock = DatabaseLock::Take(settings.address, DatabaseLock::Kind::shared, refused);
        if (!opened.lock) {
            opened.error = refused;
            return opened;
        }
    }
    if (line.values.count("--db-password-file")) {
        const std::string& path = line.values.at("--db-password-file");
        std::ifstream file(path, std::ios::binary);
        std::string password;
        // Only the first line counts. An empty file fails here, while a file holding just a
        // newline yields an empty password and passes.
        if (!file || !std::getline(file, password)) {
            opened.error = "cannot read the database password file " + path;
            return opened;
        }
        // The file is read in binary mode and getline removes only the newline, so a file with
        // Windows line ends would otherwise leave a carriage return in the password.
        if (!password.empty() && password.back() == '\r') {
            password.pop_back();
        }
        settings.password = password;
    }
    opened.database = std::make_unique<Database>(settings);
    if (auto failure = opened.database->Open()) {
        opened.error = *failure;
        // Callers recognise failure by the null pointer, so a database that did not open must not
        // be left in place.
        opened.database.reset();
    }
    return opened;
}

const std::vector<std::string> databaseFlags = {"--db", "--db-password-file"};

// Takes the first list by value, so the shared databaseFlags stays unchanged for the other
// handlers.
std::vector<std::string> With(std::vector<std::string> flags, const std::vector<std::string>& more)
{
    flags.insert(flags.end(), more.begin(), more.end());
    return flags;
}

// Returns 2 for a wrong command line, 1 when the file, the database or the import itself refuses,
// and 0 once the counts are printed.
int CatalogueImport(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err)
{
    const auto line = ParseCommandLine(arguments, 2, databaseFlags, {"--allow-removing-owned", "--progress"});
    if (!line.error.empty() || line.words.size() != 1) {
        err << "college-server catalogue import: " << (line.error.empty() ? "needs one FILE" : line.error) << "\n";
        return 2;
    }
    // The whole file is checked before the database is touched.
    auto parsed = CatalogueFile::Load(line.words[0]);
    if (!parsed.catalogue) {
        err << "college-server catalogue import: " << line.words[0] << " is refused, nothing was written:\n";
        for (const auto& error : parsed.errors) {
            err << "  " << error << "\n";
        }
        return 1;
    }
    // An import may start a database: it then holds the operator's catalogue and no demo seed.
    auto opened = OpenDatabase(line, Create::yes);
    if (!opened.database) {
        err << "college-server catalogue import: " << opened.error << "\n";
        return 1;
    }
    try {
        auto connection = opened.database->Acquire();
        if (connection->Kind() == SqlConnection::Dialect::sqlite) {
            // Waits for another import (or a long write) instead of giving up after a few seconds.
            connection->Exec("PRAGMA busy_timeout = 600000");
        }
        size_t lessons = 0;
        for (const auto& course : parsed.catalogue->courses) {
            lessons += course.lessons.size();
        }
        // Progress goes to `err` so that `out` carries only the final counts, and std::endl
        // flushes it so the operator sees it while the import is still running.
        err << "college-server catalogue import: " << line.words[0] << " checked: " << parsed.catalogue->topics.size()
            << " topics, " << parsed.catalogue->courses.size() << " courses, " << lessons << " lessons" << std::endl;
        CatalogueStore::ImportOptions options;
        options.allowRemovingOwned = line.Has("--allow-removing-owned");
        options.now = UnixNow();
        // The callbacks hold `err` by reference, which works because `options` is local and does
        // not outlive this call.
        options.onWriting = [&err] { err << "college-server catalogue import: writing" << std::endl; };
        if (line.Has("--progress")) {
            options.onCourseWritten = [&err](size_t done, size_t total) {
                err << "college-server catalogue import: " << done << " of " << total << " courses" << std::endl;
            };
        }
        const auto result = CatalogueStore::Import(*connection, *parsed.catalogue, options);
        // Refusals come back as a list in the result, not as an exception, so they need their own
        // exit besides the catch below.
        if (!result.refusals.empty()) {
            err << "college-server catalogue import: refused, nothing was written:\n";
            for (const auto& refusal : result.refusals) {
                err << "  " << refusal << "\n";
            }
            return 1;
        }
        out << "imported: " << result.added << " added, " << result.updated << " updated, " << result.removed
            << " removed, " << result.retired << " retired" << std::endl;
        return 0;
    } catch (const SqlError& error) {
        err << "college-server catalogue import: the database failed, nothing was written: " << error.what() << "\n";
        return 1;
    }
}

// The whole text is built in memory before any output starts, so a database failure leaves both
// `out` and an existing target file untouched.
int CatalogueExport(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err)
{
    const auto line = ParseCommandLine(arguments, 2, databaseFlags, {});
    if (!line.error.empty() || line.words.size() > 1) {
        err << "college-server catalogue export: " << (line.error.empty() ? "takes at most one FILE" : line.error) << "\n";
        return 2;
    }
    auto opened = OpenDatabase(line);
    if (!opened.database) {
        err << "college-server catalogue export: " << opened.error << "\n";
        return 1;
    }
    std::string text;
    try {
        auto connection = opened.database->Acquire();
        text = CatalogueStore::Export(*connection).ToJson();
    } catch (const SqlError& error) {
        err << "college-server catalogue export: the database failed: " << error.what() << "\n";
        return 1;
    }
    if (line.words.empty()) {
        out << text << std::flush;
        return 0;
    }
    // Written beside and renamed, so the file is the old one or the whole new one.
    const std::filesystem::path target = line.words[0];
    // The temporary name sits in the target's directory, so the rename stays within one file
    // system. The process id keeps two exports running at once apart: "out.json" is first written
    // as, say, "out.json.part-4242".
    const std::filesystem::path temporary = target.string() + ".part-" + std::to_string(getpid());
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file << text;
        // Closed before the test because buffered data may reach the disk only now, and a full
        // disk would show up only here. The same test catches a file that could not be opened.
        file.close();
        if (!file) {
            err << "college-server catalogue export: cannot write " << temporary.string() << "\n";
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            return 1;
        }
    }
    std::error_code error;
    // The error_code form reports failure without throwing; the handler catches only SqlError, and
    // only around the database work.
    std::filesystem::rename(temporary, target, error);
    if (error) {
        err << "college-server catalogue export: cannot write " << target.string() << ": " << error.message() << "\n";
        // Reuses `error`, so the message about the failed rename has to be printed before this
        // call overwrites it.
        std::filesystem::remove(temporary, error);
        return 1;
    }
    return 0;
}

std::optional<int64_t> UserId(const std::string& text)
{
    return ParseDecimalDigits(text);
}

// Serves both subcommands; `revoke` changes the sign and the name shown in messages. User, amount
// and reason are all checked before the database is opened.
int PointsGrant(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err, bool revoke)
{
    const char* name = revoke ? "points revoke" : "points grant";
    const auto line = ParseCommandLine(arguments, 2, With(databaseFlags, {"--reason"}), {});
    if (!line.error.empty() || line.words.size() != 2) {
        err << "college-server " << name << ": " << (line.error.empty() ? "needs USER and AMOUNT" : line.error) << "\n";
        return 2;
    }
    const auto userId = UserId(line.words[0]);
    if (!userId) {
        err << "college-server " << name << ": USER must be a user id, not \"" << line.words[0] << "\"\n";
        return 2;
    }
    // A grant may be given as a negative amount, which revokes.
    std::string amountText = line.words[1];
    bool negative = false;
    // Only a grant strips a minus sign; for a revoke it stays in the text given to the digit
    // parser. The original word is kept for the error message.
    if (!revoke && !amountText.empty() && amountText[0] == '-') {
        negative = true;
        amountText.erase(0, 1);
    }
    auto amount = ParseDecimalDigits(amountText, 10);
    // The range applies to the amount without its sign, so "-0" is refused just like "0", and the
    // negation below cannot overflow.
    if (!amount || *amount < 1 || *amount > PointsLedger::maxBalance) {
        err << "college-server " << name << ": AMOUNT must be a whole number from 1 to " << PointsLedger::maxBalance
            << ", not \"" << line.words[1] << "\"\n";
        return 2;
    }
    const auto reason = line.values.find("--reason");
    // The search for control bytes runs only if the flag was given, since the iterator must not be
    // followed otherwise. Tabs and newlines count as control bytes, which keeps a reason on one
    // line of the history.
    const bool control = reason != line.values.end()
        && std::any_of(reason->second.begin(), reason->second.end(), [](unsigned char c) { return c < 0x20 || c == 0x7F; });
    // The limit is in bytes, so a letter that UTF-8 encodes in two bytes counts twice.
    if (reason == line.values.end() || reason->second.empty() || reason->second.size() > 500 || control) {
        err << "college-server " << name << ": --reason TEXT (1 to 500 bytes, one line) says why, for the history\n";
        return 2;
    }
    auto opened = OpenDatabase(line);
    if (!opened.database) {
        err << "college-server " << name << ": " << opened.error << "\n";
        return 1;
    }
    // "grant 7 -50" and "revoke 7 50" both arrive here as a change of -50.
    const int64_t change = revoke || negative ? -*amount : *amount;
    try {
        const auto result = PointsLedger::Grant(*opened.database, *userId, change, reason->second, UnixNow());
        switch (result.kind) {
        case PointsLedger::GrantResult::unknownUser:
            err << "college-server " << name << ": no user " << *userId << "\n";
            return 1;
        case PointsLedger::GrantResult::wouldGoNegative:
            err << "college-server " << name << ": refused, user " << *userId << " has " << result.balance
                << " points and the balance cannot go below 0\n";
            return 1;
        case PointsLedger::GrantResult::overflow:
            err << "college-server " << name << ": refused, user " << *userId << " has " << result.balance
                << " points and the balance cannot pass " << PointsLedger::maxBalance << "\n";
            return 1;
        case PointsLedger::GrantResult::granted:
            // A negative number prints its own minus, so only a gain needs a sign added: "user 7:
            // +50, balance 120". A change of 0 was ruled out above.
            out << "user " << *userId << ": " << (change > 0 ? "+" : "") << change << ", balance " << result.balance << std::endl;
            return 0;
        }
    } catch (const SqlError& error) {
        err << "college-server " << name << ": the database failed, nothing was changed: " << error.what() << "\n";
    }
    // Reached after a database failure, since each case of the switch returns by itself.
    return 1;
}

int PointsHistory(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err)
{
    const auto line = ParseCommandLine(arguments, 2, databaseFlags, {});
    if (!line.error.empty() || line.words.size() != 1) {
        err << "college-server points history: " << (line.error.empty() ? "needs USER" : line.error) << "\n";
        return 2;
    }
    const auto userId = UserId(line.words[0]);
    if (!userId) {
        err << "college-server points history: USER must be a user id, not \"" << line.words[0] << "\"\n";
        return 2;
    }
    auto opened = OpenDatabase(line);
    if (!opened.database) {
        err << "college-server points history: " << opened.error << "\n";
        return 1;
    }
    try {
        auto connection = opened.database->Acquire();
        auto history = PointsLedger::History(*connection, *userId);
        // An empty optional means the user does not exist. An existing user without entries gets
        // the header line alone and status 0.
        if (!history) {
            err << "college-server points history: no user " << *userId << "\n";
            return 1;
        }
        out << "time\tkind\tamount\tbalance\tsource\tnote\n";
        for (const auto& entry : *history) {
            out << TimeText(entry.createdAt) << "\t" << entry.kind << "\t" << entry.amount << "\t" << entry.balance << "\t"
                << Cell(entry.source) << "\t" << Cell(entry.note.value_or("")) << "\n";
        }
        out << std::flush;
        return 0;
    } catch (const SqlError& error) {
        err << "college-server points history: the database failed: " << error.what() << "\n";
        return 1;
    }
}

// Parses from index 1 because "check" has no second word. Status 1 stands for differences as well
// as for a failure; differences are listed on `out`, a failure is explained on `err`.
int Check(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err)
{
    const auto line = ParseCommandLine(arguments, 1, databaseFlags, {});
    if (!line.error.empty() || !line.words.empty()) {
        err << "college-server check: " << (line.error.empty() ? "takes no words, only options" : line.error) << "\n";
        return 2;
    }
    auto opened = OpenDatabase(line);
    if (!opened.database) {
        err << "college-server check: " << opened.error << "\n";
        return 1;
    }
    try {
        auto connection = opened.database->Acquire();
        const auto differences = Audit::Differences(*connection);
        for (const auto& difference : differences) {
            out << difference << "\n";
        }
        out << (differences.empty() ? "check: all agrees" : "check: " + std::to_string(differences.size()) + " differences")
            << std::endl;
        return differences.empty() ? 0 : 1;
    } catch (const SqlError& error) {
        err << "college-server check: the database failed: " << error.what() << "\n";
        return 1;
    }
}

struct Subcommand {
    const char* name;
    const char* second; // the second word, or null
    // Gets the full argument list, the subcommand's own words included, which is why the handlers
    // tell ParseCommandLine where to start.
    std::function<int(const std::vector<std::string>&, std::ostream&, std::ostream&)> run;
};

// Built on the first call and kept for the life of the process. Grant and revoke go through
// lambdas because PointsGrant takes a fourth parameter that `run` has no room for.
const std::vector<Subcommand>& Table()
{
    static const std::vector<Subcommand> table = {
        {"catalogue", "import", CatalogueImport},
        {"catalogue", "export", CatalogueExport},
        {"points", "grant", [](const auto& a, auto& o, auto& e) { return PointsGrant(a, o, e, false); }},
        {"points", "revoke", [](const auto& a, auto& o, auto& e) { return PointsGrant(a, o, e, true); }},
        {"points", "history", PointsHistory},
        {"check", nullptr, Check},
    };
    return table;
}

} // namespace

namespace AdminCommand {

// Looks at the first word only, so "points" alone is accepted here and Run then answers it with
// the usage text and status 2.
bool Handles(const std::string& name)
{
    for (const auto& subcommand : Table()) {
        if (name == subcommand.name) {
            return true;
        }
    }
    return false;
}

int Run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err)
{
    // Help wins wherever it stands, even after a complete subcommand, and nothing is then opened
    // or changed.
    for (const auto& argument : arguments) {
        if (argument == "--help" || argument == "-h") {
            out << Usage();
            return 0;
        }
    }
    for (const auto& subcommand : Table()) {
        if (arguments.empty() || arguments[0] != subcommand.name) {
            continue;
        }
        // `second` is tested for null before it is compared. A one-word subcommand matches
        // whatever follows, and its handler refuses surplus words.
        if (!subcommand.second || (arguments.size() > 1 && arguments[1] == subcommand.second)) {
            return subcommand.run(arguments, out, err);
        }
    }
    err << "college-server: unknown subcommand\n" << Usage();
    return 2;
}

// Kept by hand beside Table and the handlers' flag lists, so a new subcommand or option has to be
// added here too. The lines are indented and carry no heading.
const char* Usage()
{
    return "       college-server catalogue import FILE [--allow-removing-owned] [--progress] [--db ...] [--db-password-file FILE]\n"
           "       college-server catalogue export [FILE] [--db ...] [--db-password-file FILE]\n"
           "       college-server points grant|revoke USER AMOUNT --reason TEXT [--db ...] [--db-password-file FILE]\n"
           "       college-server points history USER [--db ...] [--db-password-file FILE]\n"
           "       college-server check [--db ...] [--db-password-file FILE]\n";
}

} // namespace AdminCommand
