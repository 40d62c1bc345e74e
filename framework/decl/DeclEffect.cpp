// The effect declaration's text: segments in braces, each a kind and its settings (the form is
// written down in data/zvbase/effects/README.txt).
#include "framework/decl/DeclEffect.h"

#include "baselib/text/Lexer.h"
#include "framework/decl/DeclManagerLocal.h"
#include "renderer/BSEManagerLocal.h"

#include <algorithm>
#include <cmath>

namespace {

// Reads an effect's text into a list of segments, a total length and a sound flag. Parse walks the
// top level, matches each keyword against the table below and hands the braces that follow to
// ParseSegment, which fills one segment through the small Read helpers. Those helpers warn and
// return false on bad input, and that false travels up until Parse replaces the whole effect with
// its default. The length and the sound flag are worked out last, from the finished list.
struct hxSegmentKeyword {
    const char* name;
    hxEffectSegmentKind kind;
};

const hxSegmentKeyword SEGMENT_KINDS[] = {
    {"sprite", EFFECT_SEGMENT_SPRITE}, {"particles", EFFECT_SEGMENT_PARTICLES}, {"beam", EFFECT_SEGMENT_BEAM},
    {"model", EFFECT_SEGMENT_MODEL},   {"light", EFFECT_SEGMENT_LIGHT},         {"sound", EFFECT_SEGMENT_SOUND},
    {"decal", EFFECT_SEGMENT_DECAL},
};

// A time or size that is not a finite number, or is negative, is an error of the text.
bool ReadNonNegative(hxLexer& src, float& out) {
    bool error = false;
    const float value = src.ParseFloat(&error);
    if (error || !std::isfinite(value) || value < 0.0f) {
        src.Warning("expected a number of at least 0");
        return false;
    }
    out = value;
    return true;
}

// Negative values pass here, unlike in ReadNonNegative, since an offset may point either way along
// an axis.
bool ReadNumbers(hxLexer& src, float* out, int count) {
    for (int i = 0; i < count; i++) {
        bool error = false;
        out[i] = src.ParseFloat(&error);
        if (error || !std::isfinite(out[i])) {
            src.Warning("expected a number");
            return false;
        }
    }
    return true;
}

bool ReadName(hxLexer& src, hxStr& out) {
    hxToken token;
    // A closing brace is refused as a name. Otherwise "material }" would store the brace and the
    // segment would run on into the text after it.
    if (!src.ReadToken(&token) || token == "}") {
        src.Warning("expected a name");
        return false;
    }
    out = token;
    return true;
}

// One segment's settings up to its closing brace.
bool ParseSegment(hxLexer& src, hxEffectSegment& segment) {
    if (!src.RequireString("{")) return false;
    bool sizeEnd = false;
    hxToken token;
    while (src.ReadToken(&token)) {
        if (token == "}") {
            // A single size holds for the whole segment: "size 4" gives 4 and 4, while "size 4 0"
            // gives 4 and 0.
            if (!sizeEnd) segment.size[1] = segment.size[0];
            return true;
        }
        bool ok = true;
        if (token.CompareNoCase("start") == 0) {
            ok = ReadNonNegative(src, segment.start);
        } else if (token.CompareNoCase("duration") == 0) {
            ok = ReadNonNegative(src, segment.duration);
        } else if (token.CompareNoCase("fade") == 0) {
            ok = ReadNonNegative(src, segment.fade);
        } else if (token.CompareNoCase("spread") == 0) {
            ok = ReadNonNegative(src, segment.spread);
        } else if (token.CompareNoCase("count") == 0) {
            float count = 0.0f;
            ok = ReadNonNegative(src, count);
            // Clamped while still a float, because converting a float too large for an int is
            // undefined. 200 becomes 64, 0 becomes 1, and 2.7 is cut to 2.
            segment.count = static_cast<int>(std::clamp(count, 1.0f, float(wzDeclEffect::MAX_PARTICLES)));
        } else if (token.CompareNoCase("size") == 0) {
            // One size, or the sizes at the start and at the end.
            ok = ReadNonNegative(src, segment.size[0]);
            hxToken next;
            if (ok && src.ReadToken(&next)) {
                // The token is only looked at, then put back. In "size 4 fade 1" it is "fade",
                // which the main loop must still read as the next setting.
                src.unreadToken(&next);
                if (next.type == TOKEN_NUMBER) {
                    ok = ReadNonNegative(src, segment.size[1]);
                    sizeEnd = true;
                }
            }
        } else if (token.CompareNoCase("color") == 0) {
            float rgb[3];
            ok = ReadNumbers(src, rgb, 3);
            segment.color.Set(rgb[0], rgb[1], rgb[2], 1.0f);
        } else if (token.CompareNoCase("offset") == 0) {
            float xyz[3];
            ok = ReadNumbers(src, xyz, 3);
            segment.offset.Set(xyz[0], xyz[1], xyz[2]);
        } else if (token.CompareNoCase("material") == 0) {
            ok = ReadName(src, segment.material);
        } else if (token.CompareNoCase("model") == 0 || token.CompareNoCase("shader") == 0) {
            // Both keywords fill the same field, so if a segment gives both, the later one wins.
            ok = ReadName(src, segment.resource);
        } else {
            src.Warning("unknown effect setting '%s'", token.Text());
            ok = false;
        }
        if (!ok) return false;
    }
    src.Warning("segment without its closing brace");
    return false;
}

}  // namespace

wzDeclEffect::~wzDeclEffect() {
    // Effects still showing this declaration must not read it once it is gone.
    bseManagerLocal.ForgetDeclaration(this);
}

bool wzDeclEffect::Parse(const char* text, int textLength, bool) {
    // Clears what an earlier parse left. The length below is built with max, so an old larger
    // value would otherwise survive.
    FreeData();
    hxLexer src(DECL_LEXER_FLAGS);
    src.LoadMemory(text, textLength, GetFileName(), GetLineNumber());
    src.SkipPastString("{");
    // Negative means that the text declares no length. A declared 0 is valid and has to be told
    // apart from that.
    float declaredLength = -1.0f;
    hxToken token;
    bool failed = false;
    while (!failed && src.ReadToken(&token) && token != "}") {
        if (token.CompareNoCase("length") == 0) {
            failed = !ReadNonNegative(src, declaredLength);
            continue;
        }
        const hxSegmentKeyword* kind = nullptr;
        for (const hxSegmentKeyword& k : SEGMENT_KINDS) {
            if (token.CompareNoCase(k.name) == 0) kind = &k;
        }
        if (kind == nullptr) {
            src.Warning("unknown effect segment '%s'", token.Text());
            failed = true;
            break;
        }
        // Tested before the segment is read, so the 32nd is accepted and a 33rd fails the effect.
        if (segments.Num() >= MAX_SEGMENTS) {
            src.Warning("more than %d segments", MAX_SEGMENTS);
            failed = true;
            break;
        }
        hxEffectSegment segment;
        segment.kind = kind->kind;
        if (!ParseSegment(src, segment)) {
            failed = true;
            break;
        }
        if ((segment.kind == EFFECT_SEGMENT_MODEL || segment.kind == EFFECT_SEGMENT_SOUND) &&
            segment.resource.Length() == 0) {
            src.Warning("a %s segment names no %s", kind->name, segment.kind == EFFECT_SEGMENT_MODEL ? "model" : "shader");
            failed = true;
            break;
        }
        segments.Append(segment);
    }
    if (failed) {
        // One bad setting costs the whole effect, not just the segment it stands in.
        MakeDefault();
        return false;
    }
    for (int i = 0; i < segments.Num(); i++) {
        // The latest end counts, not the last segment in the text: 0.5 + 1.0 and 0.2 + 2.0 give
        // 2.2 seconds.
        length = std::max(length, segments[i].start + segments[i].duration);
        if (segments[i].kind == EFFECT_SEGMENT_SOUND) hasSound = true;
    }
    // A declared length replaces the computed one even when it is shorter; a longer one leaves a
    // pause before a loop begins again.
    if (declaredLength >= 0.0f) length = declaredLength;
    return true;
}

void wzDeclEffect::FreeData() {
    segments.Clear();
    length = 0.0f;
    hasSound = false;
}

int wzDeclEffect::Size() const { return static_cast<int>(sizeof(*this)) + segments.NumAllocated() * int(sizeof(hxEffectSegment)); }
