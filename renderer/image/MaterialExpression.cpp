// The material expression language: the parser that compiles expressions into the material's
// register file and op list (folding constants as it goes), their evaluation and their print.
#include "renderer/image/MaterialParse.h"

#include "baselib/Lib.h"
#include "framework/CVarSystem.h"
#include "baselib/text/Lexer.h"
#include "framework/Common.h"
#include "framework/Session.h"
#include "framework/decl/DeclTable.h"
#include "renderer/image/ImageFiles.h"
#include "renderer/world/ViewDef.h"
#include "sound/SoundEmitter.h"
#include "sound/SoundSystem.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Values the back end supplies when it binds a program; a term naming one yields -1 - position.
const char* const programEnvironmentNames[] = {
    "lightOrigin", "viewOrigin", "lightProject_s", "lightProject_t", "lightProject_q", "lightFalloff_s",
    "bumpMatrix_s", "bumpMatrix_t", "diffuseMatrix_s", "diffuseMatrix_t", "specularMatrix_s",
    "specularMatrix_t", "colorModulate", "colorAdd", "diffuseColor", "specularColor", "colorMatrix0",
    "colorMatrix1", "colorMatrix2", "projectionMatrix0", "projectionMatrix1", "projectionMatrix2",
    "projectionMatrix3", "modelMatrix0", "modelMatrix1", "modelMatrix2", "globalEyePos", "mvpMatrix0",
    "mvpMatrix1", "mvpMatrix2", "mvpMatrix3", "gaussianSampleOffsets", "gaussianSampleWeights",
    "gaussianSampleOffsetsHorizontal", "gaussianSampleOffsetsVertical", "gaussianSampleWeights2",
};

struct BinaryOperator {
    const char* text;
    int priority;
    int opType;
};

const BinaryOperator binaryOperators[] = {
    {"*", 1, OP_TYPE_MULTIPLY}, {"/", 1, OP_TYPE_DIVIDE}, {"%", 1, OP_TYPE_MOD},   {"+", 2, OP_TYPE_ADD},
    {"-", 2, OP_TYPE_SUBTRACT}, {">", 3, OP_TYPE_GT},     {">=", 3, OP_TYPE_GE},   {"<", 3, OP_TYPE_LT},
    {"<=", 3, OP_TYPE_LE},      {"==", 3, OP_TYPE_EQ},    {"!=", 3, OP_TYPE_NE},   {"&&", 4, OP_TYPE_AND},
    {"||", 4, OP_TYPE_OR},
};

const char* const opNames[] = {
    "OP_TYPE_ADD", "OP_TYPE_SUBTRACT", "OP_TYPE_MULTIPLY", "OP_TYPE_DIVIDE", "OP_TYPE_MOD", "OP_TYPE_TABLE",
    "OP_TYPE_GT",  "OP_TYPE_GE",       "OP_TYPE_LT",       "OP_TYPE_LE",     "OP_TYPE_EQ",  "OP_TYPE_NE",
    "OP_TYPE_AND", "OP_TYPE_OR",       "OP_TYPE_SOUND",    "OP_TYPE_GLSL_PROGRAMS", "OP_TYPE_POT_CORRECTION_X",
    "OP_TYPE_POT_CORRECTION_Y",
};

float PowerOfTwoCorrection(int size) {
    const int pot = size <= 1 ? 1 : NextPowerOfTwo(size);
    return static_cast<float>(size) / static_cast<float>(pot);
}

// Truncation toward zero into the int range: a NaN counts 0 and an infinite or huge value the
// nearest end, since the bare conversion of those is undefined.
int TruncateToInt(float f) {
    if (std::isnan(f)) return 0;
    if (f >= 2147483520.0f) return std::numeric_limits<int>::max();
    if (f <= -2147483648.0f) return std::numeric_limits<int>::min();
    return static_cast<int>(f);
}

int CVarInteger(const char* name) {
    return hxLib::cvarService != nullptr ? hxLib::cvarService->GetCVarInteger(name) : 0;
}

}  // namespace

// ---- parse-time building blocks ----

void hxMaterial::ClearRegistersConstant() {
    if (pd != nullptr) pd->registersAreConstant = false;
}

int hxMaterial::GetExpressionConstant(float value) {
    for (int i = EXP_REG_NUM_PREDEFINED; i < numRegisters; i++) {
        if (!pd->registerIsTemporary[i] && pd->shaderRegisters[i] == value) return i;
    }
    if (numRegisters == MAX_EXPRESSION_REGISTERS) {
        hxLib::commonService->Warning("GetExpressionConstant: material '%s' hit MAX_EXPRESSION_REGISTERS", GetName());
        SetMaterialFlag(MATERIAL_FLAG_DEFAULTED);
        return 0;
    }
    pd->registerIsTemporary[numRegisters] = false;
    pd->shaderRegisters[numRegisters] = value;
    return numRegisters++;
}

int hxMaterial::GetExpressionTemporary() {
    if (numRegisters == MAX_EXPRESSION_REGISTERS) {
        hxLib::commonService->Warning("GetExpressionTemporary: material '%s' hit MAX_EXPRESSION_REGISTERS", GetName());
        SetMaterialFlag(MATERIAL_FLAG_DEFAULTED);
        return 0;
    }
    pd->registerIsTemporary[numRegisters] = true;
    pd->shaderRegisters[numRegisters] = 0.0f;
    return numRegisters++;
}

hxExpressionOp* hxMaterial::GetExpressionOp() {
    if (numOps == MAX_EXPRESSION_OPS) {
        hxLib::commonService->Warning("GetExpressionOp: material '%s' hit MAX_EXPRESSION_OPS", GetName());
        SetMaterialFlag(MATERIAL_FLAG_DEFAULTED);
        return &pd->shaderOps[0];
    }
    return &pd->shaderOps[numOps++];
}

int hxMaterial::EmitOp(int a, int b, int opType) {
    // Program-environment names are negative and never folded.
    auto isConstant = [this](int r) { return r >= 0 && r < numRegisters && !pd->registerIsTemporary[r]; };
    auto value = [this](int r) { return pd->shaderRegisters[r]; };
    auto isOne = [&](int r) { return isConstant(r) && std::bit_cast<uint32_t>(value(r)) == std::bit_cast<uint32_t>(1.0f); };
    auto isZero = [&](int r) { return isConstant(r) && value(r) == 0.0f; };

    if (opType == OP_TYPE_ADD) {
        if (isZero(a)) return b;
        if (isZero(b)) return a;
        if (isConstant(a) && isConstant(b)) return GetExpressionConstant(value(a) + value(b));
    } else if (opType == OP_TYPE_MULTIPLY) {
        if (isOne(a)) return b;
        if (isZero(a)) return a;
        if (isOne(b)) return a;
        if (isZero(b)) return b;
        if (isConstant(a) && isConstant(b)) return GetExpressionConstant(value(a) * value(b));
    }
    hxExpressionOp* op = GetExpressionOp();
    op->opType = opType;
    op->a = a;
    op->b = b;
    op->c = GetExpressionTemporary();
    return op->c;
}

bool hxMaterial::MatchToken(hxLexer& src, const char* match) {
    if (!src.RequireString(match)) {
        SetMaterialFlag(MATERIAL_FLAG_DEFAULTED);
        return false;
    }
    return true;
}

// ---- the grammar ----

int hxMaterial::ParseEmitOp(hxLexer& src, int a, int opType, int priority) {
    if (pd->expressionDepth >= MAX_EXPRESSION_DEPTH) {
        src.Warning("expression nested too deeply");
        SetMaterialFlag(MATERIAL_FLAG_DEFAULTED);
        return 0;
    }
    pd->expressionDepth++;
    const int b = ParseExpressionPriority(src, priority);
    pd->expressionDepth--;
    return EmitOp(a, b, opType);
}

int hxMaterial::ParseTerm(hxLexer& src) {
    hxToken token;
    if (!src.ReadToken(&token)) {
        src.Warning("unexpected end of expression");
        SetMaterialFlag(MATERIAL_FLAG_DEFAULTED);
        return 0;
    }
    if (token == "(") {
        const int a = ParseExpression(src);
        MatchToken(src, ")");
        return a;
    }
    // A number is none of the names below.
    if (token.type == TOKEN_NUMBER) return GetExpressionConstant(static_cast<float>(token.GetFloatValue()));
    if (IsKeyword(token, "time")) {
        ClearRegistersConstant();
        return EXP_REG_TIME;
    }
    static const char* const parmNames[MAX_ENTITY_PARMS] = {"parm0", "parm1", "parm2", "parm3", "parm4",  "parm5",
                                                            "parm6", "parm7", "parm8", "parm9", "parm10", "parm11"};
    static const char* const globalNames[MAX_GLOBAL_PARMS] = {"global0", "global1", "global2", "global3",
                                                              "global4", "global5", "global6", "global7"};
    for (int i = 0; i < MAX_ENTITY_PARMS; i++) {
        if (IsKeyword(token, parmNames[i])) {
            ClearRegistersConstant();
            return EXP_REG_PARM0 + i;
        }
    }
    for (int i = 0; i < MAX_GLOBAL_PARMS; i++) {
        if (IsKeyword(token, globalNames[i])) {
            ClearRegistersConstant();
            return EXP_REG_GLOBAL0 + i;
        }
    }
    if (IsKeyword(token, "IsMultiplayer")) {
        return GetExpressionConstant(session != nullptr && session->IsNetworkGame() ? 1.0f : 0.0f);
    }
    if (IsKeyword(token, "fragmentPrograms")) {
        return GetExpressionConstant(tr_renderFacts.arbFragmentPrograms ? 1.0f : 0.0f);
    }
    if (IsKeyword(token, "POTCorrectionX2")) {
        return GetExpressionConstant(PowerOfTwoCorrection(tr_renderFacts.vidWidth));
    }
    if (IsKeyword(token, "POTCorrectionY2")) {
        return GetExpressionConstant(PowerOfTwoCorrection(tr_renderFacts.vidHeight));
    }
    if (IsKeyword(token, "VideoWidth")) return GetExpressionConstant(static_cast<float>(tr_renderFacts.vidWidth));
    if (IsKeyword(token, "VideoHeight")) {
        return GetExpressionConstant(static_cast<float>(tr_renderFacts.vidHeight));
    }
    static const struct {
        const char* name;
        int opType;
    } runtimeTerms[] = {{"sound", OP_TYPE_SOUND},
                        {"glslPrograms", OP_TYPE_GLSL_PROGRAMS},
                        {"POTCorrectionX", OP_TYPE_POT_CORRECTION_X},
                        {"POTCorrectionY", OP_TYPE_POT_CORRECTION_Y}};
    for (const auto& term : runtimeTerms) {
        if (IsKeyword(token, term.name)) {
            ClearRegistersConstant();
            return EmitOp(0, 0, term.opType);
        }
    }
    if (IsKeyword(token, "DecalLife")) {
        ClearRegistersConstant();
        return EXP_REG_PARM4;
    }
    if (IsKeyword(token, "DecalSpawn")) {
        ClearRegistersConstant();
        return EXP_REG_PARM5;
    }
    if (IsKeyword(token, "VertexRandomizer")) {
        ClearRegistersConstant();
        return EXP_REG_VERTEX_RANDOMIZER;
    }
    if (token == "-") {
        hxToken next;
        if (src.ReadToken(&next)) {
            if (next.type == TOKEN_NUMBER) return GetExpressionConstant(-static_cast<float>(next.GetFloatValue()));
            if (next == ".") return GetExpressionConstant(-0.0f);
        }
        src.Warning("Bad negative number '%s'", next.Text());
        SetMaterialFlag(MATERIAL_FLAG_DEFAULTED);
        return 0;
    }
    if (token == ".") return GetExpressionConstant(0.0f);
    for (int i = 0; i < static_cast<int>(std::size(programEnvironmentNames)); i++) {
        if (IsKeyword(token, programEnvironmentNames[i])) return -1 - i;
    }

    const hxDeclTable* table = declManager != nullptr ? declManager->FindTable(token.Text(), false) : nullptr;
    if (table == nullptr) {
        src.Warning("Bad term '%s'", token.Text());
        SetMaterialFlag(MATERIAL_FLAG_DEFAULTED);
        return 0;
    }
    MatchToken(src, "[");
    const int index = ParseExpression(src);
    MatchToken(src, "]");
    return EmitOp(table->Index(), index, OP_TYPE_TABLE);
}

int hxMaterial::ParseExpressionPriority(hxLexer& src, int priority) {
    if (priority == 0) return ParseTerm(src);
    if (priority == 4) {
        if (pd->expressionDepth >= MAX_EXPRESSION_DEPTH) {
            src.Warning("expression nested too deeply");
            SetMaterialFlag(MATERIAL_FLAG_DEFAULTED);
            return 0;
        }
        pd->expressionDepth++;
        const int r = ParseLevel(src, priority);
        pd->expressionDepth--;
        return r;
    }
    return ParseLevel(src, priority);
}

// Operators of this priority or tighter: the token after each term is read once here, not once
// for every priority, and each right operand is read at its operator's own priority, so a chain
// of equal-priority operators groups to the right.
int hxMaterial::ParseLevel(hxLexer& src, int priority) {
    int a = ParseTerm(src);
    for (;;) {
        if (TestMaterialFlag(MATERIAL_FLAG_DEFAULTED)) return 0;
        hxToken token;
        if (!src.ReadToken(&token)) return a;
        // Path names make a lone "/" a name, so operators are matched by their text; every
        // operator is one or two characters.
        const BinaryOperator* found = nullptr;
        if (token.Length() <= 2) {
            for (const BinaryOperator& op : binaryOperators) {
                if (op.priority <= priority && token[0] == op.text[0] && token == op.text) {
                    found = &op;
                    break;
                }
            }
        }
        if (found == nullptr) {
            src.unreadToken(&token);
            return a;
        }
        a = ParseEmitOp(src, a, found->opType, found->priority);
    }
}

int hxMaterial::ParseExpression(hxLexer& src) { return ParseExpressionPriority(src, 4); }

// ---- evaluation ----

void hxMaterial::EvaluateRegisters(float* registers, const float shaderParms[MAX_ENTITY_PARMS], const hxViewDef* view,
                                   int soundEmitter, const float randomizer[3]) const {
    if (numRegisters < EXP_REG_NUM_PREDEFINED) return;
    std::memcpy(registers + EXP_REG_NUM_PREDEFINED, expressionRegisters + EXP_REG_NUM_PREDEFINED,
                static_cast<size_t>(numRegisters - EXP_REG_NUM_PREDEFINED) * sizeof(float));

    registers[EXP_REG_TIME] = view != nullptr ? view->floatTime : 0.0f;
    for (int i = 0; i < MAX_ENTITY_PARMS; i++) registers[EXP_REG_PARM0 + i] = shaderParms[i];
    for (int i = 0; i < MAX_GLOBAL_PARMS; i++) registers[EXP_REG_GLOBAL0 + i] = view != nullptr ? view->shaderParms[i] : 0.0f;
    registers[EXP_REG_VERTEX_RANDOMIZER] =
        randomizer != nullptr ? randomizer[0] + randomizer[1] + randomizer[2] : 0.0f;

    // A register operand; a negative number reads as 0. Table and run-time ops read their own
    // operands in their cases. IEEE comparisons are false with a NaN operand (!= is true), so
    // the comparisons need no test of their own.
    const auto reg = [registers](int r) { return r >= 0 ? registers[r] : 0.0f; };
    // Locals, so the register stores are not taken to change the op list.
    const hxExpressionOp* const list = ops;
    const int count = numOps;
    for (int i = 0; i < count; i++) {
        const hxExpressionOp& op = list[i];
        float c = 0.0f;
        switch (op.opType) {
            case OP_TYPE_ADD: c = reg(op.a) + reg(op.b); break;
            case OP_TYPE_SUBTRACT: c = reg(op.a) - reg(op.b); break;
            case OP_TYPE_MULTIPLY: c = reg(op.a) * reg(op.b); break;
            case OP_TYPE_DIVIDE: {
                const float a = reg(op.a);
                const float b = reg(op.b);
                if (b == 0.0f) {
                    hxLib::commonService->DeveloperWarning("Divide by zero in material '%s'", GetName());
                    c = a;
                } else {
                    c = a / b;
                }
                break;
            }
            case OP_TYPE_MOD: {
                int divisor = TruncateToInt(reg(op.b));
                if (divisor == 0) divisor = 1;
                const int dividend = TruncateToInt(reg(op.a));
                // INT_MIN % -1 overflows; its remainder is 0.
                c = divisor == -1 ? 0.0f : static_cast<float>(dividend % divisor);
                break;
            }
            case OP_TYPE_TABLE: {
                const hxDeclTable* table = declManager != nullptr ? declManager->TableByIndex(op.a, true) : nullptr;
                c = table != nullptr ? table->TableLookup(reg(op.b)) : 0.0f;
                break;
            }
            case OP_TYPE_GT: c = reg(op.a) > reg(op.b) ? 1.0f : 0.0f; break;
            case OP_TYPE_GE: c = reg(op.a) >= reg(op.b) ? 1.0f : 0.0f; break;
            case OP_TYPE_LT: c = reg(op.a) < reg(op.b) ? 1.0f : 0.0f; break;
            case OP_TYPE_LE: c = reg(op.a) <= reg(op.b) ? 1.0f : 0.0f; break;
            case OP_TYPE_EQ: c = reg(op.a) == reg(op.b) ? 1.0f : 0.0f; break;
            case OP_TYPE_NE: c = reg(op.a) != reg(op.b) ? 1.0f : 0.0f; break;
            case OP_TYPE_AND: c = reg(op.a) != 0.0f && reg(op.b) != 0.0f ? 1.0f : 0.0f; break;
            case OP_TYPE_OR: c = reg(op.a) != 0.0f || reg(op.b) != 0.0f ? 1.0f : 0.0f; break;
            case OP_TYPE_SOUND:
                c = 0.0f;
                if (soundEmitter != 0 && soundSystem != nullptr) {
                    if (hxSoundEmitter* emitter = soundSystem->EmitterForIndex(-1, soundEmitter); emitter != nullptr) {
                        c = emitter->CurrentAmplitude(-1, false);
                    }
                }
                break;
            case OP_TYPE_GLSL_PROGRAMS:
                c = tr_renderFacts.glslPrograms && CVarInteger("r_skipNewAmbient") == 0 ? 1.0f : 0.0f;
                break;
            case OP_TYPE_POT_CORRECTION_X:
                c = tr_renderFacts.textureNonPowerOfTwo ? 1.0f : PowerOfTwoCorrection(tr_renderFacts.vidWidth);
                break;
            case OP_TYPE_POT_CORRECTION_Y:
                c = tr_renderFacts.textureNonPowerOfTwo ? 1.0f : PowerOfTwoCorrection(tr_renderFacts.vidHeight);
                break;
            default: hxLib::commonService->FatalError("R_EvaluateExpression: bad opcode"); return;
        }
        registers[op.c] = c;
    }
}

void R_EvaluateExpression(const hxMaterial* material, float* registers, const float shaderParms[MAX_ENTITY_PARMS],
                          const hxViewDef* view, int soundEmitter, const float randomizer[3]) {
    material->EvaluateRegisters(registers, shaderParms, view, soundEmitter, randomizer);
}

// ---- print ----

void hxMaterial::Print() const {
    for (int i = EXP_REG_NUM_PREDEFINED; i < numRegisters; i++) {
        hxLib::commonService->Printf("register %i: %f\n", i, static_cast<double>(expressionRegisters[i]));
    }
    hxLib::commonService->Printf("\n");
    for (int i = 0; i < numOps; i++) {
        const hxExpressionOp& op = ops[i];
        if (op.opType == OP_TYPE_TABLE) {
            const hxDeclTable* table = declManager != nullptr ? declManager->TableByIndex(op.a, false) : nullptr;
            hxLib::commonService->Printf("%i = %s[ %i ]\n", op.c, table != nullptr ? table->GetName() : "?", op.b);
        } else {
            const char* name = op.opType >= 0 && op.opType < static_cast<int>(std::size(opNames)) ? opNames[op.opType] : "?";
            hxLib::commonService->Printf("%i = %i %s %i\n", op.c, op.a, name, op.b);
        }
    }
}
