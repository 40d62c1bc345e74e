// hxEntitySelector: the in-game editor's marking of the entities of one kind (g_editEntityMode)
// around the local player, and the selection of the one under the crosshair when he fires.
#pragma once

#include "baselib/containers/List.h"
#include "baselib/math/Vector.h"
#include "baselib/text/Str.h"
#include "matchmod/entity/Entity.h"

class hxPlayer;

// The entity's selected mark: bit 7 of its first flag byte.
constexpr hxEntityFlag EF_EDITOR_SELECTED = static_cast<hxEntityFlag>(0x0080);

class hxEntitySelector {
public:
    struct SelectableClass {
        const hxClassType* type = nullptr;
        hxStr textKey;
    };

    // Draws the marks of the selectable entities near the local player for this frame.
    void DisplayEntities();
    bool EntityIsSelectable(hxEntity* entity, hxVec4* color, hxStr* textKey) const;
    // Selects the nearest selectable entity on the ray; true when the fire was taken for it.
    bool SelectEntity(const hxVec3& start, const hxVec3& direction, const hxEntity* skip);
    hxEntity* FindTraceEntity(const hxVec3& start, const hxVec3& end, const hxEntity* skip) const;
    void AddSelectedEntity(hxEntity* entity);
    void RemoveSelectedEntity(hxEntity* entity);
    void ClearSelectedEntities();

    const hxList<hxEntity*>& SelectedEntities() const { return selected; }
    // Fills the selectable classes for an edit mode; false for a mode outside 1..8.
    bool ChooseClasses(int mode);

    // A selection is taken at most this often.
    static constexpr int SELECT_INTERVAL_MS = 300;

private:
    int SelectableIndex(const hxEntity* entity) const;

    int nextSelectTime = 0;
    hxList<SelectableClass> classes;
    hxList<hxEntity*> selected;
};

// The game's one selector. The game makes it at map load and deletes it at map shutdown, so its
// next select time starts at 0 with each map's clock; a use between maps makes one.
hxEntitySelector& EntitySelector();
// The selector when one exists, else null.
hxEntitySelector* ExistingEntitySelector();
void CreateEntitySelector();
void DeleteEntitySelector();
