// An engine common object whose errors come back to the caller, as in a mode where errors are
// only reported; it counts what it was given. Install it with hxReturningCommonScope.
#pragma once

#include "baselib/Lib.h"
#include "tests/support/NullCommon.h"

class hxReturningCommon final : public hxNullCommon {
public:
    int warnings = 0;
    int errors = 0;
    int frameTime = 0;   // what FrameTime answers: a test moves the engine's clock by hand

    int FrameTime() const override { return frameTime; }

    void Printf(const char*, ...) override {}
    void VPrintf(const char*, va_list) override {}
    void DeveloperPrintf(const char*, ...) override {}
    void DeveloperWarning(const char*, ...) override { warnings++; }
    void Warning(const char*, ...) override { warnings++; }
    void Error(const char*, ...) override { errors++; }
    void FatalError(const char*, ...) override { errors++; }
};

// Puts a returning common object behind the library's pointer for the scope's lifetime.
class hxReturningCommonScope {
public:
    hxReturningCommonScope() : previous(hxLib::commonService) { hxLib::commonService = &common; }
    ~hxReturningCommonScope() { hxLib::commonService = previous; }
    hxReturningCommon common;

private:
    hxCommon* previous;
};
