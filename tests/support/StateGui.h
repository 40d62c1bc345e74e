// A GUI that is only its state dictionary, for the game's menu and HUD hooks.
#pragma once

#include "baselib/containers/Dict.h"
#include "framework/files/File.h"
#include "gui/UserInterface.h"
#include "sys/Sys.h"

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
    void NotifyStateChanged(int time) override {
        stateTime = time;
        stateChanges++;
    }

    bool IsInteractive() const override { return interactive; }
    int StateTime() const override { return stateTime; }
    // Each input event as "type value value2 at time"; the answer is the next scripted command
    // text, "" once the script is used up; `visualsChange` is what it says of its look.
    const char* ProcessEvent(const hxSysEvent* event, int time, bool* updateVisuals = nullptr) override {
        if (updateVisuals != nullptr) *updateVisuals = visualsChange;
        inputEvents.push_back(std::to_string(event->type) + " " + std::to_string(event->value) + " " +
                              std::to_string(event->value2) + " at " + std::to_string(time));
        answer.clear();
        if (!answers.empty()) {
            answer = answers.front();
            answers.erase(answers.begin());
        }
        return answer.c_str();
    }
    std::vector<std::string> answers;
    bool visualsChange = false;
    std::string answer;
    void PlaceCursor(float x, float y) override { cursor = std::to_string(int(x)) + " " + std::to_string(int(y)); }
    std::string cursor;
    // Fixed-width glyphs: a window holds textWidth characters; below 0 everything fits.
    void FindTextBreak(const char*, const char* text, int& lastSpace, int& lastFit) override {
        lastSpace = -1;
        lastFit = -1;
        const int length = int(std::string(text).size());
        if (textWidth < 0 || length <= textWidth) return;
        lastFit = textWidth > 0 ? textWidth - 1 : 0;
        for (int i = 0; i <= lastFit; i++) {
            if (text[i] == ' ') lastSpace = i;
        }
    }

    void AddDesktopFlags(uint32_t flags) override { desktopFlags |= flags; }
    uint32_t desktopFlags = 0;
    // The times it was triggered at; a trigger is a state change at that time too.
    void Trigger(int time) override {
        triggers.push_back(time);
        stateTime = time;
    }
    std::vector<int> triggers;

    int textWidth = -1;
    hxDict state;
    std::vector<std::string> namedEvents;
    std::vector<std::string> activations;
    std::vector<std::string> inputEvents;
    int stateTime = 0;
    // How often it heard that its state changed.
    int stateChanges = 0;
    bool interactive = true;
    // Its state in a save game: the pairs, count first; `saveFails` makes the write report failure.
    bool SaveStateToSaveGame(hxFile* file) const override {
        if (saveFails) return false;
        file->WriteInt(state.Count());
        for (int i = 0; i < state.Count(); i++) {
            file->WriteString(state.PairAt(i)->Key().Text());
            file->WriteString(state.PairAt(i)->Value().Text());
        }
        return true;
    }
    bool LoadStateFromSaveGame(hxFile* file) override {
        int32_t count = 0;
        if (file->ReadInt(count) != 4 || count < 0) return false;
        state.Clear();
        for (int i = 0; i < count; i++) {
            hxStr key;
            hxStr value;
            file->ReadString(key);
            file->ReadString(value);
            state.Set(key.Text(), value.Text());
        }
        return true;
    }
    bool saveFails = false;
    // The times it was drawn at.
    void DrawFrame(int time) override { drawTimes.push_back(time); }
    std::vector<int> drawTimes;
    // Each opening and closing as "on time" / "off time".
    void SetActivated(bool activate, int time) override {
        hxUserInterface::SetActivated(activate, time);
        activationLog.push_back((activate ? "on " : "off ") + std::to_string(time));
    }
    std::vector<std::string> activationLog;
};
