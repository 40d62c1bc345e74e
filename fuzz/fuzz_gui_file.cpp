// Arbitrary text as a ".gui" file: it loads into a working desktop or the invalid-GUI one, and
// the loaded GUI survives a few frames, named events, input and a save and restore.
#include "baselib/Exception.h"
#include "framework/files/File.h"
#include "fuzz/support/FuzzGui.h"
#include "fuzz/support/FuzzServices.h"
#include "gui/UserInterfaceLocal.h"
#include "sys/Sys.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Stores the input as a GUI file, has the manager look it up, and drives the result along one
// rising clock: draws from 0 to 900, input at 1000, activation at 1100 and a last draw at 1200. An
// hxException skips the remaining steps, but the shutdown and clearing at the end run either way.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return 0;
    FuzzStartGuis();
    hxTestFileSystem& fs = TestFileSystem();
    fs.Put("guis/fuzz.gui", std::string(reinterpret_cast<const char*>(data), size));
    try {
        hxUserInterface* gui = uiManager->LookupGui("guis/fuzz.gui", true, true);
        if (gui == nullptr) __builtin_trap();
        auto* local = static_cast<hxUserInterfaceLocal*>(gui);
        if (local->Desktop() == nullptr) __builtin_trap();
        gui->SetStateText("count", "3");
        for (int frame = 0; frame < 4; frame++) gui->DrawFrame(frame * 300);
        for (const char* event : {"go", "fade", "main_notice"}) gui->ForwardNamedEvent(event);
        const hxSysEvent events[] = {{SE_MOUSE, 40, 30, 0, nullptr}, {SE_KEY, 319, 1, 0, nullptr},
                                     {SE_KEY, 319, 0, 0, nullptr},   {SE_MOUSE, 5, 5, 0, nullptr},
                                     {SE_CHAR, 'b', 0, 0, nullptr},  {SE_KEY, 337, 1, 0, nullptr},
                                     {SE_KEY, 8, 1, 0, nullptr},     {SE_KEY, 343, 1, 0, nullptr},
                                     {SE_KEY, 27, 1, 0, nullptr},    {SE_KEY, 13, 1, 0, nullptr}};
        for (const hxSysEvent& e : events) gui->ProcessEvent(&e, 1000);
        local->Activate(true, 1100);
        hxFile_Memory saved("fuzz.save");
        local->SaveStateToSaveGame(&saved);
        // Saving leaves the position at the end, so it goes back to the start before loading; a
        // state the GUI has just written must be accepted.
        saved.Rewind();
        if (!local->LoadStateFromSaveGame(&saved)) __builtin_trap();
        gui->DrawFrame(1200);
    } catch (const hxException&) {
    }
    // The next input is looked up under the same name, so this GUI must not outlive its own input.
    UiManagerLocal().Shutdown();
    fs.Clear();
    return 0;
}
