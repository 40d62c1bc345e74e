// GLSL programs from "glprogs/<name>vp" and "glprogs/<name>fp", compiled and linked through the
// ARB shader objects, and the registry of up to MAX_SHADER_PROGS programs the stages share.
#include "renderer/backend/GLSLShader.h"
#include "renderer/backend/GLSLStage.h"

#include "baselib/Lib.h"
#include "baselib/text/Str.h"
#include "framework/Common.h"
#include "framework/files/FileSystem.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/GLState.h"
#include "renderer/backend/ImageGL.h"
#include "renderer/image/Image.h"
#include "sys/QGL.h"

#include <cstring>
#include <string>

namespace {

// Slots 0 to registered - 1 hold the programs in order of registration, and the rest are null. The
// registry owns what it holds: a program is deleted only by R_FreeAllShaderPrograms.
wzShader* registry[MAX_SHADER_PROGS] = {};
int registered = 0;

hxCommon* Common() { return hxLib::commonService; }

std::string WithoutExtension(const char* name) {
    hxStr s = name;
    s.RemoveExtension();
    return s.Text();
}

// The file's text, or false when it is missing.
bool ReadSource(const std::string& path, std::string& out) {
    // Without a file service the length becomes -1, so that case fails the same way as a missing
    // file. An empty file with a buffer still counts as read.
    hxFileSystem* fs = hxLib::fileService;
    void* buffer = nullptr;
    const int length = fs != nullptr ? fs->ReadFile(path.c_str(), &buffer, nullptr) : -1;
    if (length < 0 || buffer == nullptr) return false;
    // The text is copied by its length, so the buffer can go back to the file system straight
    // away.
    out.assign(static_cast<const char*>(buffer), static_cast<size_t>(length));
    fs->FreeFile(buffer);
    return true;
}

// Only creates the shader object and hands it the source; Load does the compiling, after it has
// cleared old GL errors.
unsigned int Compile(GLenum kind, const std::string& source) {
    const GLhandleARB shader = qgl.qglCreateShaderObjectARB(kind);
    const GLcharARB* text = source.c_str();
    const GLint length = static_cast<GLint>(source.size());
    qgl.qglShaderSourceARB(shader, 1, &text, &length);
    return shader;
}

}  // namespace

wzShader::wzShader(const char* programName) {
    std::strncpy(name, programName != nullptr ? programName : "", MAX_NAME - 1);
}

wzGLSLShader::~wzGLSLShader() { ReleaseObjects(); }

// Also copes with a half-built program, since zero handles are skipped. Shaders are detached first
// because GL keeps a deleted shader alive while it is still attached. Zeroing the handles makes a
// second call do nothing.
void wzGLSLShader::ReleaseObjects() {
    if (qgl.qglDetachObjectARB == nullptr || qgl.qglDeleteObjectARB == nullptr) return;
    if (program != 0) {
        if (vertexShader != 0) qgl.qglDetachObjectARB(program, vertexShader);
        if (fragmentShader != 0) qgl.qglDetachObjectARB(program, fragmentShader);
    }
    if (vertexShader != 0) qgl.qglDeleteObjectARB(vertexShader);
    if (fragmentShader != 0) qgl.qglDeleteObjectARB(fragmentShader);
    if (program != 0) qgl.qglDeleteObjectARB(program);
    vertexShader = fragmentShader = program = 0;
}

bool wzGLSLShader::Fail(unsigned int object, const char* kind) {
    std::string log;
    GLint length = 0;
    qgl.qglGetObjectParameterivARB(object, GL_OBJECT_INFO_LOG_LENGTH_ARB, &length);
    if (length > 0) {
        log.resize(static_cast<size_t>(length));
        GLsizei written = 0;
        qgl.qglGetInfoLogARB(object, length, &written, log.data());
        // The reported length counts the closing NUL and written does not: with length 41 and
        // written 40 the log shrinks to 40 characters.
        log.resize(static_cast<size_t>(written > 0 && written <= length ? written : 0));
    }
    // A null kind comes from the link step. A program object is neither a vertex nor a fragment
    // shader, so the message then says "unknown".
    if (kind == nullptr) {
        GLint subType = 0;
        qgl.qglGetObjectParameterivARB(object, GL_OBJECT_SUBTYPE_ARB, &subType);
        kind = subType == GL_VERTEX_SHADER_ARB ? "vertex" : subType == GL_FRAGMENT_SHADER_ARB ? "fragment" : "unknown";
    }
    const char* text = log.empty() ? "Unknown error" : log.c_str();
    if (Common()->IsEditorActive()) {
        Common()->DeveloperWarning("Failed to compile %s shader %s:\n%s", kind, Name(), text);
    } else {
        Common()->Error("Failed to compile %s shader %s:\n%s", kind, Name(), text);
    }
    return false;
}

bool wzGLSLShader::Load() {
    R_WaitForBackEnd();
    const std::string base = std::string("glprogs/") + Name();
    std::string vertexText, fragmentText;
    // Both sources are read before ReleaseObjects runs, so a missing file leaves the objects of an
    // earlier load as they were.
    if (!ReadSource(base + "vp", vertexText) || !ReadSource(base + "fp", fragmentText)) {
        Common()->Printf(": File not found\n");
        return false;
    }
    if (qgl.qglCreateShaderObjectARB == nullptr) return false;
    // A program loaded again (one that failed before, at each stage naming it) makes new objects.
    ReleaseObjects();
    vertexShader = Compile(GL_VERTEX_SHADER_ARB, vertexText);
    fragmentShader = Compile(GL_FRAGMENT_SHADER_ARB, fragmentText);
    // The checks below treat any GL error as a failure, so errors left by earlier calls must be
    // drained first.
    while (qgl.qglGetError() != GL_NO_ERROR) {
    }
    GLint status = 0;
    qgl.qglCompileShaderARB(vertexShader);
    qgl.qglGetObjectParameterivARB(vertexShader, GL_OBJECT_COMPILE_STATUS_ARB, &status);
    // After a failed compile program is still 0, and the shader objects stay until the next Load
    // or the destructor releases them.
    if (qgl.qglGetError() != GL_NO_ERROR || status == 0) return Fail(vertexShader, "vertex");
    qgl.qglCompileShaderARB(fragmentShader);
    qgl.qglGetObjectParameterivARB(fragmentShader, GL_OBJECT_COMPILE_STATUS_ARB, &status);
    if (qgl.qglGetError() != GL_NO_ERROR || status == 0) return Fail(fragmentShader, "fragment");
    program = qgl.qglCreateProgramObjectARB();
    qgl.qglAttachObjectARB(program, vertexShader);
    qgl.qglAttachObjectARB(program, fragmentShader);
    qgl.qglLinkProgramARB(program);
    qgl.qglGetObjectParameterivARB(program, GL_OBJECT_LINK_STATUS_ARB, &status);
    if (qgl.qglGetError() != GL_NO_ERROR || status == 0) return Fail(program, nullptr);
    return true;
}

// -1 is also GL's own answer for a name that is not an active uniform, and GL silently ignores
// values set at location -1.
int wzGLSLShader::UniformLocation(const char* uniform) {
    if (program == 0 || qgl.qglGetUniformLocationARB == nullptr) return -1;
    return qgl.qglGetUniformLocationARB(program, uniform);
}

void wzGLSLShader::Bind() {
    if (qgl.qglUseProgramObjectARB != nullptr) qgl.qglUseProgramObjectARB(program);
}

// The sampler uniform is set on the program in use, so Bind must come first. The chosen unit stays
// selected afterwards.
void wzGLSLShader::BindSampler(int location, int unit, hxImage* image) {
    GL_SelectTexture(unit);
    if (image != nullptr) image->BindTexture();
    if (qgl.qglUniform1iARB != nullptr) qgl.qglUniform1iARB(location, unit);
}

void wzGLSLShader::UnbindSampler(int, int unit, hxImage* image) {
    GL_SelectTexture(unit);
    if (image != nullptr) image->ReleaseRenderBinding();
    RB_BindNullTexture();
}

void wzGLSLShader::Unbind() {
    if (qgl.qglUseProgramObjectARB != nullptr) qgl.qglUseProgramObjectARB(0);
}

// The new program is neither loaded nor registered; the caller owns it until it goes to
// R_RegisterShaderProgram. The longest name accepted has MAX_NAME - 1 characters, which leaves
// room for the terminator.
wzShader* R_NewShaderProgram(const char* name) {
    // A longer name would be cut to another program's name: it is not registered at all.
    if (name == nullptr || std::strlen(name) >= static_cast<size_t>(wzShader::MAX_NAME)) return nullptr;
    return new wzGLSLShader(name);
}

// Case and extension are ignored on both sides, so "water.vfp" finds a program registered as
// "Water". A full registry raises the error only on a miss, because the search comes first.
wzShader* R_FindShaderProgram(const char* name) {
    if (name == nullptr) return nullptr;
    const std::string wanted = WithoutExtension(name);
    for (int i = 0; i < registered; i++) {
        if (hxStr::CompareNoCase(WithoutExtension(registry[i]->Name()).c_str(), wanted.c_str()) == 0) {
            return registry[i];
        }
    }
    if (registered == MAX_SHADER_PROGS) Common()->Error("R_FindShaderProgram: MAX_SHADER_PROGS");
    return nullptr;
}

// Takes ownership in every case. False can mean that the program was deleted because the registry
// is full, or that it is registered but failed to load, so the caller can't rely on the pointer
// after false.
bool R_RegisterShaderProgram(wzShader* program) {
    if (program == nullptr) return false;
    if (registered == MAX_SHADER_PROGS) {
        delete program;
        Common()->Error("R_FindShaderProgram: MAX_SHADER_PROGS");
        return false;
    }
    // The index equals the slot. The program is entered before it loads, so a failed one can still
    // be found by name and loaded again.
    program->index = registered;
    registry[registered++] = program;
    program->loaded = program->Load();
    return program->loaded;
}

void R_FreeAllShaderPrograms() {
    for (int i = 0; i < registered; i++) {
        delete registry[i];
        registry[i] = nullptr;
    }
    // Indices start again from 0 for the programs registered next.
    registered = 0;
    // The stages would otherwise keep pointers to the programs just deleted.
    R_ForEachMaterialGLSLStage([](wzNewShaderStage& stage) { stage.ForgetShader(); });
}

// Programs that failed to load are counted too.
int R_NumShaderPrograms() { return registered; }
