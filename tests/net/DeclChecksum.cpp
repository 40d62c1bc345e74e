// Starts the engine as the server does, with the same arguments, and prints the declaration
// checksum a server started that way holds: the value a test client presents when it connects.
#include "baselib/Lib.h"
#include "framework/Common.h"
#include "framework/decl/DeclManager.h"
#include "sys/Platform.h"
#include "sys/Sys.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    hxLib::systemService = hxSysInstance();
    hxLib::commonService = common;
    Sys_InitCriticalSections();
    Sys_ElapsedMs();
    Sys_FPUEnableExceptions(0);
    Sys_FPUSetPrecision(1);
    common->Init(argc > 1 ? argc - 1 : 0, argc > 1 ? argv + 1 : nullptr, nullptr);
    std::printf("declaration checksum 0x%x\n", unsigned(declManager != nullptr ? declManager->GetChecksum() : 0));
    std::fflush(stdout);
    // The engine stays up: its shutdown is the server's business, not this probe's.
    std::_Exit(0);
}
