// Test doubles of the engine services.
#include "tests/support/TestServices.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Text past 4095 characters is cut off by the buffer size. The call uses up args, so a caller must
// not read from it afterwards.
std::string FormatArgs(const char* fmt, va_list args) {
    char text[4096];
    vsnprintf(text, sizeof(text), fmt, args);
    return text;
}

}  // namespace

// Expects a parameter named fmt and declares args_, so it fits once per scope. va_end has run
// before the caller goes on, and so before Error or FatalError throws.
#define HX_FORMAT_VARARGS(out)      \
    va_list args_;                  \
    va_start(args_, fmt);           \
    std::string out = FormatArgs(fmt, args_); \
    va_end(args_)

void hxTestCommon::Printf(const char* fmt, ...) {
    HX_FORMAT_VARARGS(text);
    printed += text;
}

void hxTestCommon::VPrintf(const char* fmt, va_list args) { printed += FormatArgs(fmt, args); }

void hxTestCommon::DeveloperPrintf(const char* fmt, ...) {
    HX_FORMAT_VARARGS(text);
    printed += text;
    developerPrinted += text;
}

void hxTestCommon::DeveloperWarning(const char* fmt, ...) {
    HX_FORMAT_VARARGS(text);
    warnings.push_back(text);
}

void hxTestCommon::Warning(const char* fmt, ...) {
    HX_FORMAT_VARARGS(text);
    warnings.push_back(text);
}

// The text is stored before the throw, so LastErrorText can still return it once a test has caught
// the exception.
void hxTestCommon::Error(const char* fmt, ...) {
    HX_FORMAT_VARARGS(text);
    errors.push_back(text);
    throw hxException(text.c_str());
}

// Handlers for hxException catch this one too, as hxTestFatalError derives from it.
void hxTestCommon::FatalError(const char* fmt, ...) {
    HX_FORMAT_VARARGS(text);
    errors.push_back(text);
    throw hxTestFatalError(text.c_str());
}

// Parsing stops at the first non-digit: "0.5" gives 0, which GetCVarBool then reports as false.
int hxTestCVarSystem::GetCVarInteger(const char* name) const {
    auto it = values.find(name);
    return it == values.end() ? 0 : std::atoi(it->second.c_str());
}

float hxTestCVarSystem::GetCVarFloat(const char* name) const {
    auto it = values.find(name);
    return it == values.end() ? 0.0f : std::strtof(it->second.c_str(), nullptr);
}

// The pointer refers to the stored string, so a later Set of that name or Clear can invalidate it.
const char* hxTestCVarSystem::GetCVarString(const char* name) const {
    auto it = values.find(name);
    return it == values.end() ? "" : it->second.c_str();
}

hxTestCommon& TestCommon() {
    static hxTestCommon common;
    return common;
}

hxTestCVarSystem& TestCVars() {
    static hxTestCVarSystem cvars;
    return cvars;
}
