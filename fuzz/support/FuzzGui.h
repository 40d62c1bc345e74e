// The GUI manager for fuzz targets, started afresh for each input over an empty test file system;
// GUIs find their materials and draw through the doubles the GUI tests use.
#pragma once
#include "fuzz/support/FuzzServices.h"
#include "gui/UserInterfaceLocal.h"
#include "tests/support/EngineRecorders.h"
#include "tests/support/MediaRecorders.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

inline void FuzzStartGuis() {
    FuzzStartLibrary();
    static hxMediaDeclManager decls;
    static hxRecordingRenderSystem render;
    declManager = &decls;
    renderSystem = &render;
    TestFileSystem().Clear();
    TestCommon().Clear();
    UiManagerLocal().Init();
}
