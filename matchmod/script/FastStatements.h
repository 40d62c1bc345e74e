// The interpreter's statements decoded for its run loop: operands resolved to a frame offset or
// an address, jumps to the statement they reach, and the common short runs (a compare with its
// branches, an arithmetic result with its store, the jumps after either) as one record each.
#pragma once

#include "matchmod/script/Program.h"

#include <cstdint>
#include <vector>

enum hxFastOp : uint8_t {
    FAST_GENERAL,   // runs through the statement itself
    FAST_UINC_F,
    FAST_UDEC_F,
    FAST_MUL_F,
    FAST_ADD_F,
    FAST_SUB_F,
    FAST_EQ_F,
    FAST_NE_F,
    FAST_LE,
    FAST_GE,
    FAST_LT,
    FAST_GT,
    FAST_STORE,
    FAST_UMUL_F,
    FAST_UADD_F,
    FAST_USUB_F,
    FAST_IF,
    FAST_IFNOT,
    FAST_GOTO,
    FAST_PUSH,
    FAST_PUSH_V,
    FAST_PUSH_S,
    FAST_STORE_S,
    // A call, a built-in's call (its arguments decoded in calls) or a return: the last step of
    // its block. Operand 0 is the function, the built-in's call or the value's definition; a call
    // with `first` 1 also has the function's first statement, its locals' bytes and its frame's
    // bytes in operands 1 to 3; a return with `first` set has its value in operand 1 and the
    // return slot in operand 2. A word return with `second` set is also the arithmetic statement
    // before it, that operation on operands 3 and 4 into its value.
    FAST_CALL,
    FAST_SYSCALL,
    FAST_RETURN,
    // An arithmetic statement and the store of its result (operand 3).
    FAST_MUL_F_STORE,
    FAST_ADD_F_STORE,
    FAST_SUB_F_STORE,
    // A store and the store of its target on into operand 2.
    FAST_STORE2,
    // Two arithmetic statements, the second on the first's result (operand 2) and operand 3,
    // into operand 4; with _STORE also the store of that into operand 5.
    FAST_ARITH2,
    FAST_ARITH2_STORE,
    // A compare and the IF or IFNOT on its result: taken when the result is jumpIfTrue.
    FAST_EQ_F_BRANCH,
    FAST_NE_F_BRANCH,
    FAST_LE_BRANCH,
    FAST_GE_BRANCH,
    FAST_LT_BRANCH,
    FAST_GT_BRANCH,
};

// What a return step copies back (its `first`); 0 leaves the return to the interpreter.
enum hxFastReturn : uint8_t {
    FAST_RETURN_NONE = 1,
    FAST_RETURN_WORD,
    FAST_RETURN_VECTOR,
    FAST_RETURN_STRING,
};

// No block stands for more statements than this, so a run with more budget left than it can
// take a block whole and the runaway error still falls on its own statement.
constexpr int FAST_MAX_COVER = 32;
constexpr int FAST_MAX_STEPS = 8;

// One step of a block: a plain statement, or two or three fused.
struct hxFastStep {
    uint8_t op = FAST_GENERAL;
    uint8_t stack = 0;        // bit k: operand k is an offset in the frame, otherwise an address
    uint8_t before = 0;       // statements of the block run before this step
    uint8_t takenCount = 0;   // a branch: statements of the block run in all when it is taken
    uint8_t jumpIfTrue = 0;
    // Two arithmetic statements: their operations, and 1 when the first's result is the
    // second's right-hand operand.
    uint8_t first = 0;
    uint8_t second = 0;
    uint8_t resultRight = 0;
    int32_t statement = 0;    // where a push that cannot run hands back to the interpreter
    int32_t taken = 0;
    uintptr_t operand[6] = {};
};

// A built-in's call whose arguments are all numbers, vectors and strings, checked once against
// its definition: where each argument lies in the pushed block, and what it is.
struct hxFastCall {
    const hxScriptFunction* function = nullptr;
    int32_t argBytes = 0;
    int32_t numArgs = 0;
    char kind[D_EVENT_MAXARGS] = {};
    int32_t offset[D_EVENT_MAXARGS] = {};
};

// The steps that run from a statement on, through GOTOs, up to the first branch that leaves,
// the first statement the interpreter must run itself, or the block's limits. A statement that
// nothing jumps or returns to gets a block of its one step.
struct hxFastBlock {
    int32_t first = 0;   // index of its first step
    uint8_t num = 0;     // 0: the statement runs through the interpreter
    uint8_t count = 0;   // statements run when no branch leaves
    int32_t next = 0;    // the statement after them
};

class hxFastCode {
public:
    // The blocks of the program's statements, decoded again after any edit of them; count is
    // set to their number.
    const hxFastBlock* For(const hxProgram& program, int& count) {
        if (!Current(program)) Build(program);
        count = static_cast<int>(blocks.size());
        return blocks.data();
    }
    const hxFastStep* Steps() const { return steps.data(); }
    const hxFastCall* Calls() const { return calls.data(); }
    // Changes with every decoding: steps and calls read before a built-in ran are stale after it
    // when this moved.
    uint32_t Generation() const { return generation; }
    // False once the program's statements changed since the blocks were decoded.
    bool Current(const hxProgram& program) const {
        return built == &program && edits == program.StatementEdits() &&
               blocks.size() == static_cast<size_t>(program.NumStatements());
    }

private:
    void Build(const hxProgram& program);

    const hxProgram* built = nullptr;
    uint32_t edits = 0;
    uint32_t generation = 0;
    std::vector<hxFastBlock> blocks;
    std::vector<hxFastStep> steps;
    std::vector<hxFastCall> calls;
};
