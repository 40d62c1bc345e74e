// The sound world in saves and demos: the record's layout around emitters, a restore moving the
// times by the gap, a sound resumed by name, and the records that end a load.
#include "sound/SoundSystemLocal.h"

#include "baselib/Lib.h"
#include "framework/files/DemoFile.h"
#include "framework/files/File.h"
#include "tests/sound/TestShader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Bytes of the record before the emitter count: listener origin, axis, then four int32.
constexpr int HEADER_BYTES = 12 + 36 + 4 * 4;
// One channel record: in use, trigger time, parameters, five words, two volumes, six gains,
// the fade's four words and the frequency shift's three.
constexpr int CHANNEL_BYTES = 1 + 4 + 40 + 5 * 4 + 2 * 4 + 6 * 4 + 4 * 4 + 3 * 4;
// An emitter block up to its channel list.
constexpr int EMITTER_BYTES = 4 + 12 + 4 + 40 + 4 + 4 + 8 * CHANNEL_BYTES + 4 + 1 + 4 + 4 + 1 + 4 + 4 + 12;

// Finds the test's shaders by name, as the declaration manager would.
class ShaderDecls final : public hxNullDeclManager {
public:
    // Bare pointers to shaders that live in a test's body, so a lookup is valid only while that
    // body runs.
    std::vector<TestShader*> shaders;
    const hxSoundShader* FindSound(const char* name, bool) override {
        for (TestShader* s : shaders)
            if (s->base.name == name) return &s->shader;
        return nullptr;
    }
};

// Copies the bytes instead of casting the pointer, because the single-byte fields in a record
// leave later integers at unaligned offsets.
int32_t IntAt(const char* bytes, int offset) {
    int32_t v = 0;
    std::memcpy(&v, bytes + offset, 4);
    return v;
}

// Runs the global sound system on a forced clock, so that the times in a record and the shift
// after a restore can be checked exactly.
class SoundWorldSaveTest : public SoundFilesTest {
protected:
    void SetUp() override {
        SoundFilesTest::SetUp();
        world.forcedSoundTime = 100000;
        world.Init();
        // Emitters outlive a system's restart; these tests count them from none.
        world.emitters.DeleteAll();
        world.isInitialized = true;
        world.shutdown = false;
        world.pauseTime = -1;
        declManager = &decls;
    }
    void TearDown() override {
        // The demo file is a local of the test. If a failed ASSERT ends that test while recording,
        // this pointer is left over, and it must be gone before Shutdown runs.
        world.demoWriteFile = nullptr;
        world.Shutdown();
        // Ends the forced clock, so that later tests on the same global system don't inherit it.
        world.forcedSoundTime = -1;
        world.pauseTime = -1;
        SoundFilesTest::TearDown();
    }
    hxSoundEmitterLocal* Emitter(int index) { return static_cast<hxSoundEmitterLocal*>(world.EmitterForIndex(1, index)); }
    // The error the call raised, "" when none.
    template <typename F>
    std::string ErrorOf(F call) {
        TestCommon().Clear();
        try {
            call();
        } catch (const hxException&) {
            // An error arrives as an exception, with its message kept by the test's common object.
            // The last message is returned, or a marker if something was thrown without one.
            return TestCommon().errors.empty() ? "<thrown>" : TestCommon().errors.back();
        }
        return "";
    }
    hxSoundSystemLocal& world = soundSystemLocal;
    ShaderDecls decls;
};

TEST_F(SoundWorldSaveTest, EmittersInUseAreWrittenBetweenEndMarks) {
    const int a = world.AllocSoundEmitter(1);
    const int b = world.AllocSoundEmitter(1);
    const int c = world.AllocSoundEmitter(1);
    // Handed-out numbers start at 1, since emitter 0 is already there.
    ASSERT_EQ(a, 1);
    ASSERT_EQ(c, 3);
    // Frees the middle emitter, so the record must pass over number 2 without renumbering number
    // 3.
    world.FreeSoundEmitter(1, b, true);
    hxFile_Memory file("save");
    world.SaveSoundWorld(1, &file);
    const char* bytes = file.GetDataPtr();
    // The header is 64 bytes and an emitter block 1102, so the length is 64 + 4 + 2 * 1102 + 12 =
    // 2284. The last 12 bytes are one end mark for each channel list and one for the free emitter.
    ASSERT_EQ(file.Length(), HEADER_BYTES + 4 + 2 * EMITTER_BYTES + 3 * 4);
    EXPECT_EQ(IntAt(bytes, HEADER_BYTES - 4), 100000);   // the record's sound time
    // The count covers numbers 0 to 3, including emitter 0, which has no block, and the free
    // emitter 2.
    EXPECT_EQ(IntAt(bytes, HEADER_BYTES), 4);
    int at = HEADER_BYTES + 4;
    EXPECT_EQ(IntAt(bytes, at), 1);
    at += EMITTER_BYTES;
    EXPECT_EQ(IntAt(bytes, at), -1);   // emitter 1's channel list is empty
    EXPECT_EQ(IntAt(bytes, at + 4), -1);   // emitter 2 is free
    EXPECT_EQ(IntAt(bytes, at + 8), 3);
    EXPECT_EQ(IntAt(bytes, at + 8 + EMITTER_BYTES), -1);
}

TEST_F(SoundWorldSaveTest, RestoreMidSoundResumesItLaterByTheGap) {
    TestShader hum("hum", {200000}, SSF_LOOPING);
    decls.shaders.push_back(&hum);
    hxSoundEmitterLocal* e = Emitter(world.AllocSoundEmitter(1));
    // The flag keeps a looping sound from starting at a random point, which would make the times
    // below unpredictable.
    e->StartSound(&hum.shader, 3, 0.0f, SSF_NO_RANDOMSTART);
    e->FadeSound(3, -6.0f, 1.0f);
    const hxSoundChannel& before = e->channels[0];
    ASSERT_TRUE(before.triggerState);
    // The reference above looks into the live channel, which the restore will write over, so both
    // times are copied out first.
    const int trigger = before.trigger44kHzTime;
    const int fadeStart = before.channelFade.fadeStart44kHz;
    hxFile_Memory file("save");
    world.SaveSoundWorld(1, &file);

    // The sound is saved at 100000 and restored at 150000. Stored times move by the difference of
    // 50000, so the distance from the trigger to now is the same as at the save.
    world.forcedSoundTime = 150000;
    file.Rewind();
    world.ReadFromSaveGame(1, &file);
    // A restore leaves the world paused at the current time.
    EXPECT_EQ(world.pauseTime, 150000);
    const hxSoundChannel& after = Emitter(1)->channels[0];
    EXPECT_TRUE(after.triggerState);
    EXPECT_EQ(after.trigger44kHzTime, trigger + 50000);
    EXPECT_EQ(after.channelFade.fadeStart44kHz, fadeStart + 50000);
    EXPECT_EQ(after.soundShader, &hum.shader);
    EXPECT_EQ(after.triggerChannel, 3);
    EXPECT_NE(after.decoder, nullptr);
    EXPECT_TRUE(after.triggered);
    // The stream takes up where the sound stood when it was saved, not at its beginning.
    EXPECT_EQ(after.openalStreamingOffset, 100000 - trigger);
    EXPECT_TRUE(Emitter(1)->playing);
}

TEST_F(SoundWorldSaveTest, RecordsThatDoNotMatchEndTheLoad) {
    hxFile_Memory good("save");
    world.AllocSoundEmitter(1);
    TestShader hum("hum", {1000});
    decls.shaders.push_back(&hum);
    Emitter(1)->StartSound(&hum.shader, 1, 0.0f, 0);
    world.SaveSoundWorld(1, &good);
    const std::string bytes(good.GetDataPtr(), static_cast<size_t>(good.Length()));
    const int listAt = HEADER_BYTES + 4 + EMITTER_BYTES;
    // Confirms that the computed offset, 64 + 4 + 1102 = 1170, really is the start of the channel
    // list. The patches below rely on it.
    ASSERT_EQ(IntAt(bytes.data(), listAt), 0);   // channel 0 is named

    // Returns a copy of the good record with one integer replaced, so each case differs from a
    // loadable save in a single place.
    auto patched = [&](int offset, int32_t value) {
        std::string b = bytes;
        std::memcpy(b.data() + offset, &value, 4);
        return b;
    };
    const struct {
        std::string record;
        const char* error;
    } cases[] = {
        {patched(HEADER_BYTES, 1 << 30), "index mismatch"},   // more emitters than the save holds
        {patched(HEADER_BYTES + 4, 2), "index mismatch"},
        {patched(listAt, 8), "channel > SOUND_MAX_CHANNELS"},
        {patched(listAt + 4, 100000), "record ends early"},   // a name past any bound
        {bytes.substr(0, bytes.size() - 6), "record ends early"},
    };
    for (const auto& k : cases) {
        hxFile_Memory f("bad");
        f.SetData(k.record.data(), static_cast<int>(k.record.size()));
        const int before = world.EmitterCount();
        const std::string error = ErrorOf([&] { world.ReadFromSaveGame(1, &f); });
        EXPECT_NE(error.find(k.error), std::string::npos) << k.error << " gave '" << error << "'";
        // This picks out the record with the huge count. That one must be refused before the
        // emitter list grows, while the others may fail after some emitters have been read.
        if (IntAt(k.record.data(), HEADER_BYTES) > 4) {
            EXPECT_EQ(world.EmitterCount(), before);   // refused before anything was appended
        }
    }
}

TEST_F(SoundWorldSaveTest, TimesFarApartWrapAsTheClockDoes) {
    TestShader hum("hum", {200000}, SSF_LOOPING);
    decls.shaders.push_back(&hum);
    hxSoundEmitterLocal* e = Emitter(world.AllocSoundEmitter(1));
    e->StartSound(&hum.shader, 1, 0.0f, SSF_NO_RANDOMSTART);
    const int trigger = e->channels[0].trigger44kHzTime;
    hxFile_Memory good("save");
    world.SaveSoundWorld(1, &good);
    std::string bytes(good.GetDataPtr(), static_cast<size_t>(good.Length()));
    // The gap to the present time of 100000 is 2147583000, just more than a signed 32-bit integer
    // can hold.
    const int32_t farAway = -2147483000;
    // The sound time is the last integer of the header, right before the emitter count.
    std::memcpy(bytes.data() + HEADER_BYTES - 4, &farAway, 4);
    hxFile_Memory f("far");
    f.SetData(bytes.data(), static_cast<int>(bytes.size()));
    EXPECT_EQ(ErrorOf([&] { world.ReadFromSaveGame(1, &f); }), "");
    // Unsigned arithmetic wraps by definition, where the signed subtraction would overflow. The
    // restored time is compared the same way.
    const uint32_t delta = uint32_t(100000) - uint32_t(farAway);
    EXPECT_EQ(uint32_t(Emitter(1)->channels[0].trigger44kHzTime), uint32_t(trigger) + delta);
}

TEST_F(SoundWorldSaveTest, DemoRecordsPlayBack) {
    TestShader hum("hum", {100000}, SSF_LOOPING);
    decls.shaders.push_back(&hum);
    hxDemoFile out;
    ASSERT_TRUE(out.OpenForWriting("demos/sound.demo"));
    world.StartSoundDemoRecording(1, &out);
    const int index = world.AllocSoundEmitter(1);
    Emitter(index)->StartSound(&hum.shader, 2, 0.0f, 0);
    Emitter(index)->StopSound(2);
    // The local sounds' world-0 emitter is no demo's: it writes nothing.
    hxSoundEmitterLocal* local = world.AllocLocalSoundEmitter(0);
    ASSERT_NE(local, nullptr);
    local->StartSound(&hum.shader, 1, 0.0f, 0);
    local->StopSound(1);
    world.FreeSoundEmitter(0, local->index, false);   // nor is its free
    world.StopSoundDemoRecording(1);
    out.Close();

    // Restarts the system without emitters, so that playback has to create the recorded one
    // itself.
    world.Shutdown();
    world.Init();
    world.emitters.DeleteAll();
    world.isInitialized = true;
    hxDemoFile in;
    ASSERT_TRUE(in.OpenForReading("demos/sound.demo"));
    // The commands in the order recorded: 0 opens the recording, 2 allocates, 5 starts the sound
    // and 7 stops it.
    const uint8_t expected[] = {0, 2, 5, 7};
    for (uint8_t command : expected) {
        uint8_t kind = 0;
        ASSERT_EQ(in.ReadUnsignedChar(kind), 1);
        // The leading byte that marks a sound record is read here by the caller.
        // ProcessDemoCommand reads the command byte that follows, so the list above sets how many
        // records are expected.
        ASSERT_EQ(kind, 2);
        if (command == 7) {
            // Checked before the stop is processed, while the start just played back still holds.
            EXPECT_TRUE(Emitter(index)->IsChannelPlaying(2));
        }
        EXPECT_EQ(ErrorOf([&] { world.ProcessDemoCommand(1, &in); }), "") << int(command);
    }
    uint8_t extra = 0;
    EXPECT_EQ(in.ReadUnsignedChar(extra), 0) << "a record after the world's own: " << int(extra);
    EXPECT_EQ(world.EmitterCount(), index + 1);
    EXPECT_FALSE(Emitter(index)->IsChannelPlaying(2));
    in.Close();
}

TEST_F(SoundWorldSaveTest, DemoEmitterNumbersAreChecked) {
    world.AllocSoundEmitter(1);   // emitters 0 and 1
    // A record of command 2 with index 0, then with the count.
    for (int32_t index : {0, 2}) {
        hxDemoFile out;
        ASSERT_TRUE(out.OpenForWriting("demos/alloc.demo"));
        // No leading kind byte is written, because ProcessDemoCommand starts reading at the
        // command.
        out.WriteUnsignedChar(2);
        out.WriteInt(index);
        out.Close();
        hxDemoFile in;
        ASSERT_TRUE(in.OpenForReading("demos/alloc.demo"));
        const int before = world.EmitterCount();
        const std::string error = ErrorOf([&] { world.ProcessDemoCommand(1, &in); });
        if (index == 0) {
            EXPECT_NE(error.find("bad emitter number"), std::string::npos) << error;
            EXPECT_EQ(world.EmitterCount(), before);
        } else {
            EXPECT_EQ(error, "");
            EXPECT_EQ(world.EmitterCount(), before + 1);
            EXPECT_EQ(Emitter(2)->removeStatus, 0);
        }
        in.Close();
    }
}

}  // namespace
