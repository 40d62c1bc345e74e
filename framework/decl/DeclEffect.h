// wzDeclEffect: the effect declaration (type 9): a timeline of segments, each one thing the
// renderer already draws or plays, which the effects manager shows for the segment's time.
#pragma once

#include "baselib/containers/List.h"
#include "baselib/math/Vector.h"
#include "baselib/text/Str.h"
#include "framework/decl/DeclManager.h"

// What one segment shows; the text's keyword for each is in the parser's table.
enum hxEffectSegmentKind : int {
    EFFECT_SEGMENT_SPRITE,      // a quad facing the view
    EFFECT_SEGMENT_PARTICLES,   // a burst of such quads flying out from the origin
    EFFECT_SEGMENT_BEAM,        // a quad from the origin to the end origin
    EFFECT_SEGMENT_MODEL,
    EFFECT_SEGMENT_LIGHT,
    EFFECT_SEGMENT_SOUND,
    EFFECT_SEGMENT_DECAL,
};

struct hxEffectSegment {
    hxEffectSegmentKind kind = EFFECT_SEGMENT_SPRITE;
    float start = 0.0f;      // seconds after the effect (or its loop's turn) begins
    float duration = 0.1f;   // seconds
    int count = 1;           // particles of a burst
    float spread = 0.0f;     // how far a burst flies over its duration; a beam's length without an end
    float size[2] = {8.0f, 8.0f};   // at the start and at the end (a light's radius, a decal's width)
    hxVec4 color{1.0f, 1.0f, 1.0f, 1.0f};
    float fade = 0.0f;       // seconds at the end over which it fades out
    hxVec3 offset{0.0f, 0.0f, 0.0f};   // along the effect's axis
    hxStr material;          // a quad's, a model's custom or a decal's material; a light's shader
    hxStr resource;          // the model or the sound shader
};

class wzDeclEffect : public hxDecl {
public:
    // Segments of a burst beyond this would be a flood of render entities from one declaration.
    static constexpr int MAX_PARTICLES = 64;
    static constexpr int MAX_SEGMENTS = 32;

    wzDeclEffect() = default;
    ~wzDeclEffect() override;
    const char* DefaultDefinition() const override { return "{ }"; }
    bool Parse(const char* text, int textLength, bool noCaching) override;
    void FreeData() override;
    int Size() const override;

    const hxList<hxEffectSegment>& Segments() const { return segments; }
    // Seconds from the start to the end of the last segment, or the declared length; a looping
    // effect begins again after it.
    float Length() const { return length; }
    bool NeedsSound() const { return hasSound; }

private:
    hxList<hxEffectSegment> segments;
    float length = 0.0f;
    bool hasSound = false;
};
