#pragma once

// Settings kept as one JSON object of texts in a file. Every change rewrites
// the file atomically (temporary file in the same folder, fsync, rename, fsync
// of the folder), so a crash at any moment leaves the old or the new file. A
// file found damaged at start is set aside, never overwritten.

#include "platform/settings/SettingsStore.h"

#include <map>
#include <mutex>
#include <string>

class FileSettingsStore final : public ISettingsStore {
public:
    explicit FileSettingsStore(std::string folder, std::string fileName = "settings.json");

    bool HasKey(const std::string& key) const override;
    std::string GetString(const std::string& key, const std::string& fallback = "") const override;
    bool SetString(const std::string& key, const std::string& value) override;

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

    std::string folder;
    std::string fileName;
    std::string filePath;
    std::string setAsidePath;
    std::map<std::string, std::string> values;
    mutable std::mutex mutex;
};
