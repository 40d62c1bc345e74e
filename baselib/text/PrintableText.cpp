// Control characters taken out of a peer's text before it is printed.
#include "baselib/text/PrintableText.h"

hxStr StripControlCharacters(const char* text, bool keepNewlines) {
    hxStr out;
    if (text == nullptr) return out;
    for (const char* c = text; *c != '\0'; c++) {
        const unsigned char byte = static_cast<unsigned char>(*c);
        if ((byte >= 0x20 && byte != 0x7F) || (keepNewlines && byte == '\n')) out.AppendChar(*c);
    }
    return out;
}
