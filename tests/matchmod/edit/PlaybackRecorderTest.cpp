// Movement recording: a new untitled playback made and chosen on the first frame, samples of the
// recording type, impulses on the sequence flip only, the file written when the recording ends
// and read back, and the read-back playback replayed along the recorded path.
#include "framework/UsercmdGen.h"
#include "framework/decl/DeclPlayback.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/ai/AI.h"
#include "matchmod/edit/PlaybackRecorder.h"
#include "tests/matchmod/player/PlayerFixture.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Playbacks made by name into files kept as texts; every other declaration comes from behind.
class RecordingPlaybacks final : public hxNullDeclManager {
public:
    // Puts itself in the global declManager and keeps the previous one in behind. The destructor
    // puts that one back, so instances must end in reverse order of creation, as the replay
    // manager in the first test does on top of the fixture's.
    RecordingPlaybacks() : behind(declManager) { declManager = this; }
    ~RecordingPlaybacks() override { declManager = behind; }
    RecordingPlaybacks(const RecordingPlaybacks&) = delete;
    RecordingPlaybacks& operator=(const RecordingPlaybacks&) = delete;

    std::map<std::string, std::string> files;  // file name -> text last saved
    std::vector<std::string> made;             // names, in index order

    // Counts up from 1 and returns the first name not in made: with base "playbacks/untitled" and
    // untitled1 taken, the answer is untitled2. The declaration type is ignored, and after 1023
    // taken names "*unknown*" comes back.
    hxStr MakeUniqueName(int, const char* base) override {
        for (int n = 1; n < 1024; n++) {
            const std::string name = base + std::to_string(n);
            if (Find(name) < 0) return hxStr(name.c_str());
        }
        return hxStr("*unknown*");
    }
    // Builds the text from the name and the type's default definition and hands it to Define.
    // Nothing goes into files here; that takes a SaveToSourceFile on the base.
    hxDecl* CreateNewDecl(int type, const char* name, const char* fileName) override {
        if (type != DECL_PLAYBACK) return nullptr;
        return Define(name, fileName, std::string("playback ") + name + " " + wzDeclPlayback().DefaultDefinition());
    }
    // The base gets the entry count before the push as its number, so Index() matches the position
    // in both entries and made. Base and playback are linked to each other before Parse runs.
    // Entries are held by pointer, so a returned playback stays valid while the list grows.
    wzDeclPlayback* Define(const std::string& name, const std::string& fileName, const std::string& text) {
        auto entry = std::make_unique<Entry>();
        entry->base = std::make_unique<Base>(this, name, fileName, int(entries.size()), &entry->playback);
        entry->playback.base = entry->base.get();
        entry->base->SetText(text.c_str());
        entry->playback.Parse(text.c_str(), int(text.size()), false);
        entries.push_back(std::move(entry));
        made.push_back(name);
        return &entries.back()->playback;
    }
    // An index outside the list gives null instead of reading past the end. The playbacks of the
    // manager behind are not looked at.
    const wzDeclPlayback* PlaybackByIndex(int index, bool) override {
        return index >= 0 && index < int(entries.size()) ? &entries[size_t(index)]->playback : nullptr;
    }
    const wzDeclPlayback* FindPlayback(const char* name, bool) override {
        const int index = Find(name);
        return index >= 0 ? &entries[size_t(index)]->playback : nullptr;
    }
    void StartPlaybackRecord(wzDeclPlayback* playback) override { playback->StartRecording(); }
    // The clock is in milliseconds and the playback in seconds, hence the 0.001: a now of 480
    // becomes 0.48.
    bool SetPlaybackData(wzDeclPlayback* playback, int now, int control, wzPlaybackFrame* frame) override {
        return playback->AddFrame(float(now) * 0.001f, control, frame);
    }
    bool GetPlaybackData(wzDeclPlayback* playback, int control, int now, int last, wzPlaybackFrame* frame) override {
        // No playback gives the same answer as one that has run out: true, where a read inside the
        // recorded time returns false.
        if (playback == nullptr) return true;
        return playback->ReadFrame(control, float(now) * 0.001f, float(last) * 0.001f, frame);
    }
    bool FinishPlayback(wzDeclPlayback* playback) override { return playback->Resample(-1.0f); }
    hxDecl* FindType(int type, const char* name, bool makeDefault, bool noCaching) override {
        return behind != nullptr ? behind->FindType(type, name, makeDefault, noCaching) : nullptr;
    }
    int GetNumDecls(int type) override { return behind != nullptr ? behind->GetNumDecls(type) : 0; }
    hxDecl* DeclByIndex(int type, int index, bool parse) override {
        return behind != nullptr ? behind->DeclByIndex(type, index, parse) : nullptr;
    }

    // A playback parsed afresh from what was written to the file, as a reload would see it.
    std::unique_ptr<wzDeclPlayback> ReadBack(const std::string& fileName) {
        // One base is kept for the latest result. Another call replaces it while the earlier
        // playback still points at the old one, so be done with the first result before reading
        // again. The number -1 marks a playback that stands in no list.
        auto read = std::make_unique<wzDeclPlayback>();
        readBase = std::make_unique<Base>(this, "read", fileName, -1, read.get());
        read->base = readBase.get();
        // A file that was not written gives an empty text here, and the lookup adds it to files,
        // so check files.count before calling this.
        const std::string& text = files[fileName];
        read->Parse(text.c_str(), int(text.size()), false);
        return read;
    }

private:
    class Base final : public hxNullDeclBase {
    public:
        Base(RecordingPlaybacks* owner, std::string name, std::string file, int number, wzDeclPlayback* typed)
            : owner(owner), name(std::move(name)), file(std::move(file)), number(number), typed(typed) {}
        const char* GetName() const override { return name.c_str(); }
        int GetType() const override { return DECL_PLAYBACK; }
        int Index() const override { return number; }
        const char* GetFileName() const override { return file.c_str(); }
        void SetText(const char* newText) override { text = newText; }
        // Replaces the whole text kept for the file with the one last given to SetText. Until this
        // runs, a changed text shows in the base but not in files.
        bool SaveToSourceFile() override {
            owner->files[file] = text;
            return true;
        }
        // As the manager does: the data freed and the type's default parsed.
        void MakeDefault() override {
            typed->FreeData();
            // The default text is parsed but not stored in text, so a save after this still writes
            // what SetText gave last.
            const std::string fallback = std::string("playback ") + name + " " + typed->DefaultDefinition();
            typed->Parse(fallback.c_str(), int(fallback.size()), false);
        }

    private:
        // A plain pointer back, as typed is: the manager owns the entries, and the base must not
        // outlive either of them.
        RecordingPlaybacks* owner;
        std::string name, file, text;
        int number;
        wzDeclPlayback* typed;
    };
    struct Entry {
        // Declared before the playback so that it is destroyed after it, which keeps the
        // playback's base pointer good to the end.
        std::unique_ptr<Base> base;
        wzDeclPlayback playback;
    };
    // Gives the position of the first match, or -1. With a name defined twice, the later playback
    // can be reached by index but not by name.
    int Find(const std::string& name) const {
        for (size_t i = 0; i < made.size(); i++) {
            if (made[i] == name) return int(i);
        }
        return -1;
    }
    std::vector<std::unique_ptr<Entry>> entries;
    std::unique_ptr<Base> readBase;
    hxDeclManager* behind;
};

class PlaybackRecorderTest : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        Floor();
        player = SpawnPlayer(hxVec3(0, 0, 1), 0);
        ASSERT_NE(player, nullptr);
        gameLocal.localClientNum = 0;
        g_currentPlayback.SetString("");
        TestCommon().printed.clear();
        // Made after the player has spawned, so the fixture's own manager is the one behind it.
        // The print buffer is cleared first, so the tests see text from the recording and not from
        // the spawn.
        decls = std::make_unique<RecordingPlaybacks>();
    }
    void TearDown() override {
        // Zeroed so that a test that stopped early does not leave recording switched on for the
        // next. The manager goes before the base TearDown, which then finds its own declManager in
        // place.
        g_recordPlayback.SetInteger(0);
        // The recording ends while its playbacks are still there.
        wzPlaybackRecorder::Finish();
        decls.reset();
        g_currentPlayback.SetString("");
        delete player;
        PlayerFixture::TearDown();
    }
    // One frame of recording with the player at the point, then the clock moves on.
    void Frame(const hxVec3& at, const hxUserCmd& cmd = hxUserCmd{}) {
        // The player is placed before the sample and the clock moves after it, so sample i of a
        // run belongs to time i * FRAME_MSEC from the start, the first one at 0.
        player->physics->PlaceOrigin(at);
        GameEditLocal()->RecordPlaybackFrame(cmd, player);
        gameLocal.gameTime += FRAME_MSEC;
    }
    std::string Printed() const { return TestCommon().printed; }

    hxPlayer* player = nullptr;
    std::unique_ptr<RecordingPlaybacks> decls;
};

}  // namespace

TEST_F(PlaybackRecorderTest, ARecordingMakesAnUntitledPlaybackWritesItWhenClearedAndReplaysFromTheFile) {
    // Takes number 1 and index 0, so the recording has to skip to untitled2 and choose index 1.
    decls->CreateNewDecl(DECL_PLAYBACK, "playbacks/untitled1", "playbacks/untitled1.playback");
    gameLocal.gameTime = 1000;
    g_recordPlayback.SetInteger(1);

    // 64 frames walking 2 units a frame along x and rising 1 along z.
    for (int i = 0; i < 64; i++) Frame(hxVec3(2.0f * float(i), 0.0f, 1.0f + float(i)));
    ASSERT_NE(wzPlaybackRecorder::Current(), nullptr);
    ASSERT_EQ(decls->made.size(), 2u);
    EXPECT_EQ(decls->made[1], "playbacks/untitled2") << "the first free number";
    EXPECT_EQ(g_currentPlayback.IntegerValue(), 1);
    EXPECT_EQ(decls->files.count("playbacks/untitled2.playback"), 1u) << "the initial text is written at once";
    EXPECT_NE(Printed().find("Starting playback record to playbacks/untitled2 type 1\n"), std::string::npos);

    // Clearing the cvar is followed by one more recorded frame, in which the recorder sees it and
    // ends.
    g_recordPlayback.SetInteger(0);
    Frame(hxVec3(0, 0, 0));
    EXPECT_EQ(wzPlaybackRecorder::Current(), nullptr);
    EXPECT_NE(Printed().find("Stopping playback play/record\n"), std::string::npos);

    std::unique_ptr<wzDeclPlayback> read = decls->ReadBack("playbacks/untitled2.playback");
    ASSERT_GT(read->positions.keyValues.Num(), 10);
    // Sampled at 15 a second; the file keeps a tenth of a unit.
    for (const int t : {0, 320, 512, 960}) {
        // The times are multiples of the 16 ms frame, so the expected point is exact: 320 ms is
        // step 20, giving x 40 and z 21. The 0.3 leaves room for resampling and for the rounding
        // in the file.
        wzPlaybackFrame frame{};
        EXPECT_FALSE(read->ReadFrame(PBCB_POSITION, float(t) * 0.001f, float(t) * 0.001f, &frame)) << t;
        const float step = float(t) / float(FRAME_MSEC);
        EXPECT_NEAR(frame.origin.x, 2.0f * step, 0.3f) << t;
        EXPECT_NEAR(frame.origin.z, 1.0f + step, 0.3f) << t;
    }

    // Replayed the way an AI follows it, from the playback as read from the file.
    RecordingPlaybacks replay;
    // This second manager is now the global one, so the playback is found here, parsed from the
    // written text, and not in the manager that recorded it.
    replay.Define("playbacks/untitled2", "x", decls->files["playbacks/untitled2.playback"]);
    wzAIPlaybackState state;
    gameLocal.gameTime = 5000;
    ASSERT_TRUE(state.Start("playbacks/untitled2", nullptr, PBCB_POSITION, 0));
    wzPlaybackFrame sample{};
    // 480 ms are 30 frames of 16 ms: x is 2 * 30 = 60 and z is 1 + 30 = 31. The later 2000 ms pass
    // the last sample, taken at 1008 ms.
    gameLocal.gameTime += 480;
    EXPECT_FALSE(state.Advance(nullptr, sample));
    EXPECT_NEAR(sample.origin.x, 60.0f, 0.3f);
    EXPECT_NEAR(sample.origin.z, 31.0f, 0.3f);
    gameLocal.gameTime += 2000;
    EXPECT_TRUE(state.Advance(nullptr, sample)) << "past the recorded second";
}

TEST_F(PlaybackRecorderTest, AnImpulseIsRecordedOnlyWhenTheSequenceBitFlips) {
    g_recordPlayback.SetInteger(1);
    struct Step {
        uint8_t sequence;
        int8_t impulse;
        uint16_t buttons;
        uint8_t recordedImpulse;
    };
    // The bit is compared with the one of the frame before, starting from 0. The impulse stays set
    // in the command on held frames, yet 7 and 9 are recorded once each, while the buttons are
    // recorded on all five frames.
    const Step steps[] = {
        {0, 7, 1, 0},  // the first command's bit matches the start
        {1, 7, 1, 7},  // flipped
        {1, 7, 0, 0},  // held
        {0, 9, 0, 9},  // flipped back
        {0, 9, 3, 0},
    };
    for (const Step& step : steps) {
        hxUserCmd cmd{};
        cmd.flags = step.sequence;
        cmd.impulse = step.impulse;
        cmd.buttons = step.buttons;
        Frame(hxVec3(0, 0, 1), cmd);
    }
    const wzPlaybackRecorder* recorder = wzPlaybackRecorder::Current();
    ASSERT_NE(recorder, nullptr);
    ASSERT_NE(recorder->playback, nullptr);
    const hxList<wzPlaybackButtons>& recorded = recorder->playback->buttons;
    ASSERT_EQ(recorded.Num(), int(std::size(steps)));
    for (int i = 0; i < recorded.Num(); i++) {
        EXPECT_EQ(recorded[i].impulse, steps[i].recordedImpulse) << i;
        EXPECT_EQ(recorded[i].buttons, steps[i].buttons) << i;
        // Times count from the start of the recording, not from the game clock: the fifth entry
        // stands at 4 * 16 ms = 0.064 s.
        EXPECT_FLOAT_EQ(recorded[i].time, float(i * FRAME_MSEC) * 0.001f) << i;
    }
}

TEST_F(PlaybackRecorderTest, TheRecordingTypeChoosesWhatIsSampled) {
    hxVec3 eye;
    hxMat3 eyeAxis;
    player->physics->PlaceOrigin(hxVec3(10, 20, 1));
    // The eye is read at the same spot the cases record from, since it is the expected position
    // for type 3.
    player->EyePositionAndAxis(eye, eyeAxis);
    // The view looks straight down from 100 units above the floor (top at z 0).
    hxRenderViewParms* view = player->CameraViewOf();
    ASSERT_NE(view, nullptr);
    view->viewOrigin = hxVec3(10, 20, 100);
    view->viewAxis = hxMat3(hxVec3(0, 0, -1), hxVec3(0, 1, 0), hxVec3(1, 0, 0));

    struct Case {
        int type;
        hxVec3 position;
        float pitch;
    };
    // Types 1 and 2 expect the same point, so the pitch tells them apart: 0 for the player, -90
    // for the surface under the view. An unknown type still adds a sample, at zero.
    const Case cases[] = {
        {1, hxVec3(10, 20, 1), 0.0f},
        {2, hxVec3(10, 20, 1), -90.0f},  // the box's centre where it meets the floor, facing up
        {3, eye, 0.0f},
        {4, hxVec3(0, 0, 0), 0.0f},  // no such type
    };
    for (const Case& c : cases) {
            // With no playback chosen, each case gets a new one. Otherwise the playback chosen by
            // the case before would be recorded into again.
            g_currentPlayback.SetString("");
        g_recordPlayback.SetInteger(c.type);
        // Called directly and not through Frame, so the player stays where the eye was measured.
        // One call leaves exactly one key to check.
        GameEditLocal()->RecordPlaybackFrame(hxUserCmd{}, player);
        const wzPlaybackRecorder* recorder = wzPlaybackRecorder::Current();
        ASSERT_NE(recorder, nullptr) << c.type;
        ASSERT_EQ(recorder->playback->positions.keyValues.Num(), 1) << c.type;
        const hxVec3 at = recorder->playback->positions.keyValues[0];
        // The sweep stops a collision epsilon short of the floor.
        EXPECT_NEAR((at - c.position).Length(), 0.0f, 0.3f) << c.type;
        EXPECT_NEAR(recorder->playback->angles.keyValues[0].pitch, c.pitch, 0.01f) << c.type;
        // Ends the recorder here so that the next case starts another with its own type.
        wzPlaybackRecorder::Finish();
    }
}

TEST_F(PlaybackRecorderTest, AChosenPlaybackIsRecordedIntoAndStoppingEndsEverything) {
    decls->CreateNewDecl(DECL_PLAYBACK, "playbacks/walk", "playbacks/walk.playback");
    decls->CreateNewDecl(DECL_PLAYBACK, "playbacks/run", "playbacks/run.playback");
    g_currentPlayback.SetInteger(1);
    g_recordPlayback.SetInteger(1);
    g_playPlayback.SetInteger(0);
    for (int i = 0; i < 20; i++) Frame(hxVec3(float(i), 0, 1));
    EXPECT_EQ(decls->made.size(), 2u) << "no new playback";
    EXPECT_EQ(wzPlaybackRecorder::Current()->playback, decls->PlaybackByIndex(1, true));
    EXPECT_NE(Printed().find("Starting playback record to playbacks/run type 1\n"), std::string::npos);

    g_playPlayback.SetInteger(1);
    // Ends the recording without a further frame: both cvars are cleared and the file is written
    // by the time it returns.
    GameEditLocal()->StopPlayback();
    EXPECT_EQ(g_recordPlayback.IntegerValue(), 0);
    EXPECT_EQ(g_playPlayback.IntegerValue(), 0);
    EXPECT_EQ(wzPlaybackRecorder::Current(), nullptr);
    // Rebased onto its first sample, one unit up.
    const std::string& written = decls->files["playbacks/run.playback"];
    // The first sample, 0,0,1, becomes the origin and the positions are written relative to it, so
    // their z is 0.0. The player moves 1 unit per 16 ms, or 62.5 a second; four samples at 15 a
    // second are 0.267 s, which gives 16.7.
    EXPECT_NE(written.find("origin\t\t0.0,0.0,1.0"), std::string::npos) << written;
    EXPECT_NE(written.find("pos 16.7,0.0,0.0"), std::string::npos) << written;
    // Creating a playback writes no file, so an entry for the one that was not chosen would mean
    // the wrong playback was saved.
    EXPECT_EQ(decls->files.count("playbacks/walk.playback"), 0u);
}

TEST_F(PlaybackRecorderTest, TheCurrentPlaybackIsDrawnAsArrowsAlongItsPath) {
    hxRecordingRenderWorld world;
    hxRenderWorld* savedWorld = gameLocal.renderWorld;
    // The world is local to this test, so the saved pointer has to go back before the end, or the
    // game would keep one to a dead object.
    gameLocal.renderWorld = &world;
    gameLocal.frameMsec = FRAME_MSEC;
    g_recordPlayback.SetInteger(1);
    for (int i = 0; i < 40; i++) Frame(hxVec3(float(i), 0, 1));
    g_recordPlayback.SetInteger(0);
    Frame(hxVec3(0, 0, 0));

    // About 0.6 s of path: steps of 16 ms, or 32 ms with a multiplier of 2.
    for (const int multiplier : {1, 2}) {
        world.calls.clear();
        g_showPlayback.SetInteger(multiplier);
        GameEditLocal()->DrawCurrentPlayback();
        int arrows = 0;
        // Counts the calls whose text begins with "arrow"; other drawing does not matter here.
        for (const std::string& call : world.calls) arrows += call.rfind("arrow", 0) == 0 ? 1 : 0;
        const int end = int(decls->PlaybackByIndex(0, true)->duration * 1000.0f + 0.5f);
        // One arrow for each step that starts before end - 16 ms, rounded up. With an end of 600
        // ms that is 584 / 16, so 37 arrows, and 584 / 32, so 19, for a multiplier of 2.
        EXPECT_EQ(arrows, (end - FRAME_MSEC + FRAME_MSEC * multiplier - 1) / (FRAME_MSEC * multiplier)) << multiplier;
        EXPECT_GT(arrows, 0);
    }
    // The fixture's TearDown does not reset this cvar, so the test does it itself.
    g_showPlayback.SetInteger(0);
    gameLocal.renderWorld = savedWorld;
}
