// The script program store: fixed tables of functions and statements, the type registry, the
// definitions with their name hash and scoped lookup, and the global variable area.
#include "matchmod/script/Program.h"

#include "framework/Common.h"
#include "framework/files/FileSystem.h"
#include "matchmod/entity/Entity.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/script/Compiler.h"
#include "matchmod/script/Event.h"

#include <cstdarg>
#include <cstring>
#include <new>

// The parmSizes list is emptied as well, so a record taken again by CreateFunction starts without
// the sizes of its former owner.
void hxScriptFunction::Clear() {
    name.SetEmpty();
    eventDef = nullptr;
    def = nullptr;
    type = nullptr;
    firstStatement = 0;
    numStatements = 0;
    parmBytes = 0;
    stackBytes = 0;
    fileIndex = 0;
    parmSizes.Clear();
}

// The two large tables and both global areas are allocated here once and never grow, so pointers
// into them hold until the destructor. Clear runs while constructed is still false, which makes it
// leave typePointer alone.
hxProgram::hxProgram() {
    fileNames.SetGranularity(16);
    types.SetGranularity(16);
    defNames.SetGranularity(16);
    defs.SetGranularity(16);
    globals = new (std::align_val_t(16)) uint8_t[MAX_GLOBALS];
    globalDefaults = new (std::align_val_t(16)) uint8_t[MAX_GLOBALS];
    functionRecords = new hxScriptFunction[MAX_FUNCS];
    // hxStatement has no member initializers, so these records start with indeterminate contents.
    // Nothing may read a record before AppendStatement has handed it out and its fields have been
    // written.
    statementRecords = new hxStatement[MAX_STATEMENTS];
    Clear();
    constructed = true;
}

hxProgram::~hxProgram() {
    // The basic types may be gone already when the game object goes at unload.
    constructed = false;
    Clear();
    delete[] statementRecords;
    delete[] functionRecords;
    // Memory from the aligned form of new has to be released with the same alignment. A plain
    // delete[] expression would pick the wrong deallocation function, so the operator is called
    // directly.
    operator delete[](globalDefaults, std::align_val_t(16));
    operator delete[](globals, std::align_val_t(16));
}

// A null or empty script name is accepted: the program then holds only the entries from
// BeginCompile, and those are frozen.
void hxProgram::Startup(const char* defaultScript) {
    gameLocal.Printf("Initializing scripts\n");
    hxThread::Restart();
    BeginCompile();
    if (defaultScript != nullptr && defaultScript[0] != '\0') {
        // Leaving before the freeze keeps the startupCounts at the 0 that Clear gave them, so a
        // later Restart goes back to an empty program.
        if (!CompileFile(defaultScript, true)) return;
    }
    FreezeStartupState();
}

void hxProgram::BeginCompile() {
    Clear();
    try {
        // Statement 0 is used up here so that no function body can start there. That lets
        // firstStatement == 0 mean "no body yet"; the first real body starts at 1 or later.
        hxStatement* first = AppendStatement();
        *first = hxStatement{};
        // Both return definitions carry the same name and are meant to be reached through their
        // pointers. The vector brings its three components along, so it gets number 0, the
        // components 1 to 3 and the string 4.
        returnValueDef = CreateDef(&typeVector, "<RETURN>", &defNamespace, false);
        returnStringDef = CreateDef(&typeString, "<RETURN>", &defNamespace, false);
        systemDef = CreateDef(&typeVoid, "sys", &defNamespace, true);
    } catch (const hxCompileError& error) {
        gameLocal.Error("%s", error.GetError());
    }
}

// For a source name already in fileNames the result is true without looking at text, so a changed
// text under the same name is not compiled.
bool hxProgram::CompileText(const char* source, const char* text, bool console, bool fatal) {
    // A file is compiled into the program once; every console line is new text under the one
    // source name "console".
    if (!console) {
        for (int i = 0; i < fileNames.Num(); i++) {
            if (fileNames[i] == source) return true;
        }
    }
    // The source keeps the game path it was given: the file names that statements, errors and
    // the disassembly show are the ones the file system reads.
    FileIndexOf(source);
    // CreateDef stamps this number on each definition, and the failure path finds the definitions
    // to delete by it. It has to rise before the compiler runs. The entries of BeginCompile carry
    // 0 and so are never taken back.
    compileGeneration++;

    // What the compile may take back when it fails.
    const int typesBefore = types.Num();
    const int functionsBefore = numFunctions;
    const int statementsBefore = numStatements;
    try {
        // The name is held by value, so the pointer given to the compiler stays good even if
        // fileNames grows and moves its strings.
        const hxStr fileName = fileNames[currentFileIndex];
        hxCompiler compiler(*this);
        compiler.CompileFile(text, fileName.Text(), console);
        // With the whole text compiled, a function declared in a namespace or an object type must
        // have a body by now, unless it stands for an event. The throw lands in the handler below,
        // so a missing body undoes the compile like any other error.
        for (int i = 0; i < defs.Num(); i++) {
            const hxVarDef* def = defs[i];
            if (def->Kind() != TYPE_FUNCTION || def->scope == nullptr) continue;
            const bool inSpace = def->scope->Kind() == TYPE_NAMESPACE || def->scope->TypeDef()->IsDerivedFrom(&typeObject);
            const hxScriptFunction* function = def->value.function;
            if (inSpace && function != nullptr && function->eventDef == nullptr && function->firstStatement == 0) {
                throw hxCompileError(FormatTemp("function %s was not defined\n", def->QualifiedName().Text()));
            }
        }
    } catch (const hxCompileError& error) {
        // Newest first: a definition goes before the scope it was made in, so no lookup of a
        // vector's components meets a scope already deleted.
        for (int i = defs.Num() - 1; i >= 0; i--) {
            // DeleteDef can remove a vector's components together with the vector, so the list may
            // shrink by more than one and i may lie past its end. The generation is read only
            // after that check.
            if (i < defs.Num() && defs[i]->compileGeneration == compileGeneration) DeleteDef(defs[i], defs[i]->scope);
        }
        // The counts are rolled back only after the definitions are gone. The two file name
        // members are left as they are.
        DropAfter(typesBefore, functionsBefore, statementsBefore);
        if (console) {
            gameLocal.Printf("%s\n", error.GetError());
            return false;
        }
        if (fatal) {
            gameLocal.Error("%s\n", error.GetError());
            return false;
        }
        gameLocal.Printf("%s\n", error.GetError());
        return false;
    }
    if (!console) PrintCompileStats();
    return true;
}

void hxProgram::DropAfter(int typeCount, int functionCount, int statementCount) {
    // Types and function records of a failed compile would point at definitions just deleted;
    // older object types lose the methods the compile gave them.
    for (int i = 0; i < typeCount; i++) types[i]->DropFunctionsFrom(functionRecords + functionCount,
                                                                  functionRecords + numFunctions);
    for (int i = types.Num() - 1; i >= typeCount; i--) delete types[i];
    types.SetNum(typeCount);
    // typePointer is shared by all pointer uses and may still refer to a type deleted just above.
    typePointer.SetPointerType(nullptr);
    for (int i = functionCount; i < numFunctions; i++) functionRecords[i].Clear();
    numFunctions = functionCount;
    numStatements = statementCount;
    // The freed statement slots will be filled with other code, so the edit count has to move even
    // though no record was written.
    statementEdits++;
}

bool hxProgram::CompileFile(const char* fileName, bool fatal) {
    void* buffer = nullptr;
    // Without a file system the length becomes -1 and takes the same path as a file that could not
    // be read.
    const int length = fileSystem != nullptr ? fileSystem->ReadFile(fileName, &buffer, nullptr) : -1;
    if (length < 0 || buffer == nullptr) {
        gameLocal.Error("Couldn't load %s\n", fileName);
        return false;
    }
    // The text ends at its length even when the buffer holds no terminator.
    const hxStr text(hxStr(static_cast<const char*>(buffer)).Substring(0, length));
    // text has its own copy of the characters, so the buffer can go back before the compile,
    // whatever way that ends.
    fileSystem->FreeFile(buffer);
    const bool compiled = CompileText(fileName, text.Text(), false, fatal);
    // The disassembly is written after a failed compile too; it then shows the program as it
    // stands once the failed code has been taken back.
    if (g_disasm.BoolValue()) WriteDisassembly();
    if (compiled) return true;
    if (fatal) {
        gameLocal.Error("Compile failed in file %s.", fileName);
    } else {
        gameLocal.Warning("Compile failed in file %s.", fileName);
    }
    return false;
}

// The function name doubles as the source name. A second call with the same name therefore
// compiles nothing and returns the function that the first text defined.
hxScriptFunction* hxProgram::CompileNamedFunction(const char* functionName, const char* text) {
    const bool compiled = CompileText(functionName, text, false, true);
    if (g_disasm.BoolValue()) WriteDisassembly();
    if (!compiled) {
        gameLocal.Error("Compile failed.");
        return nullptr;
    }
    return FindFunction(functionName);
}

// Restart cuts each table back to these counts, so this has to run after the last start-up
// definition is made. The globals are copied with the values they hold at this moment, and only up
// to globalBytes.
void hxProgram::FreezeStartupState() {
    startupCounts[0] = numFunctions;
    startupCounts[1] = numStatements;
    startupCounts[2] = types.Num();
    startupCounts[3] = defs.Num();
    startupCounts[4] = fileNames.Num();
    numGlobalDefaults = globalBytes;
    std::memcpy(globalDefaults, globals, static_cast<size_t>(globalBytes));
}

void hxProgram::Restart() {
    hxThread::Restart();
    for (int i = types.Num() - 1; i >= startupCounts[2]; i--) delete types[i];
    types.SetNum(startupCounts[2]);
    typePointer.SetPointerType(nullptr);
    // Only the tail of the list is cut, so the remaining definitions keep number equal to their
    // index. defNames and nameHash are not rewound; names added since start-up keep their entries.
    for (int i = defs.Num() - 1; i >= startupCounts[3]; i--) delete defs[i];
    defs.SetNum(startupCounts[3]);
    for (int i = startupCounts[0]; i < numFunctions; i++) functionRecords[i].Clear();
    // Start-up types hold only start-up methods again.
    for (int i = 0; i < types.Num(); i++) {
        // The upper end is the function count before the reset, so this loop has to come before
        // numFunctions is set back.
        types[i]->DropFunctionsFrom(functionRecords + startupCounts[0], functionRecords + numFunctions);
    }
    numFunctions = startupCounts[0];
    numStatements = startupCounts[1];
    statementEdits++;
    fileNames.SetNum(startupCounts[4]);
    // FileIndexOf answers from currentFileName without a search. Left set, it could return the
    // index of a name just cut from the list.
    currentFileName.SetEmpty();
    globalBytes = numGlobalDefaults;
    // Bytes above numGlobalDefaults keep their old contents; CreateDef zeroes each global's bytes
    // when it hands them out again.
    std::memcpy(globals, globalDefaults, static_cast<size_t>(numGlobalDefaults));
}

void hxProgram::Clear() {
    // Entities that outlive the program (players through a map change) would keep script
    // objects of types about to go: they lose them first.
    if (this == &gameLocal.program) {
        for (hxEntity* entity = gameLocal.spawnedEntities.First(); entity != nullptr;
             entity = entity->spawnNode.NextOwner()) {
            entity->FreeScriptObject();
        }
    }
    // Deleting from the newest keeps the numbers of the rest as they are.
    for (int i = defs.Num() - 1; i >= 0; i--) delete defs[i];
    defs.Clear();
    for (int i = 0; i < defNames.Num(); i++) delete defNames[i];
    defNames.Clear();
    nameHash.Free();

    returnValueDef = nullptr;
    returnStringDef = nullptr;
    systemDef = nullptr;

    for (int i = 0; i < types.Num(); i++) delete types[i];
    types.Clear();
    // The compiler points the one pointer type at the field it last addressed. (The program of
    // the game object is built before the basic types exist: it has nothing to reset then.)
    if (constructed) typePointer.SetPointerType(nullptr);

    currentFileIndex = 0;
    globalBytes = 0;
    std::memset(globals, 0, MAX_GLOBALS);

    // Records at numFunctions and above are not in use, so clearing up to the count is enough. The
    // count itself may be reset only after this loop.
    for (int i = 0; i < numFunctions; i++) functionRecords[i].Clear();
    // The defaults belong to the definitions just cleared: a restart after a failed start-up
    // must not copy the old program's globals back over a store with no definitions.
    numGlobalDefaults = 0;
    currentFileName.SetEmpty();
    fileNames.Clear();
    numStatements = 0;
    statementEdits++;
    numFunctions = 0;
    for (int32_t& count : startupCounts) count = 0;
    compileGeneration = 0;
}

// Every field is set again because the slot may have served an earlier function. stackBytes starts
// at 0 and grows as CreateDef places parameters and locals in the function's scope. def must have
// a function type and a name already, since both are copied from it.
hxScriptFunction* hxProgram::CreateFunction(hxVarDef* def) {
    if (numFunctions >= MAX_FUNCS) {
        throw hxCompileError(FormatTemp("Exceeded maximum allowed number of functions (%d)", MAX_FUNCS));
    }
    hxScriptFunction* function = &functionRecords[numFunctions++];
    function->eventDef = nullptr;
    function->def = def;
    function->type = def->TypeDef();
    function->firstStatement = 0;
    function->numStatements = 0;
    function->parmBytes = 0;
    function->stackBytes = 0;
    function->fileIndex = currentFileIndex;
    function->parmSizes.Clear();
    function->parmSizes.SetGranularity(1);
    function->name = def->QualifiedName();
    def->BindFunction(function);
    return function;
}

// The record returned may hold a statement from before a rollback, so the caller has to fill every
// field. The table never moves, which keeps the pointer valid while more statements are added.
hxStatement* hxProgram::AppendStatement() {
    if (numStatements >= MAX_STATEMENTS) {
        throw hxCompileError(FormatTemp("Exceeded maximum allowed number of statements (%d)", MAX_STATEMENTS));
    }
    statementEdits++;
    return &statementRecords[numStatements++];
}

namespace {

// An OS path starts at a root or a drive; game paths and source names such as "console" do not.
bool IsOSPath(const char* name) {
    // The test for an empty name comes before name[1] is read, because an empty string ends at its
    // first byte. "C:\\x" and "/x" count as OS paths, "script/x" does not.
    return name[0] == '/' || name[0] == '\\' || (name[0] != '\0' && name[1] == ':');
}

}  // namespace

int hxProgram::FileIndexOf(const char* sourceName) {
    // The comparison uses the name as the caller last gave it, not the converted path, so repeated
    // calls for one file skip both the conversion and the search.
    if (currentFileName == sourceName) return currentFileIndex;
    const char* relative =
        fileSystem != nullptr && IsOSPath(sourceName) ? fileSystem->OSPathToRelativePath(sourceName) : nullptr;
    // An OS path that the file system cannot turn into a game path is kept as given, so each
    // source gets some entry in the list.
    const hxStr path = relative != nullptr && relative[0] != '\0' ? relative : sourceName;
    int index = -1;
    for (int i = 0; i < fileNames.Num(); i++) {
        if (fileNames[i] == path) {
            index = i;
            break;
        }
    }
    if (index < 0) index = fileNames.Append(path);
    currentFileIndex = index;
    currentFileName = sourceName;
    return index;
}

// For "ns::name" the first pass finds the colons at 2, looks up "ns" and moves position to 4,
// leaving "name" for the final lookup.
hxScriptFunction* hxProgram::FindFunction(const char* name) const {
    const hxVarDef* scope = &defNamespace;
    const hxStr full(name);
    int position = 0;
    for (;;) {
        const int colons = full.FindText("::", true, position);
        if (colons < 0) break;
        const hxStr part = full.Substring(position, colons - position);
        const hxVarDef* found = LookupDef(nullptr, part.Text(), scope);
        if (found == nullptr) return nullptr;
        scope = found;
        position = colons + 2;
        // Prefixes are followed only through namespaces. After any other kind of definition, such
        // as an object type, the whole remainder is taken as one name within it.
        if (found->Kind() != TYPE_NAMESPACE) break;
    }
    const hxStr rest = full.Substring(position, full.Length() - position);
    const hxVarDef* def = LookupDef(nullptr, rest.Text(), scope);
    if (def == nullptr || def->Kind() != TYPE_FUNCTION || def->value.function == nullptr) return nullptr;
    if (def->value.function->eventDef != nullptr) return nullptr;
    return def->value.function;
}

// The first definition found on the way up decides: if it is not a function the result is null,
// even when a superclass has a function of that name. objectType must lead up to the object type
// through its superclasses, because a missing name ends the loop only at defObject.
hxScriptFunction* hxProgram::FindFunction(const char* name, const hxTypeDef* objectType) const {
    const hxTypeDef* type = objectType;
    const hxVarDef* scope = type->Definition();
    while (scope != &defObject) {
        const hxVarDef* def = LookupDef(nullptr, name, scope);
        if (def != nullptr) return def->Kind() == TYPE_FUNCTION ? def->value.function : nullptr;
        type = type->SuperClass();
        scope = type->Definition();
    }
    return nullptr;
}

// The program owns the type from here on; it is deleted by Clear, by Restart when newer than
// start-up, or by DropAfter when its compile fails.
hxTypeDef* hxProgram::CreateType(hxTypeKind kind, hxVarDef* def, const char* name, int size, hxTypeDef* auxiliaryType) {
    hxTypeDef* type = new hxTypeDef(kind, def, name, size, auxiliaryType);
    types.Append(type);
    return type;
}

hxTypeDef* hxProgram::CreateType(const hxTypeDef& templateType) {
    hxTypeDef* type = new hxTypeDef(templateType);
    types.Append(type);
    return type;
}

hxTypeDef* hxProgram::InternType(const hxTypeDef& templateType, bool create) {
    for (int i = types.Num() - 1; i >= 0; i--) {
        // Structural equality is not enough to share a type: two types built alike under different
        // names stay separate.
        if (types[i]->EqualsType(templateType) && std::strcmp(types[i]->Name(), templateType.Name()) == 0) {
            return types[i];
        }
    }
    return create ? CreateType(templateType) : nullptr;
}

hxTypeDef* hxProgram::TypeNamed(const char* name) const {
    for (int i = types.Num() - 1; i >= 0; i--) {
        if (std::strcmp(types[i]->Name(), name) == 0) return types[i];
    }
    return nullptr;
}

uint32_t hxProgram::NameKey(const char* name) {
    uint32_t key = 0;
    for (uint32_t k = 0; name[k] != '\0'; k++) {
        // The position weight makes the order of letters count: "ab" gives 119 * 97 + 120 * 98 =
        // 23303, "ba" gives 23302. The cast to signed char gives bytes above 127 the same value
        // whether or not the platform's char is signed, and the unsigned sum may wrap.
        key += (k + 119u) * static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(name[k])));
    }
    return key;
}

hxVarDef* hxProgram::DefsNamed(const char* name) const {
    const int key = static_cast<int>(NameKey(name));
    // Different names can share a key, so the hash only narrows the search and the string
    // comparison decides.
    const int index = nameHash.FindFirst(key, [&](int i) { return std::strcmp(defNames[i]->Name(), name) == 0; });
    return index >= 0 ? defNames[index]->Defs() : nullptr;
}

void hxProgram::LinkDefName(hxVarDef* def, const char* name) {
    const int key = static_cast<int>(NameKey(name));
    int index = nameHash.FindFirst(key, [&](int i) { return std::strcmp(defNames[i]->Name(), name) == 0; });
    if (index < 0) {
        index = defNames.Append(new hxDefName(name));
        nameHash.Add(key, index);
    }
    defNames[index]->LinkDef(def);
}

// A definition in a namespace is visible from scopes nested in it and competes by distance; any
// other definition is visible only when scope is exactly its own. With candidates at distances 3
// and 2, the one at 2 is returned.
hxVarDef* hxProgram::LookupDef(const hxTypeDef* type, const char* name, const hxVarDef* scope) const {
    hxVarDef* best = nullptr;
    int bestDistance = 0;
    for (hxVarDef* def = DefsNamed(name); def != nullptr; def = def->NextSameName()) {
        int distance;
        if (def->scope != nullptr && def->scope->Kind() == TYPE_NAMESPACE) {
            if (scope == nullptr) continue;
            distance = def->ScopeDistance(scope);
            // A distance of 0 means that the definition cannot be seen from scope.
            if (distance == 0) continue;
        } else {
            if (def->scope != scope) continue;
            distance = 1;
        }
        if (best == nullptr || distance < bestDistance) {
            best = def;
            bestDistance = distance;
            // Nothing is nearer than the scope itself, and the newest of equals wins.
            if (distance == 1) break;
        }
    }
    // The type is compared only for the nearest match. A definition of the right type further out
    // does not help, and the mismatch is thrown as a compile error rather than returned as null.
    if (best != nullptr && type != nullptr && best->TypeDef() != type) {
        throw hxCompileError(FormatTemp("Type mismatch on redeclaration of %s", name));
    }
    return best;
}

// Where the value lives follows from the scope: an offset into the object for object types, an
// offset into the stack frame for functions, and a place in the global area otherwise. The
// definition enters defs and the name table before its storage is set, so one that fails below is
// still found and deleted by the rollback.
hxVarDef* hxProgram::CreateDef(hxTypeDef* type, const char* name, hxVarDef* scope, bool constant) {
    hxVarDef* def = new hxVarDef(type);
    def->scope = scope;
    def->useCount = 1;
    def->number = defs.Append(def);
    def->compileGeneration = compileGeneration;
    LinkDefName(def, name);

    const hxTypeDef* scopeType = scope != nullptr ? scope->TypeDef() : nullptr;
    const bool inObject = scopeType != nullptr && scopeType->IsDerivedFrom(&typeObject);
    const bool isVector = type->Kind() == TYPE_VECTOR || (type->Kind() == TYPE_FIELD && type->FieldType() == &typeVector);
    if (isVector) {
        // The result temporary takes a single stack slot and gets no component definitions. The
        // scope must be a function here, since its record is used without a check.
        if (std::strcmp(name, "<RESULT>") == 0) {
            hxScriptFunction* function = scope->value.function;
            def->value.offset = function->stackBytes;
            def->storage = DEF_STACK;
            function->stackBytes += type->Size();
            return def;
        }
        char component[256];
        if (inObject) {
            hxTypeDef floatField(TYPE_FIELD, nullptr, "float field", 0, &typeFloat);
            hxTypeDef* fieldType = InternType(floatField, true);
            // The field starts at the present size of the object type, which is not enlarged here;
            // the caller has to do that before the next field is made.
            def->value.offset = scopeType->Size();
            static const char* const formats[3] = {"%s_x", "%s_y", "%s_z"};
            for (int i = 0; i < 3; i++) {
                hxStr::snPrintf(component, sizeof(component), formats[i], name);
                hxVarDef* c = CreateDef(fieldType, component, scope, constant);
                // The recursive call gave all three components the same offset, the object's size,
                // so each is corrected here. With a size of 20 they end up at 20, 24 and 28.
                c->value.offset = def->value.offset + 4 * i;
            }
        } else {
            hxStr::snPrintf(component, sizeof(component), "%s_x", name);
            // The components claim the storage and the vector takes over the place of x, so they
            // must be made in the order x, y, z with nothing between them. In a function with
            // stackBytes at 8 they get 8, 12 and 16, and the vector also refers to 8.
            hxVarDef* x = CreateDef(&typeFloat, component, scope, constant);
            hxStr::snPrintf(component, sizeof(component), "%s_y", name);
            CreateDef(&typeFloat, component, scope, constant);
            hxStr::snPrintf(component, sizeof(component), "%s_z", name);
            CreateDef(&typeFloat, component, scope, constant);
            def->value = x->value;
            def->storage = x->storage;
        }
        return def;
    }
    if (inObject) {
        def->value.offset = scopeType->Size();
    } else if (scopeType != nullptr && scopeType->Kind() == TYPE_FUNCTION) {
        hxScriptFunction* function = scope->value.function;
        def->value.offset = function->stackBytes;
        def->storage = DEF_STACK;
        // A variable of an object type takes the size of the base object type, however many fields
        // its own type has.
        function->stackBytes += type->IsDerivedFrom(&typeObject) ? typeObject.Size() : type->Size();
    } else {
        const int size = type->Size();
        // With 589820 bytes in use, a 12-byte variable exceeds the 4 that are left. The count then
        // becomes 589832, the space left is -8, and even a 4-byte variable fails.
        if (size > MAX_GLOBALS - globalBytes) {
            // The count keeps its growth, so later globals fail too until the next clear.
            if (globalBytes <= MAX_GLOBALS) globalBytes += size;
            def->value.bytes = nullptr;
            throw hxCompileError(FormatTemp("Exceeded global memory size (%d bytes)", MAX_GLOBALS));
        }
        def->value.bytes = globals + globalBytes;
        std::memset(globals + globalBytes, 0, static_cast<size_t>(size));
        globalBytes += size;
    }
    return def;
}

void hxProgram::DeleteDef(hxVarDef* def, const hxVarDef* scope) {
    if (def->Kind() == TYPE_VECTOR) {
        static const char* const formats[3] = {"%s_x", "%s_y", "%s_z"};
        char component[256];
        for (const char* format : formats) {
            hxStr::snPrintf(component, sizeof(component), format, def->Name());
            // The lookup may find nothing, as for a result temporary without components or when
            // the components were deleted first.
            hxVarDef* c = LookupDef(nullptr, component, scope);
            if (c != nullptr) DeleteDef(c, scope);
        }
    }
    // The number is read only after the components are gone, because each removal shifts the later
    // definitions and renumbers them.
    const int number = def->number;
    defs.RemoveIndex(number);
    // Each definition's number must equal its index in defs, so everything behind the gap moves
    // down by one.
    for (int i = number; i < defs.Num(); i++) defs[i]->number = i;
    delete def;
}

hxVarDef* hxProgram::ReuseTemporaryDef(hxTypeDef* type, const char* name, hxVarDef* scope, const hxVarDef* a,
                                       const hxVarDef* b) {
    for (hxVarDef* def = DefsNamed(name); def != nullptr; def = def->NextSameName()) {
        // The operands a and b are passed over so that the result of a statement does not share
        // storage with a value the statement still reads.
        if (def == a || def == b) continue;
        if (def->TypeDef() != type || def->scope != scope) continue;
        if (def->useCount <= 1) continue;
        return def;
    }
    return CreateDef(type, name, scope, false);
}

void hxProgram::SetEntity(const char* name, const hxEntity* entity) {
    char varName[MAX_SCRIPT_STRING_LEN + 2];
    hxStr::snPrintf(varName, sizeof(varName), "$%s", name);
    hxVarDef* def = LookupDef(&typeEntity, varName, &defNamespace);
    // Entities are stored as their number plus one, which leaves 0 for none: entity 0 is written
    // as 1. A name the scripts never declared is ignored.
    if (def != nullptr && def->storage != DEF_STACK) def->WriteInt(entity != nullptr ? entity->entityNumber + 1 : 0);
}

void hxProgram::SetReturnedEntity(const hxEntity* entity) {
    // The entity goes into the first bytes of the vector return value, so it replaces whatever was
    // returned there before.
    if (returnValueDef != nullptr) returnValueDef->WriteInt(entity != nullptr ? entity->entityNumber + 1 : 0);
}

hxEntity* hxProgram::ReturnedEntity() const {
    if (returnValueDef == nullptr) return nullptr;
    const int32_t number = returnValueDef->ReadInt();
    // Valid values run from 1 to MAX_GENTITIES inclusive, which maps to slots 0 to MAX_GENTITIES -
    // 1. The check is needed because the same bytes may hold a returned float or vector.
    if (number <= 0 || number > MAX_GENTITIES) return nullptr;
    return gameLocal.entities[number - 1];
}
