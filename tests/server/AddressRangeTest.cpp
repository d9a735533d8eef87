// How the connection limits read client addresses: the block a client is
// counted in, and the ranges of trusted proxies.

#include "server/net/AddressRange.h"

#include <gtest/gtest.h>

// Checks how a client address is reduced to the block it is counted in and how a range decides
// which addresses it holds. Both tests are tables whose text is parsed first and then asked for
// its bucket or for containment. IPv4 is grouped by /24 and IPv6 by /64, while an IPv4-mapped IPv6
// address counts as its IPv4 address.
TEST(AddressRangeTest, ClientsAreCountedByTheirBlock)
{
    struct Case {
        std::string address;
        std::string bucket;
    };
    const Case cases[] = {
        {"127.0.0.1", "127.0.0.0/24"},
        {"127.0.0.254", "127.0.0.0/24"},
        {"198.51.100.7", "198.51.100.0/24"},
        {"::ffff:198.51.100.7", "198.51.100.0/24"}, // an IPv4 client on an IPv6 socket
        {"2001:db8:1:2:3:4:5:6", "2001:db8:1:2::/64"},
        {"2001:db8:1:2:ffff::1", "2001:db8:1:2::/64"},
        {"::1", "::/64"},
    };
    for (const Case& c : cases) {
        auto address = ClientAddress::Parse(c.address);
        ASSERT_TRUE(address) << c.address;
        EXPECT_EQ(address->Bucket(), c.bucket) << c.address;
    }
    EXPECT_FALSE(ClientAddress::Parse("198.51.100"));
    EXPECT_FALSE(ClientAddress::Parse("example.com"));
    EXPECT_FALSE(ClientAddress::Parse(""));
}

TEST(AddressRangeTest, RangesHoldTheirAddressesOnly)
{
    struct Case {
        std::string range;
        std::string address;
        bool inside;
    };
    const Case cases[] = {
        {"10.0.0.0/8", "10.255.1.2", true},
        {"10.0.0.0/8", "11.0.0.1", false},
        {"10.1.2.3", "10.1.2.3", true},
        {"10.1.2.3", "10.1.2.4", false},
        {"192.168.4.0/22", "192.168.7.255", true},
        {"192.168.4.0/22", "192.168.8.0", false},
        {"0.0.0.0/0", "203.0.113.1", true},
        {"0.0.0.0/0", "2001:db8::1", false}, // IPv4's everything is not IPv6's
        {"fd00::/8", "fd12:3456::1", true},
        {"fd00::/8", "fe80::1", false},
        {"::1", "::1", true},
        {"10.0.0.0/8", "::ffff:10.0.0.1", true},
    };
    for (const Case& c : cases) {
        auto range = AddressRange::Parse(c.range);
        ASSERT_TRUE(range) << c.range;
        // The address is dereferenced unchecked, so the table may hold parseable addresses only.
        EXPECT_EQ(range->Contains(*ClientAddress::Parse(c.address)), c.inside) << c.range << " " << c.address;
    }
    for (const std::string bad : {"10.0.0.0/33", "::/129", "10.0.0.0/", "10.0.0.0/8x", "10.0.0.0/-1", "host/8", ""}) {
        EXPECT_FALSE(AddressRange::Parse(bad)) << bad;
    }
}
