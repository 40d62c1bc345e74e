// The ban list's key for a player without a GUID: its IPv4 address written where a GUID goes,
// "ip:" and eight hex digits (11 characters, as the ban file keeps). Shared by the engine, which
// bans, and the game, which admits, so both read the address text alike.
#pragma once

#include <cstdio>
#include <strings.h>

constexpr const char ADDRESS_BAN_PREFIX[] = "ip:";

// True when a GUID has the key's form: no client may send one as its own, since a ban of it
// would keep out whoever plays from that address.
inline bool IsAddressBanKey(const char* guid) {
    return guid != nullptr && strncasecmp(guid, ADDRESS_BAN_PREFIX, sizeof(ADDRESS_BAN_PREFIX) - 1) == 0;
}

// The key of an address text as the network layer prints it ("localhost:28100",
// "10.0.0.5:28100", the port optional); false for any other text (a bot, a bad address).
inline bool FormatAddressBanKey(const char* address, char key[12]) {
    unsigned octets[4] = {127, 0, 0, 1};
    if (address == nullptr) return false;
    if (strncasecmp(address, "localhost", 9) != 0 || (address[9] != '\0' && address[9] != ':')) {
        int used = 0;
        if (std::sscanf(address, "%3u.%3u.%3u.%3u%n", &octets[0], &octets[1], &octets[2], &octets[3], &used) != 4)
            return false;
        if (address[used] != '\0' && address[used] != ':') return false;
        for (unsigned octet : octets) {
            if (octet > 255) return false;
        }
    }
    std::snprintf(key, 12, "%s%02X%02X%02X%02X", ADDRESS_BAN_PREFIX, octets[0], octets[1], octets[2], octets[3]);
    return true;
}
