// The type record of the tests' weapon class.
#include "tests/matchmod/weapon/TestWeapon.h"

// Maps the state names to the methods that record them. The null pair ends the table, and the
// casts bring the methods to the common callback type.
const hxStateCallback wzTestWeapon::testStates[] = {
    {"Idle", static_cast<hxStateFunc>(&wzTestWeapon::State_Idle)},
    {"EnterCinematic", static_cast<hxStateFunc>(&wzTestWeapon::State_EnterCinematic)},
    {"OwnerDied", static_cast<hxStateFunc>(&wzTestWeapon::State_OwnerDied)},
    {"Fire", static_cast<hxStateFunc>(&wzTestWeapon::State_Fire)},
    {nullptr, nullptr},
};
HX_CLASS_TYPE(wzWeapon, wzTestWeapon, nullptr, wzTestWeapon::testStates)
HX_CLASS_CREATE(wzTestWeapon)
