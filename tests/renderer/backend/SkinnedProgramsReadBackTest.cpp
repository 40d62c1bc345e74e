// The skinned-mesh vertex programs on a real context: a triangle bound to a batch joint is drawn
// where the joint rows loaded into the program put it, by one joint or by weights of several.
#include "tests/renderer/backend/GLMaterialFixture.h"
#include "tests/renderer/backend/GLProgramText.h"
// GL's macros after the material header, whose constants share their names.
#include "sys/QGL.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class SkinnedProgramsReadBackTest : public GLMaterialFixture {
protected:
    // Draws a small triangle around (-0.5, 0) in clip space through the program, every vertex
    // with the given blend indexes and stored weights; joint 0 stays put, joint 1 moves one unit
    // along x. Answers the red channel at pixel columns 160 (left), 320 (middle) and 480 (right).
    void Draw(const char* program, const uint8_t indexes[4], const float weights[3], uint8_t red[3]) {
        const std::string text = GLProgramText(program);
        ASSERT_FALSE(text.empty()) << program;
        qgl.qglBindProgramARB(GL_VERTEX_PROGRAM_ARB, 900);
        qgl.qglProgramStringARB(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB, static_cast<GLsizei>(text.size()),
                                text.data());
        GLint errorAt = 0;
        qgl.qglGetIntegerv(GL_PROGRAM_ERROR_POSITION_ARB, &errorAt);
        ASSERT_EQ(errorAt, -1) << program << ": " << reinterpret_cast<const char*>(qgl.qglGetString(GL_PROGRAM_ERROR_STRING_ARB));
        qgl.qglEnable(GL_VERTEX_PROGRAM_ARB);
        // Model-view-projection rows (identity: positions are clip coordinates) and the colour.
        const float rows[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
        for (int r = 0; r < 4; r++) qgl.qglProgramEnvParameter4fvARB(GL_VERTEX_PROGRAM_ARB, 75 + r, rows[r]);
        const float colour[4] = {1, 0, 0, 1};
        qgl.qglProgramEnvParameter4fvARB(GL_VERTEX_PROGRAM_ARB, 92, colour);
        // The interaction programs scale and bias the vertex colour: bias 1 gives white.
        const float colourScale[4] = {0, 1, 0, 0};
        qgl.qglProgramEnvParameter4fvARB(GL_VERTEX_PROGRAM_ARB, 91, colourScale);
        const float joints[2][3][4] = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}},
                                       {{1, 0, 0, 1}, {0, 1, 0, 0}, {0, 0, 1, 0}}};
        for (int k = 0; k < 2; k++) {
            for (int r = 0; r < 3; r++) qgl.qglProgramLocalParameter4fvARB(GL_VERTEX_PROGRAM_ARB, 3 * k + r, joints[k][r]);
        }
        const float positions[3][3] = {{-0.6f, -0.1f, 0}, {-0.4f, -0.1f, 0}, {-0.5f, 0.1f, 0}};
        uint8_t blend[3][4];
        float blendWeights[3][3];
        for (int v = 0; v < 3; v++) {
            for (int k = 0; k < 4; k++) blend[v][k] = indexes[k];
            for (int k = 0; k < 3; k++) blendWeights[v][k] = weights[k];
        }
        if (qgl.qglBindBufferARB != nullptr) {
            qgl.qglBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
            qgl.qglBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
        }
        qgl.qglDisable(GL_DEPTH_TEST);
        qgl.qglDisable(GL_CULL_FACE);
        qgl.qglDisable(GL_STENCIL_TEST);
        qgl.qglDisable(GL_BLEND);
        qgl.qglDisable(GL_TEXTURE_2D);
        qgl.qglClearColor(0, 0, 0, 1);
        qgl.qglClear(GL_COLOR_BUFFER_BIT);
        qgl.qglEnableClientState(GL_VERTEX_ARRAY);
        qgl.qglVertexPointer(3, GL_FLOAT, 0, positions);
        qgl.qglEnableVertexAttribArrayARB(1);
        // Bound as the buffers bind them: normalised bytes.
        qgl.qglVertexAttribPointerARB(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, 0, blend);
        qgl.qglEnableVertexAttribArrayARB(5);
        qgl.qglVertexAttribPointerARB(5, 3, GL_FLOAT, GL_FALSE, 0, blendWeights);
        const GLuint triangle[3] = {0, 1, 2};
        qgl.qglDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_INT, triangle);
        qgl.qglDisableVertexAttribArrayARB(1);
        qgl.qglDisableVertexAttribArrayARB(5);
        qgl.qglDisable(GL_VERTEX_PROGRAM_ARB);
        qgl.qglFinish();
        const int columns[3] = {160, 320, 480};
        for (int i = 0; i < 3; i++) {
            uint8_t rgba[4] = {};
            qgl.qglReadPixels(columns[i], 240, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
            red[i] = rgba[0];
        }
    }
};

}  // namespace

TEST_F(SkinnedProgramsReadBackTest, VertexesFollowTheJointsTheirBatchLoaded) {
    const struct {
        const char* program;
        uint8_t indexes[4];
        float weights[3];
        int lands;   // 0 left (not moved), 1 middle (half moved), 2 right (moved by joint 1)
    } cases[] = {
        {"md5wSimple1.vp", {1, 0, 0, 0}, {0, 0, 0}, 2},
        {"md5wSimple1.vp", {0, 1, 1, 1}, {0, 0, 0}, 0},
        // Four weights: the fourth takes what the stored three leave of one.
        {"md5wSimple4.vp", {0, 0, 0, 1}, {0, 0, 0}, 2},
        {"md5wSimple4.vp", {1, 0, 0, 0}, {0.5f, 0.5f, 0}, 1},
        {"md5wSimple4.vp", {1, 1, 0, 0}, {0.25f, 0.75f, 0}, 2},
        {"md5wSimple.vp", {1, 0, 0, 0}, {0.5f, 0, 0}, 1},
        // A mirrored vertex's first weight is stored negated; it weighs as its size.
        {"md5wSimple4.vp", {1, 0, 0, 0}, {-0.5f, 0.5f, 0}, 1},
        {"md5wBasicFog4.vp", {1, 1, 0, 0}, {-0.25f, 0.75f, 0}, 2},
        {"md5wStdTex1.vp", {1, 0, 0, 0}, {0, 0, 0}, 2},
        {"md5wInteraction4.vp", {1, 0, 0, 0}, {0.5f, 0.5f, 0}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        uint8_t red[3] = {};
        Draw(c.program, c.indexes, c.weights, red);
        for (int i = 0; i < 3; i++) {
            if (i == c.lands) {
                EXPECT_GT(red[i], 200) << "column " << i;
            }
            else EXPECT_LT(red[i], 50) << "column " << i;
        }
    }
}

TEST_F(SkinnedProgramsReadBackTest, EveryProgramCompiles) {
    for (const char* kind : {"Interaction", "Simple", "StdTex", "SkyBox", "EnvNormal", "EnvReflect", "EnvBump", "Shadow", "BasicFog"}) {
        for (const char* form : {"4", "1", ""}) {
            const std::string name = std::string("md5w") + kind + form + ".vp";
            SCOPED_TRACE(name);
            const std::string text = GLProgramText(name.c_str());
            ASSERT_FALSE(text.empty());
            qgl.qglBindProgramARB(GL_VERTEX_PROGRAM_ARB, 901);
            qgl.qglProgramStringARB(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB,
                                    static_cast<GLsizei>(text.size()), text.data());
            GLint errorAt = 0;
            qgl.qglGetIntegerv(GL_PROGRAM_ERROR_POSITION_ARB, &errorAt);
            EXPECT_EQ(errorAt, -1) << reinterpret_cast<const char*>(qgl.qglGetString(GL_PROGRAM_ERROR_STRING_ARB));
        }
    }
}
