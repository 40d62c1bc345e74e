// Language texts filled with values: a text from the language file is data, never a printf
// format, so only its %s and %d slots take values and every other conversion stays as text.
#pragma once

#include "baselib/text/Str.h"

#include <cstdio>
#include <initializer_list>

// One value for a slot: a text for %s, a number for %d.
class hxLanguageValue {
public:
    hxLanguageValue(const char* value) : text(value != nullptr ? value : ""), number(false) {}
    hxLanguageValue(int value) : text(digits), number(true) { std::snprintf(digits, sizeof(digits), "%d", value); }
    hxLanguageValue(const hxLanguageValue& other) : text(other.number ? digits : other.text), number(other.number) {
        std::snprintf(digits, sizeof(digits), "%s", other.digits);
    }
    hxLanguageValue& operator=(const hxLanguageValue&) = delete;

    const char* Text() const { return text; }
    bool IsNumber() const { return number; }

private:
    char digits[16] = {};
    const char* text;
    bool number;
};

// The text with its slots filled in order: %s takes the next value when it is a text, %d when it
// is a number; "%%" is a percent sign, as the texts are written for; a slot that does not fit the
// next value (or comes after the last) and any other conversion are copied as they stand.
hxStr FillLanguageText(const char* text, std::initializer_list<hxLanguageValue> values);

// The localized text of the id (the id itself when the language has none).
const char* LocalizedText(const char* id);
