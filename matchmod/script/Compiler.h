// The script compiler: turns source text into statements, definitions and types of the one
// program. One compiler per text; the first error ends the compile as an hxCompileError.
#pragma once

#include "baselib/text/Parser.h"
#include "baselib/text/Token.h"
#include "matchmod/script/Opcodes.h"
#include "matchmod/script/ScriptTypes.h"

class hxProgram;
class hxScriptFunction;
struct hxStatement;

class hxCompiler {
public:
    explicit hxCompiler(hxProgram& program);
    hxCompiler(const hxCompiler&) = delete;
    hxCompiler& operator=(const hxCompiler&) = delete;

    // Compiles a whole text, preceded by an include of the definitions file.
    void CompileFile(const char* text, const char* fileName, bool console);

    [[noreturn]] void Error(const char* fmt, ...) __attribute__((format(printf, 2, 3)));

    // Expression, statement and namespace levels open at once, at most: each is a level of the
    // compiler's recursion on the program's own stack.
    static constexpr int MAX_NESTING = 2048;
    void Warning(const char* fmt, ...) __attribute__((format(printf, 2, 3)));

private:
    // Counts one level of the recursion for its lifetime.
    class NestingLevel {
    public:
        explicit NestingLevel(hxCompiler& c);
        ~NestingLevel() { compiler.nesting--; }
        NestingLevel(const NestingLevel&) = delete;
        NestingLevel& operator=(const NestingLevel&) = delete;

    private:
        hxCompiler& compiler;
    };

    // Tokens.
    void Advance();
    bool Accept(const char* text);
    void Expect(const char* text);
    bool Check(const char* text) const { return token == text; }
    hxStr ReadName();
    hxTypeDef* ReadType();
    hxTypeDef* TypeForKeyword(const char* text) const;
    void ReadVectorLiteral();
    void SkipOutOfBraces();
    void SkipToSemicolon();

    // Constants and emission.
    hxVarDef* Constant(hxTypeDef* type, const hxEvalValue& value, const char* text);
    hxVarDef* FindConstant(hxTypeDef* type, const hxEvalValue& value, const char* text) const;
    hxVarDef* TokenConstant();
    hxVarDef* IntConstant(hxTypeDef* type, int32_t value);
    hxVarDef* JumpTo(int target, int from) { return IntConstant(&typeJump, target - from); }
    hxVarDef* Emit(const hxOpcode& op, hxVarDef* a, hxVarDef* b);
    hxVarDef* Emit(int op, hxVarDef* a, hxVarDef* b) { return Emit(opcodes[op], a, b); }
    bool EmitArgument(hxVarDef* expression, const hxTypeDef* parmType);
    hxVarDef* FoldConstants(const hxOpcode& op, hxVarDef* a, hxVarDef* b);

    // Expressions and calls.
    hxVarDef* ParseExpression(int priority);
    hxVarDef* ParseTerm();
    hxVarDef* ParseOperand();
    hxVarDef* LookupName(const char* name, const hxVarDef* base);
    hxVarDef* ParseCall(hxVarDef* function);
    hxVarDef* ParseEventCall(hxVarDef* object, hxVarDef* function);
    hxVarDef* ParseObjectCall(hxVarDef* object, hxVarDef* function);
    hxVarDef* ParseSysCall(hxVarDef* function);
    hxVarDef* EmitCall(int op, hxVarDef* function, int index, int size, hxVarDef* object);

    // Statements.
    void ParseStatement();
    void ParseReturn();
    void ParseIf();
    void ParseWhile();
    void ParseDoWhile();
    void ParseFor();
    void PatchLoopJumps(int start, int continueTarget);

    // Declarations.
    void ParseDeclaration();
    void ParseNamespaceBody(hxVarDef* space);
    void ParseObject(const char* name);
    void ParseFunction(hxTypeDef* returnType, const char* name);
    void ParseEventDeclaration(hxTypeDef* returnType, const char* name);
    void ParseVariable(hxTypeDef* type, const char* name);
    static hxTypeDef* TypeForEventLetter(char letter);

    int StatementCount() const;
    hxStatement& LastStatement();

    hxProgram& program;
    hxParser parser;
    hxToken token;
    hxTypeDef* immediateType = nullptr;
    hxEvalValue immediate{};
    bool eof = false;
    bool console = false;
    bool callThread = false;
    int braceDepth = 0;
    int loopDepth = 0;
    int nesting = 0;
    int currentLine = 0;
    int currentFile = 0;
    hxVarDef* scope;
    const hxVarDef* memberBase = nullptr;

    static bool punctuationValid[256];
};
