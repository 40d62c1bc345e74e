// The weapon-class fixture: a view model with the joints and animation lengths a class looks
// up, its definition made from a base of keys, and frames of the fake clock until a state.
#pragma once

#include "matchmod/game/GameLocal.h"
#include "matchmod/anim/AnimManager.h"
#include "tests/matchmod/weapon/ClassWeaponFixture.h"

#include <string>
#include <utility>
#include <vector>

class GunFixture : public ClassWeaponFixture {
protected:
    using Anims = std::vector<std::pair<std::string, int>>;

    // The view model of those joints ("barrel" first) and animations (frames of 24 a second).
    void Model(const std::vector<std::string>& joints, const Anims& anims) {
        // The clips of an earlier fixture, of other joints and lengths under the same file names, go.
        animationLib.FlushUnused();
        std::vector<std::string> names = {"barrel"};
        for (const std::string& j : joints) names.push_back(j);
        ViewModelJoints(names, anims);
    }
    // The weapon of that class over cells, raised and run to "Idle" (null when refused).
    template <typename T>
    T* MakeGun(const char* className, Pairs extra = {}) {
        decls.DefineEntity("hitscan_class_test", {{"range", "64"}});
        Pairs pairs = {{"weaponclass", className},         {"model_view", "view_class"},
                       {"ammoType", "ammo_cells"},         {"ammoRequired", "1"},
                       {"fireRate", "0.1"},                {"joint_view_barrel", "barrel"},
                       {"def_hitscan", "hitscan_class_test"}, {"def_althitscan", "hitscan_class_test"}};
        for (auto& pair : extra) {
            bool replaced = false;
            for (auto& p : pairs) {
                if (p.first == pair.first) {
                    p.second = pair.second;
                    replaced = true;
                }
            }
            if (!replaced) pairs.push_back(pair);
        }
        // The class's own type record is named here, so that its object is linked into the tests
        // even where nothing else of the test calls into it.
        if (Make("weapon_class_test", pairs) == nullptr || !weapon->IsType(T::Type)) return nullptr;
        auto* gun = static_cast<T*>(weapon);
        gun->RaiseWeapon();
        RunUntil("Idle");
        return gun;
    }
    // Frames of 16 ms until the state runs; false after two seconds of them.
    bool RunUntil(const char* state, int maxMs = 2000) {
        for (int t = 0; t <= maxMs; t += FRAME_MSEC) {
            if (weapon->stateThread.CurrentStateIs(state)) return true;
            Frame();
        }
        return weapon->stateThread.CurrentStateIs(state);
    }
    // Frames for that long; how many volleys the inventory paid for meanwhile.
    int ShotsOver(int ms) {
        const int before = player->inventory.ammo[CELLS];
        for (int t = 0; t < ms; t += FRAME_MSEC) Frame();
        return before - player->inventory.ammo[CELLS];
    }
    void SetAutoReload(bool on) { gameLocal.userInfo[player->entityNumber].Set("ui_autoReload", on ? "1" : "0"); }
    void Press() { weapon->SetAttackHeld(); }
    void Release() { weapon->ReleaseAttack(); }
    void Zoom(bool on) { player->zoomed = on; }
    bool In(const char* state) const { return weapon->stateThread.CurrentStateIs(state); }
    std::string StateName() const {
        const wzStateEntry* head = weapon->stateThread.FirstState();
        return head != nullptr && head->state != nullptr ? head->state->name : "<none>";
    }
    // The animation the view model's channel plays; "" for none.
    std::string Playing(int channel) const {
        const hxAnimBlend* blend = view->animator.CurrentAnim(channel);
        const hxAnim* anim = blend != nullptr ? blend->Anim() : nullptr;
        return anim != nullptr ? anim->FullName() : "";
    }
    // The joint modifier's offset and spin target of that joint; null without one.
    const hxJointModifier* JointMod(int joint) const {
        return joint >= 0 ? view->animator.FindJointModifier(joint) : nullptr;
    }
};
