/*
 * Runs external programs and answers questions about working copies, files and paths for build
 * scripts. The helpers at the top do the text work: expanding %NAME% references, decoding file
 * addresses, checking names and listing folders. Process expands its two texts and hands them to
 * RunExpanded, which splits the arguments and maps the way the program ended to an exit code or
 * -1. SvnRevision and GitComit expand the path themselves, check it, and then go straight to
 * RunExpanded so that nothing is expanded twice. What touches the platform goes through
 * BuildPlatform::Current(), whose pieces may be null and are tested before use.
 */
#include "app/buildtools/CommandHelper.h"

#include "app/buildtools/ArgumentText.h"
#include "app/buildtools/BuildPlatform.h"
#include "app/buildtools/TextPieces.h"
#include "app/buildtools/WildcardPattern.h"
#include "platform/files/AppFolders.h"
#include "platform/files/PackagedFiles.h"
#include "platform/files/ReplaceFileBeneath.h"
#include "platform/process/ProcessRunner.h"
#include "platform/system/Log.h"
#include "platform/xml/XmlReader.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

namespace fs = std::filesystem;

namespace {

// %NAME% takes the variable's value; a name that is not set stays as written, and its closing
// "%" may open the next reference.
std::string ExpandEnvironmentVariables(const std::string& text, const IProcessRunner& runner)
{
    // `last` is the start of the text not yet copied and `next` the following "%". With A unset
    // and B set to 2, "%A%B%" first copies "%A", then reads "%B%" from the second "%" on, and
    // gives "%A2". A value is appended without being scanned, so a "%" inside it starts no new
    // reference.
    std::string expanded;
    std::size_t last = 0;
    std::size_t next;
    while (last < text.size() && (next = text.find('%', last + 1)) != std::string::npos) {
        if (text[last] == '%') {
            if (auto value = runner.EnvironmentVariable(text.substr(last + 1, next - last - 1))) {
                expanded += *value;
                last = next + 1;
                continue;
            }
        }
        expanded.append(text, last, next - last);
        last = next;
    }
    expanded.append(text, last, std::string::npos);
    return expanded;
}

// A text as Process expands it, with the installed platform's environment.
std::string Expanded(const std::string& text)
{
    // Without a runner the text comes back unchanged; RunExpanded then reports the missing runner.
    const IProcessRunner* runner = BuildPlatform::Current().processes;
    return runner ? ExpandEnvironmentVariables(text, *runner) : text;
}

// Process after the expansion: the program and its argument text as they stand.
std::int32_t RunExpanded(const std::string& program, const std::string& text, std::string& output)
{
    output.clear();
    IProcessRunner* runner = BuildPlatform::Current().processes;
    if (!runner) {
        LogError("Process: no process runner to start " + program);
        return -1;
    }
    ProcessOutcome outcome = runner->Run(program, ArgumentText::Split(text));
    // Taken over before the ending is looked at, so what a program printed before a signal ended
    // it still reaches the caller along with the -1.
    output = std::move(outcome.output);
    switch (outcome.ending) {
    case ProcessOutcome::Ending::exited:
        return outcome.exitCode;
    case ProcessOutcome::Ending::signalled:
        LogError("Process: " + program + " was ended by signal " + std::to_string(outcome.signal) + " ("
                 + std::string(::strsignal(outcome.signal)) + ")");
        return -1;
    case ProcessOutcome::Ending::failed:
        break;
    }
    LogError("Process: " + program + ": " + outcome.error);
    return -1;
}

// SvnRevision and GitComit call this before they expand the path, so a backslash that comes from a
// variable's value is kept.
std::string WithForwardSlashes(std::string path)
{
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// svn and git read an argument beginning with "-" as an option, whatever comes after it; the
// commands also end their options with "--" before the path.
std::optional<std::string> RefusedAsOption(const std::string& operation, const std::string& path)
{
    // An empty path passes. The callers then leave the path argument out, and svn or git works on
    // the current directory.
    if (path.empty() || path.front() != '-')
        return std::nullopt;
    return operation + ": refused the path \"" + path + "\": it would be read as an option";
}

// Any letter case counts, so "FILE:/a" passes. A true result also promises the five characters
// that LocalPathOfFileAddress cuts off.
bool StartsWithFileScheme(const std::string& text)
{
    if (text.size() < 5)
        return false;
    for (std::size_t i = 0; i < 4; ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != "file"[i])
            return false;
    }
    return text[4] == ':';
}

// Gives 0 to 15 for a hexadecimal digit of either case, as in 12 for "C", and -1 for any other
// character.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The local path of "file:/p", "file:///p" or "file://localhost/p", percent-decoded.
Result<std::string> LocalPathOfFileAddress(const std::string& address)
{
    // Needs an address that StartsWithFileScheme has accepted: substr throws when the text is
    // shorter than the five characters of "file:".
    std::string_view rest = std::string_view(address).substr(5);
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        auto slash = rest.find('/');
        std::string_view host = rest.substr(0, slash);
        if (!host.empty() && !EqualsIgnoringCase(host, "localhost"))
            return Result<std::string>::Failure("not a local file address: " + address);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    }
    // The query and fragment are cut before decoding, so an encoded "%3F" or "%23" stays part of
    // the file name.
    rest = rest.substr(0, rest.find_first_of("?#"));
    if (rest.empty() || rest.front() != '/')
        return Result<std::string>::Failure("not an absolute file address: " + address);
    std::string path;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        int high, low;
        // Both digits must lie within the text, so a "%" with fewer than two hexadecimal digits
        // after it is copied as it stands. "%41" gives 4 * 16 + 1 = 65, the letter "A".
        if (rest[i] == '%' && i + 2 < rest.size() && (high = HexValue(rest[i + 1])) >= 0 && (low = HexValue(rest[i + 2])) >= 0) {
            char decoded = static_cast<char>(high * 16 + low);
            // System calls take a path as text ended by NUL, so one inside it would cut the path
            // short.
            if (decoded == '\0')
                return Result<std::string>::Failure("a file address holding a NUL character: " + address);
            path.push_back(decoded);
            // Together with the loop's own step this passes all three characters of the escape.
            i += 2;
        } else {
            path.push_back(rest[i]);
        }
    }
    return path;
}

// Packaged files land inside the data folder only.
bool StaysInside(const std::string& name)
{
    if (!name.empty() && name.front() == '/')
        return false;
    // Whole pieces are compared: "a..b" is accepted, while "a/../b" is refused even though it
    // would resolve inside. An empty name passes too, which lets toName be left empty.
    for (auto piece : SplitKeepingEmpty(name, '/')) {
        if (piece == "..")
            return false;
    }
    return true;
}

// One folder's entry names without their path, split by kind so that files can be matched before
// any subfolder is entered.
struct FolderListing {
    std::vector<std::string> files;
    std::vector<std::string> folders;
};

// A folder's entries by name; links to folders are listed as nothing, so never followed.
bool ListFolder(const fs::path& folder, FolderListing& listing)
{
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    const fs::directory_iterator end;
    for (; !error && entries != end; entries.increment(error)) {
        std::error_code statusError;
        // symlink_status looks at the link itself, so a linked folder does not count as a folder
        // here. The test below drops links that lead to folders; links to files, and links whose
        // target is gone, are listed as files.
        const fs::file_status own = entries->symlink_status(statusError);
        std::string name = entries->path().filename().string();
        if (fs::is_directory(own))
            listing.folders.push_back(std::move(name));
        else if (!fs::is_symlink(own) || !fs::is_directory(entries->status(statusError)))
            listing.files.push_back(std::move(name));
    }
    // An error part way through also ends here, and the caller then skips the whole folder,
    // including the names already read.
    if (error) {
        LogWarning("GetFileFullName: skipped the folder " + folder.string() + ": " + error.message());
        return false;
    }
    // Directory iteration has no defined order; sorting makes the first match the same from run to
    // run.
    std::sort(listing.files.begin(), listing.files.end());
    std::sort(listing.folders.begin(), listing.folders.end());
    return true;
}

} // namespace

// The arguments are split only after expansion, so a variable's value holding spaces becomes
// several arguments unless the reference stands in quotes.
std::int32_t CommandHelper::Process(const std::string& fileName, const std::string& arguments, std::string& output)
{
    output.clear();
    if (!BuildPlatform::Current().processes) {
        LogError("Process: no process runner to start " + fileName);
        return -1;
    }
    return RunExpanded(Expanded(fileName), Expanded(arguments), output);
}

// The exit code is not used: the result is what the command printed without its line end, or empty
// text when no runner is installed.
std::string CommandHelper::GetSvnPath()
{
    std::string output;
    Process("which", "svn", output);
    return std::string(TrimWhiteSpace(output));
}

// A 0 stands for several cases: svn did not exit with 0, the document has no root element, it has
// no commit revision, or that revision is not a whole number. Only a refused path, a missing XML
// reader and unreadable XML are errors.
Result<std::int32_t> CommandHelper::SvnRevision(const std::string& path, const std::string& revision)
{
    // Expanded here, once, so that what is checked is what svn gets.
    const std::string target = Expanded(WithForwardSlashes(path));
    if (auto refusal = RefusedAsOption("SvnRevision", target))
        return Result<std::int32_t>::Failure(*refusal);
    const std::string at = Expanded(revision);
    // Revision "HEAD" and path "src" give "info --xml -r HEAD -- src". Word quotes a value where
    // needed, so Split hands it to svn as one argument.
    std::string arguments = at.empty() ? "info --xml " : "info --xml -r " + ArgumentText::Word(at) + " ";
    if (!target.empty())
        arguments += "-- " + ArgumentText::Word(target);
    std::string output;
    if (RunExpanded("svn", arguments, output) != 0)
        return 0;
    IXmlReader* xml = BuildPlatform::Current().xml;
    if (!xml)
        return Result<std::int32_t>::Failure("SvnRevision: no XML reader");
    XmlParse parse = xml->Parse(output);
    if (!parse.document)
        return Result<std::int32_t>::Failure("SvnRevision: svn info gave no readable XML for " + target + ": " + parse.error);
    if (!parse.document->HasRootElement())
        return 0;
    auto text = parse.document->SelectFirstText("//commit/@revision");
    if (!text)
        return 0;
    return ReadWholeNumber(*text).value_or(0);
}

// Runs svn info twice, once without a revision for the working copy and once at HEAD. Last-changed
// revisions 12 and 15 give false; an error from either run is passed on.
Result<bool> CommandHelper::SvnIsUpToDate(const std::string& path)
{
    auto working = SvnRevision(path, "");
    if (!working)
        return Result<bool>::Failure(working.Error());
    auto head = SvnRevision(path, "HEAD");
    if (!head)
        return Result<bool>::Failure(head.Error());
    return *working == *head;
}

// The inner svn info finds the repository URL of the path, and svn log asks that URL for one
// entry. The entry starts with a dashed line, a header and a blank line, so the fourth line is the
// first line of the message.
std::string CommandHelper::SvnLogRemote(const std::string& path)
{
    // The path reaches the script as "$1", never as part of its text.
    static const char* const script = "svn log -l 1 -- \"$(svn info -- \"$1\" | grep '^URL' | cut -d ' ' -f 2)\""
                                      " | head -n 4 | tail -n 1";
    std::string output;
    // After "-c" and the script, bash takes the next word as "$0". The extra "bash" fills that
    // place so that the path becomes "$1".
    Process("bash", "-c " + ArgumentText::Quote(script) + " bash " + ArgumentText::Quote(WithForwardSlashes(path)), output);
    return output;
}

Result<std::string> CommandHelper::GitComit(const std::string& path)
{
    const std::string target = Expanded(WithForwardSlashes(path));
    if (auto refusal = RefusedAsOption("GitComit", target))
        return Result<std::string>::Failure(*refusal);
    // Split removes the quotes and keeps the spaces inside them, so git gets the format as one
    // argument. This text must not go through Process, where its "%" could pair with a "%" in the
    // path and be taken for a reference.
    std::string arguments = "log --pretty=format:\" % H\" -n 1 ";
    if (!target.empty())
        arguments += "-- " + ArgumentText::Word(target);
    std::string output;
    RunExpanded("git", arguments, output);
    LogInfo(output);
    return output;
}

// The pattern is matched against the bare file name, not the path. Folders that cannot be read are
// skipped and the search goes on.
std::string CommandHelper::GetFileFullName(const std::string& searchPattern, const std::string& root)
{
    std::string start = root;
    if (start.empty()) {
        IAppFolders* folders = BuildPlatform::Current().folders;
        if (!folders) {
            LogError("GetFileFullName: no application data folder");
            return "";
        }
        start = folders->ApplicationDataFolder();
    }
    std::error_code error;
    fs::path absolute = fs::absolute(start, error);
    // Depth first: a folder's files, then each of its subfolders in name order.
    std::vector<fs::path> pending{ error ? fs::path(start) : absolute };
    while (!pending.empty()) {
        fs::path folder = std::move(pending.back());
        pending.pop_back();
        FolderListing listing;
        if (!ListFolder(folder, listing))
            continue;
        for (const auto& name : listing.files) {
            if (WildcardPattern::Matches(searchPattern, name))
                return (folder / name).string();
        }
        // `pending` is a stack, so the names are pushed in reverse. With subfolders "a" and "b",
        // "b" goes in first and "a" is taken next, and everything below "a" is searched before
        // "b".
        for (auto it = listing.folders.rbegin(); it != listing.folders.rend(); ++it)
            pending.push_back(folder / *it);
    }
    return "";
}

// "/a/./b//../c/" keeps "a" and "b", drops "b" at "..", then adds "c", which gives "/a/c". For "/"
// no piece is kept and the result is empty text.
Result<std::string> CommandHelper::NormalizePath(const std::string& path)
{
    std::string local;
    if (StartsWithFileScheme(path)) {
        auto decoded = LocalPathOfFileAddress(path);
        if (!decoded)
            return Result<std::string>::Failure("NormalizePath: " + decoded.Error());
        local = *decoded;
    } else if (!path.empty() && path.front() == '/') {
        local = path;
    } else {
        return Result<std::string>::Failure("NormalizePath: not an absolute path or a file address: " + path);
    }
    // Resolved by the text alone: links are not followed.
    std::vector<std::string_view> kept;
    // A file address is already decoded here, so an encoded "/" or ".." in it acts like a written
    // one. The pieces are views into `local`, which must stay unchanged until the result is
    // joined.
    for (auto piece : SplitKeepingEmpty(local, '/')) {
        if (piece.empty() || piece == ".")
            continue;
        // At the root there is nothing to drop, so "/../a" gives "/a".
        if (piece == "..") {
            if (!kept.empty())
                kept.pop_back();
            continue;
        }
        kept.push_back(piece);
    }
    std::string normalized;
    for (auto piece : kept) {
        normalized += '/';
        normalized += piece;
    }
    return normalized;
}

CopyOutcome CommandHelper::CopyFromStreamingAssets(const std::string& sourceName, const std::string& toName)
{
    // Both names are checked before anything is read or created, so a refusal leaves the data
    // folder untouched.
    for (const auto* name : { &sourceName, &toName }) {
        if (!StaysInside(*name)) {
            LogError("CopyFromStreamingAssets: refused \"" + *name + "\": names must stay inside their folder");
            return CopyOutcome::refused;
        }
    }
    const BuildPlatform& platform = BuildPlatform::Current();
    if (!platform.folders || !platform.packagedFiles) {
        LogError("CopyFromStreamingAssets: no packaged files or data folder");
        return CopyOutcome::failed;
    }
    auto request = platform.packagedFiles->StartRead(platform.folders->PackagedAssetsFolder() + "/" + sourceName);
    Download(*request);
    // A reference into the request, which therefore has to live until the bytes are written below.
    const auto& data = request->Data();
    if (!data)
        return CopyOutcome::sourceMissing;
    const std::string folder = platform.folders->WritableDataFolder();
    const std::string& name = toName.empty() ? sourceName : toName;
    const std::string target = folder + "/" + name;
    std::error_code error;
    // A folder that already exists is no error here.
    fs::create_directories(folder, error);
    if (error) {
        LogError("CopyFromStreamingAssets failed: cannot create the folder " + folder + ": " + error.message());
        return CopyOutcome::failed;
    }
    if (auto failure = ReplaceFileBeneath(folder, name, *data)) {
        LogError("CopyFromStreamingAssets failed: " + *failure);
        return CopyOutcome::failed;
    }
    LogInfo("Copied from streaming assets to the persistent data folder: " + target);
    return CopyOutcome::copied;
}

// Blocks the caller until the read has ended; CopyFromStreamingAssets looks at the data right
// afterwards.
void CommandHelper::Download(IPackagedFileRead& request) { request.WaitUntilDone(); }
