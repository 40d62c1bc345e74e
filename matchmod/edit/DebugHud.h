// wzDebugHud: the debug pages over the game view (one GUI per page of g_showDebugHud), the values
// the game and the engine write into them, the values published for the engine to read back, and
// the debug jump points the player can be teleported to.
#pragma once

#include "baselib/containers/Dict.h"
#include "baselib/containers/List.h"
#include "baselib/math/Angles.h"
#include "baselib/math/Vector.h"
#include "baselib/text/Str.h"
#include "matchmod/entity/Entity.h"

class hxUserInterface;

class wzDebugHud {
public:
    wzDebugHud() = default;
    ~wzDebugHud();
    wzDebugHud(const wzDebugHud&) = delete;
    wzDebugHud& operator=(const wzDebugHud&) = delete;

    static constexpr int MAX_PAGES = 32;
    static constexpr int SCRATCH_PAGE = 32;

    struct JumpPoint {
        hxStr name;
        hxVec3 origin{0.0f, 0.0f, 0.0f};
        hxAngles angles{0.0f, 0.0f, 0.0f};
    };

    // ---- State writes: into the page while direct writes are on, else kept pending ----------
    void SetStateString(const char* key, const char* value);
    void SetStateFloat(const char* key, float value);
    void SetStateInt(const char* key, int value);
    // n from "<list>Count", then "<list>_item_<n>" = text and the count n + 1; only with a page.
    void AddListItem(const char* listName, const char* text);

    // ---- Published values --------------------------------------------------------------------
    void SetScratchInt(const char* key, int value);
    void SetScratchFloat(const char* key, float value);
    void SetScratchString(const char* key, const char* value);
    // The AI registry's names of the integer form and its read-back.
    void SetValueInt(const char* key, int value) { SetScratchInt(key, value); }
    int GetStateInt(const char* key) const { return GetInt(key); }
    const char* GetString(const char* key) const { return published.GetString(key, ""); }
    int GetInt(const char* key) const { return published.GetInt(key, "0"); }
    float GetFloat(const char* key) const { return published.GetFloat(key, "0"); }
    const char* GetGuiString(const char* key) const;
    int GetGuiInt(const char* key) const;
    float GetGuiFloat(const char* key) const;

    // ---- Frames ------------------------------------------------------------------------------
    void Update();
    void EndFrame() { directWrites = false; }
    void Draw();
    void Reset();
    void ClearMapState();

    // ---- Jump points -------------------------------------------------------------------------
    void AddJumpPoint(const char* name, const hxVec3& origin, const hxAngles& angles);
    // The debug jump-point entities' name for it.
    void RegisterJumpPoint(const char* name, const hxVec3& origin, const hxAngles& angles) {
        AddJumpPoint(name, origin, angles);
    }
    void JumpTo(int index);
    void JumpToNamed(const char* name);
    void JumpToNext();
    void JumpToPrevious();
    int JumpPointCount() const { return jumpPoints.Num(); }
    int CurrentJumpPoint() const { return currentJumpPoint; }

    hxUserInterface* CurrentPage() const { return currentPage; }
    const hxDict& PendingState() const { return pending; }
    hxEntity* ShownEntity() const { return shownEntity.GetEntity(); }
    void PinEntity(hxEntity* entity) { pinnedEntity = hxEntityHandle(entity); }

private:
    void DropPages();

    hxList<JumpPoint> jumpPoints;
    int currentJumpPoint = -1;
    hxEntityHandle shownEntity;
    hxEntityHandle pinnedEntity;
    hxUserInterface* pages[MAX_PAGES + 1] = {};
    // Pages whose file was missing hold an empty GUI that the HUD made and deletes itself.
    bool ownsPage[MAX_PAGES + 1] = {};
    hxUserInterface* currentPage = nullptr;
    hxDict pending;
    hxDict published;
    bool directWrites = false;
};

extern wzDebugHud debugHud;
