// The material declaration: body keywords, the decisions taken after the body (coverage, sort,
// overlays, current-render use), implicit materials, test parses and the project's own data.
#include "tests/renderer/image/MaterialTestSupport.h"

#include "renderer/backend/GLSLStage.h"
#include "renderer/image/MaterialParse.h"

#include <filesystem>
#include <fstream>
#include <iterator>

// Checks how the text of a material declaration becomes stages, flags, sort order and registers,
// and what stays in place when that text is bad. Most tests hand a body to Parse or a whole text
// to Load, which shut the declaration manager down, write the text to the memory file system and
// start the manager again, then read the result through a const material pointer. Since that
// restart comes with each load, a pointer from an earlier parse must not be used after the next
// one. The later tests drive the manager directly, through level loads, setting changes and the
// project's own data files.
class MaterialTest : public MaterialFixture {};

// The table mixes bodies that parse with bodies that fall back to the default text. Each row is
// loaded on its own, so a row can be added or moved without affecting its neighbours.
TEST_F(MaterialTest, DeclarationEdgeCases) {
    // Each check reads one material parsed from its body.
    struct Case {
        const char* name;
        const char* body;
        // Whether the parse must give up and take the default text. A row can expect a warning and
        // still have false here, as the unknown materialType row does.
        bool defaulted;
        // A part of the expected warning. Null means that warnings are not looked at for the row,
        // not that none may appear.
        const char* warning;   // may be null
        // A plain function pointer, so the lambdas in the table can capture nothing; the material
        // they read has to come in as the argument.
        void (*check)(const hxMaterial* m);
    } cases[] = {
        {"textures/t", "{ }", false, nullptr,
         [](const hxMaterial* m) {
             // With no stages there is nothing opaque to draw: coverage comes out translucent, the
             // opaque content bit is gone, shadows and overlays are off, and the sort and
             // translucency move away from the values an unparsed material holds (SORT_UNSET and
             // 1.0).
             EXPECT_EQ(m->GetNumStages(), 0);
             EXPECT_EQ(m->GetCoverage(), hxMaterial::MC_TRANSLUCENT);
             EXPECT_TRUE(m->TestMaterialFlag(hxMaterial::MATERIAL_FLAG_NO_SHADOWS));
             EXPECT_EQ(m->GetSort(), hxMaterial::SORT_MEDIUM);
             EXPECT_FALSE(m->AllowOverlays());
             EXPECT_EQ(m->GetContentFlags() & hxMaterial::CONTENTS_OPAQUE, 0);
             EXPECT_FLOAT_EQ(m->GetTranslucencyFactor(), 0.5f);
         }},
        {"textures/t", "{ diffusemap textures/a }", false, nullptr,
         [](const hxMaterial* m) {
             // One diffusemap line gives two stages, because a flat bump stage is put in front of
             // the diffuse one. The ASSERT leaves just this lambda when it fails; the loop that
             // called it goes on.
             ASSERT_EQ(m->GetNumStages(), 2);
             EXPECT_STREQ(m->GetStage(0)->image->name.Text(), "_flat");
             EXPECT_EQ(m->GetCoverage(), hxMaterial::MC_OPAQUE);
             EXPECT_EQ(m->GetSort(), hxMaterial::SORT_OPAQUE);
             EXPECT_TRUE(m->AllowOverlays());
             EXPECT_NE(m->GetContentFlags() & hxMaterial::CONTENTS_OPAQUE, 0);
         }},
        {"textures/t", "{ sort 3.5 { map textures/a } }", false, nullptr,
         [](const hxMaterial* m) { EXPECT_FLOAT_EQ(m->GetSort(), 3.5f); }},
        {"textures/t", "{ sort nearest { map textures/a } }", false, nullptr,
         [](const hxMaterial* m) { EXPECT_FLOAT_EQ(m->GetSort(), hxMaterial::SORT_NEAREST); }},
        {"textures/t", "{ sort\n { map textures/a } }", true, "missing sort parameter", nullptr},
        {"textures/t", "{ polygonOffset\n { map textures/a } }", false, nullptr,
         [](const hxMaterial* m) {
             // The number after polygonOffset is optional and is looked for on the same line, so
             // the line break here gives the default of 1. The same break after "sort" one row
             // earlier defaults the material instead. The offset also moves the unset sort to
             // decal.
             EXPECT_FLOAT_EQ(m->GetPolygonOffset(), 1.0f);
             EXPECT_FLOAT_EQ(m->GetSort(), hxMaterial::SORT_DECAL);
         }},
        {"textures/t", "{ polygonOffset 3 { map textures/a } }", false, nullptr,
         [](const hxMaterial* m) { EXPECT_FLOAT_EQ(m->GetPolygonOffset(), 3.0f); }},
        {"textures/t", "{ twoSided bumpmap textures/b }", false, nullptr,
         [](const hxMaterial* m) {
             // With an interaction stage such as a bump map, twoSided keeps front-sided culling
             // and asks for separate back sides. The next row has just a plain stage, and there
             // the same keyword turns culling off instead.
             EXPECT_EQ(m->GetCullType(), hxMaterial::CT_FRONT_SIDED);
             EXPECT_TRUE(m->ShouldCreateBackSides());
         }},
        {"textures/t", "{ twoSided { map textures/a } }", false, nullptr,
         [](const hxMaterial* m) {
             EXPECT_EQ(m->GetCullType(), hxMaterial::CT_TWO_SIDED);
             EXPECT_FALSE(m->ShouldCreateBackSides());
         }},
        {"textures/t", "{ metal stone }", false, nullptr,
         [](const hxMaterial* m) { EXPECT_EQ(m->GetSurfaceType(), 2); }},
        {"textures/t", "{ water slick noimpact { map textures/a } }", false, nullptr,
         [](const hxMaterial* m) {
             // The mask takes in both the solid bit and 0x4, so equality with 0x4 proves two
             // things at once: water set its own bit and removed the solid bit that a material
             // starts with.
             EXPECT_EQ(m->GetContentFlags() & (hxMaterial::CONTENTS_SOLID | 0x4), 0x4);
             EXPECT_EQ(m->GetSurfaceFlags(), hxMaterial::SURF_SLICK | hxMaterial::SURF_NOIMPACT);
             EXPECT_FALSE(m->AllowOverlays());
         }},
        {"textures/t", "{ alphazeroclamp { map textures/a } }", false, nullptr,
         [](const hxMaterial* m) { EXPECT_EQ(m->GetStage(0)->image->repeat, TR_CLAMP_TO_ZERO); }},
        {"textures/t", "{ materialType nosuch\n { map textures/a } }", false, "UNKNOWN: materialType 'nosuch' in 'textures/t'",
         [](const hxMaterial* m) { EXPECT_NE(m->GetMaterialType(), nullptr); }},
        {"textures/t", "{ { map _currentRender } }", false, nullptr,
         [](const hxMaterial* m) {
             // No sort is written in the body; drawing from _currentRender is what moves the
             // material to post-process and makes it translucent. The two rows that follow show
             // the exceptions: needCurrentRender leaves it at the opaque sort, and an explicit
             // sort is kept.
             EXPECT_FLOAT_EQ(m->GetSort(), hxMaterial::SORT_POST_PROCESS);
             EXPECT_EQ(m->GetCoverage(), hxMaterial::MC_TRANSLUCENT);
         }},
        {"textures/t", "{ needCurrentRender { map _currentRender } }", false, nullptr,
         [](const hxMaterial* m) { EXPECT_FLOAT_EQ(m->GetSort(), hxMaterial::SORT_OPAQUE); }},
        {"textures/t", "{ sort portalSky { map _currentRender } }", false, nullptr,
         [](const hxMaterial* m) { EXPECT_FLOAT_EQ(m->GetSort(), hxMaterial::SORT_PORTAL_SKY); }},
        {"textures/t", "{ surfaceType concrete { map textures/a } }", true,
         "unknown general material parameter 'surfaceType' in 'textures/t'", nullptr},
        {"textures/t", "{ DECAL_MACRO { map textures/a blend blend } }", false, nullptr,
         [](const hxMaterial* m) {
             // One word stands for several settings: it turns on polygon offset, drops the solid
             // content bit, sets a surface flag and sorts as a decal.
             EXPECT_TRUE(m->TestMaterialFlag(hxMaterial::MATERIAL_FLAG_POLYGON_OFFSET));
             EXPECT_EQ(m->GetContentFlags() & hxMaterial::CONTENTS_SOLID, 0);
             EXPECT_NE(m->GetSurfaceFlags() & hxMaterial::SURF_NOTFIX, 0);
             EXPECT_FLOAT_EQ(m->GetSort(), hxMaterial::SORT_DECAL);
         }},
        {"textures/t", "{ deform flare 4 { map textures/a } }", false, nullptr,
         [](const hxMaterial* m) {
             // The flare's size is parsed as an expression, so GetDeformRegister(0) returns an
             // index and not the value 4. The value has to be fetched from the register array at
             // that index.
             EXPECT_EQ(m->GetDeform(), hxMaterial::DFRM_FLARE);
             EXPECT_EQ(m->GetCullType(), hxMaterial::CT_TWO_SIDED);
             EXPECT_FLOAT_EQ(m->GetExpressionRegisters()[m->GetDeformRegister(0)], 4.0f);
         }},
        {"textures/t", "{ deform wobble { map textures/a } }", true, "Bad deform type 'wobble'", nullptr},
        {"textures/t", "{ decalInfo 2.5, 0.25 { map textures/a } }", false, nullptr,
         [](const hxMaterial* m) {
             // The stay time is written in seconds and kept in milliseconds: 2.5 x 1000 = 2500.
             // The comma between the two numbers is accepted, and the fade value is stored as
             // written.
             EXPECT_EQ(m->GetDecalStayTime(), 2500);
             EXPECT_FLOAT_EQ(m->GetDecalFadeValue(), 0.25f);
         }},
        {"textures/t", "{ portalDistanceFar 512 { map textures/a } }", false, nullptr,
         [](const hxMaterial* m) { EXPECT_EQ(m->GetPortalImage(), imageManager->BlackImage()); }},
        {"textures/t", "{ renderbump size 256 256 models/x.lwo\n description \"a wall\"\n { map textures/a } }",
         false, nullptr,
         [](const hxMaterial* m) {
             // The renderbump text runs to the end of its line and is kept as one string, so the
             // line break in the body is what stops it from swallowing the description. The
             // description loses its quotes.
             EXPECT_STREQ(m->GetRenderBump(), "size 256 256 models/x.lwo");
             EXPECT_STREQ(m->GetDescription(), "a wall");
         }},
        {"textures/t", "{ { map textures/a }", true, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        // The text before the material declares one type, stone. The row that names the type
        // nosuch still expects a type that is not null, along with its warning. Parse also clears
        // the recorded messages before it loads, so Warned below sees this row's messages and not
        // those of the row before.
        const hxMaterial* m = Parse(c.body, c.name, "materialType stone { }\n");
        ASSERT_NE(m, nullptr) << c.body;
        EXPECT_EQ(Defaulted(m), c.defaulted) << c.body;
        if (c.warning != nullptr) {
            EXPECT_TRUE(Warned(c.warning)) << c.body;
        }
        if (c.check != nullptr) c.check(m);
        // Whatever the bad body held, the outcome has to be the same: one stage with the default
        // image. Nothing read before the error may remain, for example the stage in the row whose
        // last brace is absent.
        if (c.defaulted) {
            // The default text draws "_default", blended.
            ASSERT_EQ(m->GetNumStages(), 1) << c.body;
            EXPECT_EQ(m->GetStage(0)->image, imageManager->DefaultImage()) << c.body;
        }
    }
}

TEST_F(MaterialTest, ImplicitMaterialsDrawTheImageOfTheirName) {
    // These names are not among the images Load writes, so they are put in place first. Without
    // the files, the stages would get the default pattern instead of an image with the material's
    // name.
    for (const char* file : {"gfx/guis/x.tga", "fonts/x.tga", "textures/x.tga"}) TestFileSystem().Put(file, Tga(4, 4));
    // An empty material file: none of the three names is declared, so the materials found below
    // have to be made from their names.
    Load("");
    struct Case {
        const char* name;
        bool noPicMip;
    } cases[] = {{"gfx/guis/x", true}, {"fonts/x", true}, {"textures/x", false}};
    for (const Case& c : cases) {
        // Passing true lets the manager make a material for an undeclared name. Parse passes
        // false, as it looks for a name it has just written.
        const hxMaterial* m = declManagerLocal.FindMaterial(c.name, true);
        ASSERT_NE(m, nullptr);
        ASSERT_EQ(m->GetNumStages(), 1);
        EXPECT_STREQ(m->GetStage(0)->image->name.Text(), c.name);
        EXPECT_EQ(m->GetStage(0)->image->repeat, TR_CLAMP) << c.name;
        // "nopicmip" in the generated text keeps GUI and font pictures at full size.
        EXPECT_EQ(m->GetStage(0)->image->allowDownsizing, !c.noPicMip) << c.name;
        // The first colour register is the entity's parameter 0 rather than a constant. The
        // registers thus depend on the entity, and no precomputed constant set can exist, which is
        // why ConstantRegisters is null.
        EXPECT_EQ(m->GetStage(0)->colorRegisters[0], EXP_REG_PARM0);
        EXPECT_EQ(m->ConstantRegisters(), nullptr) << "colored reads the entity's parameters";
    }
}

// The keyword test on a literal word compares in chunks; it must agree with the case-folding
// comparison for tokens that differ from the word anywhere: in case, by one character, by the
// bit that folds case on a character that is no letter, or in length.
TEST_F(MaterialTest, KeywordTestsAgreeWithTheCaseFoldingCompare) {
    // Builds a set of near misses for one word and compares the test's answer for each with
    // CompareNoCase, which serves as the reference. No expected result is written by hand, so a
    // new word needs just one more CHECK_KEYWORD line.
    const auto check = [](const char* word, bool (*isKeyword)(const hxStr&)) {
        const std::string w = word;
        // The word itself, one character too long, one too short, empty, and the right length with
        // other letters. The first and second catch a chunk compare that ignores the length; the
        // last catches one that looks at nothing else.
        std::vector<std::string> tokens = {w, w + "x", w.substr(0, w.size() - 1), "", std::string(w.size(), 'a')};
        for (size_t i = 0; i < w.size(); i++) {
            // Four changes at each position. For "rgb" at 0 they give "Rgb", "sgb", "qgb" and a
            // first byte of 0xF2, of which just "Rgb" may match. For "{" the bit 0x20 gives "[",
            // which must not match although the same bit folds letters.
            for (const int change : {0x20, 1, -1, 0x80}) {
                std::string t = w;
                t[i] = static_cast<char>(t[i] ^ (change == 0x20 || change == 0x80 ? change : 0));
                if (change == 1 || change == -1) t[i] = static_cast<char>(t[i] + change);
                tokens.push_back(t);
            }
        }
        // The loop above changes one character at a time, so this adds the case where each letter
        // of the word differs in case.
        std::string upper = w;
        for (char& c : upper) c = hxStr::ToUpper(c);
        tokens.push_back(upper);
        for (const std::string& t : tokens) {
            const hxStr token(t.c_str());
            // The length test keeps a string that hxStr cut short at a zero byte from counting as
            // a match.
            const bool expected = static_cast<int>(t.size()) == token.Length() && token.CompareNoCase(word) == 0;
            EXPECT_EQ(isKeyword(token), expected) << word << " against '" << t << "'";
        }
    };
// A macro keeps the word a literal inside the lambda; through check's parameter it would be a bare
// pointer without its length. As the lambda captures nothing, it converts to the function pointer
// that check takes.
#define CHECK_KEYWORD(word) check(word, [](const hxStr& t) { return IsKeyword(t, word); })
    // The words run through lengths 1 to 9, then 15, 17, 19 and 31, so they fall on both sides of
    // 8 and 16 characters, where a compare in chunks changes its steps.
    CHECK_KEYWORD("{");
    CHECK_KEYWORD("if");
    CHECK_KEYWORD("rgb");
    CHECK_KEYWORD("md5w");
    CHECK_KEYWORD("_flat");
    CHECK_KEYWORD("scroll");
    CHECK_KEYWORD("maskRed");
    CHECK_KEYWORD("nopicmip");
    CHECK_KEYWORD("alphaTest");
    CHECK_KEYWORD("POTCorrectionX2");
    CHECK_KEYWORD("suppressInSubview");
    CHECK_KEYWORD("reflectionRenderMap");
    CHECK_KEYWORD("gaussianSampleOffsetsHorizontal");
#undef CHECK_KEYWORD
}

// A material not yet parsed reads as a parse starts it: the constructor leaves the members as
// they are declared, without the reset a parse makes.
TEST_F(MaterialTest, ANewMaterialReadsAsAParseStartsIt) {
    const hxMaterial fresh;
    // Numbers of several types share one table by widening to double. The casts are needed because
    // braces refuse a conversion from a non-constant integer to double.
    const struct {
        const char* what;
        double got;
        double expected;
    } cases[] = {
        {"sort", fresh.GetSort(), hxMaterial::SORT_UNSET},
        {"contents", static_cast<double>(fresh.GetContentFlags()), hxMaterial::CONTENTS_SOLID},
        {"surface", static_cast<double>(fresh.GetSurfaceFlags()), 0},
        {"flags", static_cast<double>(fresh.GetMaterialFlags()), 0},
        {"cull", static_cast<double>(fresh.GetCullType()), hxMaterial::CT_FRONT_SIDED},
        {"coverage", static_cast<double>(fresh.GetCoverage()), hxMaterial::MC_BAD},
        {"decal stay", static_cast<double>(fresh.GetDecalStayTime()), 10000},
        {"decal fade", fresh.GetDecalFadeValue(), 0.1f},
        {"portal near", fresh.GetPortalDistanceNear(), hxMaterial::PORTAL_DISTANCE_DEFAULT},
        {"portal far", fresh.GetPortalDistanceFar(), hxMaterial::PORTAL_DISTANCE_DEFAULT},
        {"translucency", fresh.GetTranslucencyFactor(), 1.0f},
        {"overlays", static_cast<double>(fresh.AllowOverlays()), 1},
        {"stages", static_cast<double>(fresh.GetNumStages()), 0},
        {"registers", static_cast<double>(fresh.GetNumRegisters()), 0},
        {"ops", static_cast<double>(fresh.GetNumOps()), 0},
        {"deform", static_cast<double>(fresh.GetDeform()), hxMaterial::DFRM_NONE},
        {"entity gui", static_cast<double>(fresh.GetEntityGui()), 0},
        {"references", static_cast<double>(fresh.GetRefCount()), 0},
    };
    // Exact comparison works because both sides are widened from the same float. The decal fade
    // must therefore be written 0.1f: the double 0.1 is a different number and would fail.
    for (const auto& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
    EXPECT_STREQ(fresh.GetDescription(), "<none>");
    EXPECT_STREQ(fresh.GetRenderBump(), "");
    EXPECT_EQ(fresh.GetMaterialType(), nullptr);
    EXPECT_FALSE(fresh.HasMaterialTypeMap());
    EXPECT_EQ(fresh.ConstantRegisters(), nullptr);
}

TEST_F(MaterialTest, TestParsesLeaveNothingBehind) {
    Load("textures/t { { map textures/a } }\n");
    // The finder returns a const material, but TestText is not const, so the cast is needed to run
    // a test parse on it.
    hxMaterial* m = const_cast<hxMaterial*>(declManagerLocal.FindMaterial("textures/t", false));
    const int before = declManagerLocal.GetNumDecls(DECL_MATERIAL);
    hxStr report;
    const std::string good = "{ materialImage textures/none.tga\n { map textures/b videomap intro } }";
    const std::string bad = "{ frobnicate }";
    EXPECT_TRUE(m->TestText(good.c_str(), static_cast<int>(good.size()), report));
    EXPECT_FALSE(m->TestText(bad.c_str(), static_cast<int>(bad.size()), report));
    // The length decides how much text is read, not the terminating zero: the same good text with
    // a length of 0 is refused.
    EXPECT_FALSE(m->TestText(good.c_str(), 0, report));
    EXPECT_EQ(declManagerLocal.GetNumDecls(DECL_MATERIAL), before);
    EXPECT_EQ(m->GetNumStages(), 1);
}

TEST_F(MaterialTest, QueriesOfTheImageAndGuiCode) {
    const hxMaterial* m = Parse("{ qer_editorimage textures/ed.tga\n { blend diffusemap map textures/d } "
                                "{ blend specularmap map textures/s } }");
    ASSERT_FALSE(Defaulted(m));
    // The body has no bump stage, yet the first image is "_flat" and FirstBumpStage finds
    // something: the parse put a flat bump stage in front, as it does for the diffusemap line.
    EXPECT_STREQ(m->FirstStageImageName(), "_flat");
    // An explicit editor image wins over the diffuse stage, and its name is kept without the
    // ".tga" extension.
    EXPECT_STREQ(m->GetEditorImage()->name.Text(), "textures/ed");
    ASSERT_NE(m->FirstBumpStage(), nullptr);
    EXPECT_EQ(m->FirstTexgen(), TG_EXPLICIT);
    EXPECT_EQ(m->CinematicLength(), 0);

    // Without qer_editorimage the image comes from the stages. This load restarts the manager, so
    // m is not read again below this point.
    const hxMaterial* plain = Parse("{ { blend diffusemap map textures/d1 } { blend diffusemap map textures/d2 } }");
    EXPECT_STREQ(plain->GetEditorImage()->name.Text(), "textures/d2") << "the last diffuse stage";
    // A diffuse stage drawn from a view has no image: the first diffuse stage's, then the first
    // stage's image stands in.
    const hxMaterial* viewLast = Parse("{ { blend diffusemap map textures/d1 } "
                                       "{ blend diffusemap remoteRenderMap 64 64 } }");
    EXPECT_STREQ(viewLast->GetEditorImage()->name.Text(), "textures/d1") << "the first diffuse stage";
    const hxMaterial* viewOnly = Parse("{ { blend diffusemap remoteRenderMap 64 64 } }");
    // Checked first because two null pointers would compare equal on the next line and hide a
    // stage without an image.
    ASSERT_NE(viewOnly->GetStage(0)->image, nullptr);
    EXPECT_EQ(viewOnly->GetEditorImage(), viewOnly->GetStage(0)->image) << "the first stage";
    const hxMaterial* empty = Parse("{ }");
    // With no stage to ask, each query still gives a usable answer: a built-in image name, a total
    // of zero pixels and the default image rather than null.
    EXPECT_STREQ(empty->FirstStageImageName(), "_scratch");
    EXPECT_EQ(empty->ImagePixelTotal(), 0);
    EXPECT_EQ(empty->GetEditorImage(), imageManager->DefaultImage());

    hxMaterial* counted = const_cast<hxMaterial*>(Parse("{ { map textures/a } { map textures/a } }"));
    const hxImage* image = counted->GetStage(0)->image;
    // Taken after the parse, since the image may already have users by then. The check below is on
    // the difference.
    const int references = image->referenceCount;
    counted->AddReference();
    EXPECT_EQ(counted->GetRefCount(), 1);
    // Both stages draw the same image, and the reference is passed on once per stage: one
    // reference to the material adds two to the image.
    EXPECT_EQ(image->referenceCount, references + 2);
}

// Every material of the project's default data parses as written.
TEST_F(MaterialTest, TheDefaultDataHoldsNoDefaultedMaterial) {
    // The manager is stopped while the files are put in place and started again once they are all
    // there, so that its start sees the whole set.
    declManagerLocal.Shutdown();
    // Goes two levels up from the test data folder and then down into the data: from /r/tests/data
    // it would reach /r/data/zvbase.
    const std::filesystem::path root =
        std::filesystem::path(ORVAN_TEST_DATA).parent_path().parent_path() / "data" / "zvbase";
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The path relative to the root, with forward slashes, becomes the name in the memory file
        // system, so the engine finds the files under the names it uses for them.
        TestFileSystem().Put(std::filesystem::relative(entry.path(), root).generic_string(), bytes);
    }
    TestCommon().Clear();
    declManagerLocal.Init();
    const int count = declManagerLocal.GetNumDecls(DECL_MATERIAL);
    // Guards the loop below, which would pass without checking anything if the folder were empty
    // or the files were not picked up.
    ASSERT_GT(count, 3);
    for (int i = 0; i < count; i++) {
        const hxMaterial* m = declManagerLocal.MaterialByIndex(i, true);
        EXPECT_FALSE(Defaulted(m)) << m->GetName();
    }
    for (const std::string& w : TestCommon().warnings) {
        // The hit-type picture, the surfaces', the effects' and the player icons' images are made
        // at build time, not kept with the hand-written data.
        if (w.find("hit material image") == std::string::npos &&
            w.find("image: textures/orvan/") == std::string::npos &&
            w.find("image: textures/effects/") == std::string::npos &&
            w.find("image: gfx/mp/icons/") == std::string::npos) {
            // Any other warning fails the test, but without stopping it, so one run lists them
            // all.
            ADD_FAILURE() << w;
        }
    }
    const hxMaterial* floor = declManagerLocal.FindMaterial("textures/boxroom/floor", false);
    EXPECT_EQ(floor->GetSurfaceType(), 2);
    EXPECT_NE(floor->GetContentFlags() & hxMaterial::CONTENTS_SOLID, 0);
}

// A program starts as a dedicated server and turns client on "connect": a material it parsed
// before holds the "_quickload" stand-in, and once it draws it is parsed again with its own
// images, the same object the models and skins point at. A quick-load setting keeps it.
TEST_F(MaterialTest, AMaterialParsedAsADedicatedServerTakesItsImagesOnceDrawn) {
    // The image names in stage order. Stages without an image are left out, so the list can be
    // shorter than the number of stages.
    const auto images = [](const hxMaterial* m) {
        std::vector<std::string> names;
        for (int i = 0; i < m->GetNumStages(); i++) {
            if (m->GetStage(i)->image != nullptr) names.emplace_back(m->GetStage(i)->image->name.Text());
        }
        return names;
    };
    hxRealCVars::Set("net_serverDedicated", "1");
    const hxMaterial* suit = Parse("{\n\tdiffusemap\ttextures/a\n}", "models/players/suit");
    ASSERT_NE(suit, nullptr);
    const std::vector<std::string> dedicated = {"_flat", "_quickload"};
    ASSERT_EQ(images(suit), dedicated);

    hxRealCVars::Set("net_serverDedicated", "0");
    hxRealCVars::Set("com_QuickLoad", "1");
    R_ReparseQuickLoadMaterials();
    EXPECT_EQ(images(suit), dedicated);

    hxRealCVars::Set("com_QuickLoad", "0");
    R_ReparseQuickLoadMaterials();
    // The same address as before proves that the second parse filled the existing object. A new
    // one would leave models and skins pointing at the old images.
    EXPECT_EQ(declManagerLocal.FindMaterial("models/players/suit", false), suit);
    EXPECT_EQ(images(suit), (std::vector<std::string>{"_flat", "textures/a"}));
}

// At a level's end each image a material draws with is counted once for each time the level
// found the material.
TEST_F(MaterialTest, ALevelsFindsOfAMaterialCountAsUsesOfItsImages) {
    Load("textures/used\n{\n{\nblend add\nmap textures/a.tga\n}\n}\n"
         "textures/glsl\n{\n{\nglslProgram blur.\nshaderTexture one textures/b.tga\n}\n}\n");
    const hxMaterial* used = declManagerLocal.FindMaterial("textures/used", false);
    const hxMaterial* glsl = declManagerLocal.FindMaterial("textures/glsl", false);
    ASSERT_NE(used, nullptr);
    ASSERT_NE(glsl, nullptr);
    hxImage* a = used->GetStage(0)->image;
    ASSERT_NE(glsl->GetStage(0)->newShaderStage, nullptr);
    // The second material's image belongs to a GLSL program's texture slot and not to the stage's
    // own image, so the count at level end has to look in both places.
    hxImage* b = glsl->GetStage(0)->newShaderStage->TextureSlot(0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Zeroed after the materials are parsed, so whatever the loading counted is gone and the
    // totals below can be exact.
    a->usageCount = b->usageCount = 0;
    // The finds between start and end are what counts. The two made above came earlier, so three
    // finds of one material and one of the other give 3 and 1.
    declManagerLocal.StartLevelLoad();
    for (int i = 0; i < 3; i++) declManagerLocal.FindMaterial("textures/used", false);
    declManagerLocal.FindMaterial("textures/glsl", false);
    declManagerLocal.EndLevelLoad();
    EXPECT_EQ(a->usageCount, 3);
    EXPECT_EQ(b->usageCount, 1);
}
