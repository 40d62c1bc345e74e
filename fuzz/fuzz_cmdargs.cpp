// Splits arbitrary text into command arguments (a remote console can send any line) and checks
// that the arguments stay within their 64 pointers and 2048 bytes, and that copies and joins hold.
#include "baselib/Exception.h"
#include "baselib/containers/CmdArgs.h"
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
    if (size == 0) return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    try {
        hxCmdArgs args;
        args.TokenizeString(text.c_str(), (data[0] & 1) != 0, (data[0] & 2) != 0);
        Check(args.Argc() >= 0 && args.Argc() <= hxCmdArgs::MAX_COMMAND_ARGS);
        size_t used = 0;
        for (int i = 0; i < args.Argc(); i++) used += strlen(args.Argv(i)) + 1;
        Check(used <= static_cast<size_t>(hxCmdArgs::MAX_COMMAND_STRING));
        hxCmdArgs copy = args;
        for (int i = 0; i < args.Argc(); i++) Check(strcmp(copy.Argv(i), args.Argv(i)) == 0);
        Check(strlen(args.Args(0, -1, true)) < static_cast<size_t>(hxCmdArgs::MAX_COMMAND_STRING));
        copy.AppendArg(text.c_str());
        Check(copy.Argc() <= hxCmdArgs::MAX_COMMAND_ARGS);
    } catch (const hxException&) {
    }
    return 0;
}
