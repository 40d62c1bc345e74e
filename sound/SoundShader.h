// hxSoundShader: the sound declaration (type 3). Built so far: its distances, its shake
// amplitude and the sound files it lists, as the declaration manager and the game read them; the
// rest of the body is passed over.
#pragma once

#include "baselib/containers/List.h"
#include "baselib/text/Str.h"
#include "framework/decl/DeclManager.h"

class hxSoundShader : public hxDecl {
public:
    hxSoundShader() { Clear(); }

    const char* DefaultDefinition() const override { return "{\n\t_default.wav\n}"; }
    bool Parse(const char* text, int textLength, bool noCaching) override;
    void FreeData() override { Clear(); }
    int Size() const override { return static_cast<int>(sizeof(hxSoundShader)); }

    float MinDistance() const { return minDistance; }
    float MaxDistance() const { return maxDistance; }
    float Shakes() const { return shakes; }
    // The sound files, in the order the body names them ("*.wav" and "*.ogg" tokens).
    int NumSounds() const { return sounds.Num(); }
    const char* Sound(int index) const { return sounds[index].Text(); }
    // The sound a broken light plays in this one's place; none until the body names one.
    const hxSoundShader* AltSound() const { return altSound; }

private:
    float minDistance = 0.0f;
    float maxDistance = 0.0f;
    float shakes = 0.0f;
    hxList<hxStr> sounds;
    const hxSoundShader* altSound = nullptr;

    void Clear() {
        minDistance = 1.0f;
        maxDistance = 10.0f;
        shakes = 0.0f;
        sounds.Clear();
    }
};
