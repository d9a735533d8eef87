#pragma once
// What kind of address a lesson video has, and what the player is given for it. Lesson
// addresses come from the server: only web addresses are played (no files, no devices,
// none of the player's own protocols).

#include <string>

enum class VideoAddressKind { youtube, web, refused };

struct VideoAddress {
    VideoAddressKind kind = VideoAddressKind::refused;
    // What the player opens: "ytdl://" before a YouTube address, so the player does not
    // first try the page itself; a web address as it came.
    std::string playerAddress;
    // Safe to log and trace: scheme and host only (a signed address keeps its secret).
    std::string shown;
    // Served from this machine (a loopback host): no network between it and the player.
    bool onThisMachine = false;

    static VideoAddress Classify(const std::string& address);
};

// Whether a program is found as the player would run it: a path, or a name on PATH.
bool ProgramAvailable(const std::string& program);
