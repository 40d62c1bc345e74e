// Restores one monster class level (the grunt's, the ground convoy's, the spawner's, the
// gladiator's, the network guardian's, the Vornak hover's, the Vornak flyer's or the hover
// convoy's) from a
// valid record's prefix followed by arbitrary bytes: list counts are checked against the bytes
// left, and a short file ends the restore cleanly.
#include "baselib/Exception.h"
#include "framework/files/File.h"
#include "fuzz/support/FuzzServices.h"
#include "matchmod/SaveGame.h"
#include "matchmod/Spawner.h"
#include "matchmod/monster/MonsterConvoyGround.h"
#include "matchmod/monster/MonsterGladiator.h"
#include "matchmod/monster/MonsterGrunt.h"
#include "matchmod/monster/MonsterNetworkGuardian.h"
#include "matchmod/monster/MonsterVornakHover.h"
#include "matchmod/monster/MonsterVornakFlyer.h"
#include "matchmod/monster/MonsterConvoyHover.h"
#include "matchmod/script/Class.h"
#include "matchmod/script/Event.h"
#include "tests/support/TestServices.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

constexpr int NUM_CLASSES = 8;
const char* const CLASS_NAMES[NUM_CLASSES] = {"wzMonsterGrunt", "wzMonsterConvoyGround", "wzSpawner",
                                              "wzMonsterGladiator", "wzMonsterNetworkGuardian",
                                              "wzMonsterVornakHover", "wzMonsterVornakFlyer",
                                              "wzMonsterConvoyHover"};

// Each class's own level only, as the save game's chain writes it after the base levels.
void SaveLevel(int kind, hxClass* object, hxSaveGame* save) {
    switch (kind) {
        case 0: static_cast<wzMonsterGrunt*>(object)->wzMonsterGrunt::Save(save); break;
        case 1: static_cast<wzMonsterConvoyGround*>(object)->wzMonsterConvoyGround::Save(save); break;
        case 3: static_cast<wzMonsterGladiator*>(object)->wzMonsterGladiator::Save(save); break;
        case 4: static_cast<wzMonsterNetworkGuardian*>(object)->wzMonsterNetworkGuardian::Save(save); break;
        case 5: static_cast<wzMonsterVornakHover*>(object)->wzMonsterVornakHover::Save(save); break;
        case 6: static_cast<wzMonsterVornakFlyer*>(object)->wzMonsterVornakFlyer::Save(save); break;
        case 7: static_cast<wzMonsterConvoyHover*>(object)->wzMonsterConvoyHover::Save(save); break;
        default: static_cast<wzSpawner*>(object)->wzSpawner::Save(save); break;
    }
}

void RestoreLevel(int kind, hxClass* object, hxRestoreGame* restore) {
    switch (kind) {
        case 0: static_cast<wzMonsterGrunt*>(object)->wzMonsterGrunt::Restore(restore); break;
        case 1: static_cast<wzMonsterConvoyGround*>(object)->wzMonsterConvoyGround::Restore(restore); break;
        case 3: static_cast<wzMonsterGladiator*>(object)->wzMonsterGladiator::Restore(restore); break;
        case 4: static_cast<wzMonsterNetworkGuardian*>(object)->wzMonsterNetworkGuardian::Restore(restore); break;
        case 5: static_cast<wzMonsterVornakHover*>(object)->wzMonsterVornakHover::Restore(restore); break;
        case 6: static_cast<wzMonsterVornakFlyer*>(object)->wzMonsterVornakFlyer::Restore(restore); break;
        case 7: static_cast<wzMonsterConvoyHover*>(object)->wzMonsterConvoyHover::Restore(restore); break;
        default: static_cast<wzSpawner*>(object)->wzSpawner::Restore(restore); break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    static hxClass* objects[NUM_CLASSES] = {};
    static std::vector<uint8_t> records[NUM_CLASSES];
    if (objects[0] == nullptr) {
        common = &TestCommon();
        hxEvent::Init();
        hxClass::Init();
        for (int kind = 0; kind < NUM_CLASSES; kind++) {
            objects[kind] = hxClass::CreateInstanceByName(CLASS_NAMES[kind]);
            if (kind == 2) {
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
                SaveLevel(kind, objects[kind], &save);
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
    if (kind == 2) {
        // A restore that stops early leaves the lists as they were: start them empty, so that
        // what they hold afterwards came from this input.
        auto* spawner = static_cast<wzSpawner*>(objects[kind]);
        spawner->activeEntities.Clear();
        spawner->spawnPoints.Clear();
        spawner->callbacks.Clear();
    }
    try {
        RestoreLevel(kind, objects[kind], &restore);
    } catch (const hxException&) {
    }
    if (kind == 2) {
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
