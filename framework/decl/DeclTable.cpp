// The lookup table's parser and its lookup with wrapping or clamping and interpolation.
#include "framework/decl/DeclTable.h"

#include "baselib/text/Lexer.h"
#include "framework/decl/DeclManagerLocal.h"

#include <cmath>

bool hxDeclTable::Parse(const char* text, int textLength, bool) {
    hxLexer src(DECL_LEXER_FLAGS);
    src.LoadMemory(text, textLength, GetFileName(), GetLineNumber());
    src.SkipPastString("{");
    snap = clamp = false;
    minValue = 1e30f;
    maxValue = -1e30f;
    values.Clear();

    hxToken token;
    while (src.ReadToken(&token) && token.Compare("}") != 0) {
        if (token.CompareNoCase("snap") == 0) {
            snap = true;
        } else if (token.CompareNoCase("clamp") == 0) {
            clamp = true;
        } else if (token == "{") {
            for (;;) {
                bool error = false;
                const float value = src.ParseFloat(&error);
                if (error) {
                    MakeDefault();
                    return false;
                }
                values.Append(value);
                if (value < minValue) minValue = value;
                if (value > maxValue) maxValue = value;
                if (!src.ReadToken(&token)) token = "";
                if (token == "}") break;
                if (token == ",") continue;
                src.Warning("expected comma or brace");
                MakeDefault();
                return false;
            }
        } else {
            src.Warning("unknown token '%s'", token.Text());
            MakeDefault();
            return false;
        }
    }
    // A table with no value list holds the one value 0, as the default table does.
    if (values.Num() == 0) values.Append(0.0f);
    // The copy of the first value lets interpolation read one entry past the last.
    values.Append(values[0]);
    return true;
}

void hxDeclTable::FreeData() {
    snap = clamp = false;
    values.Clear();
}

int hxDeclTable::Size() const { return 36 + 4 * values.NumAllocated(); }

bool hxDeclTable::TestText(const char* text, int textLength, hxStr&) {
    return declManagerLocal.ParseScratch(DECL_TABLE, text, textLength, false);
}

float hxDeclTable::TableLookup(float index) const {
    const int domain = values.Num() - 1;
    if (domain <= 1) return 1.0f;
    // NaN and indexes far outside the table are brought into range before any conversion.
    if (std::isnan(index)) index = 0.0f;
    int i;
    float frac;
    if (clamp) {
        if (index < 0.0f) return values[0];
        const float scaled = index * static_cast<float>(domain - 1);
        if (scaled >= static_cast<float>(domain - 1)) return values[domain - 1];
        i = static_cast<int>(scaled);
        if (i >= domain - 1) return values[domain - 1];
        frac = scaled - static_cast<float>(i);
    } else {
        float scaled = index * static_cast<float>(domain);
        if (scaled < 0.0f) scaled += static_cast<float>(domain) * std::ceil(-index);
        // Beyond the range of an int only the position within one period matters.
        if (!(scaled >= 0.0f && scaled < 1073741824.0f)) {
            scaled = std::isfinite(scaled) ? std::fmod(scaled, static_cast<float>(domain)) : 0.0f;
            if (!(scaled >= 0.0f)) scaled = 0.0f;
        }
        i = static_cast<int>(scaled);
        frac = scaled - static_cast<float>(i);
        i %= domain;
        if (i < 0 || frac < 0.0f) {
            i = 0;
            frac = 0.0f;
        }
    }
    if (snap) return values[i];
    return values[i] * (1.0f - frac) + values[i + 1] * frac;
}
