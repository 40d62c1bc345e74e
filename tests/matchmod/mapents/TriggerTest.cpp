// The trigger base and the multi trigger: "call" keys in any case run last first with return
// keys landing in the trigger, switching, the save record, the touch filters, wait and random,
// once-only, delay, arming, requirements, facing, calls with targets, spectators and tremors.
#include "tests/matchmod/mapents/TriggerFixture.h"

#include "baselib/containers/Dict.h"
#include "framework/files/File.h"
#include "matchmod/mapents/Misc.h"
#include "matchmod/game/SaveGame.h"

#include <cmath>

namespace {

// Triggers here target w1 unless a test says otherwise, so the length of w1's activation log
// counts the firings. Touches are sent by hand through Touch and time moves only with Tick, which
// lets a test place a touch on an exact frame.
class TriggerTest : public TriggerFixture {
protected:
    // The caller's pairs come last, so "name" or "target" among them replaces the default. The
    // event that finds the targets is processed here at once instead of waiting for a frame, so w1
    // must already exist.
    hxTrigger_Multi* Multi(const Pairs& pairs) {
        Pairs all = {{"name", "multi"}, {"target", "w1"}};
        all.insert(all.end(), pairs.begin(), pairs.end());
        auto* trigger = Volume<hxTrigger_Multi>(all);
        if (trigger != nullptr) trigger->ProcessEvent(&EV_FindTargets);
        return trigger;
    }
    void SetUp() override {
        TriggerFixture::SetUp();
        w1 = Witness("w1");
        hero = SpawnPlayer(hxVec3(0, 0, 1), 0);
        ASSERT_NE(w1, nullptr);
        ASSERT_NE(hero, nullptr);
        // The script compares its parameter with $hero, and the entity name triggers look for
        // "hero", so both depend on this name.
        hero->SetName("hero");
    }
    hxTestWitness* w1 = nullptr;
    hxPlayer* hero = nullptr;
};

TEST_F(TriggerTest, CallKeysOfAnyCaseRunLastFirstAndTheirResultsLandInTheTrigger) {
    // All three keys begin with "call" once case is ignored. In "result answer" the first word is
    // the key that takes the return value and the second is the function, so the 42 from answer
    // ends up in the trigger's "result".
    auto* trigger = Multi({{"call", "note"}, {"CALL_b", "other"}, {"callZ", "result answer"}});
    ASSERT_NE(trigger, nullptr);
    ASSERT_EQ(trigger->scriptFunctions.Num(), 3);
    EXPECT_STREQ(trigger->FirstScriptFunction()->Name(), "note");
    Touch(trigger, hero);
    EXPECT_EQ(Log(), "answer;other;note@hero;");
    EXPECT_EQ(trigger->spawnArgs.GetFloat("result", "0"), 42.0f);
    // The inserted parameter is gone again.
    EXPECT_EQ(trigger->scriptFunctions[0].NumParmTexts(), 0);

    auto* plain = Multi({{"name", "plain"}});
    EXPECT_EQ(plain->scriptFunctions.Num(), 0);
    EXPECT_EQ(plain->FirstScriptFunction(), nullptr);
    // With no functions bound, the call does nothing, and the log keeps the text of the first
    // trigger.
    plain->CallScript(hero);
    EXPECT_EQ(Log(), "answer;other;note@hero;");
}

TEST_F(TriggerTest, AnUnknownFunctionWarnsAndStaysUnbound) {
    auto* trigger = Multi({{"name", "lost"}, {"call", "missing"}});
    ASSERT_NE(trigger, nullptr);
    EXPECT_NE(Warnings().find("Trigger 'lost' at (0 0 32) trying to call an unknown function."), std::string::npos)
        << Warnings();
    // The entry is kept even though no function was found, so the count is 1 while the first
    // function is null. Code that walks the list must expect such entries.
    ASSERT_EQ(trigger->scriptFunctions.Num(), 1);
    EXPECT_EQ(trigger->FirstScriptFunction(), nullptr);
    trigger->CallScript(hero);
    EXPECT_EQ(Log(), "");
    // Its record is one flag byte after the count, and comes back as an unbound entry.
    hxFile_Memory out;
    {
        hxSaveGame save(&out);
        // The qualified call writes only the base class's record, without what hxTrigger_Multi
        // adds, so the byte positions below hold.
        trigger->hxTrigger::Save(&save);
    }
    // Four bytes of count and one flag byte make 5. The low byte of the count comes first, so byte
    // 0 is 1, and byte 4 is the flag, 0 for unbound.
    ASSERT_GE(out.Length(), 5);
    EXPECT_EQ(out.GetDataPtr()[0], 1);
    EXPECT_EQ(out.GetDataPtr()[4], 0);
    // The copy is spawned without calls, so the one entry it has afterwards can only come from the
    // record.
    auto* copy = Multi({{"name", "copy"}});
    hxFile_Memory in("save");
    in.SetData(out.GetDataPtr(), out.Length());
    hxRestoreGame restore(&in);
    copy->hxTrigger::Restore(&restore);
    EXPECT_FALSE(restore.Failed());
    ASSERT_EQ(copy->scriptFunctions.Num(), 1);
    EXPECT_EQ(copy->FirstScriptFunction(), nullptr);
}

TEST_F(TriggerTest, ActivatingWithoutAnActivatorGivesTheCallsTheWorldAndSkipsRequirements) {
    hxTestWitness* world = Witness("world_stand_in", "0 0 -512");
    // With no activator the script call is given the world as its parameter, so one has to be set.
    // It is cleared again as soon as the call is checked.
    gameLocal.world = world;
    auto* trigger = Multi({{"call", "other"}});
    trigger->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(nullptr));
    EXPECT_EQ(Log(), "other;");
    gameLocal.world = nullptr;
    ASSERT_EQ(w1->activations.size(), 1u);
    // The target still receives a null activator, not the world: the witness would otherwise have
    // logged "world_stand_in".
    EXPECT_EQ(w1->activations[0].second, "");
    // With "requires" or "facing" there is nobody to hold the item or face the trigger.
    for (const Pairs& keys : {Pairs{{"name", "r"}, {"requires", "key"}}, Pairs{{"name", "f"}, {"facing", "1"}}}) {
        auto* strict = Multi(keys);
        strict->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(nullptr));
        // A time still at 0 shows that the trigger gave up before it started its wait, not just
        // that its target was missed.
        EXPECT_EQ(strict->nextTriggerTime, 0);
    }
    EXPECT_EQ(w1->activations.size(), 1u);
}

TEST_F(TriggerTest, DisableAndEnableSwitchTheContents) {
    auto* trigger = Multi({});
    EXPECT_EQ(trigger->physics->ContentsOf(-1), TRIGGER_CONTENTS);
    trigger->ProcessEvent(&EV_TriggerDisable);
    EXPECT_EQ(trigger->physics->ContentsOf(-1), 0);
    // Disabling twice must leave the contents at 0, and one enable must be enough to bring them
    // back.
    trigger->ProcessEvent(&EV_TriggerDisable);
    EXPECT_EQ(trigger->physics->ContentsOf(-1), 0);
    trigger->ProcessEvent(&EV_TriggerEnable);
    EXPECT_EQ(trigger->physics->ContentsOf(-1), TRIGGER_CONTENTS);
    const struct {
        const char* key;
        int contents;
    } kinds[] = {{"flashlight_trigger", 32768}, {"projectile_trigger", 4608}};
    for (const auto& k : kinds) {
        auto* special = Multi({{"name", k.key}, {k.key, "1"}});
        EXPECT_EQ(special->physics->ContentsOf(-1), k.contents) << k.key;
        special->ProcessEvent(&EV_TriggerDisable);
        special->ProcessEvent(&EV_TriggerEnable);
        // Enabling gives the ordinary trigger contents, not the special ones set at spawn.
        EXPECT_EQ(special->physics->ContentsOf(-1), TRIGGER_CONTENTS) << k.key;
    }
}

// The base class writes its calls last first, so a restore has to put each back at its own index.
// The names are compared by position to catch a reversed list.
TEST_F(TriggerTest, ThreeCallsComeBackInTheirPlacesAfterARestore) {
    auto* trigger = Multi({{"call", "note"}, {"call2", "other"}, {"call3", "result answer"},
                           {"wait", "2"}, {"requires", "keycard"}, {"anyTouch", "1"}});
    trigger->nextTriggerTime = 1234;
    hxFile_Memory out;
    {
        hxSaveGame save(&out);
        trigger->hxTrigger::Save(&save);
        // The base record goes first and that of hxTrigger_Multi second. The stream has no names
        // in it, so the restore below must read them in the same order.
        trigger->Save(&save);
    }
    std::vector<uint8_t> bytes(reinterpret_cast<const uint8_t*>(out.GetDataPtr()),
                               reinterpret_cast<const uint8_t*>(out.GetDataPtr()) + out.Length());
    // The count, then the last record first.
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(bytes[0], 3);

    auto* copy = Multi({{"name", "copy"}});
    hxFile_Memory in("save");
    in.SetData(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
    {
        hxRestoreGame restore(&in);
        copy->hxTrigger::Restore(&restore);
        copy->Restore(&restore);
        EXPECT_FALSE(restore.Failed());
    }
    ASSERT_EQ(copy->scriptFunctions.Num(), 3);
    const char* names[] = {"note", "other", "answer"};
    for (int i = 0; i < 3; i++) EXPECT_STREQ(copy->scriptFunctions[i].FunctionName(), names[i]) << i;
    EXPECT_STREQ(copy->scriptFunctions[2].ResultKey(), "result");
    // The copy was spawned with none of these keys, so the values checked here were all read from
    // the stream.
    EXPECT_EQ(copy->wait, 2.0f);
    EXPECT_EQ(copy->nextTriggerTime, 1234);
    EXPECT_STREQ(copy->requiredItem.Text(), "keycard");
    EXPECT_TRUE(copy->touchOther);

    // A count beyond what the file holds is refused, and the list left empty.
    const uint8_t broken[] = {0xff, 0xff, 0x00, 0x00};
    // Read low byte first, the four bytes ask for 65535 entries, and no data follows them.
    hxFile_Memory bad("save");
    bad.SetData(reinterpret_cast<const char*>(broken), sizeof(broken));
    hxRestoreGame restore(&bad);
    // Restore may throw or just return; the test accepts both. The copy held three entries before
    // this, so an empty list shows that the old ones were dropped too.
    try {
        copy->hxTrigger::Restore(&restore);
    } catch (const hxException&) {
    }
    EXPECT_EQ(copy->scriptFunctions.Num(), 0);
}

// The default wait is 500 ms. After 31 frames only 496 ms have passed and the touch is refused;
// one frame more makes 512 and it fires.
TEST_F(TriggerTest, ByDefaultOnlyPlayersFireItAtMostEveryHalfSecond) {
    auto* trigger = Multi({});
    Touch(trigger, w1);
    EXPECT_TRUE(w1->activations.empty());
    Touch(trigger, hero);
    Touch(trigger, hero);
    ASSERT_EQ(w1->activations.size(), 1u);
    EXPECT_EQ(w1->activations[0].second, "hero");
    EXPECT_EQ(trigger->nextTriggerTime, gameLocal.gameTime + 500);
    Tick(31);
    Touch(trigger, hero);
    EXPECT_EQ(w1->activations.size(), 1u);
    Tick(1);
    Touch(trigger, hero);
    EXPECT_EQ(w1->activations.size(), 2u);
}

// The player and the witness touch in turn. "noClient" turns the default round, shutting out the
// player and letting in the witness. "onlyVehicle" refuses both, and "anyTouch" does not override
// it.
TEST_F(TriggerTest, TheFiltersChooseWhoMayTouch) {
    struct Case {
        Pairs keys;
        bool player, other;
    };
    const Case cases[] = {
        {{}, true, false},
        {{{"anyTouch", "1"}}, true, true},
        {{{"noTouch", "1"}}, false, false},
        {{{"noClient", "1"}}, false, true},
        {{{"onlyVehicle", "1"}}, false, false},
        {{{"onlyVehicle", "1"}, {"anyTouch", "1"}}, false, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = "f" + std::to_string(n++);
        Pairs keys = c.keys;
        keys.push_back({"name", name.c_str()});
        auto* trigger = Multi(keys);
        // All the triggers share w1 and its log keeps growing, so each case counts from where the
        // last one ended.
        const size_t before = w1->activations.size();
        Touch(trigger, hero);
        EXPECT_EQ(w1->activations.size() - before, c.player ? 1u : 0u) << name;
        // The wait is cleared so that a refusal of the second touch comes from the filter, not
        // from the player's firing a moment before.
        trigger->nextTriggerTime = 0;
        Touch(trigger, w1);
        EXPECT_EQ(w1->activations.size() - before, (c.player ? 1u : 0u) + (c.other ? 1u : 0u)) << name;
    }
}

// A random value that reaches the wait becomes the wait minus 1: for a wait of 2 a random of 3
// becomes 1, and for 0.5 it becomes -0.5, below zero. A negative wait is exempt, so -1 leaves 3 as
// it is.
TEST_F(TriggerTest, RandomAtOrAboveWaitIsCorrectedByOneWholeSecond) {
    const struct {
        const char* wait;
        const char* random;
        float corrected;
        bool warns;
    } cases[] = {{"2", "3", 1.0f, true}, {"0.5", "0.5", -0.5f, true}, {"2", "1", 1.0f, false},
                 {"-1", "3", 3.0f, false}};
    int n = 0;
    for (const auto& c : cases) {
        // The warnings gather in one place, so they are cleared or a later case would find an
        // earlier one's text.
        TestCommon().Clear();
        const std::string name = "r" + std::to_string(n++);
        auto* trigger = Multi({{"name", name.c_str()}, {"wait", c.wait}, {"random", c.random}});
        EXPECT_FLOAT_EQ(trigger->random, c.corrected) << name;
        EXPECT_EQ(Warnings().find("has random >= wait") != std::string::npos, c.warns) << name;
    }
    // "wait" 2 "random" 3 spreads the firings 1 to 3 seconds apart.
    auto* trigger = Multi({{"name", "spread"}, {"wait", "2"}, {"random", "3"}});
    int low = 1 << 30;
    int high = 0;
    for (int i = 0; i < 200; i++) {
        // The trigger would refuse the touch while it waits, and the gap read below would be the
        // old one.
        trigger->nextTriggerTime = 0;
        Touch(trigger, hero);
        const int gap = trigger->nextTriggerTime - gameLocal.gameTime;
        low = std::min(low, gap);
        high = std::max(high, gap);
    }
    EXPECT_GE(low, 1000);
    EXPECT_LE(high, 3000);
    // The corrected random is 1, so the gap is 2000 ms give or take 1000. These two checks want
    // samples close to both ends, which a spread that was too narrow or one-sided would not give.
    EXPECT_LT(low, 1200);
    EXPECT_GT(high, 2800);
}

TEST_F(TriggerTest, ANegativeWaitFiresOnceThenTheTriggerGoes) {
    auto* trigger = Multi({{"wait", "-1"}});
    const hxEntityHandle handle(trigger);
    hxPlayer* second = SpawnPlayer(hxVec3(0, 0, 1), 1);
    Touch(trigger, hero);
    // The time is set 1 ms ahead, which is enough to refuse the second player in the same frame.
    // The trigger itself goes only when the next Tick runs its events.
    EXPECT_EQ(trigger->nextTriggerTime, gameLocal.gameTime + 1);
    Touch(trigger, second);
    EXPECT_EQ(w1->activations.size(), 1u);
    EXPECT_NE(handle.GetEntity(), nullptr);
    Tick();
    EXPECT_EQ(handle.GetEntity(), nullptr);
}

TEST_F(TriggerTest, ADelayLocksTheTriggerAndFiresLater) {
    auto* trigger = Multi({{"delay", "2"}});
    const int t = gameLocal.gameTime;
    Touch(trigger, hero);
    // The lock lasts the 2000 ms of the delay and 1 ms more, so it still holds in the frame where
    // the delayed firing comes. The touch at 1984 ms therefore neither fires nor starts a second
    // delay.
    EXPECT_EQ(trigger->nextTriggerTime, t + 2001);
    EXPECT_TRUE(w1->activations.empty());
    Tick(124);   // T + 1984
    Touch(trigger, hero);
    EXPECT_TRUE(w1->activations.empty());
    Tick(1);   // T + 2000
    ASSERT_EQ(w1->activations.size(), 1u);
    EXPECT_EQ(w1->activations[0].first, t + 2000);
    // The player who touched is remembered through the delay and passed on as the activator.
    EXPECT_EQ(w1->activations[0].second, "hero");
}

TEST_F(TriggerTest, TriggerFirstWaitsForAnActivationThatFiresNothing) {
    auto* trigger = Multi({{"triggerFirst", "1"}});
    Touch(trigger, hero);
    EXPECT_TRUE(w1->activations.empty());
    // This activation is used up in arming the trigger: w1 hears nothing until the next touch.
    trigger->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(hero));
    EXPECT_TRUE(w1->activations.empty());
    Touch(trigger, hero);
    EXPECT_EQ(w1->activations.size(), 1u);
    // "toggleTriggerFirst" arms it again after each touch firing.
    auto* toggle = Multi({{"name", "toggle"}, {"toggleTriggerFirst", "1"}, {"wait", "0"}});
    Touch(toggle, hero);
    EXPECT_TRUE(toggle->triggerFirst);
    Tick();
    Touch(toggle, hero);
    EXPECT_EQ(w1->activations.size(), 2u);
}

TEST_F(TriggerTest, ARequiredItemIsNeededAndTakenAway) {
    auto* trigger = Multi({{"requires", "keycard"}, {"removeItem", "1"}, {"wait", "0"}});
    Touch(trigger, hero);
    EXPECT_TRUE(w1->activations.empty());
    hxDict item;
    // The item is found by its "inv_name", which has to match the value of "requires".
    item.Set("inv_name", "keycard");
    item.Set("inv_item", "1");
    hero->GiveInventoryItem(&item);
    ASSERT_NE(hero->FindInventoryItem("keycard"), nullptr);
    Touch(trigger, hero);
    EXPECT_EQ(w1->activations.size(), 1u);
    // "removeItem" takes the card on firing, so the touch a frame later finds the player without
    // it and is refused.
    EXPECT_EQ(hero->FindInventoryItem("keycard"), nullptr);
    Tick();
    Touch(trigger, hero);
    EXPECT_EQ(w1->activations.size(), 1u);
    // Something that is not a player needs no item.
    auto* any = Multi({{"name", "any"}, {"requires", "keycard"}, {"anyTouch", "1"}});
    Touch(any, w1);
    EXPECT_EQ(w1->activations.size(), 2u);
}

// The limit counts degrees to either side of the trigger's direction: with 45, a view at 40 passes
// and one at 50 does not. Without "angleLimit" the default lies between 25 and 35. "angleFacing"
// sets the direction apart from the entity's own "angle", and without "facing" even a view of 180
// passes.
TEST_F(TriggerTest, TheFacingTestComparesTheViewWithTheTriggersDirection) {
    const struct {
        Pairs keys;
        float yaw;
        bool fires;
    } cases[] = {
        {{{"facing", "1"}, {"angleLimit", "45"}}, 40.0f, true},
        {{{"facing", "1"}, {"angleLimit", "45"}}, 50.0f, false},
        {{{"facing", "1"}}, 25.0f, true},
        {{{"facing", "1"}}, 35.0f, false},
        {{{"facing", "1"}, {"angleFacing", "90"}}, 90.0f, true},
        {{{"facing", "1"}, {"angleFacing", "90"}}, 0.0f, false},
        {{{"facing", "1"}, {"angle", "180"}}, 180.0f, true},
        {{}, 180.0f, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string name = "face" + std::to_string(n++);
        Pairs keys = c.keys;
        keys.push_back({"name", name.c_str()});
        auto* trigger = Multi(keys);
        hero->viewAngles = hxAngles(0.0f, c.yaw, 0.0f);
        EXPECT_EQ(trigger->PassesFacing(hero), c.fires) << name;
        // Only players have their view compared, so the witness passes in all cases. A missing
        // activator is different: the test without an activator shows it refused.
        EXPECT_TRUE(trigger->PassesFacing(w1)) << name;
    }
}

// There are two targets, so the one call runs twice and the log has "other;" two times. The
// targets themselves are not activated. The trigger is held for 1 ms instead of the default 500.
TEST_F(TriggerTest, CallingWithTargetsRunsTheCallsOncePerTargetAndFiresNone) {
    hxTestWitness* w2 = Witness("w2", "-200 0 16");
    auto* trigger = Multi({{"target2", "w2"}, {"call", "other"}, {"_callWithTargets", "1"}});
    ASSERT_EQ(trigger->targets.Num(), 2);
    Touch(trigger, hero);
    EXPECT_EQ(Log(), "other;other;");
    EXPECT_TRUE(w1->activations.empty());
    EXPECT_TRUE(w2->activations.empty());
    EXPECT_EQ(trigger->nextTriggerTime, gameLocal.gameTime + 1);
}

TEST_F(TriggerTest, SpectatorsPassTeleportersOnceASecondAndNothingElse) {
    auto* start = Make<hxPlayerStart>({{"name", "dest"}, {"origin", "512 0 1"}});
    ASSERT_NE(start, nullptr);
    // Multi would add w1 as the target, so the box is made directly. Its one target has to be a
    // player start for spectators to be let through.
    auto* teleporter = Volume<hxTrigger_Multi>({{"name", "tele"}, {"target", "dest"}});
    // The event is processed instead of calling ResolveTargets, because allowSpectators is read
    // right after it.
    teleporter->ProcessEvent(&EV_FindTargets);
    EXPECT_TRUE(teleporter->HasSinglePlayerStartTarget());
    EXPECT_TRUE(teleporter->allowSpectators);
    auto* ordinary = Multi({});
    EXPECT_FALSE(ordinary->allowSpectators);
    auto* closed = Volume<hxTrigger_Multi>({{"name", "closed"}, {"target", "dest"}, {"noSpec", "1"}});
    closed->ProcessEvent(&EV_FindTargets);
    EXPECT_FALSE(closed->allowSpectators);

    hero->spectating = true;
    Touch(ordinary, hero);
    EXPECT_TRUE(w1->activations.empty());
    Touch(teleporter, hero);
    EXPECT_NEAR(hero->physics->OriginOf(0).x, 512.0f, 1.0f);
    // The player is put back so that the next teleport can be told from the last. After 31 frames,
    // 496 ms, the touch is ignored; another 32 make 1008 ms, past the one second limit.
    hero->physics->PlaceOrigin(hxVec3(0, 0, 1));
    Tick(31);
    Touch(teleporter, hero);
    EXPECT_NEAR(hero->physics->OriginOf(0).x, 0.0f, 1.0f);
    Tick(32);
    Touch(teleporter, hero);
    EXPECT_NEAR(hero->physics->OriginOf(0).x, 512.0f, 1.0f);
}

TEST_F(TriggerTest, ATremorFiresWithTheWorldEvenWhileWaiting) {
    auto* trigger = Multi({{"orvanChance", "1"}});
    // A wait of 100 seconds and an unarmed trigger would each stop a touch. The tremor gets past
    // both.
    trigger->nextTriggerTime = gameLocal.gameTime + 100000;
    trigger->triggerFirst = true;
    trigger->ProcessEvent(&EV_Earthorvan, 0.0f);
    EXPECT_EQ(w1->activations.size(), 1u);
    // Without a local player the line of sight counts as not seen.
    gameLocal.localClientNum = -1;
    trigger->ProcessEvent(&EV_Earthorvan, 1.0f);
    EXPECT_EQ(w1->activations.size(), 1u);
    auto* quiet = Multi({{"name", "quiet"}});
    // Without "orvanChance" a trigger ignores tremors, even with the argument that made the first
    // one fire.
    quiet->ProcessEvent(&EV_Earthorvan, 0.0f);
    EXPECT_EQ(w1->activations.size(), 1u);
}

TEST_F(TriggerTest, AnEntityNameTriggerFiresForItsNameOnlyCaseIncluded) {
    // This name differs from "hero" only in its capital letter, so the test fails if the names are
    // compared without case. It also shows that something other than a player can fire this
    // trigger.
    hxTestWitness* other = Witness("Hero", "0 -200 16");
    const struct {
        const char* exclude;
        bool hero, other;
    } cases[] = {{"0", true, false}, {"1", false, true}};
    int n = 0;
    for (const auto& c : cases) {
        const std::string name = "named" + std::to_string(n++);
        auto* trigger = Volume<hxTrigger_EntityName>(
            {{"name", name.c_str()}, {"entityname", "hero"}, {"excludeEntityName", c.exclude}, {"target", "w1"},
             {"wait", "0"}});
        ASSERT_TRUE(trigger->IsType(hxTrigger_EntityName::Type));
        trigger->ResolveTargets();
        const size_t before = w1->activations.size();
        Touch(trigger, hero);
        EXPECT_EQ(w1->activations.size() - before, c.hero ? 1u : 0u) << name;
        Tick();
        Touch(trigger, other);
        // The count includes the hero's touch before it. Either value of "excludeEntityName" gives
        // 1 in the end, so the check above is what tells which of the two fired.
        EXPECT_EQ(w1->activations.size() - before, (c.hero ? 1u : 0u) + (c.other ? 1u : 0u)) << name;
        Tick();
    }
    // "triggerFirst": another name neither fires nor arms; the named entity arms, then fires.
    auto* first = Volume<hxTrigger_EntityName>(
        {{"name", "first"}, {"entityname", "hero"}, {"triggerFirst", "1"}, {"target", "w1"}});
    first->ResolveTargets();
    const size_t before = w1->activations.size();
    // The name is tested before the arming, so an activation by the wrong entity leaves
    // triggerFirst set.
    first->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(other));
    EXPECT_TRUE(first->triggerFirst);
    first->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(hero));
    EXPECT_FALSE(first->triggerFirst);
    EXPECT_EQ(w1->activations.size(), before);
    Touch(first, hero);
    EXPECT_EQ(w1->activations.size(), before + 1);
    // Without "entityname" the map cannot run.
    EXPECT_EQ(Volume<hxTrigger_EntityName>({{"name", "nameless"}}), nullptr);
}

// The player stands inside the box and w1 200 units away from it, so each update finds just the
// player. No Touch is sent: the trigger looks for what is inside by itself.
TEST_F(TriggerTest, ATouchTriggerRunsItsCallsEveryFrameForWhatIsInside) {
    auto* trigger = Volume<hxTrigger_Touch>({{"name", "touch"}, {"start_on", "1"}, {"call", "note"}, {"target", "w1"}});
    ASSERT_TRUE(trigger->IsType(hxTrigger_Touch::Type));
    trigger->ResolveTargets();
    ASSERT_NE(trigger->clipModel, nullptr);
    // The trigger holds the clip model itself and its physics has none.
    EXPECT_TRUE(trigger->physics->ClipModelCount() == 0 || trigger->physics->ClipModelAt(0) == nullptr);
    trigger->FrameUpdate();
    trigger->FrameUpdate();
    EXPECT_EQ(Log(), "note@hero;note@hero;");
    EXPECT_EQ(w1->activations.size(), 2u);
    // The trigger began switched on, so an activation switches it off and the next update adds
    // nothing.
    trigger->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(nullptr));
    trigger->FrameUpdate();
    EXPECT_EQ(w1->activations.size(), 2u);
    // Without calls it fires nothing, not even its targets.
    auto* silent = Volume<hxTrigger_Touch>({{"name", "silent"}, {"start_on", "1"}, {"target", "w1"}});
    silent->ResolveTargets();
    silent->FrameUpdate();
    // The count is still 2, so this trigger has not activated w1 although it is on and the player
    // is inside.
    EXPECT_EQ(w1->activations.size(), 2u);
}

}  // namespace
