// Console text through the library's common service, for code that may run before the engine
// sets one (a process's start, a test without a common object) and then says nothing.
#pragma once

// Each formats into a line of at most 1023 characters and hands it to the common service: to its
// Printf, or to its DeveloperPrintf.
void hxLibPrint(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void hxLibDevPrint(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
