// The projectile's launch record on the wire and the client's copy built from it: the record's
// widths, the owner, the line a plain client draws, re-aiming, and the ends of the flight.
#include "baselib/msg/BitMsg.h"
#include "baselib/msg/DeltaBitMsg.h"
#include "tests/matchmod/weapon/ProjectileFixture.h"
#include "tests/support/TestRenderModel.h"

#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// One record through delta messages: written against an optional base, read against the same.
class RecordPipe {
public:
    // The four byte buffers are allocated once at 256 bytes and each message is laid over its own.
    // The writer starts with no base, so fields go out at full width into delta, while newBase
    // keeps the same values for a later writing to compare against.
    RecordPipe() : deltaBytes(256), baseBytes(256), newBaseBytes(256), readBaseBytes(256) {
        delta.Init(deltaBytes.data(), int32_t(deltaBytes.size()));
        base.Init(baseBytes.data(), int32_t(baseBytes.size()));
        newBase.Init(newBaseBytes.data(), int32_t(newBaseBytes.size()));
        readBase.Init(readBaseBytes.data(), int32_t(readBaseBytes.size()));
        delta.BeginWriting();
        newBase.BeginWriting();
        writer.Init(nullptr, &newBase, &delta, nullptr);
    }
    hxDeltaBitMsg& Writer() { return writer; }
    // What was written becomes the base of a second writing.
    hxDeltaBitMsg& WriterAgainstLast() {
        // The order matters: the first record is copied out of newBase, and its length read,
        // before newBase is rewound below. The bit count is rounded up to whole bytes, so 161 bits
        // become (161 + 7) / 8 = 21 bytes.
        baseBytes = newBaseBytes;
        base.Init(baseBytes.data(), int32_t(baseBytes.size()));
        base.BeginWriting();
        base.WriteData(newBaseBytes.data(), (newBase.GetNumBitsWritten() + 7) / 8);
        base.BeginReading();
        // Rewinding delta makes Bits() count the second writing alone, not the sum of both.
        delta.BeginWriting();
        newBase.BeginWriting();
        writer.Init(&base, &newBase, &delta, nullptr);
        return writer;
    }
    // The reader gets no base, so it suits a record written through Writer(), not one written
    // through WriterAgainstLast().
    hxDeltaBitMsg& Reader() {
        readBase.BeginWriting();
        delta.BeginReading();
        reader.Init(nullptr, &readBase, nullptr, &delta);
        return reader;
    }
    int Bits() const { return delta.GetNumBitsWritten(); }

private:
    std::vector<uint8_t> deltaBytes, baseBytes, newBaseBytes, readBaseBytes;
    hxBitMsg delta, base, newBase, readBase;
    hxDeltaBitMsg writer, reader;
};

// The default client of 32 is the lowest number that means no owner, so a record that names no
// client launches unowned.
struct Record {
    int32_t state;
    int32_t time = 0;
    hxVec3 origin{0.0f, 0.0f, 0.0f};
    hxVec3 dir{1.0f, 0.0f, 0.0f};
    int32_t client = 32;
};

// Server and client projectiles live side by side in the one gameLocal, so a test plays both ends
// and carries the record between them by hand.
class ProjectileNetworkTest : public ProjectileFixture {
protected:
    void SetUp() override {
        ProjectileFixture::SetUp();
        // With no world gravity the expected positions are plain speed times time. This has to
        // follow the base SetUp, and the test that needs gravity sets its own.
        gameLocal.gravity = hxVec3(0, 0, 0);
    }
    // A record as a server writes it, field by field, read into the client's projectile.
    void Receive(hxProjectile* p, const Record& r) {
        RecordPipe pipe;
        hxDeltaBitMsg& w = pipe.Writer();
        // The order and widths must match what UnpackSnapshot reads, since nothing in the stream
        // names a field. Three bits hold 0 to 7, which leaves room for tests to send states past
        // the last one.
        w.WriteBits(r.state, 3);
        if (r.state >= hxProjectile::Launched) {
            w.WriteBits(r.time, 32);
            // The float's bits are sent unchanged, so the origin arrives exact and can be compared
            // with ==. The direction below is packed into 24 bits and needs a tolerance.
            w.WriteBits(std::bit_cast<int32_t>(r.origin.x), 32);
            w.WriteBits(std::bit_cast<int32_t>(r.origin.y), 32);
            w.WriteBits(std::bit_cast<int32_t>(r.origin.z), 32);
            w.WriteBits(hxBitMsg::PackDirection(r.dir, 24), 24);
            w.WriteBits(r.client, 6);
        }
        p->UnpackSnapshot(pipe.Reader());
    }
    // A client's copy, as the snapshot reader spawns it: hidden until launched.
    hxProjectile* ClientCopy(bool predicted, std::vector<std::pair<std::string, std::string>> pairs = {}) {
        // Both settings are global and outlast this call, so a server projectile is made before
        // the first client copy. The caller deletes the returned projectile.
        gameLocal.isClient = true;
        g_predictedProjectiles.SetInteger(predicted ? 1 : 0);
        return MakeProjectile(std::move(pairs));
    }
    const hxVec3 start{0.0f, 0.0f, 64.0f};
};

TEST_F(ProjectileNetworkTest, TheRecordIsTheStateAloneUntilLaunchedAndABitAFieldOnceKnown) {
    hxProjectile* server = MakeProjectile();
    server->PrepareToLaunch(nullptr, start, hxVec3(1, 0, 0), nullptr, nullptr);
    RecordPipe prepared;
    server->PackSnapshot(prepared.Writer());
    // Prepared but not launched, the record ends after the three state bits.
    EXPECT_EQ(prepared.Bits(), 3);
    hxProjectile* client = ClientCopy(false);
    client->UnpackSnapshot(prepared.Reader());
    EXPECT_EQ(client->flightState, hxProjectile::Spawned);
    EXPECT_TRUE(client->IsConcealed());

    server->Launch(start, hxVec3(1, 0, 0), hxVec3(0, 0, 0), 0.0f, 1.0f);
    RecordPipe launched;
    server->PackSnapshot(launched.Writer());
    // The sum is 161 bits, with no changed flags because there is no base to differ from.
    EXPECT_EQ(launched.Bits(), 3 + 32 + 3 * 32 + 24 + 6);
    // Against the same record every field is one unchanged bit.
    server->PackSnapshot(launched.WriterAgainstLast());
    // One bit each for state, time, the three origin components, direction and client: 1 + 1 + 3 +
    // 1 + 1 = 7.
    EXPECT_EQ(launched.Bits(), 7);
    delete client;
    delete server;
}

TEST_F(ProjectileNetworkTest, TheOwnerTravelsAsAClientNumberBelow32) {
    Floor();
    hxPlayer* shooter = SpawnPlayer(hxVec3(0, 0, 0.25f), 3);
    ASSERT_NE(shooter, nullptr);
    ASSERT_EQ(shooter->entityNumber, 3);
    hxProjectile* server = Fire({}, start, hxVec3(0, 1, 0), shooter);
    RecordPipe pipe;
    server->PackSnapshot(pipe.Writer());
    hxProjectile* client = ClientCopy(true);
    client->UnpackSnapshot(pipe.Reader());
    EXPECT_EQ(client->flightState, hxProjectile::Launched);
    EXPECT_EQ(client->OwnerEntity(), shooter);
    EXPECT_EQ(client->launchTime, server->launchTime);
    EXPECT_EQ(client->launchOrigin, server->launchOrigin);
    // The direction went through the 24-bit packing, so it is compared by distance, unlike the
    // time and origin above.
    EXPECT_NEAR((client->launchDir - hxVec3(0, 1, 0)).Length(), 0.0f, 0.01f);
    EXPECT_FALSE(client->IsConcealed());

    // 32 and above, or a number that is no player, launch without an owner.
    for (int number : {32, 63, 5}) {
        // 32 is the first number past the players and 63 the largest that six bits hold. 5 is in
        // the player range, but the one player spawned here has number 3.
        SCOPED_TRACE(number);
        hxProjectile* other = ClientCopy(true);
        Receive(other, {hxProjectile::Launched, gameLocal.gameTime, start, hxVec3(0, 1, 0), number});
        EXPECT_EQ(other->flightState, hxProjectile::Launched);
        EXPECT_EQ(other->OwnerEntity(), nullptr);
        delete other;
    }
    delete client;
    delete server;
}

TEST_F(ProjectileNetworkTest, APlainClientDrawsTheLaunchLineWhateverItsPhysics) {
    gameLocal.gravity = hxVec3(0, 0, -800);
    hxProjectile* p = ClientCopy(false, {{"speed", "1000"}, {"gravity", "800"}});
    const int launch = gameLocal.gameTime;
    // 250 ms at 1000 units per second puts the copy 250 units along y. Height must stay at 64
    // although both the world and the projectile have gravity.
    gameLocal.gameTime = launch + 250;
    Receive(p, {hxProjectile::Launched, launch, start, hxVec3(0, 1, 0)});
    EXPECT_EQ(p->flightState, hxProjectile::Launched);
    const hxVec3 drawn = p->flightPhysics.OriginOf(0);
    // The direction arrives packed in 24 bits, a little short of unit length.
    EXPECT_NEAR((drawn - (start + hxVec3(0, 250, 0))).Length(), 0.0f, 1.0f);
    // Measured along the copy's own unpacked direction the packing error drops out, so the
    // tolerance can be a hundred times tighter.
    EXPECT_NEAR((drawn - (start + p->launchDir * 250.0f)).Length(), 0.0f, 1e-2f);
    // A predicted frame of a copy with nothing to draw does nothing; with a model it puts it on
    // the line again, and its flight runs one frame on from there.
    gameLocal.previousTime = launch + 484;
    gameLocal.gameTime = launch + 500;
    p->PredictOnClient();
    // Time has moved on by 250 ms, yet without a model the position stays where the record put it.
    EXPECT_NEAR(p->flightPhysics.OriginOf(0).y, drawn.y, 1e-3f);
    hxTestRenderModel model;
    p->renderEntity.model = &model;
    p->PredictOnClient();
    // The line at 500 ms gives 500 units, and the frame from 484 to 500 ms adds 16 more, hence
    // 516.
    EXPECT_NEAR(p->flightPhysics.OriginOf(0).y, 516.0f * p->launchDir.y, 0.5f);
    // The model is a local of this test, so the projectile lets go of it before being deleted.
    p->renderEntity.model = nullptr;
    delete p;
}

TEST_F(ProjectileNetworkTest, ANewLaunchTimeReaimsAPredictedCopy) {
    hxProjectile* p = ClientCopy(true);
    const int launch = gameLocal.gameTime;
    // Receiving the record 16 ms after the launch lets the copy catch up: at 400 units per second
    // it should already be about 6.4 units ahead of start.
    gameLocal.gameTime = launch + 16;
    Receive(p, {hxProjectile::Launched, launch, start, hxVec3(1, 0, 0)});
    ASSERT_EQ(p->flightState, hxProjectile::Launched);
    EXPECT_GT(p->flightPhysics.OriginOf(0).x, start.x);

    // The server turned it at a trigger: a new origin, direction and time.
    gameLocal.gameTime = launch + 200;
    const hxVec3 turnedAt(40.0f, 0.0f, 96.0f);
    Receive(p, {hxProjectile::Launched, launch + 100, turnedAt, hxVec3(0, 1, 0)});
    EXPECT_EQ(p->launchTime, launch + 100);
    // The new launch is 100 ms old when it arrives, so the copy belongs 400 * 0.1 = 40 units along
    // the new direction, at (40, 40, 96). Counting from the old launch time would give 80.
    const hxVec3 expected = turnedAt + hxVec3(0, 400.0f * 0.1f, 0);
    EXPECT_NEAR((p->flightPhysics.OriginOf(0) - expected).Length(), 0.0f, 0.5f);
    EXPECT_NEAR(p->flightPhysics.LinearVelocityOf(0).y, 400.0f, 1.0f);
    delete p;
}

TEST_F(ProjectileNetworkTest, TheEndsOfAFlight) {
    struct Case {
        const char* what;
        bool predicted;
        int32_t before;   // the client's state when the record comes
        int32_t state;    // the record's
        int32_t after;
        bool concealed;
    } cases[] = {
        {"plain client told of an explosion", false, hxProjectile::Launched, hxProjectile::Exploded,
         hxProjectile::Exploded, true},
        {"plain client told of a fizzle", false, hxProjectile::Launched, hxProjectile::Fizzled, hxProjectile::Exploded,
         true},
        {"plain client ignores a predicted explosion", false, hxProjectile::Launched, hxProjectile::ExplodedPredicted,
         hxProjectile::Launched, false},
        {"predicted client already exploded it", true, hxProjectile::ExplodedPredicted, hxProjectile::Exploded,
         hxProjectile::ExplodedPredicted, true},
        // Its own explosion plays now, marked as the client's.
        {"predicted client missed the explosion", true, hxProjectile::Launched, hxProjectile::Exploded,
         hxProjectile::ExplodedPredicted, true},
        {"a state past the last is ignored", false, hxProjectile::Launched, 6, hxProjectile::Launched, false},
        {"so by a predicted client", true, hxProjectile::Launched, 7, hxProjectile::Launched, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hxProjectile* p = ClientCopy(c.predicted);
        const int launch = gameLocal.gameTime;
        Receive(p, {hxProjectile::Launched, launch, start, hxVec3(0, 1, 0)});
        ASSERT_EQ(p->flightState, hxProjectile::Launched);
        // This state is reached by letting the client explode its own copy, not by a record, as
        // happens when prediction runs ahead of the server.
        if (c.before == hxProjectile::ExplodedPredicted) {
            p->Explode(nullptr, false, nullptr, "snd_explode");
            ASSERT_EQ(p->flightState, hxProjectile::ExplodedPredicted);
        }
        // Time, origin and direction all differ from the first record, so anything taken from a
        // record that should be ignored would show.
        Receive(p, {c.state, launch + 48, start + hxVec3(0, 0, 50), hxVec3(1, 0, 0)});
        EXPECT_EQ(p->flightState, c.after);
        EXPECT_EQ(p->IsConcealed(), c.concealed);
        // An unknown state must discard the whole record, not just the state, so the launch fields
        // keep their first values.
        if (c.state > hxProjectile::ExplodedPredicted) {
            EXPECT_EQ(p->launchTime, launch);
            EXPECT_EQ(p->launchOrigin, start);
        }
        delete p;
    }
}

TEST_F(ProjectileNetworkTest, ALaunchTimeFarFromNowStaysFinite) {
    for (bool predicted : {false, true}) {
        // At these extremes the difference from the current time may not fit in 32 bits, and a
        // position computed from it must still be finite.
        for (int32_t time : {INT32_MIN, INT32_MAX}) {
            SCOPED_TRACE(testing::Message() << predicted << " " << time);
            hxProjectile* p = ClientCopy(predicted);
            Receive(p, {hxProjectile::Launched, time, start, hxVec3(0, 1, 0)});
            // Flipping the lowest bit gives a neighbouring time without overflow: INT32_MAX
            // becomes INT32_MAX - 1 and INT32_MIN becomes INT32_MIN + 1. The copy is already
            // launched, so this second record exercises the re-aiming as well.
            Receive(p, {hxProjectile::Launched, time ^ 1, start, hxVec3(0, 1, 0)});
            EXPECT_EQ(p->launchTime, time ^ 1);
            EXPECT_TRUE(std::isfinite(p->flightPhysics.OriginOf(0).y));
            delete p;
        }
    }
}

TEST_F(ProjectileNetworkTest, LeavingTheSnapshotDeletesTheCopy) {
    hxProjectile* p = ClientCopy(false);
    // The call answers true but leaves the object alive, so the test still deletes it.
    EXPECT_TRUE(p->OnSnapshotStale());
    delete p;
}

}  // namespace
