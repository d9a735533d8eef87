#pragma once

// Tools for build and housekeeping scripts: run a command and capture what it prints; ask
// Subversion and git about a working copy; find a file; normalise a path; copy a packaged
// file into the writable data folder. Runs on the installed BuildPlatform; keeps no state.

#include "app/buildtools/Result.h"

#include <cstdint>
#include <string>

class IPackagedFileRead;

// How a copy of a packaged file ended; refusals and failures are also logged, a missing
// source is not.
enum class CopyOutcome { copied, refused, sourceMissing, failed };

class CommandHelper {
public:
    // Runs `fileName` (no shell) with `arguments` split as one command-line text, %NAME% expanded
    // in both. `output` gets all of standard output, then all of standard error. The exit code,
    // or -1 (logged) when the program could not be run or was ended by a signal.
    static std::int32_t Process(const std::string& fileName, const std::string& arguments, std::string& output);

    static std::string GetSvnPath();
    // The working copy's last-changed revision (at `revision` when given); 0 when svn fails or says
    // nothing readable; an error when its output is not one XML document, or when the path, its
    // %NAME% references expanded, would read as an option.
    static Result<std::int32_t> SvnRevision(const std::string& path, const std::string& revision);
    static Result<bool> SvnIsUpToDate(const std::string& path);
    // The message line of the newest entry in the repository's log, with its line end.
    static std::string SvnLogRemote(const std::string& path);
    // git's last commit touching `path`: two spaces and the hash; an error when the path, its
    // %NAME% references expanded, would read as an option.
    static Result<std::string> GitComit(const std::string& path);

    // The first file under `root` (the application data folder when empty) whose name matches
    // `searchPattern`: a folder's files by name, then its subfolders; empty text when none does.
    static std::string GetFileFullName(const std::string& searchPattern, const std::string& root);
    // An absolute path or a file address, resolved without following links, with no trailing "/".
    static Result<std::string> NormalizePath(const std::string& path);
    // Copies a packaged file into the writable data folder, under `toName` or else `sourceName`,
    // never through a link inside that folder.
    static CopyOutcome CopyFromStreamingAssets(const std::string& sourceName, const std::string& toName);

private:
    static void Download(IPackagedFileRead& request);
};
