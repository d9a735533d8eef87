#pragma once

// Scratch folders, scoped environment changes and small local svn and git repositories for
// the build helpers' tests. Header only; every command it runs gets paths it made itself.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

#include <unistd.h>

// A fresh folder under the temporary directory, removed with everything in it.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& stem = "college-buildtools")
    {
        std::string pattern = (std::filesystem::temp_directory_path() / (stem + "-XXXXXX")).string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("cannot create a scratch folder");
        path = pattern;
    }
    ~ScratchFolder()
    {
        std::error_code error;
        // Folders a test made read-only must be writable again to be removed.
        for (auto it = std::filesystem::recursive_directory_iterator(path, error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
            if (it->is_directory() && !it->is_symlink())
                std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, error);
        }
        std::filesystem::remove_all(path, error);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& Path() const { return path; }
    std::string operator/(const std::string& name) const { return (path / name).string(); }

private:
    std::filesystem::path path;
};

inline void WriteTextFile(const std::filesystem::path& path, const std::string& text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

inline std::string ReadTextFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Sets (or, with none, unsets) an environment variable for the object's life.
class ScopedEnvironment {
public:
    ScopedEnvironment(std::string name, const std::optional<std::string>& value)
        : name(std::move(name))
    {
        if (const char* old = std::getenv(this->name.c_str()))
            previous = old;
        if (value)
            ::setenv(this->name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(this->name.c_str());
    }
    ~ScopedEnvironment()
    {
        if (previous)
            ::setenv(name.c_str(), previous->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::string name;
    std::optional<std::string> previous;
};

class ScopedWorkingFolder {
public:
    explicit ScopedWorkingFolder(const std::filesystem::path& folder)
        : previous(std::filesystem::current_path())
    {
        std::filesystem::current_path(folder);
    }
    ~ScopedWorkingFolder()
    {
        std::error_code error;
        std::filesystem::current_path(previous, error);
    }
    ScopedWorkingFolder(const ScopedWorkingFolder&) = delete;
    ScopedWorkingFolder& operator=(const ScopedWorkingFolder&) = delete;

private:
    std::filesystem::path previous;
};

// Single quotes for the shell; the test's own paths only.
inline std::string ShellWord(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

inline void RunOrThrow(const std::string& command)
{
    if (std::system(("(" + command + ") >/dev/null 2>&1").c_str()) != 0)
        throw std::runtime_error("failed: " + command);
}

// A local svn repository with two commits ("first change" adding a file, "second change"
// changing it) and a working copy whose folder name holds a space, updated to r2.
struct SvnRepository {
    explicit SvnRepository(const ScratchFolder& scratch)
        : repository(scratch / "repo")
        , workingCopy(scratch / "working copy")
        , url("file://" + repository)
    {
        // svn keeps its settings under HOME; the test's own home keeps the real one untouched.
        const std::string config = " --config-dir " + ShellWord(scratch / "svn-config");
        RunOrThrow("svnadmin create " + ShellWord(repository));
        RunOrThrow("svn checkout -q" + config + " " + ShellWord(url) + " " + ShellWord(workingCopy));
        WriteTextFile(workingCopy + "/notes.txt", "one\n");
        RunOrThrow("svn add -q" + config + " " + ShellWord(workingCopy + "/notes.txt"));
        RunOrThrow("svn commit -q" + config + " -m 'first change' " + ShellWord(workingCopy));
        WriteTextFile(workingCopy + "/notes.txt", "two\n");
        RunOrThrow("svn commit -q" + config + " -m 'second change' " + ShellWord(workingCopy));
        RunOrThrow("svn update -q" + config + " " + ShellWord(workingCopy));
        updateCommand = "svn update -q" + config + " ";
    }

    void UpdateTo(const std::string& revision) const
    {
        RunOrThrow(updateCommand + (revision.empty() ? "" : "-r " + revision + " ") + ShellWord(workingCopy));
    }

    std::string repository;
    std::string workingCopy;
    std::string url;
    std::string updateCommand;
};

// A git repository with one commit of "sub/file.txt".
struct GitRepository {
    explicit GitRepository(const ScratchFolder& scratch)
        : folder(scratch / "git repo")
    {
        const std::string git = "git -C " + ShellWord(folder) + " -c user.name=Tester -c user.email=t@example.invalid";
        std::filesystem::create_directories(folder);
        RunOrThrow(git + " init -q");
        WriteTextFile(folder + "/sub/file.txt", "text\n");
        RunOrThrow(git + " add sub/file.txt");
        RunOrThrow(git + " commit -q -m 'add file'");
        std::string hashFile = scratch / "head";
        RunOrThrow(git + " rev-parse HEAD > " + ShellWord(hashFile));
        head = ReadTextFile(hashFile);
        while (!head.empty() && (head.back() == '\n' || head.back() == '\r'))
            head.pop_back();
    }

    std::string folder;
    std::string head;
};
