// hxPVS: the potentially visible sets of the map. The least form has no area data: every area
// sees every other, and the current sets are 64 handle slots with their checks.
#pragma once

struct hxPVSHandle {
    int i = -1;   // slot
    int h = 0;    // check that the slot still holds this set
};

class hxPVS {
public:
    static constexpr int MAX_CURRENT_PVS = 64;

    void Init(int numAreas);
    void Shutdown();
    bool IsInitialized() const { return initialized; }

    hxPVSHandle AllocCurrentPVS(const int* areas, int numAreas, int type = 0);
    hxPVSHandle MergeCurrentPVS(hxPVSHandle a, hxPVSHandle b);
    void FreeCurrentPVS(hxPVSHandle handle);
    bool InCurrentPVS(hxPVSHandle handle, int area) const;

private:
    bool ValidHandle(hxPVSHandle handle) const;

    struct Slot {
        bool inUse = false;
        int check = 0;
    };
    Slot current[MAX_CURRENT_PVS];
    int numAreas = 0;
    int checkCount = 0;
    bool initialized = false;
};
