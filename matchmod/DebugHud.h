// wzDebugHud: the debug HUD's state dictionary, kept between frames.
#pragma once

#include "baselib/containers/Dict.h"

class wzDebugHud {
public:
    void Init() { state.Clear(); }
    void Clear() { state.Clear(); }
    void SetStateString(const char* key, const char* value) { state.Set(key, value); }
    void SetStateInt(const char* key, int value) { state.SetInt(key, value); }
    void SetStateFloat(const char* key, float value) { state.SetFloat(key, value); }
    // The AI registry's published values: the same state dictionary.
    void SetValueInt(const char* key, int value) { state.SetInt(key, value); }
    const char* GetStateString(const char* key) const { return state.GetString(key); }
    int GetStateInt(const char* key) const { return state.GetInt(key); }
    float GetStateFloat(const char* key) const { return state.GetFloat(key); }
    // The scratch list refreshes only while an editor shows it; none does yet.
    void UpdateScratchList() {}

private:
    hxDict state;
};

extern wzDebugHud debugHud;
