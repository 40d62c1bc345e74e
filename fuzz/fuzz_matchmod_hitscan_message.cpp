// Arbitrary bytes as a hitscan message after its number, read as a client reads it and replayed:
// the reader takes no more directions than the message holds or the definition allows, each one
// a unit-range vector, and a definition index that names nothing reads no further.
#include "baselib/Exception.h"
#include "baselib/msg/BitMsg.h"
#include "fuzz/support/FuzzServices.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/GameNetwork.h"
#include "matchmod/script/Class.h"
#include "tests/support/EntityDefDeclManager.h"
#include "tests/support/TestServices.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

// Header after the number: definition, owner, two origins.
constexpr int RECORD_HEADER_BITS = 32 + 6 + 6 * 32;

bool InUnitRange(float value) { return std::isfinite(value) && value >= -1.0f && value <= 1.0f; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    static hxEntityDefDeclManager* decls = nullptr;
    if (decls == nullptr) {
        common = &TestCommon();
        decls = new hxEntityDefDeclManager;
        // Index 0 replays one shot, index 1 up to 1000, index 2 none.
        decls->DefineEntity("hitscan_a", {{"range", "256"}});
        decls->DefineEntity("hitscan_b", {{"hitscans", "1000"}, {"range", "256"}, {"tracerchance", "1"}});
        decls->DefineEntity("hitscan_c", {{"hitscans", "-5"}});
        declManager = decls;
        hxClass::Init();
        gameLocal.ResetEntityRegistry();
    }
    if (size > MAX_UNRELIABLE_MESSAGE) return 0;
    std::vector<uint8_t> bytes(data, data + size);
    hxBitMsg in;
    in.Init(bytes.data(), int(bytes.size()));
    in.curSize = int(bytes.size());
    in.BeginReading();

    hxHitScanRecord record;
    const bool found = ReadClientHitScan(in, record);
    const int bits = int(size) * 8;
    if (found) {
        if (record.def == nullptr) __builtin_trap();
        const int room = std::max(0, (bits - RECORD_HEADER_BITS) / 24);
        const int allowed = std::max(0, record.def->GetInt("hitscans", "1"));
        if (record.directions.Num() > std::min(room, allowed)) __builtin_trap();
        for (int i = 0; i < record.directions.Num(); i++) {
            const hxVec3& dir = record.directions[i];
            if (!InUnitRange(dir.x) || !InUnitRange(dir.y) || !InUnitRange(dir.z)) __builtin_trap();
        }
    } else if (record.directions.Num() != 0) {
        __builtin_trap();
    }

    // The client's replay of the same bytes: effects only, whatever the origins hold.
    in.BeginReading();
    try {
        gameLocal.ClientHitScan(&in);
    } catch (const hxException&) {
    }
    TestCommon().Clear();
    return 0;
}
