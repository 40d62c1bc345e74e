// The simple targets: removal of what is left of three targets, showing twice and going once,
// the door lock that toggles, the default damage, and the nailable contents.
#include "tests/matchmod/mapents/TriggerFixture.h"

#include "matchmod/mapents/Target.h"
#include "matchmod/mover/Door.h"

namespace {

// Spawns a target entity and links it at once, so that a test can activate it without running a
// frame first.
class TargetTest : public TriggerFixture {
protected:
    // The lookup goes by name, so the entities that the "target" keys name must be spawned before
    // this call.
    template <typename T>
    T* Target(const Pairs& pairs) {
        T* target = Make<T>(pairs);
        if (target != nullptr) target->ResolveTargets();
        return target;
    }
};

TEST_F(TargetTest, RemoveTakesTheTargetsLeftAndItselfAfterTheHandler) {
    hxTestWitness* a = Witness("a");
    hxTestWitness* b = Witness("b", "0 200 16");
    hxTestWitness* c = Witness("c", "0 -200 16");
    auto* remover = Target<hxTarget_Remove>({{"name", "remover"}, {"target", "a"}, {"target2", "b"}, {"target3", "c"}});
    ASSERT_EQ(remover->targets.Num(), 3);
    // Handles are used because the raw pointers dangle once the entities are removed; a handle
    // then gives null.
    const hxEntityHandle ha(a), hc(c), hr(remover);
    // One of the three linked entities goes before the activation, so the handler meets an entry
    // that no longer leads to an entity and must go on to the third.
    delete b;
    remover->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(nullptr));
    // Removal is queued, not done inside the handler: both entities outlive the activation and go
    // when Tick runs the events due.
    EXPECT_NE(ha.GetEntity(), nullptr);
    EXPECT_NE(hr.GetEntity(), nullptr);
    Tick();
    EXPECT_EQ(ha.GetEntity(), nullptr);
    EXPECT_EQ(hc.GetEntity(), nullptr);
    EXPECT_EQ(hr.GetEntity(), nullptr);
}

TEST_F(TargetTest, ShowActivatedTwiceRevealsTwiceAndGoesOnce) {
    hxTestWitness* a = Witness("a");
    a->Conceal();
    auto* show = Target<hxTarget_Show>({{"name", "show"}, {"target", "a"}});
    const hxEntityHandle hs(show);
    show->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(nullptr));
    // No Tick has run since the first activation, so the show target is still there and handles
    // this one too. The witness is revealed again although it is already visible.
    show->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(nullptr));
    EXPECT_EQ(a->reveals, 2);
    EXPECT_FALSE(a->IsConcealed());
    Tick();
    EXPECT_EQ(hs.GetEntity(), nullptr);
}

TEST_F(TargetTest, DamageDealsItsDefinitionAsInflictor) {
    hxTestWitness* a = Witness("a");
    // Without "def_damage" the target falls back to "damage_generic". The witness logs the
    // inflictor's name, which shows that the target itself deals the damage.
    auto* plain = Target<hxTarget_Damage>({{"name", "hurt"}, {"target", "a"}});
    plain->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(nullptr));
    auto* lava = Target<hxTarget_Damage>({{"name", "lava"}, {"target", "a"}, {"def_damage", "damage_lava"}});
    lava->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(nullptr));
    ASSERT_EQ(a->damage.size(), 2u);
    EXPECT_EQ(a->damage[0], "damage_generic");
    EXPECT_EQ(a->inflictors[0], "hurt");
    EXPECT_EQ(a->damage[1], "damage_lava");
}

// The door's own state decides first. A locked door becomes 0 whatever the key says, so a door at
// 3 with no key ends at 0. An unlocked door takes the value of the key, 1 if it is absent: "2"
// gives 2, and no key gives 1.
TEST_F(TargetTest, TheLockTargetUnlocksLockedDoorsAndLocksTheOthers) {
    const struct {
        const char* locked;    // the target's key
        const char* door;      // the door's own lock
        int after;
    } cases[] = {{"0", "1", 0}, {"0", "0", 0}, {"1", "0", 1}, {"2", "0", 2}, {nullptr, "0", 1}, {nullptr, "3", 0}};
    int n = 0;
    for (const auto& c : cases) {
        // The doors stay in the world until the test ends, so each needs its own name. Pairs holds
        // bare pointers, and these two strings must therefore live until the spawns below are
        // done.
        const std::string door = "door" + std::to_string(n);
        // The doors stand 200 units apart, from x -600 to 400. Each is 64 wide, so they never
        // overlap.
        const std::string origin = std::to_string(n * 200 - 600) + " 400 48";
        n++;
        auto* d = Make<hxDoor>({{"name", door.c_str()}, {"origin", origin.c_str()}, {"mins", "-32 -4 -48"},
                                {"maxs", "32 4 48"}, {"locked", c.door}});
        ASSERT_NE(d, nullptr);
        Pairs keys = {{"name", "lock"}, {"target", door.c_str()}, {"target2", "nodoor"}};
        if (c.locked != nullptr) keys.push_back({"locked", c.locked});
        // The second target is not a door, and the lock target must pass over it. It has to exist
        // before the targets are resolved, and it is deleted below so that the next case can use
        // the name again.
        Witness("nodoor");
        auto* lock = Target<hxTarget_LockDoor>(keys);
        lock->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(nullptr));
        EXPECT_EQ(d->LockedValue(), c.after) << door;
        delete lock;
        delete gameLocal.FindEntity("nodoor");
    }
}

TEST_F(TargetTest, NailableIsSolidForNailsAndTheEmptyTargetsDoNothing) {
    auto* nail = Make<wzTarget_Nailable>({{"name", "nail"}, {"mins", "-4 -4 -4"}, {"maxs", "4 4 4"}});
    EXPECT_EQ(nail->physics->ContentsOf(-1), 257);
    // The nailable has no handler for activation, unlike the other targets here.
    EXPECT_FALSE(nail->RespondsTo(EV_Activate));
    hxTestWitness* a = Witness("a");
    auto* email = Target<hxTarget_GiveEmail>({{"name", "email"}, {"target", "a"}});
    auto* security = Target<hxTarget_GiveSecurity>({{"name", "sec"}, {"target", "a"}});
    email->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(nullptr));
    security->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(nullptr));
    // One frame runs before the checks, so an effect queued for the next frame would show up as
    // well as an immediate one.
    Tick();
    EXPECT_TRUE(a->activations.empty());
    EXPECT_TRUE(a->damage.empty());
}

}  // namespace
