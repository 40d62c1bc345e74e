// The ".efx" reader: "Version 1", then "reverb <name> { <property> <values> ... }" definitions;
// property names with spaces are quoted strings, compared case-sensitively.
#include "sound/EFXFile.h"

#include "baselib/text/Lexer.h"
#include "baselib/text/Token.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// The lexer's flags for these files: adjacent strings stay separate tokens.
constexpr uint32_t EFX_LEXER_FLAGS = LEXF_NO_STRING_JOINING;

// A number token as an unsigned word, any other token 0 (consumed either way).
uint32_t ReadUnsigned(hxLexer& src) {
    hxToken token;
    if (!src.ReadToken(&token) || token.type != TOKEN_NUMBER) return 0;
    // A number past the 32-bit range is held at its end, so 5000000000 reads as 4294967295;
    // casting an out-of-range double to an unsigned integer would be undefined.
    return static_cast<uint32_t>(std::clamp(token.GetFloatValue(), 0.0, 4294967295.0));
}

}  // namespace

hxEFXFile::hxEFXFile() { effects.SetGranularity(16); }

// The list stores bare pointers, so the effects go through Clear rather than with the list itself.
hxEFXFile::~hxEFXFile() { Clear(); }

// The effects belong to the list: a pointer obtained from FindEffect or GetEffect must not be used
// after this.
void hxEFXFile::Clear() {
    effects.DeleteAll();
    effects.Clear();
}

// Scans from the front. LoadFile appends without looking for a repeated name, so a second effect
// of the same name is reached by GetEffect's index only. Either out pointer may be null, and a
// miss writes neither.
bool hxEFXFile::FindEffect(const hxStr& name, hxSoundEffect** effect, int* index) {
    for (int i = 0; i < effects.Num(); ++i) {
        if (effects[i] != nullptr && effects[i]->name == name) {
            if (effect) *effect = effects[i];
            if (index) *index = i;
            return true;
        }
    }
    return false;
}

// Unlike FindEffect, this needs a non-null effect pointer. An index out of range leaves it
// unwritten, and the effect handed out still belongs to the list.
bool hxEFXFile::GetEffect(int index, hxSoundEffect** effect) {
    if (index < 0 || index >= effects.Num()) return false;
    *effect = effects[index];
    return true;
}

// Properties collect in a separate record and effect is touched only at the closing brace, so a
// definition that fails halfway leaves its name and data as they were.
bool hxEFXFile::ReadEffect(hxLexer& src, hxSoundEffect* effect) {
    hxToken token;
    // Running out of text before a definition is the ordinary end of the file and raises no error;
    // inside the braces the same thing is one.
    if (!src.ReadToken(&token)) return false;
    if (token != "reverb") {
        src.Error("hxEFXFile::ReadEffect: Unknown effect definition");
        return false;
    }
    // Owned here until the definition is whole: a lexer error throws out of the loop.
    auto record = std::make_unique<hxReverbProperties>();
    hxToken name;
    src.ReadToken(&name);
    if (!src.ReadToken(&token)) {
        return false;
    }
    if (token != "{") {
        src.Error("hxEFXFile::ReadEffect: { not found, found %s", token.Text());
        return false;
    }
    // One property per pass, in any order. A property left out keeps the record's 0, and one given
    // twice keeps the later value.
    while (true) {
        if (!src.ReadToken(&token)) {
            src.Error("hxEFXFile::ReadEffect: EOF without closing brace");
            return false;
        }
        if (token == "}") {
            // The old record is deleted before the new one takes its place, so the same effect can
            // be read into again. From release() on, the effect's destructor owns the record.
            effect->name = name;
            delete effect->data;
            effect->data = record.release();
            effect->dataSize = static_cast<int32_t>(sizeof(hxReverbProperties));
            return true;
        }
        hxReverbProperties& r = *record;
        // A quoted name arrives as a single token and is compared whole, so "room" does not catch
        // "room hf" and the order of the tests is free.
        if (token == "environment") {
            r.environment = ReadUnsigned(src);
        } else if (token == "environment size") {
            r.environmentSize = src.ParseFloat();
        } else if (token == "environment diffusion") {
            r.environmentDiffusion = src.ParseFloat();
        } else if (token == "room") {
            r.room = src.ParseInt();
        } else if (token == "room hf") {
            r.roomHF = src.ParseInt();
        } else if (token == "room lf") {
            r.roomLF = src.ParseInt();
        } else if (token == "decay time") {
            r.decayTime = src.ParseFloat();
        } else if (token == "decay hf ratio") {
            r.decayHFRatio = src.ParseFloat();
        } else if (token == "decay lf ratio") {
            r.decayLFRatio = src.ParseFloat();
        } else if (token == "reflections") {
            r.reflections = src.ParseInt();
        } else if (token == "reflections delay") {
            r.reflectionsDelay = src.ParseFloat();
        } else if (token == "reflections pan") {
            for (float& v : r.reflectionsPan) v = src.ParseFloat();
        } else if (token == "reverb") {
            // Inside the braces this word is a property with an integer value; only outside them
            // does it open a definition.
            r.reverb = src.ParseInt();
        } else if (token == "reverb delay") {
            r.reverbDelay = src.ParseFloat();
        } else if (token == "reverb pan") {
            for (float& v : r.reverbPan) v = src.ParseFloat();
        } else if (token == "echo time") {
            r.echoTime = src.ParseFloat();
        } else if (token == "echo depth") {
            r.echoDepth = src.ParseFloat();
        } else if (token == "modulation time") {
            r.modulationTime = src.ParseFloat();
        } else if (token == "modulation depth") {
            r.modulationDepth = src.ParseFloat();
        } else if (token == "air absorption hf") {
            r.airAbsorptionHF = src.ParseFloat();
        } else if (token == "hf reference") {
            r.hfReference = src.ParseFloat();
        } else if (token == "lf reference") {
            r.lfReference = src.ParseFloat();
        } else if (token == "room rolloff factor") {
            r.roomRolloffFactor = src.ParseFloat();
        } else if (token == "flags") {
            r.flags = ReadUnsigned(src);
        } else {
            // The token after the unknown name is consumed before the error is raised. The whole
            // definition is then given up, and the partly filled record is freed with its
            // unique_ptr.
            src.ReadToken(&token);
            src.Error("hxEFXFile::ReadEffect: Invalid parameter in reverb definition");
            return false;
        }
    }
}

// Adds to the effects already held, so a caller wanting only this file's effects calls Clear
// first. Effects read before a stop stay in the list.
bool hxEFXFile::LoadFile(const char* name, bool osPath) {
    hxLexer src(EFX_LEXER_FLAGS);
    if (!src.LoadFile(name, osPath)) return false;
    if (!src.RequireString("Version")) return false;
    if (src.ParseInt() != 1) {
        src.Error("hxEFXFile::LoadFile: Unknown file version");
        return false;
    }
    while (!src.EndOfFile()) {
        auto effect = std::make_unique<hxSoundEffect>();
        // An error the lexer only warned of (or the end) leaves nothing more to read.
        if (!ReadEffect(src, effect.get())) break;
        effects.Append(effect.release());
    }
    return true;
}
