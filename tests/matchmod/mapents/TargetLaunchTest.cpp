// The projectile launch target: the launch direction's three cases, the delay, the loop that
// starts itself, the guide to a removed first target, and the non-projectile definition.
#include "tests/matchmod/mapents/TriggerFixture.h"

#include "matchmod/weapon/GuidedProjectile.h"
#include "matchmod/weapon/Projectile.h"
#include "matchmod/mapents/TargetLaunch.h"

#include <map>
#include <string>
#include <vector>

namespace {

// Each test makes its targets with Witness, spawns a launcher that looks them up, fires it with
// Activate or lets it start itself, and then reads the projectiles out of the game's entity list.
// SetUp declares the definitions the launcher can name.
class TargetLaunchTest : public TriggerFixture {
protected:
    void SetUp() override {
        TriggerFixture::SetUp();
        const std::vector<std::pair<std::string, std::string>> keys = {{"mins", "-2 -2 -2"}, {"maxs", "2 2 2"}, {"speed", "100"}};
        auto plain = keys;
        plain.emplace_back("spawnclass", "hxProjectile");
        plain.emplace_back("classname", "proj_plain");
        decls.DefineEntity("proj_plain", plain);
        auto guided = keys;
        guided.emplace_back("spawnclass", "hxGuidedProjectile");
        guided.emplace_back("classname", "proj_guided");
        decls.DefineEntity("proj_guided", guided);
        // This definition spawns a class that exists but is not a projectile, so the launcher gets
        // past the lookup and fails on the type.
        decls.DefineEntity("proj_wrong", {{"classname", "proj_wrong"}, {"spawnclass", "hxTestWitness"}});
    }
    // The caller's pairs go after the defaults, so a repeated key such as "origin" replaces the
    // default one. Targets are looked up here by name, so the witnesses they name must be spawned
    // before this call.
    wzTarget_LaunchProjectile* Launcher(const Pairs& pairs) {
        Pairs all = {{"name", "launcher"}, {"origin", "0 0 64"}};
        all.insert(all.end(), pairs.begin(), pairs.end());
        auto* launcher = Make<wzTarget_LaunchProjectile>(all);
        if (launcher != nullptr) launcher->ResolveTargets();
        return launcher;
    }
    // The result follows the order of spawnedEntities. The guided test counts on that order when
    // it takes [0] as the first launch and [1] as the second.
    static std::vector<hxProjectile*> Projectiles() {
        std::vector<hxProjectile*> found;
        for (hxEntity* entity = gameLocal.spawnedEntities.First(); entity != nullptr; entity = entity->spawnNode.NextOwner()) {
            if (entity->IsType(hxProjectile::Type)) found.push_back(static_cast<hxProjectile*>(entity));
        }
        return found;
    }
    static void Activate(hxEntity* target) { target->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(nullptr)); }
};

// The launcher stands at 0 0 64. "ahead" is 100 units along y, so its offset (0, 100, 0) becomes
// the unit vector (0, 1, 0), the same as a yaw of 90. "onTop" shares the launcher's origin, and
// the zero offset must stay a zero vector instead of dividing by its length.
TEST_F(TargetLaunchTest, TheDirectionIsTheFirstTargetsOrTheFacing) {
    Witness("ahead", "0 100 64");
    Witness("onTop", "0 0 64");
    const struct {
        Pairs keys;
        hxVec3 dir;
    } cases[] = {
        {{{"angle", "90"}}, hxVec3(0, 1, 0)},
        {{{"target", "ahead"}}, hxVec3(0, 1, 0)},
        {{{"target", "onTop"}}, hxVec3(0, 0, 0)},
    };
    for (const auto& c : cases) {
        wzTarget_LaunchProjectile* launcher = Launcher(c.keys);
        const hxVec3 dir = launcher->LaunchDirection();
        EXPECT_NEAR(dir.x, c.dir.x, 1e-5f);
        EXPECT_NEAR(dir.y, c.dir.y, 1e-5f);
        EXPECT_NEAR(dir.z, c.dir.z, 1e-5f);
        // Every case spawns a launcher with the same name, so the old one goes before the next is
        // made.
        delete launcher;
    }
}

// Frames are 16 ms long. The loop stops after 62 of them, at 992 ms, with nothing launched; the
// next frame is at 1008 ms, the first one past the delay of 1000 ms.
TEST_F(TargetLaunchTest, ADelayedLaunchLeavesASecondLater) {
    wzTarget_LaunchProjectile* launcher = Launcher({{"def_projectile", "proj_plain"}, {"delay", "1"}, {"angle", "90"}});
    const int start = gameLocal.gameTime;
    Activate(launcher);
    EXPECT_TRUE(Projectiles().empty());
    while (gameLocal.gameTime < start + 992) Tick();
    EXPECT_TRUE(Projectiles().empty());
    Tick();
    ASSERT_EQ(Projectiles().size(), 1u);
    // The launcher has only an angle of 90, so a positive y speed shows that the delayed launch
    // still uses the facing.
    EXPECT_GT(Projectiles()[0]->physics->LinearVelocityOf(0).y, 0.0f);
}

// Nothing activates this launcher. The first projectile shows in the first frame, at 16 ms, and
// each later one 2000 ms after the one before: 2016 and 4016. The next would come at 6016, well
// after the loop ends.
TEST_F(TargetLaunchTest, StartOnWithALoopFiresEveryTwoSeconds) {
    Launcher({{"def_projectile", "proj_plain"}, {"start_on", "1"}, {"loop_interval", "2"}, {"angle", "90"}});
    const int start = gameLocal.gameTime;
    // Each projectile by its handle and the frame it first showed in (they fall and go).
    std::map<int32_t, int> launched;
    while (gameLocal.gameTime < start + 4100) {
        Tick();
        // emplace leaves an existing entry alone, so a projectile seen in many frames keeps its
        // first time. The handle's id is the key because a pointer could be used again once a
        // projectile is gone. The map is walked in id order, so the expected times also need later
        // projectiles to have larger ids.
        for (hxProjectile* projectile : Projectiles()) launched.emplace(hxEntityHandle(projectile).GetSpawnId(), gameLocal.gameTime - start);
    }
    std::vector<int> times;
    for (const auto& [id, time] : launched) times.push_back(time);
    EXPECT_EQ(times, (std::vector<int>{16, 2016, 4016}));
}

TEST_F(TargetLaunchTest, AGuidedProjectileFollowsTheFirstTargetOrNothing) {
    hxTestWitness* goal = Witness("goal", "0 100 64");
    wzTarget_LaunchProjectile* launcher = Launcher({{"def_projectile", "proj_guided"}, {"target", "goal"}});
    Activate(launcher);
    // Without a "delay" the projectile exists as soon as the activation returns, with no Tick
    // between.
    ASSERT_EQ(Projectiles().size(), 1u);
    auto* first = static_cast<hxGuidedProjectile*>(Projectiles()[0]);
    EXPECT_EQ(first->guideMode, hxGuidedProjectile::GuideEntity);
    EXPECT_EQ(first->guideEntity.GetEntity(), goal);
    // The launcher keeps its target entry after the goal is gone. The second launch must still
    // choose the entity guide, but with an empty handle and no joint (-1).
    delete goal;
    Activate(launcher);
    ASSERT_EQ(Projectiles().size(), 2u);
    auto* second = static_cast<hxGuidedProjectile*>(Projectiles()[1]);
    EXPECT_EQ(second->guideMode, hxGuidedProjectile::GuideEntity);
    EXPECT_EQ(second->guideEntity.GetEntity(), nullptr);
    EXPECT_EQ(second->guideJoint, -1);
}

TEST_F(TargetLaunchTest, BadDefinitionsAreGameErrors) {
    const struct {
        const char* def;
        const char* error;
    } cases[] = {
        {"proj_wrong", "'hxTestWitness' is not an hxProjectile"},
        {"proj_absent", "Could not find entityDef 'proj_absent' for launch projectile target 'launcher'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.def);
        wzTarget_LaunchProjectile* launcher = Launcher({{"def_projectile", c.def}});
        // The text stays empty when nothing is thrown, and the search below then fails, so a
        // missing exception fails the test as surely as a wrong message.
        std::string error;
        try {
            Activate(launcher);
        } catch (const hxException& e) {
            error = e.GetError();
        }
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        // The error must come before any projectile is left in the world.
        EXPECT_TRUE(Projectiles().empty());
        delete launcher;
    }
}

}  // namespace
