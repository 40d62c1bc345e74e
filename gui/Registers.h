// Registers and window expressions: each window compiles its property expressions into a flat
// operation list over one shared register array; register entries tie variables to registers.
#pragma once

#include "baselib/text/Str.h"

#include <cstdint>
#include <vector>

class hxDemoFile;
class hxFile;
class hxParser;
class hxWinVar;
class hxWindow;

// The register array every window shares; register 0 holds the GUI time.
constexpr int GUI_EXPRESSION_REGISTERS = 4096;
constexpr int GUI_EXPRESSION_OPS = 4096;
// What the memory report counts per operation: the record was five 32-bit words, the variable
// pointer folded into the first operand.
constexpr int EXPR_OP_REPORT_SIZE = 20;

enum hxRegisterType : int16_t {
    HX_REG_VEC4 = 0,
    HX_REG_FLOAT = 1,
    HX_REG_BOOL = 2,
    HX_REG_INT = 3,
    HX_REG_STRING = 4,
    HX_REG_VEC2 = 5,
    HX_REG_VEC3 = 6,
    HX_REG_RECTANGLE = 7,
};
// Registers a type uses.
int RegisterCount(int type);

enum hxExprOpKind : int32_t {
    HX_OP_ADD,
    HX_OP_SUBTRACT,
    HX_OP_MULTIPLY,
    HX_OP_DIVIDE,
    HX_OP_MOD,
    HX_OP_TABLE,
    HX_OP_GT,
    HX_OP_GE,
    HX_OP_LT,
    HX_OP_LE,
    HX_OP_EQ,
    HX_OP_NE,
    HX_OP_AND,
    HX_OP_OR,
    HX_OP_VAR_VALUE,
    HX_OP_VAR_TEXT,
    HX_OP_VAR_FLOAT,
    HX_OP_VAR_INT,
    HX_OP_VAR_BOOL,
    HX_OP_SELECT,
    HX_OP_VAR_COMPONENT,
};

// b == -2 marks an operation whose variable is still a name, resolved after the whole GUI is read.
constexpr int EXPR_UNRESOLVED = -2;

struct hxExprOp {
    int32_t kind = 0;
    int32_t a = 0;
    int32_t b = 0;
    int32_t dest = 0;
    int32_t other = 0;
    hxWinVar* var = nullptr;         // variable operations: the variable
    hxStr* pendingName = nullptr;    // while unresolved: the name, owned
};

struct hxRegister {
    bool active = true;
    int16_t type = HX_REG_FLOAT;
    hxStr name;
    int32_t count = 0;
    uint16_t indexes[4] = {0, 0, 0, 0};
    hxWinVar* variable = nullptr;

    void SetToRegs(float* registers) const;
    void GetFromRegs(const float* registers) const;
};

class hxRegisterTable {
public:
    hxRegisterTable() = default;
    hxRegisterTable(const hxRegisterTable&) = delete;
    hxRegisterTable& operator=(const hxRegisterTable&) = delete;
    ~hxRegisterTable() {
        FinishDemoLoad(false);
        Clear();
    }

    // Parses the register's value for the keyword (expressions, or one token for a string).
    void AddEntry(const char* name, int type, hxParser* src, hxWindow* win, hxWinVar* var);
    hxRegister* FindEntry(const char* name) const;
    void SetToRegs(float* registers) const;
    void GetFromRegs(const float* registers) const;
    void Clear();
    int Num() const { return static_cast<int>(entries.size()); }
    hxRegister* At(int i) const { return entries[static_cast<size_t>(i)]; }

    void SaveToSaveGame(hxFile* file) const;
    // Reads into the existing entries in order; false when the record is damaged or names a
    // register outside the shared array.
    bool LoadFromSaveGame(hxFile* file);
    void SaveToDemo(hxDemoFile* file) const;
    // Makes the entries again from the record, each keeping the variable of the entry of its
    // name; false, with the table unchanged, when the record is damaged. The entries read take
    // the table's place only at FinishDemoLoad(true), once the whole GUI's record has been read:
    // a later part that turns out damaged leaves every table as it was.
    bool LoadFromDemo(hxDemoFile* file);
    void FinishDemoLoad(bool keep);

private:
    std::vector<hxRegister*> entries;
    std::vector<hxRegister*> demoEntries;
    bool demoRead = false;
};

// The type of a keyword of the register step, or -1 when the keyword is none.
int RegisterKeywordType(const char* keyword);
