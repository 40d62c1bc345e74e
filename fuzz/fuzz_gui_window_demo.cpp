// Arbitrary bytes as a user interface's demo record (its state, its windows', simple windows',
// variables' and registers' records): refused with the GUI as it was, or read; either way the
// GUI draws on afterwards and every register index stays inside the shared array.
#include "baselib/Exception.h"
#include "framework/files/DemoFile.h"
#include "framework/files/File.h"
#include "fuzz/support/FuzzGui.h"
#include "gui/UserInterfaceLocal.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Full and simple windows, expressions, a bound text and a nested child.
const char* const DEMO_GUI =
    "windowDef Desktop { rect 0,0,640,480 backcolor 0,0,0,1 definefloat level \"gui::level\" * 2\n"
    "  windowDef child { rect 10, 10, 100, 50 bordersize 2 text \"gui::name\" visible \"gui::count\" > 1\n"
    "    windowDef leaf { rect 0, 0, 5, 5 onAction { set \"cmd\" \"go\"; } } }\n"
    "  windowDef plain { rect 200, 200, 40, 40 backcolor 1, 0, 0, 1 text \"box\" } }\n";

std::string SavedState(hxUserInterfaceLocal* gui) {
    hxFile_Memory saved("saved");
    gui->SaveStateToSaveGame(&saved);
    return std::string(saved.GetDataPtr(), static_cast<size_t>(saved.Length()));
}

void CheckRegisters(hxWindow* w) {
    hxRegisterTable& table = w->Registers();
    for (int i = 0; i < table.Num(); i++) {
        for (uint16_t index : table.At(i)->indexes) {
            if (index >= GUI_EXPRESSION_REGISTERS) __builtin_trap();
        }
    }
    for (hxWindow* child : w->children) CheckRegisters(child);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return 0;
    // One GUI for every input, put back to its first state before each. A save-game record keeps
    // a text over an empty one, so that reset is not exact: a refused record is checked against
    // the state just before it, not against the first.
    static hxUserInterfaceLocal* gui = nullptr;
    static std::string pristine;
    hxTestFileSystem& fs = TestFileSystem();
    if (gui == nullptr) {
        FuzzStartGuis();
        fs.Put("guis/demo.gui", DEMO_GUI);
        gui = static_cast<hxUserInterfaceLocal*>(uiManager->LookupGui("guis/demo.gui", true, true));
        gui->SetStateText("count", "3");
        gui->DrawFrame(0);
        pristine = SavedState(gui);
    } else {
        hxFile_Memory first("first");
        first.Write(pristine.data(), static_cast<int>(pristine.size()));
        first.Rewind();
        if (!gui->LoadStateFromSaveGame(&first)) __builtin_trap();
    }
    std::string file("Orvanz RDEMO\0", hxDemoFile::MAGIC_LENGTH);
    file.append("\0\0\0\0", 4);   // stored without compression
    file.append(reinterpret_cast<const char*>(data), size);
    fs.Put("demos/fuzz.demo", file);
    try {
        hxDemoFile demo;
        if (demo.OpenForReading("demos/fuzz.demo")) {
            const std::string before = SavedState(gui);
            if (!gui->LoadStateFromDemo(&demo) && SavedState(gui) != before) __builtin_trap();
        }
        CheckRegisters(gui->Desktop());
        gui->DrawFrame(16);
    } catch (const hxException&) {
    }
    if (fs.openFiles != 0) __builtin_trap();
    return 0;
}
