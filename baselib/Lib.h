// hxLib: the base library's start-up and shutdown and the four engine services it reaches.
#pragma once

class hxSys;
class hxCommon;
class hxCVarSystem;
class hxFileSystem;

class hxLib {
public:
    // Set by the deliverable before Init; library code reaches the engine only through these.
    static hxSys* systemService;
    static hxCommon* commonService;
    static hxCVarSystem* cvarService;
    static hxFileSystem* fileService;

    static void Init();
    static void ShutDown();

    static void Error(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
    static void Warning(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
};
