// A generated map of 2,000 solid box brushes spread through a 4096-unit cube, loaded into the
// collision model and the game's clip world 0, with 4,096 rays from random points in random
// directions: the room the weapon trace benchmarks shoot through.
#pragma once

#include "baselib/map/MapFile.h"
#include "collision/CollisionModelLocal.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/physics/Clip.h"
#include "matchmod/script/Event.h"
#include "tests/support/RecordingNetworkSystem.h"
#include "tests/support/TestDeclManager.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

class BoxBrushWorld {
public:
    struct Ray {
        hxVec3 start, dir;
    };
    static constexpr int BRUSHES = 2000;
    static constexpr int RAYS = 4096;   // a power of two: callers wrap their index with RAYS - 1

    // The map "maps/<name>" from the seed; the solid material stays the game's declarations.
    BoxBrushWorld(const char* name, unsigned seed) {
        materials.Define("textures/solid", "{ solid }");
        declManager = &materials;
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> pos(-2048, 2048), size(16, 128), unit(-1, 1);
        std::string text = "Version 3\n{\n\"classname\" \"worldspawn\"\n";
        char side[256];
        auto face = [&](float a, float b, float c, float d) {
            std::snprintf(side, sizeof(side), "  ( %g %g %g %g ) ( ( 0.03125 0 0 ) ( 0 0.03125 0 ) ) \"textures/solid\"\n",
                          a, b, c, d);
            text += side;
        };
        for (int i = 0; i < BRUSHES; i++) {
            const hxVec3 mins(std::round(pos(rng)), std::round(pos(rng)), std::round(pos(rng)));
            const hxVec3 maxs = mins + hxVec3(std::round(size(rng)), std::round(size(rng)), std::round(size(rng)));
            text += "{\n brushDef3\n {\n";
            face(1, 0, 0, -maxs.x);
            face(-1, 0, 0, mins.x);
            face(0, 1, 0, -maxs.y);
            face(0, -1, 0, mins.y);
            face(0, 0, 1, -maxs.z);
            face(0, 0, -1, mins.z);
            text += " }\n}\n";
        }
        text += "}\n";
        const std::string path = std::string("maps/") + name;
        TestFileSystem().Put(path + ".map", text);
        map = std::make_unique<hxMapFile>();
        map->Parse(path.c_str());
        TestFileSystem().Put(path + ".proc", "PROC \"4\" " + std::to_string(map->GetGeometryCRC()) + " nodes { 0 }");
        CollisionModelManagerLocal().Init();
        CollisionModelManagerLocal().LoadMap(map.get(), true);
        model = CollisionModelManagerLocal().FindModel((path + "/worldMap").c_str());

        for (int i = 0; i < RAYS; i++) {
            hxVec3 dir(unit(rng), unit(rng), unit(rng));
            if (dir.Normalize() == 0.0f) dir.Set(1, 0, 0);
            rays.push_back({hxVec3(pos(rng), pos(rng), pos(rng)), dir});
        }

        common = &TestCommon();
        fileSystem = &TestFileSystem();
        networkSystem = &net;
        collisionModelManager = &CollisionModelManagerLocal();
        hxEvent::Init();
        hxClass::Init();
        gameLocal.Clear();
        gameLocal.mapFileName = path.c_str();
        gameLocal.AddClipWorld(0);
    }
    BoxBrushWorld(const BoxBrushWorld&) = delete;
    BoxBrushWorld& operator=(const BoxBrushWorld&) = delete;

    const Ray& RayAt(size_t i) const { return rays[i & (RAYS - 1)]; }
    // The collision model's own trace of a point along the ray, for the peer side.
    float ModelTrace(const Ray& r, float range, int mask) const {
        hxTrace trace;
        CollisionModelManagerLocal().Translation(&trace, r.start, r.start + r.dir * range, nullptr, hxMat3::IDENTITY,
                                                 mask, model, hxVec3(0, 0, 0), hxMat3::IDENTITY);
        return trace.fraction;
    }

    hxTestDeclManager materials;
    hxRecordingNetworkSystem net;
    hxCollisionModelHandle model = nullptr;
    std::vector<Ray> rays;

private:
    std::unique_ptr<hxMapFile> map;
};
