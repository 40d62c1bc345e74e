// Decoding of the program's statements into run-loop blocks (FastStatements.h).
#include "matchmod/script/FastStatements.h"

#include "matchmod/script/Opcodes.h"
#include "matchmod/script/Program.h"
#include "matchmod/script/ScriptTypes.h"

namespace {

bool SetOperand(hxFastStep& r, int k, const hxVarDef* d) {
    if (d == nullptr) return false;
    if (d->storage == DEF_STACK) {
        r.stack |= static_cast<uint8_t>(1u << k);
        r.operand[k] = static_cast<uintptr_t>(static_cast<intptr_t>(d->value.offset));
    } else {
        r.operand[k] = reinterpret_cast<uintptr_t>(d->value.bytes);
    }
    return true;
}

// A built-in's call whose arguments the interpreter would take without an error or a warning,
// each of the size its kind has; anything else runs through the statement itself.
bool DecodeCall(const hxStatement& st, hxFastCall& call) {
    if (st.a == nullptr || st.b == nullptr) return false;
    const hxScriptFunction* function = st.a->value.function;
    if (function == nullptr || function->eventDef == nullptr) return false;
    const hxEventDef* event = function->eventDef;
    const int argBytes = st.b->value.offset;
    if (argBytes < 0 || event->GetNumArgs() > D_EVENT_MAXARGS) return false;
    const char* format = event->GetArgFormat() != nullptr ? event->GetArgFormat() : "";
    int position = 0;
    int i = 0;
    for (; position < argBytes || format[i] != '\0'; i++) {
        if (i >= D_EVENT_MAXARGS || format[i] == '\0' || i >= function->parmSizes.Num()) return false;
        const char kind = format[i];
        const int size = function->parmSizes[i];
        const int wanted = kind == 'f' || kind == 'd' ? 4 : kind == 'v' ? 12 : kind == 's' ? MAX_SCRIPT_STRING_LEN : -1;
        if (size != wanted || position + size > argBytes) return false;
        call.kind[i] = kind;
        call.offset[i] = position;
        position += size;
    }
    call.function = function;
    call.argBytes = argBytes;
    call.numArgs = i;
    return true;
}

// One statement on its own, and the statement after it (a GOTO's target).
struct hxDecoded {
    hxFastStep step;
    int32_t next = 0;
};

// A call's frame as the function's record gives it, so entering it reads nothing more; 0 in
// `first` leaves it to the interpreter (no function, or a record with fewer bytes than
// parameters).
void DecodeCall(hxFastStep& r, const hxScriptFunction* function) {
    r.operand[0] = reinterpret_cast<uintptr_t>(function);
    if (function == nullptr || function->stackBytes < function->parmBytes || function->parmBytes < 0) return;
    r.first = 1;
    r.operand[1] = static_cast<uintptr_t>(function->firstStatement);
    r.operand[2] = static_cast<uintptr_t>(function->stackBytes - function->parmBytes);
    r.operand[3] = static_cast<uintptr_t>(function->stackBytes);
}

// A return's value as the kind of its definition gives it: its size and the return slot it is
// copied to. A definition's kind is settled by the compile of the statements that use it; only
// the return slot's own definition changes kind later, and copying it onto itself is the same at
// any size.
void DecodeReturn(hxFastStep& r, const hxVarDef* value, const hxProgram& program) {
    r.operand[0] = reinterpret_cast<uintptr_t>(value);
    if (value == nullptr) {
        r.first = FAST_RETURN_NONE;
        return;
    }
    if (program.ReturnValueDef() == nullptr || program.ReturnStringDef() == nullptr) return;
    const hxTypeKind kind = value->Kind();
    r.first = kind == TYPE_STRING ? FAST_RETURN_STRING : kind == TYPE_VECTOR ? FAST_RETURN_VECTOR : FAST_RETURN_WORD;
    SetOperand(r, 1, value);
    const hxVarDef* slot = kind == TYPE_STRING ? program.ReturnStringDef() : program.ReturnValueDef();
    r.operand[2] = reinterpret_cast<uintptr_t>(slot->value.bytes);
}

hxDecoded Decode(const hxStatement& st, int i, const hxProgram& program, std::vector<hxFastCall>& calls) {
    hxDecoded d;
    hxFastStep& r = d.step;
    d.next = i + 1;
    bool ok = true;
    const auto three = [&](hxFastOp op) {
        r.op = op;
        ok = SetOperand(r, 0, st.a) && SetOperand(r, 1, st.b) && SetOperand(r, 2, st.c);
    };
    const auto two = [&](hxFastOp op) {
        r.op = op;
        ok = SetOperand(r, 0, st.a) && SetOperand(r, 1, st.b);
    };
    switch (st.op) {
    case OP_UINC_F: r.op = FAST_UINC_F; ok = SetOperand(r, 0, st.a); break;
    case OP_UDEC_F: r.op = FAST_UDEC_F; ok = SetOperand(r, 0, st.a); break;
    case OP_MUL_F: three(FAST_MUL_F); break;
    case OP_ADD_F: three(FAST_ADD_F); break;
    case OP_SUB_F: three(FAST_SUB_F); break;
    case OP_EQ_F: three(FAST_EQ_F); break;
    case OP_NE_F: three(FAST_NE_F); break;
    case OP_LE: three(FAST_LE); break;
    case OP_GE: three(FAST_GE); break;
    case OP_LT: three(FAST_LT); break;
    case OP_GT: three(FAST_GT); break;
    case OP_STORE_F:
    case OP_STORE_ENT:
    case OP_STORE_BOOL:
    case OP_STORE_OBJ:
    case OP_STORE_OBJENT_56: two(FAST_STORE); break;
    case OP_UMUL_F: two(FAST_UMUL_F); break;
    case OP_UADD_F: two(FAST_UADD_F); break;
    case OP_USUB_F: two(FAST_USUB_F); break;
    case OP_IF:
    case OP_IFNOT:
        r.op = st.op == OP_IF ? FAST_IF : FAST_IFNOT;
        ok = SetOperand(r, 0, st.a) && st.b != nullptr;
        if (ok) r.taken = i + st.b->value.offset;
        break;
    case OP_GOTO:
        r.op = FAST_GOTO;
        ok = st.a != nullptr;
        if (ok) d.next = i + st.a->value.offset;
        break;
    case OP_PUSH_F:
    case OP_PUSH_OBJ:
    case OP_PUSH_OBJENT: r.op = FAST_PUSH; ok = SetOperand(r, 0, st.a); break;
    case OP_PUSH_V: r.op = FAST_PUSH_V; ok = SetOperand(r, 0, st.a); break;
    case OP_PUSH_S: r.op = FAST_PUSH_S; ok = SetOperand(r, 0, st.a); break;
    case OP_STORE_S: two(FAST_STORE_S); break;
    case OP_SYSCALL: {
        hxFastCall call;
        ok = DecodeCall(st, call);
        if (ok) {
            r.op = FAST_SYSCALL;
            r.operand[0] = calls.size();
            calls.push_back(call);
        }
        break;
    }
    // The function the call enters, the definition the return hands back (null for none).
    case OP_CALL:
        r.op = FAST_CALL;
        ok = st.a != nullptr;
        if (ok) DecodeCall(r, st.a->value.function);
        break;
    case OP_RETURN:
        r.op = FAST_RETURN;
        DecodeReturn(r, st.a, program);
        break;
    default: break;
    }
    if (!ok) d = hxDecoded{hxFastStep(), i + 1};
    d.step.statement = i;
    return d;
}

bool IsCompare(uint8_t op) { return op >= FAST_EQ_F && op <= FAST_GT; }
bool IsArithmetic(uint8_t op) { return op == FAST_MUL_F || op == FAST_ADD_F || op == FAST_SUB_F; }
bool IsBranch(uint8_t op) { return op == FAST_IF || op == FAST_IFNOT || op >= FAST_EQ_F_BRANCH; }

}  // namespace

void hxFastCode::Build(const hxProgram& program) {
    built = &program;
    edits = program.StatementEdits();
    generation++;
    const int n = program.NumStatements();
    std::vector<hxDecoded> single(static_cast<size_t>(n));
    calls.clear();
    for (int i = 0; i < n; i++) single[size_t(i)] = Decode(program.StatementAt(i), i, program, calls);
    const auto stmt = [&program](int i) -> const hxStatement& { return program.StatementAt(i); };
    const auto op = [&single](int i) { return single[size_t(i)].step.op; };

    // Where a run can begin: a function's start, a jump's target, the statement after one the
    // interpreter runs itself. Only these get blocks of many steps.
    std::vector<uint8_t> entry(static_cast<size_t>(n) + 1, 0);
    const auto mark = [&entry, n](int i) {
        if (i >= 0 && i < n) entry[size_t(i)] = 1;
    };
    for (int f = 0; f < program.NumFunctions(); f++) mark(program.FunctionAt(f).firstStatement);
    for (int i = 0; i < n; i++) {
        const uint8_t o = op(i);
        if (o == FAST_IF || o == FAST_IFNOT) mark(single[size_t(i)].step.taken);
        if (o == FAST_GOTO) mark(single[size_t(i)].next);
        if (o == FAST_GENERAL || o == FAST_PUSH || o == FAST_PUSH_V || o == FAST_PUSH_S || o == FAST_CALL ||
            o == FAST_SYSCALL || o == FAST_RETURN) {
            mark(i + 1);
        }
    }

    // A fused step's operand k is the target of the store it takes in.
    const auto storeTarget = [](hxFastStep& u, int k, const hxFastStep& store) {
        u.operand[k] = store.operand[1];
        if (store.stack & 2) u.stack = static_cast<uint8_t>(u.stack | (1u << k));
    };

    // A jump that lands on GOTOs goes on to where they lead, counting each.
    const auto thread = [&](int32_t& target, uint8_t& count) {
        for (int hops = 0; hops < FAST_MAX_COVER && count < FAST_MAX_COVER; hops++) {
            if (target < 0 || target >= n || op(target) != FAST_GOTO) return;
            target = single[size_t(target)].next;
            count++;
        }
    };

    blocks.assign(static_cast<size_t>(n), hxFastBlock());
    steps.clear();
    for (int i = 0; i < n; i++) {
        hxFastBlock& block = blocks[size_t(i)];
        block.first = static_cast<int32_t>(steps.size());
        const int maxSteps = entry[size_t(i)] ? FAST_MAX_STEPS : 1;
        int pos = i;
        int count = 0;
        int num = 0;
        for (int hops = 0; num < maxSteps && pos >= 0 && pos < n && hops < FAST_MAX_COVER;) {
            const hxDecoded& d = single[size_t(pos)];
            if (d.step.op == FAST_GENERAL) break;
            if (d.step.op == FAST_GOTO) {
                if (count + 1 > FAST_MAX_COVER) break;
                count++;
                hops++;
                pos = d.next;
                continue;
            }
            if (d.step.op == FAST_CALL || d.step.op == FAST_SYSCALL || d.step.op == FAST_RETURN) {
                if (count + 1 > FAST_MAX_COVER) break;
                hxFastStep u = d.step;
                u.before = static_cast<uint8_t>(count);
                steps.push_back(u);
                num++;
                count++;
                break;
            }
            // A word returned as an arithmetic statement's result: the return computes it.
            if (IsArithmetic(d.step.op) && pos + 1 < n && op(pos + 1) == FAST_RETURN &&
                single[size_t(pos + 1)].step.first == FAST_RETURN_WORD && stmt(pos + 1).a == stmt(pos).c) {
                if (count + 2 > FAST_MAX_COVER) break;
                hxFastStep u = single[size_t(pos + 1)].step;
                u.second = d.step.op;
                u.operand[3] = d.step.operand[0];
                u.operand[4] = d.step.operand[1];
                u.stack = static_cast<uint8_t>(u.stack | ((d.step.stack & 3u) << 3));
                u.before = static_cast<uint8_t>(count + 1);
                steps.push_back(u);
                num++;
                count += 2;
                pos += 2;
                break;
            }
            hxFastStep u = d.step;
            int covered = 1;
            int after = pos + 1;
            uint8_t takenCovered = 1;
            const hxStatement& st = stmt(pos);
            if (IsArithmetic(u.op) && pos + 1 < n && IsArithmetic(op(pos + 1)) &&
                (stmt(pos + 1).a == st.c || stmt(pos + 1).b == st.c)) {
                const hxFastStep& next = single[size_t(pos + 1)].step;
                const bool right = stmt(pos + 1).a != st.c;
                u.first = u.op;
                u.second = next.op;
                u.resultRight = right ? 1 : 0;
                u.op = FAST_ARITH2;
                // Operand 3 is the second's other operand, operand 4 its result.
                const int other = right ? 0 : 1;
                u.operand[3] = next.operand[other];
                if (next.stack & (1u << other)) u.stack |= 8;
                u.operand[4] = next.operand[2];
                if (next.stack & 4) u.stack |= 16;
                covered = 2;
                after = pos + 2;
                if (pos + 2 < n && op(pos + 2) == FAST_STORE && stmt(pos + 2).a == stmt(pos + 1).c) {
                    u.op = FAST_ARITH2_STORE;
                    storeTarget(u, 5, single[size_t(pos + 2)].step);
                    covered = 3;
                    after = pos + 3;
                }
            } else if (IsArithmetic(u.op) && pos + 1 < n && op(pos + 1) == FAST_STORE && stmt(pos + 1).a == st.c) {
                u.op = static_cast<uint8_t>(u.op - FAST_MUL_F + FAST_MUL_F_STORE);
                storeTarget(u, 3, single[size_t(pos + 1)].step);
                covered = 2;
                after = pos + 2;
            } else if (u.op == FAST_STORE && pos + 1 < n && op(pos + 1) == FAST_STORE && stmt(pos + 1).a == st.b) {
                u.op = FAST_STORE2;
                storeTarget(u, 2, single[size_t(pos + 1)].step);
                covered = 2;
                after = pos + 2;
            } else if (IsCompare(u.op) && pos + 1 < n && stmt(pos + 1).a == st.c &&
                       (op(pos + 1) == FAST_IF || op(pos + 1) == FAST_IFNOT)) {
                const hxFastStep& branch = single[size_t(pos + 1)].step;
                u.op = static_cast<uint8_t>(u.op - FAST_EQ_F + FAST_EQ_F_BRANCH);
                u.jumpIfTrue = branch.op == FAST_IF ? 1 : 0;
                u.taken = branch.taken;
                takenCovered = 2;
                covered = 2;
                after = pos + 2;
                // Past an IFNOT on the result, an IF on the same result is always taken.
                if (branch.op == FAST_IFNOT && pos + 2 < n && op(pos + 2) == FAST_IF && stmt(pos + 2).a == st.c) {
                    after = single[size_t(pos + 2)].step.taken;
                    covered = 3;
                }
            }
            if (count + covered > FAST_MAX_COVER) break;
            u.before = static_cast<uint8_t>(count);
            if (IsBranch(u.op)) {
                u.takenCount = static_cast<uint8_t>(count + takenCovered);
                thread(u.taken, u.takenCount);
            }
            steps.push_back(u);
            num++;
            count += covered;
            // A loop's block goes on round it again while the limits allow.
            pos = after;
        }
        if (num == 0) continue;   // the interpreter runs it, GOTO or not
        block.num = static_cast<uint8_t>(num);
        block.count = static_cast<uint8_t>(count);
        block.next = pos;
    }
}
