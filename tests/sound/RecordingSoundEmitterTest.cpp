// The game tests' recording emitters: handed out and freed by index per world, recording where
// they are and what each channel plays.
#include "tests/support/RecordingSoundEmitter.h"

#include "sound/SoundShader.h"

#include <gtest/gtest.h>

namespace {

// Takes one emitter table through allocation, lookup and release in two worlds, then drives a
// surviving emitter through a position update, starts and stops, and reads the record back from
// its public members. The order counts: index a is freed and reused first, while b stays live, so
// the later lookup of b still finds its emitter.
TEST(RecordingSoundEmitterTest, EmittersAreIndexedPerWorldAndRecordTheirChannels) {
    hxRecordingEmitterTable table;
    EXPECT_EQ(table.ForIndex(1, 0), nullptr);   // index 0 is never an emitter
    const int a = table.Alloc(1);
    const int b = table.Alloc(1);
    const int other = table.Alloc(2);
    EXPECT_GT(a, 0);
    EXPECT_NE(a, b);
    // Worlds keep their own numbers.
    EXPECT_NE(table.ForIndex(2, other), nullptr);
    EXPECT_EQ(table.ForIndex(2, b), nullptr);
    table.Free(1, a);
    EXPECT_EQ(table.ForIndex(1, a), nullptr);
    EXPECT_EQ(table.Alloc(1), a);   // the freed index comes back first
    EXPECT_EQ(table.NumLive(1), 2);
    // Freeing an index that names no emitter must change nothing, since the lookup of b just below
    // relies on an intact table.
    for (int bad : {-3, 0, 1000}) {
        EXPECT_EQ(table.ForIndex(1, bad), nullptr);
        table.Free(1, bad);
    }

    hxRecordingSoundEmitter* emitter = table.ForIndex(1, b);
    ASSERT_NE(emitter, nullptr);
    hxSoundShader hum;
    hxSoundShader buzz;
    hxSoundParms parms;
    parms.volume = 0.5f;
    emitter->UpdateEmitter(hxVec3(1, 2, 3), hxVec3(0, 0, 1), 33, &parms);
    EXPECT_EQ(emitter->origin, hxVec3(1, 2, 3));
    EXPECT_EQ(emitter->listenerId, 33);
    EXPECT_EQ(emitter->parms.volume, 0.5f);
    EXPECT_FALSE(emitter->IsChannelPlaying(SND_CHANNEL_ANY));
    // A null shader starts nothing: the call returns 0, the channel stays silent, and the final
    // count of 2 leaves this attempt out.
    EXPECT_EQ(emitter->StartSound(nullptr, 1, 0.0f, 0), 0);
    EXPECT_FALSE(emitter->IsChannelPlaying(1));
    emitter->StartSound(&hum, 1, 0.25f, SSF_LOOPING);
    emitter->StartSound(&buzz, 2, 0.75f, 0);
    EXPECT_TRUE(emitter->IsChannelPlaying(1));
    EXPECT_EQ(emitter->channels[1], &hum);
    EXPECT_EQ(emitter->diversities[1], 0.25f);
    EXPECT_EQ(emitter->startFlags[1], SSF_LOOPING);
    EXPECT_EQ(emitter->diversities[2], 0.75f);
    EXPECT_TRUE(emitter->IsChannelPlaying(SND_CHANNEL_ANY));
    emitter->StopSound(1);
    EXPECT_FALSE(emitter->IsChannelPlaying(1));
    EXPECT_TRUE(emitter->IsChannelPlaying(2));
    emitter->StopSound(SND_CHANNEL_ANY);
    EXPECT_FALSE(emitter->IsChannelPlaying(SND_CHANNEL_ANY));
    // Stopping channels does not lower the count of starts.
    EXPECT_EQ(emitter->starts, 2);
}

}  // namespace
