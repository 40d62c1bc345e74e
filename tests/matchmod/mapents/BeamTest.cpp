// Beams: linking to the first target that is a beam and the error when none is, the end beam
// that never shows yet keeps its source aimed, the last of two sources linked, the width key,
// hiding once the target is gone, and the snapshot record.
#include "baselib/msg/BitMsg.h"
#include "baselib/msg/DeltaBitMsg.h"
#include "framework/files/File.h"
#include "matchmod/mapents/Beam.h"
#include "tests/matchmod/SavedBytes.h"
#include "tests/matchmod/mapents/TriggerFixture.h"

#include <string>
#include <vector>

namespace {

class BeamTest : public TriggerFixture {
protected:
    // Spawns a beam and resolves its targets at once, so a target has to exist before the beam
    // that names it; otherwise ResolveTargets() must be called again later. The link itself waits
    // for a queued event, which is why the tests call hxEvent::ServiceEvents() after making their
    // beams. A null from Make() is passed on to the caller.
    hxBeam* Beam(const char* name, const char* origin, const Pairs& keys = {}) {
        Pairs all = {{"name", name}, {"origin", origin}};
        all.insert(all.end(), keys.begin(), keys.end());
        auto* beam = Make<hxBeam>(all);
        if (beam != nullptr) beam->ResolveTargets();
        return beam;
    }
    // Reads the end point from the three consecutive shader parameters that start at PARM_END_X.
    // They hold a world position, not an offset from the beam.
    static hxVec3 End(const hxBeam* beam) {
        const float* p = beam->renderEntity.shaderParms;
        return hxVec3(p[hxBeam::PARM_END_X], p[hxBeam::PARM_END_X + 1], p[hxBeam::PARM_END_X + 2]);
    }
    static void Activate(hxEntity* e) { e->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(nullptr)); }
};

TEST_F(BeamTest, ABeamShowsAimedAtItsTargetAndTheEndBeamStaysHidden) {
    hxBeam* end = Beam("end", "100 0 50");
    hxBeam* start = Beam("start", "0 0 50", {{"target", "end"}});
    // The beam stays hidden until its link event has run, since before that it has nothing to aim
    // at.
    EXPECT_TRUE(start->IsConcealed());
    hxEvent::ServiceEvents();
    EXPECT_FALSE(start->IsConcealed());
    EXPECT_TRUE(end->IsConcealed());
    EXPECT_EQ(start->targetBeam.GetEntity(), end);
    EXPECT_EQ(end->sourceBeam.GetEntity(), start);
    EXPECT_EQ(End(start), hxVec3(100.0f, 0.0f, 50.0f));
    // The end beam's update keeps its source on it as it moves.
    end->physics->PlaceOrigin(hxVec3(120.0f, 30.0f, 40.0f), -1);
    // Only the end beam is updated here. It reaches its source through sourceBeam and rewrites
    // that beam's end point, so the start beam follows without an update of its own.
    end->FrameUpdate();
    EXPECT_EQ(End(start), hxVec3(120.0f, 30.0f, 40.0f));
    EXPECT_TRUE(end->IsConcealed());
    // Activation toggles the visible one.
    Activate(start);
    EXPECT_TRUE(start->IsConcealed());
    Activate(start);
    EXPECT_FALSE(start->IsConcealed());
}

TEST_F(BeamTest, TheLinkTakesTheFirstBeamTargetAndWithoutOneEndsTheMap) {
    // An ordinary entity, not a beam: a target that the link has to pass over in "mixed" and that
    // leaves "wrong" with nothing to link to.
    Witness("plain", "0 0 0");
    hxBeam* end = Beam("end", "100 0 50");
    hxBeam* mixed = Beam("mixed", "0 0 50", {{"target", "plain"}, {"target2", "end"}});
    hxBeam* lonely = Beam("lonely", "0 50 50");
    hxBeam* wrong = Beam("wrong", "0 90 50", {{"target", "plain"}});
    // The queued link of "wrong" would throw out of ServiceEvents() and end the test early. It is
    // cancelled here, and LinkTarget() is called directly below, where the exception is expected.
    hxEvent::CancelEvents(wrong);
    hxEvent::ServiceEvents();
    EXPECT_EQ(mixed->targetBeam.GetEntity(), end);
    // No targets at all: hidden and no error.
    EXPECT_TRUE(lonely->IsConcealed());
    EXPECT_TRUE(TestCommon().errors.empty());
    EXPECT_THROW(wrong->LinkTarget(), hxException);
    ASSERT_FALSE(TestCommon().errors.empty());
    EXPECT_NE(TestCommon().errors.back().find("Could not find valid beam target for 'wrong'"), std::string::npos);
}

TEST_F(BeamTest, TwoBeamsOnOneEndLeaveTheLastLinkedAsItsSource) {
    hxBeam* end = Beam("end", "100 0 50");
    hxBeam* first = Beam("first", "0 0 50", {{"target", "end"}});
    hxBeam* second = Beam("second", "0 40 50", {{"target", "end"}});
    hxEvent::ServiceEvents();
    // An end beam has room for one source. Both links write it, and the second beam's link runs
    // last.
    EXPECT_EQ(end->sourceBeam.GetEntity(), second);
    end->physics->PlaceOrigin(hxVec3(200.0f, 0.0f, 50.0f), -1);
    end->FrameUpdate();
    EXPECT_EQ(End(second), hxVec3(200.0f, 0.0f, 50.0f));
    // The end beam updates just the source it remembers, so the first beam keeps the point it was
    // given when it linked.
    EXPECT_EQ(End(first), hxVec3(100.0f, 0.0f, 50.0f));
}

TEST_F(BeamTest, StartOffAndTheWidthKey) {
    const struct {
        const char* name;
        Pairs keys;
        bool hidden;
        float width;
    } cases[] = {
        // Without "width" the render entity's own parameter stands.
        {"no width key", {{"shaderParm11", "3"}}, false, 3.0f},
        {"width 0", {{"shaderParm11", "3"}, {"width", "0"}}, false, 0.0f},
        {"width 6, start_off", {{"width", "6"}, {"start_off", "1"}}, true, 6.0f},
    };
    Beam("end", "100 0 50");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy, since the rows are const and every beam here also needs the target key.
        Pairs keys = c.keys;
        keys.emplace_back("target", "end");
        hxBeam* beam = Beam("b", "0 0 50", keys);
        hxEvent::ServiceEvents();
        EXPECT_EQ(beam->IsConcealed(), c.hidden);
        EXPECT_EQ(beam->renderEntity.shaderParms[hxBeam::PARM_WIDTH], c.width);
        // The name "b" is used again by the next row, so this beam goes first.
        delete beam;
    }
}

TEST_F(BeamTest, ABeamWhoseTargetIsGoneHidesAndACycleIsWalkedOnce) {
    hxBeam* a = Beam("a", "0 0 50", {{"target", "b"}});
    hxBeam* b = Beam("b", "100 0 50", {{"target", "a"}});
    // Beam "b" did not exist when "a" first resolved its targets, so "a" has to look again before
    // the link events run.
    a->ResolveTargets();
    hxEvent::ServiceEvents();
    // Each beam is both source and target of the other. Both updates must return instead of
    // following the links round and round, and leave each beam aimed at the other's origin.
    a->FrameUpdate();
    b->FrameUpdate();
    EXPECT_EQ(End(a), hxVec3(100.0f, 0.0f, 50.0f));
    EXPECT_EQ(End(b), hxVec3(0.0f, 0.0f, 50.0f));
    // The handle in "a" then yields no entity, which the next update answers by hiding the beam.
    delete b;
    a->FrameUpdate();
    EXPECT_TRUE(a->IsConcealed());
    // Shown again, it hides at its next update.
    Activate(a);
    EXPECT_FALSE(a->IsConcealed());
    a->FrameUpdate();
    EXPECT_TRUE(a->IsConcealed());
}

TEST_F(BeamTest, TheSnapshotCarriesTheEndPointAndColourAndTheSaveBothHandles) {
    hxBeam* end = Beam("end", "100 20 50");
    hxBeam* server = Beam("server", "0 0 50", {{"target", "end"}});
    hxEvent::ServiceEvents();
    server->AssignColorVec4(hxVec4(1.0f, 0.0f, 0.0f, 1.0f));
    // Has no target, so its end point can come only from the snapshot.
    hxBeam* client = Beam("client", "0 0 50");
    uint8_t baseBytes[512];
    uint8_t deltaBytes[512];
    hxBitMsg newBase, delta;
    newBase.Init(baseBytes, sizeof(baseBytes));
    newBase.BeginWriting();
    delta.Init(deltaBytes, sizeof(deltaBytes));
    delta.BeginWriting();
    hxDeltaBitMsg writer;
    writer.Init(nullptr, &newBase, &delta, nullptr);
    server->PackSnapshot(writer);
    delta.BeginReading();
    hxDeltaBitMsg reader;
    reader.Init(nullptr, nullptr, nullptr, &delta);
    client->UnpackSnapshot(reader);
    EXPECT_EQ(End(client), hxVec3(100.0f, 20.0f, 50.0f));
    // The tolerance is one step of an 8-bit colour channel.
    EXPECT_NEAR(client->ColorVec4().x, 1.0f, 1.0f / 255.0f);
    EXPECT_NEAR(client->ColorVec4().y, 0.0f, 1.0f / 255.0f);
    // Visibility is not part of the record.
    EXPECT_TRUE(client->IsConcealed());

    // The qualified call picks hxBeam's own Save() without virtual dispatch. Taking away the size
    // of an empty save leaves 8 bytes, 4 for each of the two handles.
    const std::vector<uint8_t> bytes = Saved([&](hxSaveGame& save) { server->hxBeam::Save(&save); });
    ASSERT_EQ(bytes.size() - Saved([](hxSaveGame&) {}).size(), 8u);
    auto* restored = new hxBeam;
    hxFile_Memory file("save");
    file.SetData(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
    hxRestoreGame restore(&file);
    restored->hxBeam::Restore(&restore);
    EXPECT_EQ(restored->targetBeam.GetEntity(), end);
    // Nothing targets the server beam, so its source handle is empty, and an empty handle must
    // come back empty.
    EXPECT_EQ(restored->sourceBeam.GetEntity(), nullptr);
    // Made with plain new and never spawned, so the test frees it itself.
    delete restored;
}

}  // namespace
