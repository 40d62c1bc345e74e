// wzDeclLipSync: a spoken line with its mouth shapes per language (type 7). The game module
// reads the fields in place: their order is part of the module contract.
#pragma once

#include "baselib/containers/Dict.h"
#include "framework/decl/DeclManager.h"

class wzDeclLipSync : public hxDecl {
public:
    const char* DefaultDefinition() const override { return "{ description \"<DEFAULTED>\" }"; }
    bool Parse(const char* text, int textLength, bool noCaching) override;
    void FreeData() override;
    int Size() const override;
    bool RebuildText() override;
    bool TestText(const char* text, int textLength, hxStr& report) override;

    // A viseme string holding '%' is refused: it would break the written text's formats.
    void SetLipSyncData(const char* visemeString, const char* language);

    hxStr description;
    hxStr text;
    hxStr hmm;
    hxDict visemes;
};

// The tools' edit interface over lip syncs; rebuild the text after editing.
class wzDeclLipSyncEdit {
public:
    virtual ~wzDeclLipSyncEdit() = default;
    virtual void SetDescription(wzDeclLipSync* decl, const char* description) = 0;
    virtual void SetText(wzDeclLipSync* decl, const char* text) = 0;
    virtual void SetVisemes(wzDeclLipSync* decl, const char* visemeString, const char* language) = 0;
};

class wzDeclLipSyncEditLocal final : public wzDeclLipSyncEdit {
public:
    void SetDescription(wzDeclLipSync* decl, const char* description) override { decl->description = description; }
    void SetText(wzDeclLipSync* decl, const char* text) override { decl->text = text; }
    void SetVisemes(wzDeclLipSync* decl, const char* visemeString, const char* language) override {
        decl->SetLipSyncData(visemeString, language);
    }
};

// The program's one lip-sync edit interface, for tools.
extern wzDeclLipSyncEdit* declLipSyncEdit;
