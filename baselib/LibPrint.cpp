// Console text through the library's common service, when there is one.
#include "baselib/LibPrint.h"

#include "baselib/Lib.h"
#include "framework/Common.h"

#include <cstdarg>
#include <cstdio>

namespace {

// Formats the caller's arguments once and sends the result through the given hxCommon member.
// Passing it under "%s" keeps percent signs in the text from being parsed again; without a service
// the arguments are never read.
void Send(void (hxCommon::*print)(const char*, ...), const char* fmt, va_list args) {
    if (hxLib::commonService == nullptr) return;
    char text[1024];
    std::vsnprintf(text, sizeof(text), fmt, args);
    (hxLib::commonService->*print)("%s", text);
}

}  // namespace

void hxLibPrint(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    Send(&hxCommon::Printf, fmt, args);
    va_end(args);
}

void hxLibDevPrint(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    Send(&hxCommon::DeveloperPrintf, fmt, args);
    va_end(args);
}
