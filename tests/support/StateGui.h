// A GUI that is only its state dictionary, for the game's menu and HUD hooks.
#pragma once

#include "baselib/containers/Dict.h"
#include "gui/UserInterface.h"

#include <string>
#include <vector>

class hxStateGui final : public hxUserInterface {
public:
    const char* SourceName() const override { return "guis/test.gui"; }
    void SetStateText(const char* key, const char* value) override { state.Set(key, value); }
    void SetStateFlag(const char* key, bool value) override { state.SetInt(key, value ? 1 : 0); }
    void SetStateInteger(const char* key, int value) override { state.SetInt(key, value); }
    void SetStateReal(const char* key, float value) override { state.SetFloat(key, value); }
    void RemoveStateKey(const char* key) override { state.Delete(key); }
    const char* StateText(const char* key) const override { return state.GetString(key); }
    const hxDict& State() const override { return state; }
    void ForwardNamedEvent(const char* eventName) override { namedEvents.emplace_back(eventName); }
    void SetActive(int time, bool redraw) override {
        activations.push_back(std::to_string(time) + (redraw ? " redraw" : " quiet"));
        stateTime = time;
        interactive = state.GetInt("noninteractive") == 0;
    }
    void NotifyStateChanged(int time) override { stateTime = time; }
    bool IsInteractive() const override { return interactive; }
    int StateTime() const override { return stateTime; }

    hxDict state;
    std::vector<std::string> namedEvents;
    std::vector<std::string> activations;
    int stateTime = 0;
    bool interactive = true;
};
