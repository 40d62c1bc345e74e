// The "listMonsters" console command: every AI not made by a live spawner, then per definition how
// many are placed and how many the spawners can still make.
#include "baselib/containers/CmdArgs.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/mapents/Spawner.h"
#include "matchmod/ai/AI.h"

#include <cstdio>
#include <cstdlib>

namespace {

const char* const SEPARATOR = "------------------------------------------------\n";

// Adds one to a definition's count for each key beginning with def_spawn. Two such keys naming the
// same definition raise it by 2, and repeated calls add up in the same dictionary.
void CountSpawnKeys(const hxDict& args, hxDict& spawnable) {
    for (const hxKeyValue* kv = args.MatchPrefix("def_spawn"); kv != nullptr; kv = args.MatchPrefix("def_spawn", kv)) {
        spawnable.SetInt(kv->Value().Text(), spawnable.GetInt(kv->Value().Text(), "0") + 1);
    }
}

}  // namespace

void AI_ListMonsters_f(const hxCmdArgs&) {
    hxDict placed;
    hxDict spawnable;
    int count = 0;
    gameLocal.Printf("%-4s  %-20s %s\n", " Num", "EntityDef", "Name");
    gameLocal.Printf("%s", SEPARATOR);
    for (int i = 0; i < MAX_GENTITIES; i++) {
        const hxEntity* entity = gameLocal.entities[i];
        if (entity == nullptr) continue;
        if (entity->IsType(hxAI::Type)) {
            const hxAI* ai = static_cast<const hxAI*>(entity);
            // An AI whose spawner still exists is left out of both the list and the counts.
            if (ai->spawner.GetEntity() != nullptr) continue;
            placed.SetInt(entity->DefNameOf(), placed.GetInt(entity->DefNameOf(), "0") + 1);
            gameLocal.Printf("%4i: %-20s %-20s move: %d\n", i, entity->DefNameOf(), entity->NameText(),
                             ai->move.fl.animMove ? 1 : 0);
            count++;
        } else if (entity->IsType(wzSpawner::Type)) {
            const wzSpawner* spawner = static_cast<const wzSpawner*>(entity);
            // The spawner's own keys are counted, and then those of each entity it has active,
            // since these may carry def_spawn keys too.
            CountSpawnKeys(spawner->spawnArgs, spawnable);
            for (int j = 0; j < spawner->activeEntities.Num(); j++) {
                if (const hxEntity* spawned = spawner->activeEntities[j].GetEntity()) CountSpawnKeys(spawned->spawnArgs, spawnable);
            }
        }
    }
    for (int i = 0; i < spawnable.Count(); i++) {
        const hxKeyValue* kv = spawnable.PairAt(i);
        const char* def = kv->Key().Text();
        // Placed and spawnable are added up: 2 placed and 3 spawnable print as 3 in brackets
        // followed by 5. The text replaces the plain number in placed, which works because each
        // definition comes up once in this loop and its number has been read by then.
        const int total = placed.GetInt(def, "0") + atoi(kv->Value().Text());
        char text[64];
        std::snprintf(text, sizeof(text), "(%s) %3d", kv->Value().Text(), total);
        placed.Set(def, text);
    }
    if (placed.Count() > 0) {
        gameLocal.Printf("%s", SEPARATOR);
        for (int i = 0; i < placed.Count(); i++) {
            const hxKeyValue* kv = placed.PairAt(i);
            gameLocal.Printf("%10s: %-20s\n", kv->Value().Text(), kv->Key().Text());
        }
    }
    gameLocal.Printf("%s", SEPARATOR);
    // The two figures cover different things: count holds the AIs listed above, while the types
    // also include definitions known only from spawn keys.
    gameLocal.Printf("...%d monsters (%d unique types)\n", count, placed.Count());
}
