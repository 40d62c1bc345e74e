// The save-game writer and reader: typed values, strings, dictionaries, references, records,
// the object list with class chains, and damaged files.
#include "baselib/Exception.h"
#include "baselib/containers/Dict.h"
#include "baselib/geometry/TraceModel.h"
#include "framework/UsercmdGen.h"
#include "framework/decl/DeclEffect.h"
#include "framework/decl/DeclMatType.h"
#include "framework/decl/DeclTable.h"
#include "framework/files/File.h"
#include "matchmod/anim/DeclModelDef.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/script/Class.h"
#include "renderer/RenderDefs.h"
#include "sound/SoundEmitter.h"
#include "sound/SoundShader.h"
#include "sound/SoundSystem.h"
#include "tests/support/EngineRecorders.h"
#include "tests/support/StateGui.h"
#include "tests/support/TestDeclManager.h"
#include "tests/support/TestRenderModel.h"
#include "tests/matchmod/game/GameFixture.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {
// Writes values into a memory file through hxSaveGame, reads them back through hxRestoreGame, and
// checks both the exact byte layout and the answer to damaged bytes. The helpers Save and Restore
// carry each test: one returns the bytes a callback wrote, the other runs a callback over bytes
// and tells whether reading succeeded. The small class chain below exercises the object list, and
// this counter shows whether a failed load left objects behind. Later tests swap global managers
// for recorders and put them back before these go out of scope.
int liveSaveObjects = 0;
}

// Root of a three-level class chain. Every construction and destruction changes the live count, so
// objects made by a reader can be counted like those a test makes itself.
class SaveTestBase : public hxClass {
    HX_CLASS_PROTOTYPE(SaveTestBase)

public:
    SaveTestBase() { liveSaveObjects++; }
    ~SaveTestBase() override { liveSaveObjects--; }
    // Each level saves just its own fields; the writer walks the class chain and calls the levels
    // in turn. The reference goes out as a list index, so two objects may point at each other.
    void Save(hxSaveGame* savefile) const {
        savefile->WriteInt(number);
        savefile->WriteObject(other);
    }
    // The reads must follow the order of the writes in Save, as the fields carry no names or tags.
    // The object behind the reference already exists by then, though its own fields may not be
    // restored yet.
    void Restore(hxRestoreGame* savefile) {
        savefile->ReadInt(number);
        savefile->ReadObject(other);
    }
    int32_t number = 0;
    // Not owned: the destructor leaves it alone, which lets two objects refer to each other.
    hxClass* other = nullptr;
};

// Inherits its save: its level writes nothing, not even markers.
class SaveTestMiddle : public SaveTestBase {
    HX_CLASS_PROTOTYPE(SaveTestMiddle)
};

// Adds a string below the middle level. Its Save does not call the base version, because the base
// level is written separately by the chain.
class SaveTestLeaf : public SaveTestMiddle {
    HX_CLASS_PROTOTYPE(SaveTestLeaf)

public:
    void Save(hxSaveGame* savefile) const { savefile->WriteString(name.Text()); }
    void Restore(hxRestoreGame* savefile) { savefile->ReadString(name); }
    hxStr name;
};

// Each declaration names the parent first and then the class. CreateObjects finds classes by these
// names, and the parent links decide which levels are written.
HX_CLASS_DECLARATION(hxClass, SaveTestBase)
HX_CLASS_DECLARATION(SaveTestBase, SaveTestMiddle)
HX_CLASS_DECLARATION(SaveTestMiddle, SaveTestLeaf)

namespace {

// The bytes are copied, so they outlive the file. The const_cast is there because Length is not a
// const method.
std::vector<uint8_t> Bytes(const hxFile_Memory& file) {
    const auto* data = reinterpret_cast<const uint8_t*>(file.GetDataPtr());
    return std::vector<uint8_t>(data, data + const_cast<hxFile_Memory&>(file).Length());
}

// An error thrown by the writer passes through to the caller, so tests of failing writes can catch
// it.
std::vector<uint8_t> Save(const std::function<void(hxSaveGame&)>& write) {
    hxFile_Memory file;
    hxSaveGame save(&file);
    write(save);
    return Bytes(file);
}

// Runs read over the bytes; false when the reader failed (its error thrown or returned).
bool Restore(const std::vector<uint8_t>& bytes, const std::function<void(hxRestoreGame&)>& read) {
    // The reader works on a file of exactly these bytes, so a cut vector behaves like a cut file.
    hxFile_Memory file("save");
    file.SetData(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
    hxRestoreGame restore(&file);
    try {
        read(restore);
    } catch (const hxException&) {
        return false;
    }
    // Some errors are thrown and some are just noted in the reader, so both have to be asked
    // about. A failed expectation inside the callback does not change this answer.
    return !restore.Failed();
}

class SaveGameTest : public GameFixture {};

TEST_F(SaveGameTest, TypedValuesReadBackAsWritten) {
    const hxMat3 axis(hxVec3(1, 2, 3), hxVec3(4, 5, 6), hxVec3(7, 8, 9));
    const hxBounds bounds(hxVec3(-1, -2, -3), hxVec3(1, 2, 3));
    const hxAngles angles(10, 20, 30);
    const std::vector<uint8_t> bytes = Save([&](hxSaveGame& s) {
        s.WriteInt(-2);
        s.WriteShort(-3);
        s.WriteByte(200);
        s.WriteChar(-4);
        s.WriteFloat(1.5f);
        s.WriteBool(true);
        s.WriteString("");
        s.WriteString("text");
        s.WriteVec2(hxVec2(1, 2));
        s.WriteVec4(hxVec4(1, 2, 3, 4));
        s.WriteVec6(hxVec6(1, 2, 3, 4, 5, 6));
        s.WriteMat3(axis);
        s.WriteBounds(bounds);
        s.WriteAngles(angles);
    });
    // Little-endian, the empty string as its length alone.
    ASSERT_GE(bytes.size(), 20u);
    // -2 takes four bytes, fe ff ff ff, and -3 as a short takes two, fd ff. The byte 200 follows
    // directly, so there is no padding between values.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 7),
              (std::vector<uint8_t>{0xfe, 0xff, 0xff, 0xff, 0xfd, 0xff, 200}));
    // The sum is 145 bytes. Strings are a four-byte length and their characters without a
    // terminator: 4 for the empty one and 8 for "text".
    EXPECT_EQ(bytes.size(), 4u + 2 + 1 + 1 + 4 + 1 + 4 + 8 + 8 + 16 + 24 + 36 + 24 + 12);
    EXPECT_TRUE(Restore(bytes, [&](hxRestoreGame& r) {
        // The string starts as "kept" to show that a stored length of 0 replaces the text with an
        // empty one, unlike the negative length tested further down.
        int32_t i; int16_t sh; uint8_t b; int8_t c; float f; bool flag; hxStr empty = "kept"; hxStr text;
        hxVec2 v2; hxVec4 v4; hxVec6 v6; hxMat3 m; hxBounds bo; hxAngles an;
        r.ReadInt(i); r.ReadShort(sh); r.ReadByte(b); r.ReadChar(c); r.ReadFloat(f); r.ReadBool(flag);
        r.ReadString(empty); r.ReadString(text);
        r.ReadVec2(v2); r.ReadVec4(v4); r.ReadVec6(v6); r.ReadMat3(m); r.ReadBounds(bo); r.ReadAngles(an);
        EXPECT_EQ(i, -2); EXPECT_EQ(sh, -3); EXPECT_EQ(b, 200); EXPECT_EQ(c, -4); EXPECT_EQ(f, 1.5f);
        EXPECT_TRUE(flag); EXPECT_EQ(empty, ""); EXPECT_EQ(text, "text");
        EXPECT_EQ(v2.y, 2.0f); EXPECT_EQ(v4.w, 4.0f); EXPECT_EQ(v6.p[5], 6.0f);
        EXPECT_EQ(m[2].x, 7.0f); EXPECT_EQ(bo[0].z, -3.0f); EXPECT_EQ(an.roll, 30.0f);
        // Nothing left over means that each read took as many bytes as its write produced.
        EXPECT_EQ(r.Remaining(), 0);
    }));
    // Any non-zero byte is true; a negative length is no string and leaves the text.
    EXPECT_TRUE(Restore({7, 0xff, 0xff, 0xff, 0xff}, [](hxRestoreGame& r) {
        bool flag = false;
        hxStr text = "kept";
        r.ReadBool(flag);
        // The four 0xff bytes are the length -1. The read still counts as a success and consumes
        // just those four bytes.
        r.ReadString(text);
        EXPECT_TRUE(flag);
        EXPECT_EQ(text, "kept");
    }));
}

TEST_F(SaveGameTest, StringsAreCappedAt4095Characters) {
    // The longest accepted text is 4095 characters, stored in 4099 bytes; one character more is
    // refused.
    const std::string longest(4095, 'a');
    const std::vector<uint8_t> bytes = Save([&](hxSaveGame& s) { s.WriteString(longest.c_str()); });
    EXPECT_EQ(bytes.size(), 4u + 4095u);
    EXPECT_TRUE(Restore(bytes, [&](hxRestoreGame& r) {
        hxStr text;
        r.ReadString(text);
        EXPECT_EQ(text.Length(), 4095);
    }));
    const std::string tooLong(4096, 'a');
    hxFile_Memory file;
    hxSaveGame save(&file);
    EXPECT_THROW(save.WriteString(tooLong.c_str()), hxException);
    EXPECT_EQ(TestCommon().errors.back(), "hxSaveGame::WriteString invalid string length (4096)");
    // The length is checked before anything is written, so a refused string leaves no stray length
    // in the file.
    EXPECT_EQ(file.Length(), 0);
}

TEST_F(SaveGameTest, DictionariesKeepOrClearTheirTarget) {
    hxDict stored;
    stored.Set("first", "1");
    stored.Set("second", "two");
    hxDict empty;
    // Three cases that the reader must tell apart: no dictionary, an empty one and one with two
    // pairs.
    const std::vector<uint8_t> bytes = Save([&](hxSaveGame& s) {
        s.WriteDict(nullptr);
        s.WriteDict(&empty);
        s.WriteDict(&stored);
    });
    hxDict none;
    // Each target starts with a pair of its own. A null dictionary leaves it alone, an empty one
    // clears it, and a filled one replaces it.
    none.Set("keep", "me");
    hxDict cleared;
    cleared.Set("drop", "me");
    hxDict filled;
    filled.Set("drop", "me");
    ASSERT_TRUE(Restore(bytes, [&](hxRestoreGame& r) {
        r.ReadDict(&none);
        r.ReadDict(&cleared);
        r.ReadDict(&filled);
    }));
    EXPECT_STREQ(none.GetString("keep"), "me");
    EXPECT_EQ(cleared.Count(), 0);
    ASSERT_EQ(filled.Count(), 2);
    EXPECT_STREQ(filled.PairAt(0)->Key().Text(), "first");
    EXPECT_STREQ(filled.GetString("second"), "two");

    // A count the rest of the file cannot hold, or a pair cut short: an error, the target kept.
    std::vector<uint8_t> huge(bytes.begin(), bytes.begin() + 8);
    // The count of the first dictionary lies in bytes 4 to 7. These values make it 0x0fffffff, or
    // 268435455 pairs, with no bytes after it.
    huge[4] = 0xff;
    huge[5] = 0xff;
    huge[6] = 0xff;
    huge[7] = 0x0f;
    // The third dictionary starts at byte 16, after two of eight bytes each. Dropping the last
    // three bytes removes the characters of "two" and leaves their length, 3, which the last error
    // names.
    std::vector<uint8_t> cut(bytes.begin() + 16, bytes.end() - 3);
    for (const auto& damaged : {huge, cut}) {
        hxDict target;
        target.Set("keep", "me");
        // Finding the target unchanged after a cut pair shows that pairs read before the failure
        // do not reach it.
        EXPECT_FALSE(Restore(damaged, [&](hxRestoreGame& r) { r.ReadDict(&target); }));
        EXPECT_STREQ(target.GetString("keep"), "me");
        EXPECT_EQ(target.Count(), 1);
    }
    EXPECT_EQ(TestCommon().errors.back(), "hxRestoreGame::ReadString : invalid string length 3");
}

TEST_F(SaveGameTest, ObjectReferencesAreListIndices) {
    SaveTestBase a;
    SaveTestBase b;
    SaveTestBase unlisted;
    const std::vector<uint8_t> bytes = Save([&](hxSaveGame& s) {
        s.AddObject(&a);
        s.AddObject(&b);
        s.AddObject(&a);
        // Entry 0 stands for null, and adding the first object again makes no new entry: null, a
        // and b are three.
        EXPECT_EQ(s.NumObjects(), 3);
        s.WriteObject(&b);
        s.WriteObject(nullptr);
        s.WriteObject(&b);
        // An object that is not in the list is written as 0 and so comes back as null, with no
        // error.
        s.WriteObject(&unlisted);
        s.WriteObject(&a);
    });
    EXPECT_EQ(bytes, (std::vector<uint8_t>{2, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}));
    EXPECT_TRUE(Restore(bytes, [&](hxRestoreGame& r) {
        // The reader's list must be filled in the writer's order, since an index has meaning by
        // position alone.
        r.AddObject(&a);
        r.AddObject(&b);
        hxClass* read[5] = {};
        for (hxClass*& object : read) r.ReadObject(object);
        EXPECT_EQ(read[0], &b);
        EXPECT_EQ(read[1], nullptr);
        EXPECT_EQ(read[2], &b);
        EXPECT_EQ(read[3], nullptr);
        EXPECT_EQ(read[4], &a);
    }));
    // The list has entries 0 to 2: index 3 (its size) and -1 are refused.
    for (const std::vector<uint8_t>& bad : {std::vector<uint8_t>{3, 0, 0, 0}, std::vector<uint8_t>{0xff, 0xff, 0xff, 0xff}}) {
        // The pointer starts non-null to show that a refused index clears it and does not leave
        // the old value standing.
        hxClass* object = &a;
        EXPECT_FALSE(Restore(bad, [&](hxRestoreGame& r) {
            r.AddObject(&a);
            r.AddObject(&b);
            r.ReadObject(object);
        }));
        EXPECT_EQ(object, nullptr);
        EXPECT_EQ(TestCommon().errors.back(), "hxRestoreGame::ReadObject: invalid object index");
    }
}

TEST_F(SaveGameTest, InterpolationRecordsAreSetUpAfresh) {
    // The ramps fill the whole duration: 400 + 600 with no linear part between them.
    hxAccelDecelInterpolation<float> ramp;
    ramp.startTime = 1000;
    ramp.accelTime = 400;
    ramp.decelTime = 600;
    ramp.linearTime = 0;
    ramp.startValue = 0;
    ramp.endValue = 50;
    hxInterpolate<hxVec3> line;
    line.Init(100, 50, hxVec3(1, 2, 3), hxVec3(4, 5, 6));
    // Asking for a value fills the line's cache with time 120. The load has to drop that cache,
    // not bring it back.
    line.ValueAt(120);
    hxExtrapolation<float> drift;
    drift.Assign(10, 20, 3, 0, 5, EXTRAP_LINEAR);
    // These cached values are arbitrary and must not survive the load.
    drift.currentTime = 15;
    drift.currentValue = 4;
    hxFrustum frustum;
    frustum.SetSize(4, 400, 10, 20);
    // The inverse is zeroed on purpose. A reader that copied it would give 0 instead of working it
    // out from the far distance.
    frustum.invFarDistance = 0;
    std::vector<uint8_t> bytes = Save([&](hxSaveGame& s) {
        s.WriteAccelDecelInterpolation(ramp);
        s.WriteInterpolate(line);
        s.WriteExtrapolation(drift);
        s.WriteFrustum(frustum);
    });
    // A stored duration of 500, shorter than the two ramps.
    const float duration = 500.0f;
    // The duration is the second float of the first record, straight after the start time, hence
    // offset 4.
    std::memcpy(bytes.data() + 4, &duration, 4);
    ASSERT_TRUE(Restore(bytes, [&](hxRestoreGame& r) {
        hxAccelDecelInterpolation<float> readRamp;
        hxInterpolate<hxVec3> readLine;
        hxExtrapolation<float> readDrift;
        hxFrustum readFrustum;
        r.ReadAccelDecelInterpolation(readRamp);
        r.ReadInterpolate(readLine);
        r.ReadExtrapolation(readDrift);
        r.ReadFrustum(readFrustum);
        // The ramps add up to 1000 but only 500 is available, so both shrink by 500 / 1000: 400
        // becomes 200 and 600 becomes 300, with no linear time left.
        EXPECT_EQ(readRamp.accelTime, 200.0f);
        EXPECT_EQ(readRamp.decelTime, 300.0f);
        EXPECT_EQ(readRamp.linearTime, 0.0f);
        EXPECT_EQ(readRamp.extrapolate.type, EXTRAP_ACCEL_LINEAR);
        EXPECT_EQ(readRamp.extrapolate.duration, 200.0f);
        // Each ramp covers half the distance of full speed, so the effective time is 200 / 2 + 0 +
        // 300 / 2 = 250 ms. Covering 50 units in that time needs a speed of 200 per second.
        EXPECT_EQ(readRamp.extrapolate.speed, 50.0f * 1000.0f / 250.0f);
        EXPECT_EQ(readRamp.extrapolate.currentTime, -1.0f);
        // The cached time is one before the start time of 100 and the cached value is the start
        // value, as in a freshly set up line.
        EXPECT_EQ(readLine.currentTime, 99.0f);
        EXPECT_EQ(readLine.currentValue.z, 3.0f);
        EXPECT_EQ(readLine.endValue.x, 4.0f);
        EXPECT_EQ(readDrift.currentTime, -1.0f);
        EXPECT_EQ(readDrift.currentValue, 3.0f);
        EXPECT_EQ(readDrift.speed, 5.0f);
        EXPECT_EQ(readFrustum.farUp, 20.0f);
        // SetSize gave a far distance of 400, so the inverse is worked out as 0.0025.
        EXPECT_EQ(readFrustum.invFarDistance, 1.0f / 400.0f);
    }));
}

TEST_F(SaveGameTest, Vec5ListsAreSizedFromAReasonableCount) {
    hxList<hxVec5> points;
    points.Append(hxVec5(1, 2, 3, 4, 5));
    points.Append(hxVec5(6, 7, 8, 9, 10));
    const std::vector<uint8_t> bytes = Save([&](hxSaveGame& s) { s.WriteVec5List(points); });
    // A four-byte count and two records of five floats, 20 bytes each.
    EXPECT_EQ(bytes.size(), 4u + 40u);
    hxList<hxVec5> read;
    ASSERT_TRUE(Restore(bytes, [&](hxRestoreGame& r) { r.ReadVec5List(read); }));
    ASSERT_EQ(read.Num(), 2);
    EXPECT_EQ(read[1].t, 10.0f);
    // One record more than the bytes hold, or a negative count.
    for (int32_t count : {3, -1, 0x7fffffff}) {
        // With 40 bytes of records present, a count of 3 would need 60. The largest count times 20
        // would not fit 32 bits, so a size check must not wrap. The list stays empty in each case.
        std::vector<uint8_t> bad = bytes;
        std::memcpy(bad.data(), &count, 4);
        hxList<hxVec5> untouched;
        EXPECT_FALSE(Restore(bad, [&](hxRestoreGame& r) { r.ReadVec5List(untouched); })) << count;
        EXPECT_EQ(untouched.Num(), 0);
    }
}

TEST_F(SaveGameTest, TraceModelsGoRawAndComeBackOnlyWithCountsAndNumbersThatFit) {
    hxTraceModel box;
    // The box has 8 vertices and 12 edges. The damaged indices below, 8 and 13, are the first ones
    // past those counts.
    box.SetupBox(8.0f);
    const std::vector<uint8_t> bytes = Save([&](hxSaveGame& s) { s.WriteTraceModel(box); });
    ASSERT_EQ(bytes.size(), sizeof(hxTraceModel));
    hxTraceModel read;
    ASSERT_TRUE(Restore(bytes, [&](hxRestoreGame& r) { r.ReadTraceModel(read); }));
    EXPECT_TRUE(read == box);
    // Equal raw memory is a stronger check than the comparison operator, which need not look at
    // every byte.
    EXPECT_EQ(std::memcmp(&read, &box, sizeof(hxTraceModel)), 0);

    const size_t poly0 = offsetof(hxTraceModel, polys);
    // Patching starts at the second edge, because polygons name edges from 1 up and entry 0 is
    // refused. The sign of an edge index is allowed, so negative values have to be checked by size
    // too.
    const size_t edge1 = offsetof(hxTraceModel, edges) + sizeof(hxTraceModelEdge);
    const struct {
        const char* what;
        size_t offset;
        int32_t value;
    } damaged[] = {
        {"vertex count above the array", offsetof(hxTraceModel, numVerts), TRACE_MAX_VERTICES + 1},
        {"negative vertex count", offsetof(hxTraceModel, numVerts), -1},
        {"edge count above the array", offsetof(hxTraceModel, numEdges), TRACE_MAX_EDGES + 1},
        {"polygon count above the array", offsetof(hxTraceModel, numPolys), TRACE_MAX_POLYGONS + 1},
        {"polygon edge count above its array", poly0 + offsetof(hxTraceModelPoly, numEdges), 17},
        {"polygon naming edge 0", poly0 + offsetof(hxTraceModelPoly, edges), 0},
        {"polygon naming an edge past the count", poly0 + offsetof(hxTraceModelPoly, edges), 13},
        {"polygon naming the most negative edge", poly0 + offsetof(hxTraceModelPoly, edges), INT32_MIN},
        {"edge naming a vertex past the count", edge1, 8},
        {"unknown shape", offsetof(hxTraceModel, type), 10},
    };
    for (const auto& d : damaged) {
        SCOPED_TRACE(d.what);
        std::vector<uint8_t> bad = bytes;
        // Every entry changes one integer in an otherwise good record, so the refusal can be put
        // down to that value. INT32_MIN is listed because its negation does not fit in 32 bits.
        std::memcpy(bad.data() + d.offset, &d.value, sizeof(d.value));
        hxTraceModel refused;
        // The target starts as a usable box. Counts of 0 afterwards show that a refused record
        // empties it and leaves no half-read shape.
        refused.SetupBox(2.0f);
        EXPECT_FALSE(Restore(bad, [&](hxRestoreGame& r) { r.ReadTraceModel(refused); }));
        EXPECT_EQ(refused.numVerts, 0);
        EXPECT_EQ(refused.numPolys, 0);
    }
    // A flag byte that is no bool, and a record cut short.
    std::vector<uint8_t> flag = bytes;
    // A C++ bool holding 2 is undefined to read, so the stored byte has to be checked before the
    // record is used as a structure.
    flag[offsetof(hxTraceModel, isConvex)] = 2;
    EXPECT_FALSE(Restore(flag, [&](hxRestoreGame& r) { r.ReadTraceModel(read); }));
    // One byte short is refused as a whole, as the record has a fixed size.
    std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 1);
    EXPECT_FALSE(Restore(cut, [&](hxRestoreGame& r) { r.ReadTraceModel(read); }));
    EXPECT_EQ(read.numVerts, 0);
}

// Object list, closing sections and class chains; every cut or flipped byte of the file fails
// with a game error and leaves no object behind.
TEST_F(SaveGameTest, ObjectsComeBackThroughTheirClassChains) {
    SaveTestBase base;
    base.number = 7;
    SaveTestLeaf leaf;
    leaf.number = 9;
    leaf.name = "leaf";
    // The two objects refer to each other. Whichever is restored first points at one whose fields
    // are not yet read, so both must be created before either is restored.
    leaf.other = &base;
    base.other = &leaf;
    const std::vector<uint8_t> bytes = Save([&](hxSaveGame& s) {
        s.AddObject(&base);
        s.AddObject(&leaf);
        // The object list with its class names goes first. Close then writes the sections after
        // it, including the objects' own data, and empties the writer's list.
        s.WriteObjectList();
        s.Close();
        EXPECT_EQ(s.NumObjects(), 0);
    });
    // Count, two names, trace cache (no sound system: no sound world); base: marker, the root
    // level's two markers, (marker int ref marker); leaf: marker, root and base levels, no middle
    // level, leaf level.
    EXPECT_EQ(bytes.size(), 4u + (4 + 12) + (4 + 12) + 4 + (4 + 8 + 16) + (4 + 8 + 16 + 4 + 4 + 4 + 4));
    // The originals on the stack are still alive and counted, so the later checks compare against
    // this number and not against 0.
    const int before = liveSaveObjects;
    hxClass* created[2] = {};
    ASSERT_TRUE(Restore(bytes, [&](hxRestoreGame& r) {
        // Creation reads the class names and makes bare objects; restoring then fills them. The
        // order is fixed, because a reference is an index into the objects already created.
        r.CreateObjects();
        ASSERT_EQ(r.NumObjects(), 3);
        r.RestoreObjects();
        // Index 0 is the null entry, so the objects start at 1. Their pointers are kept because a
        // successful load does not delete them.
        created[0] = r.ObjectAt(1);
        created[1] = r.ObjectAt(2);
    }));
    ASSERT_EQ(liveSaveObjects, before + 2);
    auto* readBase = static_cast<SaveTestBase*>(created[0]);
    auto* readLeaf = static_cast<SaveTestLeaf*>(created[1]);
    EXPECT_STREQ(readLeaf->GetClassname(), "SaveTestLeaf");
    EXPECT_EQ(readBase->number, 7);
    EXPECT_EQ(readLeaf->number, 9);
    EXPECT_EQ(readLeaf->name, "leaf");
    EXPECT_EQ(readLeaf->other, readBase);
    EXPECT_EQ(readBase->other, readLeaf);
    // After a completed load the objects belong to the caller. Without these deletes the live
    // count would be off for the checks below.
    delete readBase;
    delete readLeaf;

    // An unknown class ends the load with its name and deletes what it made.
    std::vector<uint8_t> unknown = bytes;
    // The count (4), the first name (4 + 12) and the second length (4) put the first letter of the
    // second name at byte 24. The first object already exists when the lookup fails.
    unknown[4 + 4 + 12 + 4] = 'X';
    EXPECT_FALSE(Restore(unknown, [](hxRestoreGame& r) { r.CreateObjects(); }));
    EXPECT_EQ(TestCommon().errors.back(), "hxRestoreGame::CreateObjects: Unknown class 'XaveTestLeaf'");
    EXPECT_EQ(liveSaveObjects, before);

    // A wrong marker names the place and class.
    std::vector<uint8_t> marker = bytes;
    // The last four bytes are the marker that closes the leaf level, so the objects were created
    // and nearly filled when the mismatch shows up.
    marker[bytes.size() - 4] ^= 1;
    EXPECT_FALSE(Restore(marker, [](hxRestoreGame& r) {
        r.CreateObjects();
        r.RestoreObjects();
        // A failure during restoring does not delete the created objects by itself. The caller has
        // to do so, and only after a failure, since a good load hands them over.
        if (r.Failed()) r.DeleteObjects();
    }));
    EXPECT_EQ(TestCommon().errors.back(), "File synchronisation problem: Callrestore_r end  in class SaveTestLeaf");

    // Cuts and flips: the load fails or completes, never reads past the end, and a failed load
    // given up through DeleteObjects leaves nothing.
    for (size_t cut = 0; cut < bytes.size(); cut++) {
        const std::vector<uint8_t> part(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
        EXPECT_FALSE(Restore(part, [](hxRestoreGame& r) {
            r.CreateObjects();
            r.RestoreObjects();
            if (r.Failed()) r.DeleteObjects();
        })) << cut;
        EXPECT_EQ(liveSaveObjects, before) << cut;
    }
}

// A sound world that keeps a listener number and the names of its playing sounds, in a format of
// its own that it alone reads.
class SavingSoundSystem final : public hxSoundSystem {
public:
    std::vector<std::string> calls;
    int32_t listener = 0;
    std::vector<std::string> playing;
    // The list is emptied here, not in ReadFromSaveGame, so the reader has to stop the old sounds
    // before it loads the saved ones.
    void StopEmittersByIndex(int world) override {
        calls.push_back("stop " + std::to_string(world));
        playing.clear();
    }
    // This writes straight to the file, so the save itself knows neither the format nor the length
    // of this block.
    void SaveSoundWorld(int world, hxFile* f) override {
        calls.push_back("save " + std::to_string(world));
        f->WriteInt(listener);
        f->WriteInt(static_cast<int32_t>(playing.size()));
        for (const std::string& name : playing) f->WriteString(name.c_str());
    }
    // Names are appended to the current list. It must take exactly the bytes SaveSoundWorld wrote,
    // or the trace cache and objects behind it would be read from the wrong place.
    void ReadFromSaveGame(int world, hxFile* f) override {
        calls.push_back("read " + std::to_string(world));
        int32_t count = 0;
        f->ReadInt(listener);
        f->ReadInt(count);
        // The limit of 16 keeps a damaged count from running on; a stored list longer than that
        // would not be read to its end.
        for (int32_t i = 0; i < count && i < 16; i++) {
            hxStr name;
            f->ReadString(name);
            playing.push_back(name.Text());
        }
    }
};

// The sound world's state sits between the object list and the trace-model cache: the loaded
// map's sounds stop, the saved ones come back, and the objects after it still line up.
TEST_F(SaveGameTest, TheSoundWorldsStateGoesWithTheSave) {
    SavingSoundSystem sounds;
    hxSoundSystem* saved = soundSystem;
    soundSystem = &sounds;
    sounds.listener = 12;
    sounds.playing = {"sound/hum", "sound/drip"};
    SaveTestBase base;
    base.number = 5;
    const std::vector<uint8_t> bytes = Save([&](hxSaveGame& s) {
        s.AddObject(&base);
        s.WriteObjectList();
        s.Close();
    });
    // Count and one name, the sound world (listener, count, two strings), the trace cache and
    // the object.
    EXPECT_EQ(bytes.size(), 4u + (4 + 12) + (4 + 4 + 4 + 9 + 4 + 10) + 4 + (4 + 8 + 16));
    sounds.listener = 0;
    // A different list plays at load time. It has to be gone afterwards, which shows that the stop
    // came before the read.
    sounds.playing = {"sound/loadedmap"};
    hxClass* created = nullptr;
    const bool ok = Restore(bytes, [&](hxRestoreGame& r) {
        r.CreateObjects();
        r.RestoreObjects();
        created = r.ObjectAt(1);
    });
    // The global goes back before the first ASSERT, which may leave the test early and would
    // otherwise leave it pointing at a dead local.
    soundSystem = saved;
    ASSERT_TRUE(ok);
    // World 1 is the one saved, stopped and read, and the stop belongs to the load, not to the
    // save.
    EXPECT_EQ(sounds.calls, (std::vector<std::string>{"save 1", "stop 1", "read 1"}));
    EXPECT_EQ(sounds.listener, 12);
    EXPECT_EQ(sounds.playing, (std::vector<std::string>{"sound/hum", "sound/drip"}));
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(static_cast<SaveTestBase*>(created)->number, 5);
    delete created;
}

}  // namespace

namespace {

// Gives the tests of single records a GUI manager that lives as long as the fixture.
class SaveRecordsTest : public GameFixture {
protected:
    // The base goes first here and last in TearDown, so the replaced manager is in place just
    // between the two.
    void SetUp() override {
        GameFixture::SetUp();
        savedGuis = uiManager;
        uiManager = &guis;
    }
    void TearDown() override {
        // guis is a member and dies with the fixture, so the global must stop pointing at it here.
        uiManager = savedGuis;
        GameFixture::TearDown();
    }
    template <typename F>
    static std::string ErrorOf(F&& call) {
        // Runs the call and answers with the last error text if it threw, or with an empty string
        // if it did not. Errors that are merely noted in a reader do not show here.
        try {
            call();
        } catch (const hxException&) {
            return TestCommon().LastErrorText();
        }
        return "";
    }
    hxStateGuiManager guis;
    hxUserInterfaceManager* savedGuis = nullptr;
};

// A GUI goes as its name, whether it was its own, and its own state; the owner's arguments set
// its parameters and its interactivity when it comes back, and it hears of the change.
TEST_F(SaveRecordsTest, AGuiComesBackByNameWithItsStateAndTheOwnersParameters) {
    hxStateGui* gui = static_cast<hxStateGui*>(guis.LookupGui("guis/test.gui", true, false, false));
    gui->state.Set("text", "hello");
    const std::vector<uint8_t> bytes = Save([&](hxSaveGame& s) {
        // The flag says whether the GUI was a private copy. The load asks the manager for the same
        // kind, as privateCopies shows below.
        s.WriteUserInterface(gui, true);
        s.WriteUserInterface(nullptr, false);
    });
    // With the state emptied, the text found later can only have come from the file.
    gui->state.Clear();
    hxDict args;
    // The value is a language key, so the check below sees "Parm" and proves that it was
    // translated on its way into the GUI.
    args.Set("gui_parm1", "#str_parm");
    args.Set("gui_noninteractive", "1");
    TestCommon().languageStrings["#str_parm"] = "Parm";
    gameLocal.gameTime = 1234;
    hxUserInterface* back = nullptr;
    // Any non-null address serves here and is not followed. It shows that a saved null is written
    // to the pointer and does not merely leave it.
    hxUserInterface* none = reinterpret_cast<hxUserInterface*>(&args);
    EXPECT_TRUE(Restore(bytes, [&](hxRestoreGame& r) {
        r.ReadUserInterface(back, &args);
        r.ReadUserInterface(none, &args);
        EXPECT_EQ(r.Remaining(), 0);
    }));
    TestCommon().languageStrings.clear();
    EXPECT_EQ(back, gui);
    EXPECT_EQ(none, nullptr);
    ASSERT_FALSE(guis.privateCopies.empty());
    EXPECT_TRUE(guis.privateCopies.back());
    EXPECT_STREQ(gui->state.GetString("text"), "hello");
    EXPECT_STREQ(gui->state.GetString("gui_parm1"), "Parm");
    EXPECT_EQ(gui->state.GetInt("noninteractive"), 1);
    // The state change is passed on with the current game time, set to 1234 above.
    EXPECT_EQ(gui->stateTime, 1234);
}

TEST_F(SaveRecordsTest, AGuiThatCannotWriteOrReadItsStateIsAGameError) {
    hxStateGui* gui = static_cast<hxStateGui*>(guis.LookupGui("guis/test.gui", true, false, false));
    gui->saveFails = true;
    // The error is thrown while writing, so it is caught around Save and no bytes come out.
    const std::string written = ErrorOf([&] { Save([&](hxSaveGame& s) { s.WriteUserInterface(gui, false); }); });
    EXPECT_EQ(written, "hxSaveGame::WriteUserInterface: ui failed to write properly\n");
    gui->saveFails = false;
    // The state's count is cut off: the GUI's read fails.
    std::vector<uint8_t> bytes = Save([&](hxSaveGame& s) { s.WriteUserInterface(gui, false); });
    // The name and the flag are still whole. Two of the four bytes of the state's count are
    // missing, so it is the GUI's own read that reports failure.
    bytes.resize(bytes.size() - 2);
    hxUserInterface* back = nullptr;
    EXPECT_FALSE(Restore(bytes, [&](hxRestoreGame& r) { r.ReadUserInterface(back); }));
    EXPECT_EQ(std::string(TestCommon().LastErrorText()), "hxSaveGame::ReadUserInterface: ui failed to read properly\n");
    EXPECT_EQ(back, nullptr);
}

// The user command goes behind a marker, without the engine's real time and with its sequence.
TEST_F(SaveRecordsTest, AUserCommandKeepsItsSequenceButNotItsRealTime) {
    hxUserCmd cmd{};
    cmd.gameFrame = 7;
    cmd.gameTime = 112;
    cmd.realTime = 999;
    // The values use the sign or top bit of their widths, such as bit 15 here, so a field stored
    // too narrow or with the wrong sign would come back different.
    cmd.buttons = 0x8001;
    cmd.forwardmove = -5;
    cmd.angles[1] = -300;
    cmd.flags = 0x81;
    cmd.sampleTic = 42;
    const std::vector<uint8_t> bytes = Save([&](hxSaveGame& s) { s.WriteUserCmd(cmd); });
    // 37 bytes: marker, frame, two further ints, 16-bit buttons, three move bytes, five shorts,
    // two single bytes and the sequence. The real time has no bytes of its own.
    EXPECT_EQ(bytes.size(), 4u + 3 * 4 + 2 + 3 + 5 * 2 + 1 + 1 + 4);
    hxUserCmd back{};
    // The target holds a real time already, and the load replaces it with 0.
    back.realTime = 5;
    EXPECT_TRUE(Restore(bytes, [&](hxRestoreGame& r) { r.ReadUserCmd(back); }));
    EXPECT_EQ(back.gameFrame, 7);
    EXPECT_EQ(back.gameTime, 112);
    EXPECT_EQ(back.realTime, 0);
    EXPECT_EQ(back.buttons, 0x8001);
    EXPECT_EQ(back.forwardmove, -5);
    EXPECT_EQ(back.angles[1], -300);
    EXPECT_EQ(back.flags, 0x81);
    EXPECT_EQ(back.sampleTic, 42);
    // Out of step: the marker says where.
    std::vector<uint8_t> shifted(bytes.begin() + 1, bytes.end());
    // With the first byte dropped, the reader finds other bytes where the marker should be and
    // stops before it fills any field.
    EXPECT_FALSE(Restore(shifted, [&](hxRestoreGame& r) { r.ReadUserCmd(back); }));
    EXPECT_NE(std::string(TestCommon().LastErrorText()).find("ReadUsercmd"), std::string::npos);
}

// A render view goes behind a marker and without the game's global material.
TEST_F(SaveRecordsTest, ARenderViewLeavesOutTheGlobalMaterial) {
    hxRenderViewParms view{};
    view.viewId = 3;
    view.fovX = 90.0f;
    view.time = 77;
    view.shaderParms[11] = 0.5f;
    const std::vector<uint8_t> bytes = Save([&](hxSaveGame& s) { s.WriteRenderView(view); });
    // 133 bytes, with nothing in them for the global material, not even an empty name.
    EXPECT_EQ(bytes.size(), 4u + 5 * 4 + 2 * 4 + 12 + 36 + 1 + 4 + 12 * 4);
    hxRenderViewParms back{};
    EXPECT_TRUE(Restore(bytes, [&](hxRestoreGame& r) { r.ReadRenderView(back); }));
    EXPECT_EQ(back.viewId, 3);
    EXPECT_EQ(back.fovX, 90.0f);
    EXPECT_EQ(back.time, 77);
    EXPECT_EQ(back.shaderParms[11], 0.5f);
    EXPECT_EQ(back.globalMaterial, nullptr);
}

template <typename T>
T ValueAt(const std::vector<uint8_t>& bytes, size_t at) {
    // The records are packed, so a value may start at an odd address; memcpy reads it without an
    // aligned access. Past the end the answer is zero, which lets the expectation fail without
    // reading outside the bytes.
    T value{};
    if (at + sizeof(T) <= bytes.size()) std::memcpy(&value, bytes.data() + at, sizeof(T));
    return value;
}

// Only its address is used, to give the callback field a value other than null.
bool NoCallback(hxRenderEntityParms*, const hxRenderViewParms*) { return false; }

// Each record opens with a marker that its reader checks and names when it does not match.
TEST_F(SaveRecordsTest, TheRenderAndSoundRecordsOpenWithAMarkerTheirReaderNames) {
    hxRenderEntityParms entity{};
    hxRenderLightParms light{};
    hxRefSoundParms sound{};
    // The writers and readers capture the same local records by reference, so each pair writes
    // default values and reads them back into the same record.
    const struct {
        const char* text;
        std::function<void(hxSaveGame&)> write;
        std::function<void(hxRestoreGame&)> read;
    } cases[] = {
        {"ReadRenderEntity", [&](hxSaveGame& s) { s.WriteRenderEntity(entity); },
         [&](hxRestoreGame& r) { r.ReadRenderEntity(entity); }},
        {"ReadRenderLight", [&](hxSaveGame& s) { s.WriteRenderLight(light); },
         [&](hxRestoreGame& r) { r.ReadRenderLight(light); }},
        {"ReadRefSound", [&](hxSaveGame& s) { s.WriteRefSound(sound); }, [&](hxRestoreGame& r) { r.ReadRefSound(sound); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<uint8_t> bytes = Save(c.write);
        EXPECT_EQ(ValueAt<int32_t>(bytes, 0), SAVE_SYNC_ID);
        EXPECT_TRUE(Restore(bytes, [&](hxRestoreGame& r) {
            c.read(r);
            EXPECT_EQ(r.Remaining(), 0);
        }));
        // Changing one bit of the marker leaves the rest of the record readable, so the failure
        // comes from the marker check alone. The error names the reader that found it.
        bytes[0] ^= 1;
        EXPECT_FALSE(Restore(bytes, c.read));
        EXPECT_NE(std::string(TestCommon().LastErrorText()).find(std::string("File synchronisation problem: ") + c.text),
                  std::string::npos);
    }
}

// A render entity's callback, its data, the remote view and the joints are the session's own
// pointers: none is written, and each comes back null or 0 for the owner to set again.
TEST_F(SaveRecordsTest, ARenderEntityComesBackWithoutItsCallbackOrJoints) {
    hxRenderViewParms view{};
    hxRenderEntityParms entity{};
    entity.entityNum = 12;
    entity.bodyId = 3;
    entity.bounds = hxBounds(hxVec3(-1, -2, -3), hxVec3(4, 5, 6));
    entity.callback = &NoCallback;
    entity.callbackData = &view;
    entity.remoteRenderView = &view;
    // The pointer is not a real joint array. It would be unusable if followed, and the record must
    // be written without touching it.
    entity.joints = reinterpret_cast<hxJointMat*>(&view);
    entity.numJoints = 4;
    entity.viewSelectors[0] = 7;
    entity.viewSelectors[3] = 8;
    entity.hideSurfaceMask = 0x80000001u;
    entity.origin = hxVec3(1, 2, 3);
    entity.selector = 5;
    entity.shaderParms[11] = 0.75f;
    entity.modelDepthOffset = 1.5f;
    entity.noShadow = true;
    entity.forceUpdate = true;
    entity.viewSelector5 = 9;
    entity.shadowLodDistanceSq = 4096.0f;
    entity.last = 11;
    const std::vector<uint8_t> bytes = Save([&](hxSaveGame& s) { s.WriteRenderEntity(entity); });
    // Marker, model, 2 ints, bounds, 5 ints, origin, axis, 4 names, int, 12 floats, 3 GUIs,
    // float, 4 bools, int, float, int.
    ASSERT_EQ(bytes.size(), 4u + 4 + 8 + 24 + 20 + 12 + 36 + 16 + 4 + 48 + 3 * 8 + 4 + 4 + 4 + 4 + 4);
    // Unset names take four bytes each, so the offsets can be added up: the marker and the empty
    // model name fill 0 to 7, and entityNum lies at 8. The GUIs start at 176 and take eight bytes
    // each when null, beginning with a marker, hence 192 for the third.
    const struct {
        size_t at;
        int32_t value;
    } ints[] = {{8, 12},  {12, 3},  {40, 7},           {52, 8},  {56, int32_t(0x80000001u)},
                {124, 5}, {176, SAVE_SYNC_ID}, {192, SAVE_SYNC_ID}, {208, 9}, {216, 11}};
    for (const auto& c : ints) EXPECT_EQ(ValueAt<int32_t>(bytes, c.at), c.value) << "at " << c.at;
    // The twelve shader values start at 128, so the last one lies at 128 + 11 * 4 = 172.
    EXPECT_EQ(ValueAt<float>(bytes, 172), 0.75f);
    EXPECT_EQ(ValueAt<float>(bytes, 200), 1.5f);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 204, bytes.begin() + 208), (std::vector<uint8_t>{0, 1, 0, 1}));
    EXPECT_EQ(ValueAt<float>(bytes, 212), 4096.0f);

    hxRenderEntityParms back{};
    // The target holds session pointers before the load, so the null checks show that the reader
    // clears them and does not just skip them.
    back.callback = &NoCallback;
    back.callbackData = &view;
    back.remoteRenderView = &view;
    back.joints = reinterpret_cast<hxJointMat*>(&view);
    back.numJoints = 2;
    back.localView = true;
    EXPECT_TRUE(Restore(bytes, [&](hxRestoreGame& r) { r.ReadRenderEntity(back); }));
    EXPECT_EQ(back.callback, nullptr);
    EXPECT_EQ(back.callbackData, nullptr);
    EXPECT_EQ(back.remoteRenderView, nullptr);
    EXPECT_EQ(back.joints, nullptr);
    EXPECT_EQ(back.numJoints, 0);
    // Not in the record: left as the owner has it.
    EXPECT_TRUE(back.localView);
    EXPECT_EQ(back.entityNum, 12);
    EXPECT_EQ(back.bodyId, 3);
    EXPECT_EQ(back.bounds[0], hxVec3(-1, -2, -3));
    EXPECT_EQ(back.bounds[1], hxVec3(4, 5, 6));
    EXPECT_EQ(back.viewSelectors[0], 7);
    EXPECT_EQ(back.viewSelectors[3], 8);
    EXPECT_EQ(back.hideSurfaceMask, 0x80000001u);
    EXPECT_EQ(back.origin, hxVec3(1, 2, 3));
    EXPECT_EQ(back.selector, 5);
    EXPECT_EQ(back.shaderParms[11], 0.75f);
    EXPECT_EQ(back.modelDepthOffset, 1.5f);
    EXPECT_FALSE(back.noSelfShadow);
    EXPECT_TRUE(back.noShadow);
    EXPECT_TRUE(back.forceUpdate);
    EXPECT_EQ(back.viewSelector5, 9);
    EXPECT_EQ(back.shadowLodDistanceSq, 4096.0f);
    EXPECT_EQ(back.last, 11);
}

// A render light writes its detail level after the six flags, and leaves out the prelight model.
TEST_F(SaveRecordsTest, ARenderLightWritesItsDetailLevelAfterTheFlags) {
    // The model is set in the light to show that it leaves no trace in the bytes, and again in the
    // target to show that the load clears it.
    hxTestRenderModel prelight;
    hxRenderLightParms light{};
    light.origin = hxVec3(8, 0, 0);
    light.suppressInViewId = 2;
    light.allowInViewId = 3;
    light.detailLevel = 0.5f;
    light.noShadows = true;
    light.noDynamicShadows = true;
    light.pointLight = true;
    light.globalLight = true;
    light.lightRadius = hxVec3(300, 200, 100);
    light.end = hxVec3(0, 0, -64);
    light.prelightModel = &prelight;
    light.lightId = 41;
    light.shaderParms[11] = 0.25f;
    light.soundEmitter = 6;
    const std::vector<uint8_t> bytes = Save([&](hxSaveGame& s) { s.WriteRenderLight(light); });
    // Marker, axis, origin, 2 ints, 6 bools, float, 7 vectors, int, material, 12 floats, int.
    ASSERT_EQ(bytes.size(), 4u + 36 + 12 + 8 + 6 + 4 + 7 * 12 + 4 + 4 + 48 + 4);
    // Marker (4), axis (36) and origin (12) come before it, so the first view number is at 52.
    EXPECT_EQ(ValueAt<int32_t>(bytes, 52), 2);
    EXPECT_EQ(ValueAt<int32_t>(bytes, 56), 3);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 60, bytes.begin() + 66), (std::vector<uint8_t>{1, 0, 1, 1, 0, 1}));
    // Six one-byte flags from 60 put this float at 66, off any four-byte boundary, with the radius
    // following at 70.
    EXPECT_EQ(ValueAt<float>(bytes, 66), 0.5f);
    EXPECT_EQ(ValueAt<float>(bytes, 70), 300.0f);
    // The seven vectors fill 70 to 153. end is the last of them, at 142, and its z lies eight
    // bytes further on.
    EXPECT_EQ(ValueAt<float>(bytes, 150), -64.0f);
    EXPECT_EQ(ValueAt<int32_t>(bytes, 154), 41);
    EXPECT_EQ(ValueAt<int32_t>(bytes, 210), 6);

    hxRenderLightParms back{};
    back.prelightModel = &prelight;
    EXPECT_TRUE(Restore(bytes, [&](hxRestoreGame& r) { r.ReadRenderLight(back); }));
    EXPECT_EQ(back.prelightModel, nullptr);
    EXPECT_EQ(back.origin, hxVec3(8, 0, 0));
    EXPECT_EQ(back.suppressInViewId, 2);
    EXPECT_EQ(back.allowInViewId, 3);
    EXPECT_EQ(back.detailLevel, 0.5f);
    EXPECT_TRUE(back.noShadows);
    EXPECT_FALSE(back.noSpecular);
    EXPECT_TRUE(back.noDynamicShadows);
    EXPECT_TRUE(back.pointLight);
    EXPECT_FALSE(back.parallel);
    EXPECT_TRUE(back.globalLight);
    EXPECT_EQ(back.lightRadius, hxVec3(300, 200, 100));
    EXPECT_EQ(back.end, hxVec3(0, 0, -64));
    EXPECT_EQ(back.lightId, 41);
    EXPECT_EQ(back.material, nullptr);
    EXPECT_EQ(back.shaderParms[11], 0.25f);
    EXPECT_EQ(back.soundEmitter, 6);
}

// A sound reference skips the reserved float after the volume and keeps no frequency shift:
// both stay as the owner has them.
TEST_F(SaveRecordsTest, ASoundReferenceWritesTheShakesStraightAfterTheVolume) {
    hxRefSoundParms sound{};
    sound.emitterHandle = 4;
    sound.origin = hxVec3(1, 2, 3);
    sound.velocity = hxVec3(0, 0, -8);
    sound.listenerId = 17;
    sound.diversity = 0.25f;
    sound.waitForTrigger = true;
    sound.parms.minDistance = 16.0f;
    sound.parms.maxDistance = 512.0f;
    sound.parms.volume = 0.8f;
    // Set to a value that appears nowhere else, so it would show up at byte 57 if it were written.
    sound.parms.reservedFloat = 9.0f;
    sound.parms.shakes = 0.4f;
    sound.parms.soundShaderFlags = 0x21;
    sound.parms.soundClass = 2;
    sound.parms.frequencyShift = 1.5f;
    const std::vector<uint8_t> bytes = Save([&](hxSaveGame& s) { s.WriteRefSound(sound); });
    // Marker, int, 2 vectors, int, shader, float, bool, 3 floats, float, 2 ints.
    ASSERT_EQ(bytes.size(), 4u + 4 + 24 + 4 + 4 + 4 + 1 + 12 + 4 + 8);
    // The one-byte flag at 44 shifts the floats after it: the distances at 45 and 49, the volume
    // at 53 and the shakes right behind it at 57.
    EXPECT_EQ(ValueAt<float>(bytes, 53), 0.8f);
    EXPECT_EQ(ValueAt<float>(bytes, 57), 0.4f);
    EXPECT_EQ(ValueAt<int32_t>(bytes, 61), 0x21);
    EXPECT_EQ(ValueAt<int32_t>(bytes, 65), 2);

    hxRefSoundParms back{};
    // These differ from the saved 9 and 1.5, so finding them unchanged means that the reader
    // touched neither.
    back.parms.reservedFloat = 3.0f;
    back.parms.frequencyShift = 0.75f;
    EXPECT_TRUE(Restore(bytes, [&](hxRestoreGame& r) { r.ReadRefSound(back); }));
    EXPECT_EQ(back.emitterHandle, 4);
    EXPECT_EQ(back.origin, hxVec3(1, 2, 3));
    EXPECT_EQ(back.velocity, hxVec3(0, 0, -8));
    EXPECT_EQ(back.listenerId, 17);
    EXPECT_EQ(back.shader, nullptr);
    EXPECT_EQ(back.diversity, 0.25f);
    EXPECT_TRUE(back.waitForTrigger);
    EXPECT_EQ(back.parms.minDistance, 16.0f);
    EXPECT_EQ(back.parms.maxDistance, 512.0f);
    EXPECT_EQ(back.parms.volume, 0.8f);
    EXPECT_EQ(back.parms.shakes, 0.4f);
    EXPECT_EQ(back.parms.soundShaderFlags, 0x21);
    EXPECT_EQ(back.parms.soundClass, 2);
    EXPECT_EQ(back.parms.reservedFloat, 3.0f);
    EXPECT_EQ(back.parms.frequencyShift, 0.75f);
}

// Answers every lookup with the declaration given for its kind, and notes each one.
class NamedDeclManager final : public hxNullDeclManager {
public:
    const hxDeclTable* FindTable(const char* name, bool makeDefault) override { return Note("table", name, makeDefault, table); }
    const hxSoundShader* FindSound(const char* name, bool makeDefault) override { return Note("sound", name, makeDefault, sound); }
    const wzDeclMatType* FindMaterialType(const char* name, bool makeDefault) override {
        return Note("materialType", name, makeDefault, materialType);
    }
    const wzDeclEffect* FindEffect(const char* name, bool makeDefault) override { return Note("effect", name, makeDefault, effect); }
    // The answer is held as const like the others, while this lookup returns a plain pointer,
    // hence the cast.
    hxDecl* FindType(int type, const char* name, bool makeDefault, bool) override {
        return const_cast<hxDeclModelDef*>(Note("type " + std::to_string(type), name, makeDefault, modelDef));
    }
    // Borrowed from the test. A kind that was not set answers null.
    const hxDeclTable* table = nullptr;
    const hxSoundShader* sound = nullptr;
    const wzDeclMatType* materialType = nullptr;
    const wzDeclEffect* effect = nullptr;
    const hxDeclModelDef* modelDef = nullptr;
    std::vector<std::string> finds;

private:
    template <typename T>
    T Note(const std::string& kind, const char* name, bool makeDefault, T answer) {
        // The entry joins the kind, the name and, when a default may be made, the word "default",
        // so one string comparison checks all three.
        finds.push_back(kind + " " + name + (makeDefault ? " default" : ""));
        return answer;
    }
};

// Declarations and models go by name exactly as their owners wrote the names before, the empty
// name for none; they are looked up again by kind, a model definition without a default.
TEST_F(SaveRecordsTest, DeclarationsAndModelsGoByNameAndAreLookedUpByKind) {
    hxTestDeclBase tableBase("tables/force"), soundBase("sound/bounce"), typeBase("dirt"), defBase("guard");
    hxDeclTable table;
    hxSoundShader sound;
    wzDeclMatType materialType;
    hxDeclModelDef modelDef;
    // The name of a declaration is kept in its base, which the writer asks for it. The bases have
    // to live as long as the declarations.
    table.base = &tableBase;
    sound.base = &soundBase;
    materialType.base = &typeBase;
    modelDef.base = &defBase;
    hxTestRenderModel model;
    model.name = "models/crate.lwo";

    const std::vector<uint8_t> bytes = Save([&](hxSaveGame& s) {
        s.WriteTable(&table);
        s.WriteSoundShader(&sound);
        s.WriteMaterialType(&materialType);
        s.WriteModelDef(&modelDef);
        s.WriteModel(&model);
        s.WriteTable(nullptr);
        s.WriteSoundShader(nullptr);
        s.WriteMaterialType(nullptr);
        s.WriteModelDef(nullptr);
        s.WriteModel(nullptr);
    });
    // The same ten strings written by hand: five names, then five empty ones for null. Equal bytes
    // mean that no marker or kind tag is added.
    const std::vector<uint8_t> inline_ = Save([&](hxSaveGame& s) {
        for (const char* name : {"tables/force", "sound/bounce", "dirt", "guard", "models/crate.lwo", "", "", "", "", ""}) {
            s.WriteString(name);
        }
    });
    EXPECT_EQ(bytes, inline_);

    NamedDeclManager named;
    named.table = &table;
    named.sound = &sound;
    named.materialType = &materialType;
    named.modelDef = &modelDef;
    hxDeclManager* const savedDecls = declManager;
    declManager = &named;
    const hxDeclTable* tableBack = nullptr;
    const hxSoundShader* soundBack = nullptr;
    const wzDeclMatType* typeBack = nullptr;
    const hxDeclModelDef* defBack = nullptr;
    // These start at real objects, so null afterwards shows that an empty name overwrites the
    // pointer.
    const hxDeclTable* noTable = &table;
    const hxSoundShader* noSound = &sound;
    const wzDeclMatType* noType = &materialType;
    const hxDeclModelDef* noDef = &modelDef;
    const hxRenderModel* noModel = &model;
    const bool ok = Restore(bytes, [&](hxRestoreGame& r) {
        r.ReadTable(tableBack);
        r.ReadSoundShader(soundBack);
        r.ReadMaterialType(typeBack);
        r.ReadModelDef(defBack);
        hxStr modelName;
        // The model's name is read as a plain string, which keeps the reader in step without
        // looking up a model. ReadModel itself is tried on the empty name below.
        r.ReadString(modelName);
        EXPECT_STREQ(modelName.Text(), "models/crate.lwo");
        r.ReadTable(noTable);
        r.ReadSoundShader(noSound);
        r.ReadMaterialType(noType);
        r.ReadModelDef(noDef);
        r.ReadModel(noModel);
        EXPECT_EQ(r.Remaining(), 0);
    });
    // The manager is a local object, so the global is put back as soon as the reading is done.
    declManager = savedDecls;
    EXPECT_TRUE(ok);
    // Four entries for eight declaration reads: an empty name is answered with null without asking
    // the manager.
    EXPECT_EQ(named.finds, (std::vector<std::string>{"table tables/force default", "sound sound/bounce default",
                                                      "materialType dirt default",
                                                      "type " + std::to_string(DECL_MODELDEF) + " guard"}));
    EXPECT_EQ(tableBack, &table);
    EXPECT_EQ(soundBack, &sound);
    EXPECT_EQ(typeBack, &materialType);
    EXPECT_EQ(defBack, &modelDef);
    EXPECT_EQ(noTable, nullptr);
    EXPECT_EQ(noSound, nullptr);
    EXPECT_EQ(noType, nullptr);
    EXPECT_EQ(noDef, nullptr);
    EXPECT_EQ(noModel, nullptr);
}

// A render effect goes behind a marker, field by field, its effect declaration last by name.
TEST_F(SaveRecordsTest, ARenderEffectGoesBehindAMarkerWithItsEffectByName) {
    hxTestDeclBase effectBase("fx/spark");
    wzDeclEffect effect;
    effect.base = &effectBase;
    hxRenderEffectParms fx{};
    fx.declEffect = &effect;
    fx.startTime = 2.5f;
    fx.ownerEntityId = 9;
    fx.endOrigin = hxVec3(1.0f, 2.0f, 3.0f);
    fx.loop = true;
    fx.inConnectedPvs = true;
    fx.soundEmitter = 4;
    fx.shaderParms[11] = 0.25f;
    const std::vector<uint8_t> bytes = Save([&](hxSaveGame& s) { s.WriteRenderEffect(fx); });
    // The name takes its length and 8 characters, 12 bytes, and brings the whole record to 172.
    const size_t name = 4 + std::strlen("fx/spark");
    EXPECT_EQ(bytes.size(), 4u + 4 + 3 * 4 + 12 + 36 + 2 * 12 + 4 + 4 + 4 + 4 + 4 + 12 * 4 + name);

    NamedDeclManager named;
    named.effect = &effect;
    hxDeclManager* const savedDecls = declManager;
    declManager = &named;
    hxRenderEffectParms back{};
    EXPECT_TRUE(Restore(bytes, [&](hxRestoreGame& r) { r.ReadRenderEffect(back); }));
    EXPECT_EQ(back.declEffect, &effect);
    std::vector<uint8_t> shifted(bytes.begin() + 1, bytes.end());
    // The failing read gets a target of its own, so the checks on back below still see the good
    // load.
    hxRenderEffectParms other{};
    EXPECT_FALSE(Restore(shifted, [&](hxRestoreGame& r) { r.ReadRenderEffect(other); }));
    declManager = savedDecls;
    EXPECT_NE(std::string(TestCommon().LastErrorText()).find("ReadRenderEffect"), std::string::npos);
    // The first entry is used because it comes from the good load, whatever the shifted one may
    // have added.
    EXPECT_EQ(named.finds.front(), "effect fx/spark default");
    EXPECT_EQ(back.startTime, 2.5f);
    EXPECT_EQ(back.ownerEntityId, 9);
    EXPECT_EQ(back.endOrigin, hxVec3(1.0f, 2.0f, 3.0f));
    EXPECT_TRUE(back.loop);
    EXPECT_TRUE(back.inConnectedPvs);
    EXPECT_FALSE(back.hasEndOrigin);
    EXPECT_EQ(back.soundEmitter, 4);
    EXPECT_EQ(back.shaderParms[11], 0.25f);
}

}  // namespace
