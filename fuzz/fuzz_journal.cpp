// Arbitrary bytes replayed as "journal.dat": every record and payload read stays inside the file
// and a short one ends the replay with the journal error; console lines only reach the buffer.
#include "baselib/Exception.h"
#include "framework/console/CVar.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/EventLoop.h"
#include "framework/console/KeyInput.h"
#include "fuzz/support/FuzzServices.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    hxLib::cvarService = cvarSystem;
    cmdSystem->Init();
    cvarSystem->Init();
    hxCVar::RegisterStaticVars();
    hxCVar::RegisterStaticVarsAgain();
    hxKeyInput::InitKeys();

    TestFileSystem().Clear();
    TestFileSystem().Put("journal.dat", std::string(reinterpret_cast<const char*>(data), size));
    TestFileSystem().Put("journaldata.dat", "");
    cvarSystem->SetCVarString("com_journal", "2", 0);
    eventLoop.Init();
    try {
        // A journal of up to a few thousand records; commands are not run, only buffered.
        eventLoop.RunEventLoop(false);
    } catch (hxException&) {
    }
    eventLoop.Shutdown();
    if (TestFileSystem().openFiles != 0) __builtin_trap();

    hxKeyInput::ShutdownKeys();
    cvarSystem->Shutdown();
    cmdSystem->Shutdown();
    TestCommon().Clear();
    return 0;
}
