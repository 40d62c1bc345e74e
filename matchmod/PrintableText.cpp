// Text from a client made fit for the server's console and log.
#include "matchmod/PrintableText.h"

hxStr StripControlCharacters(const char* text) {
    hxStr out;
    for (const char* c = text; *c != '\0'; c++) {
        const unsigned char byte = static_cast<unsigned char>(*c);
        if (byte >= 0x20 && byte != 0x7F) out.AppendChar(*c);
    }
    return out;
}
