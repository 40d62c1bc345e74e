// Restores one monster class level (the spawner's or a monster class's) from a valid record's
// prefix followed by arbitrary bytes: list counts are checked against the bytes left, and a short
// file ends the restore cleanly.
#include "baselib/Exception.h"
#include "framework/files/File.h"
#include "fuzz/support/FuzzServices.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/mapents/Spawner.h"
#include "matchmod/physics/ClipModel.h"
#include "matchmod/monster/MonsterBossBuddy.h"
#include "matchmod/monster/MonsterBossDrexan.h"
#include "matchmod/monster/MonsterConvoyGround.h"
#include "matchmod/monster/MonsterConvoyHover.h"
#include "matchmod/monster/MonsterFatty.h"
#include "matchmod/monster/MonsterGladiator.h"
#include "matchmod/monster/MonsterGrunt.h"
#include "matchmod/monster/MonsterHarvester.h"
#include "matchmod/monster/MonsterHarvesterDispersal.h"
#include "matchmod/monster/MonsterIronMaiden.h"
#include "matchmod/monster/MonsterLightTank.h"
#include "matchmod/monster/MonsterNetworkGuardian.h"
#include "matchmod/monster/MonsterStreamProtector.h"
#include "matchmod/monster/MonsterTeleportDropper.h"
#include "matchmod/monster/MonsterVornakFlyer.h"
#include "matchmod/monster/MonsterVornakHover.h"
#include "matchmod/script/Class.h"
#include "matchmod/script/Event.h"
#include "tests/support/TestServices.h"

#include <algorithm>
#include <cstdlib>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

namespace {

// Each class's own level only, as the save game's chain writes it after the base levels.
template <typename T>
void SaveAs(hxClass* object, hxSaveGame* save) {
    static_cast<T*>(object)->T::Save(save);
}
template <typename T>
void RestoreAs(hxClass* object, hxRestoreGame* restore) {
    static_cast<T*>(object)->T::Restore(restore);
}

struct Level {
    const char* name;
    void (*save)(hxClass*, hxSaveGame*);
    void (*restore)(hxClass*, hxRestoreGame*);
};

#define LEVEL(T) {#T, SaveAs<T>, RestoreAs<T>}
// The spawner stays third: its lists are set up and checked by number.
const Level LEVELS[] = {
    LEVEL(wzMonsterGrunt),
    LEVEL(wzMonsterConvoyGround),
    LEVEL(wzSpawner),
    LEVEL(wzMonsterGladiator),
    LEVEL(wzMonsterNetworkGuardian),
    LEVEL(wzMonsterHarvester),
    LEVEL(wzMonsterHarvesterDispersal),
    LEVEL(wzMonsterStreamProtector),
    LEVEL(wzMonsterIronMaiden),
    LEVEL(wzMonsterFatty),
    LEVEL(wzMonsterTeleportDropper),
    LEVEL(wzMonsterLightTank),
    LEVEL(wzMonsterBossBuddy),
    LEVEL(wzMonsterBossDrexan),
    LEVEL(wzMonsterVornakHover),
    LEVEL(wzMonsterVornakFlyer),
    LEVEL(wzMonsterConvoyHover),
};
#undef LEVEL
constexpr int NUM_CLASSES = static_cast<int>(std::size(LEVELS));
constexpr int SPAWNER = 2;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    static hxClass* objects[NUM_CLASSES] = {};
    static std::vector<uint8_t> records[NUM_CLASSES];
    if (objects[0] == nullptr) {
        common = &TestCommon();
        hxEvent::Init();
        hxClass::Init();
        // Restores may make the shared scratch box model; it goes with the cache at exit.
        std::atexit([] {
            hxClipModel::ReleaseScratchTraceModel();
            hxClipModel::ClearTraceModelCache();
        });
        for (int kind = 0; kind < NUM_CLASSES; kind++) {
            objects[kind] = hxClass::CreateInstanceByName(LEVELS[kind].name);
            if (kind == SPAWNER) {
                // A spawner with entries in each of its lists.
                auto* spawner = static_cast<wzSpawner*>(objects[kind]);
                spawner->activeEntities.SetNum(2);
                spawner->spawnPoints.SetNum(3);
                spawner->callbacks.SetNum(1);
                spawner->callbacks[0].eventName = "<appendFromSpawner>";
            }
            hxFile_Memory out;
            {
                hxSaveGame save(&out);
                LEVELS[kind].save(objects[kind], &save);
                const auto* bytes = reinterpret_cast<const uint8_t*>(out.GetDataPtr());
                records[kind].assign(bytes, bytes + out.Length());
            }
        }
    }
    if (size < 2) return 0;
    const int kind = data[0] % NUM_CLASSES;
    if (objects[kind] == nullptr) return 0;
    const std::vector<uint8_t>& record = records[kind];
    const size_t prefix = std::min(record.size(), static_cast<size_t>(data[1]) * 4);
    std::vector<uint8_t> input(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(prefix));
    input.insert(input.end(), data + 2, data + size);
    hxFile_Memory file("save");
    file.SetData(reinterpret_cast<const char*>(input.data()), static_cast<int>(input.size()));
    hxRestoreGame restore(&file);
    if (kind == SPAWNER) {
        // A restore that stops early leaves the lists as they were: start them empty, so that
        // what they hold afterwards came from this input.
        auto* spawner = static_cast<wzSpawner*>(objects[kind]);
        spawner->activeEntities.Clear();
        spawner->spawnPoints.Clear();
        spawner->callbacks.Clear();
    }
    try {
        LEVELS[kind].restore(objects[kind], &restore);
    } catch (const hxException&) {
    }
    if (kind == SPAWNER) {
        const auto* spawner = static_cast<const wzSpawner*>(objects[kind]);
        // No list may hold more entries than the input had bytes for.
        const int most = static_cast<int>(input.size());
        if (spawner->activeEntities.Num() > most || spawner->spawnPoints.Num() > most ||
            spawner->callbacks.Num() > most) {
            __builtin_trap();
        }
    }
    hxEvent::ClearEventList();
    return 0;
}
