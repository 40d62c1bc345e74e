// Declaration doubles that answer every call with nothing: tests override what they look at.
#pragma once

#include "framework/DeclManager.h"

class hxNullDeclBase : public hxDeclBase {
public:
    const char* GetName() const override { return ""; }
    int GetType() const override { return 0; }
    hxDeclState GetState() const override { return DECL_STATE_UNPARSED; }
    bool IsImplicit() const override { return false; }
    bool IsValid() const override { return true; }
    void Invalidate() override {}
    void Reload() override {}
    void EnsureParsed() override {}
    int Index() const override { return 0; }
    int GetLineNumber() const override { return 0; }
    const char* GetFileName() const override { return ""; }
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
    bool TestText(const char*, int, hxStr&) override { return false; }
};

class hxNullDeclManager : public hxDeclManager {
public:
    void RegisterDeclType(const char*, int, hxDeclAllocator) override {}
    int GetNumDecls(int) override { return 0; }
    hxDecl* DeclByIndex(int, int, bool) override { return nullptr; }
    void ListType(const hxCmdArgs&, int) override {}
    void PrintType(const hxCmdArgs&, int) override {}
    const hxMaterial* FindMaterial(const char*, bool) override { return nullptr; }
};
