/*
 * Sorts a video address into YouTube, plain web or refused, and checks whether a program can be
 * executed. Classify narrows the text step by step, from its characters to the scheme, the
 * authority and the host; a failed check returns the result at its defaults, refused and with
 * empty strings. The bare lowercase host then decides the kind and the loopback flag. Nothing is
 * kept between calls, and ProgramAvailable alone looks outside its argument, at PATH and the file
 * system.
 */
#include "platform/media/VideoAddress.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string_view>
#include <unistd.h>

namespace {

std::string Lower(std::string_view text) {
    std::string out(text);
    // tolower is undefined for negative values, so bytes above 0x7f must arrive as unsigned char.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

bool IsYoutubeHost(const std::string& host) {
    static const char* hosts[] = {"youtube.com", "youtu.be", "youtube-nocookie.com"};
    for (const char* h : hosts) {
        std::string_view name(h);
        if (host == name) return true;
        // The dot must sit right before the name: "m.youtube.com" (13 characters, name 11) has it
        // at index 1, while "notyoutube.com" has a "t" there and fails.
        if (host.size() > name.size() && host.ends_with(name) && host[host.size() - name.size() - 1] == '.') return true;
    }
    return false;
}

// localhost, 127.0.0.0/8 written as four numbers, or [::1].
bool IsLoopbackHost(const std::string& host) {
    if (host == "localhost" || host == "[::1]") return true;
    if (!host.starts_with("127.")) return false;
    int parts = 0;
    std::size_t start = 0;
    // The <= gives a trailing dot one more pass: "127.0.0.1." ends in an empty part and is
    // rejected.
    while (start <= host.size()) {
        std::size_t dot = host.find('.', start);
        if (dot == std::string::npos) dot = host.size();
        const std::string_view part = std::string_view(host).substr(start, dot - start);
        // At most three digits get through, so atoi cannot overflow.
        if (part.empty() || part.size() > 3 || !std::all_of(part.begin(), part.end(), [](unsigned char c) { return std::isdigit(c); }) ||
            std::atoi(std::string(part).c_str()) > 255)
            return false;
        ++parts;
        start = dot + 1;
    }
    return parts == 4;
}

}  // namespace

VideoAddress VideoAddress::Classify(const std::string& address) {
    VideoAddress result;
    // Control characters and spaces have no place in an address (and could split a command).
    for (unsigned char c : address)
        if (c <= 0x20 || c == 0x7f) return result;
    const std::size_t schemeEnd = address.find("://");
    if (schemeEnd == std::string::npos) return result;
    const std::string scheme = Lower(std::string_view(address).substr(0, schemeEnd));
    if (scheme != "http" && scheme != "https") return result;
    const std::size_t hostStart = schemeEnd + 3;
    std::size_t hostEnd = address.find_first_of("/?#", hostStart);
    if (hostEnd == std::string::npos) hostEnd = address.size();
    std::string authority = address.substr(hostStart, hostEnd - hostStart);
    // Credentials in an address stay out of the log.
    if (std::size_t at = authority.rfind('@'); at != std::string::npos) authority = authority.substr(at + 1);
    if (authority.empty()) return result;
    std::string host = Lower(authority);
    // With a bracket present, the last colon may belong to the IPv6 address itself, so nothing is
    // cut.
    if (std::size_t colon = host.rfind(':'); colon != std::string::npos && host.find(']') == std::string::npos) host = host.substr(0, colon);
    result.shown = scheme + "://" + Lower(authority);
    // A bracketed address keeps its port above: the name is what the brackets hold.
    const std::string name = host.starts_with('[') ? host.substr(0, host.find(']') + 1) : host;
    result.onThisMachine = IsLoopbackHost(name);
    if (IsYoutubeHost(host)) {
        result.kind = VideoAddressKind::youtube;
        // The original address follows the prefix whole, its own scheme included.
        result.playerAddress = "ytdl://" + address;
    } else {
        result.kind = VideoAddressKind::web;
        result.playerAddress = address;
    }
    return result;
}

bool ProgramAvailable(const std::string& program) {
    if (program.empty()) return false;
    if (program.find('/') != std::string::npos) return access(program.c_str(), X_OK) == 0;
    const char* path = std::getenv("PATH");
    std::string_view dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        std::size_t colon = dirs.find(':');
        std::string dir(dirs.substr(0, colon));
        // An empty PATH entry means the current directory.
        if (dir.empty()) dir = ".";
        if (access((dir + "/" + program).c_str(), X_OK) == 0) return true;
        if (colon == std::string_view::npos) return false;
        dirs.remove_prefix(colon + 1);
    }
}
