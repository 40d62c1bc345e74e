// Arbitrary bytes as the unreliable-message block of a snapshot, read on a client and on a
// relay's source link: lengths come from the input, so every message is read within its own
// bytes, and the game's errors (unknown numbers, missing effects) end only the input.
#include "baselib/Exception.h"
#include "baselib/msg/BitMsg.h"
#include "fuzz/support/FuzzServices.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/script/Class.h"
#include "tests/support/EntityDefDeclManager.h"
#include "tests/support/TestServices.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    static hxEntityDefDeclManager* decls = nullptr;
    if (decls == nullptr) {
        common = &TestCommon();
        decls = new hxEntityDefDeclManager;
        decls->DefineEntity("hitscan_many", {{"hitscans", "1000"}});
        declManager = decls;
        hxClass::Init();
        gameLocal.ResetEntityRegistry();
    }
    if (size < 1 || size > 20000) return 0;
    std::vector<uint8_t> bytes(data + 1, data + size);
    hxBitMsg in;
    in.Init(bytes.data(), int(bytes.size()));
    in.curSize = int(bytes.size());
    in.BeginReading();
    // The first byte picks the reader: a client, or client 32 with the relay header.
    gameLocal.localClientNum = (data[0] & 1) != 0 ? MAX_CLIENTS : 0;
    gameLocal.followedClient = data[0] >> 1;
    try {
        gameLocal.ProcessUnreliableMessages(in);
    } catch (const hxException&) {
    }
    TestCommon().Clear();
    return 0;
}
