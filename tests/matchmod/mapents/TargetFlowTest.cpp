// The level-flow targets: which command reaches the session (the later one, the game's end
// before the next map, refused separators and lengths), level triggers, and the button wait.
#include "tests/matchmod/mapents/TriggerFixture.h"

#include "matchmod/game/GameCvars.h"
#include "matchmod/mapents/TargetFlow.h"

#include <string>

namespace {

// Checks the targets that end a level, send a session command, set a level trigger or wait for a
// button. A command is only looked at in gameLocal.sessionCommand, where the activation leaves it;
// nothing here carries it out. Target spawns and resolves, Activate sends the event without an
// activator, and the button wait is driven by setting the player's buttons by hand and calling
// FrameUpdate.
class TargetFlowTest : public TriggerFixture {
protected:
    template <typename T>
    T* Target(const Pairs& pairs) {
        T* target = Make<T>(pairs);
        if (target != nullptr) target->ResolveTargets();
        return target;
    }
    static void Activate(hxEntity* target) { target->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(nullptr)); }
};

TEST_F(TargetFlowTest, TheLaterOfTwoCommandsInAFrameReachesTheSession) {
    auto* first = Target<hxTarget_SessionCommand>({{"name", "first"}, {"command", "map one"}});
    auto* second = Target<hxTarget_SessionCommand>({{"name", "second"}, {"command", "map two"}});
    auto* empty = Target<hxTarget_SessionCommand>({{"name", "empty"}});
    Activate(first);
    Activate(second);
    // The empty command comes last on purpose: it must leave "map two" standing instead of
    // clearing it.
    Activate(empty);
    EXPECT_STREQ(gameLocal.sessionCommand.Text(), "map two");
}

// The text goes to the session as it stands, whatever it holds; the session reads it as words.
TEST_F(TargetFlowTest, TheCommandIsHandedOverAsItStands) {
    const std::string longest(hxTarget_SessionCommand::MAX_SESSION_COMMAND + 1, 'a');
    for (const std::string& command : {std::string("map level2"), std::string("map level2; rcon quit"),
                                       std::string("map level2\nquit"), longest}) {
        SCOPED_TRACE(command.substr(0, 24));
        // A value left from before would reveal an activation that wrote nothing.
        gameLocal.sessionCommand = "before";
        auto* target = Target<hxTarget_SessionCommand>({{"name", "cmd"}, {"command", command.c_str()}});
        Activate(target);
        EXPECT_STREQ(gameLocal.sessionCommand.Text(), command.c_str());
        delete target;
    }
}

TEST_F(TargetFlowTest, TheEndOfTheLevelNamesTheNextMapOrEndsTheGame) {
    const struct {
        Pairs keys;
        const char* command;
    } cases[] = {
        {{{"nextMap", "level2"}}, "map level2"},
        {{{"nextMap", "level2"}, {"entityFilter", "easy"}}, "map level2 easy"},
        {{{"nextMap", "level2"}, {"entityFilter", ""}}, "map level2"},
        {{{"nextMap", "level2"}, {"devmap", "1"}}, "devmap level2"},
        {{{"nextMap", "level2"}, {"endOfGame", "1"}}, "endofDemo"},
        {{{"nextMap", "level2;quit"}}, "map level2;quit"},
        {{}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        // Emptied on each pass, since the row without keys expects an empty command and would
        // otherwise see the one before it.
        gameLocal.sessionCommand.SetEmpty();
        // Reset as well, so a true value afterwards can only come from this pass.
        g_nightmare.SetBool(false);
        TestCommon().Clear();
        Pairs pairs = c.keys;
        pairs.emplace_back("name", "end");
        auto* end = Target<hxTarget_EndLevel>(pairs);
        Activate(end);
        EXPECT_STREQ(gameLocal.sessionCommand.Text(), c.command);
        EXPECT_EQ(g_nightmare.BoolValue(), std::string(c.command) == "endofDemo");
        delete end;
    }
    // Without "nextMap" only the message is printed.
    EXPECT_NE(TestCommon().printed.find("hxTarget_SessionCommand::Event_Activate: no nextMap key\n"), std::string::npos);
}

TEST_F(TargetFlowTest, ALevelTriggerNeedsBothNames) {
    hxPlayer* player = SpawnPlayer(hxVec3(0, 0, 0));
    ASSERT_NE(player, nullptr);
    gameLocal.numClients = 1;
    auto* half = Target<hxTarget_LevelTrigger>({{"name", "half"}, {"levelName", "level2"}});
    Activate(half);
    // Without "triggerName" nothing is recorded, not even the level name alone.
    EXPECT_EQ(player->inventory.levelTriggers.Num(), 0);
    auto* both = Target<hxTarget_LevelTrigger>({{"name", "both"}, {"levelName", "level2"}, {"triggerName", "door"}});
    Activate(both);
    ASSERT_EQ(player->inventory.levelTriggers.Num(), 1);
}

TEST_F(TargetFlowTest, TheWaitTakesOnlyAFreshAttackPress) {
    hxPlayer* player = SpawnPlayer(hxVec3(0, 0, 0));
    ASSERT_NE(player, nullptr);
    gameLocal.localClientNum = 0;
    hxTestWitness* door = Witness("door");
    auto* wait = Target<hxTarget_WaitForButton>({{"name", "wait"}, {"target", "door"}});
    Activate(wait);
    EXPECT_TRUE(wait->cinematic);
    // Held from before the wait, then another button, then all released, then attack.
    const struct {
        int old;
        int now;
        bool fires;
    } commands[] = {{1, 1, false}, {1, 0, false}, {4, 1, false}, {0, 0, false}, {0, 1, true}};
    for (const auto& c : commands) {
        player->oldButtons = c.old;
        player->usercmd.buttons = uint16_t(c.now);
        wait->FrameUpdate();
        // The firing row is the last one. A quiet row after it would still find one activation and
        // fail.
        EXPECT_EQ(door->activations.size(), c.fires ? 1u : 0u);
    }
    // The attack bit is taken out of the command, so the press that ends the wait doesn't also act
    // as an attack.
    EXPECT_EQ(player->usercmd.buttons & 1, 0);
    // The player who pressed is passed on as the activator, although the wait itself was started
    // with none.
    EXPECT_EQ(door->activations[0].second, player->NameText());
    EXPECT_EQ(wait->thinkFlags & TH_THINK, 0u);
    // A second activation while waiting cancels the wait.
    Activate(wait);
    Activate(wait);
    // This is the same fresh press that fired above. The count staying at 1 shows that the wait is
    // really over.
    player->oldButtons = 0;
    player->usercmd.buttons = 1;
    wait->FrameUpdate();
    EXPECT_EQ(door->activations.size(), 1u);
}

TEST_F(TargetFlowTest, WithoutALocalPlayerTheWaitGoesOn) {
    gameLocal.localClientNum = -1;
    hxTestWitness* door = Witness("door");
    auto* wait = Target<hxTarget_WaitForButton>({{"name", "wait"}, {"target", "door"}});
    Activate(wait);
    // Frames without a player must neither fire the targets nor end the wait, so it can still
    // finish once there is one.
    for (int i = 0; i < 5; i++) wait->FrameUpdate();
    EXPECT_EQ(wait->thinkFlags & TH_THINK, TH_THINK);
    EXPECT_TRUE(door->activations.empty());
}

}  // namespace
