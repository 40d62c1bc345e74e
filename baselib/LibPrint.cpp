// Console text through the library's common service, when there is one.
#include "baselib/LibPrint.h"

#include "baselib/Lib.h"
#include "framework/Common.h"

#include <cstdarg>
#include <cstdio>

void hxLibPrint(const char* fmt, ...) {
    if (hxLib::commonService == nullptr) return;
    char text[1024];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof(text), fmt, args);
    va_end(args);
    hxLib::commonService->Printf("%s", text);
}
