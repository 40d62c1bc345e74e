// hxNetAddress: the network address record (type, IPv4 octets as on the wire, port in host order).
#pragma once

#include <cstddef>
#include <cstdint>

enum hxNetAddressType : int32_t {
    HX_ADDRESS_BAD = 0,
    HX_ADDRESS_LOOPBACK = 1,
    HX_ADDRESS_BROADCAST = 2,
    HX_ADDRESS_IP = 3,
    HX_ADDRESS_BOT = 5,   // a bot's channel: no network peer
};

struct hxNetAddress {
    hxNetAddressType type;
    uint8_t ip[4];
    uint16_t port;
};

static_assert(sizeof(hxNetAddress) == 12);
static_assert(offsetof(hxNetAddress, ip) == 4 && offsetof(hxNetAddress, port) == 8);
