// Engine services for fuzz targets: errors throw hxException, which a target catches.
#include "fuzz/support/FuzzServices.h"

#include "baselib/Exception.h"
#include "baselib/Lib.h"
#include "framework/console/CVarSystem.h"
#include "sys/Sys.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

void FuzzStartLibrary() {
    static bool started = false;
    // Each input starts with nothing printed, warned or failed kept: over a long run what the
    // test services keep would fill the memory limit.
    TestCommon().Clear();
    if (started) return;
    started = true;
    hxLib::systemService = hxSysInstance();
    hxLib::commonService = &TestCommon();
    hxLib::cvarService = &TestCVars();
    hxLib::fileService = &TestFileSystem();
    hxLib::Init();
}
