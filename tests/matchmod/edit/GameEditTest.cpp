// The game-edit object's memory lines: each prints the kilobytes it returns; the playback
// camera it starts, restarts on another playback and removes; the navigation file it hands out
// by set index; unique names, handles, spawn-argument edits, the selection, thread states and
// the edits of the map file.
#include "baselib/containers/CmdArgs.h"
#include "framework/aas/AASFile.h"
#include "framework/MemInfo.h"
#include "matchmod/mapents/Camera.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/ai/AAS.h"
#include "matchmod/entity/Entity.h"
#include "matchmod/script/Event.h"
#include "matchmod/edit/EntitySelector.h"
#include "baselib/map/MapFile.h"
#include "tests/matchmod/script/ScriptFixture.h"
#include "tests/matchmod/af/AFFixture.h"
#include "matchmod/anim/MD5Anim.h"
#include "tests/matchmod/game/GameFixture.h"
#include "tests/support/AASMaps.h"
#include "tests/support/NullDecl.h"

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

namespace {

class GameEditTest : public GameFixture {};

// Playback look-ups by index, remembered; there are no playbacks, so each camera path ends at once.
class PlaybackLookups final : public hxNullDeclManager {
public:
    // Returning null leaves the camera without a path, so the test needs no playback data; the
    // index and the parse flag are kept for the checks.
    const wzDeclPlayback* PlaybackByIndex(int index, bool parse) override {
        asked.push_back(index);
        parsed = parse;
        return nullptr;
    }
    std::vector<int> asked;
    bool parsed = false;
};

wzCameraPlayback* PlaybackCamera() {
    // Free slots of the entity table are null and have to be skipped. The cast is sound because
    // the type was asked first.
    for (hxEntity* entity : gameLocal.entities) {
        if (entity != nullptr && entity->IsType(wzCameraPlayback::Type)) return static_cast<wzCameraPlayback*>(entity);
    }
    return nullptr;
}

// Builds the expected line from the value the call returned, so print and result have to agree.
// Text beyond 63 characters would be cut.
std::string Line(const char* format, int kilobytes) {
    char text[64];
    std::snprintf(text, sizeof(text), format, kilobytes);
    return text;
}

TEST_F(GameEditTest, MemoryLinesPrintWhatTheyReturn) {
    hxGameEdit* edit = GameEditLocal();
    hxCmdArgs args;
    // Enough entities that the estimate passes a kilobyte boundary.
    for (int i = 0; i < 40; i++) ASSERT_NE(Spawn<hxEntity>(), nullptr);

    TestCommon().Clear();
    const int entities = edit->PrintEntityMemory(args);
    // The division rounds down: an estimate of 1023 bytes would print as 0K, and the check for
    // more than zero would fail.
    EXPECT_EQ(entities, gameLocal.EntityMemoryEstimate() / 1024);
    EXPECT_GT(entities, 0);
    EXPECT_EQ(TestCommon().printed, Line("CL & SV ents    - %dK\n", entities));

    TestCommon().Clear();
    const int classes = edit->PrintClassMemory(args);
    EXPECT_EQ(classes, hxClass::ObjectBytes() / 1024);
    EXPECT_GT(classes, 0) << "the spawned entities are class objects";
    EXPECT_EQ(TestCommon().printed, Line("Classes         - %dK\n", classes));

    TestCommon().Clear();
    const int script = edit->PrintScriptMemory(args);
    EXPECT_EQ(TestCommon().printed, Line("Scripts         - %dK\n", script));
    // Compared without a division, as the report already gives the figure that is printed. It is
    // asked for after the printed text has been checked, so output of its own could not spoil that
    // check.
    EXPECT_EQ(script, gameLocal.program.MemoryReport());

    // No navigation data is loaded: the report's figures stay as they were.
    hxMemInfo info;
    // An odd starting value shows that the call leaves the field alone instead of setting it to
    // zero.
    info.aasBytes = 7;
    edit->GetGameMemoryStats(&info);
    EXPECT_EQ(info.aasBytes, 7);
    EXPECT_EQ(info.aasItemCount, 0);
}

TEST_F(GameEditTest, ThePlaybackCameraStartsAgainWhenAnotherPlaybackIsChosen) {
    PlaybackLookups lookups;
    hxDeclManager* savedDecls = declManager;
    // The look-ups replace the declaration manager for this test; the old one goes back at the
    // end, before the local object is destroyed.
    declManager = &lookups;
    hxGameEdit* edit = GameEditLocal();

    g_playPlayback.SetInteger(0);
    EXPECT_FALSE(edit->StartPlaybackPlay());
    EXPECT_EQ(PlaybackCamera(), nullptr);

    g_currentPlayback.SetInteger(1);
    // Setting the variable marks it as changed. The mark is cleared so that the first start is
    // told apart from a change of playback.
    g_currentPlayback.ClearModified();
    g_playPlayback.SetInteger(1);
    gameLocal.gameTime = 100;
    TestCommon().Clear();
    EXPECT_TRUE(edit->StartPlaybackPlay());
    EXPECT_EQ(TestCommon().printed, "Starting playback play\n");
    wzCameraPlayback* camera = PlaybackCamera();
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->pathStartTime, 100);
    // One look-up, by the index in the variable: spawning the camera asks for the playback once.
    EXPECT_EQ(lookups.asked, std::vector<int>{1});
    EXPECT_TRUE(lookups.parsed);

    // The same playback: the running camera is left alone, and no second one is made.
    gameLocal.gameTime = 500;
    EXPECT_TRUE(edit->StartPlaybackPlay());
    EXPECT_EQ(PlaybackCamera(), camera);
    EXPECT_EQ(camera->pathStartTime, 100);
    EXPECT_EQ(lookups.asked.size(), 1u);

    // Another playback: the camera's spawn runs again, from now, on the new index.
    g_currentPlayback.SetInteger(2);
    gameLocal.gameTime = 900;
    EXPECT_TRUE(edit->StartPlaybackPlay());
    EXPECT_EQ(camera->pathStartTime, 900);
    EXPECT_EQ(lookups.asked, (std::vector<int>{1, 2}));
    EXPECT_FALSE(g_currentPlayback.IsModified());
    // Printed text was last cleared before the first start, so this one line shows that the
    // restart announced nothing.
    EXPECT_EQ(TestCommon().printed, "Starting playback play\n");

    // Switched off: the camera goes at the next events, and nothing runs after.
    g_playPlayback.SetInteger(0);
    // Still true, since a camera was there to stop. Its removal is an event, so the camera stays
    // in the entity table until the events are serviced.
    EXPECT_TRUE(edit->StartPlaybackPlay());
    hxEvent::ServiceEvents();
    EXPECT_EQ(PlaybackCamera(), nullptr);
    EXPECT_FALSE(edit->StartPlaybackPlay());

    g_currentPlayback.SetString("");
    declManager = savedDecls;
}

// Three sets as the game's start makes them: the first loads the arena, the second's file is
// missing, the third is never loaded. Only the first answers, with the very file it holds.
TEST_F(GameEditTest, TheNavigationFileRequestAnswersOnlyForALoadedSet) {
    hxGameEdit* edit = GameEditLocal();
    for (const int index : {-1, 0, 1}) EXPECT_EQ(edit->AASGetFile(index), nullptr) << "no sets, index " << index;

    hxAASFileManager* savedManager = AASFileManager;
    AASFileManager = AASFileManagerService();
    // The same number goes into the compiled text and into Init, so the file is accepted as
    // belonging to the map.
    constexpr unsigned crc = 77;
    TestFileSystem().Put("maps/mp/edit.aas48", AASCompileText(AASArenaCells(), crc));
    for (int i = 0; i < 3; i++) gameLocal.aasList.Append(hxAAS::Create());
    ASSERT_TRUE(gameLocal.aasList[0]->Init("maps/mp/edit.aas48", crc));
    EXPECT_FALSE(gameLocal.aasList[1]->Init("maps/mp/missing.aas48", crc));

    const hxAASFile* held = gameLocal.aasList[0]->AreaFile();
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(edit->AASGetFile(0), held);
    // Index 1 failed to load, 2 was never loaded and 3 is one past the list; the extremes catch a
    // range check that tests one side alone.
    for (const int index : {INT_MIN, -1, 1, 2, 3, INT_MAX}) EXPECT_EQ(edit->AASGetFile(index), nullptr) << index;

    // Unloaded again (as at a map's end): the set no longer answers.
    gameLocal.aasList[0]->Shutdown();
    EXPECT_EQ(edit->AASGetFile(0), nullptr);

    // The sets go while the manager that loaded their file is still installed; the old manager
    // returns after that.
    gameLocal.aasList.DeleteAll();
    TestFileSystem().files.erase("maps/mp/edit.aas48");
    AASFileManager = savedManager;
}

// A small map file in the test file system, parsed as the current map's.
constexpr const char* EDIT_MAP =
    "Version 3\n"
    "{\n\"classname\" \"worldspawn\"\n}\n"
    "{\n\"classname\" \"func_static\"\n\"name\" \"crate\"\n\"origin\" \"10 0 0\"\n}\n"
    "{\n\"classname\" \"speaker\"\n\"name\" \"horn\"\n\"soundgroup\" \"alarms\"\n}\n"
    "{\n\"classname\" \"Speaker\"\n\"name\" \"hum\"\n}\n"
    "{\n\"classname\" \"speaker\"\n\"name\" \"siren\"\n\"soundgroup\" \"ALARMS\"\n}\n";

class GameEditMapTest : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        // The text must be in place before GetLevelMap, which parses the file named by
        // mapFileName.
        TestFileSystem().Put("maps/edit.map", EDIT_MAP);
        gameLocal.mapFileName = "maps/edit.map";
        ASSERT_NE(gameLocal.GetLevelMap(), nullptr);
    }
    void TearDown() override {
        // The test owns the parsed map here. Setting the pointer to null afterwards keeps the base
        // TearDown from meeting a deleted map.
        delete gameLocal.mapFile;
        gameLocal.mapFile = nullptr;
        gameLocal.mapFileName.SetEmpty();
        TestFileSystem().Clear();
        GameFixture::TearDown();
    }
    // The list receives pointers to names, which are copied into strings here so they stay good if
    // the map changes. It has 8 slots, so max must not be greater.
    std::vector<std::string> Names(const char* className, const char* group, int max) {
        const char* list[8] = {};
        const int count = GameEditLocal()->MapGetEntitiesOfClass(className, group, list, max);
        return std::vector<std::string>(list, list + count);
    }
};

TEST_F(GameEditTest, UniqueNamesTakeTheFirstFreeSuffixAndLongPrefixesAreCut) {
    hxGameEdit* edit = GameEditLocal();
    // With suffixes 0 and 1 taken, the search counts up to light_2; an unused prefix starts at 0.
    ASSERT_NE(Spawn<hxEntity>({{"name", "light_0"}}), nullptr);
    ASSERT_NE(Spawn<hxEntity>({{"name", "light_1"}}), nullptr);
    EXPECT_STREQ(edit->GetUniqueEntityName("light"), "light_2");
    EXPECT_STREQ(edit->GetUniqueEntityName("door"), "door_0");
    // A prefix longer than the buffer is cut to fit, never written past it.
    const std::string prefix(3000, 'p');
    const std::string name = edit->GetUniqueEntityName(prefix.c_str());
    // The buffer holds 1024 characters with the closing zero, which leaves 1023 for the name. The
    // prefix fills them, so no suffix fits.
    EXPECT_EQ(name.size(), 1023u);
    EXPECT_EQ(name, prefix.substr(0, 1023));
}

TEST_F(GameEditTest, HandlesJoinSpawnCountAndNumberAndGoStale) {
    hxGameEdit* edit = GameEditLocal();
    hxEntity* entity = Spawn<hxEntity>({{"name", "thing"}});
    ASSERT_NE(entity, nullptr);
    const int handle = edit->EntityGetHandle(entity);
    // The low 12 bits hold the entity number and the bits above it the spawn count: count 5 and
    // number 3 would give 5 * 4096 + 3 = 20483.
    EXPECT_EQ(handle & 0xfff, entity->entityNumber);
    EXPECT_EQ(handle >> 12, gameLocal.spawnIds[entity->entityNumber]);
    EXPECT_EQ(edit->EntityFromHandle(handle), entity);
    // The same slot with a spawn count one higher: the number matches a live entity, but the count
    // does not, so a handle to another occupant of the slot finds nothing.
    EXPECT_EQ(edit->EntityFromHandle(handle + (1 << 12)), nullptr);
    EXPECT_EQ(edit->EntityGetHandle(nullptr), 0);
    delete entity;
    EXPECT_EQ(edit->EntityFromHandle(handle), nullptr);
}

TEST_F(GameEditTest, EmptyValuesDeleteTheirKeysAndOthersAreSet) {
    hxEntity* entity = Spawn<hxEntity>({{"name", "mover"}, {"target", "door"}, {"speed", "20"}});
    ASSERT_NE(entity, nullptr);
    hxDict changes;
    // An empty value asks for the key to be removed, so an edit cannot leave a key with an empty
    // value. Keys the changes do not mention are kept.
    changes.Set("target", "");
    changes.Set("speed", "100");
    GameEditLocal()->EntityChangeSpawnArgs(entity, &changes);
    GameEditLocal()->EntityChangeSpawnArgs(nullptr, &changes);
    EXPECT_EQ(entity->spawnArgs.FindKey("target"), nullptr);
    EXPECT_STREQ(entity->spawnArgs.GetString("speed"), "100");
    // The answer is the entity's own dictionary and not a copy, so it shows later edits as well.
    EXPECT_EQ(GameEditLocal()->EntityGetSpawnArgs(entity), &entity->spawnArgs);
    EXPECT_STREQ(GameEditLocal()->EntityGetName(nullptr), "");
}

TEST_F(GameEditTest, TheSelectionIsReadInSpawnOrderUpToTheMaximum) {
    hxGameEdit* edit = GameEditLocal();
    hxEntity* first = Spawn<hxEntity>({{"name", "a"}});
    hxEntity* second = Spawn<hxEntity>({{"name", "b"}});
    hxEntity* third = Spawn<hxEntity>({{"name", "c"}});
    ASSERT_TRUE(first != nullptr && second != nullptr && third != nullptr);
    // Selected in reverse on purpose: the read below must follow the spawn order, not the order of
    // selection. The repeated entity and the null add nothing, which leaves three.
    edit->AddSelectedEntity(third);
    edit->AddSelectedEntity(second);
    edit->AddSelectedEntity(first);
    edit->AddSelectedEntity(first);
    edit->AddSelectedEntity(nullptr);
    EXPECT_EQ(EntitySelector().SelectedEntities().Num(), 3);

    hxEntity* out[3] = {};
    // A maximum of 0 writes nothing, not even the first slot.
    EXPECT_EQ(edit->GetSelectedEntities(out, 0), 0);
    EXPECT_EQ(out[0], nullptr);
    ASSERT_EQ(edit->GetSelectedEntities(out, 2), 2);
    EXPECT_EQ(out[0], first);
    EXPECT_EQ(out[1], second);
    // Three are selected but two were asked for, so the slot after them must stay untouched.
    EXPECT_EQ(out[2], nullptr);

    edit->ClearEntitySelection();
    EXPECT_EQ(EntitySelector().SelectedEntities().Num(), 0);
    EXPECT_EQ(edit->GetSelectedEntities(out, 3), 0);
    // Clearing has to take the flag off the entities too, not just empty the selector's list.
    EXPECT_FALSE(third->HasFlag(EF_EDITOR_SELECTED));
}

class GameEditThreadTest : public ScriptFixture {};

TEST_F(GameEditThreadTest, AWaitingThreadIsWaitingAndAFinishedOneDying) {
    TestFileSystem().Put("scripts/defs.script", ReadScriptCorpus("defs.script"));
    TestFileSystem().Put("scripts/edit.script",
                         "#include \"scripts/defs.script\"\nvoid waiter() { sys.wait(5); }\nvoid quick() { }\n");
    // Threads left over from earlier scripts are dropped before the new program is started.
    hxThread::Restart();
    ASSERT_NO_THROW(program().Startup("scripts/edit.script")) << TestCommon().printed;
    hxGameEdit* edit = GameEditLocal();
    const struct {
        const char* function;
        const char* state;
    } cases[] = {{"waiter", "Waiting"}, {"quick", "Dying"}};
    for (const auto& c : cases) {
        hxThread* thread = new hxThread(program().FindFunction(c.function));
        // Has to come before Execute: "quick" finishes inside that call, and the thread must
        // outlast it so that its state can be read. The test then deletes it itself.
        thread->KeepWhenDone();
        thread->Execute();
        EXPECT_STREQ(edit->ThreadGetStateName(thread), c.state) << c.function;
        // The way back from an interpreter to its thread must work for a finished thread as well
        // as for a waiting one.
        EXPECT_EQ(edit->InterpreterGetThread(&thread->Interpreter()), thread);
        delete thread;
    }
}

TEST_F(GameEditMapTest, TranslatingAMapEntityWritesTheShortVectorText) {
    hxGameEdit* edit = GameEditLocal();
    edit->MapEntityTranslate("crate", hxVec3(1.5f, 0.0f, 0.0f));
    const hxDict* crate = edit->MapGetEntityDict("crate");
    ASSERT_NE(crate, nullptr);
    // 10 + 1.5 is written as 11.5 and the zeros without decimals, which keeps the map file's text
    // short.
    EXPECT_STREQ(crate->GetString("origin"), "11.5 0 0");
    EXPECT_EQ(edit->MapGetEntityDict(""), nullptr);
    EXPECT_EQ(edit->MapGetEntityDict(nullptr), nullptr);
    edit->MapSetEntityKeyVal("crate", "model", "box.lwo");
    EXPECT_STREQ(edit->MapGetEntityDict("crate")->GetString("model"), "box.lwo");
    edit->MapRemoveEntity("crate");
    EXPECT_EQ(edit->MapGetEntityDict("crate"), nullptr);
}

TEST_F(GameEditMapTest, SpeakersAreListedByClassAndBySoundGroup) {
    using Names_ = std::vector<std::string>;
    // The class is compared without regard to case, so "hum", written as "Speaker", is listed too.
    // An empty group and a null one both mean no filter.
    EXPECT_EQ(Names("speaker", "", 8), (Names_{"horn", "hum", "siren"}));
    EXPECT_EQ(Names("speaker", nullptr, 8), (Names_{"horn", "hum", "siren"}));
    // The group ignores case as well, which brings in "siren" with "ALARMS"; "hum" has no group
    // and drops out.
    EXPECT_EQ(Names("speaker", "alarms", 8), (Names_{"horn", "siren"}));
    EXPECT_EQ(Names("speaker", "", 2), (Names_{"horn", "hum"}));
    const char* values[8] = {};
    // Here case does count: "alarms" and "ALARMS" are listed as two values, in file order, and
    // entities without the key add none.
    EXPECT_EQ(GameEditLocal()->MapGetMatchingValues("soundgroup", values, 8), 2);
    EXPECT_STREQ(values[1], "ALARMS");
}

TEST_F(GameEditMapTest, SavingWritesTheMapNameWithItsExtensionAndRefusesEscapingPaths) {
    hxGameEdit* edit = GameEditLocal();
    // The source cannot be opened any more: the map's own name with ".map" is written.
    TestFileSystem().RemoveFile("maps/edit.map", nullptr);
    edit->MapSave(nullptr);
    EXPECT_TRUE(TestFileSystem().Has("maps/edit.map"));
    EXPECT_EQ(TestFileSystem().lastWriteBase, "fs_devpath");

    // A name without an extension gets ".map" added.
    edit->MapSave("maps/copy");
    EXPECT_TRUE(TestFileSystem().Has("maps/copy.map"));

    // Three ways out of the game's folders: a leading "..", one in the middle of the path, and an
    // absolute path. Each must give exactly one warning, so the warnings are cleared before every
    // try.
    for (const char* path : {"../outside", "maps/../../outside", "/etc/outside"}) {
        TestCommon().Clear();
        edit->MapSave(path);
        ASSERT_EQ(TestCommon().warnings.size(), 1u) << path;
        EXPECT_NE(TestCommon().warnings[0].find("map not saved"), std::string::npos) << path;
    }
    // A warning alone is not enough; nothing may have been written either. The names carry the
    // ".map" that a save would have added.
    EXPECT_FALSE(TestFileSystem().Has("../outside.map"));
    EXPECT_FALSE(TestFileSystem().Has("/etc/outside.map"));
}

class GameEditAnimTest : public AFFixture {};

TEST_F(GameEditAnimTest, ClipsAreFoundByFileNameAndMissingOnesAnswerNothing) {
    hxGameEdit* edit = GameEditLocal();
    const hxMD5Anim* rise = edit->AnimFindAnim("anim/fig_rise.md5anim");
    ASSERT_NE(rise, nullptr);
    EXPECT_EQ(edit->AnimNumFrames(rise), 25);
    EXPECT_STREQ(edit->AnimName(rise), "anim/fig_rise.md5anim");
    EXPECT_GT(edit->AnimLength(rise), edit->AnimLength(edit->AnimFindAnim("anim/fig_pose.md5anim")));
    // The null result goes straight back into the interface, which answers 0 and an empty name, so
    // a caller can chain the calls without checking in between.
    const hxMD5Anim* missing = edit->AnimFindAnim("anim/none.md5anim");
    EXPECT_EQ(edit->AnimLength(missing), 0);
    EXPECT_STREQ(edit->AnimName(missing), "");
}

}  // namespace
