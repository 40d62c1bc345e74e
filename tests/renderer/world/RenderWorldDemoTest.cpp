// The render world's entity record of render demos: its layout value by value (the maximum
// corner of the bounds first, pointers as presence words), reading it back into a definition,
// and the counts a damaged record is refused for.
#include "baselib/Exception.h"
#include "framework/files/DemoFile.h"
#include "framework/session/Session.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/model/Model.h"
#include "renderer/model/ModelManager.h"
#include "renderer/world/RenderWorldLocal.h"
#include "renderer/world/VertexCache.h"
#include "renderer/world/ViewDef.h"
#include "renderer/world/ViewEntities.h"
#include "gui/UserInterfaceLocal.h"
#include "tests/renderer/model/ModelTestSupport.h"
#include "tests/support/RecordingDemoSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Fixture shared by the tests in this document. Its tests fill or adjust parms, write it through
// world into a demo file, and read it back through in. SetUp gives the fields values that differ
// from one another and mostly from zero, so a field written in the wrong place or skipped shows up
// as a wrong value.
class RenderWorldDemoTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        renderModelManager->Init();
        parms.entityNum = 12;
        parms.bodyId = 3;
        // The minimum corner comes first here, while the record holds the maximum first, so the
        // two orders can be told apart: (-8, -8, 0) and (8, 8, 64) share no component.
        parms.bounds = hxBounds(hxVec3(-8, -8, 0), hxVec3(8, 8, 64));
        parms.viewSelectors[1] = 5;
        // The top bit is set, so the mask goes negative when it passes through the demo's signed
        // 32-bit int; it must come back with the same bits.
        parms.hideSurfaceMask = 0x80000001u;
        parms.origin = hxVec3(1, 2, 3);
        parms.selector = -1;
        parms.shaderParms[3] = 0.5f;
        parms.modelDepthOffset = 0.25f;
        parms.noShadow = true;
        parms.last = 9;
    }
    void TearDown() override {
        // The world goes before the model manager shuts down, because its definitions may still
        // point at models. Tests that free their own model reset the world earlier, and resetting
        // the empty pointer again does nothing.
        world.reset();
        renderModelManager->Shutdown();
        ModelTest::TearDown();
    }
    // Writes the record and opens the file again for reading; the record's byte count.
    int WriteAndReopen(int handle) {
        // The EXPECT macros are used here because gtest's ASSERT macros return without a value and
        // so don't compile in a function returning int. A failed open is therefore reported, but
        // the function still runs on.
        hxDemoFile out;
        EXPECT_TRUE(out.OpenForWriting("demos/entity.demo"));
        // The category is chosen before the record is written, so StatBytes(6) counts the record
        // alone. The count is taken before the file is closed.
        out.SetStatCategory(6);
        world->WriteRenderEntity(&out, handle, parms);
        const int bytes = out.StatBytes(6);
        // Closing comes before the reopening below, since both use the same path.
        out.Close();
        EXPECT_TRUE(in.OpenForReading("demos/entity.demo"));
        return bytes;
    }

    // Built with the fixture object, before SetUp has initialised the model manager. It is held by
    // pointer so that a test or TearDown can destroy it at a chosen moment instead of with the
    // fixture.
    std::unique_ptr<hxRenderWorldLocal> world = std::make_unique<hxRenderWorldLocal>();
    hxRenderEntityParms parms;
    hxDemoFile in;
};

// The byte count adds up from the reads below. Ints: 4 up to the body id, 2 for the callback, 4
// selectors, 1 mask, 4 materials and skin, 1 sound reference, 4 GUIs and remote view, 2 for
// joints, 2 near the end, 24 in all. Floats: 6 for bounds, 3 for origin, 9 for the matrix, 12
// shader parameters and 2 single values, 32 in all. With one byte for each bool that gives 96 +
// 128 + 4 = 228 bytes.
TEST_F(RenderWorldDemoTest, TheEntityRecordIsItsFieldsInOrder) {
    // 24 ints, 32 floats and 4 bools, no names: no model, material, skin or joints.
    EXPECT_EQ(WriteAndReopen(7), 24 * 4 + 32 * 4 + 4);
    // Both helpers read at the file's current position, so the order of the checks is the layout
    // under test: one field too many or too few shifts the reads after it. The -99 start value is
    // expected nowhere, so a read that leaves it untouched fails its check.
    auto readInt = [&] {
        int32_t v = -99;
        EXPECT_EQ(in.ReadInt(v), 4);
        return v;
    };
    auto readFloat = [&] {
        float v = -99.0f;
        EXPECT_EQ(in.ReadFloat(v), 4);
        return v;
    };
    EXPECT_EQ(readInt(), 7);     // handle
    EXPECT_EQ(readInt(), 0);     // no model
    EXPECT_EQ(readInt(), 12);
    EXPECT_EQ(readInt(), 3);
    const float bounds[6] = {8, 8, 64, -8, -8, 0};
    for (float b : bounds) EXPECT_EQ(readFloat(), b);
    EXPECT_EQ(readInt(), 0);     // callback
    EXPECT_EQ(readInt(), 0);     // its data
    const int selectors[4] = {0, 5, 0, 0};
    for (int s : selectors) EXPECT_EQ(readInt(), s);
    // Cast back to unsigned before comparing, since the int read from the file is negative.
    EXPECT_EQ(static_cast<uint32_t>(readInt()), 0x80000001u);
    EXPECT_EQ(readFloat(), 1.0f);
    EXPECT_EQ(readFloat(), 2.0f);
    EXPECT_EQ(readFloat(), 3.0f);
    // SetUp never sets these nine floats, so the identity matrix comes from the defaults of the
    // parameters.
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (float a : identity) EXPECT_EQ(readFloat(), a);
    for (int i = 0; i < 4; i++) EXPECT_EQ(readInt(), 0);   // materials and skin
    EXPECT_EQ(readInt(), -1);                               // the sound reference
    for (int i = 0; i < 12; i++) EXPECT_EQ(readFloat(), i == 3 ? 0.5f : 0.0f);
    for (int i = 0; i < 4; i++) EXPECT_EQ(readInt(), 0);   // GUIs and the remote view
    EXPECT_EQ(readInt(), 0);                                // joint count
    EXPECT_EQ(readInt(), 0);                                // joint word
    EXPECT_EQ(readFloat(), 0.25f);
    // noShadow is the only bool SetUp sets, so the single true value also fixes its place as
    // second of the four.
    const bool flags[4] = {false, true, false, false};
    for (bool f : flags) {
        // Starts as the opposite of the expected value, so a read that leaves it unchanged fails.
        bool v = !f;
        in.ReadBool(v);
        EXPECT_EQ(v, f);
    }
    EXPECT_EQ(readInt(), 0);
    EXPECT_EQ(readFloat(), 0.0f);
    // This is parms.last. A shift that the zeros before it would hide still shows here as
    // something other than 9.
    EXPECT_EQ(readInt(), 9);
}

TEST_F(RenderWorldDemoTest, AnEntityRecordReadsBackIntoItsDefinition) {
    // A pointer can't survive in the file, so getting the same model back shows that reading found
    // it again in the manager. It must be named by StartEmpty and registered before the record is
    // read.
    hxRenderModel* model = renderModelManager->AllocModel();
    model->StartEmpty("models/crate");
    renderModelManager->RegisterModel(model);
    parms.model = model;
    WriteAndReopen(4);
    // Nothing has created entity 4 in this world; reading the record makes the definition at the
    // handle stored in it.
    world->ReadRenderEntity(&in);
    const hxRenderEntityParms* back = world->GetRenderEntity(4);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->model, model);
    EXPECT_EQ(back->bounds, parms.bounds);
    EXPECT_EQ(back->hideSurfaceMask, 0x80000001u);
    EXPECT_EQ(back->origin, parms.origin);
    EXPECT_EQ(back->shaderParms[3], 0.5f);
    EXPECT_EQ(back->joints, nullptr);   // a joint count of 0 reads nothing
    EXPECT_TRUE(back->noShadow);
    EXPECT_EQ(back->last, 9);
    // The definition still points at the model, so the world is destroyed before the model is
    // unregistered and freed.
    world.reset();
    renderModelManager->UnregisterModel(model);
    renderModelManager->FreeModel(model);
}

TEST_F(RenderWorldDemoTest, AnEntitysGuisFollowItsRecordWithTheirState) {
    // The GUI manager must be running before the lookup, and it is shut down only after the world
    // whose definition refers to the GUI is gone.
    UiManagerLocal().Init();
    TestFileSystem().Put("guis/panel.gui", "windowDef Desktop { rect 0, 0, 640, 480 }");
    hxUserInterface* gui = uiManager->LookupGui("guis/panel.gui", true, true);
    ASSERT_NE(gui, nullptr);
    gui->SetStateText("door", "open");
    hxRenderModel* model = renderModelManager->AllocModel();
    model->StartEmpty("models/panel");
    renderModelManager->RegisterModel(model);
    parms.model = model;
    // Only the middle slot is filled. The checks on slots 0 and 1 then show that a GUI returns to
    // its own slot and isn't packed into the first free one.
    parms.guis[1] = gui;
    WriteAndReopen(2);
    // Changed after the record was written. The definition read back uses this same GUI object, so
    // \"open\" at the end can only have come from the state stored in the demo.
    gui->SetStateText("door", "shut");
    world->ReadRenderEntity(&in);
    const hxRenderEntityParms* back = world->GetRenderEntity(2);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->guis[0], nullptr);
    EXPECT_EQ(back->guis[1], gui);
    EXPECT_STREQ(gui->StateText("door"), "open");
    world.reset();
    renderModelManager->UnregisterModel(model);
    renderModelManager->FreeModel(model);
    UiManagerLocal().Shutdown();
}

// The writer takes these bad values as they are, and the reader has to refuse them. The handles
// lie on either side of the range, -1 and 10001; the third case has a valid handle but gives 5
// joints to an entity without a model, which has 0.
TEST_F(RenderWorldDemoTest, DamagedCountsAreRefusedBeforeAnythingIsMade) {
    const struct {
        int handle;
        int joints;
        const char* text;
    } cases[] = {{-1, 0, "ReadRenderEntity: index < 0"},
                 {10001, 0, "ReadRenderEntity: index 10001 > 10000"},
                 {2, 5, "ReadRenderEntity: 5 joints for a model of 0"}};
    hxJointMat joints[5] = {};
    for (const auto& c : cases) {
        // The pointer and the count change together, so a case with no joints also has no array.
        parms.joints = c.joints > 0 ? joints : nullptr;
        parms.numJoints = c.joints;
        WriteAndReopen(c.handle);
        try {
            world->ReadRenderEntity(&in);
            // Reached only when no exception was thrown, which means the damaged record was
            // accepted.
            ADD_FAILURE() << c.text;
        } catch (const hxException&) {
            // The exception is used only as a signal; its text is taken from the test's common
            // object. A substring is enough, so other text around the message doesn't matter.
            EXPECT_NE(std::string(TestCommon().LastErrorText()).find(c.text), std::string::npos)
                << TestCommon().LastErrorText();
        }
        // The same file object is opened again by the next case, so it is closed here.
        in.Close();
        // One world serves all three cases, so a count of 0 each time also shows that no earlier
        // refusal left a definition behind.
        EXPECT_EQ(world->NumEntityDefs(), 0);
    }
}

}  // namespace

namespace {

// Two rooms joined by a portal, for the portal state a demo carries.
const char kTwoRooms[] =
    "PROC 4 0 model { \"_area0\" 0 0 } model { \"_area1\" 0 0 }\n"
    "interAreaPortals { 2 1 4 0 1 ( 0 -8 0 ) ( 0 8 0 ) ( 0 8 8 ) ( 0 -8 8 ) }\n"
    "nodes { 1 ( 1 0 0 0 ) -1 -2 }\n";

// Adds playback command by command. Record writes a demo through a callback and leaves it open for
// reading in the inherited file object; each Play call then consumes one record from it. The two
// views and the sky time keep their values between calls, so a test can check them after several
// records.
class DemoPlaybackTest : public RenderWorldDemoTest {
protected:
    // Opens a demo holding the bytes written by the call.
    template <typename F>
    void Record(F&& write) {
        // An ASSERT that fails here leaves only Record, not the test that called it. If the file
        // can't be opened for writing, the callback isn't run.
        hxDemoFile out;
        ASSERT_TRUE(out.OpenForWriting("demos/play.demo"));
        write(out);
        out.Close();
        ASSERT_TRUE(in.OpenForReading("demos/play.demo"));
    }
    // Plays one render record (the stream byte first); the error text, or empty.
    std::string Play(hxRenderWorldLocal& target, bool* frameEnded = nullptr) {
        char stream = 0;
        // A stream with nothing left gives \"end\", which callers can tell from both the empty
        // string of a played record and the text of an error.
        if (in.ReadChar(stream) != 1) return "end";
        EXPECT_EQ(stream, 1);
        try {
            // PlayDemoCommand returns true when the record ended a frame. If it throws, frameEnded
            // keeps the caller's value, so callers set it to false beforehand.
            const bool ended = target.PlayDemoCommand(&in, &view, &skyView, &skyTime);
            if (frameEnded != nullptr) *frameEnded = ended;
        } catch (const hxException&) {
            return TestCommon().LastErrorText();
        }
        return "";
    }
    // Builds a load-map record by hand, so that a test can choose a version the world itself
    // wouldn't write. After the version come three ints, the name field and the time, 4500.
    void Header(hxDemoFile& out, int version, const std::string& name) {
        out.WriteChar(1);
        out.WriteChar(char(DC_LOADMAP));
        out.WriteInt(version);
        out.WriteInt(1);
        out.WriteInt(2);
        out.WriteInt(3);
        std::string bytes = name;
        // The name field has a fixed width. A short name such as \"maps/rooms\" is padded with
        // zeros to fill it, which also terminates it; without the padding the time that follows
        // would be read from the wrong place.
        bytes.resize(DEMO_MAP_NAME_BYTES, '\0');
        out.Write(bytes.data(), DEMO_MAP_NAME_BYTES);
        out.WriteInt(4500);
    }
    hxRenderViewParms view;
    hxRenderViewParms skyView;
    int skyTime = 0;
};

TEST_F(DemoPlaybackTest, AWorldPlaysBackToTheSameMapAndPortalStates) {
    TestFileSystem().Put("maps/rooms.proc", kTwoRooms);
    ASSERT_TRUE(world->InitFromMap("maps/rooms"));
    // Two bits are combined, so a playback that kept just one of them would fail. The test map has
    // a single portal, addressed by 1.
    world->SetPortalState(1, PS_BLOCK_VIEW | PS_BLOCK_AIR);
    Record([&](hxDemoFile& out) {
        // Gives two records here, the map and the portal's state. The first Play below loads the
        // map and the second sets the portal.
        world->WriteWorldToDemo(&out);
        out.WriteChar(1);
        out.WriteChar(char(DC_END_FRAME));
    });
    // A new world, so the map name, areas and portal state it shows come from playing the demo and
    // not from the world that recorded it.
    hxRenderWorldLocal played;
    EXPECT_EQ(Play(played), "");
    EXPECT_STREQ(played.MapName(), "maps/rooms");
    EXPECT_EQ(played.NumAreas(), 2);
    EXPECT_EQ(Play(played), "");
    EXPECT_EQ(played.GetPortalState(1), PS_BLOCK_VIEW | PS_BLOCK_AIR);
    bool ended = false;
    EXPECT_EQ(Play(played, &ended), "");
    EXPECT_TRUE(ended);
    EXPECT_EQ(Play(played), "end");
    // Called directly on the exhausted file, with no sky time to write to: it returns false and
    // doesn't throw.
    EXPECT_FALSE(played.PlayDemoCommand(&in, &view, &skyView, nullptr));
}

TEST_F(DemoPlaybackTest, TheLoadMapHeader) {
    // A name of 300 characters keeps its first 255.
    TestFileSystem().Put(std::string(300, 'm') + ".proc", kTwoRooms);
    // InitFromMap adds the extension, so the file stored above under 300 letters and \".proc\" is
    // the one it loads.
    ASSERT_TRUE(world->InitFromMap(std::string(300, 'm').c_str()));
    Record([&](hxDemoFile& out) { world->WriteDemoLoadMap(&out); });
    char stream = 0;
    char command = 0;
    in.ReadChar(stream);
    in.ReadChar(command);
    EXPECT_EQ(command, char(DC_LOADMAP));
    int32_t value = 0;
    // Steps over the version and the three sizes to reach the name.
    for (int i = 0; i < 4; i++) in.ReadInt(value);
    char name[DEMO_MAP_NAME_BYTES];
    // Filled with a letter that isn't in the name, so the zero found at index 255 must have been
    // read from the record.
    std::memset(name, 'x', sizeof(name));
    in.Read(name, DEMO_MAP_NAME_BYTES);
    EXPECT_EQ(std::string(name, 255), std::string(255, 'm'));
    EXPECT_EQ(name[255], '\0');
    in.Close();

    // Version 0 with any sizes loads and sets the view's time; version 1 is refused.
    TestFileSystem().Put("maps/rooms.proc", kTwoRooms);
    Record([&](hxDemoFile& out) {
        Header(out, 0, "maps/rooms");
        out.WriteChar(1);
        // A command byte that playback refuses. Nothing follows it in its record, so the next
        // header starts right after it and the third Play call still finds its stream byte.
        out.WriteChar(21);
        Header(out, 1, "maps/rooms");
    });
    hxRenderWorldLocal played;
    EXPECT_EQ(Play(played), "");
    EXPECT_EQ(played.NumAreas(), 2);
    // The 4500 that Header writes as the last int of its record.
    EXPECT_EQ(view.time, 4500);
    EXPECT_EQ(Play(played), "Bad token in demo stream");
    EXPECT_NE(Play(played).find("Demo version mismatch."), std::string::npos);
}

}  // namespace

namespace {

// The effect record: every parameter but the start time, by its type, read back into an effect
// definition; the record ends exactly where the next begins.
TEST_F(DemoPlaybackTest, AnEffectRecordPlaysBackIntoItsDefinition) {
    // Set on a local object and never added to the world, so the definition found after playback
    // can't be a leftover from recording.
    hxRenderEffectParms effect;
    effect.hideInViewId = 2;
    effect.showOnlyInViewId = 3;
    effect.ownerEntityId = 4;
    effect.origin = hxVec3(10, 20, 30);
    effect.auxVector = hxVec3(0, 0, -1);
    effect.endOrigin = hxVec3(40, 50, 60);
    effect.attenuation = 0.5f;
    effect.hasEndOrigin = true;
    effect.loop = true;
    effect.depthHackViewId = 7;
    effect.auxValue = 1.5f;
    effect.soundEmitter = 11;
    effect.shaderParms[6] = 0.75f;
    int bytes = 0;
    Record([&](hxDemoFile& out) {
        out.WriteChar(1);
        out.WriteChar(char(DC_EFFECTDEF));
        // Selected after the stream and command bytes, so those two aren't counted, and set back
        // to 0 before the next record. The count is then the payload alone: 28 + 128 + 4 = 160
        // bytes.
        out.SetStatCategory(15);
        world->WriteRenderEffect(&out, 3, effect);
        bytes = out.StatBytes(15);
        out.SetStatCategory(0);
        out.WriteChar(1);
        out.WriteChar(char(DC_END_FRAME));
    });
    // Seven ints, 32 floats and four bools; no name without a declaration.
    EXPECT_EQ(bytes, 7 * 4 + 32 * 4 + 4);
    // Plays into the same world that wrote the record. Writing took the parameters as an argument;
    // reading is what creates definition 3.
    EXPECT_EQ(Play(*world), "");
    const wzRenderEffectLocal* def = world->GetEffectDef(3);
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->parms.declEffect, nullptr);
    EXPECT_EQ(def->parms.hideInViewId, 2);
    EXPECT_EQ(def->parms.showOnlyInViewId, 3);
    EXPECT_EQ(def->parms.ownerEntityId, 4);
    EXPECT_EQ(def->parms.origin, effect.origin);
    EXPECT_EQ(def->parms.auxVector, effect.auxVector);
    EXPECT_EQ(def->parms.endOrigin, effect.endOrigin);
    EXPECT_EQ(def->parms.attenuation, 0.5f);
    EXPECT_TRUE(def->parms.hasEndOrigin);
    EXPECT_TRUE(def->parms.loop);
    // Left unset above, while the two bools before it are true, so flags read in the wrong order
    // would show.
    EXPECT_FALSE(def->parms.fromEffectEntity);
    EXPECT_EQ(def->parms.depthHackViewId, 7);
    EXPECT_EQ(def->parms.auxValue, 1.5f);
    EXPECT_EQ(def->parms.soundEmitter, 11);
    EXPECT_EQ(def->parms.shaderParms[6], 0.75f);
    bool ended = false;
    EXPECT_EQ(Play(*world, &ended), "");
    EXPECT_TRUE(ended);

    // Replaces the demo with one holding just a bad index. As with entities, -1 can be written and
    // is refused when read.
    Record([&](hxDemoFile& out) {
        out.WriteChar(1);
        out.WriteChar(char(DC_EFFECTDEF));
        world->WriteRenderEffect(&out, -1, effect);
    });
    EXPECT_NE(Play(*world).find("ReadRenderEffect: index < 0"), std::string::npos);
}

}  // namespace

namespace {

// The render system's GUI model record plays back into the demo's GUI model, and the records
// after it read on from where it ends.
TEST_F(DemoPlaybackTest, AGuiModelRecordPlaysBackIntoTheDemosGuiModel) {
    Record([&](hxDemoFile& out) {
        out.WriteChar(1);
        out.WriteChar(char(DC_GUI_MODEL));
        // A model with nothing in it still writes a record that playback must consume.
        hxGuiModel empty;
        empty.WriteToDemo(&out);
        out.WriteChar(1);
        out.WriteChar(char(DC_END_FRAME));
    });
    EXPECT_EQ(Play(*world), "");
    EXPECT_EQ(tr.demoGuiModel.Verts().Num(), 0);
    // The end of frame is the real proof that the GUI record was read in full: had the reader
    // stopped short or gone too far, Play would find the wrong stream or command byte here.
    bool ended = false;
    EXPECT_EQ(Play(*world, &ended), "");
    EXPECT_TRUE(ended);
}

// A model of the game's own making goes into the demo whole and comes back as a model of the
// playing world, registered with the manager; counts that cannot be a model end the playback.
TEST_F(DemoPlaybackTest, AModelRecordPlaysBackIntoAModelOfTheWorld) {
    // The record names its material, so the declaration has to exist for the reader to arrive at
    // the same material pointer.
    decls.Define("textures/made", "{ { blend add map _white } }");
    hxRenderModel* made = renderModelManager->AllocModel();
    made->StartEmpty("_made_by_game");
    hxModelSurface surface;
    surface.material = decls.FindMaterial("textures/made", false);
    surface.geometry = renderModelManager->NewSurfaceTriangles(3, 3);
    hxTriangleSurface* tri = surface.geometry;
    tri->numVerts = 3;
    tri->numIndexes = 3;
    for (int i = 0; i < 3; i++) {
        hxDrawVert& v = tri->verts[i];
        // Clears the members not assigned below, so no vertex goes into the demo with
        // indeterminate contents.
        std::memset(&v, 0, sizeof(v));
        v.position = hxVec3(float(i), float(2 * i), 1.0f);
        v.texCoords = hxVec2(0.5f * float(i), 1.0f);
        v.normal = hxVec3(0, 0, 1);
        v.tangents[0] = hxVec3(1, 0, 0);
        v.tangents[1] = hxVec3(0, 1, 0);
        v.color[0] = static_cast<uint8_t>(10 * i);
        v.color[3] = 255;
        // The indexes run 2, 1, 0, so a reader that merely counted upwards would be caught.
        tri->indexes[i] = 2 - i;
    }
    made->AppendSurface(surface);
    made->CompleteSurfaces();
    Record([&](hxDemoFile& out) {
        out.WriteChar(1);
        // SaveToDemo writes the command byte itself, so only the stream byte comes before it. The
        // hand-made record after it has to write its own command.
        made->SaveToDemo(&out);
        // A second record claiming a negative surface count.
        out.WriteChar(1);
        out.WriteChar(char(DC_DEFINE_MODEL));
        out.WriteIndexedString("_broken");
        out.WriteInt(-1);
    });
    hxRenderWorldLocal played;
    EXPECT_EQ(Play(played), "");
    // This world loaded no map, so the model from the demo is its only one.
    ASSERT_EQ(played.LocalModels().size(), 1u);
    const hxRenderModel* back = played.LocalModels()[0];
    EXPECT_STREQ(back->Name(), "_made_by_game");
    EXPECT_TRUE(renderModelManager->ContainsModel(const_cast<hxRenderModel*>(back)));
    ASSERT_EQ(back->SurfaceCount(), 1);
    EXPECT_EQ(back->SurfaceAt(0)->material, surface.material);
    const hxTriangleSurface* read = back->SurfaceAt(0)->geometry;
    // The counts are asserted before the loop uses them, so a short read ends the test instead of
    // indexing past the arrays.
    ASSERT_EQ(read->numVerts, 3);
    ASSERT_EQ(read->numIndexes, 3);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(read->indexes[i], 2 - i);
        EXPECT_EQ(read->verts[i].position, tri->verts[i].position);
        EXPECT_EQ(read->verts[i].texCoords, tri->verts[i].texCoords);
        EXPECT_EQ(read->verts[i].tangents[1], tri->verts[i].tangents[1]);
        EXPECT_EQ(read->verts[i].color[0], tri->verts[i].color[0]);
        EXPECT_EQ(read->verts[i].color[3], 255);
    }
    EXPECT_NE(Play(played).find("bad surface count -1"), std::string::npos);
    // This model was never registered, so freeing it is enough. The copy belongs to the playing
    // world, a local that is destroyed before TearDown shuts the manager down.
    renderModelManager->FreeModel(made);
}

// A count the record's data cannot fill ends the playback at the data's end, without taking the
// count's whole allocation first.
TEST_F(DemoPlaybackTest, AModelRecordCountingMoreThanItHoldsAllocatesNothing) {
    decls.Define("textures/made", "{ { blend add map _white } }");
    Record([&](hxDemoFile& out) {
        out.WriteChar(1);
        out.WriteChar(char(DC_DEFINE_MODEL));
        out.WriteIndexedString("_counted");
        out.WriteInt(1);
        out.WriteIndexedString("textures/made");
        // Claims 1048576 indexes, though just three ints, 12 bytes, follow before the data ends.
        out.WriteInt(1 << 20);
        for (int i = 0; i < 3; i++) out.WriteInt(i);
    });
    hxRenderWorldLocal played;
    EXPECT_NE(Play(played).find("3 indexes of 1048576 read"), std::string::npos);
    // The model was already listed and its surface added when reading failed. What is left behind
    // must agree with itself: an index count of 0 with a null array, not the claimed count over
    // missing data.
    ASSERT_EQ(played.LocalModels().size(), 1u);
    const hxRenderModel* model = played.LocalModels()[0];
    ASSERT_EQ(model->SurfaceCount(), 1);
    EXPECT_EQ(model->SurfaceAt(0)->geometry->numIndexes, 0);
    EXPECT_EQ(model->SurfaceAt(0)->geometry->indexes, nullptr);
}

}  // namespace

namespace {

// A world recorded over two frames plays back into a fresh world: the light made before the
// recording began, the entity made and moved during it (with the model the game built, which
// playback has only from the demo) and the views the scenes were rendered with.
class DemoRoundTripTest : public DemoPlaybackTest {
protected:
    void SetUp() override {
        DemoPlaybackTest::SetUp();
        // The crop, frame counter and session are globals shared with other tests, so their values
        // are kept here and put back in TearDown.
        savedCrop = tr.renderCrops[0];
        tr.renderCrops[0] = hxRenderCrop{0, 0, 640, 480};
        tr.currentRenderCrop = 0;
        savedFrame = tr.frameCount;
        vertexCache.Init();
        savedSession = session;
        // The recording session only learns its world here. Nothing is recorded until a test
        // installs it as the global session and gives it an open demo.
        recording.world = world.get();
        // The two rooms with a brush model of the map's own.
        TestFileSystem().Put("maps/rooms.proc", std::string(kTwoRooms) + "model { \"door\" 0 }\n");
        decls.Define("textures/made", "{ { blend add map _white } }");
    }
    void TearDown() override {
        // Restored first, because the recording session is a member of this fixture and the global
        // must not point at it afterwards. It also covers a test that left early on a failed
        // ASSERT.
        session = savedSession;
        R_ClearCommandChain();
        tr.renderCrops[0] = savedCrop;
        tr.frameCount = savedFrame;
        // The globals for the primary world and view are cleared before the base TearDown destroys
        // the world, so they aren't left pointing into it. The vertex cache shuts down last, after
        // the world and the model manager.
        tr.primaryWorld = nullptr;
        tr_primaryView = nullptr;
        DemoPlaybackTest::TearDown();
        vertexCache.Shutdown();
    }
    // One triangle, in a model built in memory as the game builds its own.
    hxRenderModel* MadeModel() {
        // The caller owns the result, which isn't registered with the manager, and must free it
        // once no entity definition uses it. Vertex 2 lies at (2, 4, 1), the position looked for
        // after playback.
        hxRenderModel* made = renderModelManager->AllocModel();
        made->StartEmpty("_made_by_game");
        hxModelSurface surface;
        surface.material = decls.FindMaterial("textures/made", false);
        surface.geometry = renderModelManager->NewSurfaceTriangles(3, 3);
        hxTriangleSurface* tri = surface.geometry;
        tri->numVerts = 3;
        tri->numIndexes = 3;
        for (int i = 0; i < 3; i++) {
            std::memset(&tri->verts[i], 0, sizeof(hxDrawVert));
            tri->verts[i].position = hxVec3(float(i), float(2 * i), 1.0f);
            tri->indexes[i] = i;
        }
        made->AppendSurface(surface);
        made->CompleteSurfaces();
        return made;
    }
    // Views differ only in x and time, which is how the tests tell which of them reached playback.
    // The size matches the crop set in SetUp.
    static hxRenderViewParms Scene(float x, int time) {
        hxRenderViewParms v;
        v.width = 640;
        v.height = 480;
        v.fovX = 90.0f;
        v.fovY = 74.0f;
        v.viewOrigin = hxVec3(x, 0.0f, 4.0f);
        v.time = time;
        v.shaderParms[2] = 0.5f;
        return v;
    }
    // Plays records up to the end of a frame; false when the demo ended first or an error came.
    bool PlayFrame(hxRenderWorldLocal& target) {
        // The limit keeps a demo without an end of frame from being played on and on. Running out
        // of data is a failure too, because Play then returns \"end\", which isn't empty.
        for (int i = 0; i < 64; i++) {
            bool ended = false;
            const std::string said = Play(target, &ended);
            if (!said.empty()) {
                ADD_FAILURE() << said;
                return false;
            }
            if (ended) return true;
        }
        return false;
    }
    void EndFrame(hxDemoFile& out) {
        out.WriteChar(1);
        out.WriteChar(char(DC_END_FRAME));
        // Drops the commands that rendering queued during the frame, so the next one starts with
        // an empty chain.
        R_ClearCommandChain();
    }

    hxRecordingDemoSession recording;
    hxSession* savedSession = nullptr;
    hxRenderCrop savedCrop{};
    int savedFrame = 0;
};

TEST_F(DemoRoundTripTest, ARecordedWorldPlaysBackItsDefinitionsAndViews) {
    ASSERT_TRUE(world->InitFromMap("maps/rooms"));
    hxRenderLightParms light;
    light.origin = hxVec3(0, 0, 32);
    light.pointLight = true;
    light.lightRadius = hxVec3(100, 100, 100);
    light.shaderParms[0] = 0.5f;
    // Made before the session is installed, so this call records nothing; the light reaches the
    // demo through WriteWorldToDemo.
    const int lightHandle = world->CreateLightDef(light);
    hxRenderModel* made = MadeModel();
    parms.model = made;
    int entityHandle = -1;
    int doorHandle = -1;
    session = &recording;
    Record([&](hxDemoFile& out) {
        // Must be set before the world is changed or rendered, since the session records into this
        // file.
        recording.demo = &out;
        world->WriteWorldToDemo(&out);
        // The counter moves on between the two frames, which the recorder relies on to tell them
        // apart: a model built in memory is written again in a new frame.
        tr.frameCount = 41;
        entityHandle = world->CreateEntityDef(parms);
        hxRenderEntityParms door;
        door.model = renderModelManager->LookupModel("door");
        doorHandle = world->CreateEntityDef(door);
        const hxRenderViewParms first = Scene(-4.0f, 1000);
        world->RenderScene(&first, 0x10);
        EndFrame(out);

        tr.frameCount = 42;
        parms.origin = hxVec3(5, 6, 7);
        world->UpdateEntityDef(entityHandle, parms);
        light.shaderParms[0] = 0.25f;
        world->UpdateLightDef(lightHandle, light);
        const hxRenderViewParms sky = Scene(-100.0f, 2000);
        // The view rendered with these flags comes back as the sky view and sets the sky time; the
        // ones rendered with 0x10 come back as the main view.
        world->RenderScene(&sky, 0x60);
        const hxRenderViewParms second = Scene(4.0f, 2000);
        world->RenderScene(&second, 0x10);
        const hxRenderViewParms mirror = Scene(50.0f, 2500);   // not the primary view: not recorded
        world->RenderScene(&mirror, 0x20);
        EndFrame(out);
        // The demo file is a local of Record and is gone after this callback returns, so the
        // session must not keep its address.
        recording.demo = nullptr;
    });
    session = savedSession;

    hxRenderWorldLocal played;
    ASSERT_TRUE(PlayFrame(played));
    EXPECT_STREQ(played.MapName(), "maps/rooms");
    const hxRenderLightParms* lightBack = played.GetRenderLight(lightHandle);
    ASSERT_NE(lightBack, nullptr);
    EXPECT_EQ(lightBack->origin, light.origin);
    EXPECT_EQ(lightBack->lightRadius, light.lightRadius);
    EXPECT_TRUE(lightBack->pointLight);
    // The value of the first frame. The light has since been changed to 0.25, so the literal is
    // compared and not the current parameters.
    EXPECT_EQ(lightBack->shaderParms[0], 0.5f);
    const hxRenderEntityParms* entityBack = played.GetRenderEntity(entityHandle);
    ASSERT_NE(entityBack, nullptr);
    // Also a literal, because parms.origin already holds the second frame's (5, 6, 7).
    EXPECT_EQ(entityBack->origin, hxVec3(1, 2, 3));
    EXPECT_EQ(entityBack->bounds, parms.bounds);
    EXPECT_EQ(entityBack->shaderParms[3], 0.5f);
    // The game's model came from the demo: the world's own (after the map's three), with its
    // triangle; the map's door model came with the map and is not in the demo.
    ASSERT_EQ(played.LocalModels().size(), 4u);
    // The map supplies indexes 0 to 2, its two areas and the door, so the model from the demo is
    // at index 3.
    EXPECT_EQ(entityBack->model, played.LocalModels()[3]);
    ASSERT_NE(played.GetRenderEntity(doorHandle), nullptr);
    EXPECT_EQ(played.GetRenderEntity(doorHandle)->model, played.LocalModels()[2]);
    EXPECT_STREQ(entityBack->model->Name(), "_made_by_game");
    ASSERT_EQ(entityBack->model->SurfaceCount(), 1);
    EXPECT_EQ(entityBack->model->SurfaceAt(0)->geometry->verts[2].position, hxVec3(2, 4, 1));
    EXPECT_EQ(view.time, 1000);
    EXPECT_EQ(view.viewOrigin, hxVec3(-4, 0, 4));
    EXPECT_EQ(view.fovY, 74.0f);
    EXPECT_EQ(view.shaderParms[2], 0.5f);
    // No sky view was recorded in the first frame, so the time is still at its initial 0.
    EXPECT_EQ(skyTime, 0);

    ASSERT_TRUE(PlayFrame(played));
    entityBack = played.GetRenderEntity(entityHandle);
    ASSERT_NE(entityBack, nullptr);
    EXPECT_EQ(entityBack->origin, hxVec3(5, 6, 7));
    // Built in memory, the model goes again with each frame's record of its entity.
    ASSERT_EQ(played.LocalModels().size(), 5u);
    EXPECT_EQ(entityBack->model, played.LocalModels()[4]);
    EXPECT_EQ(played.GetRenderLight(lightHandle)->shaderParms[0], 0.25f);
    // An x of 4 is the second view. Had the mirror view been recorded, x would be 50 and the time
    // 2500.
    EXPECT_EQ(view.viewOrigin, hxVec3(4, 0, 4));
    EXPECT_EQ(view.time, 2000);
    EXPECT_EQ(skyView.viewOrigin, hxVec3(-100, 0, 4));
    EXPECT_EQ(skyTime, 2000);   // the sky is drawn from now on
    EXPECT_EQ(Play(played), "end");

    // The definitions are released before the model they point at. The session was restored
    // earlier, so these calls aren't recorded.
    world->FreeEntityDef(entityHandle);
    world->FreeEntityDef(doorHandle);
    renderModelManager->FreeModel(made);
}

// Sets a parameter the fixture leaves at 0, so 0.75 after playback can only come from this
// callback having run while recording.
bool RaiseSecondParm(hxRenderEntityParms* p, const hxRenderViewParms*) {
    p->shaderParms[1] = 0.75f;
    return true;
}

// What a model callback makes when the world needs the entity is what playback shows.
TEST_F(DemoRoundTripTest, WhatAModelCallbackMakesIsRecorded) {
    ASSERT_TRUE(world->InitFromMap("maps/rooms"));
    hxRenderModel* made = MadeModel();
    parms.model = made;
    parms.callback = RaiseSecondParm;
    int handle = -1;
    session = &recording;
    Record([&](hxDemoFile& out) {
        recording.demo = &out;
        world->WriteWorldToDemo(&out);
        tr.frameCount = 7;
        handle = world->CreateEntityDef(parms);
        // Runs the callback by hand, as no scene is rendered here. It leads to the entity's second
        // record, which playback applies over the one from CreateEntityDef.
        R_IssueEntityDefCallback(world->EntityDef(handle));
        EndFrame(out);
        recording.demo = nullptr;
    });
    session = savedSession;
    hxRenderWorldLocal played;
    ASSERT_TRUE(PlayFrame(played));
    const hxRenderEntityParms* back = played.GetRenderEntity(handle);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->shaderParms[1], 0.75f);
    EXPECT_EQ(back->callback, nullptr);   // the game's, never played back
    // The model went once in the frame, with the first of the entity's two records.
    EXPECT_EQ(played.LocalModels().size(), 4u);
    world->FreeEntityDef(handle);
    renderModelManager->FreeModel(made);
}

}  // namespace

namespace {

using hxStatCounts = std::array<int, hxDemoFile::NUM_STAT_CATEGORIES>;

// Takes a snapshot of the running totals. The counters only give sums since the file was opened,
// so the cost of one record is the difference between two snapshots.
hxStatCounts StatCounts(const hxDemoFile& demo) {
    hxStatCounts counts{};
    for (int c = 0; c < hxDemoFile::NUM_STAT_CATEGORIES; c++) counts[static_cast<size_t>(c)] = demo.StatBytes(c);
    return counts;
}

hxStatCounts StatDelta(const hxStatCounts& before, const hxStatCounts& after) {
    hxStatCounts delta{};
    for (size_t c = 0; c < delta.size(); c++) delta[c] = after[c] - before[c];
    return delta;
}

// Each record's bytes count under its statistics category, written (all of it) and read back
// (all but the stream and command bytes, which the reader takes before it knows the record);
// the bytes after a record count under 0 again.
TEST_F(DemoRoundTripTest, EachRecordCountsUnderItsCategoryBothWays) {
    hxRenderLightParms light;
    light.origin = hxVec3(0, 0, 32);
    light.pointLight = true;
    light.lightRadius = hxVec3(100, 100, 100);
    wzRenderEffectLocal effect;
    effect.index = 3;
    effect.parms.origin = hxVec3(1, 2, 3);
    int lightHandle = -1;
    int entityHandle = -1;
    // One action with the records it should produce. On playback a step takes as many Play calls
    // as it has categories, so the list must match the records in number and order.
    struct Step {
        const char* name;
        std::vector<int> categories;   // of its records, in order
        std::function<void(hxDemoFile&)> write;
    };
    // The steps depend on their order. The lambdas capture by reference, so the handles set by the
    // creating steps are used by the freeing ones, and the map must be loaded before its portal
    // and door model are used.
    const Step steps[] = {
        {"load map", {2}, [&](hxDemoFile&) { ASSERT_TRUE(world->InitFromMap("maps/rooms")); }},
        {"portal state", {2}, [&](hxDemoFile&) { world->SetPortalState(1, PS_BLOCK_VIEW); }},
        {"new light", {7, 10}, [&](hxDemoFile&) { lightHandle = world->CreateLightDef(light); }},
        {"new entity", {3, 6},
         [&](hxDemoFile&) {
             // The door comes with the map, so no model record joins the two this step expects.
             hxRenderEntityParms door;
             door.model = renderModelManager->LookupModel("door");
             entityHandle = world->CreateEntityDef(door);
         }},
        {"effect update", {11}, [&](hxDemoFile& out) { world->WriteHandleRecordTo(&out, DC_UPDATE_EFFECTDEF, 11, 3); }},
        {"effect", {15}, [&](hxDemoFile& out) { world->WriteEffectDefRecord(&out, effect); }},
        {"effect stop", {13}, [&](hxDemoFile& out) { world->WriteHandleRecordTo(&out, DC_STOP_EFFECTDEF, 13, 3); }},
        {"effect free", {12}, [&](hxDemoFile& out) { world->WriteHandleRecordTo(&out, DC_DELETE_EFFECTDEF, 12, 3); }},
        {"entity free", {4}, [&](hxDemoFile&) { world->FreeEntityDef(entityHandle); }},
        {"light free", {8}, [&](hxDemoFile&) { world->FreeLightDef(lightHandle); }},
        {"portal sky view",
         {1},
         [&](hxDemoFile&) {
             const hxRenderViewParms sky = Scene(-100.0f, 2000);
             world->RenderScene(&sky, 0x60);
         }},
        {"view",
         {1},
         [&](hxDemoFile&) {
             const hxRenderViewParms first = Scene(-4.0f, 1000);
             world->RenderScene(&first, 0x10);
         }},
    };
    std::vector<hxStatCounts> written;   // per step
    session = &recording;
    Record([&](hxDemoFile& out) {
        recording.demo = &out;
        for (const Step& step : steps) {
            SCOPED_TRACE(step.name);
            const hxStatCounts before = StatCounts(out);
            step.write(out);
            const hxStatCounts delta = StatDelta(before, StatCounts(out));
            for (int c = 0; c < hxDemoFile::NUM_STAT_CATEGORIES; c++) {
                // Checked in both directions: a listed category must grow and an unlisted one must
                // not. Category 0 is never listed, so a record that leaves bytes there fails.
                const bool expected = std::find(step.categories.begin(), step.categories.end(), c) != step.categories.end();
                EXPECT_EQ(delta[static_cast<size_t>(c)] > 0, expected) << "category " << c;
            }
            written.push_back(delta);
            // A record of no category after it counts under 0.
            out.WriteChar(1);
            out.WriteChar(char(DC_UNCROP));
            // Measured from before the step, which added nothing to category 0, so the total is
            // just the two bytes written here. It would be 0 if the step had left its own category
            // selected.
            EXPECT_EQ(StatDelta(before, StatCounts(out))[0], 2);
        }
        EndFrame(out);
        recording.demo = nullptr;
    });
    session = savedSession;

    hxRenderWorldLocal played;
    for (size_t s = 0; s < std::size(steps); s++) {
        SCOPED_TRACE(steps[s].name);
        for (int category : steps[s].categories) {
            const hxStatCounts before = StatCounts(in);
            ASSERT_EQ(Play(played), "");
            // A record of, say, 6 bytes written under category 13 must read back as 2 under
            // category 0 and 4 under 13. Whole arrays are compared, so growth anywhere else fails
            // too.
            hxStatCounts expected{};
            expected[0] = 2;
            expected[static_cast<size_t>(category)] = written[s][static_cast<size_t>(category)] - 2;
            EXPECT_EQ(StatDelta(before, StatCounts(in)), expected) << "category " << category;
        }
        // The two-byte record written after each step. Its bytes landing under 0 shows that the
        // reader also returned to that category.
        const hxStatCounts before = StatCounts(in);
        ASSERT_EQ(Play(played), "");
        hxStatCounts uncrop{};
        uncrop[0] = 2;
        EXPECT_EQ(StatDelta(before, StatCounts(in)), uncrop);
    }
    // Playback is also checked for its effect: after all the records, the world still has the map
    // and the portal state from the first two steps.
    EXPECT_EQ(played.NumAreas(), 2);
    EXPECT_EQ(played.GetPortalState(1), PS_BLOCK_VIEW);
}

}  // namespace
