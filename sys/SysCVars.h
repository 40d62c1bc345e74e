// The platform layer's console variables, shared between its files.
#pragma once

#include "framework/console/CVar.h"

// These are extern declarations that reserve no storage, so a variable added here also needs
// exactly one definition in a source file, or its users fail to link.
extern hxCVar win_viewlog;
extern hxCVar win_outputDebugString;
extern hxCVar win_outputEditString;
extern hxCVar win_sysErrorNoWait;
extern hxCVar win_allowMultipleInstances;
extern hxCVar win_enableFPUExceptions;
extern hxCVar win_username;
extern hxCVar sys_arch;
extern hxCVar sys_cpustring;
extern hxCVar sys_opticalMedia;
extern hxCVar win_viewlog_xpos;
extern hxCVar win_viewlog_ypos;
extern hxCVar win_viewlog_update_count;
