// R_FindARBProgram: the table of ARB program names and targets stages refer to. Without OpenGL
// nothing is loaded: a name is given its index, which later stands for the loaded program.
#pragma once

// A handle above 0 for the name (the same name and target give the same handle).
int R_FindARBProgram(int target, const char* name);
// The table's size and one entry's name, for listings and tests.
int R_NumARBPrograms();
const char* R_ARBProgramName(int handle);
