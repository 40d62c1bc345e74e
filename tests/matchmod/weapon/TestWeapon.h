// wzTestWeapon: a weapon class of the tests' own with the states a class brings ("Idle",
// "EnterCinematic", "OwnerDied", "Fire"), each of which only records that it ran.
#pragma once

#include "matchmod/weapon/Weapon.h"

#include <string>
#include <vector>

class wzTestWeapon : public wzWeapon {
    HX_CLASS_PROTOTYPE(wzTestWeapon)

public:
    static const hxStateCallback testStates[];

    int State_Idle(const hxStateParms& parms) { return Ran("Idle", parms); }
    int State_EnterCinematic(const hxStateParms& parms) { return Ran("EnterCinematic", parms); }
    int State_OwnerDied(const hxStateParms& parms) { return Ran("OwnerDied", parms); }
    int State_Fire(const hxStateParms& parms) { return Ran("Fire", parms); }

    // The last state that ran, "" before any.
    const char* LastState() const { return ran.empty() ? "" : ran.back().c_str(); }
    void Forget() { ran.clear(); }

    std::vector<std::string> ran;
    std::vector<int> blendFrames;

private:
    int Ran(const char* name, const hxStateParms& parms) {
        ran.emplace_back(name);
        blendFrames.push_back(parms.blendFrames);
        return SRESULT_DONE;
    }
};
