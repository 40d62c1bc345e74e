// hxDeclManager, hxDecl and hxDeclBase: the declaration manager and its declarations as both
// deliverables reach them. The order of the virtual operations declared here is the order of the
// engine's interface and part of the module contract.
#pragma once

#include "baselib/text/Str.h"

#include <cstdint>

class hxCmdArgs;
class hxFile;
class hxLexer;
class hxMaterial;
class hxSoundShader;
class hxDeclTable;
class hxDeclSkin;
class wzDeclMatType;
class wzDeclLipSync;
class wzDeclPlayback;
class wzDeclEffect;
struct wzPlaybackFrame;

enum hxDeclState {
    DECL_STATE_UNPARSED = 0,
    DECL_STATE_DEFAULTED = 1,
    DECL_STATE_PARSED = 2,
};

// Type numbers; 32 slots, and DECL_MAX_TYPES means no type wherever a type is searched.
enum hxDeclType {
    DECL_TABLE = 0,
    DECL_MATERIAL = 1,
    DECL_SKIN = 2,
    DECL_SOUND = 3,
    DECL_ENTITYDEF = 4,
    DECL_MODELDEF = 5,
    DECL_MATERIALTYPE = 6,
    DECL_LIPSYNC = 7,
    DECL_PLAYBACK = 8,
    DECL_EFFECT = 9,
    DECL_CAMERADEF = 10,
    DECL_AF = 11,
    DECL_PDA = 12,
    DECL_VIDEO = 13,
    DECL_AUDIO = 14,
    DECL_EMAIL = 15,
    DECL_MODELEXPORT = 16,
    DECL_MAPDEF = 17,
    DECL_PLAYERMODEL = 18,
    DECL_MAX_TYPES = 32,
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
    // buffer holds GetTextLength() + 1 bytes; the text is always terminated.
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
// engine owns the base, so destroying the declaration releases nothing. Types may append
// virtual operations after these.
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

    // Plain conveniences over the base; not part of the virtual table.
    const char* GetName() const { return base->GetName(); }
    int GetType() const { return base->GetType(); }
    hxDeclState GetState() const { return base->GetState(); }
    bool IsImplicit() const { return base->IsImplicit(); }
    bool IsValid() const { return base->IsValid(); }
    void Invalidate() { base->Invalidate(); }
    void EnsureParsed() { base->EnsureParsed(); }
    int Index() const { return base->Index(); }
    int GetLineNumber() const { return base->GetLineNumber(); }
    const char* GetFileName() const { return base->GetFileName(); }
    void GetText(char* buffer) const { base->GetText(buffer); }
    int GetTextLength() const { return base->GetTextLength(); }
    void SetText(const char* text) { base->SetText(text); }
    void MakeDefault() { base->MakeDefault(); }
    bool WasEverReferenced() const { return base->WasEverReferenced(); }
};

// Makes a typed declaration for a registered type; the manager attaches its base afterwards.
typedef hxDecl* (*hxDeclAllocator)();

// The allocator of declarations that are never parsed (the "export" type).
inline hxDecl* NewPlainDecl() { return new hxDecl; }

class hxDeclManager {
public:
    virtual ~hxDeclManager() = default;

    virtual void SetInsideLevelLoad(bool inside) = 0;
    virtual bool IsInsideLevelLoad() const = 0;
    virtual void Init() = 0;
    virtual void Shutdown() = 0;
    // Reads again the declaration files that changed on disk, or all of them when forced.
    virtual void Reload(bool force) = 0;
    virtual void StartLevelLoad() = 0;
    virtual void EndLevelLoad() = 0;
    // A type number already registered, or one outside 0-31, is refused with a developer warning.
    virtual void RegisterDeclType(const char* typeName, int type, hxDeclAllocator allocator) = 0;
    virtual void OpenSingleDeclFile() = 0;
    virtual void CloseSingleDeclFile() = 0;
    virtual void LoadSingleDeclFile() = 0;
    virtual void WriteSingleDeclFile() = 0;
    virtual void FlushDecls() = 0;
    virtual void RegisterDeclFolder(const char* folder, const char* extension, int defaultType,
                                    bool checkFileName, bool noSubfolders) = 0;
    // Checksum of the texts of the file-loaded declarations, as servers and clients compare it.
    virtual uint32_t GetChecksum() const = 0;
    virtual int GetNumDeclTypes() const = 0;
    virtual const char* GetDeclNameFromType(int type) const = 0;
    // DECL_MAX_TYPES when no registered type has that name.
    virtual int GetDeclTypeFromName(const char* typeName) const = 0;
    // Parses on first use and marks the declaration referenced; makeDefault makes a missing one.
    virtual hxDecl* FindType(int type, const char* name, bool makeDefault = true, bool noCaching = false) = 0;
    virtual hxDecl* FindDeclWithoutParsing(int type, const char* name, bool makeDefault = true) = 0;
    virtual void ReloadFile(const char* fileName, bool force) = 0;
    // The declarations of a type in index order; forceParse parses an unparsed one first.
    virtual int GetNumDecls(int type) = 0;
    virtual hxDecl* DeclByIndex(int type, int index, bool forceParse = true) = 0;
    // Console listing of the declarations of a type, and print of one of them.
    virtual void ListType(const hxCmdArgs& args, int type) = 0;
    virtual void PrintType(const hxCmdArgs& args, int type) = 0;
    virtual hxDecl* CreateNewDecl(int type, const char* name, const char* fileName) = 0;
    virtual bool RenameDecl(int type, const char* oldName, const char* newName) = 0;
    virtual void LogMediaUsage(const char* fmt, ...) __attribute__((format(printf, 2, 3))) = 0;
    virtual void WriteTouchCommands(hxFile* file) = 0;
    virtual void LoadGuides() = 0;
    virtual void FreeGuides() = 0;
    virtual bool ExpandGuide(const hxStr& declName, hxLexer& source, hxStr& out) = 0;
    virtual bool ExpandInlineGuides(const hxStr& declName, hxStr& text) = 0;

    // With makeDefault a missing declaration is created and parses as the type's default.
    virtual const hxMaterial* FindMaterial(const char* name, bool makeDefault = true) = 0;
    virtual const hxDeclTable* FindTable(const char* name, bool makeDefault = true) = 0;
    virtual const hxDeclSkin* FindSkin(const char* name, bool makeDefault = true) = 0;
    virtual const hxSoundShader* FindSound(const char* name, bool makeDefault = true) = 0;
    virtual const wzDeclMatType* FindMaterialType(const char* name, bool makeDefault = true) = 0;
    virtual const wzDeclLipSync* FindLipSync(const char* name, bool makeDefault = true) = 0;
    virtual const wzDeclPlayback* FindPlayback(const char* name, bool makeDefault = true) = 0;
    virtual const wzDeclEffect* FindEffect(const char* name, bool makeDefault = true) = 0;

    virtual const hxMaterial* MaterialByIndex(int index, bool forceParse = true) = 0;
    virtual const hxDeclTable* TableByIndex(int index, bool forceParse = true) = 0;
    virtual const hxDeclSkin* SkinByIndex(int index, bool forceParse = true) = 0;
    virtual const hxSoundShader* SoundByIndex(int index, bool forceParse = true) = 0;
    virtual const wzDeclMatType* MaterialTypeByIndex(int index, bool forceParse = true) = 0;
    virtual const wzDeclLipSync* LipSyncByIndex(int index, bool forceParse = true) = 0;
    virtual const wzDeclPlayback* PlaybackByIndex(int index, bool forceParse = true) = 0;
    virtual const wzDeclEffect* EffectByIndex(int index, bool forceParse = true) = 0;

    // Recording into and replaying from a playback declaration; times in milliseconds.
    virtual void StartPlaybackRecord(wzDeclPlayback* playback) = 0;
    virtual bool SetPlaybackData(wzDeclPlayback* playback, int now, int control, wzPlaybackFrame* frame) = 0;
    virtual bool GetPlaybackData(wzDeclPlayback* playback, int control, int now, int last,
                                 wzPlaybackFrame* frame) = 0;
    virtual bool FinishPlayback(wzDeclPlayback* playback) = 0;

    // base followed by the first free number 1-1023, "*unknown*" when every one is taken.
    virtual hxStr MakeUniqueName(int type, const char* base) = 0;
    // The type's name, null for a number no type holds: a question that may be asked of any number.
    virtual const char* TypeNameByIndex(int type) const = 0;
    virtual int PrintMemorySummary() = 0;
    virtual void RemoveDeclFile(const char* fileName) = 0;
    virtual bool TestDecl(int type, int index, hxStr& report) = 0;
    // A declaration in no list, for scratch parses; the caller deletes the base and the decl.
    virtual hxDecl* AllocateDecl(int type) = 0;
};

// The engine's manager; in the game module the pointer copied from the engine's import record.
extern hxDeclManager* declManager;
