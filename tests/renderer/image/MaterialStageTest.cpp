// Material stage blocks: blending and masks, image settings, texture matrices, program stages
// and their parameters, the stages added implicitly and their order, and the stage limit.
#include "tests/renderer/image/MaterialTestSupport.h"

#include <algorithm>
#include <string>
#include <vector>

// Adds no members to the base fixture; the type is there to give these tests a suite name of their
// own.
class MaterialStageTest : public MaterialFixture {};

// The draw-state word without the depth bits that the post-parse step adds.
static int BlendBits(const hxMaterialStage* s) { return s->drawStateBits & ~(GLS_DEPTHMASK | GLS_DEPTHFUNC_EQUAL); }

// The order of keywords decides the word. A mask keyword adds its bit to what is there, so maskRed
// after the blend turns 0x65 into 0x265. A blend written later starts the word over, and the 0x200
// set before it is lost.
TEST_F(MaterialStageTest, BlendsAndMasks) {
    struct Case {
        const char* stage;
        // The word as BlendBits returns it, with the depth bits stripped. That is why the row with
        // maskDepth has to take GLS_DEPTHMASK out of its expected value too.
        int bits;
    } cases[] = {
        {"map textures/a blend add", 0x20},
        {"map textures/a maskRed blend blend", 0x65},   // a blend replaces earlier mask bits
        {"map textures/a blend blend maskRed", 0x265},
        {"map textures/a blend filter", 0x3},
        {"map textures/a blend none", 0x21},
        {"map textures/a blend GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA", 0x63},
        {"map textures/a blend gl_one, gl_zero", 0x0},
        {"map textures/a maskColor maskAlpha maskDepth", 0x1F00 & ~GLS_DEPTHMASK},
    };
    for (const Case& c : cases) {
        const hxMaterial* m = Parse(std::string("{ { ") + c.stage + " } }");
        ASSERT_FALSE(Defaulted(m)) << c.stage;
        EXPECT_EQ(BlendBits(m->GetStage(0)), c.bits) << c.stage;
        // None of these keywords concerns clamping, so the repeat mode must still be the default.
        EXPECT_EQ(m->GetStage(0)->imageRepeat, TR_REPEAT) << c.stage;
    }
    // The saturate factor stands in the destination place here. Classic OpenGL defines it as a
    // source factor, so the name is not accepted there, and one bad factor defaults the whole
    // material.
    const hxMaterial* bad = Parse("{ { map textures/a blend GL_SRC_ALPHA, GL_SRC_ALPHA_SATURATE } }");
    EXPECT_TRUE(Defaulted(bad));
    EXPECT_TRUE(Warned("unknown blend mode 'GL_SRC_ALPHA_SATURATE' in material 'textures/t'"));
}

// No body here names a depth setting; the bits follow from the material as a whole. A plain opaque
// stage gets both, blending or ignoreAlphaTest takes away the equal test, and the post-process
// sort drops both.
TEST_F(MaterialStageTest, DepthBitsFollowCoverage) {
    struct Case {
        const char* body;
        int depthBits;
    } cases[] = {
        {"{ { map textures/a } }", GLS_DEPTHMASK | GLS_DEPTHFUNC_EQUAL},
        {"{ { map textures/a blend blend } }", GLS_DEPTHMASK},
        {"{ { map textures/a ignoreAlphaTest } }", GLS_DEPTHMASK},
        {"{ sort postProcess { map textures/a } }", 0},
    };
    for (const Case& c : cases) {
        const hxMaterial* m = Parse(c.body);
        // Masked down to the two depth bits, so that the blend bits of the second row do not
        // disturb the comparison.
        EXPECT_EQ(m->GetStage(0)->drawStateBits & (GLS_DEPTHMASK | GLS_DEPTHFUNC_EQUAL), c.depthBits) << c.body;
    }
}

TEST_F(MaterialStageTest, ImageSettings) {
    struct Case {
        // The material's own name is an input. Under lights/ the same bumpmap body that gives
        // TD_BUMP elsewhere must give TD_HIGH_QUALITY, and so must a plain map.
        const char* name;
        const char* body;
        // A clamp keyword at material level reaches the stages inside it. The same word can mean
        // different modes by place: alphazeroclamp gives TR_CLAMP_TO_ZERO on the material but
        // TR_CLAMP_TO_ZERO_ALPHA inside a stage.
        int repeat;
        int depth;
        int filter;
    } cases[] = {
        {"textures/t", "{ { map textures/a } }", TR_REPEAT, TD_DEFAULT, TF_DEFAULT},
        {"textures/t", "{ clamp { map textures/a } }", TR_CLAMP, TD_DEFAULT, TF_DEFAULT},
        {"textures/t", "{ alphazeroclamp { map textures/a } }", TR_CLAMP_TO_ZERO, TD_DEFAULT, TF_DEFAULT},
        {"textures/t", "{ { map textures/a alphazeroclamp nearest } }", TR_CLAMP_TO_ZERO_ALPHA, TD_DEFAULT, TF_NEAREST},
        {"textures/t", "{ { map textures/a mirroredrepeat forceHighQuality linear } }", TR_MIRRORED_REPEAT,
         TD_HIGH_QUALITY, TF_LINEAR},
        {"textures/t", "{ bumpmap textures/a }", TR_REPEAT, TD_BUMP, TF_DEFAULT},
        {"lights/t", "{ bumpmap textures/a }", TR_REPEAT, TD_HIGH_QUALITY, TF_DEFAULT},
        {"lights/t", "{ { map textures/a } }", TR_REPEAT, TD_HIGH_QUALITY, TF_DEFAULT},
    };
    for (const Case& c : cases) {
        const hxMaterial* m = Parse(c.body, c.name);
        ASSERT_FALSE(Defaulted(m)) << c.body;
        // A lone bumpmap also gains an implicit diffuse stage, but the bump stage sorts first, so
        // index 0 is still the image named in the body.
        const hxImage* image = m->GetStage(0)->image;
        ASSERT_NE(image, nullptr) << c.body;
        EXPECT_EQ(image->repeat, c.repeat) << c.body;
        EXPECT_EQ(image->depth, c.depth) << c.body;
        EXPECT_EQ(image->filter, c.filter) << c.body;
    }
}

TEST_F(MaterialStageTest, ALaterMatrixKeywordActsFirstOnTheCoordinates) {
    const hxMaterial* m = Parse("{ { map textures/a\n scale 2, 2\n scroll time, 0 } }");
    ASSERT_FALSE(Defaulted(m));
    const hxMaterialStage* s = m->GetStage(0);
    ASSERT_TRUE(s->hasMatrix);
    // At time 0.25 the scroll offset passes through the scale and becomes 2 * 0.25 = 0.5.
    // Multiplying in the other order would leave it at 0.25, so this one entry tells the two
    // orders apart.
    const std::vector<float> r = Evaluate(m, 0.25f);
    // old x new: [[2, 0, 0], [0, 2, 0]] x [[1, 0, t], [0, 1, 0]] = [[2, 0, 2t], [0, 2, 0]]
    const float expected[2][3] = {{2, 0, 0.5f}, {0, 2, 0}};
    for (int row = 0; row < 2; row++) {
        for (int col = 0; col < 3; col++) {
            // The stage's matrix holds register indices, not numbers; the values exist only in the
            // evaluated array.
            EXPECT_FLOAT_EQ(r[static_cast<size_t>(s->matrix[row][col])], expected[row][col]) << row << "," << col;
        }
    }
}

TEST_F(MaterialStageTest, CenterScaleShearAndRotateMatrices) {
    // Rotation looks its sine and cosine up in these two declared tables. Four entries span one
    // full turn, so time 0.25 lands exactly on the second entry of each: sine 1, cosine 0.
    const std::string tables = "table sinTable { { 0, 1, 0, -1 } }\ntable cosTable { { 1, 0, -1, 0 } }\n";
    struct Case {
        const char* stage;
        float time;
        // Each of these matrices keeps the texture centre (0.5, 0.5) in place, and the third
        // column is the offset that does it. For centerScale 2, 4 the offsets are 0.5 - 2 * 0.5 =
        // -0.5 and 0.5 - 4 * 0.5 = -1.5. For the quarter turn, the first row maps the centre to 0
        // - 0.5 + 1 = 0.5.
        float expected[2][3];
    } cases[] = {
        {"centerScale 2, 4", 0, {{2, 0, -0.5f}, {0, 4, -1.5f}}},
        {"shear 1, 2", 0, {{1, 1, -0.5f}, {2, 1, -1}}},
        {"rotate time", 0.25f, {{0, -1, 1}, {1, 0, 0}}},   // a quarter turn about the centre
    };
    for (const Case& c : cases) {
        const hxMaterial* m = Parse(std::string("{ { map textures/a\n ") + c.stage + " } }", "textures/t", tables);
        ASSERT_FALSE(Defaulted(m)) << c.stage;
        const hxMaterialStage* s = m->GetStage(0);
        const std::vector<float> r = Evaluate(m, c.time);
        for (int row = 0; row < 2; row++) {
            for (int col = 0; col < 3; col++) {
                EXPECT_NEAR(r[static_cast<size_t>(s->matrix[row][col])], c.expected[row][col], 1e-6f)
                    << c.stage << " " << row << "," << col;
            }
        }
    }
    // Here the table declarations are left out of the text. The tables given to the earlier cases
    // must not carry over, or this rotation would parse.
    EXPECT_TRUE(Defaulted(Parse("{ { map textures/a\n rotate time } }")));
    EXPECT_TRUE(Warned("no sinTable for rotate defined"));
}

TEST_F(MaterialStageTest, ProgramParameters) {
    const hxMaterial* m = Parse("{ { vertexProgram test.vfp\n vertexParm 3 parm0\n vertexParm 1 1, 2\n"
                                " fragmentParm 0 1, 2, 3\n } }");
    ASSERT_FALSE(Defaulted(m));
    const hxProgramStage* p = m->GetStage(0)->programStage;
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->vertexProgram, 10);   // the table's own row
    // Not a row of the table, no file and no GL: nothing loaded.
    EXPECT_EQ(p->md5wVertexProgram, 0);
    // The count is the highest index used plus one, not the number of vertexParm lines: indices 3
    // and 1 give 4.
    EXPECT_EQ(p->numVertexParms, 4);
    // A single expression is spread over all four components, and a bare parm0 refers to that
    // parameter's own register instead of a new one.
    for (int i = 0; i < 4; i++) EXPECT_EQ(p->vertexParms[3][i], EXP_REG_PARM0);
    // Constants are already in the material's registers after parsing, so these values can be read
    // without evaluating anything.
    const float* regs = m->GetExpressionRegisters();
    // Components that are left out are filled in: the third becomes 0 and the fourth 1, so "1, 2"
    // reads as 1, 2, 0, 1 and "1, 2, 3" gains just the final 1.
    const float two[4] = {1, 2, 0, 1};
    for (int i = 0; i < 4; i++) EXPECT_FLOAT_EQ(regs[p->vertexParms[1][i]], two[i]) << i;
    const float three[4] = {1, 2, 3, 1};
    EXPECT_EQ(p->numFragmentParms, 1);
    for (int i = 0; i < 4; i++) EXPECT_FLOAT_EQ(regs[p->fragmentParms[0][i]], three[i]) << i;

    // An index that is out of range or not a number has to default the material. In particular, x
    // must not pass for index 0.
    struct Bad {
        const char* stage;
        const char* warning;
    } bad[] = {
        {"vertexProgram a.vfp\n vertexParm 16 1", "bad vertexParm number"},
        {"vertexProgram a.vfp\n vertexParm x 1", "bad vertexParm number"},
        {"fragmentProgram a.vfp\n fragmentParm 8 1", "bad fragmentParm number"},
        {"fragmentProgram a.vfp\n fragmentMap 8 textures/a", "bad fragmentMap number"},
        {"map textures/a\n shaderParm x 1", "shaderParm set before shader type declared"},
    };
    for (const Bad& c : bad) {
        // The first two rows expect the same text, so without clearing the log the second could
        // pass on the warning left by the first.
        TestCommon().Clear();
        EXPECT_TRUE(Defaulted(Parse(std::string("{ { ") + c.stage + " } }"))) << c.stage;
        EXPECT_TRUE(Warned(c.warning)) << c.stage;
    }
}

// The table has no "megaTexture.vfp" row and there is no GL, so the stage gets no program
// number: the mega texture it opened must not keep its file open.
TEST_F(MaterialStageTest, MegaTextureWithoutProgramClosesItsFile) {
    std::string header;
    // Three 32-bit values go in with the low byte first, built by shifting so that the result does
    // not depend on the host's byte order: 128 becomes the bytes 80 00 00 00.
    for (const int32_t v : {128, 4, 4}) {
        for (int i = 0; i < 4; i++) header += static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
    }
    header.resize(65536, '\0');
    TestFileSystem().Put("megaTextures/s.mega", header);
    const hxMaterial* m = Parse("{ { megaTexture s } }");
    // A program that cannot be found is not a parse error: the stage stays, with no program stage
    // attached.
    ASSERT_FALSE(Defaulted(m));
    ASSERT_EQ(m->GetNumStages(), 1);
    EXPECT_EQ(m->GetStage(0)->programStage, nullptr);
    // Without this check the count of open files below would also be 0 if the file had never been
    // opened, and the test would prove nothing.
    EXPECT_GE(TestFileSystem().opened, 1);   // the mega file was opened
    EXPECT_EQ(TestFileSystem().openFiles, 0);
}

TEST_F(MaterialStageTest, FragmentMaps) {
    const hxMaterial* m = Parse("{ { program test.vfp\n fragmentMap 1 textures/b\n fragmentMap 0 lightImage\n"
                                " fragmentMap 2 clamp nearest textures/c\n fragmentMap 4 normalCubeMap\n } }");
    ASSERT_FALSE(Defaulted(m));
    const hxProgramStage* p = m->GetStage(0)->programStage;
    ASSERT_NE(p, nullptr);
    // Again the highest index plus one: slot 4 is used, so the count is 5 even though slot 3 was
    // never set.
    EXPECT_EQ(p->numFragmentImages, 5);
    ASSERT_NE(p->fragmentImages[1], nullptr);
    EXPECT_STREQ(p->fragmentImages[1]->name.Text(), "textures/b");
    // With no quality keyword given, a fragment map must come out as TD_BUMP, unlike the
    // TD_DEFAULT of a plain map in an ordinary material.
    EXPECT_EQ(p->fragmentImages[1]->depth, TD_BUMP);
    // The word lightImage names a kind and not a file, so the image pointer stays null and the
    // kind number marks the slot. Code that walks the slots must therefore not take null to mean
    // unused.
    EXPECT_EQ(p->fragmentImages[0], nullptr);
    EXPECT_EQ(p->fragmentImageKinds[0], 2);
    ASSERT_NE(p->fragmentImages[2], nullptr);
    // The options written before the name belong to that slot's image.
    EXPECT_EQ(p->fragmentImages[2]->repeat, TR_CLAMP);
    EXPECT_EQ(p->fragmentImages[2]->filter, TF_NEAREST);
    // Unlike lightImage, normalCubeMap fills in both the image and the kind.
    EXPECT_EQ(p->fragmentImages[4], imageManager->NormalCubeMapImage());
    EXPECT_EQ(p->fragmentImageKinds[4], 4);
    // The stage has no map keyword, but its program's images stand in for one, so the warning
    // about a missing image must not appear.
    EXPECT_FALSE(Warned("had stage with no image"));
}

// Either keyword turns the alpha test on, but only alphaTest changes coverage: it makes the
// material perforated, while alphaFunc alone leaves it opaque or translucent. Without an alphaFunc
// the comparison is GL_GREATER, and an earlier alphaFunc survives a later alphaTest.
TEST_F(MaterialStageTest, AlphaTesting) {
    struct Case {
        const char* stage;
        int func;
        int coverage;
        // True where no alphaTest supplied a reference value, which leaves the register at
        // EXP_REG_TIME. A constant such as 0.5 must get a register other than that one.
        bool timeRegister;
    } cases[] = {
        {"map textures/a alphaFunc equal", GL_EQUAL, hxMaterial::MC_OPAQUE, true},
        {"map textures/a blend blend alphaFunc less", GL_LESS, hxMaterial::MC_TRANSLUCENT, true},
        {"map textures/a alphaTest 0.5", GL_GREATER, hxMaterial::MC_PERFORATED, false},
        {"map textures/a alphaFunc less\n alphaTest 0.5", GL_LESS, hxMaterial::MC_PERFORATED, false},
    };
    for (const Case& c : cases) {
        const hxMaterial* m = Parse(std::string("{ { ") + c.stage + " } }");
        const hxMaterialStage* s = m->GetStage(0);
        EXPECT_TRUE(s->hasAlphaTest) << c.stage;
        EXPECT_EQ(s->alphaFunc, c.func) << c.stage;
        EXPECT_EQ(m->GetCoverage(), c.coverage) << c.stage;
        EXPECT_EQ(s->alphaTestRegister == EXP_REG_TIME, c.timeRegister) << c.stage;
    }
}

TEST_F(MaterialStageTest, AStageWithNoImageWarnsAndDrawsTheDefault) {
    const hxMaterial* m = Parse("{ { blend add } }");
    ASSERT_FALSE(Defaulted(m));
    EXPECT_TRUE(Warned("material 'textures/t' had stage with no image"));
    EXPECT_EQ(m->GetStage(0)->image, imageManager->DefaultImage());
    // The first material has just logged the very warning that the next one must not cause.
    TestCommon().Clear();
    const hxMaterial* dynamic = Parse("{ { mirrorRenderMap 256 128 } }");
    // A mirror stage has its picture rendered while drawing, so having no named image is no fault.
    // The keyword also brings in screen texture coordinates and marks the material as having a
    // subview.
    EXPECT_FALSE(Warned("had stage with no image"));
    EXPECT_EQ(dynamic->GetStage(0)->dynamic, DI_MIRROR_RENDER);
    EXPECT_EQ(dynamic->GetStage(0)->dynamicWidth, 256);
    EXPECT_EQ(dynamic->GetStage(0)->texgen, TG_SCREEN);
    EXPECT_TRUE(dynamic->HasSubview());
}

TEST_F(MaterialStageTest, ImplicitStagesAndInteractionOrder) {
    struct Case {
        const char* body;
        // The stages expected after missing ones are added and the rest sorted. A missing bump
        // becomes _flat, and a bump alone gains a _white diffuse, but a specular alone gains no
        // diffuse. An ambient stage gains nothing. Within a group, diffuse comes before specular
        // even when written after it, as s1 and d1 show.
        std::vector<int> lighting;
        std::vector<const char*> images;
    } cases[] = {
        {"{ diffusemap textures/a }", {SL_BUMP, SL_DIFFUSE}, {"_flat", "textures/a"}},
        {"{ specularmap textures/s }", {SL_BUMP, SL_SPECULAR}, {"_flat", "textures/s"}},
        {"{ bumpmap textures/b }", {SL_BUMP, SL_DIFFUSE}, {"textures/b", "_white"}},
        {"{ { map textures/a } }", {SL_AMBIENT}, {"textures/a"}},
        // a group that does not start at a bump stage runs to the end
        {"{ diffusemap textures/d1\n bumpmap textures/b1 }", {SL_BUMP, SL_DIFFUSE}, {"textures/b1", "textures/d1"}},
        // each bump stage is followed by the stages that belong to it
        {"{ bumpmap textures/b1\n specularmap textures/s1\n diffusemap textures/d1\n bumpmap textures/b2\n"
         " diffusemap textures/d2 }",
         {SL_BUMP, SL_DIFFUSE, SL_SPECULAR, SL_BUMP, SL_DIFFUSE},
         {"textures/b1", "textures/d1", "textures/s1", "textures/b2", "textures/d2"}},
    };
    for (const Case& c : cases) {
        const hxMaterial* m = Parse(c.body);
        ASSERT_FALSE(Defaulted(m)) << c.body;
        // Fatal on a mismatch, because the loop below uses the stage number to index the expected
        // lists and would run past their end.
        ASSERT_EQ(m->GetNumStages(), static_cast<int>(c.lighting.size())) << c.body;
        for (int i = 0; i < m->GetNumStages(); i++) {
            EXPECT_EQ(m->GetStage(i)->lighting, c.lighting[static_cast<size_t>(i)]) << c.body << " stage " << i;
            EXPECT_STREQ(m->GetStage(i)->image->name.Text(), c.images[static_cast<size_t>(i)]) << c.body << " " << i;
        }
    }
}

TEST_F(MaterialStageTest, TheStageAfterTheLimitDefaultsTheMaterial) {
    std::string body = "{\n";
    // Fills the material to exactly the limit, which must still parse; one more stage is what
    // fails.
    for (int i = 0; i < MAX_SHADER_STAGES; i++) body += "{ map textures/a }\n";
    EXPECT_FALSE(Defaulted(Parse(body + "}")));
    EXPECT_TRUE(Defaulted(Parse(body + "{ map textures/a }\n}")));
    // The number is written out here, so changing MAX_SHADER_STAGES means changing this text too.
    EXPECT_TRUE(Warned("material 'textures/t' exceeded 256 stages"));
}

TEST_F(MaterialStageTest, UnknownStageKeywordsDefault) {
    struct Case {
        const char* stage;
        const char* warning;
    } cases[] = {
        {"map textures/a frobnicate", "unknown token 'frobnicate' in material 'textures/t'"},
        {"map textures/a texGen sideways", "bad texGen 'sideways' in material textures/t"},
        {"map textures/a megaTexture", "unknown token 'megaTexture' in material 'textures/t'"},
    };
    for (const Case& c : cases) {
        TestCommon().Clear();
        // The newline keeps the closing braces off the keyword's line. The bare megaTexture thus
        // has no name after it on that line and must be reported as an unknown word.
        EXPECT_TRUE(Defaulted(Parse(std::string("{ { ") + c.stage + "\n } }"))) << c.stage;
        EXPECT_TRUE(Warned(c.warning)) << c.stage;
    }
    // An unknown alpha function only warns.
    EXPECT_FALSE(Defaulted(Parse("{ { map textures/a alphaFunc sideways } }")));
    EXPECT_TRUE(Warned("unknown alpha func 'sideways' in material 'textures/t'"));
}

// In the editor the GLSL stage faults only print, with the fatal-error mark after them, and the
// material fails to parse: the editor goes on with it defaulted.
TEST_F(MaterialStageTest, GLSLStageFaultsInTheEditorOnlyWarn) {
    struct Case {
        const char* stage;
        const char* warning;
    } cases[] = {
        {"glslProgram blur.\n glslProgram blur.", "ParseStage - glslProgram: Shader program already set!"},
        {"map textures/a\n shaderParm x 1", "ParseStage: shaderParm set before shader type declared."},
        {"map textures/a\n shaderTexture x textures/b", "ParseStage: shaderTexture set before shader type declared."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stage);
        TestCommon().Clear();
        TestCommon().editorActive = true;
        const hxMaterial* m = nullptr;
        EXPECT_NO_THROW(m = Parse(std::string("{ { ") + c.stage + "\n } { map textures/b } }"));
        // Switched off before the fatal checks below, so that a failing one cannot leave editor
        // mode on for later tests. EXPECT_NO_THROW catches exceptions, so this line is reached
        // even when parsing throws.
        TestCommon().editorActive = false;
        ASSERT_NE(m, nullptr);
        EXPECT_TRUE(Defaulted(m));
        // In the editor the fault must go out as a warning and leave nothing in the error list.
        EXPECT_TRUE(TestCommon().errors.empty());
        const std::vector<std::string>& w = TestCommon().warnings;
        const auto at = std::find(w.begin(), w.end(), c.warning);
        ASSERT_NE(at, w.end());
        // The mark is a separate entry straight after the message, so the list must hold one more
        // element before it is dereferenced.
        ASSERT_NE(at + 1, w.end());
        EXPECT_EQ(*(at + 1), "(FatalError)\n");
    }
}

// The name is rebuilt from the tokens and not copied, so "( textures/h , 2 )" becomes "(
// textures/h, 2)". The keyword keeps its case, as HEIGHTMAP shows. A heightmap without a scale has
// a space before its closing parenthesis, unlike the other forms.
TEST_F(MaterialStageTest, StagesReadImageProgramsInTheirCanonicalText) {
    struct Case {
        const char* body;
        const char* image;
    } cases[] = {
        {"{ bumpmap HEIGHTMAP ( textures/h , 2 ) }", "HEIGHTMAP( textures/h, 2)"},
        {"{ { map addnormals( textures/a, heightmap( textures/b, 4 ) ) } }",
         "addnormals( textures/a, heightmap( textures/b, 4))"},
        {"{ { map heightmap( textures/a ) } }", "heightmap( textures/a )"},
        {"{ { map scale( textures/a, 1, 0.5, 0.25, 1 ) } }", "scale( textures/a, 1, 0.5, 0.25, 1)"},
    };
    for (const Case& c : cases) {
        const hxMaterial* m = Parse(c.body);
        ASSERT_FALSE(Defaulted(m)) << c.body;
        EXPECT_STREQ(m->GetStage(0)->image->name.Text(), c.image) << c.body;
    }
}

// The token that ends a keyword's expression is the stage's next keyword, separator or closing
// brace: each is taken from there as if read anew.
TEST_F(MaterialStageTest, TheTokenEndingAnExpressionIsReadOnce) {
    struct Case {
        const char* body;
        // True for the last four rows: a comma missing between the scroll values, one missing in a
        // colour list, a word that is no keyword after an expression, and text that ends in the
        // middle of a stage.
        bool defaulted;
        // A plain function pointer, so the lambdas cannot capture anything and get all they need
        // from the material.
        void (*check)(const hxMaterial* m);
    } cases[] = {
        {"{ { map textures/a rgb parm0 * 2 blend add } }", false,
         [](const hxMaterial* m) {
             const hxMaterialStage* s = m->GetStage(0);
             // The parser has to read "blend" to learn that "parm0 * 2" is over. If that token
             // were dropped, the add mode would be lost.
             EXPECT_EQ(BlendBits(s), 0x20);
             EXPECT_FLOAT_EQ(Evaluate(m, 0, {0.25f})[static_cast<size_t>(s->colorRegisters[1])], 0.5f);
         }},
        {"{ { rgb parm0 map textures/b } }", false,
         [](const hxMaterial* m) {
             EXPECT_STREQ(m->GetStage(0)->image->name.Text(), "textures/b");
             EXPECT_EQ(m->GetStage(0)->colorRegisters[2], EXP_REG_PARM0);
         }},
        {"{ { map textures/a color parm0, parm1 + 1, 1, 0.5 blend blend } }", false,
         [](const hxMaterial* m) {
             const hxMaterialStage* s = m->GetStage(0);
             EXPECT_EQ(BlendBits(s), 0x65);
             // With parm1 at 2 the second component is 2 + 1 = 3. The last component is ended by
             // "blend" and not by a comma, and both must still take effect.
             const std::vector<float> r = Evaluate(m, 0, {0.25f, 2.0f});
             const float expected[4] = {0.25f, 3.0f, 1.0f, 0.5f};
             for (int i = 0; i < 4; i++) EXPECT_FLOAT_EQ(r[static_cast<size_t>(s->colorRegisters[i])], expected[i]) << i;
         }},
        {"{ { scroll parm0, parm1 * 2 map textures/c } }", false,
         [](const hxMaterial* m) {
             const hxMaterialStage* s = m->GetStage(0);
             EXPECT_STREQ(s->image->name.Text(), "textures/c");
             const std::vector<float> r = Evaluate(m, 0, {0.25f, 2.0f});
             EXPECT_FLOAT_EQ(r[static_cast<size_t>(s->matrix[0][2])], 0.25f);
             // The vertical scroll is parm1 * 2 = 4, ended by the map keyword that names the
             // image.
             EXPECT_FLOAT_EQ(r[static_cast<size_t>(s->matrix[1][2])], 4.0f);
         }},
        {"{ { map textures/a if parm2 } { map textures/b alphaTest 0.5 } }", false,
         [](const hxMaterial* m) {
             ASSERT_EQ(m->GetNumStages(), 2);
             // The brace after parm2 ends both the expression and the stage. Read twice or lost,
             // it would upset the nesting, and the second stage would not come out as its own.
             EXPECT_EQ(m->GetStage(0)->conditionRegister, EXP_REG_PARM0 + 2);
             EXPECT_STREQ(m->GetStage(1)->image->name.Text(), "textures/b");
             EXPECT_FLOAT_EQ(Evaluate(m)[static_cast<size_t>(m->GetStage(1)->alphaTestRegister)], 0.5f);
         }},
        {"{ { blend diffusemap map textures/d rgb parm0 } }", false,
         [](const hxMaterial* m) {
             // The diffuse stage brings in an implicit bump stage, which sorts first, so the stage
             // written in the text is at index 1.
             ASSERT_EQ(m->GetNumStages(), 2);
             EXPECT_EQ(m->GetStage(0)->lighting, SL_BUMP);
             EXPECT_EQ(m->GetStage(1)->colorRegisters[0], EXP_REG_PARM0);
         }},
        {"{ { map textures/a scroll parm0 parm1 } }", true, nullptr},
        {"{ { map textures/a color parm0, parm1 parm2, 1 } }", true, nullptr},
        {"{ { map textures/a rgb parm0 frobnicate } }", true, nullptr},
        {"{ { map textures/a rgb parm0", true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        const hxMaterial* m = Parse(c.body);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(Defaulted(m), c.defaulted);
        // The checks index into parsed stages, so they are skipped when a row has defaulted
        // unexpectedly; the line above has already reported that.
        if (c.check != nullptr && !Defaulted(m)) c.check(m);
    }
}
