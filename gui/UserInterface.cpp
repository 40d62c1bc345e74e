// The least GUI manager: GUIs are named state dictionaries; no GUI file is read or drawn on the
// dedicated server yet. The manager owns every GUI it hands out until it shuts down.
#include "gui/UserInterface.h"

#include "baselib/Lib.h"
#include "baselib/text/Str.h"
#include "framework/Common.h"
#include "framework/files/File.h"

#include <memory>
#include <string>
#include <vector>

namespace {

class hxUserInterfaceLocal final : public hxUserInterface {
public:
    explicit hxUserInterfaceLocal(const char* name) : sourceName(name) {}

    const char* SourceName() const override { return sourceName.Text(); }
    void SetStateText(const char* key, const char* value) override { state.Set(key, value); }
    void SetStateFlag(const char* key, bool value) override { state.Set(key, value ? "1" : "0"); }
    void SetStateInteger(const char* key, int value) override { state.SetInt(key, value); }
    void SetStateReal(const char* key, float value) override { state.SetFloat(key, value); }
    void RemoveStateKey(const char* key) override { state.Delete(key); }
    const char* StateText(const char* key) const override { return state.GetString(key); }
    const hxDict& State() const override { return state; }
    // No window is read yet, so no desktop takes the event.
    void ForwardNamedEvent(const char*) override {}
    void SetActive(int time, bool) override {
        stateTime = time;
        interactive = state.GetInt("noninteractive") == 0;
    }
    void NotifyStateChanged(int time) override { stateTime = time; }
    bool IsInteractive() const override { return interactive; }
    int StateTime() const override { return stateTime; }

private:
    hxStr sourceName;
    hxDict state;
    int stateTime = 0;
    bool interactive = true;
};

struct GuiIcon {
    std::string name;
    std::string material;
    int values[4];
};

class hxUserInterfaceManagerLocal final : public hxUserInterfaceManager {
public:
    void Init() override {}
    void Shutdown() override {
        guis.clear();
        icons.clear();
    }
    void SetTime(int milliseconds) override { time = milliseconds; }
    int Time() const override { return time; }

    hxUserInterface* LookupGui(const char* name, bool, bool needUnique, bool forceUnique) override {
        if (name == nullptr) return nullptr;
        const bool unique = needUnique || forceUnique;
        if (!unique) {
            for (const Entry& entry : guis) {
                if (!entry.unique && hxStr::CompareNoCase(entry.gui->SourceName(), name) == 0) return entry.gui.get();
            }
        }
        guis.push_back(Entry{std::make_unique<hxUserInterfaceLocal>(name), unique});
        return guis.back().gui.get();
    }

    void DrawGuiText(const char* iconName, const char* materialName, int a, int b, int c, int d) override {
        if (iconName == nullptr || materialName == nullptr) return;
        for (GuiIcon& icon : icons) {
            if (icon.name == iconName) {
                icon = GuiIcon{iconName, materialName, {a, b, c, d}};
                return;
            }
        }
        icons.push_back(GuiIcon{iconName, materialName, {a, b, c, d}});
    }

    // Every GUI the manager holds is in use: none is freed before the level load ends.
    void WriteGuiList(hxFile* file) override {
        for (const Entry& entry : guis) {
            const hxStr line = hxStr("touchGui ") + entry.gui->SourceName() + "\n";
            hxLib::commonService->Printf("%s", line.Text());
            if (file != nullptr) file->Printf("%s", line.Text());
        }
    }

private:
    struct Entry {
        std::unique_ptr<hxUserInterfaceLocal> gui;
        bool unique;
    };
    int time = 0;
    std::vector<Entry> guis;
    std::vector<GuiIcon> icons;
};

// Made once and never destroyed: the GUIs' state dictionaries hold strings of the dictionary
// pools, which may be gone by the time a static manager's destructor ran.
hxUserInterfaceManagerLocal& ManagerLocal() {
    static hxUserInterfaceManagerLocal* manager = new hxUserInterfaceManagerLocal;
    return *manager;
}

}  // namespace

hxUserInterfaceManager* uiManager = &ManagerLocal();
