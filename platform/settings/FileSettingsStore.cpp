/*
 * Keeps text settings in memory and stores them as one JSON object, written by a background
 * thread. The constructor loads the file before starting that thread; afterwards the mutex guards
 * the values, the version numbers and the writer's messages. SetString raises version and wakes
 * the writer, which copies the map, writes the copy without the lock and then moves writtenVersion
 * up to the version it copied. Flush waits for that number to catch up.
 */
#include "platform/settings/FileSettingsStore.h"

#include "platform/json/JsonReader.h"
#include "platform/system/Log.h"
#include "platform/text/Utf16.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const std::string temporaryMarker = ".tmp-";

std::string ErrnoText(int error)
{
    return std::strerror(error);
}

// Whole file, or none when it cannot be read (errno kept).
std::optional<std::string> ReadWholeFile(const std::string& path, bool& missing)
{
    missing = false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // A missing file is an ordinary first start, which Load must tell apart from an unreadable
        // one.
        missing = errno == ENOENT;
        return std::nullopt;
    }
    std::string contents;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            // close may change errno, which Load puts in its message.
            const int saved = errno;
            ::close(fd);
            errno = saved;
            return std::nullopt;
        }
        if (got == 0)
            break;
        contents.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return contents;
}

bool WriteAll(int fd, const std::string& data)
{
    std::size_t done = 0;
    // write may take fewer bytes than offered: if 4 of 10 go out, the next round starts at offset
    // 4 with 6 left.
    while (done < data.size()) {
        const ssize_t wrote = ::write(fd, data.data() + done, data.size() - done);
        if (wrote < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

std::string TimestampForName()
{
    const std::time_t now = std::time(nullptr);
    std::tm parts {};
    gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &parts);
    return text;
}

} // namespace

FileSettingsStore::FileSettingsStore(std::string folderPath, std::string name)
    : folder(std::move(folderPath))
    , fileName(std::move(name))
    , filePath((std::filesystem::path(folder) / fileName).string())
{
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        LogError("Settings: cannot create folder " + folder + ": " + error.message());
    // Both steps run before the writer exists, so Load needs no lock and the cleanup cannot delete
    // a temporary file in use.
    Load();
    RemoveStaleTemporaryFiles();
    writer = std::thread([this] { RunWriter(); });
}

FileSettingsStore::~FileSettingsStore()
{
    Flush();
    {
        std::lock_guard lock(mutex);
        // Set under the mutex, so the writer cannot miss it between testing its condition and
        // going to sleep.
        stopping = true;
    }
    changed.notify_all();
    writer.join();
}

void FileSettingsStore::RunWriter()
{
    std::unique_lock lock(mutex);
    for (;;) {
        changed.wait(lock, [&] { return stopping || writtenVersion != version; });
        if (writtenVersion == version)
            return; // stopping with nothing left to write
        // Everything changed up to now goes in one write; later changes wait for the next.
        const std::uint64_t target = version;
        // The copy lets disk work run unlocked, so callers are not held up by it. If version 5 is
        // copied and two changes make it 7 meanwhile, writtenVersion becomes 5 and one further
        // write covers both.
        const auto snapshot = values;
        lock.unlock();
        const bool ok = WriteFile(snapshot);
        lock.lock();
        if (!ok)
            writerLog.push_back("Settings: changes not stored; they hold until the app ends, and the next change tries again");
        lastWriteFailed = !ok;
        // Advanced after a failure too; otherwise the loop would retry without pause and Flush
        // would keep waiting.
        writtenVersion = target;
        written.notify_all();
    }
}

bool FileSettingsStore::Flush()
{
    bool ok = false;
    {
        std::unique_lock lock(mutex);
        const std::uint64_t target = version;
        // The writer may already be past the target when this thread wakes, hence not an equality
        // test.
        written.wait(lock, [&] { return writtenVersion >= target; });
        // This is the result of the latest write. After a failure, another Flush without a new
        // change returns false again and does not retry.
        ok = !lastWriteFailed;
    }
    LogWriterMessages();
    return ok;
}

void FileSettingsStore::LogWriterMessages()
{
    // The writer does not log itself: log sinks belong to the caller's thread.
    std::vector<std::string> messages;
    {
        std::lock_guard lock(mutex);
        // Swapped out so that logging happens without the lock.
        messages.swap(writerLog);
    }
    for (const auto& message : messages)
        LogError(message);
}

void FileSettingsStore::Load()
{
    bool missing = false;
    const auto contents = ReadWholeFile(filePath, missing);
    if (!contents) {
        // Set aside rather than overwritten by the next write: its values may still be recoverable.
        if (!missing)
            SetAside("cannot be read (" + ErrnoText(errno) + ")");
        return;
    }
    const auto parsed = ParseJsonObject(*contents);
    if (!parsed) {
        SetAside("not a JSON object (truncated or damaged)");
        return;
    }
    std::map<std::string, std::string> loaded;
    for (const auto& [key, value] : parsed->items()) {
        if (!value.is_string()) {
            SetAside("member \"" + key + "\" is not a text");
            return;
        }
        loaded[key] = value.get<std::string>();
    }
    // Assigned only once every member has passed, so a file with one bad member leaves the store
    // empty, not half loaded.
    values = std::move(loaded);
}

void FileSettingsStore::SetAside(const std::string& why)
{
    const std::string base = filePath + ".broken-" + TimestampForName();
    std::string target = base;
    std::error_code error;
    // rename would replace an existing file, so a second set-aside within the same second gets
    // "-1", the next "-2", up to "-999".
    for (int n = 1; std::filesystem::exists(target, error) && n < 1000; ++n)
        target = base + "-" + std::to_string(n);
    if (::rename(filePath.c_str(), target.c_str()) == 0) {
        setAsidePath = target;
        LogWarning("Settings: " + filePath + " " + why + "; moved to " + target + ", starting empty");
    } else {
        LogError("Settings: " + filePath + " " + why + " and cannot be moved aside (" + ErrnoText(errno) + "); starting empty");
    }
}

void FileSettingsStore::RemoveStaleTemporaryFiles()
{
    // Left behind by a write that was cut short; the real file is intact.
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    if (error)
        return;
    // For "settings.json" this is "settings.json.tmp-", which does not match files set aside as
    // ".broken-".
    const std::string prefix = fileName + temporaryMarker;
    for (const auto& entry : it) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) == 0) {
            std::error_code ignored;
            std::filesystem::remove(entry.path(), ignored);
        }
    }
}

// Call without holding the mutex, because note locks it; RunWriter releases it first. Any failure
// before the rename leaves the previous file untouched.
bool FileSettingsStore::WriteFile(const std::map<std::string, std::string>& contents)
{
    nlohmann::json object = nlohmann::json::object();
    for (const auto& [key, value] : contents)
        object[key] = value;
    const std::string text = object.dump(1, '\t') + "\n";
    auto note = [this](std::string message) {
        std::lock_guard lock(mutex);
        writerLog.push_back(std::move(message));
    };

    // In the same folder as the real file, so the rename stays within one file system and replaces
    // it in a single step.
    std::string temporary = filePath + temporaryMarker + "XXXXXX";
    // mkstemp overwrites the X characters in place, so it needs a writable, null-terminated
    // buffer.
    std::vector<char> pattern(temporary.begin(), temporary.end());
    pattern.push_back('\0');
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        note("Settings: cannot create a temporary file in " + folder + ": " + ErrnoText(errno));
        return false;
    }
    temporary = pattern.data();
    auto failed = [&](const char* step) {
        const int saved = errno;
        note(std::string("Settings: ") + step + " " + temporary + " failed: " + ErrnoText(saved));
        ::unlink(temporary.c_str());
        return false;
    };
    if (!WriteAll(fd, text)) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return failed("writing");
    }
    // Synced before the rename, or a power cut could leave the real name pointing at incomplete
    // data.
    if (::fsync(fd) != 0) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return failed("syncing");
    }
    if (::close(fd) != 0)
        return failed("closing");
    if (::rename(temporary.c_str(), filePath.c_str()) != 0)
        return failed("renaming");

    // The rename is only durable once the folder itself is synced.
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        // EINVAL is tolerated because some file systems cannot sync a folder. Other errors are
        // noted, but the write still counts as done since the new file is in place.
        if (::fsync(dirFd) != 0 && errno != EINVAL)
            note("Settings: syncing folder " + folder + " failed: " + ErrnoText(errno));
        ::close(dirFd);
    }
    return true;
}

bool FileSettingsStore::HasKey(const std::string& key) const
{
    std::lock_guard lock(mutex);
    return values.count(key) != 0;
}

std::string FileSettingsStore::GetString(const std::string& key, const std::string& fallback) const
{
    std::lock_guard lock(mutex);
    const auto it = values.find(key);
    return it == values.end() ? fallback : it->second;
}

// True means the value is held in memory; whether it reached the disk is known from Flush.
bool FileSettingsStore::SetString(const std::string& key, const std::string& value)
{
    // The JSON library throws when dumping invalid UTF-8, which would happen on the writer thread,
    // so such text is refused here.
    if (!IsValidUtf8(key) || !IsValidUtf8(value)) {
        LogError("Settings: value for \"" + (IsValidUtf8(key) ? key : std::string("?")) + "\" is not valid UTF-8; not stored");
        return false;
    }
    {
        std::lock_guard lock(mutex);
        values[key] = value;
        ++version;
    }
    changed.notify_one();
    // Failures of earlier writes surface here, on the caller's thread.
    LogWriterMessages();
    return true;
}

std::string FileSettingsStore::DefaultDataDir()
{
    // Relative XDG paths are to be ignored.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/')
        return (std::filesystem::path(xdg) / "college").string();
    std::string home;
    // HOME wins over the user database, but only as an absolute path; with neither, the folder
    // goes under the current directory.
    if (const char* env = std::getenv("HOME"); env && env[0] == '/') {
        home = env;
    } else if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) {
        home = entry->pw_dir;
    }
    if (home.empty()) {
        std::error_code error;
        return (std::filesystem::current_path(error) / "college-data").string();
    }
    return (std::filesystem::path(home) / ".local" / "share" / "college").string();
}
