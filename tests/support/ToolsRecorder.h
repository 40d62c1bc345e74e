// An editor-tools module for tests: it answers the active-tool query with the flags the test
// opened and records the engine's notices in order. Installed as the tools pointer for its
// lifetime.
#pragma once

#include "baselib/geometry/Plane.h"
#include "baselib/math/Vector.h"
#include "framework/Tools.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

class hxToolsRecorder final : public wzToolsStub {
public:
    hxToolsRecorder() : saved(editorTools) { editorTools = this; }
    ~hxToolsRecorder() override { editorTools = saved; }
    hxToolsRecorder(const hxToolsRecorder&) = delete;
    hxToolsRecorder& operator=(const hxToolsRecorder&) = delete;

    int IsToolActive(int flags) override {
        queries.push_back(flags);
        return flags & open;
    }
    void InitTool(int flags, const hxDict* spawnArgs) override {
        calls.push_back("InitTool " + std::to_string(flags) + (spawnArgs == nullptr ? " none" : " dict"));
    }
    void EndTool(int flags) override { calls.push_back("EndTool " + std::to_string(flags)); }
    void PlatformFrame() override { calls.emplace_back("PlatformFrame"); }
    void BeginLevelLoad() override { calls.emplace_back("BeginLevelLoad"); }
    void EndLevelLoad() override { calls.emplace_back("EndLevelLoad"); }
    void ReleaseMap() override { calls.emplace_back("ReleaseMap"); }
    const float* ClearColor(const void*) override { return clearColour; }
    void SetListenerArea(int area) override { calls.push_back("SetListenerArea " + std::to_string(area)); }
    void GuiScriptWarning(const char* text) override { calls.push_back(std::string("GuiScriptWarning ") + text); }
    int JointFlags(const void*, int joint) override {
        auto found = jointFlags.find(joint);
        return found != jointFlags.end() ? found->second : 0;
    }

    void ShadowVolumeCreated(int mode, const hxTriangleSurface* volume) override { shadowsCreated.emplace_back(mode, volume); }
    bool OptimizeShadowCaps(hxVec4*, int32_t* numVerts, int32_t maxVerts, int32_t* indexes, int32_t* numIndexes,
                            int32_t maxIndexes, int32_t firstVert, int32_t frontCapStart, const hxPlane* projectionPlane,
                            const hxVec3* lightOrigin, const hxTriangleSurface* surface) override {
        shadowCaps.push_back(ShadowCaps{*numVerts, *numIndexes, maxVerts, maxIndexes, firstVert, frontCapStart,
                                        *projectionPlane, *lightOrigin, surface,
                                        std::vector<int32_t>(indexes + frontCapStart, indexes + *numIndexes)});
        return optimiser ? optimiser(*numVerts, *numIndexes) : false;
    }

    void ProgressText(const char* text) override { progressTexts.emplace_back(text); }
    void PrintHook(const char* text) override { printHooks.emplace_back(text); }

    int open = 0;                     // the flags of the tools that count as active
    const float* clearColour = nullptr;   // the editor's clear colour, none by default
    std::vector<int> queries;         // the masks asked about
    std::vector<std::string> calls;   // the notices, oldest first
    std::map<int, int> jointFlags;    // the model viewer's marks by joint number
    std::vector<std::string> progressTexts;   // what the tools' console was handed
    std::vector<std::string> printHooks;      // what the print hook was handed

    // What the shadow optimiser was handed, one entry per call.
    struct ShadowCaps {
        int32_t numVerts, numIndexes, maxVerts, maxIndexes, firstVert, frontCapStart;
        hxPlane projectionPlane;
        hxVec3 lightOrigin;
        const hxTriangleSurface* surface;
        std::vector<int32_t> frontCaps;   // the indexes from frontCapStart on
    };
    std::vector<ShadowCaps> shadowCaps;
    // The optimiser's work when set: it may change the counts; its answer is the overflow flag.
    std::function<bool(int32_t& numVerts, int32_t& numIndexes)> optimiser;
    std::vector<std::pair<int, const hxTriangleSurface*>> shadowsCreated;   // mode and surface

private:
    wzTools* saved;
};
