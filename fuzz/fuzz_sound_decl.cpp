// Arbitrary text as the body of a sound declaration, parsed without a sample cache, rebuilt into
// text and parsed again.
#include "fuzz/support/FuzzServices.h"
#include "sound/SoundShader.h"
#include "tests/support/NullDecl.h"
#include "tests/support/TestServices.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

// Feeds a sound shader's rebuilt text back through its parser: the base keeps what SetText
// receives in a string, which the entry point takes as the second parse's input.
class FuzzBase final : public hxNullDeclBase {
public:
    std::string text;
    const char* GetName() const override { return "fuzz/sound"; }
    const char* GetFileName() const override { return "sound/fuzz.sndshd"; }
    void SetText(const char* newText) override { text = newText; }
    void MakeDefault() override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    TestCVars().Clear();
    const std::string body(reinterpret_cast<const char*>(data), size);
    FuzzBase base;
    hxSoundShader shader;
    shader.base = &base;
    try {
        if (shader.Parse(body.c_str(), static_cast<int>(body.size()), false)) {
            shader.RebuildText();
            // A copy, so the second parse reads text that stays put even if the base's text is set
            // again meanwhile.
            const std::string again = base.text;
            shader.FreeData();
            shader.Parse(again.c_str(), static_cast<int>(again.size()), false);
        }
    } catch (...) {
    }
    // Reached after a refused parse, a second parse or a throw alike, so parsed data is freed on
    // each path.
    shader.FreeData();
    shader.base = nullptr;
    return 0;
}
