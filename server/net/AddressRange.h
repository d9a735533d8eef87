#pragma once

// Client addresses as the connection limits see them: IPv4 held as IPv4-mapped
// IPv6, ranges written "10.0.0.0/8", "fd00::/8" or a single address, and the
// bucket a client is counted in (its /24 for IPv4, its /64 for IPv6), since one
// client easily holds many addresses of its own block.

#include <netinet/in.h>
#include <sys/socket.h>

#include <optional>
#include <string>
#include <vector>

struct ClientAddress {
    in6_addr bytes {};

    static std::optional<ClientAddress> Parse(const std::string& text);
    static std::optional<ClientAddress> From(const sockaddr_storage& address);
    bool IsV4() const;
    std::string Text() const;
    // The /24 or /64 this address is counted in, as text.
    std::string Bucket() const;
};

class AddressRange {
public:
    // "ADDRESS" or "ADDRESS/BITS"; nullopt for anything else.
    static std::optional<AddressRange> Parse(const std::string& text);
    bool Contains(const ClientAddress& address) const;

private:
    ClientAddress base;
    int bits = 128; // on the IPv6 form: an IPv4 /8 is 104
};

bool AnyContains(const std::vector<AddressRange>& ranges, const ClientAddress& address);
