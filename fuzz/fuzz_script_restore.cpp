// Restores a script thread from arbitrary bytes as a save game holds it, then runs it: every
// count, index and stack base is checked before use, so nothing runs outside its frame.
#include "baselib/Exception.h"
#include "framework/files/File.h"
#include "fuzz/support/FuzzGame.h"
#include "fuzz/support/FuzzServices.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/script/Class.h"
#include "matchmod/script/Program.h"
#include "matchmod/script/Thread.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    static bool started = false;
    if (!started) {
        started = true;
        FuzzStartScripts("scriptEvent void wait(float time);\n");
        gameLocal.program.BeginCompile();
        gameLocal.program.CompileText(
            "fuzz",
            "float total; string text; vector v;\n"
            "float add(float a, float b) { return a + b; }\n"
            "void main(float n) { float i; string s; for (i = 0; i < n; i++) { total = add(total, i); s = s + i;"
            " text = s; v = v + '1 2 3'; sys.wait(0.1); } }\n",
            true);
    }
    hxThread* thread = new hxThread();
    hxFile_Memory file("save");
    file.SetData(reinterpret_cast<const char*>(data), static_cast<int>(size));
    hxRestoreGame restore(&file);
    restore.AddObject(thread);
    try {
        thread->Restore(&restore);
        if (!restore.Failed()) {
            for (int i = 0; i < 4; i++) thread->Execute();
        }
    } catch (const hxException&) {
    }
    hxThread::Restart();
    hxEvent::ClearEventList();
    return 0;
}
