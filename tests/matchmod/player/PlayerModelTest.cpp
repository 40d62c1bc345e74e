// The player's model choice from forcing variables, user info and defaults; its clip model's
// shape and size; the spawn definition's name.
#include "baselib/Exception.h"
#include "baselib/containers/CmdArgs.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "matchmod/anim/DeclModelDef.h"
#include "tests/matchmod/player/PlayerFixture.h"
#include "tests/support/TestServices.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Filled only while the command buffer runs, one entry per updateUI command, so a test has to run
// the buffer before it reads this list. Being global, it keeps its entries between tests until it
// is cleared.
std::vector<std::string> updates;
void RecordUpdateUI(const hxCmdArgs& args) {
    // Argument 0 is the command's own name, so the first real argument is number 1. A command
    // without one still adds an empty entry and is counted.
    updates.push_back(args.Argc() > 1 ? args.Argv(1) : "");
}

// Player models by name beside the fixture's definitions.
class ModelDecls final : public hxNullDeclManager {
public:
    // The manager behind is borrowed, not owned, and has to outlive this one.
    explicit ModelDecls(hxDeclManager* behind) : fallback(behind) {}
    // Defining a name again destroys the earlier declaration of that name, so a pointer kept from
    // the first call is dead. The returned pointer is owned by the map.
    wzDeclPlayerModel* Define(const std::string& name, const char* team) {
        auto& decl = models[name];
        decl = std::make_unique<wzDeclPlayerModel>();
        decl->model = ("models/" + name).c_str();
        decl->team = team;
        return decl.get();
    }
    // Player models are answered from the map alone, and makeDefault is ignored: an undeclared
    // name gives null instead of a made-up declaration, which the tests of missing models rely on.
    // The match is exact in case, and the name must not be null because it becomes a std::string
    // key.
    hxDecl* FindType(int type, const char* name, bool makeDefault, bool noCaching) override {
        if (type != DECL_PLAYERMODEL) return fallback->FindType(type, name, makeDefault, noCaching);
        auto found = models.find(name);
        return found != models.end() ? found->second.get() : nullptr;
    }
    // Counts the same map that FindType searches, so after Clear the game sees zero player models
    // while the other types keep their counts.
    int GetNumDecls(int type) override {
        return type == DECL_PLAYERMODEL ? int(models.size()) : fallback->GetNumDecls(type);
    }
    // Destroys the declarations, so pointers obtained from Define or FindType end here.
    void Clear() { models.clear(); }
    // Passed on for player models too, so the declarations held here are reached by name only.
    hxDecl* DeclByIndex(int type, int index, bool parse) override { return fallback->DeclByIndex(type, index, parse); }
    const hxMaterial* FindMaterial(const char* name, bool makeDefault) override {
        return fallback->FindMaterial(name, makeDefault);
    }
    const hxSoundShader* FindSound(const char* name, bool makeDefault) override {
        return fallback->FindSound(name, makeDefault);
    }

private:
    hxDeclManager* fallback;
    std::map<std::string, std::unique_ptr<wzDeclPlayerModel>> models;
};

// Each test starts with one spawned player in a multiplayer game on the server, three declared
// models and empty user info. A test then sets the one input it is about and calls the player
// directly, without running frames.
class PlayerModelTest : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        Floor();
        player = SpawnPlayer(hxVec3(0, 0, 0.25f));
        ASSERT_NE(player, nullptr);
        // Switched only after the spawn, so the player comes into being without these models and
        // its modelDecl is still null when a test begins.
        declManager = &models;
        models.Define("marine_a", "marine");
        models.Define("marine_b", "marine");
        models.Define("vornak_a", "vornak");
        player->spawnArgs.Set("def_default_model", "marine_a");
        player->spawnArgs.Set("def_default_model_Marine", "marine_a");
        player->spawnArgs.Set("def_default_model_Vornak", "vornak_a");
        gameLocal.isMultiplayer = true;
        gameLocal.isServer = true;
        // With this type the choice reads the plain ui_model key; the team test switches to 3 to
        // get the key with the team's name.
        gameLocal.gameType = 1;
        // No player is this machine's own, so a corrected model name is not written to the local
        // ui_model variable unless a test changes this.
        gameLocal.localClientNum = -1;
        gameLocal.userInfo[player->entityNumber].Clear();
        if (cmdSystem != nullptr) {
            cmdSystem->AddCommand("updateUI", RecordUpdateUI, 0, "test");
            cmdSystem->RunBuffer();   // what earlier suites left queued
        }
        // Has to come after the buffer has run, since leftover updateUI commands would have been
        // recorded by then.
        updates.clear();
    }
    void TearDown() override {
        if (cmdSystem != nullptr) cmdSystem->RemoveCommand("updateUI");
        // Console variables and gameLocal outlive the test object, so what the tests change is put
        // back here for the next suite.
        pm_usecylinder.SetInteger(1);
        g_forceModel.SetString("");
        gameLocal.gameType = 0;
        gameLocal.localClientNum = 0;
        // The models member dies with the test object, so the global pointer must leave it first;
        // the base teardown then works with the fixture's own declarations.
        declManager = &playerDecls;
        PlayerFixture::TearDown();
    }
    // The same dictionary UpdateModelSetup reads and corrects, so a test both sets its input and
    // sees the written-back name through it. It is indexed by the player's entity number and needs
    // the player spawned.
    hxDict& Info() { return gameLocal.userInfo[player->entityNumber]; }
    hxPlayer* player = nullptr;
    ModelDecls models{&playerDecls};
};

TEST_F(PlayerModelTest, TheCylinderSettingShapesTheClipModel) {
    const hxBounds standing(hxVec3(-16, -16, 0), hxVec3(16, 16, 77));
    struct Case {
        // A positive setting below 8 still gives 8 sides, while 12 is taken as it is; -1 also
        // gives 8 sides but unturned, and 0 selects the box.
        int setting;
        int sides;   // 0: a box
        bool turned;
    } cases[] = {{-1, 8, false}, {1, 8, true}, {2, 8, true}, {0, 0, false}, {12, 12, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        pm_usecylinder.SetInteger(c.setting);
        player->SetClipModel(false);
        hxTraceModel expected;
        if (c.sides > 0) {
            expected.SetupCylinder(standing, c.sides, c.turned);
        } else {
            expected.SetupBox(standing);
        }
        const hxTraceModel* got = player->physicsObj.ClipModelAt(0)->GetTraceModel();
        ASSERT_NE(got, nullptr);
        // The vertex count differs between the box, the 8-sided and the 12-sided cylinder, so it
        // shows which shape was built.
        ASSERT_EQ(got->numVerts, expected.numVerts);
    }
}

TEST_F(PlayerModelTest, ASpectatorAlwaysGetsTheCube) {
    pm_usecylinder.SetInteger(0);
    // With true passed, the cube comes whether or not the player's own flag is set. Unlike the
    // standing box, it is centred on the origin, from -16 to 16 in height.
    for (bool spectating : {false, true}) {
        player->spectating = spectating;
        player->SetClipModel(true);
        const hxBounds& b = player->physicsObj.ClipModelAt(0)->GetTraceModel()->bounds;
        EXPECT_EQ(b[0], hxVec3(-16, -16, -16));
        EXPECT_EQ(b[1], hxVec3(16, 16, 16));
    }
    // The flag is still true from the loop's last pass, and it alone is enough for the cube even
    // with false passed.
    player->SetClipModel(false);
    EXPECT_EQ(player->physicsObj.ClipModelAt(0)->GetTraceModel()->bounds[1], hxVec3(16, 16, 16));
    player->spectating = false;
    player->SetClipModel(false);
    EXPECT_EQ(player->physicsObj.ClipModelAt(0)->GetTraceModel()->bounds[1], hxVec3(16, 16, 77));
}

TEST_F(PlayerModelTest, TheUserInfoModelIsTakenAndCaseIsNoChange) {
    Info().Set("ui_model", "marine_b");
    player->UpdateModelSetup(false);
    EXPECT_STREQ(player->modelName.Text(), "marine_b");
    EXPECT_TRUE(player->modelChanged);
    EXPECT_FALSE(player->vornakModel);
    // Cleared by hand so that the next check can only see what the following call sets.
    player->modelChanged = false;
    Info().Set("ui_model", "MARINE_B");
    player->UpdateModelSetup(false);
    EXPECT_FALSE(player->modelChanged);
    Info().Set("ui_model", "marine_b");
    // The name is the one already in use; passing true marks the model as changed regardless.
    player->UpdateModelSetup(true);
    EXPECT_TRUE(player->modelChanged);
}

TEST_F(PlayerModelTest, AModelNamingNoDeclarationGetsTheDefaultWrittenBack) {
    // A hostile name never reaches the command buffer: only the entity number does.
    Info().Set("ui_model", "nothing;quit");
    // This first call only corrects the user info and queues the update.
    player->UpdateModelSetup(false);
    EXPECT_STREQ(Info().GetString("ui_model"), "marine_a");
    EXPECT_FALSE(player->modelChanged);   // applied when the corrected info comes back
    if (cmdSystem != nullptr) {
        cmdSystem->RunBuffer();
        EXPECT_EQ(updates, std::vector<std::string>{std::to_string(player->entityNumber)});
    }
    // Stands for the corrected info arriving: the key now names a declared model, so this call
    // applies it.
    player->UpdateModelSetup(false);
    EXPECT_STREQ(player->modelName.Text(), "marine_a");
    EXPECT_TRUE(player->modelChanged);
}

TEST_F(PlayerModelTest, AForcedModelBypassesTheUserInfo) {
    Info().Set("ui_model", "marine_b");
    g_forceModel.SetString("vornak_a");
    player->UpdateModelSetup(false);
    EXPECT_STREQ(player->modelName.Text(), "vornak_a");
    EXPECT_TRUE(player->vornakModel);
    // Missing as a declaration: the default, and nothing written anywhere.
    g_forceModel.SetString("missing");
    // Unlike a bad name in the user info, a bad forced name leaves the player's own choice
    // marine_b untouched.
    player->UpdateModelSetup(false);
    EXPECT_STREQ(player->modelName.Text(), "marine_a");
    EXPECT_STREQ(Info().GetString("ui_model"), "marine_b");
}

TEST_F(PlayerModelTest, TeamGamesUseTheTeamKeysAndWarnOfTheWrongTeam) {
    gameLocal.gameType = 3;
    player->team = 0;
    Info().Set("ui_model", "marine_b");
    // Team 0 reads this key in a team game, so the marine_b under the plain key is passed over.
    // The model belongs to the other team, which is what draws the warning.
    Info().Set("ui_model_Marine", "vornak_a");
    TestCommon().warnings.clear();
    player->UpdateModelSetup(false);
    // Still applied, with the warning.
    EXPECT_STREQ(player->modelName.Text(), "vornak_a");
    ASSERT_FALSE(TestCommon().warnings.empty());
    EXPECT_NE(TestCommon().warnings.back().find("restricted to team vornak (Player team: Marine)"), std::string::npos);
    if (cvarSystem != nullptr) {
        EXPECT_STREQ(cvarSystem->GetCVarString("ui_model_Marine"), "1");
    }

    // Game type 7 is no team game.
    gameLocal.gameType = 7;
    // Back on the plain key, the choice picks up the marine_b that was ignored above.
    player->UpdateModelSetup(false);
    EXPECT_STREQ(player->modelName.Text(), "marine_b");
}

TEST_F(PlayerModelTest, NothingOutsideAMatchOrWhileSpectating) {
    Info().Set("ui_model", "marine_b");
    player->spectating = true;
    // True would mark even an unchanged model as changed, so a flag that stays false shows the
    // call stopped before choosing.
    player->UpdateModelSetup(true);
    EXPECT_FALSE(player->modelChanged);
    player->spectating = false;
    gameLocal.isMultiplayer = false;
    player->UpdateModelSetup(true);
    EXPECT_FALSE(player->modelChanged);
}

TEST_F(PlayerModelTest, TheDeferredLoadWarnsWithoutADeclaration) {
    TestCommon().warnings.clear();
    // No model has been chosen yet, so there is no declaration to load from.
    player->LoadDeferredModel();
    ASSERT_FALSE(TestCommon().warnings.empty());
    // Matched letter for letter, so this text and the message have to change together.
    EXPECT_NE(TestCommon().warnings.back().find("reloadModel without vaid modelDict"), std::string::npos);
}

TEST_F(PlayerModelTest, TheSpawnDefinitionName) {
    EXPECT_STREQ(hxPlayer::PlayerDefName().Text(), "player_marine_mp");
    g_testPlayer.SetString("player_test");
    EXPECT_STREQ(hxPlayer::PlayerDefName().Text(), "player_test");
    // An empty value hands the choice back to the game mode. TearDown does not reset this
    // variable, so it must be emptied here.
    g_testPlayer.SetString("");
    gameLocal.isMultiplayer = false;
    EXPECT_STREQ(hxPlayer::PlayerDefName().Text(), "player_marine");
}

TEST_F(PlayerModelTest, SpawningSetsTheClipModelAndANewShapeKeepsThePlace) {
    // The message is looked for in developer mode, which is on for this one spawn and off again
    // before the first assertion can leave the test.
    developer.SetInteger(1);
    TestCommon().Clear();
    hxPlayer* other = SpawnPlayer(hxVec3(0, 0, 0.25f), 1);
    developer.SetInteger(0);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(TestCommon().printed.find("hxPlayer::SetClipModel() - Called on 1 '"), std::string::npos)
        << TestCommon().printed;
    // The default setting: an 8-sided cylinder over the standing box.
    hxTraceModel cylinder;
    cylinder.SetupCylinder(hxBounds(hxVec3(-16, -16, 0), hxVec3(16, 16, 77)), 8, true);
    ASSERT_NE(other->physicsObj.ClipModelAt(0)->GetTraceModel(), nullptr);
    EXPECT_EQ(other->physicsObj.ClipModelAt(0)->GetTraceModel()->numVerts, cylinder.numVerts);

    // The physics' origin lives in its clip model: a new shape must not move the player.
    player->physicsObj.PlaceOrigin(hxVec3(100, 50, 0.25f));
    pm_usecylinder.SetInteger(0);
    player->SetClipModel(false);
    // Going from the cylinder to the box replaces the shape that carries the origin, so the
    // position has to be carried over.
    EXPECT_EQ(player->physicsObj.OriginOf(0), hxVec3(100, 50, 0.25f));
}

TEST_F(PlayerModelTest, AnInstanceChangeReChoosesModelsOnlyWhenModelsAreDeclared) {
    gameLocal.localClientNum = player->entityNumber;
    Info().Set("ui_model", "marine_b");
    // The instance stays the same, yet the call still chooses the model again.
    player->SetInstance(player->CurrentInstance());
    EXPECT_TRUE(player->modelChanged);
    EXPECT_STREQ(player->modelName.Text(), "marine_b");

    // No player model at all: the default could not be found, which would end the map.
    player->modelChanged = false;
    models.Clear();
    EXPECT_NO_THROW(player->SetInstance(player->CurrentInstance()));
    EXPECT_FALSE(player->modelChanged);
    // The choice itself still reports the missing default.
    EXPECT_THROW(player->UpdateModelSetup(true), hxException);
}

TEST_F(PlayerModelTest, AClientModelNamingNoDeclarationIsFixedOnEveryMachine) {
    struct Case {
        bool local;    // the player is this machine's own
        bool server;   // this machine is the server
        // The variable is corrected only for the machine's own player; for someone else's it stays
        // empty.
        const char* cvar;
        // Only the server queues the update command; a client corrects its copy of the info and
        // its variable without one.
        int queued;
    } cases[] = {{false, true, "", 1}, {true, true, "marine_a", 1}, {true, false, "marine_a", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.local << c.server);
        // Emptied on each pass, or the marine_a written by the second case would satisfy the third
        // without any work.
        if (cvarSystem != nullptr) cvarSystem->SetCVarString("ui_model", "");
        gameLocal.localClientNum = c.local ? player->entityNumber : -1;
        gameLocal.isServer = c.server;
        gameLocal.isClient = !c.server;
        player->modelName = "";
        Info().Set("ui_model", "no_such_model");
        player->UpdateModelSetup(false);
        EXPECT_STREQ(Info().GetString("ui_model"), "marine_a");
        if (cvarSystem != nullptr) {
            EXPECT_STREQ(cvarSystem->GetCVarString("ui_model"), c.cvar);
        }
        if (cmdSystem != nullptr) {
            updates.clear();
            cmdSystem->RunBuffer();
            EXPECT_EQ(int(updates.size()), c.queued);
        }
    }
}

TEST_F(PlayerModelTest, TheDeferredLoadPutsTheBodyBackToItsIdleStates) {
    // Lives on the stack while the player outlives the test body, so the player's pointer to it is
    // cleared at the end.
    wzWeapon gun;
    player->weapon = &gun;
    // Both channels start in states other than idle, so finding them idle afterwards is the load's
    // doing.
    player->ChangeChannelState(ANIMCHANNEL_TORSO, "Torso_Dead", 0);
    player->ChangeChannelState(ANIMCHANNEL_LEGS, "Legs_Dead", 0);
    Info().Set("ui_model", "marine_b");
    // Has to precede the load, which without a chosen declaration only warns.
    player->UpdateModelSetup(false);
    ASSERT_NE(player->modelDecl, nullptr);
    player->LoadDeferredModel();
    EXPECT_TRUE(player->animChannels.torso.thread.CurrentStateIs("Torso_Idle"));
    EXPECT_TRUE(player->animChannels.legs.thread.CurrentStateIs("Legs_Idle"));
    // A declaration without a head leaves none.
    EXPECT_EQ(player->headClientModel, 0);
    player->weapon = nullptr;
}

}  // namespace

// The head and the weapon models go into the player's new instance and its clip world with it.
TEST_F(PlayerModelTest, TheHeadAndTheWeaponModelsFollowTheInstance) {
    hxEntity* head = Spawn<hxEntity>({{"name", "player_head"}});
    hxEntity* worldGun = Spawn<hxEntity>({{"name", "player_world_gun"}});
    ASSERT_NE(head, nullptr);
    ASSERT_NE(worldGun, nullptr);
    // The handles are set by hand because SetInstance finds the two entities through them.
    player->head = hxEntityHandle(head);
    player->weaponWorldModel = hxEntityHandle(worldGun);
    player->SetInstance(2);
    for (const hxEntity* ent : {static_cast<const hxEntity*>(head), static_cast<const hxEntity*>(worldGun)}) {
        SCOPED_TRACE(ent->NameText());
        EXPECT_EQ(ent->CurrentInstance(), 2);
        EXPECT_EQ(ent->OwningClipWorld(), 2);
    }
    // Emptied first, so the return to instance 0 concerns the player without the two test
    // entities.
    player->head = hxEntityHandle();
    player->weaponWorldModel = hxEntityHandle();
    player->SetInstance(0);
}

namespace {

// A player seen again after a stale period sets its model up afresh, also when none was chosen
// while it was out of view.
TEST_F(PlayerModelTest, ComingBackIntoViewSetsTheModelUpAgain) {
    // Shows that the declaration found below comes from the resume and not from the spawn.
    ASSERT_EQ(player->modelDecl, nullptr);
    Info().Set("ui_model", "marine_b");
    player->OnSnapshotResumed();
    EXPECT_STREQ(player->modelName.Text(), "marine_b");
    EXPECT_NE(player->modelDecl, nullptr);
    EXPECT_TRUE(player->modelChanged);

    // Already chosen: chosen again all the same.
    player->modelChanged = false;
    // The name is the same as before, so the flag can only come back if the resume forces the
    // choice.
    player->OnSnapshotResumed();
    EXPECT_TRUE(player->modelChanged);
}

}  // namespace
