/*
 * Parses, prints and compares client addresses and ranges. Every address is held as 16 bytes, IPv4
 * in its mapped form, so Contains needs a single bitwise comparison for both families. Parse moves
 * IPv4 prefix lengths onto that form, while Text and Bucket turn mapped addresses back into IPv4
 * notation.
 */
#include "server/net/AddressRange.h"

#include <arpa/inet.h>

#include <charconv>
#include <cstring>

namespace {

in6_addr Mapped(const in_addr& v4)
{
    in6_addr out {};
    out.s6_addr[10] = 0xff;
    out.s6_addr[11] = 0xff;
    std::memcpy(&out.s6_addr[12], &v4, 4);
    return out;
}

} // namespace

std::optional<ClientAddress> ClientAddress::Parse(const std::string& text)
{
    ClientAddress address;
    in_addr v4 {};
    if (::inet_pton(AF_INET, text.c_str(), &v4) == 1) {
        address.bytes = Mapped(v4);
        return address;
    }
    if (::inet_pton(AF_INET6, text.c_str(), &address.bytes) == 1) {
        return address;
    }
    return std::nullopt;
}

std::optional<ClientAddress> ClientAddress::From(const sockaddr_storage& address)
{
    ClientAddress out;
    if (address.ss_family == AF_INET) {
        out.bytes = Mapped(reinterpret_cast<const sockaddr_in*>(&address)->sin_addr);
        return out;
    }
    if (address.ss_family == AF_INET6) {
        out.bytes = reinterpret_cast<const sockaddr_in6*>(&address)->sin6_addr;
        return out;
    }
    return std::nullopt;
}

bool ClientAddress::IsV4() const
{
    static const unsigned char prefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    return std::memcmp(bytes.s6_addr, prefix, sizeof prefix) == 0;
}

std::string ClientAddress::Text() const
{
    char text[INET6_ADDRSTRLEN] = {};
    if (IsV4()) {
        ::inet_ntop(AF_INET, &bytes.s6_addr[12], text, sizeof text);
    } else {
        ::inet_ntop(AF_INET6, &bytes, text, sizeof text);
    }
    return text;
}

std::string ClientAddress::Bucket() const
{
    ClientAddress block = *this;
    if (IsV4()) {
        block.bytes.s6_addr[15] = 0;
        return block.Text() + "/24";
    }
    std::memset(&block.bytes.s6_addr[8], 0, 8);
    return block.Text() + "/64";
}

std::optional<AddressRange> AddressRange::Parse(const std::string& text)
{
    const size_t slash = text.find('/');
    // Without a slash, find gives npos and substr takes the whole text.
    auto base = ClientAddress::Parse(text.substr(0, slash));
    if (!base) {
        return std::nullopt;
    }
    AddressRange range;
    range.base = *base;
    const int most = base->IsV4() ? 32 : 128;
    int bits = most;
    if (slash != std::string::npos) {
        const std::string digits = text.substr(slash + 1);
        auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), bits);
        // The test of end refuses trailing characters, as in "8x"; from_chars itself takes no plus
        // sign or leading space.
        if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || bits < 0 || bits > most) {
            return std::nullopt;
        }
    }
    range.bits = base->IsV4() ? bits + 96 : bits;
    return range;
}

bool AddressRange::Contains(const ClientAddress& address) const
{
    int left = bits;
    for (int i = 0; i < 16 && left > 0; ++i, left -= 8) {
        const unsigned mask = left >= 8 ? 0xffu : (0xffu << (8 - left)) & 0xffu;
        if ((address.bytes.s6_addr[i] & mask) != (base.bytes.s6_addr[i] & mask)) {
            return false;
        }
    }
    return true;
}

// An empty list contains no address.
bool AnyContains(const std::vector<AddressRange>& ranges, const ClientAddress& address)
{
    for (const auto& range : ranges) {
        if (range.Contains(address)) {
            return true;
        }
    }
    return false;
}
