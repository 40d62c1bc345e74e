// The ARB program table and its loader: a program's text comes from "glprogs/", is cut from its
// start token to its END, and handed to GL under the row's ident; errors are printed, not fatal.
#include "renderer/backend/ARBProgramIndex.h"

#include "baselib/Lib.h"
#include "baselib/text/Str.h"
#include "framework/Common.h"
#include "framework/files/FileSystem.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/GLConfig.h"
#include "sys/QGL.h"

#include <cstring>
#include <string>

namespace {

// Maps a target and a program name to a GL ident through one fixed-size table, whose first rows
// are the built-in programs and whose later rows are added on demand. R_FindARBProgram searches it
// and, on a miss, appends a row and has R_CompileARBProgram read the file, settle the ident and
// pass the cut text to LoadIntoGL. R_ReloadARBPrograms runs the same compile step over the rows in
// use. The used rows lie together from the start, and the first empty name ends every scan.
constexpr hxARBProgramDef BUILT_IN[] = {
    {ARB_TARGET_VERTEX, 10, "test.vfp"},
    {ARB_TARGET_FRAGMENT, 14, "test.vfp"},
    {ARB_TARGET_VERTEX, 1, "interaction.vfp"},
    {ARB_TARGET_FRAGMENT, 11, "interaction.vfp"},
    {ARB_TARGET_VERTEX, 3, "bumpyEnvironment.vfp"},
    {ARB_TARGET_FRAGMENT, 13, "bumpyEnvironment.vfp"},
    {ARB_TARGET_VERTEX, 15, "ambientLight.vfp"},
    {ARB_TARGET_FRAGMENT, 16, "ambientLight.vfp"},
    {ARB_TARGET_VERTEX, 19, "SimpleInteraction.vfp"},
    {ARB_TARGET_FRAGMENT, 20, "SimpleInteraction.vfp"},
    {ARB_TARGET_VERTEX, 21, "md5wInteraction4.vp"},
    {ARB_TARGET_VERTEX, 22, "md5wInteraction1.vp"},
    {ARB_TARGET_VERTEX, 23, "md5wInteraction.vp"},
    {ARB_TARGET_VERTEX, 24, "md5wSimple4.vp"},
    {ARB_TARGET_VERTEX, 25, "md5wSimple1.vp"},
    {ARB_TARGET_VERTEX, 26, "md5wSimple.vp"},
    {ARB_TARGET_VERTEX, 27, "md5wStdTex4.vp"},
    {ARB_TARGET_VERTEX, 28, "md5wStdTex1.vp"},
    {ARB_TARGET_VERTEX, 29, "md5wStdTex.vp"},
    {ARB_TARGET_VERTEX, 30, "md5wSkyBox4.vp"},
    {ARB_TARGET_VERTEX, 31, "md5wSkyBox1.vp"},
    {ARB_TARGET_VERTEX, 32, "md5wSkyBox.vp"},
    {ARB_TARGET_VERTEX, 33, "md5wEnvNormal4.vp"},
    {ARB_TARGET_VERTEX, 34, "md5wEnvNormal1.vp"},
    {ARB_TARGET_VERTEX, 35, "md5wEnvNormal.vp"},
    {ARB_TARGET_VERTEX, 36, "md5wEnvReflect4.vp"},
    {ARB_TARGET_VERTEX, 37, "md5wEnvReflect1.vp"},
    {ARB_TARGET_VERTEX, 38, "md5wEnvReflect.vp"},
    {ARB_TARGET_VERTEX, 39, "md5wEnvBump4.vp"},
    {ARB_TARGET_VERTEX, 40, "md5wEnvBump1.vp"},
    {ARB_TARGET_VERTEX, 41, "md5wEnvBump.vp"},
    {ARB_TARGET_VERTEX, 42, "md5wShadow4.vp"},
    {ARB_TARGET_VERTEX, 43, "md5wShadow1.vp"},
    {ARB_TARGET_VERTEX, 44, "md5wShadow.vp"},
    {ARB_TARGET_VERTEX, 45, "md5wBasicFog4.vp"},
    {ARB_TARGET_VERTEX, 46, "md5wBasicFog1.vp"},
    {ARB_TARGET_VERTEX, 47, "md5wBasicFog.vp"},
    {ARB_TARGET_VERTEX, 5, "shadow.vp"},
    {ARB_TARGET_VERTEX, 4, "R200_interaction.vp"},
    {ARB_TARGET_VERTEX, 6, "nv20_bumpAndLight.vp"},
    {ARB_TARGET_VERTEX, 7, "nv20_diffuseColor.vp"},
    {ARB_TARGET_VERTEX, 8, "nv20_specularColor.vp"},
    {ARB_TARGET_VERTEX, 9, "nv20_diffuseAndSpecularColor.vp"},
    {ARB_TARGET_VERTEX, 2, "environment.vfp"},
    {ARB_TARGET_FRAGMENT, 12, "environment.vfp"},
    {ARB_TARGET_VERTEX, 17, "arbVP_glasswarp.txt"},
    {ARB_TARGET_FRAGMENT, 18, "arbFP_glasswarp.txt"},
};
constexpr int NUM_BUILT_IN = static_cast<int>(sizeof(BUILT_IN) / sizeof(BUILT_IN[0]));
// The built-in rows take indexes 0 to 46, so the first added row is 47. R_CompileARBProgram tells
// the two kinds apart by this boundary.
static_assert(NUM_BUILT_IN == 47);

hxARBProgramDef table[MAX_GLPROGS];
bool tableReady = false;

// Fills the table on first use, so callers need no set-up call. R_ResetARBProgramTable has to
// write to the array directly: going through here before tableReady is set would recurse without
// end.
hxARBProgramDef* Table() {
    if (!tableReady) R_ResetARBProgramTable();
    return table;
}

// Names are cut to 63 characters; strncpy writes no terminator when the source fills the space, so
// the last byte is set by hand.
void CopyName(char (&to)[64], const char* from) {
    std::strncpy(to, from, sizeof(to) - 1);
    to[sizeof(to) - 1] = '\0';
}

// Lookups compare names without extension, so a row that R_CompileARBProgram renamed from .cg to
// .vp is still found under its old name.
std::string Stripped(const char* name) {
    hxStr s(name);
    s.RemoveExtension();
    return s.Text();
}

hxCommon* Common() { return hxLib::commonService; }

// Hands the text to GL and prints what the driver made of it.
void LoadIntoGL(hxARBProgramDef& row, const std::string& text) {
    // The NV call takes the ident directly, whereas the ARB call loads into whichever program is
    // bound, so that path binds first.
    if (row.target == ARB_TARGET_FRAGMENT_NV) {
        qgl.qglLoadProgramNV(row.target, row.ident, static_cast<GLsizei>(text.size()),
                             reinterpret_cast<const GLubyte*>(text.data()));
    } else {
        qgl.qglBindProgramARB(row.target, row.ident);
        // Empties the queue of older GL errors, so that the check after the upload does not blame
        // this program for them.
        while (qgl.qglGetError() != GL_NO_ERROR) {
        }
        qgl.qglProgramStringARB(row.target, GL_PROGRAM_FORMAT_ASCII_ARB, static_cast<GLsizei>(text.size()), text.data());
    }
    const GLenum error = qgl.qglGetError();
    GLint position = -1;
    qgl.qglGetIntegerv(GL_PROGRAM_ERROR_POSITION_ARB, &position);
    if (error == GL_INVALID_OPERATION) {
        const auto* message = reinterpret_cast<const char*>(qgl.qglGetString(GL_PROGRAM_ERROR_STRING_ARB));
        Common()->Printf("\nGL_PROGRAM_ERROR_STRING_ARB: %s\n", message != nullptr ? message : "");
        if (position < 0) {
            Common()->Printf("GL_PROGRAM_ERROR_POSITION_ARB < 0 with error\n");
        } else if (static_cast<size_t>(position) >= text.size()) {
            Common()->Printf("error at end of program\n");
        } else {
            // Prints the text from the rejected character to the end of the program.
            Common()->Printf("error at %i:\n%s", position, text.c_str() + position);
        }
        // The row keeps its ident even though GL refused the text, so lookups go on returning it.
        return;
    }
    if (position != -1) Common()->Printf("\nGL_PROGRAM_ERROR_POSITION_ARB != -1 without error\n");
    else Common()->Printf("\n");
}

}  // namespace

// The zero fill matters as much as the copy: it drops added rows and leaves the empty names that
// end the scans.
void R_ResetARBProgramTable() {
    std::memset(table, 0, sizeof(table));
    for (int i = 0; i < NUM_BUILT_IN; i++) table[i] = BUILT_IN[i];
    tableReady = true;
}

// A built-in row whose file was not found has ident 0; this gives it back its fixed number without
// reading files. Added rows keep what they have.
void R_RestoreBuiltInARBIdents() {
    hxARBProgramDef* rows = Table();
    for (int i = 0; i < NUM_BUILT_IN; i++) rows[i].ident = BUILT_IN[i].ident;
}

int R_NumARBPrograms() {
    const hxARBProgramDef* rows = Table();
    int n = 0;
    while (n < MAX_GLPROGS && rows[n].name[0] != '\0') n++;
    return n;
}

// An index within the table gives a row even if that row is unused; its name is then empty.
const hxARBProgramDef* R_ARBProgramRow(int row) {
    return row >= 0 && row < MAX_GLPROGS ? &Table()[row] : nullptr;
}

// The target is part of the key: "test" gives 10 for the vertex target and 14 for the fragment
// target. A program whose file is missing keeps its row with ident 0, so later lookups return 0
// without trying the file again until it is recompiled.
int R_FindARBProgram(int target, const char* name) {
    hxARBProgramDef* rows = Table();
    const std::string wanted = Stripped(name != nullptr ? name : "");
    int i = 0;
    for (; i < MAX_GLPROGS && rows[i].name[0] != '\0'; i++) {
        if (rows[i].target != static_cast<uint32_t>(target)) continue;
        if (hxStr::CompareNoCase(Stripped(rows[i].name).c_str(), wanted.c_str()) == 0) {
            return static_cast<int>(rows[i].ident);
        }
    }
    if (i == MAX_GLPROGS) {
        Common()->Error("R_FindARBProgram: MAX_GLPROGS");
        return 0;
    }
    // The row must be filled before the compile call, which works from the table alone. Ident 0
    // makes it assign a number of its own.
    rows[i].target = static_cast<uint32_t>(target);
    rows[i].ident = 0;
    CopyName(rows[i].name, name != nullptr ? name : "");
    R_CompileARBProgram(i);
    return static_cast<int>(rows[i].ident);
}

void R_CompileARBProgram(int index) {
    if (index < 0 || index >= MAX_GLPROGS) return;
    hxARBProgramDef& row = Table()[index];
    // The new name is stored in the row, so later reloads read the renamed file too: "glow.cg"
    // becomes "glow.vp" for the vertex target and "glow.fp" for the others.
    if (std::strstr(row.name, ".cg") != nullptr) {
        hxStr renamed(row.name);
        renamed.ReplaceExtension(row.target == ARB_TARGET_VERTEX ? ".vp" : ".fp");
        CopyName(row.name, renamed.Text());
    }
    const std::string path = std::string("glprogs/") + row.name;
    // Printed without a line end, so that the outcome follows on the same line, as in
    // "glprogs/test.vfp: File not found".
    Common()->Printf("%s", path.c_str());
    void* buffer = nullptr;
    if (hxLib::fileService == nullptr || hxLib::fileService->ReadFile(path.c_str(), &buffer, nullptr) < 0 ||
        buffer == nullptr) {
        Common()->Printf(": File not found\n");
        row.ident = 0;
        return;
    }
    // A built-in row whose file was missing once takes its fixed ident again when it is found.
    if (index < NUM_BUILT_IN) row.ident = BUILT_IN[index].ident;
    // The text is copied and the file buffer freed at once, so the many early returns below have
    // nothing to release.
    std::string text(static_cast<const char*>(buffer));
    hxLib::fileService->FreeFile(buffer);
    // Before GL is up, an added row stays at ident 0 and gets its number when it is compiled again
    // later.
    if (!glConfig.isInitialized || qgl.qglProgramStringARB == nullptr) return;
    // Derived from the row index, so two added rows never share a number, and a row that lost its
    // ident to a missing file gets the same one back.
    if (row.ident == 0) row.ident = static_cast<uint32_t>(ARB_PROGRAM_FIRST_ADDED_IDENT + index);

    const char* start = nullptr;
    // A .vfp file can serve a vertex row and a fragment row; the start token picks the part that
    // belongs to this row's target.
    if (row.target == ARB_TARGET_VERTEX) {
        if (!glConfig.ARBVertexProgramAvailable) {
            Common()->Printf(": GL_VERTEX_PROGRAM_ARB not available\n");
            return;
        }
        start = "!!ARBvp";
    } else if (row.target == ARB_TARGET_FRAGMENT) {
        if (!glConfig.ARBFragmentProgramAvailable) {
            Common()->Printf(": GL_FRAGMENT_PROGRAM_ARB not available\n");
            return;
        }
        start = "!!ARBfp";
    } else if (row.target == ARB_TARGET_FRAGMENT_NV) {
        if (!glConfig.nvProgramsAvailable || qgl.qglLoadProgramNV == nullptr) {
            Common()->Printf(": GL_FRAGMENT_PROGRAM_NV not available\n");
            return;
        }
        start = "!!FP";
    } else {
        return;
    }
    const size_t begin = text.find(start);
    if (begin == std::string::npos) {
        Common()->Printf(": %s not found\n", start);
        return;
    }
    // Searching from begin skips the END of a program that stands earlier in the file. The first
    // END after the start token closes the text.
    const size_t end = text.find("END", begin);
    if (end == std::string::npos) {
        Common()->Printf(": END not found\n");
        return;
    }
    // The 3 keeps the word END itself: with begin 100 and end 400 the length is 303, characters
    // 100 to 402.
    LoadIntoGL(row, text.substr(begin, end + 3 - begin));
}

// Waits for the render thread first, so that programs are not replaced while it may still be
// drawing with them. Rows whose file was missing before get another chance here.
void R_ReloadARBPrograms() {
    R_SyncRenderThread();
    Common()->Printf("------------ R_ReloadARBPrograms ------------\n");
    // The program files are read outside a level load, where loading is otherwise refused.
    if (hxLib::fileService != nullptr) hxLib::fileService->SetLoadingAllowed(true);
    for (int i = 0; i < MAX_GLPROGS && Table()[i].name[0] != '\0'; i++) R_CompileARBProgram(i);
    if (hxLib::fileService != nullptr) hxLib::fileService->SetLoadingAllowed(false);
    Common()->Printf("---------------------------------------------\n");
}
