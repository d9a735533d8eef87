/*
 * Runs one build helper chosen by a word on the command line. RunBuildTools reads the leading
 * options, looks the command up in a table, checks its argument count against the entry's limits
 * and only then sets up the platform objects the helpers work through. The table's handlers call
 * CommandHelper or GameVersion, write the result to one stream and diagnostics to the other, and
 * return the exit code. Usage errors return before any platform object exists.
 */
#include "shell/buildtools/BuildToolsCommand.h"

#include "app/buildtools/BuildPlatform.h"
#include "app/buildtools/CommandHelper.h"
#include "app/buildtools/GameVersion.h"
#include "platform/files/DesktopAppFolders.h"
#include "platform/files/FilePackagedFiles.h"
#include "platform/process/PosixProcessRunner.h"
#include "platform/xml/PugiXmlReader.h"

#include <functional>
#include <map>
#include <optional>

namespace {

const char* const usage = R"(usage: college-buildtools [--app-data DIR] [--data-dir DIR] COMMAND [ARGS]
  version-match KEY          whether the app's version matches KEY ("default" or LOW_HIGH)
  process FILE [ARGS]        runs FILE with the argument text ARGS; prints what it printed
                             (standard output, then standard error); its exit code on stderr
  svn-path                   where svn is
  svn-revision PATH [REV]    the working copy's revision (at REV when given)
  svn-up-to-date PATH        whether the working copy is at the repository's newest revision
  svn-log-remote PATH        the newest log message of the working copy's repository
  git-commit PATH            the hash of the last commit touching PATH
  find PATTERN [ROOT]        the first file named like PATTERN (* and ?) under ROOT
                             (the application data folder by default)
  normalize PATH             an absolute path or file: address, resolved
  copy-asset SOURCE [TO]     copies a packaged file into the writable data folder
  --app-data DIR             the application data folder (default: the working folder);
                             packaged files are in its StreamingAssets folder
  --data-dir DIR             the writable data folder (default: the app's settings folder)
)";

// One row of the command table. The limits count the words after the command name and are
// inclusive, so { 1, 2 } takes one or two. RunBuildTools checks them before calling run, which is
// why handlers may read w[0] unchecked when least is 1.
struct Command {
    std::size_t least;
    std::size_t most;
    std::function<int(const std::vector<std::string>&, std::ostream&, std::ostream&)> run;
};

// Reads an optional argument: a word that was not given becomes the empty string, so a helper sees
// no difference between an omitted argument and an empty one.
std::string At(const std::vector<std::string>& words, std::size_t i) { return i < words.size() ? words[i] : ""; }

const char* YesNo(bool value) { return value ? "true" : "false"; }

// Shared ending for handlers whose helper returns a Result. The error test must come first, since
// the value is only read when there is one; print decides the format, including whether a newline
// follows.
template <typename T, typename Print>
int PrintResult(const Result<T>& result, std::ostream& out, std::ostream& err, Print print)
{
    if (!result) {
        err << result.Error() << "\n";
        return 1;
    }
    print(out, *result);
    return 0;
}

const std::map<std::string, Command>& Commands()
{
    using Words = const std::vector<std::string>&;
    // Built on the first call and kept for the life of the program, so the entry RunBuildTools
    // finds stays valid while its handler runs. An optional argument needs both a larger upper
    // limit and a read through At.
    static const std::map<std::string, Command> commands = {
        { "version-match", { 1, 1, [](Words w, std::ostream& out, std::ostream&) {
              out << YesNo(GameVersion::IsMatchVersion(w[0])) << "\n";
              return 0;
          } } },
        { "process", { 1, 2, [](Words w, std::ostream& out, std::ostream& err) {
              std::string output;
              // The code of the program that was run is only reported, not passed on: if it ends
              // with 3, the error stream gets "exit code 3" and this command still returns 0.
              int code = CommandHelper::Process(w[0], At(w, 1), output);
              out << output;
              err << "exit code " << code << "\n";
              // -1: the program could not be run or was ended by a signal (logged).
              return code == -1 ? 1 : 0;
          } } },
        { "svn-path", { 0, 0, [](Words, std::ostream& out, std::ostream&) {
              out << CommandHelper::GetSvnPath() << "\n";
              return 0;
          } } },
        { "svn-revision", { 1, 2, [](Words w, std::ostream& out, std::ostream& err) {
              return PrintResult(CommandHelper::SvnRevision(w[0], At(w, 1)), out, err,
                                 [](std::ostream& o, std::int32_t v) { o << v << "\n"; });
          } } },
        { "svn-up-to-date", { 1, 1, [](Words w, std::ostream& out, std::ostream& err) {
              return PrintResult(CommandHelper::SvnIsUpToDate(w[0]), out, err,
                                 [](std::ostream& o, bool v) { o << YesNo(v) << "\n"; });
          } } },
        { "svn-log-remote", { 1, 1, [](Words w, std::ostream& out, std::ostream&) {
              // Printed just as the helper returns it, with no newline added.
              out << CommandHelper::SvnLogRemote(w[0]);
              return 0;
          } } },
        { "git-commit", { 1, 1, [](Words w, std::ostream& out, std::ostream& err) {
              return PrintResult(CommandHelper::GitComit(w[0]), out, err,
                                 [](std::ostream& o, const std::string& v) { o << v; });
          } } },
        { "find", { 1, 2, [](Words w, std::ostream& out, std::ostream&) {
              std::string found = CommandHelper::GetFileFullName(w[0], At(w, 1));
              // Finding nothing is not an error here: nothing is printed and the exit code is
              // still 0, so a script has to test for empty output.
              if (!found.empty())
                  out << found << "\n";
              return 0;
          } } },
        { "normalize", { 1, 1, [](Words w, std::ostream& out, std::ostream& err) {
              return PrintResult(CommandHelper::NormalizePath(w[0]), out, err,
                                 [](std::ostream& o, const std::string& v) { o << v << "\n"; });
          } } },
        { "copy-asset", { 1, 2, [](Words w, std::ostream&, std::ostream& err) {
              // Refusals and failures have said why in the log already.
              switch (CommandHelper::CopyFromStreamingAssets(w[0], At(w, 1))) {
              case CopyOutcome::copied:
                  return 0;
              case CopyOutcome::sourceMissing:
                  err << "copy-asset: no packaged file " << w[0] << "\n";
                  return 1;
              case CopyOutcome::refused:
              case CopyOutcome::failed:
                  break;
              }
              return 1;
          } } },
    };
    return commands;
}

// Returns 2 so that callers can tell a mistyped command line from a helper that failed, which
// gives 1. The reason goes before the usage text.
int BadUsage(std::ostream& err, const std::string& why)
{
    err << "college-buildtools: " << why << "\n" << usage;
    return 2;
}

} // namespace

int RunBuildTools(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err)
{
    // Left without a value unless the option is given, so DesktopAppFolders can tell "not given"
    // from a chosen folder.
    std::optional<std::string> appData, dataDir;
    std::size_t i = 0;
    // Options come before the command; whatever follows it is the command's own.
    for (; i < arguments.size() && arguments[i].rfind("--", 0) == 0; ++i) {
        const std::string& option = arguments[i];
        if (option == "--help") {
            out << usage;
            return 0;
        }
        // Splits the "--name=value" form: "--data-dir=/tmp/x" gives the name "--data-dir", and the
        // value starts one past its length. Without '=', find returns npos and the name is the
        // whole word.
        const std::string name = option.substr(0, option.find('='));
        std::optional<std::string>* target = name == "--app-data" ? &appData : name == "--data-dir" ? &dataDir : nullptr;
        if (!target)
            return BadUsage(err, "unknown option " + option);
        // A name shorter than the option means there was an '='. Otherwise the value is the next
        // word, and the extra ++i keeps the loop from reading that word as an option or as the
        // command.
        if (name.size() < option.size()) {
            *target = option.substr(name.size() + 1);
        } else if (i + 1 < arguments.size()) {
            *target = arguments[++i];
        } else {
            return BadUsage(err, option + " needs a folder");
        }
        // Catches both "--app-data=" and an empty word given as the folder.
        if ((*target)->empty())
            return BadUsage(err, name + " needs a folder");
    }
    if (i == arguments.size())
        return BadUsage(err, "no command");
    auto found = Commands().find(arguments[i]);
    if (found == Commands().end())
        return BadUsage(err, "unknown command " + arguments[i]);
    std::vector<std::string> words(arguments.begin() + static_cast<std::ptrdiff_t>(i) + 1, arguments.end());
    const Command& command = found->second;
    if (words.size() < command.least || words.size() > command.most)
        return BadUsage(err, "wrong number of arguments for " + found->first);

    // The platform is handed pointers to these locals, so it is declared after them: locals are
    // destroyed in reverse order, and the platform goes before the objects it points to. It must
    // also exist before the handler runs.
    PosixProcessRunner processes;
    PugiXmlReader xml;
    DesktopAppFolders folders(appData, dataDir);
    FilePackagedFiles packagedFiles;
    ScopedBuildPlatform platform({ &processes, &xml, &folders, &packagedFiles });
    int code = command.run(words, out, err);
    out.flush();
    return code;
}
