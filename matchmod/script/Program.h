// The one compiled script program: source file names, functions and statements in tables of
// fixed capacity (so a reference is a plain index that stays valid), the types and definitions
// the compiler made, and the global variable area the interpreter reads and writes.
#pragma once

#include "baselib/containers/HashIndex.h"
#include "baselib/containers/List.h"
#include "baselib/text/Str.h"
#include "matchmod/script/Class.h"
#include "matchmod/script/ScriptTypes.h"
#include "matchmod/script/Thread.h"

#include <cstdint>

class hxEventDef;
class hxEntity;
class hxFile;
class hxSaveGame;
class hxRestoreGame;

constexpr int MAX_FUNCS = 6144;
constexpr int MAX_STATEMENTS = 163840;
constexpr int MAX_GLOBALS = 589824;   // bytes of the global variable area

struct hxStatement {
    uint16_t op;
    hxVarDef* a;
    hxVarDef* b;
    hxVarDef* c;
    uint16_t line;
    uint16_t file;
};

class hxScriptFunction {
public:
    hxScriptFunction() { parmSizes.SetGranularity(16); }
    const char* Name() const { return name.Text(); }
    // Back to the state of a record not in use.
    void Clear();

    hxStr name;
    const hxEventDef* eventDef = nullptr;   // set when the function stands for an engine event
    hxVarDef* def = nullptr;
    hxTypeDef* type = nullptr;
    int32_t firstStatement = 0;             // 0: no body yet
    int32_t numStatements = 0;
    int32_t parmBytes = 0;
    int32_t stackBytes = 0;                 // parameters and locals
    int32_t fileIndex = 0;
    hxList<int32_t> parmSizes;
};

// The byte figures of the compile statistics and the memory report, from this build's record sizes.
struct hxProgramMemory {
    int32_t stringBytes = 0;      // the file-name list: its string objects and their heap text
    int32_t statementBytes = 0;   // statement count times the record size
    int32_t functionBytes = 0;    // function records and the heap of their names and size lists
    int32_t memUsed = 0;
    int32_t allocated = 0;
    int32_t total = 0;            // what the memory report adds up, in bytes
};

class hxProgram {
public:
    hxProgram();
    ~hxProgram();
    hxProgram(const hxProgram&) = delete;
    hxProgram& operator=(const hxProgram&) = delete;

    // Rebuilds the program from the main script and freezes the start-up state; a missing or
    // failing main script is a game error.
    void Startup(const char* defaultScript);
    void Shutdown() { Clear(); }
    void FreeData() { Clear(); }
    // Clears the program and makes its fixed first entries.
    void BeginCompile();
    // Compiles a text once per source name (console text every time); false (or a game error with
    // fatal) on a compile error, with every definition of the failed compile taken back.
    bool CompileText(const char* source, const char* text, bool console, bool fatal = false);
    bool CompileFile(const char* fileName, bool fatal);
    hxScriptFunction* CompileNamedFunction(const char* functionName, const char* text);
    void FreezeStartupState();
    // Back to the state start-up froze.
    void Restart();
    // Empties the program: no definitions, types, functions, statements or file names, a zero
    // global area.
    void Clear();

    // Save games hold the files compiled after start-up, the globals that differ from their
    // start-up values and a checksum of the statements; restore recompiles the files into the
    // program (back at start-up) and is false when the checksum differs.
    void Save(hxSaveGame* savefile) const;
    bool Restore(hxRestoreGame* savefile);
    // Over 20-byte little-endian records, operands as definition numbers, so no address counts.
    uint32_t StatementChecksum() const;

    // Reports for script writers; none changes the program.
    // "script/disasm.txt": every compiled function that is no event, statement by statement.
    void WriteDisassembly() const;
    void PrintStatement(hxFile* file, int statementIndex) const;
    void PrintCompileStats() const;
    hxProgramMemory MemoryFigures() const;
    // Prints the program's memory in kilobytes and returns the number.
    int MemoryReport() const;
    void ListFunctionNames() const;

    // The store.
    hxScriptFunction* CreateFunction(hxVarDef* def);
    hxStatement* AppendStatement();
    int FileIndexOf(const char* sourceName);
    // A function of a name that may carry namespace prefixes ("ns::name"); null when missing,
    // not a function or standing for an engine event.
    hxScriptFunction* FindFunction(const char* name) const;
    // The member function of an object type or its superclasses, most derived first.
    hxScriptFunction* FindFunction(const char* name, const hxTypeDef* objectType) const;

    // Types.
    hxTypeDef* CreateType(hxTypeKind kind, hxVarDef* def, const char* name, int size, hxTypeDef* auxiliaryType);
    hxTypeDef* CreateType(const hxTypeDef& templateType);
    hxTypeDef* InternType(const hxTypeDef& templateType, bool create);
    hxTypeDef* TypeNamed(const char* name) const;

    // Definitions.
    static uint32_t NameKey(const char* name);
    hxVarDef* DefsNamed(const char* name) const;
    void LinkDefName(hxVarDef* def, const char* name);
    hxVarDef* LookupDef(const hxTypeDef* type, const char* name, const hxVarDef* scope) const;
    hxVarDef* CreateDef(hxTypeDef* type, const char* name, hxVarDef* scope, bool constant);
    void DeleteDef(hxVarDef* def, const hxVarDef* scope);
    hxVarDef* ReuseTemporaryDef(hxTypeDef* type, const char* name, hxVarDef* scope, const hxVarDef* a,
                                const hxVarDef* b);
    void SetEntity(const char* name, const hxEntity* entity);
    void SetReturnedEntity(const hxEntity* entity);
    hxEntity* ReturnedEntity() const;

    // Read access.
    int NumFunctions() const { return numFunctions; }
    int NumStatements() const { return numStatements; }
    int NumTypes() const { return types.Num(); }
    int NumDefs() const { return defs.Num(); }
    int NumFileNames() const { return fileNames.Num(); }
    hxScriptFunction& FunctionAt(int index) { return functionRecords[index]; }
    const hxScriptFunction& FunctionAt(int index) const { return functionRecords[index]; }
    int FunctionIndex(const hxScriptFunction* function) const { return static_cast<int>(function - functionRecords); }
    // Writable access counts as an edit: the run loop's decoded statements follow the count.
    hxStatement& StatementAt(int index) {
        statementEdits++;
        return statementRecords[index];
    }
    uint32_t StatementEdits() const { return statementEdits; }
    const hxStatement& StatementAt(int index) const { return statementRecords[index]; }
    const char* FileName(int index) const { return fileNames[index].Text(); }
    hxVarDef* DefAt(int index) const { return defs[index]; }
    hxVarDef* ReturnValueDef() const { return returnValueDef; }
    hxVarDef* ReturnStringDef() const { return returnStringDef; }
    int GlobalBytes() const { return globalBytes; }
    uint8_t* Globals() { return globals; }
    const uint8_t* Globals() const { return globals; }

    // Filled by the compile entry points.
    hxVarDef* returnValueDef = nullptr;
    hxVarDef* returnStringDef = nullptr;
    hxVarDef* systemDef = nullptr;
    int32_t compileGeneration = 0;
    int32_t startupCounts[5] = {};   // functions, statements, types, definitions, file names

private:
    void DropAfter(int typeCount, int functionCount, int statementCount);

    hxList<hxStr> fileNames;
    hxStr currentFileName;
    int32_t currentFileIndex = 0;

    int32_t globalBytes = 0;
    uint8_t* globals = nullptr;         // MAX_GLOBALS bytes
    uint8_t* globalDefaults = nullptr;  // the area as start-up left it
    int32_t numGlobalDefaults = 0;

    hxScriptFunction* functionRecords = nullptr;   // MAX_FUNCS, built once
    int32_t numFunctions = 0;
    hxStatement* statementRecords = nullptr;       // MAX_STATEMENTS
    int32_t numStatements = 0;
    uint32_t statementEdits = 0;

    hxList<hxTypeDef*> types;
    hxList<hxDefName*> defNames;
    hxHashIndex nameHash{1024, 1024};
    hxList<hxVarDef*> defs;
    bool constructed = false;
};
