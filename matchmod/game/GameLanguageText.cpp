// Language texts filled with values in order, without a printf format ever seeing them.
#include "matchmod/game/GameLanguageText.h"

#include "framework/Common.h"
#include "matchmod/game/GameLocal.h"

// Builds the line in a single pass from left to right, so an inserted value is never scanned for
// slots itself; the separate look-up by id answers the id when no localized text is found.
hxStr FillLanguageText(const char* text, std::initializer_list<hxLanguageValue> values) {
    hxStr line;
    if (text == nullptr) return line;
    const hxLanguageValue* next = values.begin();
    for (const char* c = text; *c != '\0'; c++) {
        const bool slot = c[0] == '%' && (c[1] == 's' || c[1] == 'd');
        // A misfit uses up no value: with the number 5 next, "%s %d" becomes "%s 5".
        if (slot && next != values.end() && next->IsNumber() == (c[1] == 'd')) {
            line.AppendText(next->Text());
            next++;
            c++;
        } else if (c[0] == '%' && c[1] == '%') {
            line.AppendChar('%');
            c++;
        } else {
            line.AppendChar(*c);
        }
    }
    return line;
}

const char* LocalizedText(const char* id) {
    if (id == nullptr) return "";
    const char* text = common != nullptr ? common->GetLocalizedString(id) : nullptr;
    return text != nullptr ? text : id;
}
