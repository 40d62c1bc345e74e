// The medic: which players it takes unasked or only after talking, the range and enemy rules,
// the treatment's stages with the health rising and the final heal, the tech medic on armor,
// patients that go away, the "takePatient" event on a non-player, and its save.
#include "matchmod/player/Player.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/ai/AIMedic.h"
#include "matchmod/anim/AnimBlend.h"
#include "tests/matchmod/ai/MedicFixture.h"

#include <climits>
#include <string>
#include <vector>

namespace {

const hxBounds BOX(hxVec3(-16, -16, 0), hxVec3(16, 16, 64));

class AIMedicTest : public MedicFixture {
protected:
    void SetUp() override {
        MedicFixture::SetUp();
        std::string statements = "channel torso ( spine head )\nchannel legs ( leg )\n";
        for (const char* clip : {"idle", "run", "medic_treating_player_start", "medic_treating_player",
                                 "medic_treating_player_end", "kneel"}) {
            TestFileSystem().Put(std::string("anim/") + clip + ".md5anim", SkeletonClip(25, 0.0f, 0.01f, 0.0f).Text());
            statements += std::string("anim ") + clip + " anim/" + clip + ".md5anim\n";
        }
        skeleton->Add("medicmodel", AnimatorJoints(), statements);
    }
    wzAIMedic* Medic(std::initializer_list<std::pair<const char*, const char*>> pairs = {}) {
        gameLocal.spawnArgs.Set("name", "doc");
        gameLocal.spawnArgs.Set("model", "medicmodel");
        gameLocal.spawnArgs.Set("team", "0");
        wzAIMedic* medic = Spawn<wzAIMedic>(pairs);
        if (medic == nullptr) return nullptr;
        medic->physics->AssignClipBox(BOX, 1.0f);
        medic->physics->PlaceOrigin(hxVec3(0, 0, 0));
        medic->SetFlag(EF_NEVER_DORMANT, true);
        medic->animChannels.torso.disabled = false;
        medic->enemy.changeTime = -100000;   // no enemy change lately
        return medic;
    }
    hxPlayer* Player(int health, float x) { return Patient(health, hxVec3(x, 0, 0)); }
    static hxStateParms Stage(int stage) {
        hxStateParms parms;
        parms.stage = stage;
        parms.time = gameLocal.gameTime;
        return parms;
    }
    // The next automatic check: a second later.
    static void NextSecond() { gameLocal.gameTime += 1001; }
};

TEST_F(AIMedicTest, TakesAt35UnaskedAnd36OnlyAfterTalking) {
    wzAIMedic* medic = Medic();
    hxPlayer* player = Player(36, 100);
    ASSERT_TRUE(medic && player);
    ASSERT_EQ(gameLocal.GetLocalPlayer(), player);
    EXPECT_FALSE(medic->TryTakePatient(player));
    EXPECT_EQ(medic->Patient(), nullptr);

    player->health = 35;
    EXPECT_TRUE(medic->CanSeekPatient());
    EXPECT_TRUE(medic->TryTakePatient(player));
    EXPECT_EQ(medic->Patient(), player);
    EXPECT_TRUE(medic->combat.fl.ignoreEnemies);
    EXPECT_EQ(medic->lookTarget.GetEntity(), player);
    EXPECT_TRUE(medic->stateThread.CurrentStateIs("State_Medic"));
    medic->DropPatient();
    EXPECT_EQ(medic->Patient(), nullptr);

    player->health = 36;
    medic->SetLeaderAndSpeak(player);
    EXPECT_EQ(medic->Patient(), player);
    EXPECT_TRUE(medic->emergencyOverride);
}

TEST_F(AIMedicTest, RangeEnemiesAndDisabledHealingRefuse) {
    wzAIMedic* medic = Medic();
    // The fast root reads 640 as 639.0: 641 is the first whole unit it puts at the range.
    hxPlayer* player = Player(20, 641);
    ASSERT_TRUE(medic && player);
    EXPECT_FALSE(medic->TryTakePatient(player));
    player->physics->PlaceOrigin(hxVec3(640, 0, 0));
    // A stationary medic takes only a patient within its melee range.
    medic->stationary = true;
    EXPECT_FALSE(medic->TryTakePatient(player)) << wzAIMedic::FastDistance(medic, player) << " melee "
                                                << medic->combat.meleeRange;
    medic->stationary = false;

    // An enemy change within five seconds: not safe, so the automatic check stops.
    medic->enemy.changeTime = gameLocal.gameTime - 5000;
    EXPECT_FALSE(medic->IsSafeToHeal());
    EXPECT_FALSE(medic->CanSeekPatient());
    // Once the change is older, the next check takes the player.
    medic->enemy.changeTime = gameLocal.gameTime - 5001;
    NextSecond();
    medic->healDisabled = true;
    EXPECT_FALSE(medic->CanSeekPatient());
    medic->healDisabled = false;
    EXPECT_TRUE(medic->CanSeekPatient());
    EXPECT_TRUE(medic->TryTakePatient(player));
}

TEST_F(AIMedicTest, TheTreatmentRaisesHealthOnAboutHalfTheFramesAndEndsAtTheHeal) {
    wzAIMedic* medic = Medic();
    hxPlayer* player = Player(10, 40);
    ASSERT_TRUE(medic && player);
    ASSERT_TRUE(medic->TryTakePatient(player));
    medic->move.fl.done = true;
    // Stage 0 within melee range and in view: the start anim, stage 2 (no "anim_preHeal").
    EXPECT_EQ(medic->State_Medic(Stage(0)), SRESULT_STAGE(2));
    EXPECT_TRUE(medic->healing);
    EXPECT_EQ(medic->State_Medic(Stage(2)), SRESULT_WAIT);   // the start anim plays on
    medic->PlayChannelAnim(ANIMCHANNEL_TORSO, "medic_treating_player", 4);
    int rises = 0;
    const int frames = 200;
    for (int i = 0; i < frames; i++) {
        const int before = player->health;
        ASSERT_EQ(medic->State_Medic(Stage(3)), SRESULT_WAIT);
        rises += player->health - before;
        player->health = 10;   // keep below the maximum
    }
    EXPECT_GT(rises, frames / 2 - 30);
    EXPECT_LT(rises, frames / 2 + 30);
    // The anim over: min(max, health + 200).
    medic->PlayChannelAnim(ANIMCHANNEL_TORSO, "idle", 0);
    EXPECT_EQ(medic->State_Medic(Stage(3)), SRESULT_STAGE(4));
    EXPECT_EQ(player->health, 100);
    medic->PlayChannelAnim(ANIMCHANNEL_TORSO, "idle", 0);
    EXPECT_EQ(medic->State_Medic(Stage(4)), SRESULT_DONE);
    EXPECT_EQ(medic->Patient(), nullptr);
    EXPECT_FALSE(medic->healing);
    EXPECT_EQ(medic->State_Medic(Stage(5)), SRESULT_DONE);   // no patient: done before the stage
}

TEST_F(AIMedicTest, TheTechMedicHealsArmorAndTheHealNeverWraps) {
    wzAIMedic* medic = Medic({{"tech", "1"}});
    hxPlayer* player = Player(80, 40);
    ASSERT_TRUE(medic && player);
    EXPECT_TRUE(medic->IsTech());
    player->inventory.armor = 10;
    ASSERT_TRUE(medic->TryTakePatient(player));
    EXPECT_EQ(medic->patientValue, 10);
    EXPECT_EQ(medic->patientMaxValue, 125);
    medic->move.fl.done = true;
    medic->PlayChannelAnim(ANIMCHANNEL_TORSO, "idle", 0);
    EXPECT_EQ(medic->State_Medic(Stage(3)), SRESULT_STAGE(4));
    EXPECT_EQ(player->inventory.armor, 125);
    EXPECT_EQ(player->health, 80);

    // At the int limit the sum is taken wide and clamped to the maximum.
    player->inventory.maxArmor = INT_MAX;
    player->inventory.armor = INT_MAX - 5;
    medic->PlayChannelAnim(ANIMCHANNEL_TORSO, "idle", 0);
    EXPECT_EQ(medic->State_Medic(Stage(3)), SRESULT_STAGE(4));
    EXPECT_EQ(player->inventory.armor, INT_MAX);
}

TEST_F(AIMedicTest, APatientThatDiesEndsTheTreatmentAndABadStageIsAnError) {
    wzAIMedic* medic = Medic();
    hxPlayer* player = Player(20, 40);
    ASSERT_TRUE(medic && player);
    ASSERT_TRUE(medic->TryTakePatient(player));
    medic->move.fl.done = true;
    EXPECT_EQ(medic->State_Medic(Stage(9)), SRESULT_ERROR);
    player->health = 0;
    EXPECT_EQ(medic->State_Medic(Stage(3)), SRESULT_DONE);
    EXPECT_EQ(medic->Patient(), nullptr);
    EXPECT_FALSE(medic->combat.fl.ignoreEnemies);   // the flags from before come back

    // A new move elsewhere drops the patient; a change to another state forgets it.
    player->health = 20;
    ASSERT_TRUE(medic->TryTakePatient(player));
    medic->OnStateChange("State_Combat", 0);
    EXPECT_EQ(medic->Patient(), nullptr);
}

TEST_F(AIMedicTest, TakePatientRefusesANonPlayerWithAWarning) {
    wzAIMedic* medic = Medic();
    hxEntity* box = Thing({{"name", "crate"}});
    ASSERT_TRUE(medic && box);
    medic->Event_TakePatient(box);
    EXPECT_EQ(medic->Patient(), nullptr);
    EXPECT_TRUE(Warned("'crate' is not a player"));
    medic->Event_DisableHeal();
    EXPECT_TRUE(medic->healDisabled);
    medic->Event_DisableMovement();
    EXPECT_TRUE(medic->stationary);
}

TEST_F(AIMedicTest, TheSaveKeepsThePatientAndTakesTheTuningFromTheKeys) {
    wzAIMedic* medic = Medic({{"patientRange", "300"}, {"tech", "1"}});
    wzAIMedic* copy = Medic({{"name", "copy"}, {"patientRange", "300"}, {"tech", "1"}});
    hxPlayer* player = Player(20, 40);
    ASSERT_TRUE(medic && copy && player);
    ASSERT_TRUE(medic->TryTakePatient(player));
    medic->healing = true;
    medic->healDebounceTime = 4321;
    medic->patientValue = 17;
    hxFile_Memory out;
    {
        hxSaveGame save(&out);
        medic->wzAIMedic::Save(&save);
    }
    copy->patientRange = 1.0f;
    copy->healAmt = 3;
    hxFile_Memory in("save");
    in.SetData(reinterpret_cast<const char*>(out.GetDataPtr()), out.Length());
    hxRestoreGame restore(&in);
    EXPECT_EQ(ErrorOf([&] { copy->wzAIMedic::Restore(&restore); }), "");
    EXPECT_FALSE(restore.Failed());
    EXPECT_EQ(copy->Patient(), player);
    EXPECT_TRUE(copy->healing);
    EXPECT_EQ(copy->healDebounceTime, 4321);
    EXPECT_EQ(copy->patientValue, 17);
    EXPECT_FLOAT_EQ(copy->patientRange, 300.0f);
    EXPECT_EQ(copy->healAmt, 200);
    EXPECT_TRUE(copy->tech);
}

}  // namespace
