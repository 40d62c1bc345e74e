// Engine services for the debug tools' tests: debug drawing is on, prints are dropped, and an
// error fails the test.
#pragma once
#include "tests/support/NullCommon.h"

#include <gtest/gtest.h>

#include <cstdarg>

class hxDrawingCommon final : public hxNullCommon {
public:
    bool DebugDrawEnabled() const override { return true; }
    void Printf(const char*, ...) override {}
    void VPrintf(const char*, va_list) override {}
    void DeveloperPrintf(const char*, ...) override {}
    void DeveloperWarning(const char*, ...) override {}
    void Warning(const char*, ...) override {}
    void Error(const char*, ...) override { ADD_FAILURE() << "no error is expected"; }
    void FatalError(const char*, ...) override { ADD_FAILURE() << "no error is expected"; }
};
