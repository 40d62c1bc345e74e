// Feeds arbitrary command text (scripts, key bindings and remote consoles deliver any bytes) into
// the command buffer in every mode and runs it, checking that the buffer stays within its size.
#include "baselib/Exception.h"
#include "baselib/containers/CmdArgs.h"
#include "framework/console/CmdSystemLocal.h"
#include "fuzz/support/FuzzServices.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace {

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

void CheckArgs(const hxCmdArgs& args) {
    Check(args.Argc() >= 1 && args.Argc() <= hxCmdArgs::MAX_COMMAND_ARGS);
    for (int i = 0; i < args.Argc(); i++) Check(strlen(args.Argv(i)) < hxCmdArgs::MAX_COMMAND_STRING);
}

void Collect(const char* text) { Check(text != nullptr); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    static std::unique_ptr<hxCmdSystemLocal> cmds;
    if (!cmds) {
        cmds = std::make_unique<hxCmdSystemLocal>();
        cmds->Init();
        cmds->AddCommand("check", CheckArgs, CMDFLAG_SYSTEM, "", nullptr);
        cmds->AddCommand("tool", CheckArgs, CMDFLAG_TOOL, "", nullptr);
    }
    try {
        // Chunks separated by NUL bytes; the first byte of each chooses its mode.
        size_t start = 0;
        while (start < size) {
            size_t end = start;
            while (end < size && data[end] != 0) end++;
            if (end > start) {
                const std::string text(reinterpret_cast<const char*>(data) + start + 1, end - start - 1);
                switch (data[start] % 5) {
                    case 0: cmds->BufferCommandText(CMDMODE_NOW, text.c_str()); break;
                    case 1: cmds->BufferCommandText(CMDMODE_INSERT, text.c_str()); break;
                    case 2: cmds->BufferCommandText(CMDMODE_APPEND, text.c_str()); break;
                    case 3: cmds->BufferCommandArgs(CMDMODE_APPEND, hxCmdArgs(text.c_str(), false)); break;
                    default: cmds->CompleteArguments(text.c_str(), Collect); break;
                }
                Check(cmds->BufferedLength() >= 0 && cmds->BufferedLength() <= hxCmdSystemLocal::MAX_CMD_BUFFER);
            }
            start = end + 1;
        }
        // A wait may hold text back; the last runs clear it for the next input.
        for (int i = 0; i < 4 && cmds->BufferedLength() > 0; i++) cmds->RunBuffer();
        cmds->SetWait(0);
        cmds->RunBuffer();
        Check(cmds->BufferedLength() == 0);
    } catch (const hxException&) {
    }
    return 0;
}
