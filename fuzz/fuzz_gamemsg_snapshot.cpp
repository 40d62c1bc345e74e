// Arbitrary bytes as the game part of snapshots, read one after another by a client's game on a
// loaded map, some of them acknowledged. Each chunk of the input is one snapshot: a 16-bit
// length, a control byte (bit 0 acknowledge after reading, bits 1-2 how many sequences back) and
// the bytes. Records may name any entity number, definition or spawn identifier; a broken
// snapshot ends the map with its error, and nothing is read past the message or the tables.
#include "baselib/msg/BitMsg.h"
#include "fuzz/support/FuzzNetMap.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    FuzzStartNetGame();
    if (size < 1 || size > 65536) return 0;
    hxGame* game = FuzzLoadNetMap();

    // The first byte picks the reader: a client (0-31) or a relay's source link (32).
    const int clientNum = data[0] % (MAX_CLIENTS + 1);
    size_t at = 1;
    std::vector<uint8_t> bytes;
    for (int sequence = 1; at + 3 <= size && sequence <= 16; sequence++) {
        const size_t length = std::min<size_t>(size_t(data[at]) | size_t(data[at + 1]) << 8, size - at - 3);
        const int control = data[at + 2];
        at += 3;
        bytes.assign(data + at, data + at + length);
        at += length;
        hxBitMsg msg;
        msg.Init(bytes.data(), int(bytes.size()));
        msg.curSize = int(bytes.size());
        msg.BeginReading();
        // An error ends the map, as on a client.
        if (!FuzzStep([&] { game->ClientReadSnapshot(clientNum, sequence, sequence, sequence * 16, 0, 0, &msg); }))
            break;
        if (msg.GetNumBitsRead() > int(bytes.size()) * 8) __builtin_trap();
        if (control & 1) game->ClientAckSnapshot(clientNum, sequence - ((control >> 1) & 3));
    }

    FuzzShutdownNetMap(game);
    return 0;
}
