// Force fields and jump pads: switched off by default, toggled by activation with "wait", the
// volume taken out of the clip world, a field without a volume, and the jump pad's throw onto
// its target under the gravity, aimed again when the gravity changes.
#include "tests/matchmod/mapents/TriggerFixture.h"

#include "matchmod/mapents/ForceField.h"

#include <cmath>

namespace {

// Checks force fields and jump pads while Tick moves the game clock. The fields are followed
// through their switching on and off. For the pads, the launch velocity is first worked out alone
// in a table, then read back from a pad after it has found its target and after the gravity has
// changed, and last seen on a player standing on one. A pad aims only once EV_FindTargets has been
// processed, so the tests send that event themselves after spawning the target.
class ForceFieldEntityTest : public TriggerFixture {};

TEST_F(ForceFieldEntityTest, AnActivationTogglesAndWaitTogglesBack) {
    auto* field = Volume<hxForceField>({{"name", "field"}, {"uniform", "0 0 0"}, {"wait", "2"}});
    ASSERT_NE(field, nullptr);
    EXPECT_FALSE(field->IsOn());
    EXPECT_EQ(field->Field().FieldType(), FIELD_SHAPE_UNIFORM);
    EXPECT_EQ(field->Field().Magnitude(), 0.0f);
    // The volume is the field's alone: the entity keeps no clip model to block with.
    EXPECT_NE(field->Field().ClipModel(), nullptr);
    EXPECT_TRUE(field->physics->ClipModelCount() == 0 || field->physics->ClipModelAt(0) == nullptr);

    const int t0 = gameLocal.gameTime;
    // Ticks until at least ms have passed since t0. It can overshoot by part of a frame, so the
    // checks sit one frame before and one frame after each due time.
    auto at = [&](int ms) {
        while (gameLocal.gameTime - t0 < ms) Tick();
    };
    field->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(nullptr));
    EXPECT_TRUE(field->IsOn());
    at(1000);
    field->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(nullptr));
    EXPECT_FALSE(field->IsOn());
    // Each activation has its own toggle back two seconds later: on at 0, off at 1000, on again at
    // 2000 from the first, off at 3000 from the second.
    at(2000 - FRAME_MSEC);
    EXPECT_FALSE(field->IsOn());
    at(2000 + FRAME_MSEC);
    EXPECT_TRUE(field->IsOn());
    at(3000 - FRAME_MSEC);
    EXPECT_TRUE(field->IsOn());
    at(3000 + FRAME_MSEC);
    EXPECT_FALSE(field->IsOn());

    auto* started = Volume<hxForceField>({{"name", "started"}, {"start_on", "1"}});
    EXPECT_TRUE(started->IsOn());
}

TEST_F(ForceFieldEntityTest, AFieldWithoutAVolumeWarnsAndStaysOff) {
    auto* field = Make<hxForceField>({{"name", "empty"}, {"origin", "0 0 0"}, {"start_on", "1"}});
    ASSERT_NE(field, nullptr);
    EXPECT_NE(Warnings().find("no volume of its own"), std::string::npos) << Warnings();
    EXPECT_FALSE(field->IsOn());
    // Neither start_on nor an activation can switch on a field that has no volume, and the update
    // below must cope with the missing clip model.
    field->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(nullptr));
    EXPECT_FALSE(field->IsOn());
    field->FrameUpdate();
}

TEST_F(ForceFieldEntityTest, TheLaunchVelocityTopsOutAtTheTargetsHeight) {
    // For a height of 100 under gravity 1000, the upward speed is sqrt(2 * 100 * 1000) = 447.21,
    // reached back to zero after 0.447 s, and 300 / 0.447 gives 670.82 across. A drop of 100
    // yields the same numbers. With no height there is no solution. Without gravity the throw goes
    // straight at the given speed: 1000 * 300 / 500 = 600 and 1000 * 400 / 500 = 800.
    const struct {
        hxVec3 d;
        hxVec3 g;
        bool ok;
        float horizontal, up;
    } cases[] = {
        {hxVec3(300, 0, 100), hxVec3(0, 0, -1000), true, 670.82f, 447.21f},
        {hxVec3(0, 300, -100), hxVec3(0, 0, -1000), true, 670.82f, 447.21f},
        {hxVec3(300, 0, 0), hxVec3(0, 0, -1000), false, 0.0f, 0.0f},
        {hxVec3(300, 0, 400), hxVec3(0, 0, 0), true, 600.0f, 800.0f},
    };
    for (const auto& c : cases) {
        hxVec3 v;
        ASSERT_EQ(wzJumpPad::LaunchVelocity(c.d, c.g, 1000.0f, v), c.ok);
        // After a refusal the vector holds no result to compare.
        if (!c.ok) continue;
        EXPECT_NEAR(std::sqrt(v.x * v.x + v.y * v.y), c.horizontal, 0.05f);
        EXPECT_NEAR(v.z, c.up, 0.05f);
        EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
    }
}

TEST_F(ForceFieldEntityTest, AJumpPadAimsAtItsTargetAndAgainWhenTheGravityChanges) {
    // The pad aims from height 32, so this target is 300 away and 100 up, the first case of the
    // table above.
    Witness("jump_dest", "300 0 132");
    gameLocal.gravity = hxVec3(0, 0, -1000);
    auto* pad = Volume<wzJumpPad>({{"name", "pad"}, {"target", "jump_dest"}, {"start_on", "1"}, {"applyForce", "1"}});
    ASSERT_NE(pad, nullptr);
    pad->ProcessEvent(&EV_FindTargets);
    EXPECT_EQ(pad->Field().applyType, APPLY_AS_VELOCITY);
    hxVec3 v = pad->Field().Direction() * pad->Field().Magnitude();
    EXPECT_NEAR(v.x, 670.82f, 0.05f);
    EXPECT_NEAR(v.z, 447.21f, 0.05f);

    gameLocal.gravity = hxVec3(0, 0, -250);
    // The new aim is read after a tick. A quarter of the gravity halves the upward speed: sqrt(2 *
    // 100 * 250) = 223.6.
    wzJumpPad::AimAllAgain();
    Tick();
    v = pad->Field().Direction() * pad->Field().Magnitude();
    EXPECT_NEAR(v.z, std::sqrt(2.0f * 100.0f * 250.0f), 0.05f);

    // A target level with the pad: the pad goes.
    Witness("level", "300 0 32");
    auto* flat = Volume<wzJumpPad>({{"name", "flat"}, {"target", "level"}});
    const hxEntityHandle handle(flat);
    flat->ProcessEvent(&EV_FindTargets);
    Tick();
    EXPECT_EQ(handle.GetEntity(), nullptr);
}

TEST_F(ForceFieldEntityTest, APlayerOnAJumpPadLandsNearItsTarget) {
    Witness("jump_dest", "320 0 100");
    gameLocal.gravity = hxVec3(0, 0, -800);
    auto* pad = Volume<wzJumpPad>({{"name", "pad"}, {"target", "jump_dest"}, {"start_on", "1"}}, "0 0 16");
    pad->ProcessEvent(&EV_FindTargets);
    hxPlayer* player = SpawnPlayer(hxVec3(0, 0, 1), 0);
    ASSERT_NE(player, nullptr);
    pad->FrameUpdate();
    // Taken right after one update of the pad: the test looks at the velocity given to the player,
    // not at the flight that follows.
    const hxVec3 launched = player->physics->LinearVelocityOf(0);
    EXPECT_GT(launched.x, 100.0f);
    EXPECT_GT(launched.z, 100.0f);
    EXPECT_GE(pad->lastJumpFxTime, 0);
}

}  // namespace
