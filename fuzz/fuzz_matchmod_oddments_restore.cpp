// Arbitrary bytes into the small map entities' save levels and the beam's snapshot: the first byte
// picks the shaking model, the tremor, the phantom objects, the radio chatter, the spring, the beam,
// or the beam's snapshot reader; the rest is the record. Counts the rest cannot hold are refused,
// and each restored object runs a frame and goes without a crash.
#include "baselib/msg/BitMsg.h"
#include "baselib/msg/DeltaBitMsg.h"
#include "framework/files/File.h"
#include "fuzz/support/FuzzGame.h"
#include "fuzz/support/FuzzServices.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/mapents/Beam.h"
#include "matchmod/mapents/PhantomObjects.h"
#include "matchmod/mapents/RadioChatter.h"
#include "matchmod/mapents/Shaking.h"
#include "matchmod/mapents/Spring.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

constexpr int MAX_BYTES = 1 << 12;

template <typename T>
void RestoreAndRun(hxRestoreGame& restore) {
    auto* entity = new T;
    FuzzStep([&] { entity->T::Restore(&restore); });
    FuzzStep([&] { entity->FrameUpdate(); });
    FuzzStep([] { hxEvent::ServiceEvents(); });
    delete entity;
}

void BeamSnapshot(const uint8_t* data, size_t size) {
    if (size == 0) return;
    gameLocal.isClient = true;
    gameLocal.spawnArgs.Clear();
    auto* beam = new hxBeam;
    if (!FuzzStep([&] { beam->CallSpawn(); })) {
        delete beam;
        gameLocal.isClient = false;
        return;
    }
    std::vector<uint8_t> bytes(size);
    hxBitMsg delta;
    delta.Init(bytes.data(), int32_t(bytes.size()));
    delta.WriteData(data, int32_t(bytes.size()));
    delta.BeginReading();
    std::vector<uint8_t> baseBytes(MAX_BYTES);
    for (int snapshot = 0; snapshot < 3 && delta.GetRemainingReadBits() > 0; snapshot++) {
        hxBitMsg newBase;
        newBase.Init(baseBytes.data(), MAX_BYTES);
        newBase.BeginWriting();
        hxDeltaBitMsg reader;
        reader.Init(nullptr, &newBase, nullptr, &delta);
        FuzzStep([&] { beam->UnpackSnapshot(reader); });
        FuzzStep([&] { beam->FrameUpdate(); });
    }
    delete beam;
    gameLocal.isClient = false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    FuzzStartGame();
    if (size < 1 || size > MAX_BYTES) return 0;
    TestCommon().Clear();
    if (data[0] % 7 == 6) {
        BeamSnapshot(data + 1, size - 1);
        return 0;
    }
    hxFile_Memory file("save");
    file.SetData(reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1));
    hxRestoreGame restore(&file);
    switch (data[0] % 7) {
        case 0: RestoreAndRun<hxShaking>(restore); break;
        case 1: RestoreAndRun<hxEarthOrvan>(restore); break;
        case 2: {
            auto* phantom = new hxPhantomObjects;
            FuzzStep([&] { phantom->hxPhantomObjects::Restore(&restore); });
            // Both lists always have the restored count.
            if (phantom->launchTimes.Num() != phantom->aimPositions.Num()) std::abort();
            FuzzStep([&] { phantom->FrameUpdate(); });
            delete phantom;
            break;
        }
        case 3: RestoreAndRun<hxFuncRadioChatter>(restore); break;
        case 4: RestoreAndRun<hxSpring>(restore); break;
        default: RestoreAndRun<hxBeam>(restore); break;
    }
    return 0;
}
