// The weapon's states and frame update: status side effects, raising and lowering, the hide
// slide both ways and its reversal, the muzzle kick, states only in new frames, the reload
// events and the cinematic and death hooks.
#include "baselib/msg/BitMsg.h"
#include "tests/matchmod/weapon/WeaponFixture.h"

#include <climits>
#include <string>
#include <vector>

namespace {

class WeaponStateTest : public WeaponFixture {
protected:
    void SetUp() override {
        WeaponFixture::SetUp();
        test = MakeTest({{"hide_time", "0.3"}, {"hide_distance", "-15"}});
        ASSERT_NE(test, nullptr);
        player->firstPersonViewOrigin = hxVec3(0, 0, 0);
        player->firstPersonViewAxis = hxMat3::IDENTITY;
        // In noclip the gun does not sway, so the slides and kicks read exactly.
        player->noclip = true;
    }
    // The view weapon's height after a think at that game time.
    float HeightAt(int time) {
        gameLocal.gameTime = time;
        test->Think();
        return view->physics->OriginOf(0).z;
    }
    std::vector<std::string> GuiEvents() const {
        std::vector<std::string> events;
        for (int i = 0; i < view->pendingGuiEvents.Num(); i++) events.emplace_back(view->pendingGuiEvents[i].Text());
        return events;
    }
    wzTestWeapon* test = nullptr;
};

TEST_F(WeaponStateTest, StatusSideEffects) {
    struct Case {
        int status;
        uint8_t flagsBefore;
        uint8_t flagsAfter;
        const char* guiEvent;     // null: none
        const char* torsoState;   // "" : untouched
        int torsoBlend;
    };
    const uint8_t both = WFA_RAISE_REQUESTED | WFA_LOWER_REQUESTED;
    const Case cases[] = {
        {WP_READY, both, WFA_LOWER_REQUESTED, "weapon_ready", "", 0},
        {WP_OUTOFAMMO, both, WFA_LOWER_REQUESTED, nullptr, "", 0},
        {WP_RELOAD, both, both, "weapon_reload", "", 0},
        {WP_HOLSTERED, both, WFA_RAISE_REQUESTED, nullptr, "Torso_RaiseWeapon", 2},
        {WP_RISING, both, WFA_RAISE_REQUESTED, nullptr, "Torso_RaiseWeapon", 2},
        {WP_LOWERING, both, WFA_LOWER_REQUESTED, nullptr, "Torso_LowerWeapon", 3},
        {WP_FLASHLIGHT, both, both, nullptr, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        view->pendingGuiEvents.Clear();
        wzStateThread& torso = player->animChannels.torso.thread;
        torso.Clear(true);
        test->flagsA = c.flagsBefore;
        test->SetStatus(c.status);
        EXPECT_EQ(test->status, c.status);
        EXPECT_EQ(test->flagsA, c.flagsAfter);
        EXPECT_EQ(GuiEvents(), c.guiEvent != nullptr ? std::vector<std::string>{c.guiEvent} : std::vector<std::string>{});
        // The player's torso has the state queued, to play when its channel next runs.
        if (c.torsoState[0] == '\0') {
            EXPECT_EQ(torso.NumStates(), 0);
        } else {
            ASSERT_EQ(torso.NumStates(), 1);
            EXPECT_TRUE(torso.CurrentStateIs(c.torsoState));
            EXPECT_EQ(torso.FirstState()->parms.blendFrames, c.torsoBlend);
        }
    }
}

TEST_F(WeaponStateTest, RaisingWithoutARaiseAnimWarnsAndGoesIdle) {
    test->SetState("Raise", 0);
    test->stateThread.Execute();
    EXPECT_TRUE(Warned("missing 'raise' animation on 'player1_weapon'"));
    EXPECT_EQ(test->animDoneTime[0], 0);
    EXPECT_EQ(test->status, WP_RISING);
    // The channel is done at once, so stage 1 moves to the class's idle with 4 blend frames.
    ASSERT_EQ(test->ran, std::vector<std::string>{"Idle"});
    EXPECT_EQ(test->blendFrames.back(), 4);
}

TEST_F(WeaponStateTest, LoweringHolstersAndARaiseRequestBringsItBack) {
    test->animDoneTime[0] = 0;
    test->SetState("Lower", 3);
    test->stateThread.Execute();
    EXPECT_EQ(test->status, WP_HOLSTERED);
    EXPECT_TRUE(test->stateThread.CurrentStateIs("Lower"));
    gameLocal.gameTime += 16;
    test->stateThread.Execute();
    EXPECT_TRUE(test->stateThread.CurrentStateIs("Lower"));

    test->Raise();
    EXPECT_EQ(GuiEvents().back(), "weapon_raise");
    test->stateThread.Execute();
    EXPECT_EQ(test->ran, std::vector<std::string>{"Idle"});

    // Stage 1 of a raise waits while the anim runs and turns to "Lower" on a lower request.
    test->Forget();
    test->SetState("Raise", 0);
    const_cast<wzStateEntry*>(test->stateThread.FirstState())->parms.stage = 1;
    test->animDoneTime[0] = gameLocal.gameTime + 1000;
    test->stateThread.Execute();
    EXPECT_TRUE(test->stateThread.CurrentStateIs("Raise"));
    test->PutAway();
    EXPECT_EQ(GuiEvents().back(), "weapon_lower");
    test->stateThread.Execute();
    EXPECT_TRUE(test->stateThread.CurrentStateIs("Lower"));
    EXPECT_EQ(test->status, WP_HOLSTERED);
    EXPECT_TRUE(test->ran.empty());
}

TEST_F(WeaponStateTest, AnyBlendLengthAStateCarriesIsSafe) {
    // A restored state may carry any count of blend frames: ms are figured without overflow.
    for (const int frames : {INT_MAX, INT_MIN}) {
        test->SetState("Lower", frames);
        test->stateThread.Execute();
        EXPECT_EQ(test->status, WP_HOLSTERED) << frames;
    }
    test->animDoneTime[0] = 0;
    EXPECT_TRUE(test->AnimDone(0, INT_MAX));
    EXPECT_FALSE(test->AnimDone(0, INT_MIN));
    EXPECT_TRUE(test->AnimDone(0, 4));
    // A channel the weapon keeps no time for is done.
    EXPECT_TRUE(test->AnimDone(7, 0));
}

TEST_F(WeaponStateTest, TheHideSlideEasesBothWaysAndTurnsRoundWithoutAJump) {
    const int start = gameLocal.gameTime;
    test->BeginHide();
    EXPECT_TRUE(test->Hiding());
    // Squared ease towards -15: a quarter of the way at half time.
    EXPECT_NEAR(HeightAt(start + 150), -3.75f, 1e-4f);
    EXPECT_NEAR(HeightAt(start + 300), -15.0f, 1e-4f);
    // A second call while hiding changes nothing.
    const int slideStart = test->hideStartTime;
    test->BeginHide();
    EXPECT_EQ(test->hideStartTime, slideStart);

    // Back up over 300 ms: 1 - (1 - f)^2 of the way from -15 to 0.
    const int up = start + 1000;
    gameLocal.gameTime = up;
    test->RaiseWeapon();
    EXPECT_FALSE(test->Hiding());
    EXPECT_NEAR(HeightAt(up + 150), -15.0f + 0.75f * 15.0f, 1e-4f);
    EXPECT_NEAR(HeightAt(up + 150), -3.75f, 1e-4f);
    EXPECT_FALSE(test->IsReady());

    // Hiding 100 ms into the raise starts 100 ms back from the hide's end.
    gameLocal.gameTime = up + 100;
    test->BeginHide();
    EXPECT_EQ(test->hideStartTime, up + 100 - 200);
    EXPECT_NEAR(HeightAt(up + 100), -15.0f * (2.0f / 3.0f) * (2.0f / 3.0f), 1e-4f);
}

TEST_F(WeaponStateTest, TheMuzzleKickScalesWithTheTimeLeft) {
    test->kickOffset = hxVec3(4, 0, 2);
    test->kickAngles = hxAngles(0, 0, 0);
    test->kickMaxTime = 100;
    struct Case {
        int left;
        float k;
    };
    for (const Case& c : {Case{50, 0.5f}, Case{100, 1.0f}, Case{400, 1.0f}, Case{0, 0.0f}, Case{-20, 0.0f}}) {
        test->kickEndTime = gameLocal.gameTime + c.left;
        test->Think();
        const hxVec3 origin = view->physics->OriginOf(0);
        EXPECT_NEAR(origin.x, -4.0f * c.k, 1e-5f) << c.left;
        EXPECT_NEAR(origin.z, -2.0f * c.k, 1e-5f) << c.left;
    }
    // Half a kick of 90 degrees of yaw turns the axis by 45.
    test->kickOffset = hxVec3(0, 0, 0);
    test->kickAngles = hxAngles(0, 90, 0);
    test->kickEndTime = gameLocal.gameTime + 50;
    test->Think();
    const hxMat3& axis = view->physics->AxisOf(0);
    EXPECT_NEAR(axis[0].x, std::sqrt(0.5f), 1e-5f);
    EXPECT_NEAR(axis[0].y, std::sqrt(0.5f), 1e-5f);
}

TEST_F(WeaponStateTest, PredictedFramesMoveTheModelButDoNotRunStates) {
    test->SetState("Fire", 0);
    gameLocal.newFrame = false;
    player->firstPersonViewOrigin = hxVec3(10, 20, 30);
    test->Think();
    EXPECT_TRUE(test->ran.empty());
    EXPECT_EQ(view->physics->OriginOf(0), hxVec3(10, 20, 30));
    gameLocal.newFrame = true;
    test->Think();
    EXPECT_EQ(test->ran, std::vector<std::string>{"Fire"});
    // The one-frame requests last one think.
    test->flagsA |= WFA_RELOAD_REQUESTED | WFA_FLASHLIGHT_REQUESTED | WFA_ATTACK_HELD;
    player->zoomed = true;
    test->Think();
    EXPECT_EQ(test->flagsA, WFA_ATTACK_HELD | WFA_OWNER_ZOOMED);
}

TEST_F(WeaponStateTest, StaleReloadEventsAreAcceptedWithoutEffect) {
    hxBitMsg empty;
    struct Case {
        int event;
        int age;
        bool handled;
        uint8_t flags;
    };
    const Case cases[] = {
        {wzWeapon::EVENT_RELOAD, 0, true, WFA_NET_RELOAD},
        {wzWeapon::EVENT_RELOAD, 999, true, WFA_NET_RELOAD},
        {wzWeapon::EVENT_RELOAD, 1000, true, WFA_NET_END_RELOAD},
        {wzWeapon::EVENT_ENDRELOAD, 5000, true, WFA_NET_END_RELOAD},
        {wzWeapon::EVENT_CHANGESKIN, 0, true, WFA_NET_END_RELOAD},
        {8, 0, false, WFA_NET_END_RELOAD},
        {4, 0, false, WFA_NET_END_RELOAD},
    };
    for (const Case& c : cases) {
        test->flagsA = WFA_NET_END_RELOAD;
        EXPECT_EQ(test->ReceiveOwnerEvent(c.event, gameLocal.gameTime - c.age, empty), c.handled) << c.event;
        EXPECT_EQ(test->flagsA, c.flags) << c.event << " " << c.age;
    }
    // A time from far in the past does not wrap around into a fresh one.
    gameLocal.gameTime = 2000000000;
    test->flagsA = 0;
    test->ReceiveOwnerEvent(wzWeapon::EVENT_RELOAD, -2000000000, empty);
    EXPECT_EQ(test->flagsA, 0);
}

TEST_F(WeaponStateTest, CinematicsAndDeathRunTheClassStatesAndHide) {
    test->EnterCinematic();
    EXPECT_EQ(test->ran, std::vector<std::string>{"EnterCinematic"});
    EXPECT_TRUE(test->InCinematic());
    EXPECT_TRUE(test->Hiding());
    EXPECT_EQ(test->flagsA, 0);
    test->ExitCinematic();
    EXPECT_FALSE(test->InCinematic());
    EXPECT_FALSE(test->Hiding());
    EXPECT_FALSE(view->IsConcealed());
    EXPECT_EQ(test->ran.back(), "Idle");

    test->OwnerDied();
    EXPECT_EQ(test->ran.back(), "OwnerDied");
    EXPECT_TRUE(view->IsConcealed());
    EXPECT_TRUE(world->IsConcealed());

    test->BeginNetCatchup();
    EXPECT_EQ(test->ran.back(), "Idle");
}

TEST_F(WeaponStateTest, WithoutAViewModelTheWorkIsSkippedWithItsWarning) {
    developer.SetInteger(1);
    player->weaponViewModel = hxEntityHandle();
    test = MakeTest({});
    ASSERT_NE(test, nullptr);
    TestCommon().Clear();
    test->Raise();
    test->PutAway();
    test->RaiseWeapon();
    test->Think();
    EXPECT_FALSE(test->StartSound("snd_fire", 1, 0, false, nullptr));
    test->PlayAnim(0, "fire", 0);
    for (const char* name : {"Raise", "PutAway", "RaiseWeapon", "Think", "StartSound", "PlayAnim"}) {
        EXPECT_TRUE(Warned(std::string("NULL viewmodel ") + name)) << name;
    }
    developer.SetInteger(0);
}

}  // namespace

// The world model is the local view's only when its owner is the client this machine views.
TEST_F(WeaponStateTest, TheWorldModelIsTheLocalViewOnlyInItsOwnersView) {
    const int savedLocal = gameLocal.localClientNum;
    for (int local : {player->entityNumber, player->entityNumber + 1}) {
        gameLocal.localClientNum = local;
        world->renderEntity.localView = local != player->entityNumber;
        test->Think();
        EXPECT_EQ(world->renderEntity.localView, local == player->entityNumber) << local;
    }
    gameLocal.localClientNum = savedLocal;
}
