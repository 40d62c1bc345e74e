// The script compiler: a token reader over the preprocessing parser, constants pooled as
// "<IMMEDIATE>" definitions, emission with folding, the expression parser driven by the opcode
// table, statements with their jumps, and declarations of namespaces, objects, functions,
// script events and variables.
#include "matchmod/script/Compiler.h"

#include "baselib/Timer.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/script/Event.h"
#include "matchmod/script/Program.h"
#include "sys/Sys.h"

#include <bit>
#include <cmath>
#include <cstdarg>
#include <cstring>

// Indexed by a punctuation token's subtype. The constructor fills it and Advance turns away
// punctuation whose entry is false. It is static, so every compiler object shares one table, and
// constructing another clears and refills it.
bool hxCompiler::punctuationValid[256];

namespace {

constexpr int VECTOR_LITERAL_FLAGS = LEXF_SUPPRESS_ERRORS;

// Truncation toward zero; NaN and values an int32 cannot hold give its lowest value.
int32_t TruncateToInt(float value) {
    // The test is written as a negated range so that NaN, which fails both comparisons, also takes
    // the early return. As a float, the lower bound rounds to -2147483648; that value itself
    // therefore returns here too, with the same result a cast would give. 3.7 gives 3, -3.7 gives
    // -3 and 3e9 gives INT32_MIN.
    if (!(value > -2147483649.0f && value < 2147483648.0f)) return INT32_MIN;
    return static_cast<int32_t>(value);
}

// The remainder with the sign of the dividend; the lowest value by -1 gives 0.
int32_t Remainder(int32_t a, int32_t b) {
    // In C++ the lowest int32 modulo -1 overflows, which is undefined, while the true remainder by
    // -1 is 0 for any dividend. Otherwise -7 by 3 gives -1. The divisor must not be 0;
    // FoldConstants checks that before calling.
    if (b == -1) return 0;
    return a % b;
}

// Flipping the sign bit turns 0.0 into -0.0, where subtracting from zero would give 0.0.
float FlipSign(float f) { return std::bit_cast<float>(std::bit_cast<uint32_t>(f) ^ 0x80000000u); }

// Temporaries are known only by this name, so it must stay the same as the one Emit and EmitCall
// pass to ReuseTemporaryDef. Otherwise their uses would no longer be counted.
bool IsResult(const hxVarDef* def) { return def != nullptr && std::strcmp(def->Name(), "<RESULT>") == 0; }

// Kinds whose definitions keep their value in the global area, a frame or an object block;
// the others hold a function, an index or nothing.
bool HoldsValue(hxTypeKind kind) {
    switch (kind) {
    case TYPE_STRING:
    case TYPE_FLOAT:
    case TYPE_VECTOR:
    case TYPE_ENTITY:
    case TYPE_FIELD:
    case TYPE_POINTER:
    case TYPE_OBJECT:
    case TYPE_BOOLEAN:
        return true;
    default:
        return false;
    }
}

// The bytes of a constant held in the global area.
bool ConstantBytes(const hxVarDef* def) {
    // Jump offsets, argument sizes and virtual function numbers are constants too, but they sit in
    // value.offset and have no bytes to read. This test keeps them away from the ReadFloat and
    // ReadInt calls made while folding and in ParseWhile.
    return def->storage == DEF_CONSTANT && HoldsValue(def->Kind()) && def->value.bytes != nullptr;
}

float ReadFloatAt(const hxVarDef* def, int word = 0) { return def->ReadFloat(word); }

}  // namespace

hxCompiler::hxCompiler(hxProgram& program_) : program(program_), scope(&defNamespace) {
    std::memset(punctuationValid, 0, sizeof(punctuationValid));
    // The list ends with a null entry. An id outside 0 to 255 gets no entry, and Advance later
    // refuses a token with such a subtype by the same bounds.
    for (int i = 0; scriptPunctuations[i] != nullptr; i++) {
        const int id = parser.GetPunctuationId(scriptPunctuations[i]);
        if (id >= 0 && id < 256) punctuationValid[id] = true;
    }
}

// Does not return: it throws, and CompileFile catches the error and adds the file and line.
// Callers depend on this, since they use the tested value straight after the check and leave out
// the break in switch cases that end in an error.
void hxCompiler::Error(const char* fmt, ...) {
    char text[1024];
    va_list args;
    va_start(args, fmt);
    hxStr::FormatBounded(text, sizeof(text), fmt, args);
    va_end(args);
    throw hxCompileError(text);
}

void hxCompiler::Warning(const char* fmt, ...) {
    char text[1024];
    va_list args;
    va_start(args, fmt);
    hxStr::FormatBounded(text, sizeof(text), fmt, args);
    va_end(args);
    // The finished text goes through "%s" so that a percent sign in it, perhaps from a script
    // name, is not read as a format again.
    parser.Warning("%s", text);
}

int hxCompiler::StatementCount() const { return program.NumStatements(); }
// Needs at least one statement, as the index would otherwise be -1. ParseExpression tests the
// count first; the other callers have just emitted one.
hxStatement& hxCompiler::LastStatement() { return program.StatementAt(program.NumStatements() - 1); }

// ---------------------------------------------------------------------------------------------
// Tokens

void hxCompiler::ReadVectorLiteral() {
    // The literal's text is split by a lexer of its own, with its errors suppressed so that the
    // messages below are the ones reported. A minus sign arrives as a separate punctuation token,
    // so '1 -2 3' is read as four tokens and gives 1, -2 and 3.
    hxLexer lex(token.Text(), token.Length(), parser.CurrentSourceName(), VECTOR_LITERAL_FLAGS);
    hxToken t;
    for (int i = 0; i < 3; i++) {
        if (!lex.ReadToken(&t)) Error("Couldn't read vector. '%s' is not in the form of 'x y z'", token.Text());
        if (t.type == TOKEN_PUNCTUATION && t == "-") {
            if (!lex.ReadToken(&t) || t.type != TOKEN_NUMBER) {
                Error("expected a number following '-' but found '%s' in vector '%s'", t.Text(), token.Text());
            }
            immediate.vector[i] = -static_cast<float>(t.GetFloatValue());
        } else if (t.type == TOKEN_NUMBER) {
            immediate.vector[i] = static_cast<float>(t.GetFloatValue());
        } else {
            Error("vector '%s' is not in the form of 'x y z'.  expected float value, found '%s'", token.Text(), t.Text());
        }
    }
}

void hxCompiler::Advance() {
    // Cleared before each read, so a non-null immediateType means exactly that the current token
    // is a literal. The parsing methods rely on this to tell a literal from an operator with the
    // same text.
    immediateType = nullptr;
    std::memset(&immediate, 0, sizeof(immediate));
    // Taken from the token about to be replaced. Statements and errors thus carry the line and
    // file of the last token consumed, not of the lookahead, which may already stand on a later
    // line.
    currentLine = token.line;
    currentFile = program.FileIndexOf(parser.CurrentSourceName());

    if (!parser.ReadToken(&token)) {
        // Nothing further matches: every loop that waits for a token ends in an error.
        eof = true;
        token = "";
        token.type = 0;
        return;
    }
    // The source file may change while braces are open only if the first token after the change is
    // the closing brace. The message depends on what the current scope is. Each case ends by
    // throwing, so none runs on into the next.
    if (currentFile != program.FileIndexOf(parser.CurrentSourceName()) && braceDepth > 0 && token != "}") {
        switch (scope->Kind()) {
        case TYPE_FUNCTION:
            Error("Unexpected end of file inside function '%s'.  Missing closing braces.", scope->Name());
        case TYPE_OBJECT:
            Error("Unexpected end of file inside object '%s'.  Missing closing braces.", scope->Name());
        case TYPE_NAMESPACE:
            Error("Unexpected end of file inside namespace '%s'.  Missing closing braces.", scope->Name());
        default:
            Error("Unexpected end of file inside braced section");
        }
    }

    switch (token.type) {
    case TOKEN_STRING:
        immediateType = &typeString;
        // Points into the token's own text, so it holds only until the next token is read.
        // TokenConstant and ParseVariable store the string before they advance.
        immediate.text = token.Text();
        return;
    case TOKEN_LITERAL:
        immediateType = &typeVector;
        ReadVectorLiteral();
        return;
    case TOKEN_NUMBER:
        immediateType = &typeFloat;
        // Whole numbers become floats as well, so an integer above 16777216 may lose its last
        // digits: 16777217 is kept as 16777216.
        immediate.f = static_cast<float>(token.GetFloatValue());
        return;
    case TOKEN_NAME:
        return;
    case TOKEN_PUNCTUATION:
        // The "$" is dropped and the token after it becomes the current one, marked as an entity
        // literal. ParseOperand puts the "$" back when it forms the definition's name. The second
        // read goes straight to the parser and so skips the checks on token types below.
        if (token == "$") {
            immediateType = &typeEntity;
            parser.ReadToken(&token);
            return;
        }
        if (token == "{") {
            // Counted when the brace becomes the lookahead, not when it is accepted. While "{" is
            // still waiting to be accepted, the depth already includes it.
            braceDepth++;
            return;
        }
        if (token == "}") {
            braceDepth--;
            return;
        }
        // The bounds are tested first because the subtype indexes a table of 256 entries.
        if (token.subtype < 0 || token.subtype > 255 || !punctuationValid[token.subtype]) {
            Error("Unknown punctuation '%s'", token.Text());
        }
        return;
    default:
        Error("Unknown token '%s'", token.Text());
    }
}

bool hxCompiler::Accept(const char* text) {
    // Compares the text alone and not the token's type. Where a string literal could stand,
    // callers test immediateType first, or a literal such as "-" would pass for the operator.
    if (token != text) return false;
    Advance();
    return true;
}

void hxCompiler::Expect(const char* text) {
    if (token != text) Error("expected '%s', found '%s'", text, token.Text());
    Advance();
}

hxStr hxCompiler::ReadName() {
    if (token.type != TOKEN_NAME) Error("'%s' is not a name", token.Text());
    // The copy must be made before Advance, which overwrites the token.
    hxStr name = token;
    Advance();
    return name;
}

hxTypeDef* hxCompiler::TypeForKeyword(const char* text) const {
    struct Keyword {
        const char* text;
        hxTypeDef* type;
    };
    static const Keyword keywords[] = {
        {"float", &typeFloat},   {"vector", &typeVector},   {"entity", &typeEntity},
        {"string", &typeString}, {"void", &typeVoid},       {"object", &typeObject},
        {"boolean", &typeBoolean}, {"namespace", &typeNamespace}, {"scriptEvent", &typeScriptEvent},
    };
    // Built-in names win over types of the program. Of the latter only object types count, so the
    // name of a function type is not taken as a type. Null is an ordinary answer here:
    // ParseStatement uses it to tell a declaration from an expression.
    for (const Keyword& k : keywords) {
        if (std::strcmp(text, k.text) == 0) return k.type;
    }
    hxTypeDef* type = program.TypeNamed(text);
    return type != nullptr && type->IsDerivedFrom(&typeObject) ? type : nullptr;
}

hxTypeDef* hxCompiler::ReadType() {
    hxTypeDef* type = TypeForKeyword(token.Text());
    if (type == nullptr) Error("\"%s\" is not a type", token.Text());
    // The scope checks come before the keyword is consumed. Script events belong to the global
    // namespace alone, while a namespace may stand inside another one but not in a function or
    // object.
    if (type == &typeScriptEvent && scope != &defNamespace) Error("scriptEvents can only defined in the global namespace");
    if (type == &typeNamespace && scope->Kind() != TYPE_NAMESPACE) {
        Error("A namespace may only be defined globally, or within another namespace");
    }
    Advance();
    return type;
}

void hxCompiler::SkipOutOfBraces() {
    // The blocks are skipped in the parser itself, where Advance does not see the closing braces,
    // so the depth has to be lowered by hand. The last Advance loads the first token after them.
    while (braceDepth > 0) {
        parser.SkipBlock(false);
        braceDepth--;
    }
    Advance();
}

// Consumes the semicolon as well. The test for the end of the input is needed because from there
// on each Advance yields an empty token, which would never match.
void hxCompiler::SkipToSemicolon() {
    while (!eof && !Accept(";")) Advance();
}

// ---------------------------------------------------------------------------------------------
// Constants and emission

hxVarDef* hxCompiler::FindConstant(hxTypeDef* type, const hxEvalValue& value, const char* text) const {
    // All pooled constants share one name, so this walks that chain and compares values within the
    // same type. Numbers are compared with ==, so a NaN never matches and gets a new definition
    // each time.
    for (hxVarDef* def = program.DefsNamed("<IMMEDIATE>"); def != nullptr; def = def->NextSameName()) {
        if (def->TypeDef() != type) continue;
        switch (type->Kind()) {
        case TYPE_STRING:
            if (std::strcmp(def->ReadString(), text) == 0) return def;
            break;
        case TYPE_FLOAT:
            if (def->ReadFloat() == value.f) return def;
            break;
        case TYPE_VECTOR:
            if (def->ReadFloat(0) == value.vector[0] && def->ReadFloat(1) == value.vector[1] &&
                def->ReadFloat(2) == value.vector[2]) {
                return def;
            }
            break;
        case TYPE_ENTITY:
        case TYPE_FIELD:
            if (def->ReadInt() == value.i) return def;
            break;
        case TYPE_VIRTUALFUNCTION:
        case TYPE_JUMP:
        case TYPE_ARGSIZE:
            // These kinds keep their number in value.offset itself instead of in stored bytes, so
            // they are compared there.
            if (def->value.offset == value.i) return def;
            break;
        default:
            throw hxCompileError("weird immediate type");
        }
    }
    return nullptr;
}

hxVarDef* hxCompiler::Constant(hxTypeDef* type, const hxEvalValue& value, const char* text) {
    if (hxVarDef* def = FindConstant(type, value, text)) {
        // A pooled constant may serve many statements. The count lets FoldConstants drop its
        // operands without deleting one that is still used elsewhere.
        def->useCount++;
        return def;
    }
    hxVarDef* def = program.CreateDef(type, "<IMMEDIATE>", &defNamespace, true);
    if (type->Kind() == TYPE_STRING) {
        def->StoreString(text, true);
    } else {
        def->StoreValue(value, true);
    }
    return def;
}

hxVarDef* hxCompiler::IntConstant(hxTypeDef* type, int32_t value) {
    hxEvalValue v{};
    v.i = value;
    return Constant(type, v, "");
}

hxVarDef* hxCompiler::TokenConstant() {
    // The constant is made first, because Advance clears the immediate value and replaces the
    // token text it is built from.
    hxVarDef* def = Constant(immediateType, immediate, token.Text());
    Advance();
    return def;
}

hxVarDef* hxCompiler::FoldConstants(const hxOpcode& op, hxVarDef* a, hxVarDef* b) {
    // A null result means the operation cannot be computed now and Emit must append a statement. A
    // null operand is one the operation does not have, such as the second operand of a unary
    // operator.
    if (a != nullptr && a->storage != DEF_CONSTANT) return nullptr;
    if (b != nullptr && b->storage != DEF_CONSTANT) return nullptr;
    // Only operands of the entry's own kinds are read as values: a unary entry meets any kind.
    if (a != nullptr && (!ConstantBytes(a) || a->Kind() != op.typeA->Kind())) return nullptr;
    if (b != nullptr && (!ConstantBytes(b) || b->Kind() != op.typeB->Kind())) return nullptr;

    // The opcode number is the entry's position in the table, so op must refer to the table entry
    // itself; a copy would give a meaningless number. Emit works the number out in the same way.
    const int number = static_cast<int>(&op - opcodes);
    const auto f = [](const hxVarDef* d) { return d->ReadFloat(); };
    // NaN counts as true in "and" and "or". This agrees with OP_NOT_F, which gives 0 for NaN
    // because NaN does not equal 0.
    const auto truth = [](float x) { return x != 0.0f || std::isnan(x); };
    hxTypeDef* resultType = &typeFloat;
    hxEvalValue value{};
    switch (number) {
    case OP_UINC_F: value.f = f(a) + 1.0f; break;
    case OP_UDEC_F: value.f = f(a) - 1.0f; break;
    // The bits are inverted on the truncated integer: 5 becomes -6.
    case OP_COMP_F: value.f = static_cast<float>(~TruncateToInt(f(a))); break;
    case OP_MUL_F: value.f = f(a) * f(b); break;
    case OP_MUL_V:
        // Two vectors multiply to their dot product, a float: '1 2 3' by '4 5 6' gives 4 + 10 + 18
        // = 32.
        value.f = ReadFloatAt(a, 0) * ReadFloatAt(b, 0) + ReadFloatAt(a, 1) * ReadFloatAt(b, 1) +
                  ReadFloatAt(a, 2) * ReadFloatAt(b, 2);
        break;
    case OP_MUL_FV:
        resultType = &typeVector;
        for (int i = 0; i < 3; i++) value.vector[i] = f(a) * ReadFloatAt(b, i);
        break;
    case OP_MUL_VF:
        resultType = &typeVector;
        for (int i = 0; i < 3; i++) value.vector[i] = ReadFloatAt(a, i) * f(b);
        break;
    case OP_DIV:
        if (f(b) == 0.0f) Error("Divide by zero");
        value.f = f(a) / f(b);
        break;
    case OP_MOD_F: {
        // Both sides are truncated before the remainder, so 7.9 by 3.2 is 7 by 3 and gives 1. A
        // divisor between -1 and 1 truncates to 0 and is reported as a division by zero.
        const int32_t d = TruncateToInt(f(b));
        if (d == 0) Error("Divide by zero");
        value.f = static_cast<float>(Remainder(TruncateToInt(f(a)), d));
        break;
    }
    case OP_ADD_F: value.f = f(a) + f(b); break;
    case OP_ADD_V:
        resultType = &typeVector;
        for (int i = 0; i < 3; i++) value.vector[i] = ReadFloatAt(a, i) + ReadFloatAt(b, i);
        break;
    case OP_SUB_F: value.f = f(a) - f(b); break;
    case OP_SUB_V:
        resultType = &typeVector;
        for (int i = 0; i < 3; i++) value.vector[i] = ReadFloatAt(a, i) - ReadFloatAt(b, i);
        break;
    case OP_EQ_F: value.f = f(a) == f(b) ? 1.0f : 0.0f; break;
    case OP_EQ_V:
        value.f = ReadFloatAt(a, 0) == ReadFloatAt(b, 0) && ReadFloatAt(a, 1) == ReadFloatAt(b, 1) &&
                          ReadFloatAt(a, 2) == ReadFloatAt(b, 2)
                      ? 1.0f
                      : 0.0f;
        break;
    case OP_EQ_E: value.f = a->ReadInt() == b->ReadInt() ? 1.0f : 0.0f; break;
    case OP_NE_F: value.f = !(f(a) == f(b)) ? 1.0f : 0.0f; break;
    case OP_NE_V:
        value.f = !(ReadFloatAt(a, 0) == ReadFloatAt(b, 0) && ReadFloatAt(a, 1) == ReadFloatAt(b, 1) &&
                    ReadFloatAt(a, 2) == ReadFloatAt(b, 2))
                      ? 1.0f
                      : 0.0f;
        break;
    case OP_NE_E: value.f = a->ReadInt() != b->ReadInt() ? 1.0f : 0.0f; break;
    case OP_LE: value.f = f(a) <= f(b) ? 1.0f : 0.0f; break;
    case OP_GE: value.f = f(a) >= f(b) ? 1.0f : 0.0f; break;
    case OP_LT: value.f = f(a) < f(b) ? 1.0f : 0.0f; break;
    case OP_GT: value.f = f(a) > f(b) ? 1.0f : 0.0f; break;
    // In the compound assignments the operands are swapped: a is the value on the right and b the
    // target on the left, the order in which ParseExpression emits right-associative operators.
    // For a target of 10 and a value of 4, OP_UDIV_F therefore computes b / a = 2.5.
    case OP_UMUL_F: value.f = f(b) * f(a); break;
    case OP_UDIV_F:
        if (f(a) == 0.0f) Error("Divide by zero");
        value.f = f(b) / f(a);
        break;
    case OP_UMOD_F: {
        const int32_t d = TruncateToInt(f(a));
        if (d == 0) Error("Divide by zero");
        value.f = static_cast<float>(Remainder(TruncateToInt(f(b)), d));
        break;
    }
    case OP_UADD_F: value.f = f(b) + f(a); break;
    case OP_USUB_F: value.f = f(b) - f(a); break;
    case OP_UAND_F: value.f = static_cast<float>(TruncateToInt(f(b)) & TruncateToInt(f(a))); break;
    case OP_UOR_F: value.f = static_cast<float>(TruncateToInt(f(b)) | TruncateToInt(f(a))); break;
    case OP_NOT_F: value.f = f(a) == 0.0f ? 1.0f : 0.0f; break;
    case OP_NOT_V:
        value.f = ReadFloatAt(a, 0) == 0.0f && ReadFloatAt(a, 1) == 0.0f && ReadFloatAt(a, 2) == 0.0f ? 1.0f : 0.0f;
        break;
    case OP_NEG_F: value.f = FlipSign(f(a)); break;
    case OP_NEG_V:
        resultType = &typeVector;
        for (int i = 0; i < 3; i++) value.vector[i] = FlipSign(ReadFloatAt(a, i));
        break;
    case OP_INT_F: value.f = static_cast<float>(TruncateToInt(f(a))); break;
    case OP_AND: value.f = truth(f(a)) && truth(f(b)) ? 1.0f : 0.0f; break;
    case OP_OR: value.f = truth(f(a)) || truth(f(b)) ? 1.0f : 0.0f; break;
    case OP_BITAND: value.f = static_cast<float>(TruncateToInt(f(a)) & TruncateToInt(f(b))); break;
    case OP_BITOR: value.f = static_cast<float>(TruncateToInt(f(a)) | TruncateToInt(f(b))); break;
    default:
        return nullptr;
    }

    // The operands were read; a constant no longer used goes.
    if (--a->useCount <= 0) {
        if (a == b) b = nullptr;
        program.DeleteDef(a, a->scope);
    }
    if (b != nullptr && --b->useCount <= 0) program.DeleteDef(b, b->scope);
    return Constant(resultType, value, "");
}

hxVarDef* hxCompiler::Emit(const hxOpcode& op, hxVarDef* a, hxVarDef* b) {
    // Folding comes first, so an operation on constants adds no statement and its result can
    // itself be folded into the next one. Opcodes without a case in FoldConstants, such as jumps,
    // calls and stores, always append a statement.
    if (hxVarDef* folded = FoldConstants(op, a, b)) return folded;
    if (IsResult(a)) a->useCount++;
    if (IsResult(b)) b->useCount++;

    hxStatement* statement = program.AppendStatement();
    statement->line = static_cast<uint16_t>(currentLine);
    statement->file = static_cast<uint16_t>(currentFile);
    hxVarDef* result = nullptr;
    // Only an operation that yields a new value gets a temporary. An assignment writes to its
    // target and returns a, the assigned value, which is what lets x = y = 3 pass the 3 on to x.
    if (op.typeC->Kind() != TYPE_VOID && !op.rightAssociative) {
        result = program.ReuseTemporaryDef(op.typeC->TypeDef(), "<RESULT>", scope, a, b);
        result->useCount = 1;
    }
    statement->op = static_cast<uint16_t>(&op - opcodes);
    statement->a = a;
    statement->b = b;
    statement->c = result;
    return op.rightAssociative ? a : result;
}

bool hxCompiler::EmitArgument(hxVarDef* expression, const hxTypeDef* parmType) {
    // Relies on the "<PUSH>" entries standing together in the table from OP_PUSH_F on. In each,
    // typeA is the parameter's kind and typeB the argument's, so a push that converts is found the
    // same way as a plain one.
    for (int i = OP_PUSH_F; opcodes[i].text != nullptr && std::strcmp(opcodes[i].text, "<PUSH>") == 0; i++) {
        if (opcodes[i].typeA->Kind() == parmType->Kind() && opcodes[i].typeB->Kind() == expression->Kind()) {
            Emit(opcodes[i], expression, nullptr);
            return true;
        }
    }
    // Reached when no push entry fits. An object is accepted if its type is the parameter's type
    // or derives from it, and is pushed as an entity. False leaves the message to the caller,
    // which knows the parameter's number.
    if (expression->TypeDef() != parmType && !expression->TypeDef()->IsDerivedFrom(parmType)) return false;
    Emit(OP_PUSH_ENT, expression, nullptr);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Expressions and calls

hxCompiler::NestingLevel::NestingLevel(hxCompiler& c) : compiler(c) {
    // Bounds the recursion of the parser, and with it the use of the C++ stack. Expressions,
    // statements and namespace bodies share one count. ParseExpression takes one level per
    // priority, so a plain name parsed from priority 7 uses eight levels, 7 down to 0, and each
    // pair of parentheses around it adds eight more.
    if (++compiler.nesting > MAX_NESTING) compiler.Error("code nested more than %d levels deep", MAX_NESTING);
}

hxVarDef* hxCompiler::ParseExpression(int priority) {
    const NestingLevel level(*this);
    // A lower priority number binds tighter. Each level first parses an operand one level down,
    // then loops over the operators of its own priority, so tighter operators have been gathered
    // by the time a looser one is seen.
    if (priority == 0) return ParseTerm();
    hxVarDef* e = ParseExpression(priority - 1);
    if (Check(";")) return e;

    for (;;) {
        if (priority == 2 && Accept("(")) return ParseCall(e);
        // A literal cannot be an operator, even when its text looks like one.
        if (immediateType != nullptr) return e;

        const hxOpcode* op = nullptr;
        // Finds only the first entry with this text and priority, since the right operand's type
        // is not known yet. The entry that fits both operand kinds is chosen further down, once
        // the right side has been parsed.
        for (const hxOpcode* o = opcodes; o->text != nullptr; o++) {
            if (o->priority == priority && token == o->text) {
                op = o;
                break;
            }
        }
        if (op == nullptr) return e;
        Advance();

        if (op->typeB->Kind() == TYPE_VOID) {
            // A unary entry writes its operand in place: only a definition that holds a value.
            if (!HoldsValue(e->Kind())) Error("type mismatch for '%s'", op->text);
            return Emit(*op, e, nullptr);
        }

        // While the right side of "." is parsed, names are looked up as members of the left side's
        // type. The old base is put back right afterwards, so that later operands are again looked
        // up in the current scope.
        const hxVarDef* oldBase = memberBase;
        if (op->text[0] == '.' && e->TypeDef()->IsDerivedFrom(&typeObject)) memberBase = e->TypeDef()->Definition();
        hxVarDef* e2;
        if (op->rightAssociative) {
            if (StatementCount() > 0) {
                hxStatement& last = LastStatement();
                // The left side of an assignment has just been compiled as a read of a field. For
                // obj.x = 5 that OP_INDIRECT statement becomes OP_ADDRESS, and its result a
                // pointer to store through. This must happen before the right side is parsed,
                // while the read is still the last statement.
                if (last.op >= OP_INDIRECT_F && last.op <= OP_INDIRECT_OBJ && last.c == e) {
                    last.op = OP_ADDRESS;
                    typePointer.SetPointerType(e->TypeDef());
                    e->SetTypeDef(&typePointer);
                }
            }
            // Parsing the right side at the same priority groups from the right, so a = b = c is a
            // = (b = c). The other branch goes one level down and groups from the left: 10 - 4 - 3
            // is (10 - 4) - 3 = 3.
            e2 = ParseExpression(priority);
        } else {
            e2 = ParseExpression(priority - 1);
        }
        memberBase = oldBase;

        const int ka = e->Kind();
        const int kb = e2->Kind();
        // For "." the operand kinds alone do not settle the entry, as fields of different types
        // share a kind. The wanted result kind is therefore the function's return kind or the
        // field's own kind. For other operators it stays TYPE_VOID, which means it is not
        // compared.
        int kc = TYPE_VOID;
        if (op->text[0] == '.') {
            if (e2->Kind() == TYPE_FUNCTION) {
                kc = e2->TypeDef()->ReturnType()->Kind();
            } else if (e2->Kind() == TYPE_FIELD) {
                kc = e2->TypeDef()->FieldType()->Kind();
            } else {
                kc = -1;
            }
        }

        const hxOpcode* fit = nullptr;
        // Searches the entries with the same text from the first match on. Entries of priority 2
        // are accepted on the operand kinds alone, whatever the wanted result kind.
        for (const hxOpcode* o = op; o->text != nullptr && std::strcmp(o->text, op->text) == 0; o++) {
            const bool ab = o->typeA->Kind() == ka && o->typeB->Kind() == kb;
            if ((ab && (kc == TYPE_VOID || o->typeC->Kind() == kc)) || (o->priority == 2 && ab)) {
                fit = o;
                break;
            }
        }
        if (fit == nullptr) Error("type mismatch for '%s'", op->text);

        const int number = static_cast<int>(fit - opcodes);
        if (number == OP_SYSCALL) {
            Expect("(");
            e = ParseSysCall(e2);
        } else if (number == OP_EVENTCALL || number == OP_OBJECTCALL) {
            Expect("(");
            // A function tied to an event is called as an event on the object on the left; one
            // written in script is called as a method of that object.
            if (e2->storage != DEF_UNSET && e2->value.function != nullptr && e2->value.function->eventDef != nullptr) {
                e = ParseEventCall(e, e2);
            } else {
                e = ParseObjectCall(e, e2);
            }
        } else {
            // The call parsers clear callThread, so if it is still set here, "thread" was followed
            // by something other than a call.
            if (callThread) Error("Expecting function call after 'thread'");
            // The table entry was chosen by the value's kind alone. When the field behind the
            // pointer has another kind, a converting store replaces it: a float assigned to a
            // boolean field uses OP_STOREP_FTOBOOL. Pairs not listed here are type errors.
            if (ka == TYPE_POINTER && kb != e->TypeDef()->PointerType()->Kind()) {
                const int target = e->TypeDef()->PointerType()->Kind();
                if (number == OP_STOREP_F && target == TYPE_BOOLEAN) {
                    fit = &opcodes[OP_STOREP_FTOBOOL];
                } else if (number == OP_STOREP_BOOL && target == TYPE_FLOAT) {
                    fit = &opcodes[OP_STOREP_BOOLTOF];
                } else if (number == OP_STOREP_F && target == TYPE_STRING) {
                    fit = &opcodes[OP_STOREP_FTOS];
                } else if (number == OP_STOREP_BOOL && target == TYPE_STRING) {
                    fit = &opcodes[OP_STOREP_BTOS];
                } else if (number == OP_STOREP_V && target == TYPE_STRING) {
                    fit = &opcodes[OP_STOREP_VTOS];
                } else if (number == OP_STOREP_ENT && target == TYPE_OBJECT) {
                    fit = &opcodes[OP_STOREP_OBJENT];
                } else {
                    Error("type mismatch for '%s'", fit->text);
                }
            }
            // Read now because e is replaced by the result of Emit, while the object store below
            // still needs the target's type.
            hxTypeDef* pointed = ka == TYPE_POINTER ? e->TypeDef()->PointerType() : nullptr;
            // Right-associative entries take the value first and the target second, so the
            // operands are swapped here.
            if (fit->rightAssociative) {
                e = Emit(*fit, e2, e);
            } else {
                e = Emit(*fit, e, e2);
            }
            if (fit == &opcodes[OP_STOREP_OBJENT]) LastStatement().c = pointed->Definition();
            // The opcode's result type is generic. The field's declared type replaces it, so that
            // a further "." looks in the right class.
            if (kc != TYPE_VOID) e->SetTypeDef(e2->TypeDef()->FieldType());
        }
    }
}

hxVarDef* hxCompiler::ParseTerm() {
    // The test of immediateType keeps a string literal with the text "~" from being taken as the
    // operator. The operand is parsed at priority 5, so operators numbered 1 to 5 that follow
    // belong to it: !a.b negates the field and not a.
    if (immediateType == nullptr && Accept("~")) {
        hxVarDef* e = ParseExpression(5);
        if (e->Kind() != TYPE_FLOAT) Error("type mismatch for ~");
        return Emit(OP_COMP_F, e, nullptr);
    }
    if (immediateType == nullptr && Accept("!")) {
        hxVarDef* e = ParseExpression(5);
        switch (e->Kind()) {
        case TYPE_STRING: return Emit(OP_NOT_S, e, nullptr);
        case TYPE_FLOAT: return Emit(OP_NOT_F, e, nullptr);
        case TYPE_VECTOR: return Emit(OP_NOT_V, e, nullptr);
        case TYPE_ENTITY:
        case TYPE_OBJECT: return Emit(OP_NOT_ENT, e, nullptr);
        case TYPE_BOOLEAN: return Emit(OP_NOT_BOOL, e, nullptr);
        case TYPE_FUNCTION: Error("Invalid type for !");
        default: Error("type mismatch for !");
        }
    }
    if (immediateType == nullptr && Accept("-")) {
        // The sign is merged into a literal before it is pooled, so -5 becomes one constant and
        // needs no statement.
        if (immediateType == &typeFloat) {
            immediate.f = FlipSign(immediate.f);
            return TokenConstant();
        }
        if (immediateType == &typeVector) {
            for (float& c : immediate.vector) c = FlipSign(c);
            return TokenConstant();
        }
        hxVarDef* e = ParseExpression(5);
        if (e->Kind() == TYPE_FLOAT) return Emit(OP_NEG_F, e, nullptr);
        if (e->Kind() == TYPE_VECTOR) return Emit(OP_NEG_V, e, nullptr);
        Error("type mismatch for -");
    }
    if (Accept("int")) {
        Expect("(");
        // The argument is parsed at priority 2, so an expression with a looser operator needs
        // parentheses of its own inside those of int().
        hxVarDef* e = ParseExpression(2);
        if (e->Kind() != TYPE_FLOAT) Error("type mismatch for int()");
        Expect(")");
        return Emit(OP_INT_F, e, nullptr);
    }
    if (Accept("thread")) {
        // The flag is a request to the call parsers, which clear it once they have emitted a
        // thread call. What the parsed call returns is dropped; the value of the expression is the
        // shared return value, typed as float.
        callThread = true;
        ParseExpression(2);
        if (callThread) Error("Invalid thread call");
        hxVarDef* ret = program.ReturnValueDef();
        ret->SetTypeDef(&typeFloat);
        return ret;
    }
    if (immediateType == nullptr && Accept("(")) {
        hxVarDef* e = ParseExpression(7);
        Expect(")");
        return e;
    }
    return ParseOperand();
}

hxVarDef* hxCompiler::ParseOperand() {
    if (immediateType == &typeEntity) {
        hxStr name;
        // With the "$" in its name, the definition cannot clash with a script variable of the same
        // name. It lives in the global namespace and is created on first use; later mentions find
        // it again.
        FormatToStr(name, "$%s", token.Text());
        hxVarDef* def = program.LookupDef(&typeEntity, name.Text(), &defNamespace);
        if (def == nullptr) def = program.CreateDef(&typeEntity, name.Text(), &defNamespace, true);
        Advance();
        return def;
    }
    if (immediateType != nullptr) return TokenConstant();

    const hxStr name = ReadName();
    hxVarDef* def = LookupName(name.Text(), memberBase);
    if (def == nullptr) {
        if (memberBase != nullptr) Error("%s is not a member of %s", name.Text(), memberBase->TypeDef()->Name());
        Error("Unknown value \"%s\"", name.Text());
    }
    // Walks through nested namespaces, so a::b::c takes two rounds, each looking only for the name
    // that follows within the namespace found so far.
    while (def->Kind() == TYPE_NAMESPACE) {
        Expect("::");
        const hxStr member = ReadName();
        hxVarDef* found = program.LookupDef(nullptr, member.Text(), def);
        if (found == nullptr) Error("Unknown value \"%s::%s\"", def->QualifiedName().Text(), member.Text());
        def = found;
    }
    return def;
}

hxVarDef* hxCompiler::LookupName(const char* name, const hxVarDef* base) {
    if (base != nullptr && base->Kind() == TYPE_OBJECT) {
        // Members are defined in the scope of the class that declares them, so the search climbs
        // from the object's own class through its superclasses and stops before the root object.
        // The nearest class wins.
        for (const hxTypeDef* t = base->TypeDef(); t->Definition() != &defObject; t = t->SuperClass()) {
            if (hxVarDef* def = program.LookupDef(nullptr, name, t->Definition())) return def;
        }
        return nullptr;
    }
    if (hxVarDef* def = program.LookupDef(nullptr, name, scope)) return def;
    if (scope->Kind() == TYPE_NAMESPACE || scope->scope == nullptr || scope->scope->Kind() != TYPE_OBJECT) return nullptr;

    // Inside a method: a member of the object through "self".
    hxVarDef* self = program.LookupDef(nullptr, "self", scope);
    // From here on a lookup may do more than find a name: it emits the access through self and may
    // consume a following "++", "--" or a whole argument list. The definition it returns is then a
    // result, not the member itself.
    hxVarDef* field = LookupName(name, scope->scope);
    if (field == nullptr || self == nullptr) Error("Unknown value \"%s\"", name);
    const int kb = field->Kind();
    int kc;
    if (kb == TYPE_FUNCTION) {
        kc = field->TypeDef()->ReturnType()->Kind();
    } else {
        kc = field->TypeDef()->FieldType()->Kind();
        if (Accept("++")) {
            if (kc != TYPE_FLOAT) Error("Invalid type for ++");
            return Emit(OP_UINCP_F, self, field);
        }
        if (Accept("--")) {
            if (kc != TYPE_FLOAT) Error("Invalid type for --");
            return Emit(OP_UDECP_F, self, field);
        }
    }
    const hxOpcode* fit = nullptr;
    for (const hxOpcode* o = &opcodes[OP_INDIRECT_F]; o->text != nullptr && std::strcmp(o->text, ".") == 0; o++) {
        if (o->typeA->Kind() == TYPE_OBJECT && o->typeB->Kind() == kb && o->typeC->Kind() == kc) {
            fit = o;
            break;
        }
        // A method that returns a value matches no entry exactly, because the call entry's result
        // kind is void. This second test accepts that entry for any method of an object.
        if (o->priority == 2 && o->typeA->Kind() == TYPE_OBJECT && o->typeC->Kind() == TYPE_VOID && kc != TYPE_VOID) {
            fit = o;
            break;
        }
    }
    if (fit == nullptr) Error("no valid opcode to access type '%s'", field->TypeDef()->Name());
    if (fit == &opcodes[OP_OBJECTCALL]) {
        Expect("(");
        return ParseObjectCall(self, field);
    }
    hxVarDef* e = Emit(*fit, self, field);
    e->SetTypeDef(field->TypeDef()->FieldType());
    return e;
}

hxVarDef* hxCompiler::ParseCall(hxVarDef* function) {
    if (function->Kind() != TYPE_FUNCTION) Error("'%s' is not a function", function->Name());
    // The function needs its record here, since the way to call it depends on whether that record
    // carries an event.
    if (function->storage == DEF_UNSET || function->value.function == nullptr) {
        Error("Function '%s' has not been defined yet", function->QualifiedName().Text());
    }
    const hxScriptFunction* record = function->value.function;
    if (callThread) {
        if (record->eventDef != nullptr) Error("Built-in functions cannot be called as threads");
        callThread = false;
        return EmitCall(OP_THREAD, function, 0, 0, nullptr);
    }
    if (record->eventDef == nullptr) return EmitCall(OP_CALL, function, 0, 0, nullptr);
    // A built-in function called by its bare name acts on the object whose method is being
    // compiled, so outside a method there is nothing to call it on.
    if (scope->Kind() == TYPE_NAMESPACE || scope->scope == nullptr || scope->scope->Kind() != TYPE_OBJECT) {
        Error("Built-in functions cannot be called without an object");
    }
    hxVarDef* self = program.LookupDef(nullptr, "self", scope);
    if (self == nullptr) Error("No 'self' within scope");
    return ParseEventCall(self, function);
}

hxVarDef* hxCompiler::ParseEventCall(hxVarDef* object, hxVarDef* function) {
    if (callThread) Error("Cannot call built-in functions as a thread");
    if (function->Kind() != TYPE_FUNCTION) Error("'%s' is not a function", function->Name());
    if (function->value.function == nullptr || function->value.function->eventDef == nullptr) {
        Error("\"%s\" cannot be called with object notation", function->Name());
    }
    // The receiver is pushed ahead of the arguments. An event's parameter list does not name it,
    // so the index starts at 0 while the size already counts the receiver's bytes.
    if (object->Kind() == TYPE_OBJECT) {
        EmitArgument(object, &typeEntity);
    } else {
        EmitArgument(object, object->TypeDef());
    }
    return EmitCall(OP_EVENTCALL, function, 0, typeObject.Size(), nullptr);
}

hxVarDef* hxCompiler::ParseObjectCall(hxVarDef* object, hxVarDef* function) {
    // The receiver fills parameter 0, the "self" that ParseFunction adds to each method, so the
    // written arguments start at index 1.
    EmitArgument(object, object->TypeDef());
    if (callThread) {
        callThread = false;
        return EmitCall(OP_OBJTHREAD, function, 1, typeObject.Size(), object);
    }
    return EmitCall(OP_OBJECTCALL, function, 1, 0, object);
}

hxVarDef* hxCompiler::ParseSysCall(hxVarDef* function) {
    if (callThread) Error("Cannot call built-in functions as a thread");
    if (function->Kind() != TYPE_FUNCTION) Error("'%s' is not a function", function->Name());
    const hxEventDef* event = function->value.function != nullptr ? function->value.function->eventDef : nullptr;
    if (event == nullptr) Error("\"%s\" cannot be called with object notation", function->Name());
    // A sys function has no receiver; it is an event that the thread class itself must answer.
    // Nothing is pushed before the arguments, so both index and size start at 0.
    if (!hxThread::Type.RespondsTo(*event)) Error("\"%s\" is not callable as a 'sys' function", function->Name());
    return EmitCall(OP_SYSCALL, function, 0, 0, nullptr);
}

hxVarDef* hxCompiler::EmitCall(int op, hxVarDef* function, int index, int size, hxVarDef* object) {
    if (function->Kind() != TYPE_FUNCTION) Error("'%s' is not a function", function->Name());
    hxTypeDef* type = function->TypeDef();
    // The opening parenthesis is already consumed. index is the first parameter the written
    // arguments fill and size the bytes pushed so far. For a method f(self, a, b) called as f(1,
    // 2), index runs from 1 to 3 and matches the parameter count.
    if (!Accept(")")) {
        do {
            if (index >= type->NumParameters()) Error("too many parameters");
            hxVarDef* e = ParseExpression(7);
            hxTypeDef* parm = type->ParameterType(index);
            if (!EmitArgument(e, parm)) Error("type mismatch on parm %i of call to '%s'", index + 1, function->Name());
            // An object argument is passed as a reference, so it counts the size of typeObject and
            // not that of its class's fields. ParseFunction adds up the parameter bytes by the
            // same rule, and the two must agree.
            size += parm->IsDerivedFrom(&typeObject) ? typeObject.Size() : parm->Size();
            index++;
        } while (Accept(","));
        Expect(")");
    }
    if (index < type->NumParameters()) Error("too few parameters for function '%s'", function->Name());

    if (op == OP_CALL) {
        Emit(op, function, nullptr);
    } else if (op == OP_OBJECTCALL || op == OP_OBJTHREAD) {
        hxVarDef* owner = function->scope;
        // The function is called by its position in its class's function list. ParseObject copies
        // the parent's functions in first and in order, so a position found in the declaring class
        // also holds in its subclasses.
        const int virtualIndex = owner != nullptr && owner->TypeDef() != nullptr
                                     ? owner->TypeDef()->IndexOfFunction(function->value.function)
                                     : -1;
        if (virtualIndex < 0) {
            if (owner == nullptr || owner->TypeDef() == nullptr) {
                Error("Function '%s' not found in uninitialized scope.  Make sure function is an object method.",
                      function->Name());
            }
            Error("Function '%s' not found in scope '%s'", function->Name(), owner->Name());
        }
        Emit(op, object, IntConstant(&typeVirtualFunction, virtualIndex));
        hxVarDef* parmBytes = IntConstant(&typeArgSize, function->value.function->parmBytes);
        // Set after Emit, which fills c itself. Method calls take their byte count from the
        // function record, so the size counted above serves only the event, sys and thread calls.
        LastStatement().c = parmBytes;
    } else {
        Emit(op, function, IntConstant(&typeArgSize, size));
    }

    hxTypeDef* returnType = type->ReturnType();
    hxVarDef* source;
    int copy;
    if (returnType->Kind() == TYPE_STRING) {
        source = program.ReturnStringDef();
        copy = OP_STORE_S;
    } else {
        source = program.ReturnValueDef();
        // The return value has one shared definition for all functions other than those returning
        // strings, so it is given this function's return type before it is read.
        source->SetTypeDef(returnType);
        switch (returnType->Kind()) {
        case TYPE_VOID:
        case TYPE_FLOAT: copy = OP_STORE_F; break;
        case TYPE_VECTOR: copy = OP_STORE_V; break;
        case TYPE_ENTITY: copy = OP_STORE_ENT; break;
        case TYPE_OBJECT: copy = OP_STORE_OBJ; break;
        case TYPE_BOOLEAN: copy = OP_STORE_BOOL; break;
        default: Error("Invalid return type for function '%s'", function->Name());
        }
    }
    if (returnType->Kind() == TYPE_VOID) return source;
    const hxStatement& last = LastStatement();
    // The value is copied into a temporary at once, as the next call overwrites the shared one: in
    // f(1) + f(2) the first result would be lost. The count starts at 0 because Emit adds one use
    // for an operand named "<RESULT>".
    hxVarDef* result = program.ReuseTemporaryDef(returnType, "<RESULT>", scope, last.a, last.b);
    result->useCount = 0;
    Emit(copy, source, result);
    return result;
}

// ---------------------------------------------------------------------------------------------
// Statements

void hxCompiler::ParseStatement() {
    const NestingLevel level(*this);
    if (Accept(";")) return;
    // A block holds at least one statement, which may be a lone ";". At the end of the input no
    // statement can be parsed, so a missing brace ends in an error and not in an endless loop.
    if (Accept("{")) {
        do {
            ParseStatement();
        } while (!Accept("}"));
        return;
    }
    if (Accept("return")) return ParseReturn();
    if (Accept("while")) return ParseWhile();
    if (Accept("for")) return ParseFor();
    if (Accept("do")) return ParseDoWhile();
    if (Accept("break")) {
        Expect(";");
        if (loopDepth == 0) Error("cannot break outside of a loop");
        // The target is not known yet, so OP_BREAK and OP_CONTINUE are only markers.
        // PatchLoopJumps turns them into jumps when the enclosing loop ends, which is why they are
        // refused outside a loop.
        Emit(OP_BREAK, nullptr, nullptr);
        return;
    }
    if (Accept("continue")) {
        Expect(";");
        if (loopDepth == 0) Error("cannot contine outside of a loop");
        Emit(OP_CONTINUE, nullptr, nullptr);
        return;
    }
    if (TypeForKeyword(token.Text()) != nullptr) return ParseDeclaration();
    if (Accept("if")) return ParseIf();
    ParseExpression(7);
    Expect(";");
}

void hxCompiler::ParseReturn() {
    hxTypeDef* returnType = scope->TypeDef()->ReturnType();
    if (Accept(";")) {
        if (returnType->Kind() != TYPE_VOID) Error("expecting return value");
        Emit(OP_RETURN, nullptr, nullptr);
        return;
    }
    hxVarDef* e = ParseExpression(7);
    Expect(";");
    // Only the kinds are compared. When they differ, the value is converted by an assignment into
    // the shared return value and a plain return follows: a float returned from a string function
    // is stored as a string first.
    if (e->Kind() == returnType->Kind()) {
        Emit(OP_RETURN, e, nullptr);
        return;
    }
    const hxOpcode* fit = nullptr;
    for (const hxOpcode* o = &opcodes[OP_STORE_F]; o->text != nullptr && std::strcmp(o->text, "=") == 0; o++) {
        if (o->typeA->Kind() == returnType->Kind() && o->typeB->Kind() == e->Kind()) {
            fit = o;
            break;
        }
    }
    if (fit == nullptr) Error("type mismatch for return value");
    hxVarDef* target;
    if (returnType->Kind() == TYPE_STRING) {
        target = program.ReturnStringDef();
    } else {
        target = program.ReturnValueDef();
        target->SetTypeDef(returnType);
    }
    Emit(*fit, e, target);
    Emit(OP_RETURN, nullptr, nullptr);
}

void hxCompiler::ParseIf() {
    Expect("(");
    hxVarDef* e = ParseExpression(7);
    Expect(")");
    // The jump's index is noted so that its target can be filled in later. If the test is
    // statement 10, the first branch 11 to 12 and the second 14 to 15, then the jump over the
    // second branch is 13; statement 10 jumps to 14 and 13 jumps to 16.
    const int p1 = StatementCount();
    Emit(OP_IFNOT, e, nullptr);
    ParseStatement();
    if (Accept("else")) {
        const int p2 = StatementCount();
        Emit(OP_GOTO, nullptr, nullptr);
        program.StatementAt(p1).b = JumpTo(StatementCount(), p1);
        ParseStatement();
        program.StatementAt(p2).a = JumpTo(StatementCount(), p2);
    } else {
        program.StatementAt(p1).b = JumpTo(StatementCount(), p1);
    }
}

void hxCompiler::ParseWhile() {
    loopDepth++;
    Expect("(");
    // Taken before the condition is parsed, so that the jump back evaluates it again on each
    // round.
    const int start = StatementCount();
    hxVarDef* e = ParseExpression(7);
    Expect(")");
    // A condition such as while (1) gets no test at all, just the jump back. A constant zero takes
    // the ordinary path below.
    if (ConstantBytes(e) && e->ReadInt() != 0) {
        ParseStatement();
        // The count is read before Emit appends the statement, so it is the index the jump itself
        // will have. The other jumps back are made in the same way.
        Emit(OP_GOTO, JumpTo(start, StatementCount()), nullptr);
    } else {
        const int p1 = StatementCount();
        Emit(OP_IFNOT, e, nullptr);
        ParseStatement();
        Emit(OP_GOTO, JumpTo(start, StatementCount()), nullptr);
        program.StatementAt(p1).b = JumpTo(StatementCount(), p1);
    }
    PatchLoopJumps(start, start);
    loopDepth--;
}

void hxCompiler::ParseDoWhile() {
    loopDepth++;
    const int start = StatementCount();
    ParseStatement();
    Expect("while");
    Expect("(");
    hxVarDef* e = ParseExpression(7);
    Expect(")");
    Expect(";");
    // The condition comes after the body, so a single conditional jump back is enough, and the
    // body runs at least once.
    Emit(OP_IF, e, JumpTo(start, StatementCount()));
    PatchLoopJumps(start, start);
    loopDepth--;
}

void hxCompiler::ParseFor() {
    loopDepth++;
    const int start = StatementCount();
    Expect("(");
    if (!Accept(";")) {
        do {
            ParseExpression(7);
        } while (Accept(","));
        Expect(";");
    }
    const int c = StatementCount();
    hxVarDef* e = ParseExpression(7);
    Expect(";");
    const int p1 = StatementCount();
    // The step is written before the body and so its code also comes before it, which takes extra
    // jumps. With the condition at 5, the exit test is 6, the jump into the body 7, the step 8 and
    // its jump back to 5 is 9. The body is 10, and 11 jumps to the step at 8. Statement 6 then
    // leads to 12 and 7 to 10.
    Emit(OP_IFNOT, e, nullptr);
    // Without a step, the end of the body and "continue" both go back to the condition; with one,
    // they go to the step.
    int k = c;
    if (!Accept(")")) {
        const int p3 = StatementCount();
        Emit(OP_IF, e, nullptr);
        k = StatementCount();
        do {
            ParseExpression(7);
        } while (Accept(","));
        Expect(")");
        Emit(OP_GOTO, JumpTo(c, StatementCount()), nullptr);
        program.StatementAt(p3).b = JumpTo(StatementCount(), p3);
    }
    ParseStatement();
    Emit(OP_GOTO, JumpTo(k, StatementCount()), nullptr);
    program.StatementAt(p1).b = JumpTo(StatementCount(), p1);
    PatchLoopJumps(start, k);
    loopDepth--;
}

void hxCompiler::PatchLoopJumps(int start, int continueTarget) {
    const int end = StatementCount();
    // Must run after the loop's last statement is emitted, because the current count becomes the
    // target of "break". Inner loops end first and have already changed their own markers, so the
    // ones still found here belong to this loop.
    for (int i = start; i < end; i++) {
        hxStatement& s = program.StatementAt(i);
        if (s.op == OP_BREAK) {
            s.op = OP_GOTO;
            s.a = JumpTo(end, i);
        } else if (s.op == OP_CONTINUE) {
            s.op = OP_GOTO;
            s.a = JumpTo(continueTarget, i);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Declarations

hxTypeDef* hxCompiler::TypeForEventLetter(char letter) {
    switch (letter) {
    // Letter 0 stands for no return value. Scripts have no integers, so 'd' and 'f' both become
    // float. Any other letter gives null, and an event using it, such as 't' for a trace, cannot
    // be declared in a script.
    case 0: return &typeVoid;
    case 'e':
    case 'E': return &typeEntity;
    case 'd':
    case 'f': return &typeFloat;
    case 's': return &typeString;
    case 'v': return &typeVector;
    default: return nullptr;
    }
}

void hxCompiler::ParseDeclaration() {
    if (Accept(";")) return;
    hxTypeDef* type = ReadType();
    if (type == &typeScriptEvent) {
        hxTypeDef* returnType = ReadType();
        const hxStr name = ReadName();
        ParseEventDeclaration(returnType, name.Text());
        return;
    }
    const hxStr name = ReadName();
    if (type == &typeNamespace) {
        hxVarDef* space = program.LookupDef(type, name.Text(), scope);
        if (space == nullptr) space = program.CreateDef(type, name.Text(), scope, true);
        // A namespace that already exists is reopened, so its contents may be spread over several
        // blocks.
        ParseNamespaceBody(space);
    } else if (Accept("::")) {
        hxVarDef* objectDef = program.LookupDef(nullptr, name.Text(), scope);
        if (objectDef == nullptr) Error("Unknown object name '%s'", name.Text());
        const hxStr method = ReadName();
        hxVarDef* old = scope;
        // For a method defined outside its object, the object becomes the scope, so ParseFunction
        // adds "self" and finds the earlier declaration there.
        scope = objectDef;
        Expect("(");
        ParseFunction(type, method.Text());
        scope = old;
    } else if (type == &typeObject) {
        // What has been declared shows only in the token after the name: "::" for a method body,
        // "(" for a function, and otherwise a list of variables of one type.
        ParseObject(name.Text());
    } else if (Accept("(")) {
        ParseFunction(type, name.Text());
    } else {
        ParseVariable(type, name.Text());
        while (Accept(",")) {
            const hxStr next = ReadName();
            ParseVariable(type, next.Text());
        }
        Expect(";");
    }
}

void hxCompiler::ParseNamespaceBody(hxVarDef* space) {
    const NestingLevel level(*this);
    hxVarDef* old = scope;
    if (space != &defNamespace) {
        Expect("{");
        while (!eof && !Accept("}")) {
            // Set again for each declaration, so that one declaration cannot leave its scope or a
            // pending "thread" to the next.
            scope = space;
            callThread = false;
            ParseDeclaration();
        }
    } else {
        while (!eof) {
            scope = space;
            callThread = false;
            ParseDeclaration();
        }
    }
    scope = old;
}

void hxCompiler::ParseObject(const char* name) {
    hxTypeDef fieldTemplate(TYPE_FIELD, nullptr, "", 0, nullptr);
    if (scope->Kind() != TYPE_NAMESPACE) Error("Objects cannot be defined within functions or other objects");
    if (program.TypeNamed(name) != nullptr) Error("'%s' : redefinition; different basic types", name);
    hxTypeDef* parent = &typeObject;
    if (Accept(":")) {
        parent = ReadType();
        if (!parent->IsDerivedFrom(&typeObject)) Error("Objects may only inherit from objects.");
    }
    // The size starts with the parent's, so new fields are placed after the inherited ones. A
    // direct child of the root starts at 0, because the root's size is that of a reference and not
    // of any fields.
    hxTypeDef* type = program.CreateType(TYPE_OBJECT, nullptr, name, parent == &typeObject ? 0 : parent->Size(), parent);
    hxVarDef* def = program.CreateDef(type, name, scope, true);
    type->SetDefinition(def);
    hxVarDef* old = scope;
    scope = def;
    // The parent's functions go in before any member is parsed. This keeps their positions the
    // same in the subclass, which calls by position depend on.
    for (int i = 0; i < parent->NumFunctions(); i++) type->AddMemberFunction(parent->Function(i));

    Expect("{");
    do {
        // In this loop "continue" goes on to the test for the closing brace, so stray semicolons
        // are accepted, even just before it.
        if (Accept(";")) continue;
        hxTypeDef* memberType = ReadType();
        fieldTemplate.SetFieldType(memberType);
        hxStr fieldName;
        FormatToStr(fieldName, "%s field", memberType->Name());
        fieldTemplate.SetName(fieldName.Text());
        const hxStr memberName = ReadName();
        if (Accept("(")) {
            ParseFunction(memberType, memberName.Text());
        } else {
            hxTypeDef* fieldType = program.InternType(fieldTemplate, true);
            // A field is entered twice: as a definition in the object's scope, where LookupName
            // finds it, and in the type, which tracks the layout.
            program.CreateDef(fieldType, memberName.Text(), scope, true);
            type->AddField(fieldType, memberName.Text());
            Expect(";");
        }
    } while (!Accept("}"));
    scope = old;
    Expect(";");
}

void hxCompiler::ParseFunction(hxTypeDef* returnType, const char* name) {
    const bool inObject = scope->Kind() != TYPE_NAMESPACE;
    if (inObject && !scope->TypeDef()->IsDerivedFrom(&typeObject)) Error("Functions may not be defined within other functions");
    hxTypeDef templateType(TYPE_FUNCTION, nullptr, name, typeFunction.Size(), returnType);
    // Each method gets its object as a hidden first parameter. ParseObjectCall pushes that object
    // and starts counting at index 1 to match.
    if (inObject) templateType.AddFunctionParm(scope->TypeDef(), "self");
    if (!Accept(")")) {
        do {
            hxTypeDef* parmType = ReadType();
            const hxStr parmName = ReadName();
            templateType.AddFunctionParm(parmType, parmName.Text());
        } while (Accept(","));
        Expect(")");
    }
    hxTypeDef* type = program.InternType(templateType, true);

    // A function may be declared first and given its body later. The lookup includes the type, so
    // the body must have the same signature to join the declaration. A nonzero firstStatement
    // means that a body has already been parsed.
    hxVarDef* def = program.LookupDef(type, name, scope);
    hxScriptFunction* function;
    if (def != nullptr) {
        function = def->value.function;
        if (function == nullptr || function->firstStatement != 0) Error("%s redeclared", def->QualifiedName().Text());
    } else {
        def = program.CreateDef(type, name, scope, true);
        type->SetDefinition(def);
        function = program.CreateFunction(def);
        if (inObject) scope->TypeDef()->AddMemberFunction(function);
    }

    // Started afresh, since the declaration and the body both come through here. Without this, one
    // float parameter of 4 bytes would count as 8 after the second pass.
    function->parmSizes.Clear();
    function->parmBytes = 0;
    for (int i = 0; i < type->NumParameters(); i++) {
        const hxTypeDef* parm = type->ParameterType(i);
        const int size = parm->IsDerivedFrom(&typeObject) ? typeObject.Size() : parm->Size();
        function->parmSizes.Append(size);
        function->parmBytes += size;
    }

    if (!Accept("{")) {
        Expect(";");
        return;
    }

    for (int i = 0; i < type->NumParameters(); i++) {
        if (program.LookupDef(type->ParameterType(i), type->ParameterName(i), def) != nullptr) {
            Error("'%s' defined more than once in function parameters", type->ParameterName(i));
        }
        program.CreateDef(type->ParameterType(i), type->ParameterName(i), def, false);
    }

    hxVarDef* old = scope;
    scope = def;
    function->firstStatement = StatementCount();

    const auto chained = [&](const char* member) -> hxScriptFunction* {
        // Finds the nearest superclass that has the method, leaving out the object's own class.
        // One call is enough, as that method was itself compiled with a call to the next one above
        // it.
        for (const hxTypeDef* t = old->TypeDef()->SuperClass(); t != &typeObject; t = t->SuperClass()) {
            hxStr qualified;
            FormatToStr(qualified, "%s::%s", t->Name(), member);
            if (hxScriptFunction* found = program.FindFunction(qualified.Text())) return found;
        }
        return nullptr;
    };
    if (inObject && hxStr::CompareNoCase(name, "init") == 0) {
        // The superclass is set up before the object's own code runs. The call names the function
        // directly; a call by position through the object could land in this same method again.
        if (hxScriptFunction* constructor = chained("init")) {
            hxVarDef* self = program.LookupDef(type->ParameterType(0), type->ParameterName(0), def);
            EmitArgument(self, self->TypeDef());
            Emit(OP_CALL, constructor->def, nullptr);
        }
    }

    while (!Accept("}")) {
        if (eof) Error("Unexpected end of file inside function '%s'.  Missing closing braces.", name);
        ParseStatement();
    }

    if (inObject && hxStr::CompareNoCase(name, "destroy") == 0) {
        if (hxScriptFunction* destructor = chained("destroy")) {
            const int end = StatementCount();
            for (int i = function->firstStatement; i < end; i++) {
                hxStatement& s = program.StatementAt(i);
                // The superclass's destroy must run last, however the body is left. Each return is
                // turned into a jump to the call appended below: with a body in statements 40 to
                // 44 and a return at 42, statement 42 becomes a jump to 45.
                if (s.op == OP_RETURN) {
                    s.op = OP_GOTO;
                    s.a = JumpTo(end, i);
                    s.b = nullptr;
                }
            }
            hxVarDef* self = program.LookupDef(type->ParameterType(0), type->ParameterName(0), def);
            EmitArgument(self, self->TypeDef());
            Emit(OP_CALL, destructor->def, nullptr);
        }
    }

    // Added even when the body already ends in a return, so that running off the end still leaves
    // the function. It is counted in numStatements.
    Emit(OP_RETURN, nullptr, nullptr);
    function->numStatements = StatementCount() - function->firstStatement;
    scope = old;
}

void hxCompiler::ParseEventDeclaration(hxTypeDef* returnType, const char* name) {
    const hxEventDef* event = hxEventDef::FindEvent(name);
    if (event == nullptr) Error("Unknown event '%s'", name);
    // The declaration must repeat the engine's own definition of the event exactly, in return
    // type, parameter types and their number, because calls are compiled from this declaration.
    hxTypeDef* expected = TypeForEventLetter(event->GetReturnType());
    if (expected == nullptr) Error("Invalid return type '%c' in definition of '%s' event.", event->GetReturnType(), name);
    if (returnType != expected) Error("Return type doesn't match internal return type '%s'", expected->Name());

    hxTypeDef templateType(TYPE_FUNCTION, nullptr, name, typeFunction.Size(), returnType);
    Expect("(");
    const char* format = event->GetArgFormat() != nullptr ? event->GetArgFormat() : "";
    const int count = event->GetNumArgs();
    for (int i = 0; i < count; i++) {
        hxTypeDef* parmType = TypeForEventLetter(format[i]);
        if (parmType == nullptr) Error("Invalid parameter '%c' in definition of '%s' event.", format[i], name);
        hxTypeDef* declared = ReadType();
        const hxStr parmName = ReadName();
        if (declared != parmType) {
            Error("The type of parm %d ('%s') does not match the internal type '%s' in definition of '%s' event.", i + 1,
                  parmName.Text(), parmType->Name(), name);
        }
        templateType.AddFunctionParm(declared, "");
        if (i < count - 1) {
            if (Check(")")) Error("Too few parameters for event definition.  Internal definition has %d parameters.", count);
            Expect(",");
        }
    }
    if (!Accept(")")) Error("Too many parameters for event definition.  Internal definition has %d parameters.", count);
    Expect(";");

    hxTypeDef* type = program.TypeNamed(name);
    // Declaring the same event again is allowed and changes nothing, provided the signature is the
    // same and the name still belongs to that event.
    if (type != nullptr) {
        const hxVarDef* def = type->Definition();
        if (!type->EqualsType(templateType) || def == nullptr || def->Kind() != TYPE_FUNCTION ||
            def->value.function == nullptr || def->value.function->eventDef != event) {
            Error("Type mismatch on redefinition of '%s'", name);
        }
        return;
    }
    type = program.CreateType(templateType);
    hxVarDef* def = program.CreateDef(type, name, &defNamespace, true);
    type->SetDefinition(def);
    hxScriptFunction* function = program.CreateFunction(def);
    // This pointer marks the function as built in. The call parsers look at it to choose between
    // an event call and a script call.
    function->eventDef = event;
    for (int i = 0; i < count; i++) {
        // Only the declared parameters are counted. The receiver is added by ParseEventCall, since
        // a sys call has none.
        const int size = type->ParameterType(i)->Size();
        function->parmSizes.Append(size);
        function->parmBytes += size;
    }
    function->stackBytes = function->parmBytes;
}

void hxCompiler::ParseVariable(hxTypeDef* type, const char* name) {
    if (program.LookupDef(type, name, scope) != nullptr) Error("%s redeclared", name);
    hxVarDef* def = program.CreateDef(type, name, scope, false);

    if (Accept("=")) {
        // Inside a function the initial value may be any expression and is stored by a statement
        // each time the line runs. Elsewhere no code runs, so it must be a single literal written
        // straight into the variable.
        if (scope->Kind() == TYPE_FUNCTION) {
            hxVarDef* e = ParseExpression(7);
            const int dk = type->Kind();
            const int vk = e->Kind();
            const bool objectType = type->IsDerivedFrom(&typeObject);
            // Stays -1 when no store fits, which is an error. An object may be stored in a
            // variable of its own class or a superclass, but not the other way round. Simple
            // values convert where a store exists, so string s = 5 uses OP_STORE_FTOS.
            int store = -1;
            if (dk == TYPE_FLOAT && vk == TYPE_FLOAT) store = OP_STORE_F;
            else if (dk == TYPE_VECTOR && vk == TYPE_VECTOR) store = OP_STORE_V;
            else if (dk == TYPE_STRING && vk == TYPE_STRING) store = OP_STORE_S;
            else if (dk == TYPE_ENTITY && (vk == TYPE_ENTITY || e->TypeDef()->IsDerivedFrom(&typeObject))) store = OP_STORE_ENT;
            else if (objectType && vk == TYPE_ENTITY) store = OP_STORE_OBJENT;
            else if (objectType && e->TypeDef()->IsDerivedFrom(type)) store = OP_STORE_OBJ;
            else if (dk == TYPE_BOOLEAN && vk == TYPE_BOOLEAN) store = OP_STORE_BOOL;
            else if (dk == TYPE_STRING && vk == TYPE_FLOAT) store = OP_STORE_FTOS;
            else if (dk == TYPE_STRING && vk == TYPE_BOOLEAN) store = OP_STORE_BTOS;
            else if (dk == TYPE_STRING && vk == TYPE_VECTOR) store = OP_STORE_VTOS;
            else if (dk == TYPE_BOOLEAN && vk == TYPE_FLOAT) store = OP_STORE_FTOBOOL;
            else if (dk == TYPE_FLOAT && vk == TYPE_BOOLEAN) store = OP_STORE_BOOLTOF;
            if (store < 0) Error("bad initialization for '%s'", name);
            Emit(store, e, def);
            return;
        }
        bool negate = false;
        if (Accept("-")) {
            // Only a float takes a separate minus sign here; a vector carries its signs inside the
            // literal, as in '-1 0 0'.
            if (immediateType != &typeFloat) Error("wrong immediate type for '-' on variable '%s'", name);
            negate = true;
        }
        // The literal's type must match exactly, as no conversion is made here: a global boolean
        // cannot be initialised with 1, which is a float.
        if (immediateType != type) Error("wrong immediate type for '%s'", name);
        if (type->Kind() == TYPE_STRING) {
            def->StoreString(token.Text(), false);
        } else {
            hxEvalValue value = immediate;
            if (negate) value.f = FlipSign(value.f);
            def->StoreValue(value, false);
        }
        Advance();
        return;
    }
    // Strings and object references outside functions are given a start value at once. For a local
    // variable without an initial value, no code is emitted.
    if (scope->Kind() != TYPE_FUNCTION) {
        if (type->Kind() == TYPE_STRING) {
            def->StoreString("", false);
        } else if (type->IsDerivedFrom(&typeObject)) {
            def->StoreObject(0);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Entry

void hxCompiler::CompileFile(const char* text, const char* fileName, bool consoleMode) {
    const double start = sys != nullptr ? sys->ReadClockTicks() : 0.0;
    // An earlier compile may have been cut short by an error in the middle of a function or loop,
    // leaving the scope, the depths and the flags as they were. They are therefore reset here.
    scope = &defNamespace;
    memberBase = nullptr;
    callThread = false;
    loopDepth = 0;
    eof = false;
    braceDepth = 0;
    immediateType = nullptr;
    std::memset(&immediate, 0, sizeof(immediate));
    currentLine = 0;
    console = consoleMode;

    try {
        parser.SetFlags(LEXF_LONG_LITERALS);
        parser.loadMemory(text, static_cast<int>(std::strlen(text)), fileName);

        // Each source begins as if it included the shared definitions. The three tokens are pushed
        // back last one first, so that they are read as "#", "include" and the file name.
        hxToken include;
        include = "scripts/defs.script";
        include.type = TOKEN_STRING;
        include.subtype = include.Length();
        parser.UnreadToken(&include);
        include = "include";
        include.type = TOKEN_NAME;
        include.subtype = include.Length();
        parser.UnreadToken(&include);
        include = "#";
        include.type = TOKEN_PUNCTUATION;
        include.subtype = PUNCT_HASH;
        parser.UnreadToken(&include);
        token.line = 1;

        // Loads the first token; the parsing methods all expect the current token to be read
        // already.
        Advance();
        hxVarDef* old = scope;
        while (!eof) {
            scope = &defNamespace;
            callThread = false;
            ParseDeclaration();
        }
        scope = old;
    } catch (const hxCompileError& error) {
        char message[2048];
        if (console) {
            hxStr::snPrintf(message, sizeof(message), "Error: %s\n", error.GetError());
        } else {
            // The index is checked because an error can come before Advance has set it for this
            // source. Console input has no useful file or line, so its message leaves them out.
            const char* name = currentFile >= 0 && currentFile < program.NumFileNames() ? program.FileName(currentFile) : "";
            hxStr::snPrintf(message, sizeof(message), "Error: file %s, line %d: %s\n", name, currentLine, error.GetError());
        }
        // The source is released on this path as well, before a new error with the complete
        // message is thrown to the caller.
        parser.FreeSource();
        throw hxCompileError(message);
    }
    parser.FreeSource();

    if (sys != nullptr && !console) {
        double elapsed = sys->ReadClockTicks() - start;
        if (hxTimer::baseTicks < 0.0) hxTimer::CalibrateBase();
        // The cost of reading the clock is taken off only when the measured time exceeds it, so
        // the result cannot turn negative. At 3,000,000,000 ticks a second a millisecond is
        // 3,000,000 ticks, and 6,000,000 elapsed ticks print as 2.0 ms.
        if (elapsed > hxTimer::baseTicks) elapsed -= hxTimer::baseTicks;
        gameLocal.Printf("Compiled '%s': %.1f ms\n", fileName, elapsed / (sys->ProcessorSpeedTicks() * 0.001));
    }
}
