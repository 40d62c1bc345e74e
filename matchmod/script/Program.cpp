// The script program's least form: the main script is read, nothing compiles.
#include "matchmod/script/Program.h"

#include "framework/Common.h"
#include "framework/FileSystem.h"
#include "matchmod/GameLocal.h"

#include <cstdarg>

HX_CLASS_DECLARATION(hxClass, hxThread)

void hxProgram::Startup(const char* defaultScript) {
    FreeData();
    mainScript = defaultScript;
    if (fileSystem == nullptr) return;
    void* buffer = nullptr;
    const int length = fileSystem->ReadFile(defaultScript, &buffer, nullptr);
    if (length < 0) {
        gameLocal.Error("Couldn't load %s\n", defaultScript);
        return;
    }
    scriptLength = length;
    fileSystem->FreeFile(buffer);
}

void hxProgram::Shutdown() { FreeData(); }

void hxProgram::FreeData() {
    mainScript.SetEmpty();
    scriptLength = 0;
}

const hxScriptFunction* hxProgram::FindFunction(const char*) const { return nullptr; }

void hxThread::Error(const char* fmt, ...) {
    char text[1024];
    va_list args;
    va_start(args, fmt);
    hxStr::FormatBounded(text, sizeof(text), fmt, args);
    va_end(args);
    common->Error("%s", text);
}

void hxThread::Warning(const char* fmt, ...) {
    char text[1024];
    va_list args;
    va_start(args, fmt);
    hxStr::FormatBounded(text, sizeof(text), fmt, args);
    va_end(args);
    common->Warning("%s", text);
}
