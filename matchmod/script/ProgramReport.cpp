// What the program tells script writers about itself: the disassembly file, the statistics after
// a compile, the memory figure of the engine's report and the list of function names. Byte
// figures come from the record sizes of this build, so a 64-bit build reports its own.
#include "matchmod/script/Program.h"

#include "baselib/math/Vector.h"
#include "framework/Common.h"
#include "framework/files/File.h"
#include "framework/files/FileSystem.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/script/Opcodes.h"

#include <cstring>

namespace {

constexpr int FILE_MODE_WRITE = 1;   // the file system's write mode, under the save path

// Bytes a string holds on the heap: none while its text fits the string object.
int32_t StrHeapBytes(const hxStr& text) { return text.Allocated() > hxStr::kInternalSize ? text.Allocated() : 0; }

// An index outside the list of names gives an empty text, so a statement whose file is unknown
// still gets its line in the listing.
const char* FileNameOf(const hxProgram& program, int fileIndex) {
    return fileIndex >= 0 && fileIndex < program.NumFileNames() ? program.FileName(fileIndex) : "";
}

}  // namespace

// Counts only what hangs off the record: the heap text of the name, the arrays of the three lists,
// then the heap text of each parameter name. The record itself is left out because MemoryFigures
// adds sizeof(hxTypeDef) for each type, and adding it here would count it twice.
int32_t hxTypeDef::HeapBytes() const {
    size_t bytes = static_cast<size_t>(StrHeapBytes(name)) + parameterTypes.Allocated() + parameterNames.Allocated() +
                   functions.Allocated();
    for (int i = 0; i < parameterNames.Num(); i++) bytes += static_cast<size_t>(StrHeapBytes(parameterNames[i]));
    return static_cast<int32_t>(bytes);
}

// Fields, functions, jumps and argument sizes print in their own form and return early. The rest
// print their type name, followed by a literal for a constant, or a stack offset or definition
// number for a variable. The statement index matters to jumps alone, since they hold a distance
// and not a target.
void hxVarDef::DescribeOperand(hxFile* file, int statementIndex) const {
    const hxProgram& program = gameLocal.program;
    if (storage == DEF_CONSTANT) file->Printf("const ");
    switch (Kind()) {
    case TYPE_FIELD:
        file->Printf("field %d", value.offset);
        return;
    case TYPE_FUNCTION:
        file->Printf(value.function != nullptr && value.function->eventDef != nullptr ? "event %s" : "function %s",
                     QualifiedName().Text());
        return;
    case TYPE_JUMP: {
        // The offset is relative to the statement that holds the jump: at statement 120 an offset
        // of -15 gives address 105.
        const int target = statementIndex + value.offset;
        const bool inside = target >= 0 && target < program.NumStatements();
        const hxStatement* at = inside ? &program.StatementAt(target) : nullptr;
        file->Printf("address %d [%s(%d)]", target, at != nullptr ? FileNameOf(program, at->file) : "",
                     at != nullptr ? at->line : 0);
        return;
    }
    case TYPE_ARGSIZE:
        file->Printf("args %d", value.offset);
        return;
    default:
        break;
    }
    file->Printf("%s ", typeDef->Name());
    if (storage == DEF_CONSTANT) {
        switch (Kind()) {
        case TYPE_STRING: {
            file->Printf("\"");
            // A constant without bytes prints as an empty string here, and as zero in the numeric
            // cases below, so a null pointer is not read.
            const char* text = value.bytes != nullptr ? ReadString() : "";
            for (size_t i = 0; i < std::strlen(text); i++) {
                const char c = text[i];
                if (hxStr::IsPrintableChar(c)) {
                    file->Printf("%c", c);
                } else if (c == '\n') {
                    file->Printf("\\n");
                } else {
                    // Going through unsigned char first keeps a signed char from widening with its
                    // sign: the byte 0x80 prints as \x80 and not as \xffffff80.
                    file->Printf("\\x%.2x", static_cast<unsigned>(static_cast<unsigned char>(c)));
                }
            }
            file->Printf("\"");
            return;
        }
        case TYPE_FLOAT:
            file->Printf("%f", static_cast<double>(value.bytes != nullptr ? ReadFloat() : 0.0f));
            return;
        case TYPE_VECTOR: {
            const hxVec3 v = value.bytes != nullptr ? hxVec3(ReadFloat(0), ReadFloat(1), ReadFloat(2)) : hxVec3(0, 0, 0);
            file->Printf("'%s'", v.ToString(2));
            return;
        }
        case TYPE_VIRTUALFUNCTION:
            file->Printf("vtable[ %d ]", value.offset);
            return;
        default:
            // The constant kinds not named above, booleans and entities among them, are shown as
            // the plain integer they store.
            file->Printf("%d", value.bytes != nullptr ? ReadInt() : 0);
            return;
        }
    }
    if (storage == DEF_STACK) {
        file->Printf("stack[%d]", value.offset);
    } else {
        // This is the definition's number, the same one StatementChecksum records for an operand,
        // and not a byte position in the globals.
        file->Printf("global[%d]", number);
    }
}

void hxProgram::PrintStatement(hxFile* file, int statementIndex) const {
    const hxStatement& s = StatementAt(statementIndex);
    // The opcode is compared with the size of the table before its name is read, so an unknown one
    // leaves the column blank instead of reading past the end.
    file->Printf("%20s(%d):\t%6d: %15s\t", FileNameOf(*this, s.file), s.line, statementIndex,
                 s.op < NUM_OPCODES ? opcodes[s.op].name : "");
    // A null operand is skipped together with its label, so a line shows just the operands the
    // statement has.
    if (s.a != nullptr) {
        file->Printf("\ta: ");
        s.a->DescribeOperand(file, statementIndex);
    }
    if (s.b != nullptr) {
        file->Printf("\tb: ");
        s.b->DescribeOperand(file, statementIndex);
    }
    if (s.c != nullptr) {
        file->Printf("\tc: ");
        s.c->DescribeOperand(file, statementIndex);
    }
    file->Printf("\n");
}

void hxProgram::WriteDisassembly() const {
    if (fileSystem == nullptr) return;
    hxFile* file = fileSystem->OpenFileByMode("script/disasm.txt", FILE_MODE_WRITE);
    // With no file system or no file to write to, the listing is dropped without a message, and
    // the program itself is not affected.
    if (file == nullptr) return;
    for (int i = 0; i < numFunctions; i++) {
        const hxScriptFunction& function = functionRecords[i];
        // A record with an event definition stands for an event, not a script body, so it gets no
        // block.
        if (function.eventDef != nullptr) continue;
        // The locals figure is the part of the stack beyond the parameters: 24 bytes used with 8
        // bytes of parameters gives 16. These are byte figures, not numbers of variables.
        file->Printf("\nfunction %s() %d stack used, %d parms, %d locals {\n", function.Name(), function.stackBytes,
                     function.parmBytes, function.stackBytes - function.parmBytes);
        for (int n = 0; n < function.numStatements; n++) {
            const int index = function.firstStatement + n;
            // The function's range is checked statement by statement against the table, so a range
            // that runs over its end is cut short.
            if (index >= 0 && index < numStatements) PrintStatement(file, index);
        }
        file->Printf("}\n");
    }
    fileSystem->CloseFile(file);
}

hxProgramMemory hxProgram::MemoryFigures() const {
    hxProgramMemory m;
    size_t strings = fileNames.Allocated();
    for (int i = 0; i < fileNames.Num(); i++) strings += static_cast<size_t>(StrHeapBytes(fileNames[i]));

    // This figure takes in each function's name and parameter size list, while "Mem used" below
    // counts the bare records.
    size_t functionBytes = static_cast<size_t>(numFunctions) * sizeof(hxScriptFunction);
    for (int i = 0; i < numFunctions; i++) {
        functionBytes += static_cast<size_t>(StrHeapBytes(functionRecords[i].name)) + functionRecords[i].parmSizes.Allocated();
    }
    // Definitions, types and their heap, and the file names: what "Mem used" and "Allocated" share.
    size_t records = static_cast<size_t>(defs.Num()) * sizeof(hxVarDef) + static_cast<size_t>(types.Num()) * sizeof(hxTypeDef) +
                     strings;
    for (int i = 0; i < types.Num(); i++) records += static_cast<size_t>(types[i]->HeapBytes());
    const size_t statements = static_cast<size_t>(numStatements) * sizeof(hxStatement);

    m.stringBytes = static_cast<int32_t>(strings);
    m.statementBytes = static_cast<int32_t>(statements);
    m.functionBytes = static_cast<int32_t>(functionBytes);
    // The globals are counted at their full capacity here, whatever part of them is in use; the
    // "Variables" line of the statistics shows the used part.
    m.memUsed = static_cast<int32_t>(records + statements + static_cast<size_t>(numFunctions) * sizeof(hxScriptFunction) +
                                     MAX_GLOBALS);
    m.allocated = static_cast<int32_t>(functionBytes + records + sizeof(hxProgram));
    // The engine's report gets the widest sum: records, functions with their heap, statements,
    // globals, the program object and one thread.
    m.total = static_cast<int32_t>(records + functionBytes + statements + sizeof(hxProgram) + MAX_GLOBALS + sizeof(hxThread));
    return m;
}

void hxProgram::PrintCompileStats() const {
    const hxProgramMemory m = MemoryFigures();
    gameLocal.Printf("-------------- Compile stats ----------------\n");
    gameLocal.DeveloperPrintf("Files loaded:\n");
    for (int i = 0; i < fileNames.Num(); i++) gameLocal.DeveloperPrintf("   %s\n", fileNames[i].Text());
    gameLocal.Printf("\nMemory usage:\n");
    gameLocal.Printf("     Strings: %d, %d bytes\n", fileNames.Num(), m.stringBytes);
    gameLocal.Printf("  Statements: %d, %d bytes\n", numStatements, m.statementBytes);
    gameLocal.Printf("   Functions: %d, %d bytes\n", numFunctions, m.functionBytes);
    gameLocal.Printf("   Variables: %d bytes\n", globalBytes);
    gameLocal.Printf("    Mem used: %d bytes\n", m.memUsed);
    gameLocal.Printf(" Static data: %d bytes\n", static_cast<int>(sizeof(hxProgram)));
    gameLocal.Printf("   Allocated: %d bytes\n", m.allocated);
    gameLocal.Printf(" Thread size: %d bytes\n\n", static_cast<int>(sizeof(hxThread)));
}

int hxProgram::MemoryReport() const {
    // Whole kilobytes, rounded down: 2047 bytes report as 1. The figure is returned even when
    // there is no console to print it to.
    const int kilobytes = MemoryFigures().total / 1024;
    if (common != nullptr) common->Printf("Scripts         - %dK\n", kilobytes);
    return kilobytes;
}

void hxProgram::ListFunctionNames() const {
    gameLocal.Printf("Script States: \n");
    // The first record is left out of the list.
    for (int i = 1; i < numFunctions; i++) gameLocal.Printf("%s \n", functionRecords[i].Name());
}
