// The entry of Orvan, the dedicated server: hands the platform service and the common object to
// the library and runs the platform's entry, which never returns but for "+debugger".
#include "sys/Platform.h"

#include "baselib/Lib.h"
#include "framework/Common.h"

int main(int argc, char** argv) {
    hxLib::systemService = hxSysInstance();
    hxLib::commonService = common;
    return hxSysMain(argc, argv);
}
