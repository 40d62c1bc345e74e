// The table of ARB programs every draw path and program stage uses: fixed idents for the
// built-in rows, rows added by materials on demand, the loader and the reload command.
#pragma once

#include <cstdint>

constexpr int MAX_GLPROGS = 200;
// Idents 1 to 47 belong to the built-in rows; an added row takes this plus its row index.
constexpr int ARB_PROGRAM_FIRST_ADDED_IDENT = 48;
constexpr uint32_t ARB_TARGET_VERTEX = 0x8620;
constexpr uint32_t ARB_TARGET_FRAGMENT = 0x8804;
constexpr uint32_t ARB_TARGET_FRAGMENT_NV = 0x8870;

struct hxARBProgramDef {
    uint32_t target;
    uint32_t ident;   // 0: not loaded
    char name[64];
};

// The ident of the program (loading a new one); names compare without extension and case.
int R_FindARBProgram(int target, const char* name);
// (Re)loads one row; without GL only the file is read.
void R_CompileARBProgram(int row);
// The command "reloadARBprograms".
void R_ReloadARBPrograms();
// The table as it stands, its rows up to the first empty name.
int R_NumARBPrograms();
const hxARBProgramDef* R_ARBProgramRow(int row);
// The built-in rows' fixed idents again (after a context whose load found files missing).
void R_RestoreBuiltInARBIdents();
// Back to the built-in rows, every ident as fixed (a new GL context, a test).
void R_ResetARBProgramTable();
