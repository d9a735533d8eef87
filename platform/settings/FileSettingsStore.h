#pragma once

// Settings kept as one JSON object of texts in a file. A change takes effect in
// memory at once and the file is rewritten behind the caller by a writer thread,
// atomically (temporary file in the same folder, fsync, rename, fsync of the
// folder), so a crash at any moment leaves the old or the new file. Changes made
// while a write is under way are coalesced into the next one. Flush() waits for
// the file to hold every change made so far; the destructor flushes. A file found
// damaged at start is set aside, never overwritten.

#include "platform/settings/SettingsStore.h"

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class FileSettingsStore final : public ISettingsStore {
public:
    explicit FileSettingsStore(std::string folder, std::string fileName = "settings.json");
    ~FileSettingsStore() override;

    FileSettingsStore(const FileSettingsStore&) = delete;
    FileSettingsStore& operator=(const FileSettingsStore&) = delete;

    bool HasKey(const std::string& key) const override;
    std::string GetString(const std::string& key, const std::string& fallback = "") const override;
    bool SetString(const std::string& key, const std::string& value) override;
    // Blocks until every change made before the call is in the file (or its write
    // failed); false when the file could not be written.
    bool Flush() override;

    const std::string& FilePath() const { return filePath; }
    // Where a damaged file was moved at start, if one was.
    const std::string& SetAsidePath() const { return setAsidePath; }

    // $XDG_DATA_HOME/college, or ~/.local/share/college.
    static std::string DefaultDataDir();

private:
    void Load();
    void SetAside(const std::string& why);
    void RemoveStaleTemporaryFiles();
    bool WriteFile(const std::map<std::string, std::string>& contents);
    void RunWriter();
    void LogWriterMessages();

    std::string folder;
    std::string fileName;
    std::string filePath;
    std::string setAsidePath;
    std::map<std::string, std::string> values;
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::condition_variable written;
    // Every change counts one; the writer has put `writtenVersion` in the file.
    std::uint64_t version = 0;
    std::uint64_t writtenVersion = 0;
    bool lastWriteFailed = false;
    std::vector<std::string> writerLog; // logged on the caller's thread

    bool stopping = false;
    std::thread writer; // last: started once everything above exists
};
