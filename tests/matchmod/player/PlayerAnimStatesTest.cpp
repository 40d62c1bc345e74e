// The player's torso and legs anim states on a small skeleton: walking and running each way, the
// hold off a ledge, jumps, emotes, the weapon's lowering and raising, a fire start anim, and the
// error of a state that neither table holds.
#include "baselib/Exception.h"
#include "matchmod/anim/DeclModelDef.h"
#include "matchmod/entity/ClientAFEntity.h"
#include "matchmod/weapon/Weapon.h"
#include "tests/matchmod/player/PlayerFixture.h"
#include "tests/matchmod/anim/AnimatorFixture.h"

#include <memory>
#include <string>

namespace {

constexpr int TORSO = ANIMCHANNEL_TORSO;
constexpr int LEGS = ANIMCHANNEL_LEGS;
constexpr int RUN = 0x02;
// Game frames past the end of any anim played once.
constexpr int PAST_ONCE = 100;

// Every anim a state plays, each on a clip of the skeleton: the loops run 11 frames, the anims
// played once 24 (one second, longer than any blend).
const char* const LOOPS[] = {"idle", "walk_forward", "run_forward", "walk_backwards", "run_backwards", "walk_left",
                             "run_strafe_left", "walk_right", "run_strafe_right", "fall", "crouch", "crouch_walk", "crouch_walk_backward"};
const char* const ONCE[] = {"fire", "salute", "cheer", "jump", "run_jump", "lower", "raise", "pain", "pain_chest",
                            "soft_land", "hard_land", "crouch_down", "crouch_up", "teleport", "reload"};

class PlayerAnimStatesTest : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        Floor();
        TestFileSystem().Put("anim/loop.md5anim", SkeletonClip(11, 0.0f, 0.02f, 0.02f).Text());
        TestFileSystem().Put("anim/once.md5anim", SkeletonClip(24, 0.0f, 0.01f, 0.0f).Text());
        animationLib.FreeAll();
        skeleton = std::make_unique<hxTestSkeleton>(AnimatorJoints(), "playerchar", Statements(false));
        skeleton->Add("playerchar_startfire", AnimatorJoints(), Statements(true));
        player = SpawnPlayer(hxVec3(0, 0, 0.25f));
        ASSERT_NE(player, nullptr);
        player->stateFlags = PLAYER_STATE_ON_GROUND;
        Bind("playerchar");
    }
    void TearDown() override {
        player->RemoveHeadClientModel();
        gameLocal.localClientNum = 0;
        animator.ReleaseData();
        skeleton.reset();
        animationLib.FreeAll();
        PlayerFixture::TearDown();
    }
    static std::string Statements(bool startFire) {
        std::string s = "channel torso ( spine head )\nchannel legs ( leg )\n";
        // The idle is three synced clips, as an aim blend is: up, level, down.
        s += "anim idle anim/loop.md5anim, anim/loop.md5anim, anim/loop.md5anim\n";
        for (const char* name : LOOPS) {
            if (std::string(name) != "idle") s += std::string("anim ") + name + " anim/loop.md5anim\n";
        }
        for (const char* name : ONCE) s += std::string("anim ") + name + " anim/once.md5anim\n";
        if (startFire) s += "anim startfire anim/once.md5anim\n";
        return s;
    }
    // The player's channels on an animator of that definition, back at their idle states.
    void Bind(const char* def) {
        ASSERT_NE(skeleton->Bind(animator, def), nullptr);
        player->SetupAnimChannels(&animator);
        player->ChangeChannelState(TORSO, "Torso_Idle", 0);
        player->ChangeChannelState(LEGS, "Legs_Idle", 0);
        Step();
    }
    // One game frame of the anim states with the bits and the command's buttons and up move.
    void Step(int buttons = 0, int up = 0) {
        gameLocal.frameNum++;
        gameLocal.previousTime = gameLocal.gameTime;
        gameLocal.gameTime += FRAME_MSEC;
        player->usercmd.buttons = uint16_t(buttons);
        player->usercmd.upmove = int8_t(up);
        player->UpdateAnimStates();
    }
    // Past the legs' hold after the ground bit last changed.
    void Settle() {
        for (int i = 0; i < 6; i++) Step();
    }
    bool In(int channel, const char* state) const {
        const hxChannelAnimState& s = channel == TORSO ? player->animChannels.torso : player->animChannels.legs;
        return s.thread.CurrentStateIs(state);
    }
    std::string Playing(int channel) {
        const hxAnimBlend* blend = animator.CurrentAnim(channel);
        return blend != nullptr && blend->AnimIndex() != 0 ? blend->AnimFullName() : "";
    }
    void Move(uint8_t bits) {
        player->movementFlags = static_cast<uint8_t>((player->movementFlags & ~PLAYER_MOVEMENT_DIRECTIONS) | bits);
    }

    std::unique_ptr<hxTestSkeleton> skeleton;
    hxAnimator animator;
    hxPlayer* player = nullptr;
};

TEST_F(PlayerAnimStatesTest, TheLegsWalkAndRunEachWayAndSwitchWithTheRunButton) {
    struct Case {
        uint8_t bits;
        const char *walkAnim, *runAnim, *walkState, *runState;
    } cases[] = {
        {PLAYER_MOVEMENT_FORWARD, "walk_forward", "run_forward", "Legs_Walk_Forward", "Legs_Run_Forward"},
        {PLAYER_MOVEMENT_BACKWARD, "walk_backwards", "run_backwards", "Legs_Walk_Backward", "Legs_Run_Backward"},
        {PLAYER_MOVEMENT_STRAFE_LEFT, "walk_left", "run_strafe_left", "Legs_Walk_Left", "Legs_Run_Left"},
        {PLAYER_MOVEMENT_STRAFE_RIGHT, "walk_right", "run_strafe_right", "Legs_Walk_Right", "Legs_Run_Right"},
        // Forward wins over a strafe in the idle's choice.
        {PLAYER_MOVEMENT_FORWARD | PLAYER_MOVEMENT_STRAFE_LEFT, "walk_forward", "run_forward", "Legs_Walk_Forward",
         "Legs_Run_Forward"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.walkState);
        Move(0);
        Step();
        ASSERT_TRUE(In(LEGS, "Legs_Idle"));
        EXPECT_EQ(Playing(LEGS), "idle");
        // Held with the run button: the run state and loop.
        Move(c.bits);
        Step(RUN);
        EXPECT_TRUE(In(LEGS, c.runState));
        EXPECT_EQ(Playing(LEGS), c.runAnim);
        Step(RUN);
        EXPECT_TRUE(In(LEGS, c.runState));
        // Released: the walk on the next frame, and back.
        Step(0);
        EXPECT_TRUE(In(LEGS, c.walkState));
        EXPECT_EQ(Playing(LEGS), c.walkAnim);
        Step(RUN);
        EXPECT_TRUE(In(LEGS, c.runState));
        EXPECT_EQ(Playing(LEGS), c.runAnim);
        // Let go: the idle again.
        Move(0);
        Step();
        EXPECT_TRUE(In(LEGS, "Legs_Idle"));
        EXPECT_EQ(Playing(LEGS), "idle");
    }
}

TEST_F(PlayerAnimStatesTest, OppositeDirectionsTogetherAreNoDirection) {
    for (uint8_t bits : {uint8_t(PLAYER_MOVEMENT_FORWARD | PLAYER_MOVEMENT_BACKWARD),
                         uint8_t(PLAYER_MOVEMENT_STRAFE_LEFT | PLAYER_MOVEMENT_STRAFE_RIGHT)}) {
        Move(bits);
        for (int i = 0; i < 3; i++) Step(RUN);
        EXPECT_TRUE(In(LEGS, "Legs_Idle")) << int(bits);
        EXPECT_EQ(Playing(LEGS), "idle");
    }
    // Strafing while forward and backward cancel out runs sideways, and a walk forward stops
    // when backward is pressed too.
    Move(PLAYER_MOVEMENT_FORWARD | PLAYER_MOVEMENT_BACKWARD | PLAYER_MOVEMENT_STRAFE_RIGHT);
    Step();
    EXPECT_TRUE(In(LEGS, "Legs_Walk_Right"));
    Move(PLAYER_MOVEMENT_FORWARD);
    Step();
    Step();
    EXPECT_TRUE(In(LEGS, "Legs_Walk_Forward"));
    Move(PLAYER_MOVEMENT_FORWARD | PLAYER_MOVEMENT_BACKWARD);
    Step();
    EXPECT_TRUE(In(LEGS, "Legs_Idle"));
}

TEST_F(PlayerAnimStatesTest, WalkingOffALedgeHoldsTheLegsFiveFramesAJumpDoesNot) {
    struct Case {
        int up;
        int held;   // frames still in the idle after the ground went
    } cases[] = {{0, 5}, {-20, 5}, {127, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.up);
        player->stateFlags = PLAYER_STATE_ON_GROUND;
        player->ChangeChannelState(LEGS, "Legs_Idle", 0);
        Settle();
        ASSERT_TRUE(In(LEGS, "Legs_Idle"));
        player->stateFlags = 0;
        int held = 0;
        for (; held < 20; held++) {
            Step(0, c.up);
            if (!In(LEGS, "Legs_Idle")) break;
        }
        EXPECT_EQ(held, c.held);
        EXPECT_TRUE(In(LEGS, "Legs_Fall"));
        EXPECT_EQ(Playing(LEGS), "fall");
    }
    // Landing with no landing bit goes back to the idle, which holds the legs again: a walk
    // starts only after five frames.
    player->stateFlags = PLAYER_STATE_ON_GROUND;
    Step();
    EXPECT_TRUE(In(LEGS, "Legs_Idle"));
    Move(PLAYER_MOVEMENT_FORWARD);
    int held = 0;
    for (; held < 20 && In(LEGS, "Legs_Idle"); held++) Step();
    EXPECT_EQ(held, 5);
    EXPECT_TRUE(In(LEGS, "Legs_Walk_Forward"));
}

TEST_F(PlayerAnimStatesTest, AJumpPlaysItsAnimAndClearsTheJumpedBit) {
    struct Case {
        uint8_t state;
        const char* anim;
    } cases[] = {{PLAYER_STATE_ON_GROUND, "jump"}, {PLAYER_STATE_ON_GROUND | PLAYER_STATE_RUN, "run_jump"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.anim);
        player->stateFlags = c.state;
        player->ChangeChannelState(LEGS, "Legs_Idle", 0);
        Settle();
        player->movementFlags = PLAYER_MOVEMENT_JUMPED;
        player->stateFlags = static_cast<uint8_t>(c.state & ~PLAYER_STATE_ON_GROUND);
        Step(0, 127);
        EXPECT_TRUE(In(LEGS, "Legs_Jump"));
        EXPECT_EQ(Playing(LEGS), c.anim);
        EXPECT_EQ(player->movementFlags & PLAYER_MOVEMENT_JUMPED, 0);
        // Back on the ground with a soft landing while standing still: the landing anim.
        player->stateFlags = PLAYER_STATE_ON_GROUND | PLAYER_STATE_SOFT_LANDING;
        Step();
        EXPECT_TRUE(In(LEGS, "Legs_Land"));
        EXPECT_EQ(Playing(LEGS), "soft_land");
    }
}

TEST_F(PlayerAnimStatesTest, AnEmotePlaysOnceAndIsReset) {
    struct Case {
        int emote;
        const char* anim;   // empty: nothing played
    } cases[] = {{3, "salute"}, {4, "cheer"}, {7, ""}, {1, ""}};   // the model has no "grab_a"
    for (const Case& c : cases) {
        SCOPED_TRACE(c.emote);
        player->ChangeChannelState(TORSO, "Torso_Idle", 0);
        Step();
        ASSERT_EQ(Playing(TORSO), "idle");
        player->emote = c.emote;
        Step();
        EXPECT_EQ(player->emote, 0);
        if (c.anim[0] != '\0') {
            EXPECT_TRUE(In(TORSO, "Torso_Emote"));
            EXPECT_EQ(Playing(TORSO), c.anim);
            // Once it has played the torso idles again.
            for (int i = 0; i < PAST_ONCE && In(TORSO, "Torso_Emote"); i++) Step();
        }
        // Nothing to wait for: the torso never stays in the emote.
        EXPECT_TRUE(In(TORSO, "Torso_IdleThink"));
        EXPECT_EQ(Playing(TORSO), "idle");
    }
}

TEST_F(PlayerAnimStatesTest, AttackWithAStartFireAnimFires) {
    // Without the anim, holding the attack does nothing to the torso.
    player->movementFlags = PLAYER_MOVEMENT_ATTACK_HELD;
    Step();
    EXPECT_TRUE(In(TORSO, "Torso_IdleThink"));
    EXPECT_EQ(Playing(TORSO), "idle");

    player->movementFlags = 0;
    Bind("playerchar_startfire");
    player->movementFlags = PLAYER_MOVEMENT_ATTACK_HELD;
    Step();
    EXPECT_TRUE(In(TORSO, "Torso_Fire"));
    EXPECT_EQ(Playing(TORSO), "fire");
    player->movementFlags = 0;
    for (int i = 0; i < PAST_ONCE && In(TORSO, "Torso_Fire"); i++) Step();
    EXPECT_TRUE(In(TORSO, "Torso_IdleThink"));
}

TEST_F(PlayerAnimStatesTest, AShotRestartsTheFireAnimUntilItEnds) {
    player->movementFlags = PLAYER_MOVEMENT_WEAPON_FIRED;
    Step();
    EXPECT_TRUE(In(TORSO, "Torso_Fire"));
    EXPECT_EQ(player->movementFlags & PLAYER_MOVEMENT_WEAPON_FIRED, 0);
    const int started = animator.CurrentAnim(TORSO)->BeginTime();
    Step();
    player->movementFlags = PLAYER_MOVEMENT_WEAPON_FIRED;
    Step();
    EXPECT_TRUE(In(TORSO, "Torso_Fire"));
    EXPECT_GT(animator.CurrentAnim(TORSO)->BeginTime(), started);
}

TEST_F(PlayerAnimStatesTest, TheWeaponLowersAndRaisesTheTorso) {
    // The torso changes now; it plays when its channel runs.
    player->LowerWeaponAnim();
    EXPECT_TRUE(In(TORSO, "Torso_LowerWeapon"));
    Step();
    EXPECT_EQ(Playing(TORSO), "lower");
    EXPECT_TRUE(In(TORSO, "Wait_TorsoAnim"));
    // Lowered it stays: nothing follows the wait.
    for (int i = 0; i < PAST_ONCE; i++) Step();
    EXPECT_EQ(player->animChannels.torso.thread.NumStates(), 0);
    EXPECT_EQ(Playing(TORSO), "lower");

    player->RaiseWeaponAnim();
    Step();
    EXPECT_EQ(Playing(TORSO), "raise");
    // The wait ends 3 frames (125 ms) before the raise does, then the idle.
    const int end = animator.CurrentAnim(TORSO)->FinishTime();
    while (gameLocal.gameTime + FRAME_MSEC < end - 125) {
        Step();
        ASSERT_TRUE(In(TORSO, "Wait_TorsoAnim")) << gameLocal.gameTime;
    }
    for (int i = 0; i < 3; i++) Step();
    EXPECT_TRUE(In(TORSO, "Torso_IdleThink"));
    EXPECT_EQ(Playing(TORSO), "idle");
}

TEST_F(PlayerAnimStatesTest, AStateNeitherTableHoldsIsAnError) {
    try {
        player->PostChannelState(TORSO, "Torso_Fire_StartFire", 2);
        FAIL() << "no error";
    } catch (const hxException& e) {
        EXPECT_NE(std::string(e.GetError()).find("Could not find state function 'Torso_Fire_StartFire'"),
                  std::string::npos)
            << e.GetError();
    }
    // Both tables are searched: the player's own and the one the actor's wait comes from.
    for (const char* name : {"Legs_Fall", "Wait_Alive", "Legs_Dead", "Wait_TorsoAnim"}) {
        EXPECT_NE(player->FindStateFunction(name), nullptr) << name;
    }
}

TEST_F(PlayerAnimStatesTest, DeathWaitsForLifeThenIdles) {
    player->stateFlags = PLAYER_STATE_ON_GROUND | PLAYER_STATE_DEAD;
    player->ChangeChannelState(TORSO, "Torso_Dead", 0);
    player->ChangeChannelState(LEGS, "Legs_Dead", 0);
    for (int i = 0; i < 3; i++) Step();
    EXPECT_TRUE(In(TORSO, "Wait_Alive"));
    EXPECT_TRUE(In(LEGS, "Wait_Alive"));
    player->stateFlags = PLAYER_STATE_ON_GROUND;
    Step();
    EXPECT_TRUE(In(TORSO, "Torso_IdleThink"));
    EXPECT_TRUE(In(LEGS, "Legs_Idle"));
}

TEST_F(PlayerAnimStatesTest, AMatchPlayerWearsItsHeadAsAClientModelAtTheHeadJoint) {
    decls.DefineEntity("head_test", {{"spawnclass", "wzClientAFAttachment"}, {"model", "models/testhead"}});
    gameLocal.isMultiplayer = true;
    gameLocal.localClientNum = player->entityNumber;
    player->spawnArgs.Set("joint_head", "head");
    player->SetupHead("head_test", hxVec3(0, 0, 0));
    wzClientAFAttachment* head = player->HeadClientModel();
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->OwnerBody(), player);
    EXPECT_EQ(head->attachJoint, animator.FindJoint("head"));
    EXPECT_EQ(head->BindMasterEntity(), player);

    // A new set-up replaces it; the old one is gone.
    const int first = player->headClientModel;
    player->SetupHead("head_test", hxVec3(0, 0, 0));
    EXPECT_NE(player->headClientModel, 0);
    EXPECT_NE(player->headClientModel, first);
    hxEntityHandle old;
    old.SetSpawnId(first);
    EXPECT_EQ(gameLocal.ClientEntityFromHandle(old), nullptr);

    // Nothing is worn by a spectator, without the joint or without the definition.
    struct Case {
        bool spectating;
        const char* joint;
        const char* def;
    } cases[] = {{true, "head", "head_test"}, {false, "no_joint", "head_test"}, {false, "head", "no_head"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.spectating << c.joint << c.def);
        player->SetupHead("head_test", hxVec3(0, 0, 0));
        const int before = player->headClientModel;
        player->spectating = c.spectating;
        player->spawnArgs.Set("joint_head", c.joint);
        player->SetupHead(c.def, hxVec3(0, 0, 0));
        EXPECT_EQ(player->headClientModel, 0);
        EXPECT_EQ(player->HeadClientModel(), nullptr);
        old.SetSpawnId(before);
        EXPECT_EQ(gameLocal.ClientEntityFromHandle(old), nullptr);
        player->spectating = false;
        player->spawnArgs.Set("joint_head", "head");
    }
}

TEST_F(PlayerAnimStatesTest, TheTorsoIdleAnswersItsBitsInOrder) {
    struct Case {
        uint8_t movement, state, third;
        const char* painAnim;
        const char* torsoState;
        const char* anim;
    } cases[] = {
        {0, PLAYER_STATE_PAIN, PLAYER_THIRD_TELEPORTED, "", "Torso_Teleport", "teleport"},
        {PLAYER_MOVEMENT_WEAPON_FIRED, PLAYER_STATE_PAIN, 0, "", "Torso_Fire", "fire"},
        {0, PLAYER_STATE_PAIN, 0, "", "Wait_TorsoAnim", "pain"},
        {0, PLAYER_STATE_PAIN, 0, "pain_chest", "Wait_TorsoAnim", "pain_chest"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.anim);
        player->movementFlags = 0;
        player->stateFlags = PLAYER_STATE_ON_GROUND;
        player->ChangeChannelState(TORSO, "Torso_Idle", 0);
        Step();
        player->painAnim = c.painAnim;
        player->movementFlags = c.movement;
        player->stateFlags = static_cast<uint8_t>(PLAYER_STATE_ON_GROUND | c.state);
        player->thirdFlags = c.third;
        Step();
        EXPECT_TRUE(In(TORSO, c.torsoState));
        EXPECT_EQ(Playing(TORSO), c.anim);
        // What started it is used up: the teleport, the shot, the pain.
        EXPECT_EQ(player->thirdFlags & PLAYER_THIRD_TELEPORTED, 0);
        EXPECT_EQ(player->movementFlags & PLAYER_MOVEMENT_WEAPON_FIRED, 0);
        if (std::string(c.torsoState) == "Wait_TorsoAnim") {
            EXPECT_EQ(player->stateFlags & PLAYER_STATE_PAIN, 0);
        }
    }
}

// A figure without any anim: the pain's wait ends at once and the torso goes back to its idle
// within the frame, instead of taking the same pain again until the state loop ends the map.
TEST_F(PlayerAnimStatesTest, PainOnAFigureWithoutAnimsGoesBackToTheIdle) {
    skeleton->Add("playerchar_bare", AnimatorJoints(), "channel torso ( spine head )\nchannel legs ( leg )\n");
    Bind("playerchar_bare");
    player->stateFlags = static_cast<uint8_t>(PLAYER_STATE_ON_GROUND | PLAYER_STATE_PAIN);
    EXPECT_NO_THROW(Step());
    EXPECT_TRUE(In(TORSO, "Torso_IdleThink"));
    EXPECT_EQ(player->stateFlags & PLAYER_STATE_PAIN, 0);
}

TEST_F(PlayerAnimStatesTest, AWindUpWeaponSpinsWhileTheAttackIsHeld) {
    wzWeapon gun;
    gun.flagsB |= WFB_HAS_WINDUP;
    player->weapon = &gun;
    player->movementFlags = PLAYER_MOVEMENT_ATTACK_HELD;
    Step();
    EXPECT_TRUE(In(TORSO, "Torso_Fire_Windup"));
    EXPECT_EQ(Playing(TORSO), "fire");
    // Held past the end: the fire anim again, still winding.
    const int first = animator.CurrentAnim(TORSO)->BeginTime();
    for (int i = 0; i < PAST_ONCE; i++) Step();
    EXPECT_TRUE(In(TORSO, "Torso_Fire_Windup"));
    EXPECT_GT(animator.CurrentAnim(TORSO)->BeginTime(), first);
    // Released: the idle.
    player->movementFlags = 0;
    Step();
    EXPECT_TRUE(In(TORSO, "Torso_IdleThink"));
    EXPECT_EQ(Playing(TORSO), "idle");
    player->weapon = nullptr;
}

TEST_F(PlayerAnimStatesTest, AReloadWithoutAStartAnimPlaysOnceAndAShotCutsIt) {
    for (bool shot : {false, true}) {
        SCOPED_TRACE(shot);
        player->movementFlags = 0;
        player->ChangeChannelState(TORSO, "Torso_Reload", 4);
        Step();
        EXPECT_EQ(Playing(TORSO), "reload");
        if (shot) player->movementFlags = PLAYER_MOVEMENT_WEAPON_FIRED;
        int frames = 0;
        for (; frames < PAST_ONCE && In(TORSO, "Torso_Reload"); frames++) Step();
        EXPECT_EQ(frames < 2, shot) << frames;
        EXPECT_FALSE(In(TORSO, "Torso_Reload"));
    }
}

TEST_F(PlayerAnimStatesTest, LoopingFireAndReloadStatesWithoutTheirAnimsEndInsteadOfSpinning) {
    // Without an animator every anim counts as ended at once: a loop that replayed its anim
    // would run away within the frame, which ends the map.
    wzWeapon gun;
    gun.flagsB |= WFB_HAS_WINDUP;
    player->weapon = &gun;
    player->SetupAnimChannels(nullptr);
    struct Case {
        const char* state;
        uint8_t movement, stateBits;
    } cases[] = {{"Torso_Fire_Windup", PLAYER_MOVEMENT_ATTACK_HELD, PLAYER_STATE_ON_GROUND},
                 {"Torso_Reload", 0, PLAYER_STATE_ON_GROUND | PLAYER_STATE_RELOADING}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        player->movementFlags = 0;
        player->ChangeChannelState(TORSO, "Torso_Idle", 0);
        Step();
        player->movementFlags = c.movement;
        player->stateFlags = c.stateBits;
        player->ChangeChannelState(TORSO, c.state, 4);
        for (int i = 0; i < 3; i++) ASSERT_NO_THROW(Step());
        EXPECT_FALSE(In(TORSO, c.state));
    }
    player->weapon = nullptr;
}

TEST_F(PlayerAnimStatesTest, TheAimWeightsGoOntoTheTorsoAndLegsAnims) {
    struct Case {
        float pitch;
        float w0, w1, w2;
    } cases[] = {{45.0f, 0.5f, 0.5f, 0.0f}, {-90.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pitch);
        player->viewAngles.pitch = c.pitch;
        player->UpdateLegsYawAndAim();
        for (int channel : {TORSO, LEGS}) {
            const hxAnimBlend* blend = animator.CurrentAnim(channel);
            ASSERT_EQ(Playing(channel), "idle");
            EXPECT_NEAR(blend->AnimWeight(0), c.w0, 1e-5f) << channel;
            EXPECT_NEAR(blend->AnimWeight(1), c.w1, 1e-5f) << channel;
            EXPECT_NEAR(blend->AnimWeight(2), c.w2, 1e-5f) << channel;
        }
    }
}

TEST_F(PlayerAnimStatesTest, CrouchingGoesDownWalksBothWaysAndComesUp) {
    player->movementFlags = PLAYER_MOVEMENT_CROUCHED;
    Step();
    EXPECT_TRUE(In(LEGS, "Legs_Crouch"));
    EXPECT_EQ(Playing(LEGS), "crouch_down");
    // Held still, the crouch idle follows once the anim is within 4 frames of its end.
    int frames = 0;
    for (; frames < PAST_ONCE && In(LEGS, "Legs_Crouch"); frames++) Step();
    EXPECT_GT(frames, 40);
    EXPECT_TRUE(In(LEGS, "Legs_Crouch_Idle"));
    EXPECT_EQ(Playing(LEGS), "crouch");

    struct Case {
        uint8_t bits;
        const char *state, *anim;
    } cases[] = {{PLAYER_MOVEMENT_FORWARD, "Legs_Crouch_Forward", "crouch_walk"},
                 {PLAYER_MOVEMENT_STRAFE_LEFT, "Legs_Crouch_Forward", "crouch_walk"},
                 {PLAYER_MOVEMENT_BACKWARD, "Legs_Crouch_Backward", "crouch_walk_backward"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        player->movementFlags = static_cast<uint8_t>(PLAYER_MOVEMENT_CROUCHED | c.bits);
        Step();
        EXPECT_TRUE(In(LEGS, c.state));
        EXPECT_EQ(Playing(LEGS), c.anim);
        player->movementFlags = PLAYER_MOVEMENT_CROUCHED;
        Step();
        EXPECT_TRUE(In(LEGS, "Legs_Crouch_Idle"));
        EXPECT_EQ(Playing(LEGS), "crouch");
    }

    // Standing up: the anim up, cut short by a move, then the idle picks the walk.
    player->movementFlags = 0;
    Step();
    EXPECT_TRUE(In(LEGS, "Legs_Uncrouch"));
    EXPECT_EQ(Playing(LEGS), "crouch_up");
    Move(PLAYER_MOVEMENT_FORWARD);
    Step();
    EXPECT_TRUE(In(LEGS, "Legs_Walk_Forward"));
}

}  // namespace

// The states ask for their animation every frame; a figure without it is reported once per name,
// not once per frame.
TEST_F(PlayerAnimStatesTest, AMissingAnimationIsReportedOnce) {
    auto reports = [](const std::string& name) {
        int count = 0;
        for (const std::string& warning : TestCommon().warnings) {
            if (warning.find("missing '" + name + "' animation") != std::string::npos) count++;
        }
        return count;
    };
    for (int i = 0; i < 3; i++) {
        player->animChannels.PlayChannelAnim(LEGS, "no_such_walk", 0);
        player->animChannels.PlayChannelAnim(TORSO, "no_such_wave", 0);
    }
    EXPECT_EQ(reports("no_such_walk"), 1);
    EXPECT_EQ(reports("no_such_wave"), 1);
}

// A new life starts its torso and legs idle, whatever the last one was doing.
TEST_F(PlayerAnimStatesTest, ANewLifeStartsTheTorsoAndLegsIdle) {
    Move(PLAYER_MOVEMENT_FORWARD);
    Step(RUN);
    ASSERT_TRUE(In(LEGS, "Legs_Run_Forward"));
    player->Init();
    EXPECT_TRUE(In(LEGS, "Legs_Idle"));
    EXPECT_TRUE(In(TORSO, "Torso_Idle"));
}

// The frame's movement pass blinks the eyelids when their time comes, and schedules the next.
TEST_F(PlayerAnimStatesTest, TheMovementPassBlinksTheEyelidsInTime) {
    player->blinkAnim = 1;
    player->blinkMin = 2000;
    player->blinkMax = 2000;
    player->SetFlag(EF_ALLOW_AUTO_BLINK, true);
    player->blinkTime = gameLocal.gameTime + 50;
    player->UpdateMoveDirections();
    EXPECT_EQ(player->blinkTime, gameLocal.gameTime + 50) << "not yet due";
    Step();
    Step();
    Step();
    Step();
    player->UpdateMoveDirections();
    EXPECT_EQ(player->blinkTime, gameLocal.gameTime + 2000);
}
