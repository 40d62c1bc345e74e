// Arbitrary program arguments (a service manager or a script passes any bytes): split into
// command lines at '+', their "set" lines applied, matched and taken, and the safe line found.
// The lines never pass the capacity and every line holds what one tokenized line can.
#include "baselib/Exception.h"
#include "baselib/containers/CmdArgs.h"
#include "framework/console/CVar.h"
#include "framework/console/CVarSystem.h"
#include "framework/CommonLocal.h"
#include "fuzz/support/FuzzServices.h"
#include "tests/support/TestServices.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    hxLib::cvarService = cvarSystem;
    cvarSystem->Init();
    hxCVar::RegisterStaticVars();
    hxCVar::RegisterStaticVarsAgain();

    // Arguments are separated by NUL bytes, as the kernel hands them over.
    std::vector<std::string> storage;
    std::string current;
    for (size_t i = 0; i < size; i++) {
        if (data[i] == 0) {
            storage.push_back(current);
            current.clear();
        } else {
            current += static_cast<char>(data[i]);
        }
    }
    storage.push_back(current);
    std::vector<const char*> args;
    for (const std::string& s : storage) args.push_back(s.c_str());

    hxCommonLocal& common = CommonLocal();
    try {
        common.SplitCommandLine(static_cast<int>(args.size()), args.data());
        Check(common.ConsoleLineCount() >= 0 && common.ConsoleLineCount() <= hxCommonLocal::MAX_CONSOLE_LINES);
        common.ApplyCommandLineSets(nullptr, false);
        const std::string match = common.ConsoleLineCount() > 0 ? common.ConsoleLine(0).Argv(1) : "";
        const int before = common.ConsoleLineCount();
        common.ApplyCommandLineSets(match.c_str(), true);
        Check(common.ConsoleLineCount() <= before);
        common.TakeSafeModeLine();
        for (int i = 0; i < common.ConsoleLineCount(); i++) {
            const hxCmdArgs& line = common.ConsoleLine(i);
            Check(line.Argc() >= 0 && line.Argc() <= hxCmdArgs::MAX_COMMAND_ARGS);
        }

        // The same bytes as one command-line text, tokenized with quotes kept together.
        const std::string text(reinterpret_cast<const char*>(data), size);
        hxCmdArgs tokens;
        tokens.TokenizeString(text.c_str(), true, false);
        int count = 0;
        const char* const* argv = tokens.GetArgs(&count);
        common.SplitCommandLine(count, argv);
        common.ApplyCommandLineSets(nullptr, true);
        Check(common.ConsoleLineCount() <= hxCommonLocal::MAX_CONSOLE_LINES);
    } catch (hxException&) {
    }
    common.SplitCommandLine(0, nullptr);
    cvarSystem->Shutdown();
    TestCommon().Clear();
    return 0;
}
