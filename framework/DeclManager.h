// hxDeclManager, hxDecl and hxDeclBase: the declaration manager and its declarations as the
// game module reaches them. The interface grows in place; the order of the virtual operations
// declared here is the order of the engine's interface and part of the module contract.
#pragma once

class hxCmdArgs;
class hxMaterial;
class hxStr;

enum hxDeclState {
    DECL_STATE_UNPARSED = 0,
    DECL_STATE_DEFAULTED = 1,
    DECL_STATE_PARSED = 2,
};

// The engine's bookkeeping object behind every typed declaration.
class hxDeclBase {
public:
    virtual ~hxDeclBase() = default;
    virtual const char* GetName() const = 0;
    virtual int GetType() const = 0;
    virtual hxDeclState GetState() const = 0;
    virtual bool IsImplicit() const = 0;
    virtual bool IsValid() const = 0;
    virtual void Invalidate() = 0;
    virtual void Reload() = 0;
    virtual void EnsureParsed() = 0;
    virtual int Index() const = 0;
    virtual int GetLineNumber() const = 0;
    virtual const char* GetFileName() const = 0;
    virtual void GetText(char* buffer) const = 0;
    virtual int GetTextLength() const = 0;
    virtual int GetCompressedLength() const = 0;
    virtual void SetText(const char* text) = 0;
    virtual bool SaveToSourceFile() = 0;
    virtual bool IsSourceModified() const = 0;
    virtual void MakeDefault() = 0;
    virtual bool WasEverReferenced() const = 0;
    virtual bool MarkReferenced() = 0;
    virtual bool GenerateDefaultText() = 0;
    virtual const char* DefaultDefinition() const = 0;
    virtual bool Parse(const char* text, int textLength, bool noCaching) = 0;
    virtual void FreeData() = 0;
    virtual int Size() const = 0;
    virtual void List() const = 0;
    virtual void Print() const = 0;
    virtual bool RebuildText() = 0;
    virtual bool TestText(const char* text, int textLength, hxStr& report) = 0;
};

// The typed declaration. Each operation forwards to the base that the manager attaches; the
// engine owns the base, so destroying the declaration releases nothing.
class hxDecl {
public:
    hxDeclBase* base = nullptr;

    virtual ~hxDecl() {}
    virtual bool GenerateDefaultText() { return base->GenerateDefaultText(); }
    virtual const char* DefaultDefinition() const { return base->DefaultDefinition(); }
    virtual bool Parse(const char* text, int textLength, bool noCaching) {
        return base->Parse(text, textLength, noCaching);
    }
    virtual void FreeData() { base->FreeData(); }
    virtual int Size() const { return base->Size(); }
    virtual void List() const { base->List(); }
    virtual void Print() const { base->Print(); }
    virtual bool RebuildText() { return base->RebuildText(); }
    virtual bool MarkReferenced() { return base->MarkReferenced(); }
    virtual bool TestText(const char* text, int textLength, hxStr& report) {
        return base->TestText(text, textLength, report);
    }
};

// Makes a typed declaration for a registered type; the manager attaches its base afterwards.
typedef hxDecl* (*hxDeclAllocator)();

// The allocator of declarations that are never parsed (the "export" type).
inline hxDecl* NewPlainDecl() { return new hxDecl; }

class hxDeclManager {
public:
    virtual ~hxDeclManager() = default;

    // A type number already registered is refused with a developer warning.
    virtual void RegisterDeclType(const char* typeName, int type, hxDeclAllocator allocator) = 0;
    // The declarations of a type in index order; forceParse parses an unparsed one first.
    virtual int GetNumDecls(int type) = 0;
    virtual hxDecl* DeclByIndex(int type, int index, bool forceParse) = 0;
    // Console listing of the declarations of a type, and print of one of them.
    virtual void ListType(const hxCmdArgs& args, int declType) = 0;
    virtual void PrintType(const hxCmdArgs& args, int declType) = 0;
    // With makeDefault a missing material is created as a default one.
    virtual const hxMaterial* FindMaterial(const char* name, bool makeDefault = true) = 0;
};

// The module's game-wide pointer, copied from the engine's import record by GetGameAPI.
extern hxDeclManager* declManager;
