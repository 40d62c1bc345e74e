// The test main: installs the test doubles as the library's services and starts the library.
#include "baselib/Lib.h"
#include "sys/Sys.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    hxLib::systemService = hxSysInstance();
    hxLib::commonService = &TestCommon();
    hxLib::cvarService = &TestCVars();
    hxLib::fileService = &TestFileSystem();
    hxLib::Init();
    int result = RUN_ALL_TESTS();
    hxLib::ShutDown();
    return result;
}
