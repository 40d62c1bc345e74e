// Shared setup of the collision fuzz targets: materials from a test declaration manager, a clean
// manager and file system, and a few traces that put whatever was loaded to work.
#pragma once

#include "collision/CollisionModelLocal.h"
#include "framework/decl/DeclManager.h"
#include "fuzz/support/FuzzServices.h"
#include "tests/support/TestDeclManager.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

inline hxCollisionModelManagerLocal& FuzzCollisionStart() {
    FuzzStartLibrary();
    static hxTestDeclManager decls;
    static bool defined = false;
    if (!defined) {
        defined = true;
        decls.Define("textures/solid", "{ solid }");
        decls.Define("textures/water", "{ water }");
        decls.Define("textures/twosided", "{ twoSided }");
    }
    declManager = &decls;
    TestFileSystem().Clear();
    TestCommon().Clear();
    hxCollisionModelManagerLocal& cm = CollisionModelManagerLocal();
    cm.Init();
    return cm;
}

// Point and box sweeps, a rotation and the volume queries against the model.
inline void FuzzCollisionQueries(hxCollisionModelManagerLocal& cm, hxCollisionModelHandle model) {
    if (model == nullptr) return;
    hxTraceModel box;
    box.SetupBox(8);
    const hxVec3 points[] = {hxVec3(0, 0, 100), hxVec3(0, 0, -100), hxVec3(90, -40, 10), hxVec3(-70, 60, -20)};
    for (int i = 0; i < 4; i++) {
        hxTrace t;
        cm.Translation(&t, points[i], points[(i + 1) % 4], i % 2 ? &box : nullptr, hxMat3::IDENTITY, -1, model,
                       hxVec3(0, 0, 0), hxMat3::IDENTITY);
        if (!(t.fraction >= 0.0f && t.fraction <= 1.0f)) __builtin_trap();
    }
    hxTrace t;
    cm.TraceRotation(&t, hxVec3(30, 0, 0), hxRotation(hxVec3(0, 0, 0), hxVec3(0, 0, 1), 120.0f), &box,
                     hxMat3::IDENTITY, -1, model, hxVec3(0, 0, 0), hxMat3::IDENTITY);
    cm.ContentsInVolume(hxVec3(0, 0, 0), &box, hxMat3::IDENTITY, -1, model, hxVec3(0, 0, 0), hxMat3::IDENTITY);
    cm.ContentsInVolume(hxVec3(1, 2, 3), nullptr, hxMat3::IDENTITY, -1, model, hxVec3(0, 0, 0), hxMat3::IDENTITY);
    hxContactInfo contacts[4];
    cm.ContactsInVolume(contacts, 4, hxVec3(0, 0, 20), hxVec3(0, 0, -1), 2.0f, &box, hxMat3::IDENTITY, -1, model,
                        hxVec3(0, 0, 0), hxMat3::IDENTITY);
    hxTraceModel trm;
    cm.TrmFromModelLocal(static_cast<hxCollisionModelLocal*>(model), trm);
}
