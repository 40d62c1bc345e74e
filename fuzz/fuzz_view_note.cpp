// Arbitrary bytes as a view-note file and as a save game's description: the readers answer or
// refuse, never read past the text, and always leave their fields terminated.
#include "baselib/Exception.h"
#include "framework/session/SessionLocal.h"
#include "fuzz/support/FuzzServices.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    if (size == 0 || size > 65536) return 0;
    // A copy without a terminator: the readers must keep to the length.
    const std::vector<char> text(data + 1, data + size);
    try {
        if ((data[0] & 1) == 0) {
            hxViewNote note;
            hxSessionLocal::ReadViewNoteText(text.data(), int(text.size()), note);
            Check(std::strlen(note.user.Text()) == size_t(note.user.Length()));
            Check(std::strlen(note.comments.Text()) == size_t(note.comments.Length()));
        } else {
            hxStr tokens[4];
            const int count = hxSessionLocal::ReadSaveDescription(text.data(), int(text.size()), tokens);
            Check(count >= 0 && count <= 4);
            for (int i = count; i < 4; i++) Check(tokens[i].Length() == 0);
        }
    } catch (const hxException&) {
    }
    return 0;
}
