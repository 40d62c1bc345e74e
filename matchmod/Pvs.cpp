// The least PVS: handles are checked, every area is in every set.
#include "matchmod/Pvs.h"

#include "matchmod/GameLocal.h"

// Shutdown empties the slots but leaves checkCount running, so a handle from before a second Init
// cannot match a set allocated after it.
void hxPVS::Init(int areas) {
    Shutdown();
    numAreas = areas;
    initialized = true;
}

void hxPVS::Shutdown() {
    for (Slot& slot : current) slot = Slot{};
    numAreas = 0;
    initialized = false;
}

// The range test comes before the slot is read, so a default handle with slot -1 fails cleanly.
// Example: slot 0 is given out with check 1, freed, then given out with check 2; the old handle
// {0, 1} is now refused.
bool hxPVS::ValidHandle(hxPVSHandle handle) const {
    return handle.i >= 0 && handle.i < MAX_CURRENT_PVS && current[handle.i].inUse && current[handle.i].check == handle.h;
}

hxPVSHandle hxPVS::AllocCurrentPVS(const int*, int, int) {
    for (int i = 0; i < MAX_CURRENT_PVS; i++) {
        if (current[i].inUse) continue;
        current[i].inUse = true;
        current[i].check = ++checkCount;
        return hxPVSHandle{i, current[i].check};
    }
    gameLocal.Error("hxPVS::AllocCurrentPVS: no free PVS left");
    return hxPVSHandle{};
}

// The result takes a slot of its own while both sources stay in use, so the caller has three
// handles to free.
hxPVSHandle hxPVS::MergeCurrentPVS(hxPVSHandle a, hxPVSHandle b) {
    if (!ValidHandle(a) || !ValidHandle(b)) {
        gameLocal.Error("hxPVS::MergeCurrentPVS: invalid handle");
        return hxPVSHandle{};
    }
    return AllocCurrentPVS(nullptr, 0);
}

void hxPVS::FreeCurrentPVS(hxPVSHandle handle) {
    if (!ValidHandle(handle)) {
        gameLocal.Error("hxPVS::FreeCurrentPVS: invalid handle");
        return;
    }
    current[handle.i].inUse = false;
}

bool hxPVS::InCurrentPVS(hxPVSHandle handle, int) const { return ValidHandle(handle); }
