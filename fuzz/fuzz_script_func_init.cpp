// Binds a script call from arbitrary text, checks it, calls it, and takes it through a save and
// a restore: a text that names nothing, holds too few or ill-typed parameter texts or has an open
// quote ends in a warning or an error, never in a read past the texts.
#include "baselib/Exception.h"
#include "baselib/containers/Dict.h"
#include "framework/files/File.h"
#include "fuzz/support/FuzzGame.h"
#include "fuzz/support/FuzzServices.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/script/Program.h"
#include "matchmod/script/ScriptFuncUtility.h"
#include "matchmod/script/Thread.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    static bool started = false;
    if (!started) {
        started = true;
        FuzzStartGame();
        TestFileSystem().Put("scripts/defs.script", "scriptEvent void wait(float time);\n");
        TestFileSystem().Put("scripts/main.script",
                             "float total; string text;\n"
                             "float add(float a, float b) { total = a + b; return total; }\n"
                             "void note(string s, vector v, boolean b) { text = s; }\n"
                             "string later(entity e) { sys.wait(0.1); return text; }\n"
                             "namespace ns { float twice(float x) { return 2 * x; } }\n"
                             "object thing { float size(); };\n"
                             "float thing::size() { return 3; }\n");
        try {
            gameLocal.program.Startup("scripts/main.script");
        } catch (const hxException&) {
        }
    }
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        wzScriptFuncUtility utility;
        if (utility.Init(text.c_str()) == 1) {
            hxDict results;
            utility.CallFunc(&results);
            utility.InsertInt(1, 0);
            utility.CallFunc(&results);
            hxFile_Memory file;
            {
                hxSaveGame save(&file);
                utility.Save(&save);
            }
            hxFile_Memory back("save");
            back.SetData(file.GetDataPtr(), file.Length());
            hxRestoreGame restore(&back);
            wzScriptFuncUtility restored;
            restored.Restore(&restore);
            restored.Verify();
        }
    } catch (const hxException&) {
    }
    hxThread::Restart();
    hxEvent::ClearEventList();
    return 0;
}
