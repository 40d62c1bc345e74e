// The inventory's persistent info read from an arbitrary dictionary, as a save or another map
// hands it over: the "items" and "levelTriggers" counts are cut to the keys the dictionary
// holds, out-of-range item keys are ignored, and what was read is written and read back whole
// (an item's "inv_" keys).
#include "fuzz/support/FuzzGame.h"
#include "fuzz/support/FuzzServices.h"
#include "matchmod/player/Inventory.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    if (FuzzStartGame()) {
        FuzzDecls().DefineEntity("ammo_types", {{"ammo_none", "0"}, {"ammo_bullets", "1"}, {"ammo_cells", "3"}});
    }
    hxDict dict;
    FuzzReadPairs(data, size, dict);
    hxInventory inventory;
    inventory.ReadPersistentInfo(dict);
    if (inventory.items.Num() > dict.Count() || inventory.levelTriggers.Num() > dict.Count()) std::abort();
    hxDict written;
    inventory.WritePersistentInfo(written);
    hxInventory again;
    again.ReadPersistentInfo(written);
    // Only an item's "inv_" keys travel on; an item read without any is not written.
    int travelling = 0;
    for (int i = 0; i < inventory.items.Num(); i++) {
        if (inventory.items[i]->MatchPrefix("inv_") != nullptr) travelling++;
    }
    if (again.items.Num() != travelling || again.levelTriggers.Num() != inventory.levelTriggers.Num() ||
        again.armor != inventory.armor || again.weapons != inventory.weapons) {
        std::abort();
    }
    return 0;
}
