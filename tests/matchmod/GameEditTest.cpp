// The game-edit object's memory lines: each prints the kilobytes it returns; the playback
// camera it starts, restarts on another playback and removes; the navigation file it hands out
// by set index.
#include "baselib/containers/CmdArgs.h"
#include "framework/AASFile.h"
#include "framework/MemInfo.h"
#include "matchmod/Camera.h"
#include "matchmod/GameCvars.h"
#include "matchmod/ai/AAS.h"
#include "matchmod/entity/Entity.h"
#include "matchmod/script/Event.h"
#include "tests/matchmod/GameFixture.h"
#include "tests/support/AASMaps.h"
#include "tests/support/NullDecl.h"

#include <climits>
#include <cstdio>
#include <string>

namespace {

class GameEditTest : public GameFixture {};

// Playback look-ups by index, remembered; there are no playbacks, so each camera path ends at once.
class PlaybackLookups final : public hxNullDeclManager {
public:
    const wzDeclPlayback* PlaybackByIndex(int index, bool parse) override {
        asked.push_back(index);
        parsed = parse;
        return nullptr;
    }
    std::vector<int> asked;
    bool parsed = false;
};

wzCameraPlayback* PlaybackCamera() {
    for (hxEntity* entity : gameLocal.entities) {
        if (entity != nullptr && entity->IsType(wzCameraPlayback::Type)) return static_cast<wzCameraPlayback*>(entity);
    }
    return nullptr;
}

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
    EXPECT_EQ(script, gameLocal.program.MemoryReport());

    // No navigation data is loaded: the report's figures stay as they were.
    hxMemInfo info;
    info.aasBytes = 7;
    edit->GetGameMemoryStats(&info);
    EXPECT_EQ(info.aasBytes, 7);
    EXPECT_EQ(info.aasItemCount, 0);
}

TEST_F(GameEditTest, ThePlaybackCameraStartsAgainWhenAnotherPlaybackIsChosen) {
    PlaybackLookups lookups;
    hxDeclManager* savedDecls = declManager;
    declManager = &lookups;
    hxGameEdit* edit = GameEditLocal();

    g_playPlayback.SetInteger(0);
    EXPECT_FALSE(edit->StartPlaybackPlay());
    EXPECT_EQ(PlaybackCamera(), nullptr);

    g_currentPlayback.SetInteger(1);
    g_currentPlayback.ClearModified();
    g_playPlayback.SetInteger(1);
    gameLocal.gameTime = 100;
    TestCommon().Clear();
    EXPECT_TRUE(edit->StartPlaybackPlay());
    EXPECT_EQ(TestCommon().printed, "Starting playback play\n");
    wzCameraPlayback* camera = PlaybackCamera();
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->pathStartTime, 100);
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
    EXPECT_EQ(TestCommon().printed, "Starting playback play\n");

    // Switched off: the camera goes at the next events, and nothing runs after.
    g_playPlayback.SetInteger(0);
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
    constexpr unsigned crc = 77;
    TestFileSystem().Put("maps/mp/edit.aas48", AASCompileText(AASArenaCells(), crc));
    for (int i = 0; i < 3; i++) gameLocal.aasList.Append(hxAAS::Create());
    ASSERT_TRUE(gameLocal.aasList[0]->Init("maps/mp/edit.aas48", crc));
    EXPECT_FALSE(gameLocal.aasList[1]->Init("maps/mp/missing.aas48", crc));

    const hxAASFile* held = gameLocal.aasList[0]->AreaFile();
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(edit->AASGetFile(0), held);
    for (const int index : {INT_MIN, -1, 1, 2, 3, INT_MAX}) EXPECT_EQ(edit->AASGetFile(index), nullptr) << index;

    // Unloaded again (as at a map's end): the set no longer answers.
    gameLocal.aasList[0]->Shutdown();
    EXPECT_EQ(edit->AASGetFile(0), nullptr);

    gameLocal.aasList.DeleteAll();
    TestFileSystem().files.erase("maps/mp/edit.aas48");
    AASFileManager = savedManager;
}

}  // namespace
