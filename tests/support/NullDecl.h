// Declaration doubles that answer every call with nothing: tests override what they look at.
#pragma once

#include "framework/decl/DeclManager.h"

// Two bases for declaration doubles, one for a single declaration's bookkeeping and one for the
// manager. Neither holds data, so calls that load, parse or change something have no effect on
// later answers. Look-ups return null, counts return zero and texts are empty; a double overrides
// the calls its test depends on and inherits the rest.
class hxNullDeclBase : public hxDeclBase {
public:
    const char* GetName() const override { return ""; }
    int GetType() const override { return 0; }
    // Stays unparsed even after EnsureParsed or Parse, so code that waits for another state needs
    // an override.
    hxDeclState GetState() const override { return DECL_STATE_UNPARSED; }
    bool IsImplicit() const override { return false; }
    // The one query here that answers true.
    bool IsValid() const override { return true; }
    void Invalidate() override {}
    void Reload() override {}
    void EnsureParsed() override {}
    int Index() const override { return 0; }
    int GetLineNumber() const override { return 0; }
    const char* GetFileName() const override { return ""; }
    // Writes the terminator, so the caller gets a proper empty string, in step with GetTextLength
    // returning 0. The buffer must hold at least one byte for it, beyond the reported length.
    void GetText(char* buffer) const override { buffer[0] = '\0'; }
    int GetTextLength() const override { return 0; }
    int GetCompressedLength() const override { return 0; }
    void SetText(const char*) override {}
    bool SaveToSourceFile() override { return false; }
    bool IsSourceModified() const override { return false; }
    void MakeDefault() override {}
    bool WasEverReferenced() const override { return false; }
    bool MarkReferenced() override { return false; }
    bool GenerateDefaultText() override { return false; }
    const char* DefaultDefinition() const override { return ""; }
    bool Parse(const char*, int, bool) override { return false; }
    void FreeData() override {}
    int Size() const override { return 0; }
    void List() const override {}
    void Print() const override {}
    bool RebuildText() override { return false; }
    // Fails without putting a reason into the string.
    bool TestText(const char*, int, hxStr&) override { return false; }
};

// The look-ups do not call one another. Overriding FindType alone leaves FindSound, FindMaterial
// and the other typed finders returning null, and overriding DeclByIndex does not change
// SoundByIndex. A double must override each entry point that the code under test uses.
class hxNullDeclManager : public hxDeclManager {
public:
    void SetInsideLevelLoad(bool) override {}
    // Remains false between StartLevelLoad and EndLevelLoad, and after SetInsideLevelLoad(true).
    bool IsInsideLevelLoad() const override { return false; }
    void Init() override {}
    void Shutdown() override {}
    void Reload(bool) override {}
    void StartLevelLoad() override {}
    void EndLevelLoad() override {}
    void RegisterDeclType(const char*, int, hxDeclAllocator) override {}
    void OpenSingleDeclFile() override {}
    void CloseSingleDeclFile() override {}
    void LoadSingleDeclFile() override {}
    void WriteSingleDeclFile() override {}
    void FlushDecls() override {}
    void RegisterDeclFolder(const char*, const char*, int, bool, bool) override {}
    uint32_t GetChecksum() const override { return 0; }
    int GetNumDeclTypes() const override { return 0; }
    const char* GetDeclNameFromType(int) const override { return ""; }
    // No name is known, so the answer is the DECL_MAX_TYPES bound rather than 0, the number
    // hxNullDeclBase gives as its type.
    int GetDeclTypeFromName(const char*) const override { return DECL_MAX_TYPES; }
    hxDecl* FindType(int, const char*, bool, bool) override { return nullptr; }
    hxDecl* FindDeclWithoutParsing(int, const char*, bool) override { return nullptr; }
    void ReloadFile(const char*, bool) override {}
    // Zero agrees with DeclByIndex returning null: a loop over the declarations does not run.
    // Override the two together.
    int GetNumDecls(int) override { return 0; }
    hxDecl* DeclByIndex(int, int, bool) override { return nullptr; }
    void ListType(const hxCmdArgs&, int) override {}
    void PrintType(const hxCmdArgs&, int) override {}
    hxDecl* CreateNewDecl(int, const char*, const char*) override { return nullptr; }
    bool RenameDecl(int, const char*, const char*) override { return false; }
    // The arguments are not read, so nothing is formatted; a double that wants the text must walk
    // them itself with va_start and va_end.
    void LogMediaUsage(const char*, ...) override {}
    void WriteTouchCommands(hxFile*) override {}
    void LoadGuides() override {}
    void FreeGuides() override {}
    bool ExpandGuide(const hxStr&, hxLexer&, hxStr&) override { return false; }
    bool ExpandInlineGuides(const hxStr&, hxStr&) override { return false; }
    // Null even when a default is asked for, as with the other finders, so callers must cope with
    // a missing declaration.
    const hxMaterial* FindMaterial(const char*, bool) override { return nullptr; }
    const hxDeclTable* FindTable(const char*, bool) override { return nullptr; }
    const hxDeclSkin* FindSkin(const char*, bool) override { return nullptr; }
    const hxSoundShader* FindSound(const char*, bool) override { return nullptr; }
    const wzDeclMatType* FindMaterialType(const char*, bool) override { return nullptr; }
    const wzDeclLipSync* FindLipSync(const char*, bool) override { return nullptr; }
    const wzDeclPlayback* FindPlayback(const char*, bool) override { return nullptr; }
    const wzDeclEffect* FindEffect(const char*, bool) override { return nullptr; }
    const hxMaterial* MaterialByIndex(int, bool) override { return nullptr; }
    const hxDeclTable* TableByIndex(int, bool) override { return nullptr; }
    const hxDeclSkin* SkinByIndex(int, bool) override { return nullptr; }
    const hxSoundShader* SoundByIndex(int, bool) override { return nullptr; }
    const wzDeclMatType* MaterialTypeByIndex(int, bool) override { return nullptr; }
    const wzDeclLipSync* LipSyncByIndex(int, bool) override { return nullptr; }
    const wzDeclPlayback* PlaybackByIndex(int, bool) override { return nullptr; }
    const wzDeclEffect* EffectByIndex(int, bool) override { return nullptr; }
    void StartPlaybackRecord(wzDeclPlayback*) override {}
    bool SetPlaybackData(wzDeclPlayback*, int, int, wzPlaybackFrame*) override { return true; }
    // Reports success, unlike most calls here, but does not write the frame. A caller that reads
    // the frame afterwards sees what it put there before the call.
    bool GetPlaybackData(wzDeclPlayback*, int, int, int, wzPlaybackFrame*) override { return true; }
    bool FinishPlayback(wzDeclPlayback*) override { return true; }
    // Empty each time, so two calls give the same name.
    hxStr MakeUniqueName(int, const char*) override { return hxStr(); }
    const char* TypeNameByIndex(int) const override { return ""; }
    int PrintMemorySummary() override { return 0; }
    void RemoveDeclFile(const char*) override {}
    bool TestDecl(int, int, hxStr&) override { return false; }
    hxDecl* AllocateDecl(int) override { return nullptr; }
};
