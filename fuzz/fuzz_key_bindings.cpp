// Arbitrary configuration text (bind, unbind, bindunbindtwo and unbindall lines) run against the
// key table, then every key name read back and the bindings written and read again.
#include "baselib/Exception.h"
#include "framework/console/CmdSystem.h"
#include "framework/files/File.h"
#include "framework/console/KeyInput.h"
#include "fuzz/support/FuzzServices.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    // The command system and key table are set up once per process and shared by every later
    // input.
    static bool started = false;
    if (!started) {
        cmdSystem->Init();
        hxKeyInput::InitKeys();
        started = true;
    }
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        // c_str() cuts the key name at the input's first NUL; -1 is an accepted result, and
        // KeyName must return a string for it too.
        const int key = hxKeyInput::KeyNumber(text.c_str());
        Check(key >= -1 && key < hxKeyInput::NUM_KEYS);
        Check(hxKeyInput::KeyName(key) != nullptr);
        // The input's length picks the key, so out-of-range numbers occur: 3 bytes give key -5, 20
        // bytes give 12.
        hxKeyInput::SetKeyDown(static_cast<int>(size) - 8, true);

        // Bindings outlive an input, so the previous one's are dropped before this text runs.
        cmdSystem->BufferCommandText(CMDMODE_APPEND, "unbindall\n");
        cmdSystem->BufferCommandText(CMDMODE_APPEND, text.c_str());
        // Ends a last line that has no newline of its own.
        cmdSystem->BufferCommandText(CMDMODE_APPEND, "\n");
        cmdSystem->RunBuffer();

        for (int i = 0; i < hxKeyInput::NUM_KEYS; i++) {
            const char* binding = hxKeyInput::GetBinding(i);
            if (binding[0] == '\0') continue;
            Check(strlen(hxKeyInput::KeyNamesForBinding(binding)) < 128);
        }
        hxFile_Memory file("config");
        hxKeyInput::WriteBindings(&file);
        const std::string written(file.GetDataPtr(), file.Length());
        cmdSystem->BufferCommandText(CMDMODE_APPEND, written.c_str());
        cmdSystem->RunBuffer();
    } catch (const hxException&) {
    }
    // Outside the try, so a key set down above is released even after an exception.
    hxKeyInput::ClearKeyStates();
    return 0;
}
