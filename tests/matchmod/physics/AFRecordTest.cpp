// The figure's two persistent forms: the snapshot, exact in its raw floats and dropped whole when
// the sender had other bodies, and the save record, which restores only into the same figure.
#include "baselib/math/Math.h"
#include "baselib/math/Quat.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/physics/AFConstraint.h"
#include "matchmod/physics/Physics_AF.h"
#include "matchmod/physics/SnapshotBits.h"
#include "tests/matchmod/physics/ClipFixture.h"
#include "tests/matchmod/physics/SavedRecord.h"
#include "tests/matchmod/physics/SnapshotPipe.h"
#include "tests/support/AFFigures.h"

#include <memory>
#include <string>
#include <vector>

namespace {

// Checks both persistent forms by writing a figure built in code and reading it into a second one,
// then comparing the two. The fixture builds chains of any length, so a test can make sender and
// receiver alike or make them differ in a single respect. Raw floats are compared by their bits,
// because == cannot tell -0 from 0, while velocities are compared with what their shorter packed
// form leaves of them. The refusal tests also read the logged warnings and errors, so they clear
// the log just before the call they check.
uint32_t Raw(float f) { return hxMath::FloatRawBits(f); }

// Sends a value through the snapshot's short velocity format and back. The result is what a
// receiver can hold at best, so tests may compare it with == instead of a tolerance.
float Packed(float v) {
    return hxMath::BitsToFloat(hxMath::FloatToBits(v, AF_VELOCITY_EXPONENT_BITS, AF_VELOCITY_MANTISSA_BITS),
                               AF_VELOCITY_EXPONENT_BITS, AF_VELOCITY_MANTISSA_BITS);
}

}  // namespace

class AFRecordTest : public ClipFixture {
protected:
    void SetUp() override {
        ClipFixture::SetUp();
        LoadWorld({{hxVec3(-256, -256, -16), hxVec3(256, 256, 0)}});
        owner = Spawn<hxEntity>({{"name", "ragdoll"}});
        owner->AssignClipWorld(0);
        // Whatever loading and spawning logged is dropped, so a test counts only its own messages.
        TestCommon().Clear();
    }
    void TearDown() override {
        // The figures refer to the owner and the clip world, so they go before the base fixture is
        // taken down.
        figures.clear();
        ClipFixture::TearDown();
    }
    // A chain of boxes along x, joined by ball-and-socket joints (a hinge as the last when asked).
    hxPhysics_AF& Figure(int bodyCount, const char* lastJoint = "joint", bool hingeLast = false) {
        auto figure = std::make_unique<hxPhysics_AF>();
        figure->SetOwnerEntity(owner);
        figure->AssignClipMask(CONTENTS_SOLID);
        for (int i = 0; i < bodyCount; i++) {
            const std::string name = "body" + std::to_string(i);
            // Centres 10 apart with a half size of 4 leave a gap of 2 between neighbours, and at z
            // = 32 the undersides are 28 above the floor.
            figure->AddBody(BoxBody(name.c_str(), hxVec3(10.0f * float(i), 0, 32), 4.0f));
        }
        for (int i = 1; i < bodyCount; i++) {
            // Only the last joint takes the caller's name. Three bodies give "joint1" and "joint";
            // two bodies give the single joint "joint".
            const std::string name = i + 1 == bodyCount ? std::string(lastJoint) : "joint" + std::to_string(i);
            hxAFBody* b1 = figure->GetBody(i);
            hxAFBody* b2 = figure->GetBody(i - 1);
            if (hingeLast && i + 1 == bodyCount) {
                auto* hinge = new hxAFConstraint_Hinge(name.c_str(), b1, b2);
                figure->AddConstraint(hinge);
                // Halfway between the two centres: for i = 1 the anchor is at x = 5, between the
                // bodies at 0 and 10.
                hinge->SetAnchor(hxVec3(10.0f * float(i) - 5.0f, 0, 32));
            } else {
                auto* joint = new hxAFConstraint_BallAndSocketJoint(name.c_str(), b1, b2);
                figure->AddConstraint(joint);
                joint->SetAnchor(hxVec3(10.0f * float(i) - 5.0f, 0, 32));
            }
        }
        figure->RelinkAllBodies();
        // The vector holds pointers, so a reference returned earlier stays valid when a later call
        // makes the vector grow. The tests keep sender and receiver side by side this way.
        figures.push_back(std::move(figure));
        return *figures.back();
    }

    hxEntity* owner = nullptr;
    std::vector<std::unique_ptr<hxPhysics_AF>> figures;
};

TEST_F(AFRecordTest, ASnapshotCarriesRawFloatsExactly) {
    hxPhysics_AF& sender = Figure(2);
    hxPhysics_AF& receiver = Figure(2);
    // Below the smallest normal float, about 1.2e-38, so a path that flushes small values to zero
    // would show.
    const float denormal = 1e-40f;
    hxAFFigureState& state = sender.FigureState();
    state.restTime = 1234;
    state.noMoveTime = denormal;
    state.activeTime = -0.0f;
    state.pushVelocity = hxVec6(1, -2, 0.5f, 0, 100, -3);
    hxAFBody* a = sender.GetBody(0);
    hxAFBody* b = sender.GetBody(1);
    a->current->worldOrigin = hxVec3(-0.0f, denormal, 1e30f);
    b->current->worldOrigin = hxVec3(1e-30f, -1e30f, 0.1f);
    a->current->worldAxis = hxRotation(hxVec3(0, 0, 0), hxVec3(0, 0, 1), 30).ToMat3();
    a->current->spatialVelocity = hxVec6(12.25f, -3, 0, 0.75f, 1000, -7);

    SnapshotRoundTrip(sender, receiver);

    const hxAFFigureState& got = receiver.CurrentFigureState();
    EXPECT_EQ(got.restTime, 1234);
    EXPECT_EQ(Raw(got.noMoveTime), Raw(denormal));
    EXPECT_EQ(Raw(got.activeTime), Raw(-0.0f));
    for (int k = 0; k < 6; k++) EXPECT_EQ(got.pushVelocity[k], Packed(state.pushVelocity[k])) << k;
    for (int i = 0; i < 2; i++) {
        const hxAFBodyState& from = *sender.GetBody(i)->current;
        const hxAFBodyState& to = *receiver.GetBody(i)->current;
        for (int k = 0; k < 3; k++) EXPECT_EQ(Raw(to.worldOrigin[k]), Raw(from.worldOrigin[k])) << i << " " << k;
        // The rotation travels as a compact quaternion, so the expected matrix is the sender's
        // after the same conversion, not the sender's own.
        EXPECT_EQ(to.worldAxis, from.worldAxis.ToCompactQuat().ToMat3()) << i;
        for (int k = 0; k < 6; k++) EXPECT_EQ(to.spatialVelocity[k], Packed(from.spatialVelocity[k])) << i << " " << k;
    }
    // The receiver's clip models follow its bodies.
    EXPECT_EQ(receiver.GetBody(1)->clipModel->origin, receiver.GetBody(1)->current->worldOrigin);
}

TEST_F(AFRecordTest, ASnapshotOfAnotherBodyCountIsDroppedWholeWithOneWarning) {
    developer.SetInteger(1);
    // One body fewer and one more than the receiver's three.
    for (int senderBodies : {2, 4}) {
        hxPhysics_AF& sender = Figure(senderBodies);
        sender.FigureState().restTime = 77;
        // Every sender body leaves its built place, so even one body applied from the dropped
        // snapshot would show below.
        for (int i = 0; i < senderBodies; i++) sender.GetBody(i)->current->worldOrigin = hxVec3(1, 2, 3);
        hxPhysics_AF& receiver = Figure(3);
        TestCommon().Clear();
        for (int n = 0; n < 2; n++) {
            // The message is read to its end: a field after the figure's still reads right.
            SnapshotPipe pipe;
            sender.PackSnapshot(pipe.Writer());
            // A marker right behind the figure's bits. If unpacking stopped early or read too far,
            // these 12 bits would come back shifted.
            pipe.Writer().WriteBits(0x5a5, 12);
            hxDeltaBitMsg& reader = pipe.Reader();
            receiver.UnpackSnapshot(reader);
            EXPECT_EQ(reader.ReadBits(12), 0x5a5) << senderBodies;
        }
        // Still the -1 of a figure not at rest, not the sender's 77.
        EXPECT_EQ(receiver.CurrentFigureState().restTime, -1) << senderBodies;
        for (int i = 0; i < 3; i++) {
            EXPECT_EQ(receiver.GetBody(i)->current->worldOrigin, hxVec3(10.0f * float(i), 0, 32)) << senderBodies;
        }
        // Two snapshots were dropped, but the receiver warns only for the first.
        EXPECT_EQ(TestCommon().warnings.size(), 1u) << senderBodies;
    }
    // The cvar is global. The checks above are all EXPECT, so a failed one still reaches this
    // reset.
    developer.SetInteger(0);
}

TEST_F(AFRecordTest, SaveRestoreSaveGivesTheSameBytes) {
    hxPhysics_AF& original = Figure(3, "joint", true);
    original.AssignNoMoveTolerances(2, 3, 4);
    original.AssignTimeScaleRamp(10, 12);
    original.FigureState().restTime = 500;
    original.FigureState().pushVelocity = hxVec6(1, 2, 3, 4, 5, 6);
    original.GetBody(1)->current->spatialVelocity = hxVec6(0, 0, -50, 1, 0, 0);
    original.GetBody(2)->current->worldOrigin = hxVec3(20, 1, 30);
    original.StashState();
    // The flag is cleared before both saves, because Restore sets it on the copy; the two records
    // then start from the same state.
    original.changed = false;
    const std::vector<uint8_t> bytes = SavedRecord([&](hxSaveGame& save) { original.Save(&save); });

    // Same bodies and joints but default tolerances, ramp and positions, so whatever matches later
    // came from the record.
    hxPhysics_AF& copy = Figure(3, "joint", true);
    copy.changed = false;
    ASSERT_TRUE(RestoredRecord(bytes, [&](hxRestoreGame& restore) { copy.Restore(&restore); }));
    EXPECT_TRUE(copy.IsChanged());
    EXPECT_TRUE(copy.IsResting());
    EXPECT_EQ(copy.RestSinceTime(), 500);
    EXPECT_EQ(copy.GetBody(2)->current->worldOrigin, hxVec3(20, 1, 30));
    EXPECT_EQ(copy.GetBody(2)->clipModel->origin, hxVec3(20, 1, 30));
    copy.changed = false;
    // Comparing whole records also covers what is not checked one by one above, such as the
    // tolerances and the time scale ramp.
    EXPECT_EQ(SavedRecord([&](hxSaveGame& save) { copy.Save(&save); }), bytes);
}

TEST_F(AFRecordTest, ARestoreIntoAnotherFigureIsAnErrorNamingTheEntity) {
    hxPhysics_AF& original = Figure(3, "joint", true);
    const std::vector<uint8_t> bytes = SavedRecord([&](hxSaveGame& save) { original.Save(&save); });

    struct Case {
        const char* what;
        int bodies;
        const char* lastJoint;
        bool hingeLast;
        const char* message;
    };
    // Each case differs from the saved figure in one respect. Constraints count from 0, so
    // constraint 1 is the last joint of three bodies; the message gives the recorded name,
    // 'joint', even where the figure has 'elbow'.
    const Case cases[] = {
        {"more bodies", 4, "joint", true, "was saved with 3 bodies but has 4"},
        {"fewer bodies", 2, "joint", true, "was saved with 3 bodies but has 2"},
        {"another kind", 3, "joint", false, "constraint 1 is 'joint'"},
        {"another name", 3, "elbow", true, "constraint 1 is 'joint'"},
    };
    for (const Case& c : cases) {
        hxPhysics_AF& other = Figure(c.bodies, c.lastJoint, c.hingeLast);
        TestCommon().Clear();
        EXPECT_FALSE(RestoredRecord(bytes, [&](hxRestoreGame& restore) { other.Restore(&restore); })) << c.what;
        // Must stop the test here, since back() on an empty list is undefined.
        ASSERT_FALSE(TestCommon().errors.empty()) << c.what;
        EXPECT_NE(TestCommon().errors.back().find("entity 'ragdoll'"), std::string::npos) << TestCommon().errors.back();
        EXPECT_NE(TestCommon().errors.back().find(c.message), std::string::npos) << TestCommon().errors.back();
    }

    // Cut short anywhere: refused, nothing read past the end.
    for (size_t keep : {size_t(0), size_t(3), bytes.size() / 2, bytes.size() - 1}) {
        // The figure matches the record, so only the missing bytes can cause the refusal. It is
        // built anew for each length, so nothing a failed restore left behind reaches the next
        // one.
        hxPhysics_AF& copy = Figure(3, "joint", true);
        const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + std::ptrdiff_t(keep));
        EXPECT_FALSE(RestoredRecord(cut, [&](hxRestoreGame& restore) { copy.Restore(&restore); })) << keep;
    }
}
