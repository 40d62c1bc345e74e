// Camera files and definitions made by the tests: md5camera texts of any length, rate and cuts,
// and a definition parsed on a declaration base that defaults as the manager does.
#pragma once

#include "matchmod/mapents/DeclCameraDef.h"
#include "tests/support/NullDecl.h"

#include <cstring>
#include <string>
#include <vector>

// The text of an md5camera file: frame i stands at (10 i, 2 i, 64), turned by a growing
// quaternion z part, with fov 90 - i.
inline std::string CameraFile(int frames, int rate, const std::vector<int>& cuts, int version = 10) {
    std::string text = "MD5Version " + std::to_string(version) + "\ncommandline \"made by the tests\"\n";
    text += "numFrames " + std::to_string(frames) + "\nframeRate " + std::to_string(rate) + "\n";
    text += "numCuts " + std::to_string(cuts.size()) + "\ncuts {\n";
    for (int c : cuts) text += "\t" + std::to_string(c) + "\n";
    text += "}\ncamera {\n";
    for (int i = 0; i < frames; i++) {
        text += "\t( " + std::to_string(10 * i) + " " + std::to_string(2 * i) + " 64 ) ( 0 0 " +
                std::to_string(0.01 * i) + " ) " + std::to_string(90 - i) + "\n";
    }
    return text + "}\n";
}

// A declaration base that makes the default as the manager does: the data freed and the
// default text parsed.
class CameraDeclBase final : public hxNullDeclBase {
public:
    explicit CameraDeclBase(hxDecl* owner) : decl(owner) {}
    const char* GetName() const override { return "testcam"; }
    int GetType() const override { return DECL_CAMERADEF; }
    hxDeclState GetState() const override { return defaulted ? DECL_STATE_DEFAULTED : DECL_STATE_PARSED; }
    const char* GetFileName() const override { return "def/test.camera"; }
    int GetLineNumber() const override { return 1; }
    void MakeDefault() override {
        defaulted = true;
        decl->FreeData();
        const char* text = decl->DefaultDefinition();
        decl->Parse(text, static_cast<int>(std::strlen(text)), false);
    }
    bool defaulted = false;

private:
    hxDecl* decl;
};

struct ParsedDef {
    ParsedDef() : base(&def) { def.base = &base; }
    bool Parse(const std::string& text) { return def.Parse(text.c_str(), static_cast<int>(text.size()), false); }
    hxDeclCameraDef def;
    CameraDeclBase base;
};

