// Register entries, the register table and the evaluation of a window's operation list.
#include "gui/Registers.h"

#include "baselib/Lib.h"
#include "baselib/text/Parser.h"
#include "baselib/text/Token.h"
#include "framework/Common.h"
#include "framework/decl/DeclManager.h"
#include "framework/decl/DeclTable.h"
#include "framework/files/File.h"
#include "gui/KeywordTable.h"
#include "gui/UserInterfaceLocal.h"
#include "gui/Window.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// One scratch array serves all windows. Its contents belong to the window in lastEvaluated and are
// overwritten when another window with expressions is evaluated.
float registerArray[GUI_EXPRESSION_REGISTERS];
const hxWindow* lastEvaluated = nullptr;

struct RegisterKeyword {
    const char* name;
    int type;
};

// The keywords whose values are expressions (or, for strings, one bound token).
std::vector<RegisterKeyword> BuildKeywords() {
    // The type given here decides how AddEntry reads a keyword's value: strings take one token,
    // the other types take as many comma-separated expressions as RegisterCount says.
    std::vector<RegisterKeyword> table = {
        {"forecolor", HX_REG_VEC4}, {"hovercolor", HX_REG_VEC4}, {"backcolor", HX_REG_VEC4},
        {"bordercolor", HX_REG_VEC4}, {"rect", HX_REG_RECTANGLE}, {"matcolor", HX_REG_VEC4},
        {"scale", HX_REG_VEC2}, {"translate", HX_REG_VEC2}, {"rotate", HX_REG_FLOAT},
        {"textscale", HX_REG_FLOAT}, {"visible", HX_REG_BOOL}, {"noevents", HX_REG_BOOL},
        {"text", HX_REG_STRING}, {"background", HX_REG_STRING}, {"runscript", HX_REG_STRING},
        {"varbackground", HX_REG_STRING}, {"cvar", HX_REG_STRING}, {"choices", HX_REG_STRING},
        {"values", HX_REG_STRING}, {"descriptions", HX_REG_STRING}, {"model", HX_REG_STRING},
        {"model1", HX_REG_STRING}, {"model2", HX_REG_STRING}, {"joint1", HX_REG_STRING},
        {"joint2", HX_REG_STRING}, {"skin", HX_REG_STRING}, {"skin1", HX_REG_STRING},
        {"skin2", HX_REG_STRING}, {"itemHeight", HX_REG_INT}, {"choiceVar", HX_REG_STRING},
        {"bind", HX_REG_STRING}, {"modelRotate", HX_REG_VEC4}, {"modelOrigin", HX_REG_VEC4},
        {"lightOrigin", HX_REG_VEC4}, {"lightColor", HX_REG_VEC4},
    };
    static const char* const lights[] = {"lightOrigin0", "lightColor0", "lightOrigin1", "lightColor1",
                                         "lightOrigin2", "lightColor2", "lightOrigin3", "lightColor3",
                                         "lightOrigin4", "lightColor4", "lightOrigin5", "lightColor5"};
    for (const char* name : lights) table.push_back({name, HX_REG_VEC4});
    for (const char* name : {"animClass", "animClass1", "animClass2", "anim", "anim1", "anim2"}) {
        table.push_back({name, HX_REG_STRING});
    }
    table.push_back({"viewOffset", HX_REG_VEC4});
    table.push_back({"hideCursor", HX_REG_BOOL});
    for (const char* name : {"watch", "watch1", "watch2", "watch3", "watch4"}) table.push_back({name, HX_REG_FLOAT});
    for (const char* name : {"watchcolor", "watchcolor1", "watchcolor2", "watchcolor3", "watchcolor4"}) {
        table.push_back({name, HX_REG_VEC4});
    }
    for (const char* name : {"_color", "_color1", "_color2"}) table.push_back({name, HX_REG_STRING});
    // The table keeps only pointers to the names, so these must be static to outlive this
    // function. 3 prefixes with 12 numbers each fill the 36 rows, and the longest name,
    // "shaderParm2_11", needs 15 of the 20 bytes with its terminator.
    static char parmNames[36][20];
    int n = 0;
    for (const char* prefix : {"shaderParm", "shaderParm1_", "shaderParm2_"}) {
        for (int i = 0; i < 12; i++) {
            std::snprintf(parmNames[n], sizeof(parmNames[n]), "%s%d", prefix, i);
            table.push_back({parmNames[n], HX_REG_STRING});
            n++;
        }
    }
    return table;
}

const std::vector<RegisterKeyword>& Keywords() {
    // Built once, on first use. A second run of BuildKeywords would write into the same static
    // name buffer.
    static const std::vector<RegisterKeyword> table = BuildKeywords();
    return table;
}

bool ValidIndex(int i) { return i >= 0 && i < GUI_EXPRESSION_REGISTERS; }

}  // namespace

int RegisterKeywordType(const char* keyword) {
    // The keyword list is copied into the lookup table on the first call; later calls only search
    // it.
    static const hxKeywordTable table = [] {
        hxKeywordTable t;
        for (const RegisterKeyword& k : Keywords()) t.Add(k.name, k.type);
        return t;
    }();
    return table.Find(keyword);
}

int RegisterCount(int type) {
    // Indexed by the HX_REG value, so the order must follow those constants and a new type needs
    // its count at the matching place. A count of 0 means that the type uses no registers; types
    // out of range get 0 as well.
    static const int counts[] = {4, 1, 1, 1, 0, 2, 3, 4};
    return type >= 0 && type <= HX_REG_RECTANGLE ? counts[type] : 0;
}

// ---- one entry ------------------------------------------------------------------------------

void hxRegister::SetToRegs(float* registers) const {
    // Variables tied to a state dictionary and variables that are not evaluated stay out of the
    // exchange in both directions. String entries leave here too, because AddEntry makes them
    // inactive, and so do not reach the fatal default case.
    if (!active || variable == nullptr || variable->StateDict() != nullptr || !variable->IsEvaluated()) return;
    float v[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    switch (type) {
        case HX_REG_VEC4:
        case HX_REG_RECTANGLE:
        case HX_REG_VEC2:
        case HX_REG_VEC3:
            for (int i = 0; i < 4; i++) v[i] = variable->Component(i);
            // A two-part vector is read again through its own type, so that x and y land in the
            // first two slots whatever Component returned for them.
            if (type == HX_REG_VEC2) {
                if (auto* v2 = dynamic_cast<hxWinVec2*>(variable)) {
                    v[0] = v2->Value().x;
                    v[1] = v2->Value().y;
                }
            }
            break;
        case HX_REG_FLOAT:
            v[0] = variable->FloatValue();
            break;
        case HX_REG_BOOL:
            v[0] = variable->FloatValue() != 0.0f ? 1.0f : 0.0f;
            break;
        case HX_REG_INT:
            if (auto* i = dynamic_cast<hxWinInt*>(variable)) v[0] = static_cast<float>(i->Value());
            break;
        default:
            hxLib::commonService->FatalError("hxRegister::SetToRegs: bad reg type");
            return;
    }
    // Each component goes to its own register, and these need not be neighbours: with a count of 2
    // and indexes 7 and 9, v[0] goes to register 7 and v[1] to register 9.
    for (int i = 0; i < count && i < 4; i++) registers[indexes[i]] = v[i];
}

// The reverse of SetToRegs: gathers the components from their registers and stores them in the
// variable. The casts make a variable of another class than the entry's type keep its value.
void hxRegister::GetFromRegs(const float* registers) const {
    if (!active || variable == nullptr || variable->StateDict() != nullptr || !variable->IsEvaluated()) return;
    float v[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int i = 0; i < count && i < 4; i++) v[i] = registers[indexes[i]];
    switch (type) {
        case HX_REG_FLOAT:
            variable->SetFloat(v[0]);
            break;
        case HX_REG_BOOL:
            if (auto* b = dynamic_cast<hxWinBool*>(variable)) b->Set(v[0] != 0.0f);
            break;
        case HX_REG_INT:
            if (auto* i = dynamic_cast<hxWinInt*>(variable)) {
                // Converting a float outside the int range is undefined in C++, so the value is
                // first held within 2147483520, the largest float below 2 to the power of 31.
                // Infinity and NaN become 0.
                const float f = std::isfinite(v[0]) ? std::fmax(-2147483520.0f, std::fmin(2147483520.0f, v[0])) : 0.0f;
                i->Set(static_cast<int>(f));
            }
            break;
        case HX_REG_VEC2:
            if (auto* v2 = dynamic_cast<hxWinVec2*>(variable)) v2->Set(hxVec2(v[0], v[1]));
            break;
        case HX_REG_VEC3:
            // Only three registers belong to this type, so the fourth component is taken from the
            // variable itself and survives the store.
            variable->SetVector(hxVec4(v[0], v[1], v[2], variable->Component(3)));
            break;
        case HX_REG_RECTANGLE:
            if (auto* r = dynamic_cast<hxWinRectangle*>(variable)) r->Set(hxRectangle(v[0], v[1], v[2], v[3]));
            break;
        case HX_REG_VEC4:
            if (auto* v4 = dynamic_cast<hxWinVec4*>(variable)) v4->SetVector(hxVec4(v[0], v[1], v[2], v[3]));
            break;
        default:
            hxLib::commonService->FatalError("hxRegister::GetFromRegs: bad reg type");
            break;
    }
}

// ---- the table ------------------------------------------------------------------------------

void hxRegisterTable::AddEntry(const char* name, int type, hxParser* src, hxWindow* win, hxWinVar* var) {
    // A name that is already in the table has its entry reused: the variable and the indexes are
    // replaced, while type, count and active flag stay as first set.
    hxRegister* entry = FindEntry(name);
    const bool isNew = entry == nullptr;
    // A new entry is the table's only once it is read: a value that raises an error (a material
    // lookup, a bad expression) must not leave it behind.
    std::unique_ptr<hxRegister> made;
    if (isNew) {
        made = std::make_unique<hxRegister>();
        entry = made.get();
        entry->name = name;
        entry->name.ToLower();
        entry->type = static_cast<int16_t>(type);
        entry->active = type != HX_REG_STRING;
        entry->count = RegisterCount(type);
    }
    entry->variable = var;
    if (type == HX_REG_STRING) {
        hxToken token;
        if (src->ReadToken(&token)) {
            // Only the first value given for a name goes through the language lookup; a later one
            // is bound exactly as it was read.
            const char* text = isNew ? hxLib::commonService->GetLocalizedString(token.Text()) : token.Text();
            var->Bind(text, win);
        }
    } else {
        // One expression is parsed per component, with commas required only between them: a
        // rectangle takes four expressions and three commas. What is kept is the register that
        // will hold each result, not the result.
        for (int i = 0; i < entry->count; i++) {
            const int index = win->ParseExpression(src, var);
            // An index outside the array falls back to register 0, which RunExpressionOps fills
            // with the time. SetToRegs and GetFromRegs use the stored indexes without a further
            // check.
            entry->indexes[i] = static_cast<uint16_t>(ValidIndex(index) ? index : 0);
            if (i + 1 < entry->count) src->RequireString(",");
        }
    }
    if (isNew) {
        if (entries.empty()) entries.reserve(4);   // a window's rectangle, colours and scale at once
        // From here the table owns the entry, and Clear deletes it. The variable is only pointed
        // to and is not deleted with it.
        entries.push_back(made.release());
    }
}

hxRegister* hxRegisterTable::FindEntry(const char* name) const {
    for (hxRegister* entry : entries) {
        if (entry->name.CompareNoCase(name) == 0) return entry;
    }
    return nullptr;
}

void hxRegisterTable::SetToRegs(float* registers) const {
    for (const hxRegister* entry : entries) entry->SetToRegs(registers);
}

void hxRegisterTable::GetFromRegs(const float* registers) const {
    for (const hxRegister* entry : entries) entry->GetFromRegs(registers);
}

void hxRegisterTable::Clear() {
    for (hxRegister* entry : entries) delete entry;
    entries.clear();
}

// Field order and widths must match LoadFromSaveGame exactly. All four indexes are written
// whatever the count, so the fixed part of an entry has the same size for each type; the name and
// the variable's own data follow it.
void hxRegisterTable::SaveToSaveGame(hxFile* file) const {
    file->WriteInt(static_cast<int32_t>(entries.size()));
    for (const hxRegister* entry : entries) {
        const uint8_t active = entry->active ? 1 : 0;
        file->Write(&active, 1);
        file->WriteShort(entry->type);
        file->WriteInt(entry->count);
        for (uint16_t index : entry->indexes) file->WriteUnsignedShort(index);
        WriteSaveString(file, entry->name.Text());
        if (entry->variable != nullptr) entry->variable->SaveToSaveGame(file);
    }
}

bool hxRegisterTable::LoadFromSaveGame(hxFile* file) {
    int32_t count = 0;
    // Loading fills existing entries and creates none: the table must already hold the same number
    // of entries in the same order, as each saved record is matched by position.
    if (file->ReadInt(count) != 4 || count != static_cast<int32_t>(entries.size())) return false;
    for (hxRegister* entry : entries) {
        uint8_t active = 0;
        int16_t type = 0;
        int32_t used = 0;
        uint16_t indexes[4];
        hxStr name;
        if (file->Read(&active, 1) != 1 || file->ReadShort(type) != 2 || file->ReadInt(used) != 4) return false;
        for (uint16_t& index : indexes) {
            if (file->ReadUnsignedShort(index) != 2) return false;
        }
        if (!ReadSaveString(file, name)) return false;
        // The indexes address the shared array: one beyond it would write outside.
        for (uint16_t index : indexes) {
            if (index >= GUI_EXPRESSION_REGISTERS) return false;
        }
        // The count must be the one that belongs to the type, which keeps it between 0 and 4. The
        // entry is changed only after these checks, but entries before a rejected one keep what
        // was loaded.
        if (type < 0 || type > HX_REG_RECTANGLE || used != RegisterCount(type)) return false;
        entry->active = active != 0;
        entry->type = type;
        entry->count = used;
        for (int i = 0; i < 4; i++) entry->indexes[i] = indexes[i];
        entry->name = name;
        if (entry->variable != nullptr && !entry->variable->LoadFromSaveGame(file)) return false;
    }
    return true;
}

// ---- evaluation -----------------------------------------------------------------------------

void hxWindow::RunExpressionOps(float* r) {
    const int constants = static_cast<int>(exprConstants.size());
    // Register 0 is left out because it holds the time. SetToRegs has run before this, so a
    // variable whose register lies in the constant range gets its constant back: with 10
    // constants, registers 1 to 9 are reset.
    for (int i = 1; i < constants && i < GUI_EXPRESSION_REGISTERS; i++) r[i] = exprConstants[static_cast<size_t>(i)];
    r[0] = static_cast<float>(gui != nullptr ? gui->Time() : 0);
    // Operations run in list order, so one can use the result of an earlier one through its
    // destination register. A skipped operation leaves its destination as it was.
    for (const hxExprOp& op : ops) {
        if (op.b == EXPR_UNRESOLVED) continue;
        if (!ValidIndex(op.dest)) continue;
        // Operands outside the array read as 0 instead of reaching past its end.
        const auto reg = [r](int i) { return ValidIndex(i) ? r[i] : 0.0f; };
        float& out = r[op.dest];
        switch (op.kind) {
            case HX_OP_ADD: out = reg(op.a) + reg(op.b); break;
            case HX_OP_SUBTRACT: out = reg(op.a) - reg(op.b); break;
            case HX_OP_MULTIPLY: out = reg(op.a) * reg(op.b); break;
            case HX_OP_DIVIDE:
                // Division by zero yields the dividend, so 7 / 0 gives 7, and a warning names the
                // window.
                if (reg(op.b) == 0.0f) {
                    out = reg(op.a);
                    hxLib::commonService->DeveloperWarning("Divide by zero in window '%s' in %s", Name(),
                                                           gui != nullptr ? gui->SourceName() : "");
                } else {
                    out = reg(op.a) / reg(op.b);
                }
                break;
            case HX_OP_MOD: {
                // The remainder works on whole numbers: 7.9 and 3 give 7 % 3 = 1. Values that are
                // not finite become 0 and large ones are clamped, since the cast would otherwise
                // be undefined.
                const auto clampInt = [](float f) {
                    if (!std::isfinite(f)) return 0;
                    return static_cast<int>(std::fmax(-2147483520.0f, std::fmin(2147483520.0f, f)));
                };
                const int a = clampInt(reg(op.a));
                int b = clampInt(reg(op.b));
                // A divisor of 0 counts as 1, so the result is 0. For -1 the result is given as 0
                // directly, the remainder any whole number leaves.
                if (b == 0) b = 1;
                out = static_cast<float>(b == -1 ? 0 : a % b);
                break;
            }
            case HX_OP_TABLE: {
                // Here op.a is the number of a table declaration, not a register; only op.b is
                // read as a register and gives the position to look up.
                const hxDeclTable* table = declManager != nullptr
                                               ? static_cast<const hxDeclTable*>(declManager->DeclByIndex(DECL_TABLE, op.a, true))
                                               : nullptr;
                out = table != nullptr ? table->TableLookup(reg(op.b)) : 0.0f;
                break;
            }
            case HX_OP_GT: out = reg(op.a) > reg(op.b) ? 1.0f : 0.0f; break;
            case HX_OP_GE: out = reg(op.a) >= reg(op.b) ? 1.0f : 0.0f; break;
            case HX_OP_LT: out = reg(op.a) < reg(op.b) ? 1.0f : 0.0f; break;
            case HX_OP_LE: out = reg(op.a) <= reg(op.b) ? 1.0f : 0.0f; break;
            case HX_OP_EQ: out = reg(op.a) == reg(op.b) ? 1.0f : 0.0f; break;
            case HX_OP_NE: out = reg(op.a) != reg(op.b) ? 1.0f : 0.0f; break;
            // Both operands were worked out by earlier operations, so nothing is short-circuited.
            // Any nonzero value counts as true, and the result is exactly 1 or 0.
            case HX_OP_AND: out = reg(op.a) != 0.0f && reg(op.b) != 0.0f ? 1.0f : 0.0f; break;
            case HX_OP_OR: out = reg(op.a) != 0.0f || reg(op.b) != 0.0f ? 1.0f : 0.0f; break;
            case HX_OP_VAR_VALUE:
                if (op.var == nullptr) {
                    out = 0.0f;
                } else if (op.b >= 0 && reg(op.b) >= 0.0f && reg(op.b) < 4.0f) {
                    out = op.var->Component(static_cast<int>(reg(op.b)));
                } else {
                    out = op.var->FloatValue();
                }
                break;
            case HX_OP_VAR_TEXT:
                // A variable tied to a state dictionary is refreshed before it is read. The text
                // is then converted by atof, so "12abc" gives 12 and text without a leading number
                // gives 0.
                if (op.var != nullptr && op.var->StateDict() != nullptr) op.var->Refresh();
                out = op.var != nullptr ? static_cast<float>(std::atof(op.var->Text())) : 0.0f;
                break;
            case HX_OP_VAR_FLOAT:
                if (op.var != nullptr && op.var->StateDict() != nullptr) op.var->Refresh();
                out = op.var != nullptr ? op.var->FloatValue() : 0.0f;
                break;
            case HX_OP_VAR_INT:
                if (op.var != nullptr && op.var->StateDict() != nullptr) op.var->Refresh();
                // The cast also covers a null variable, so both that and a variable of another
                // class give 0.
                if (auto* i = dynamic_cast<hxWinInt*>(op.var)) {
                    out = static_cast<float>(i->Value());
                } else {
                    out = 0.0f;
                }
                break;
            case HX_OP_VAR_BOOL:
                if (op.var != nullptr && op.var->StateDict() != nullptr) op.var->Refresh();
                out = op.var != nullptr && op.var->FloatValue() != 0.0f ? 1.0f : 0.0f;
                break;
            // Both branches have already been evaluated as registers; this only picks op.b for a
            // nonzero condition and op.other for zero.
            case HX_OP_SELECT: out = reg(op.a) != 0.0f ? reg(op.b) : reg(op.other); break;
            case HX_OP_VAR_COMPONENT:
                out = op.var != nullptr ? op.var->FloatValue() : 0.0f;
                break;
            default:
                hxLib::commonService->FatalError("R_EvaluateExpression: bad opcode");
                return;
        }
    }
}

// Returns one register, evaluating the window first unless the shared array already holds its
// results. Without force, repeated requests for the same window reuse those results, so changes to
// time or variables show only after a forced call or after another window was evaluated. An index
// out of range always evaluates and returns 0.
float hxWindow::ComputeRegisters(int test, bool force) {
    if (!force && ValidIndex(test) && lastEvaluated == this) return registerArray[test];
    lastEvaluated = this;
    if (!exprConstants.empty()) {
        // The order matters: variables go in first, the operations then overwrite the registers
        // they compute, and the results go back to the variables last.
        registerTable.SetToRegs(registerArray);
        RunExpressionOps(registerArray);
        registerTable.GetFromRegs(registerArray);
    }
    return ValidIndex(test) ? registerArray[test] : 0.0f;
}
