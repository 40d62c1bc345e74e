// Arbitrary bytes as a GUI's saved state (and so as its windows', variables' and registers'
// records, which the demo forms share): refused with the GUI as it was, or restored.
#include "baselib/Exception.h"
#include "framework/files/File.h"
#include "fuzz/support/FuzzGui.h"
#include "fuzz/support/FuzzServices.h"
#include "gui/UserInterfaceLocal.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

// A GUI with every kind of record: owned variables, expressions, timed and named scripts, a
// running transition and nested windows.
const char* const SAVED_GUI =
    "windowDef Desktop { rect 0,0,640,480 backcolor 0,0,0,1 definefloat level \"gui::level\" * 2\n"
    "  onTime 0 { set \"gui::started\" \"1\"; } onNamedEvent fade { transition \"hovercolor\" \"0 0 0 0\" \"1 1 1 1\" 500; }\n"
    "  windowDef child { rect 10, 10, 100, 50 bordersize 2 text \"gui::name\" label hello\n"
    "    windowDef leaf { rect 0, 0, 5, 5 visible \"gui::count\" > 1 onAction { set \"cmd\" \"go\"; } } } }\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return 0;
    FuzzStartGuis();
    hxTestFileSystem& fs = TestFileSystem();
    fs.Put("guis/saved.gui", SAVED_GUI);
    try {
        auto* gui = static_cast<hxUserInterfaceLocal*>(uiManager->LookupGui("guis/saved.gui", true, true));
        gui->DrawFrame(0);
        gui->ForwardNamedEvent("fade");
        hxFile_Memory before("before");
        gui->SaveStateToSaveGame(&before);
        hxFile_Memory input("input");
        input.Write(data, static_cast<int>(size));
        input.Rewind();
        if (!gui->LoadStateFromSaveGame(&input)) {
            hxFile_Memory after("after");
            gui->SaveStateToSaveGame(&after);
            if (after.Length() != before.Length() ||
                std::string(after.GetDataPtr(), static_cast<size_t>(after.Length())) !=
                    std::string(before.GetDataPtr(), static_cast<size_t>(before.Length()))) {
                __builtin_trap();
            }
        }
        gui->DrawFrame(250);
    } catch (const hxException&) {
    }
    UiManagerLocal().Shutdown();
    fs.Clear();
    return 0;
}
