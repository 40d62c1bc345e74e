// GLSL programs on a real context: a program compiles and links from its two files, a lookup
// ignores case and extension, a missing file or a broken source is reported with the driver's
// log, and names too long for the name field are refused.
#include "renderer/backend/GLSLShader.h"
#include "tests/renderer/backend/GLMaterialFixture.h"
// GL's macros after the material header, whose constants share their names.
#include "sys/QGL.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr const char* VERTEX = "void main() { gl_Position = ftransform(); }\n";
constexpr const char* FRAGMENT = "uniform vec4 tint;\nvoid main() { gl_FragColor = tint; }\n";

class GLSLShaderTest : public GLMaterialFixture {
protected:
    void SetUp() override {
        GLMaterialFixture::SetUp();
        ASSERT_TRUE(glConfig.GLSLAvailable);
        TestFileSystem().Put("glprogs/flat.vp", VERTEX);
        TestFileSystem().Put("glprogs/flat.fp", FRAGMENT);
        TestCommon().Clear();
    }
    void TearDown() override {
        R_FreeAllShaderPrograms();
        GLMaterialFixture::TearDown();
    }
};

TEST_F(GLSLShaderTest, AProgramLinksAndALookupIgnoresCaseAndExtension) {
    wzShader* program = R_NewShaderProgram("flat.");
    ASSERT_NE(program, nullptr);
    ASSERT_TRUE(R_RegisterShaderProgram(program));
    EXPECT_NE(static_cast<wzGLSLShader*>(program)->program, 0u);
    EXPECT_GE(program->UniformLocation("tint"), 0);
    for (const char* name : {"flat", "FLAT", "Flat.glsl", "flat."}) EXPECT_EQ(R_FindShaderProgram(name), program) << name;
    EXPECT_EQ(R_FindShaderProgram("flatter"), nullptr);
    EXPECT_EQ(R_NumShaderPrograms(), 1);
    R_FreeAllShaderPrograms();
    EXPECT_EQ(R_NumShaderPrograms(), 0);
    EXPECT_EQ(R_FindShaderProgram("flat"), nullptr);
}

TEST_F(GLSLShaderTest, AMissingFileIsNotFoundAndTheProgramStaysRegistered) {
    TestFileSystem().Put("glprogs/halfvp", VERTEX);
    wzShader* program = R_NewShaderProgram("half");
    EXPECT_FALSE(R_RegisterShaderProgram(program));
    EXPECT_NE(TestCommon().printed.find(": File not found\n"), std::string::npos);
    EXPECT_EQ(R_FindShaderProgram("half"), program);
    EXPECT_EQ(static_cast<wzGLSLShader*>(program)->program, 0u);
}

TEST_F(GLSLShaderTest, ABrokenSourceReportsTheKindNameAndDriverLog) {
    TestFileSystem().Put("glprogs/brokenvp", VERTEX);
    TestFileSystem().Put("glprogs/brokenfp", "void main() { this is not glsl }\n");
    EXPECT_THROW(R_RegisterShaderProgram(R_NewShaderProgram("broken")), hxException);
    const std::string error = TestCommon().LastErrorText();
    const std::string head = "Failed to compile fragment shader broken:\n";
    ASSERT_EQ(error.compare(0, head.size(), head), 0) << error;
    EXPECT_GT(error.size(), head.size());   // the driver's log follows
    EXPECT_EQ(error.find("Unknown error"), std::string::npos);
}

// Loading a program again lets go of the objects the last load made: each old handle is either
// gone or given out again to the new load.
TEST_F(GLSLShaderTest, ALoadAgainDeletesTheObjectsOfTheLastLoad) {
    auto* program = static_cast<wzGLSLShader*>(R_NewShaderProgram("flat."));
    ASSERT_NE(program, nullptr);
    ASSERT_TRUE(program->Load());
    const unsigned int old[3] = {program->vertexShader, program->fragmentShader, program->program};
    ASSERT_TRUE(program->Load());
    const unsigned int now[3] = {program->vertexShader, program->fragmentShader, program->program};
    while (qgl.qglGetError() != GL_NO_ERROR) {
    }
    for (unsigned int handle : old) {
        SCOPED_TRACE(handle);
        ASSERT_NE(handle, 0u);
        if (handle == now[0] || handle == now[1] || handle == now[2]) continue;
        GLint type = 0;
        qgl.qglGetObjectParameterivARB(handle, GL_OBJECT_TYPE_ARB, &type);
        EXPECT_EQ(qgl.qglGetError(), static_cast<GLenum>(GL_INVALID_VALUE));
    }
    delete program;
}

TEST_F(GLSLShaderTest, NamesOfSixtyFourCharactersAreRefused) {
    EXPECT_EQ(R_NewShaderProgram(std::string(64, 'a').c_str()), nullptr);
    wzShader* longest = R_NewShaderProgram(std::string(63, 'a').c_str());
    ASSERT_NE(longest, nullptr);
    EXPECT_EQ(std::string(longest->Name()), std::string(63, 'a'));
    delete longest;
    EXPECT_EQ(R_NewShaderProgram(nullptr), nullptr);
}

}  // namespace
