// A render world that keeps the light definitions it is given, by handle from 0, and records
// each create, update and free.
#pragma once

#include "renderer/world/RenderWorld.h"

#include <map>
#include <string>
#include <vector>

class hxLightDefRenderWorld final : public hxRenderWorld {
public:
    std::vector<std::string> calls;
    std::map<int, hxRenderLightParms> lights;

    int CreateLightDef(const hxRenderLightParms& parms) override {
        const int handle = nextHandle++;
        lights[handle] = parms;
        calls.push_back("create " + std::to_string(handle));
        return handle;
    }
    void UpdateLightDef(int handle, const hxRenderLightParms& parms) override {
        lights[handle] = parms;
        calls.push_back("update " + std::to_string(handle));
    }
    void FreeLightDef(int handle) override {
        lights.erase(handle);
        calls.push_back("free " + std::to_string(handle));
    }

private:
    int nextHandle = 0;
};
