// Map source files: reading of versions 1 to 3 with brushes, old brushes and patches, the
// written form and its round trip, the reader's messages, and the map objects' operations.
#include "baselib/Lib.h"
#include "baselib/map/MapFile.h"
#include "framework/decl/DeclManager.h"
#include "tests/support/NullCommon.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include "tests/support/NullDecl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Errors come back to the caller and are kept, as in a mode where errors are only reported.
class hxRecordingCommon final : public hxNullCommon {
public:
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
    std::string printed;

    void Printf(const char* fmt, ...) override {
        va_list args;
        va_start(args, fmt);
        printed += Format(fmt, args);
        va_end(args);
    }
    void VPrintf(const char* fmt, va_list args) override { printed += Format(fmt, args); }
    // Dropped, so the printed text holds nothing from developer prints.
    void DeveloperPrintf(const char*, ...) override {}
    // Developer warnings share one list with ordinary warnings; a test can't tell them apart here.
    void DeveloperWarning(const char* fmt, ...) override {
        va_list args;
        va_start(args, fmt);
        warnings.push_back(Format(fmt, args));
        va_end(args);
    }
    void Warning(const char* fmt, ...) override {
        va_list args;
        va_start(args, fmt);
        warnings.push_back(Format(fmt, args));
        va_end(args);
    }
    // Returns to the caller, where the shared test service throws hxException. The parser
    // therefore runs on through its own failure path, and further messages may follow the first.
    void Error(const char* fmt, ...) override {
        va_list args;
        va_start(args, fmt);
        errors.push_back(Format(fmt, args));
        va_end(args);
    }
    void FatalError(const char* fmt, ...) override {
        va_list args;
        va_start(args, fmt);
        // The prefix keeps a fatal error apart from an ordinary one in the same list.
        errors.push_back("FATAL " + Format(fmt, args));
        va_end(args);
    }

private:
    static std::string Format(const char* fmt, va_list args) {
        char text[4096];
        // vsnprintf cuts a text at 4095 characters and still ends it with a zero.
        std::vsnprintf(text, sizeof(text), fmt, args);
        return text;
    }
};

// Records each material lookup in order and finds nothing, so a test can compare the names the
// parser asked for.
class hxCountingDeclManager final : public hxNullDeclManager {
public:
    std::vector<std::string> materials;
    const hxMaterial* FindMaterial(const char* name, bool makeDefault) override {
        // A question mark marks a lookup made with makeDefault false, so the expected lists check
        // that argument as well.
        materials.push_back(std::string(name) + (makeDefault ? "" : "?"));
        return nullptr;
    }
};

// The services used here are shared by the whole process. Each test starts with them cleared, and
// the pointers a test may redirect to its own local objects are set back afterwards.
class MapFileTest : public testing::Test {
protected:
    void SetUp() override {
        TestCommon().Clear();
        TestCVars().Clear();
        fs().Clear();
    }
    void TearDown() override {
        // Files must be closed on the failure paths too, including those where a parse error was
        // thrown.
        EXPECT_EQ(fs().openFiles, 0);
        // Repeats the reset done in ParseReturning, for the case where an exception leaves that
        // method before its own reset.
        hxLib::commonService = &TestCommon();
        // A test may have pointed this at a local object, which is gone by the time this runs.
        declManager = nullptr;
    }
    static hxTestFileSystem& fs() { return TestFileSystem(); }

    // Parses the text as maps/<name>.map with errors that come back, and returns the messages.
    std::vector<std::string> ParseReturning(hxMapFile& map, const std::string& text, const char* name = "maps/e") {
        fs().Put(std::string(name) + ".map", text);
        hxRecordingCommon recorder;
        hxLib::commonService = &recorder;
        map.Parse(name);
        // The recorder is a local object, so the service pointer must leave it before the method
        // returns.
        hxLib::commonService = &TestCommon();
        return recorder.errors;
    }
    std::string WriteOut(hxMapFile& map, const char* name) {
        // Write gets the extension separately and adds it to the name, which is why the text is
        // then fetched under name plus ".map".
        EXPECT_TRUE(map.Write(name, "map"));
        return fs().Get(std::string(name) + ".map");
    }
    static hxMapBrush* Brush(const hxMapFile& map, int e, int p) {
        hxMapPrimitive* prim = map.GetEntity(e)->GetPrimitive(p);
        // The type is compared first because static_cast checks nothing at run time.
        EXPECT_EQ(prim->GetType(), hxMapPrimitive::TYPE_BRUSH);
        return static_cast<hxMapBrush*>(prim);
    }
    static hxMapPatch* Patch(const hxMapFile& map, int e, int p) {
        hxMapPrimitive* prim = map.GetEntity(e)->GetPrimitive(p);
        EXPECT_EQ(prim->GetType(), hxMapPrimitive::TYPE_PATCH);
        return static_cast<hxMapPatch*>(prim);
    }
};

// Three entities: a world with a brush and an explicitly subdivided patch, a func_group with an
// origin, a brush key and a plain patch, and a light with no primitives. The fractions are sums of
// powers of two, so a float holds them exactly and the tests can compare with equality.
const char* kCurrentMap =
    "Version 3\n"
    "{\n"
    "\"classname\" \"worldspawn\"\n"
    "\"message\" \"a test map\"\n"
    "{\n brushDef3\n {\n"
    "  ( 0 0 1 -64 ) ( ( 0.03125 0 0 ) ( 0 0.03125 0 ) ) \"textures/base/floor\"\n"
    "  ( 0 0 -1 0 ) ( ( 0.5 0.25 3 ) ( 0.125 1 7 ) ) \"textures/base/ceil\"\n"
    " }\n}\n"
    "{\n patchDef3\n {\n  \"textures/base/curve\"\n  ( 3 3 4 2 0 0 0 )\n  (\n"
    "   ( ( 0 0 0 0 0 ) ( 0 64 0 0 0.5 ) ( 0 128 0 0 1 ) )\n"
    "   ( ( 64 0 8 0.5 0 ) ( 64 64 8 0.5 0.5 ) ( 64 128 8 0.5 1 ) )\n"
    "   ( ( 128 0 0 1 0 ) ( 128 64 0 1 0.5 ) ( 128 128 0 1 1 ) )\n"
    "  )\n }\n}\n"
    "}\n"
    "{\n"
    "\"classname\" \"func_group\"\n"
    "\"origin\" \"16 32 -8\"\n"
    "{\n brushDef3\n {\n  \"detail\" \"1\"\n"
    "  ( 1 0 0 -16 ) ( ( 0.0625 0 0 ) ( 0 0.0625 0 ) ) \"textures/base/wall\"\n"
    " }\n}\n"
    "{\n patchDef2\n {\n  \"textures/base/pipe\"\n  ( 3 1 0 0 0 )\n  (\n"
    "   ( ( 1 2 3 0 0 ) )\n   ( ( 4 5 6 0.5 0 ) )\n   ( ( 7 8 9 1 0 ) )\n"
    "  )\n }\n}\n"
    "}\n"
    "{\n\"classname\" \"light\"\n\"name\" \"light_1\"\n\"origin\" \"0 0 96\"\n}\n";

}  // namespace

TEST_F(MapFileTest, CurrentVersionReadsAllBlocks) {
    // The last argument is the file's time, which the map hands back through GetFileTime.
    fs().Put("maps/m.map", kCurrentMap, 7);
    hxMapFile map;
    ASSERT_TRUE(map.Parse("maps/m.map"));
    EXPECT_EQ(map.GetFileVersion(), 3);
    EXPECT_EQ(map.GetFileTime(), 7u);
    // The extension given to Parse is taken off the stored name.
    EXPECT_STREQ(map.GetName(), "maps/m");
    EXPECT_TRUE(map.HasPrimitiveData());
    EXPECT_TRUE(map.HasFuncGroups());
    EXPECT_FALSE(map.IsResolved());
    ASSERT_EQ(map.GetNumEntities(), 3);

    const hxMapEntity* world = map.GetEntity(0);
    EXPECT_STREQ(world->epairs.GetString("message"), "a test map");
    ASSERT_EQ(world->GetNumPrimitives(), 2);
    const hxMapBrush* brush = Brush(map, 0, 0);
    ASSERT_EQ(brush->GetNumSides(), 2);
    const hxMapBrushSide* side = brush->GetSide(1);
    // The second side has the plane 0 0 -1 0, so a c of -1 also shows that the sides keep their
    // order.
    EXPECT_EQ(side->GetPlane().c, -1.0f);
    EXPECT_STREQ(side->GetMaterial(), "textures/base/ceil");
    hxVec3 r0, r1;
    side->GetTextureMatrix(r0, r1);
    EXPECT_EQ(r0, hxVec3(0.5f, 0.25f, 3.0f));
    EXPECT_EQ(r1, hxVec3(0.125f, 1.0f, 7.0f));

    const hxMapPatch* patch = Patch(map, 0, 1);
    EXPECT_EQ(patch->GetWidth(), 3);
    EXPECT_EQ(patch->GetHeight(), 3);
    // The numbers 4 and 2 after the patch size are the subdivisions, which patchDef3 carries and
    // patchDef2 doesn't. The pipe below therefore reports 0 and is not explicitly subdivided.
    EXPECT_EQ(patch->GetHorzSubdivisions(), 4);
    EXPECT_EQ(patch->GetVertSubdivisions(), 2);
    EXPECT_TRUE(patch->GetExplicitlySubdivided());
    // Row i of the text is column i of the grid: point (i, j) at j * width + i.
    EXPECT_EQ((*patch)[1 * 3 + 2].position, hxVec3(128.0f, 64.0f, 0.0f));
    // Index 7 is column 1, row 2 of the grid: the third point in the second row of the text, ( 64
    // 128 8 0.5 1 ).
    EXPECT_EQ((*patch)[2 * 3 + 1].texCoords, hxVec2(0.5f, 1.0f));

    // The func_group's origin is taken off its patch points but not off four-number planes.
    const hxMapEntity* group = map.GetEntity(1);
    EXPECT_EQ(Brush(map, 1, 0)->GetSide(0)->GetPlane().d, -16.0f);
    EXPECT_STREQ(Brush(map, 1, 0)->epairs.GetString("detail"), "1");
    // The side remembers the entity's origin even though its plane was not moved by it.
    EXPECT_EQ(Brush(map, 1, 0)->GetSide(0)->GetOrigin(), hxVec3(16.0f, 32.0f, -8.0f));
    const hxMapPatch* pipe = Patch(map, 1, 1);
    EXPECT_FALSE(pipe->GetExplicitlySubdivided());
    EXPECT_EQ(pipe->GetHorzSubdivisions(), 0);
    // The third text row is 7 8 9; less the origin 16 32 -8 it becomes -9 -24 17.
    EXPECT_EQ((*pipe)[2].position, hxVec3(7.0f - 16.0f, 8.0f - 32.0f, 9.0f + 8.0f));
    EXPECT_EQ(group->GetNumPrimitives(), 2);
    EXPECT_EQ(fs().openFiles, 0);
}

TEST_F(MapFileTest, WrittenMapSurvivesWriteReadWrite) {
    fs().Put("maps/m.map", kCurrentMap);
    hxMapFile map;
    ASSERT_TRUE(map.Parse("maps/m"));
    const std::string first = WriteOut(map, "maps/out1");
    EXPECT_NE(TestCommon().printed.find("writing maps/out1.map...\n"), std::string::npos);
    EXPECT_EQ(fs().lastWriteBase, "fs_devpath");

    hxMapFile again;
    ASSERT_TRUE(again.Parse("maps/out1"));
    // The two written forms are compared, not the source text, since the writer adds entity and
    // primitive comments and its own spacing. Writing what was read back must change nothing more.
    EXPECT_EQ(WriteOut(again, "maps/out2"), first);
    EXPECT_EQ(again.GetGeometryCRC(), map.GetGeometryCRC());

    // The blocks as written, with the func_group's patch points moved back by its origin.
    EXPECT_EQ(first.rfind("Version 3\n// entity 0\n{\n\"classname\" \"worldspawn\"\n", 0), 0u);
    EXPECT_NE(first.find("// primitive 0\n{\n brushDef3\n {\n  ( 0 0 1 -64 ) ( ( 0.03125 0 0 ) ( 0 0.03125 0 ) ) "
                         "\"textures/base/floor\"\n"),
              std::string::npos);
    // The size and subdivisions are written in the order they were read, and the points again with
    // one grid column to a line.
    EXPECT_NE(first.find("// primitive 1\n{\n patchDef3\n {\n  \"textures/base/curve\"\n  ( 3 3 4 2 0 0 0 )\n  (\n"
                         "   (  ( 0 0 0 0 0 ) ( 0 64 0 0 0.5 ) ( 0 128 0 0 1 ) )\n"),
              std::string::npos);
    EXPECT_NE(first.find("  \"detail\" \"1\"\n"), std::string::npos);
    EXPECT_NE(first.find(" patchDef2\n {\n  \"textures/base/pipe\"\n  ( 3 1 0 0 0 )\n  (\n   (  ( 1 2 3 0 0 ) )\n"),
              std::string::npos);
    EXPECT_NE(first.find("  )\n }\n}\n}\n// entity 2\n"), std::string::npos);
}

TEST_F(MapFileTest, OlderVersionsAndOldBrushes) {
    hxCountingDeclManager decls;
    // Has to be set before Parse, as the lookups happen while the sides are read.
    declManager = &decls;
    // No version line: version 1, so materials get their folder; trailing flags are skipped.
    fs().Put("maps/old.map",
             "{\n\"classname\" \"worldspawn\"\n\"origin\" \"100 0 0\"\n"
             "{\n brushDef\n {\n"
             "  ( 0 0 0 ) ( 0 64 0 ) ( 64 0 0 ) ( ( 0.03125 0 0 ) ( 0 0.03125 0 ) ) floor 0 0 0\n"
             " }\n}\n"
             "{\n( 0 0 0 ) ( 0 64 0 ) ( 64 0 0 ) floor 0 0 0 0.5 0.5 0 4 0\n"
             "( 0 0 0 ) ( 64 0 0 ) ( 0 0 64 ) wall 16 8 90 2 2\n}\n"
             "{\n}\n"
             "{\n PATCHDEF3\n {\n  curve\n  ( 1 1 2 2 0 0 0 )\n  (\n   ( ( 1 2 3 4 5 ) )\n  )\n }\n}\n"
             "}\n"
             "{\n\"classname\" \"light\"\n\"origin\" \"8 16\"\n"
             "{\n( 8 16 0 ) ( 8 80 0 ) ( 72 16 0 ) floor 0 0 0 1 1\n}\n}\n");
    hxMapFile map;
    ASSERT_TRUE(map.Parse("maps/old"));
    EXPECT_EQ(map.GetFileVersion(), 1);
    ASSERT_EQ(map.GetNumEntities(), 2);
    ASSERT_EQ(map.GetEntity(0)->GetNumPrimitives(), 4);

    // A world entity's primitives ignore its origin.
    const hxMapBrushSide* side = Brush(map, 0, 0)->GetSide(0);
    // The folder is put before the name because the file counts as version 1; the text just says
    // floor.
    EXPECT_STREQ(side->GetMaterial(), "textures/floor");
    // The normal is (third - first) x (second - first). Here that is (64,0,0) x (0,64,0) =
    // (0,0,4096), which normalises to (0,0,1). Taking the points in the other order would turn the
    // plane around.
    EXPECT_EQ(side->GetPlane().Normal(), hxVec3(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(side->GetPlane().d, 0.0f);

    const hxMapBrush* old = Brush(map, 0, 1);
    ASSERT_EQ(old->GetNumSides(), 2);
    EXPECT_STREQ(old->GetSide(0)->GetMaterial(), "textures/floor");
    hxVec3 r0, r1;
    old->GetSide(1)->GetTextureMatrix(r0, r1);   // shifts, rotation and scales are dropped
    // The line gave 16 8 90 2 2, but the side gets the fixed scale 0.03125, which is 1/32, on both
    // axes and no shift.
    EXPECT_EQ(r0, hxVec3(0.03125f, 0.0f, 0.0f));
    EXPECT_EQ(r1, hxVec3(0.0f, 0.03125f, 0.0f));
    // By the same rule (0,0,64) x (64,0,0) = (0,4096,0), so this side faces along +Y.
    EXPECT_EQ(old->GetSide(1)->GetPlane().Normal(), hxVec3(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(Brush(map, 0, 2)->GetNumSides(), 0);   // braces with nothing between
    // The keyword stands in capitals in the text, so it is matched without regard to case.
    const hxMapPatch* patch = Patch(map, 0, 3);
    EXPECT_STREQ(patch->GetMaterial(), "textures/curve");
    EXPECT_EQ(patch->GetHorzSubdivisions(), 2);

    // An origin of two numbers; the old brush's points are taken relative to it.
    hxVec3 origin;
    map.GetEntity(1)->epairs.GetVector("origin", "", origin);
    const hxMapBrushSide* moved = Brush(map, 1, 0)->GetSide(0);
    // The text gives just 8 and 16; the missing third number reads as 0.
    EXPECT_EQ(moved->GetOrigin(), hxVec3(8.0f, 16.0f, 0.0f));
    EXPECT_EQ(moved->GetPlane().d, 0.0f);

    // Only the new brush form looks its materials up, by the text as read.
    EXPECT_EQ(decls.materials, (std::vector<std::string>{"floor"}));
}

TEST_F(MapFileTest, VersionLine) {
    // A null material means that the text has no brush to look at.
    struct Case {
        const char* text;
        int version;
        const char* material;
    } cases[] = {
        {"", 1, nullptr},
        {"Version 2.5\n", 2, nullptr},
        {"Version 2\n{\n{\nbrushDef3\n{\n( 0 0 1 0 ) ( ( 1 0 0 ) ( 0 1 0 ) ) floor 0 0 0\n}\n}\n}\n", 2, "floor"},
        {"Version word\n{\n{\nbrushDef3\n{\n( 0 0 1 0 ) ( ( 1 0 0 ) ( 0 1 0 ) ) floor\n}\n}\n}\n", 0, "textures/floor"},
        {"Version\n{\n}\n", 0, nullptr},
        {"version 3\n", 1, nullptr},   // "Version" is compared exactly, so this is a key without braces
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        hxMapFile map;
        std::vector<std::string> errors = ParseReturning(map, c.text);
        // The lower-case v picks out the last case, the one that must fail; the empty text also
        // has version 1 but has to parse without a message.
        if (c.version == 1 && c.text[0] == 'v') {
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_NE(errors[0].find("hxMapEntity::Parse: { not found, found version"), std::string::npos);
            continue;
        }
        EXPECT_TRUE(errors.empty());
        // A fraction is dropped, so 2.5 gives 2. A word after Version, or nothing on its line,
        // gives 0, which unlike a missing line is not version 1.
        EXPECT_EQ(map.GetFileVersion(), c.version);
        if (c.material != nullptr) {
            // Version 2 keeps the name as written and still skips the three numbers after it,
            // whereas version 0 gets the folder put in front as version 1 does.
            EXPECT_STREQ(Brush(map, 0, 0)->GetSide(0)->GetMaterial(), c.material);
        }
    }
}

TEST_F(MapFileTest, KeysAndValues) {
    fs().Put("maps/k.map",
             "{\n\"classname\" \"worldspawn\"\n\"lonely\"\n\"next\" \"value  \"\n"
             "\"padded \" \"  lead\"\nbare word\n\"repeat\" \"1\"\n\"REPEAT\" \"2\"\n}\n");
    hxMapFile map;
    ASSERT_TRUE(map.Parse("maps/k"));
    const hxDict& d = map.GetEntity(0)->epairs;
    // A key with nothing after it on its line is stored with an empty value, so the default isn't
    // returned, and the key on the next line isn't taken for its value.
    EXPECT_STREQ(d.GetString("lonely", "missing"), "");
    // Spaces at the end of a value are cut.
    EXPECT_STREQ(d.GetString("next"), "value");
    // The key loses its trailing space as well, but the spaces at the front of the value stay.
    EXPECT_STREQ(d.GetString("padded", "missing"), "  lead");
    EXPECT_STREQ(d.GetString("bare"), "word");
    // Keys are compared without regard to case, and the later value replaces the earlier one.
    EXPECT_STREQ(d.GetString("repeat"), "2");
    // Nine quoted or bare pairs are not nine keys: classname, lonely, next, padded, bare and
    // repeat make 6.
    EXPECT_EQ(d.Count(), 6);
}

TEST_F(MapFileTest, QuotedTextsReadBackTheSame) {
    hxMapFile map;
    // Entities, primitives and sides are made with new and handed over through the Add calls; the
    // test deletes none of them itself.
    hxMapEntity* ent = new hxMapEntity;
    ent->epairs.Set("classname", "worldspawn");
    ent->epairs.Set("message", "say \"hi\"");
    ent->epairs.Set("it's", "plain 'single'");
    ent->epairs.Set("both", "it's \"odd\"");
    map.AddEntity(ent);
    hxMapEntity* second = new hxMapEntity;
    second->epairs.Set("classname", "info_null");
    hxMapBrush* brush = new hxMapBrush;
    brush->epairs.Set("note", "a \"quoted\" note");
    hxMapBrushSide* side = new hxMapBrushSide;
    side->SetPlane(hxPlane(0.0f, 0.0f, 1.0f, 0.0f));
    side->SetMaterial("textures/\"odd\"");
    brush->AddSide(side);
    second->AddPrimitive(brush);
    map.AddEntity(second);
    const std::string first = WriteOut(map, "maps/q");

    hxMapFile back;
    ASSERT_TRUE(back.Parse("maps/q"));
    // Quotes written in a form the reader misunderstands could still give some text back, so the
    // absence of warnings is checked too.
    EXPECT_TRUE(TestCommon().warnings.empty());
    ASSERT_EQ(back.GetNumEntities(), 2);
    const hxDict& d = back.GetEntity(0)->epairs;
    EXPECT_STREQ(d.GetString("message"), "say \"hi\"");
    EXPECT_STREQ(d.GetString("it's"), "plain 'single'");
    // Both kinds of quote have no faithful form; the file stays readable all the same.
    EXPECT_STREQ(d.GetString("both"), "it's 'odd'");
    EXPECT_STREQ(Brush(back, 1, 0)->epairs.GetString("note"), "a \"quoted\" note");
    EXPECT_STREQ(Brush(back, 1, 0)->GetSide(0)->GetMaterial(), "textures/\"odd\"");
    // The value with both kinds of quote was changed by the first write, and its new form is
    // stable, so a second write gives the same file.
    EXPECT_EQ(WriteOut(back, "maps/q2"), first);
}

TEST_F(MapFileTest, ReaderMessagesCarryTheLine) {
    struct Case {
        const char* text;
        const char* message;   // the last error, after the lexer's own
        int line;
    } cases[] = {
        {"x\n", "hxMapEntity::Parse: { not found, found x", 1},
        {"{\n\"a\" \"b\"\n", "hxMapEntity::Parse: EOF without closing brace", 3},
        {"{\n{\n", "hxMapEntity::Parse: unexpected EOF", 3},
        {"{\n{\nbrushDef3\n{\n", "hxMapBrush::Parse: unexpected EOF", 5},
        {"{\n{\nbrushDef3\n{\n\"k\" \"v\"\n}\n}\n}\n", "hxMapBrush::Parse: unexpected }, expected ( or epair key string", 6},
        {"{\n{\nbrushDef3\n{\nkey \"v\"\n", "hxMapBrush::Parse: unexpected key, expected ( or epair key string", 5},
        {"{\n{\nbrushDef3\n{\n\"k\"\n\"v\"\n", "hxMapBrush::Parse: expected epair value string not found", 5},
        {"{\n{\nbrushDef3\n{\n( 0 0 1 ) ( ( 1 0 0 ) ( 0 1 0 ) ) m\n", "hxMapBrush::Parse: unable to read brush side plane definition", 5},
        {"{\n{\nbrushDef3\n{\n( 0 0 1 0 ) ( ( 1 0 0 ) ) m\n", "hxMapBrush::Parse: unable to read brush side texture matrix", 5},
        {"{\n{\nbrushDef3\n{\n( 0 0 1 0 ) ( ( 1 0 0 ) ( 0 1 0 ) )\nm\n", "hxMapBrush::Parse: unable to read brush side material", 5},
        {"Version 3\n{\n{\nbrushDef3\n{\n( 0 0 1 0 ) ( ( 1 0 0 ) ( 0 1 0 ) ) m 0 0 0\n}\n}\n}\n",
         "hxMapBrush::Parse: unexpected 0, expected ( or epair key string", 6},
        {"{\n{\n( 0 0 0 ) ( 1 0 0 )\n", "hxMapBrush::ParseKT: unable to read brush side plane definition", 4},
        {"{\n{\n( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 )\nm\n", "hxMapBrush::ParseKT: unable to read brush side material", 3},
        {"{\n{\npatchDef2\n{\n", "hxMapPatch::Parse: unexpected EOF", 5},
        {"{\n{\npatchDef3\n{\nm\n( 3 3 0 0 0 )\n", "hxMapPatch::Parse: unable to Parse patchDef3 info", 7},
        {"{\n{\npatchDef2\n{\nm\n( 3 3 0 0 )\n", "hxMapPatch::Parse: unable to parse patchDef2 info", 7},
        {"{\n{\npatchDef2\n{\nm\n( 1 1 0 0 0 )\n(\n", "hxMapPatch::Parse: bad vertex row data", 8},
        {"{\n{\npatchDef2\n{\nm\n( 1 1 0 0 0 )\n[\n", "hxMapPatch::Parse: bad patch vertex data", 7},
        {"{\n{\npatchDef2\n{\nm\n( 1 1 0 0 0 )\n(\n( ( 1 2 3 ) )", "hxMapPatch::Parse: bad vertex column data", 8},
        {"{\n{\npatchDef2\n{\nm\n( 1 1 0 0 0 )\n(\n( ( 1 2 3 4 5 ) ( 1 2 3 4 5 ) )",
         "hxMapPatch::Parse: unable to parse patch control points", 8},
        {"{\n{\npatchDef2\n{\nm\n( 1 1 0 0 0 )\n(\n( ( 1 2 3 4 5 ) )\n)\n}\n", "hxMapPatch::Parse: unable to parse patch control points, no closure", 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        hxMapFile map;
        std::vector<std::string> errors = ParseReturning(map, c.text);
        ASSERT_FALSE(errors.empty());
        // Compares the last message, because the lexer may have reported the same trouble in its
        // own words just before.
        EXPECT_EQ(errors.back(), "file maps/e.map, line " + std::to_string(c.line) + ": " + c.message);
        // The flag is set even for a failed parse, while the entity being read when the error came
        // is not added to the map.
        EXPECT_TRUE(map.HasPrimitiveData());
        EXPECT_EQ(map.GetNumEntities(), 0);
    }
}

TEST_F(MapFileTest, BadPatchSizeIsAnErrorOfTheMap) {
    // Zero and negative sizes come first, then ones that are too large. 65536 x 65536 is 2^32,
    // which wraps to 0 in 32 bits; 46341 x 46341 is 2147488281, just past the largest int; 1e10
    // doesn't fit an int by itself. 5793 x 5793 is 33558849, which does fit, and is refused all
    // the same.
    const char* sizes[] = {"0 3", "3 0", "-3 3", "3 -1", "65536 65536", "1e10 3", "46341 46341", "5793 5793"};
    for (const char* size : sizes) {
        SCOPED_TRACE(size);
        const std::string text = std::string("{\n\"classname\" \"worldspawn\"\n}\n{\n{\npatchDef2\n{\nm\n( ") + size +
                                 " 0 0 0 )\n(\n( ( 1 2 3 4 5 ) )\n)\n}\n}\n}\n";
        fs().Put("maps/p.map", text);
        hxMapFile map;
        // Parse must leave by a plain hxException. The fatal type is caught ahead of it because
        // handlers are tried in order, and a returning Parse is a failure too.
        try {
            map.Parse("maps/p");
            ADD_FAILURE() << "no error";
        } catch (const hxTestFatalError&) {
            ADD_FAILURE() << "fatal error";
        } catch (const hxException&) {
        }
        EXPECT_EQ(TestCommon().errors.back(), "file maps/p.map, line 9: hxMapPatch::Parse: bad size");
        // Where the error comes back, the entities before it are kept.
        hxMapFile kept;
        // Exactly one message: the parser stops at the size and doesn't go on to complain about
        // the points after it.
        EXPECT_EQ(ParseReturning(kept, text).size(), 1u);
        EXPECT_TRUE(kept.HasPrimitiveData());
        // The world entity was complete before the bad patch and stays; the second entity, which
        // holds the patch, is left out.
        EXPECT_EQ(kept.GetNumEntities(), 1);
    }
}

TEST_F(MapFileTest, PatchPointsLandColumnByColumn) {
    // The patch is 3 wide and 5 high, so a mix-up of width and height can't go unnoticed as it
    // could in a square one.
    std::string text = "{\n{\npatchDef2\n{\nm\n( 3 5 0 0 0 )\n(\n";
    for (int i = 0; i < 3; i++) {
        text += "(";
        // Each point carries its own column and row as x and y, so its position tells where it
        // belongs.
        for (int j = 0; j < 5; j++) text += " ( " + std::to_string(i) + " " + std::to_string(j) + " 0 0 0 )";
        text += " )\n";
    }
    text += ")\n}\n}\n}\n";
    fs().Put("maps/g.map", text);
    hxMapFile map;
    ASSERT_TRUE(map.Parse("maps/g"));
    const hxMapPatch* patch = Patch(map, 0, 0);
    ASSERT_EQ(patch->GetNumVertices(), 15);
    for (int i = 0; i < 3; i++) {
        // Rows of the grid lie one after another with 3 points each: column 2, row 4 is at 4 * 3 +
        // 2 = 14, the last of the 15.
        for (int j = 0; j < 5; j++) EXPECT_EQ((*patch)[j * 3 + i].position, hxVec3(float(i), float(j), 0.0f));
    }
    const std::string written = WriteOut(map, "maps/g2");
    // The writer turns the grid back, so the line for column 2 runs through its five rows.
    EXPECT_NE(written.find("   (  ( 2 0 0 0 0 ) ( 2 1 0 0 0 ) ( 2 2 0 0 0 ) ( 2 3 0 0 0 ) ( 2 4 0 0 0 ) )\n"),
              std::string::npos);
}

TEST_F(MapFileTest, RegionFilesAndMissingFiles) {
    fs().Put("maps/r.map", "{\n\"from\" \"map\"\n}\n");
    fs().Put("maps/r.reg", "{\n\"from\" \"region\"\n}\n");
    hxMapFile map;
    // The region file is preferred even though the name asks for the .map file.
    ASSERT_TRUE(map.Parse("maps/r.map"));
    EXPECT_STREQ(map.GetEntity(0)->epairs.GetString("from"), "region");
    // With true as second argument the region file is passed over. Parsing again also replaces the
    // entities of the first call, so entity 0 is the new one.
    ASSERT_TRUE(map.Parse("maps/r.map", true));
    EXPECT_STREQ(map.GetEntity(0)->epairs.GetString("from"), "map");

    // A missing file keeps what was held, but not the name or the primitive flag.
    EXPECT_FALSE(map.Parse("maps/none.map"));
    EXPECT_EQ(map.GetNumEntities(), 1);
    EXPECT_STREQ(map.GetName(), "maps/none");
    EXPECT_FALSE(map.HasPrimitiveData());
    // A file that can't be found is told by the return value alone and not reported as an error.
    EXPECT_TRUE(TestCommon().errors.empty());
}

TEST_F(MapFileTest, WriteFailuresAndExportOnly) {
    fs().Put("maps/m.map", kCurrentMap);
    hxMapFile map;
    ASSERT_TRUE(map.Parse("maps/m"));
    ASSERT_TRUE(map.Write("maps/x", "export", true, true));
    // With the fourth argument true none of these three entities is written, which leaves the
    // version line alone.
    EXPECT_EQ(fs().Get("maps/x.export"), "Version 3\n");

    fs().refuseWrites = true;
    EXPECT_FALSE(map.Write("maps/x", "map"));
    ASSERT_FALSE(TestCommon().warnings.empty());
    // A refused file is a warning and a false return, not an error, so the caller goes on.
    EXPECT_EQ(TestCommon().warnings.back(), "Couldn't open maps/x.map\n");
    fs().refuseWrites = false;

    // The func_group note: a save that finds none after a load that had some.
    TestCVars().Set("developer", "1");
    map.RemoveEntities("func_group");
    // Clears the warning left by the refused write, so the count of 1 below belongs to the note
    // alone.
    TestCommon().Clear();
    ASSERT_TRUE(map.Write("maps/x", "map", false));
    ASSERT_EQ(TestCommon().warnings.size(), 1u);
    EXPECT_NE(TestCommon().warnings[0].find("found during loading.  Was this intended?"), std::string::npos);
}

TEST_F(MapFileTest, ObjectOperations) {
    hxMapFile map;
    // A map that has never been parsed has no file to compare with and asks to be loaded.
    EXPECT_TRUE(map.NeedsReload());
    fs().Put("maps/m.map", kCurrentMap, 10);
    ASSERT_TRUE(map.Parse("maps/m"));
    EXPECT_TRUE(map.NeedsReload());   // the name carries no extension, so nothing is found
    // Put under the bare name, where the check looks. The time 10 equals the one taken at loading,
    // so no reload is due; time 11 makes the file newer.
    fs().Put("maps/m", "x", 10);
    EXPECT_FALSE(map.NeedsReload());
    fs().Put("maps/m", "x", 11);
    EXPECT_TRUE(map.NeedsReload());

    // Names are compared without regard to case.
    EXPECT_EQ(map.FindEntity("LIGHT_1"), map.GetEntity(2));
    // The world entity has no name key, and it is the one an empty name finds.
    EXPECT_EQ(map.FindEntity(""), map.GetEntity(0));
    EXPECT_EQ(map.FindEntity("nobody"), nullptr);

    map.RemoveEntity(new hxMapEntity);   // not held: deleted, list unchanged
    EXPECT_EQ(map.GetNumEntities(), 3);

    map.RemovePrimitiveData();
    EXPECT_FALSE(map.HasPrimitiveData());
    ASSERT_EQ(map.GetNumEntities(), 3);
    // The entities themselves stay with their keys; just their primitives are gone.
    for (int i = 0; i < 3; i++) EXPECT_EQ(map.GetEntity(i)->GetNumPrimitives(), 0);
    EXPECT_STREQ(map.GetEntity(1)->epairs.GetString("origin"), "16 32 -8");
    map.Resolve();
    // Without primitive data Resolve leaves the map unresolved and its entities untouched.
    EXPECT_FALSE(map.IsResolved());
    EXPECT_EQ(map.GetNumEntities(), 3);

    map.RemoveAllEntities();
    EXPECT_EQ(map.GetNumEntities(), 0);
    // AddEntity returns the index of the new entity, which is 0 in an emptied list.
    EXPECT_EQ(map.AddEntity(new hxMapEntity), 0);
}

TEST_F(MapFileTest, GeometryChecksums) {
    // Makes a brush of one side whose plane varies in a and d alone; the caller owns the result.
    auto makeBrush = [](float a, float d, const char* material) {
        hxMapBrush* brush = new hxMapBrush;
        hxMapBrushSide* side = new hxMapBrushSide;
        side->SetPlane(hxPlane(a, 0.0f, 0.0f, d));
        side->SetMaterial(material);
        brush->AddSide(side);
        return brush;
    };
    // The bits of 0.0f are all zero, so this plane adds nothing and the checksum is that of the
    // material name.
    std::unique_ptr<hxMapBrush> ab(makeBrush(0.0f, 0.0f, "ab"));
    EXPECT_EQ(ab->GetGeometryCRC(), 0xA5u);   // 0x61 ^ (0x62 << 1)
    std::unique_ptr<hxMapBrush> high(makeBrush(0.0f, 0.0f, "\xE9"));
    // As a signed char 0xE9 is -23, and widening it to 32 bits fills the upper bytes with ones.
    EXPECT_EQ(high->GetGeometryCRC(), 0xFFFFFFE9u);   // characters are signed

    hxMapEntity ent;
    ent.epairs.Set("model", "ab");
    hxMapBrush* b1 = makeBrush(1.0f, -64.0f, "wall");
    hxMapBrush* b2 = makeBrush(-1.0f, 8.0f, "floor");
    ent.AddPrimitive(b1);
    // With a single primitive the model name is mixed in; it is "ab" again, hence the same 0xA5.
    EXPECT_EQ(ent.GetGeometryCRC(), b1->GetGeometryCRC() ^ 0xA5u);
    ent.AddPrimitive(b2);
    // With two primitives the model name no longer counts, and the result is just the two brush
    // checksums combined.
    EXPECT_EQ(ent.GetGeometryCRC(), b1->GetGeometryCRC() ^ b2->GetGeometryCRC());

    hxMapPatch patch(2, 1);
    patch.SetSize(2, 1);
    patch[1].position = hxVec3(1.0f, 2.0f, 3.0f);
    patch.SetMaterial("ab");
    patch.SetHorzSubdivisions(6);
    patch.SetVertSubdivisions(3);
    // The subdivisions give 6 ^ 3, and the next three numbers are the bit patterns of 1.0f, 2.0f
    // and 3.0f from the second point. The first point is at zero and adds nothing, and neither
    // does the size of 2 by 1.
    EXPECT_EQ(patch.GetGeometryCRC(), (6u ^ 3u) ^ 0x3F800000u ^ 0x40000000u ^ 0x40400000u ^ 0xA5u);
}

TEST_F(MapFileTest, TranslateKeepsTextureOnGeometry) {
    // Builds a brush of one side with the given plane and texture rows; the returned pointer
    // deletes it at the end of the scope.
    auto sideWith = [](const hxPlane& plane, const hxVec3& r0, const hxVec3& r1) {
        hxMapBrush* brush = new hxMapBrush;
        hxMapBrushSide* side = new hxMapBrushSide;
        side->SetPlane(plane);
        const hxVec3 rows[2] = {r0, r1};
        side->SetTextureMatrix(rows);
        brush->AddSide(side);
        return std::unique_ptr<hxMapBrush>(brush);
    };
    const hxVec3 m0(0.5f, 0.25f, 3.0f), m1(0.125f, 1.0f, 7.0f);
    {
        auto brush = sideWith(hxPlane(0.0f, 0.0f, 1.0f, -64.0f), m0, m1);
        brush->Translate(hxVec3(0.0f, 0.0f, 16.0f));
        // Moving 16 along the normal takes 16 off d: -64 - 16 = -80. The texture axes lie in the
        // plane and don't see this move, so the rows must come back exactly equal.
        EXPECT_EQ(brush->GetSide(0)->GetPlane().d, -80.0f);
        hxVec3 r0, r1;
        brush->GetSide(0)->GetTextureMatrix(r0, r1);
        EXPECT_EQ(r0, m0);
        EXPECT_EQ(r1, m1);
    }
    {
        hxVec3 s, t;
        hxMapBrushSide::ComputeTextureAxes(hxVec3(0.0f, 0.0f, 1.0f), s, t);
        EXPECT_NEAR((s - hxVec3(0.0f, 1.0f, 0.0f)).Length(), 0.0f, 1e-6f);
        EXPECT_NEAR((t - hxVec3(1.0f, 0.0f, 0.0f)).Length(), 0.0f, 1e-6f);
        auto brush = sideWith(hxPlane(0.0f, 0.0f, 1.0f, -64.0f), m0, m1);
        // A move of 16 in x runs along T and across the normal, so d stays. The offsets make up
        // for the shift with the second number of each row: 3 - 16 * 0.25 = -1 and 7 - 16 * 1 =
        // -9.
        brush->Translate(hxVec3(16.0f, 0.0f, 0.0f));
        EXPECT_EQ(brush->GetSide(0)->GetPlane().d, -64.0f);
        hxVec3 r0, r1;
        brush->GetSide(0)->GetTextureMatrix(r0, r1);
        EXPECT_NEAR(r0.z, 3.0f - 16.0f * 0.25f, 1e-4f);
        EXPECT_NEAR(r1.z, 7.0f - 16.0f * 1.0f, 1e-4f);
        EXPECT_NEAR(r0.x, 0.5f, 1e-6f);
        EXPECT_NEAR(r1.y, 1.0f, 1e-6f);
    }
    // Oracle: a point on the plane keeps its texture coordinates when point and plane move.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (int n = 0; n < 50; n++) {
        hxVec3 normal(u(rng), u(rng), u(rng));
        // A very short vector has a poorly determined direction and is skipped, so fewer than 50
        // rounds may be checked.
        if (normal.Normalize() < 0.1f) continue;
        const hxVec3 r0(u(rng), u(rng), 100.0f * u(rng)), r1(u(rng), u(rng), 100.0f * u(rng));
        auto brush = sideWith(hxPlane(normal, 0.0f), r0, r1);
        // Drawn without regard to the plane, so it usually lies off it. The texture formula is
        // linear in the point and holds there as well.
        const hxVec3 point(50.0f * u(rng), 50.0f * u(rng), 50.0f * u(rng));
        const hxVec3 delta(64.0f * u(rng), 64.0f * u(rng), 64.0f * u(rng));
        hxVec3 s, t;
        // The axes depend on the normal alone, which a translation doesn't change, so the same
        // pair serves before and after the move.
        hxMapBrushSide::ComputeTextureAxes(normal, s, t);
        const float before = r0.x * (point * s) + r0.y * (point * t) + r0.z;
        brush->Translate(delta);
        hxVec3 n0, n1;
        brush->GetSide(0)->GetTextureMatrix(n0, n1);
        const hxVec3 moved = point + delta;
        // single-precision Cramer over coordinates of about 100
        EXPECT_NEAR(n0.x * (moved * s) + n0.y * (moved * t) + n0.z, before, 2e-3f * (100.0f + std::fabs(before)));
        // The plane started with d = 0, so the old distance of the point was normal * point;
        // moving plane and point together must keep it.
        EXPECT_NEAR(brush->GetSide(0)->GetPlane().Distance(moved), normal * point, 1e-3f);
    }

    hxMapPatch patch(1, 2);
    patch.SetSize(1, 2);
    patch[1].position = hxVec3(1.0f, 1.0f, 1.0f);
    patch.Translate(hxVec3(1.0f, 2.0f, 3.0f));
    // The first point starts at zero and therefore ends at the translation itself.
    EXPECT_EQ(patch[0].position, hxVec3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(patch[1].position, hxVec3(2.0f, 3.0f, 4.0f));
}

TEST_F(MapFileTest, TextureVectors) {
    hxMapBrushSide side;
    side.SetPlane(hxPlane(0.0f, 0.0f, 1.0f, 0.0f));
    const hxVec3 rows[2] = {hxVec3(2.0f, 0.0f, 5.0f), hxVec3(0.0f, 3.0f, -1.0f)};
    side.SetTextureMatrix(rows);
    hxVec4 v[2];
    // Each result is the row's first two numbers times S and T added up, with the offset as w: 2 *
    // S + 0 * T puts 2 into y, and 0 * S + 3 * T puts 3 into x.
    side.GetTextureVectors(v);
    EXPECT_NEAR(v[0].y, 2.0f, 1e-6f);   // S = (0, 1, 0)
    EXPECT_NEAR(v[1].x, 3.0f, 1e-6f);   // T = (1, 0, 0)
    EXPECT_FLOAT_EQ(v[0].w, 5.0f);
    EXPECT_FLOAT_EQ(v[1].w, -1.0f);
}

TEST_F(MapFileTest, ReadsThroughTheTokenFile) {
    fs().Put("maps/m.map", kCurrentMap, 4);
    hxMapFile text;
    TestCVars().Set("com_binaryWrite", "1");
    // Reads the text and, with the write variable set, leaves the token file maps/m.mapc beside
    // it.
    ASSERT_TRUE(text.Parse("maps/m"));
    // Takes the write variable away, so the second parse runs with reading alone and doesn't write
    // the token file anew.
    TestCVars().Clear();
    ASSERT_TRUE(fs().Has("maps/m.mapc"));
    // Replaces the text under the same time. If the next parse went to the .map file, it would
    // find one entity with an unrelated key and not three.
    fs().Put("maps/m.map", "{\n\"not\" \"read\"\n}\n", 4);

    TestCVars().Set("com_binaryRead", "1");
    TestCVars().Set("developer", "1");
    hxMapFile binary;
    ASSERT_TRUE(binary.Parse("maps/m"));
    // The time 4 of the text file isn't carried over; a map read from tokens reports 0.
    EXPECT_EQ(binary.GetFileTime(), 0u);
    EXPECT_NE(TestCommon().printed.find("^2loaded .map file ^0maps/m\n"), std::string::npos);
    ASSERT_EQ(binary.GetNumEntities(), text.GetNumEntities());
    EXPECT_EQ(binary.GetGeometryCRC(), text.GetGeometryCRC());
    // The binary and the text route must agree in the written text as well as in the checksum,
    // which covers keys that the geometry leaves out.
    EXPECT_EQ(WriteOut(binary, "maps/b"), WriteOut(text, "maps/t"));
}
