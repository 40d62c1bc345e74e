// Model fuzz targets: the input becomes a model file in the test file system, read with the
// declarations, frame memory and surface pools a model load needs; errors end the load as the
// session catches them, and the frame's deferred surfaces are flushed after each input.
#pragma once
#include "baselib/Exception.h"
#include "baselib/Lib.h"
#include "framework/decl/DeclManager.h"
#include "fuzz/support/FuzzServices.h"
#include "renderer/world/RenderMemory.h"
#include "renderer/world/TriSurface.h"
#include "tests/support/TestDeclManager.h"
#include "tests/support/TestFileSystem.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Loads the input as the file `name` through `load` (given the name); inputs over `limit` bytes
// are skipped.
template <typename Load>
void FuzzModelFile(const char* name, const uint8_t* data, size_t size, size_t limit, Load load) {
    FuzzStartLibrary();
    if (size > limit) return;
    static hxTestDeclManager decls;
    static bool started = false;
    if (!started) {
        hxLib::fileService = &TestFileSystem();
        declManager = &decls;
        R_InitFrameData();
        R_InitSurfacePools();
        started = true;
    }
    TestFileSystem().Put(name, std::string(reinterpret_cast<const char*>(data), size));
    try {
        load(name);
    } catch (const hxException&) {
    }
    R_FlushDeferredTriSurfs(R_CurrentFrameDataRecord());
}
