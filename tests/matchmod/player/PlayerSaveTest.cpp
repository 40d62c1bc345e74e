// The player's level of a saved game: a player saved mid-jump restores and saves again byte for
// byte, the flag bytes keep all their bits, entity references come back as the same
// entities, counts that do not fit the file end the load, and the HUD hears of the save.
#include "baselib/Exception.h"
#include "framework/files/File.h"
#include "matchmod/mapents/Misc.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/script/Event.h"
#include "sound/SoundSystem.h"
#include "tests/matchmod/player/PlayerFixture.h"
#include "tests/support/EngineRecorders.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

class PlayerSaveTest : public PlayerFixture {
protected:
    // The player's own level alone, without the entity's or the objects the writer's close adds;
    // the player is object 1 and the listed entity object 2.
    static std::vector<char> SaveLevel(const hxPlayer& player, const hxEntity* listed = nullptr,
                                       bool listPlayer = true) {
        hxFile_Memory out;
        std::vector<char> bytes;
        {
            hxSaveGame save(&out);
            // The player is object 1, as its clip model names its entity.
            // (The writer's close saves the listed objects once more.)
            if (listPlayer) save.AddObject(&player);
            save.AddObject(listed);
            player.Save(&save);
            bytes.assign(out.GetDataPtr(), out.GetDataPtr() + out.Length());
        }
        return bytes;
    }
    // A fresh player, as a load makes it, with the level read back into it.
    static std::unique_ptr<hxPlayer> RestoreLevel(const std::vector<char>& bytes, hxEntity* listed = nullptr,
                                                  int entityNumber = NO_ENTITY_NUM) {
        auto player = std::make_unique<hxPlayer>();
        player->entityNumber = entityNumber;
        hxFile_Memory in("save");
        in.SetData(bytes.data(), int(bytes.size()));
        hxRestoreGame restore(&in);
        restore.AddObject(player.get());
        if (listed != nullptr) restore.AddObject(listed);
        player->Restore(&restore);
        EXPECT_FALSE(restore.Failed());
        return player;
    }
    // The offset of the first 32-bit little-endian occurrence of the value.
    static size_t FindInt(const std::vector<char>& bytes, int32_t value) {
        for (size_t i = 0; i + 4 <= bytes.size(); i++) {
            int32_t v = 0;
            std::memcpy(&v, bytes.data() + i, 4);
            if (v == value) return i;
        }
        return bytes.size();
    }

    static size_t FirstDifference(const std::vector<char>& a, const std::vector<char>& b) {
        size_t i = 0;
        while (i < a.size() && i < b.size() && a[i] == b[i]) i++;
        return i;
    }

    hxPlayer* JumpingPlayer() {
        Floor();
        hxPlayer* player = SpawnPlayer(hxVec3(0.0f, 0.0f, 1.0f));
        if (player == nullptr || !FallUntilGround(player)) return nullptr;
        for (int i = 0; i < 6; i++) Frame(player, 127, 0, 127, 0x02);
        return player;
    }
};

}  // namespace

TEST_F(PlayerSaveTest, APlayerSavedMidJumpRestoresAndSavesAgainByteForByte) {
    hxPlayer* player = JumpingPlayer();
    ASSERT_NE(player, nullptr);
    ASSERT_FALSE(player->physicsObj.HasGroundPlane());
    ASSERT_GT(player->physicsObj.LinearVelocityOf(0).z, 0.0f);
    hxStaticEntity* camera = Spawn<hxStaticEntity>();
    ASSERT_NE(camera, nullptr);
    player->cameraViewEntity.Set(camera);
    player->navigationLocations.SetNum(3);
    for (int i = 0; i < 3; i++) player->navigationLocations[i] = {i + 5, hxVec3(float(i), 2.0f, 3.0f)};
    player->influenceMaterial = declManager->FindMaterial(NO_DAMAGE, false);
    player->influenceLevel = 2;
    player->weaponKicks[3] = {1234, hxVec3(0.0f, 1.0f, 0.0f)};
    player->weaponKickIndex = 4;
    player->viewAngleHistory[63] = hxAngles(1.0f, 2.0f, 3.0f);
    player->zoomFov.Init(1000.0f, 200.0f, 90.0f, 40.0f);
    player->modelName = "model_marine";
    player->extraProjPassEntity.Set(camera);
    player->playerView.StartFade(1.0f, 0.0f, 0.0f, 0.5f, 140);

    const std::vector<char> first = SaveLevel(*player, camera);
    std::unique_ptr<hxPlayer> restored = RestoreLevel(first, camera);
    // Still in the air with the same motion, references resolved to the same entities.
    EXPECT_EQ(restored->physicsObj.OriginOf(0), player->physicsObj.OriginOf(0));
    EXPECT_EQ(restored->physicsObj.LinearVelocityOf(0), player->physicsObj.LinearVelocityOf(0));
    EXPECT_EQ(restored->cameraViewEntity.GetEntity(), camera);
    EXPECT_EQ(restored->extraProjPassEntity.GetEntity(), camera);
    EXPECT_EQ(restored->influenceMaterial, player->influenceMaterial);
    ASSERT_EQ(restored->navigationLocations.Num(), 3);
    EXPECT_EQ(restored->navigationLocations[2].area, 7);
    EXPECT_EQ(restored->movementFlags, player->movementFlags);
    EXPECT_EQ(restored->stateFlags, player->stateFlags);
    EXPECT_EQ(restored->deltaViewAngles, restored->viewAngles - restored->cmdAngles);
    const std::vector<char> again = SaveLevel(*restored, camera);
    EXPECT_EQ(again.size(), first.size());
    EXPECT_EQ(FirstDifference(again, first), first.size());
}

TEST_F(PlayerSaveTest, TheCrosshairFocusComesBackWithItsKindEntityAndTimes) {
    Floor();
    hxPlayer* player = SpawnPlayer(hxVec3(0.0f, 0.0f, 1.0f));
    ASSERT_NE(player, nullptr);
    hxStaticEntity* panel = Spawn<hxStaticEntity>();
    ASSERT_NE(panel, nullptr);
    player->SetFocus(hxPlayer::FOCUS_USABLE, 200, panel, nullptr);
    player->bracketFadeEndTime = gameLocal.gameTime + 1500;
    player->talkCursor = true;
    player->talkPartner.Set(panel);
    player->buddyInView = true;

    const std::vector<char> first = SaveLevel(*player, panel);
    std::unique_ptr<hxPlayer> restored = RestoreLevel(first, panel);
    EXPECT_EQ(restored->focusType, hxPlayer::FOCUS_USABLE);
    EXPECT_EQ(restored->focusEntity.GetEntity(), panel);
    EXPECT_EQ(restored->focusEndTime, gameLocal.gameTime + 200);
    EXPECT_EQ(restored->bracketFadeEndTime, gameLocal.gameTime + 1500);
    EXPECT_TRUE(restored->talkCursor);
    EXPECT_EQ(restored->talkPartner.GetEntity(), panel);
    EXPECT_TRUE(restored->buddyInView);
    const std::vector<char> again = SaveLevel(*restored, panel);
    EXPECT_EQ(FirstDifference(again, first), first.size());
}

// The physics read from the save is the one the player goes on with, as it was saved: the load
// neither drops the contacts it stood on nor takes it off its master.
TEST_F(PlayerSaveTest, ABoundPlayersPhysicsComesBackWithItsContactsAndMaster) {
    Floor();
    hxPlayer* player = SpawnPlayer(hxVec3(0.0f, 0.0f, 1.0f));
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(FallUntilGround(player));
    hxStaticEntity* lift = Spawn<hxStaticEntity>();
    ASSERT_NE(lift, nullptr);
    player->AttachTo(lift, false);
    // Put back where it stood, as after a blocked push, it touches the floor again.
    player->physicsObj.StashState();
    player->physicsObj.UnstashState();
    const int contacts = player->physicsObj.ContactCount();
    ASSERT_GT(contacts, 0);
    const std::vector<char> first = SaveLevel(*player, lift);

    auto restored = std::make_unique<hxPlayer>();
    restored->entityNumber = NO_ENTITY_NUM;
    // The entity's level, read before the player's, names the master.
    restored->bindMaster.Set(lift);
    hxFile_Memory in("save");
    in.SetData(first.data(), int(first.size()));
    hxRestoreGame restore(&in);
    restore.AddObject(restored.get());
    restore.AddObject(lift);
    restored->Restore(&restore);
    ASSERT_FALSE(restore.Failed());
    EXPECT_EQ(restored->physics, &restored->physicsObj);
    EXPECT_EQ(restored->physicsObj.ContactCount(), contacts);
    const std::vector<char> again = SaveLevel(*restored, lift);
    EXPECT_EQ(FirstDifference(again, first), first.size());
    restored->bindMaster.Set(nullptr);
}

// Every one of the 24 bits comes back, those no animation or rule reads after a load among them.
TEST_F(PlayerSaveTest, AllTwentyFourFlagBitsComeBack) {
    Floor();
    hxPlayer* player = SpawnPlayer(hxVec3(0.0f, 0.0f, 1.0f));
    ASSERT_NE(player, nullptr);
    const struct {
        const char* what;
        uint32_t bits;
    } cases[] = {
        {"all", PLAYER_STATEBITS_ALL},
        {"attack held, pain, reloading, hearing loss, animation valid",
         PLAYER_STATEBIT_ATTACK_HELD | PLAYER_STATEBIT_PAIN | PLAYER_STATEBIT_TORSO_RELOAD |
             PLAYER_STATEBIT_HEARING_LOSS | PLAYER_STATEBIT_ANIM_VALID},
        {"the top bit alone", 1u << 23},
        {"crouched forward, soft landing, no fall damage",
         PLAYER_STATEBIT_CROUCHED | PLAYER_STATEBIT_FORWARD | PLAYER_STATEBIT_SOFT_LANDING |
             PLAYER_STATEBIT_NO_FALL_DAMAGE},
        {"none", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        player->SetStateBits(c.bits);
        const std::vector<char> bytes = SaveLevel(*player);
        std::unique_ptr<hxPlayer> restored = RestoreLevel(bytes);
        EXPECT_EQ(restored->StateBits(), c.bits);
    }
}

// A hearing loss saved on fades back over three seconds after the load, then ends; without one
// the game's sounds come back at once.
TEST_F(PlayerSaveTest, ASavedHearingLossFadesBackOverThreeSeconds) {
    Floor();
    hxPlayer* player = SpawnPlayer(hxVec3(0.0f, 0.0f, 1.0f));
    ASSERT_NE(player, nullptr);
    hxRecordingSoundSystem sound;
    hxSoundSystem* saved = soundSystem;
    soundSystem = &sound;
    const struct {
        bool hearingLoss;
        float seconds;
    } cases[] = {{true, 3.0f}, {false, 0.05f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hearingLoss);
        sound.calls.clear();
        player->SetStateBits(c.hearingLoss ? PLAYER_STATEBIT_HEARING_LOSS | PLAYER_STATEBIT_ON_GROUND
                                           : PLAYER_STATEBIT_ON_GROUND);
        std::unique_ptr<hxPlayer> restored = RestoreLevel(SaveLevel(*player));
        const std::string fade = "fade 1 0 0 " + recorders::F(c.seconds);
        EXPECT_EQ(std::count(sound.calls.begin(), sound.calls.end(), fade), 1);
        const int msec = int(c.seconds * 1000.0f);
        gameLocal.gameTime += msec - 20;
        hxEvent::ServiceEvents();
        EXPECT_EQ(restored->HasStateBit(PLAYER_STATEBIT_HEARING_LOSS), c.hearingLoss);
        gameLocal.gameTime += 40;
        hxEvent::ServiceEvents();
        EXPECT_EQ(restored->StateBits(), PLAYER_STATEBIT_ON_GROUND);
    }
    soundSystem = saved;
}

// The gun shows as the client's user info says, off without the key; the demo viewer at 4095 has
// no user info and takes that default whatever the local console says.
TEST_F(PlayerSaveTest, TheRestoredGunShowsAsTheClientsUserInfoSays) {
    Floor();
    hxPlayer* player = SpawnPlayer(hxVec3(0.0f, 0.0f, 1.0f));
    ASSERT_NE(player, nullptr);
    const std::vector<char> bytes = SaveLevel(*player);
    ui_showGun.SetString("1");
    const struct {
        const char* what;
        int entityNumber;
        const char* userValue;   // null: no key
        bool showGun;
    } cases[] = {
        {"client showing", 3, "1", true},
        {"client hiding", 3, "0", false},
        {"client without the key", 3, nullptr, false},
        {"demo viewer", NO_ENTITY_NUM, "1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        gameLocal.userInfo[3].Clear();
        if (c.userValue != nullptr) gameLocal.userInfo[3].Set("ui_showGun", c.userValue);
        std::unique_ptr<hxPlayer> restored = RestoreLevel(bytes, nullptr, c.entityNumber);
        EXPECT_EQ(restored->showGun, c.showGun);
    }
    gameLocal.userInfo[3].Clear();
}

// The previous command's flags are written, though a load clears them so that no impulse fires
// on its first frame; the push credit's time comes back without its pusher.
TEST_F(PlayerSaveTest, ThePreviousCommandFlagsAndThePushCreditTimeAreSaved) {
    Floor();
    hxPlayer* player = SpawnPlayer(hxVec3(0.0f, 0.0f, 1.0f));
    ASSERT_NE(player, nullptr);
    hxStaticEntity* pusher = Spawn<hxStaticEntity>();
    ASSERT_NE(pusher, nullptr);
    player->oldCmdFlags = 0;
    const std::vector<char> plain = SaveLevel(*player);
    player->oldCmdFlags = 0x81;
    const std::vector<char> flagged = SaveLevel(*player);
    ASSERT_EQ(flagged.size(), plain.size());
    EXPECT_NE(FirstDifference(flagged, plain), plain.size());

    player->usercmd.flags = 0x01;
    player->lastImpulsePlayer = hxEntityHandle(pusher);
    player->lastImpulseTime = 0x2468ACE;
    std::unique_ptr<hxPlayer> restored = RestoreLevel(SaveLevel(*player));
    EXPECT_EQ(restored->oldCmdFlags, 0);
    EXPECT_EQ(restored->usercmd.flags, 0);
    EXPECT_EQ(restored->lastImpulseTime, 0x2468ACE);
    EXPECT_EQ(restored->lastImpulsePlayer.GetEntity(), nullptr);
}

// After the three button fields come two zeros and a value only a load gives, which the next
// save writes again.
TEST_F(PlayerSaveTest, TheValueAfterTheTwoZerosGoesFromALoadToTheNextSave) {
    Floor();
    hxPlayer* player = SpawnPlayer(hxVec3(0.0f, 0.0f, 1.0f));
    ASSERT_NE(player, nullptr);
    player->buttonMask = 0x1357;
    player->oldButtons = 0x2468;
    player->oldCmdFlags = 0x11;
    player->saveOnlyValue = 0x5A5A5A;
    const std::vector<char> bytes = SaveLevel(*player);
    const size_t at = FindInt(bytes, 0x1357);
    ASSERT_LT(at + 24, bytes.size());
    const int32_t expected[] = {0x1357, 0x2468, 0x11, 0, 0, 0x5A5A5A};
    for (int i = 0; i < 6; i++) {
        int32_t v = -1;
        std::memcpy(&v, bytes.data() + at + size_t(i) * 4, 4);
        EXPECT_EQ(v, expected[i]) << i;
    }
    std::unique_ptr<hxPlayer> restored = RestoreLevel(bytes);
    EXPECT_EQ(restored->saveOnlyValue, 0x5A5A5A);
    const std::vector<char> again = SaveLevel(*restored);
    EXPECT_EQ(FindInt(again, 0x5A5A5A), FindInt(again, 0x1357) + 20);
}

// The record ends with the combat flag: the melee mercy window is not saved and starts closed.
TEST_F(PlayerSaveTest, TheMeleeMercyTimeIsNotSavedAndStartsClosed) {
    Floor();
    hxPlayer* player = SpawnPlayer(hxVec3(0.0f, 0.0f, 1.0f));
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->lastMeleeMercyTime, 0);
    const auto withoutWindow = SaveLevel(*player);
    player->lastMeleeMercyTime = 123456;
    const auto withWindow = SaveLevel(*player);
    EXPECT_EQ(withWindow, withoutWindow);
    EXPECT_EQ(RestoreLevel(withWindow)->lastMeleeMercyTime, 0);
}

TEST_F(PlayerSaveTest, NavigationLocationsAreACountAndThatManyPairs) {
    Floor();
    hxPlayer* player = SpawnPlayer(hxVec3(0.0f, 0.0f, 1.0f));
    ASSERT_NE(player, nullptr);
    const std::vector<char> none = SaveLevel(*player);
    player->navigationLocations.SetNum(3);
    const std::vector<char> three = SaveLevel(*player);
    // An int and a vector each.
    EXPECT_EQ(three.size() - none.size(), 3u * 16u);
    EXPECT_EQ(RestoreLevel(none)->navigationLocations.Num(), 0);
    EXPECT_EQ(RestoreLevel(three)->navigationLocations.Num(), 3);
}

TEST_F(PlayerSaveTest, ANavigationCountPastTheFileEndsTheLoad) {
    Floor();
    hxPlayer* player = SpawnPlayer(hxVec3(0.0f, 0.0f, 1.0f));
    ASSERT_NE(player, nullptr);
    constexpr int32_t MARK = 0x5A17C0DE;
    player->navigationLocations.SetNum(1);
    player->navigationLocations[0].area = MARK;
    std::vector<char> bytes = SaveLevel(*player);
    const size_t mark = FindInt(bytes, MARK);
    ASSERT_LT(mark, bytes.size());
    ASSERT_GE(mark, 4u);
    // The undamaged record restores: the throw below is the count's.
    EXPECT_EQ(RestoreLevel(bytes)->navigationLocations.Num(), 1);
    for (int32_t count : {2000000, -1, 1 << 30}) {
        SCOPED_TRACE(count);
        std::vector<char> damaged = bytes;
        std::memcpy(damaged.data() + mark - 4, &count, 4);
        auto fresh = std::make_unique<hxPlayer>();
        hxFile_Memory in("save");
        in.SetData(damaged.data(), int(damaged.size()));
        hxRestoreGame restore(&in);
        restore.AddObject(fresh.get());
        EXPECT_THROW(fresh->Restore(&restore), hxException);
        EXPECT_TRUE(restore.Failed());
        EXPECT_EQ(fresh->navigationLocations.Num(), 0);
    }
}

TEST_F(PlayerSaveTest, TheHudHearsOfTheSaveAndAPlayerWithoutOneSavesQuietly) {
    Floor();
    hxPlayer* player = SpawnPlayer(hxVec3(0.0f, 0.0f, 1.0f));
    ASSERT_NE(player, nullptr);
    ASSERT_EQ(player->hud, nullptr);
    EXPECT_NO_THROW(SaveLevel(*player));

    player->hud = uiManager->LookupGui("guis/hud.gui", true, true, false);
    hxStateGui* hud = guis.Gui("guis/hud.gui");
    ASSERT_NE(hud, nullptr);
    // Every test GUI saves under one name: a restored wrist computer would read over the HUD.
    player->wristcommGui = nullptr;
    hud->state.Set("player_health", "100");
    const size_t events = hud->namedEvents.size();
    const std::vector<char> bytes = SaveLevel(*player, nullptr, false);
    EXPECT_STREQ(hud->state.GetString("message"), common->GetLocalizedString("#str_102916"));
    ASSERT_EQ(hud->namedEvents.size(), events + 1);
    EXPECT_EQ(hud->namedEvents.back(), "Message");

    // The HUD comes back with the state it was saved with, the later message gone.
    std::unique_ptr<hxPlayer> restored = RestoreLevel(bytes);
    ASSERT_NE(restored->hud, nullptr);
    EXPECT_STREQ(restored->hud->StateText("player_health"), "100");
    EXPECT_EQ(restored->hud->State().FindKey("message"), nullptr);
    restored->hud = nullptr;
}

TEST_F(PlayerSaveTest, AWholeSaveShowsTheSaveMessageOnTheLocalPlayersHudAfterTheRecord) {
    Floor();
    hxPlayer* player = SpawnPlayer(hxVec3(0.0f, 0.0f, 1.0f));
    ASSERT_NE(player, nullptr);
    player->hud = uiManager->LookupGui("guis/hud.gui", true, true, false);
    hxStateGui* hud = guis.Gui("guis/hud.gui");
    ASSERT_NE(hud, nullptr);
    hud->namedEvents.clear();
    hxFile_Memory out;
    gameLocal.WriteSaveGame(&out);
    EXPECT_EQ(hud->namedEvents, (std::vector<std::string>{"Message", "saveMessage"}));
    player->hud = nullptr;
}

TEST_F(PlayerSaveTest, TheJumpsAndStartsThatKickTheWeaponViewGoWithTheSave) {
    Floor();
    hxPlayer* player = SpawnPlayer(hxVec3(0.0f, 0.0f, 1.0f));
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(FallUntilGround(player));
    Frame(player);
    const uint32_t before = player->weaponKickIndex;
    Frame(player, 0, 0, 127);
    ASSERT_EQ(player->weaponKickIndex, before + 1);
    std::unique_ptr<hxPlayer> restored = RestoreLevel(SaveLevel(*player));
    EXPECT_EQ(restored->weaponKickIndex, before + 1);
    const hxPlayer::TimedDirection& jump = restored->weaponKicks[before % hxPlayer::WEAPON_KICK_HISTORY];
    EXPECT_EQ(jump.direction, hxVec3(0.0f, 0.0f, 200.0f));
    EXPECT_EQ(jump.time, gameLocal.gameTime);
}

TEST_F(PlayerSaveTest, HistoriesAreAlwaysTheirFullLength) {
    Floor();
    hxPlayer* player = SpawnPlayer(hxVec3(0.0f, 0.0f, 1.0f));
    ASSERT_NE(player, nullptr);
    constexpr int32_t KICK_MARK = 0x4B1C4B1C;
    constexpr int32_t INDEX_MARK = 0x1D3A1D3A;
    player->weaponKicks[0].time = KICK_MARK;
    player->weaponKickIndex = uint32_t(INDEX_MARK);
    const std::vector<char> bytes = SaveLevel(*player);
    const size_t kick = FindInt(bytes, KICK_MARK);
    const size_t index = FindInt(bytes, INDEX_MARK);
    ASSERT_LT(index, bytes.size());
    // 16 entries of a time and a direction, then the index.
    EXPECT_EQ(index - kick, 16u * 16u);
    // The 64 view angles lie just before the kicks, three floats each.
    player->viewAngleHistory[0] = hxAngles(std::bit_cast<float>(0x7E5A7E5A), 0.0f, 0.0f);
    const std::vector<char> marked = SaveLevel(*player);
    EXPECT_EQ(FindInt(marked, KICK_MARK) - FindInt(marked, 0x7E5A7E5A), 64u * 12u);
}

TEST_F(PlayerSaveTest, TheProjectileHitCountsComeBack) {
    Floor();
    hxPlayer* player = SpawnPlayer(hxVec3(0.0f, 0.0f, 1.0f));
    ASSERT_NE(player, nullptr);
    player->projectileShots = 8;
    player->AddProjectileHits(3);
    std::unique_ptr<hxPlayer> restored = RestoreLevel(SaveLevel(*player));
    EXPECT_EQ(restored->projectileShots, 8);
    EXPECT_EQ(restored->projectileHits, 3);
}

TEST_F(PlayerSaveTest, TheWristComputerTheButtonMaskAndTheMatchFlagsComeBack) {
    Floor();
    hxPlayer* player = SpawnPlayer(hxVec3(0.0f, 0.0f, 1.0f));
    ASSERT_NE(player, nullptr);
    player->wristcommGui = uiManager->LookupGui("guis/wristcomm.gui", true, true, false);
    ASSERT_NE(player->wristcommGui, nullptr);
    player->buttonMask = 0x41;
    player->wristcommOpen = true;
    player->combatModelRemovalTime = 4321;
    player->weaponsDisabled = true;
    player->teleportFrame = 77;
    player->displayRefreshed = true;
    player->combatActive = true;

    const std::vector<char> first = SaveLevel(*player);
    std::unique_ptr<hxPlayer> restored = RestoreLevel(first);
    ASSERT_NE(restored->wristcommGui, nullptr);
    EXPECT_EQ(restored->buttonMask, 0x41);
    EXPECT_TRUE(restored->wristcommOpen);
    EXPECT_EQ(restored->combatModelRemovalTime, 4321);
    EXPECT_TRUE(restored->weaponsDisabled);
    EXPECT_EQ(restored->teleportFrame, 77);
    EXPECT_TRUE(restored->displayRefreshed);
    EXPECT_TRUE(restored->combatActive);
    // Restore reads what save wrote, no more and no less.
    const std::vector<char> again = SaveLevel(*restored);
    EXPECT_EQ(again.size(), first.size());
    EXPECT_EQ(FirstDifference(again, first), first.size());
    restored->wristcommGui = nullptr;
    player->wristcommGui = nullptr;
}
