// The entity selector: the marks, arrows and key texts of the entities of the edit mode's kind,
// and the selection along the view ray.
#include "matchmod/edit/EntitySelector.h"

#include "framework/Common.h"
#include "framework/decl/DeclManager.h"
#include "matchmod/af/AFEntity.h"
#include "matchmod/mapents/Effect.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/mapents/Sound.h"
#include "matchmod/ai/AI.h"
#include "matchmod/mapents/Light.h"
#include "matchmod/mapents/StaticEntity.h"
#include "sound/SoundShader.h"
#include "renderer/RenderWorld.h"

#include <string>

namespace {

const hxVec4 WHITE(1.0f, 1.0f, 1.0f, 1.0f);
const hxVec4 RED(1.0f, 0.0f, 0.0f, 1.0f);
const hxVec4 GREEN(0.0f, 1.0f, 0.0f, 1.0f);
const hxVec4 BLUE(0.0f, 0.0f, 1.0f, 1.0f);
const hxVec4 YELLOW(1.0f, 1.0f, 0.0f, 1.0f);
const hxVec4 MAGENTA(1.0f, 0.0f, 1.0f, 1.0f);

// The reach of a selection in SelectEntity, multiplied onto the view direction, so it is 4096
// units only for a direction of length 1.
constexpr float SELECT_RANGE = 4096.0f;
// Added on all six sides of an entity's bounds, so an entity with tiny or empty bounds can still
// be hit by the ray.
constexpr float SELECT_BOUNDS_EXPAND = 16.0f;
constexpr int SOUND_FLAG_SELECTED = 0x10000;
// The editor the engine opens on an entity's spawn arguments.
constexpr int EDITOR_ENTITY = 0x8000;

// The faces count as inside: a point exactly on a side of the box passes.
bool Inside(const hxBounds& box, const hxVec3& p) {
    for (int i = 0; i < 3; i++) {
        if (p[i] < box[0][i] || p[i] > box[1][i]) return false;
    }
    return true;
}

// Keeps the local player and his two weapon models from being marked or picked. Without a player
// nothing is owned, so nothing is excluded.
bool PlayerOwned(const hxEntity* entity, const hxPlayer* player) {
    if (player == nullptr) return false;
    return entity == player || entity == player->weaponViewModel.GetEntity() ||
           entity == player->weaponWorldModel.GetEntity();
}

}  // namespace

namespace {
hxEntitySelector* theSelector = nullptr;
}

hxEntitySelector& EntitySelector() {
    // The game-edit interface may be used between maps: it gets one, which the next map's
    // shutdown deletes.
    if (theSelector == nullptr) theSelector = new hxEntitySelector;
    return *theSelector;
}

hxEntitySelector* ExistingEntitySelector() { return theSelector; }

void CreateEntitySelector() {
    if (theSelector == nullptr) theSelector = new hxEntitySelector;
}

void DeleteEntitySelector() {
    // Deleting null does nothing, so a second call does no harm. The pointer is reset so that the
    // next use makes a fresh selector; a reference taken earlier from EntitySelector() must not be
    // kept across this call.
    delete theSelector;
    theSelector = nullptr;
}

// The list is emptied before the mode is looked at, so a mode without a case leaves no selectable
// class and SelectEntity then refuses the fire.
bool hxEntitySelector::ChooseClasses(int mode) {
    classes.Clear();
    struct Choice {
        const hxClassType* type;
        const char* key;
    };
    Choice choice{nullptr, ""};
    switch (mode) {
        case 1: choice = {&hxLight::Type, "texture"}; break;
        // The bar joins two keys: DisplayEntities shows the value of the first, with the value of
        // the second in parentheses behind it.
        case 2: choice = {&hxSound::Type, "s_shader|name"}; break;
        case 3: choice = {&hxAFEntity_Base::Type, "articulatedFigure"}; break;
        case 4: choice = {&hxFuncEmitter::Type, "model"}; break;
        case 5: choice = {&hxAI::Type, "name"}; break;
        case 6: choice = {&hxEntity::Type, "name"}; break;
        case 7: choice = {&hxEntity::Type, "model"}; break;
        case 8: choice = {&wzEffect::Type, "fx"}; break;
        default: return false;
    }
    SelectableClass record;
    record.type = choice.type;
    record.textKey = choice.key;
    classes.Append(record);
    return true;
}

// Gives the position of the first record whose type the entity is of, or -1. The entity must not
// be null; EntityIsSelectable tests that before it calls this.
int hxEntitySelector::SelectableIndex(const hxEntity* entity) const {
    for (int i = 0; i < classes.Num(); i++) {
        if (entity->IsType(*classes[i].type)) return i;
    }
    return -1;
}

// Both outputs are optional and are written only when the result is true, so a caller must not
// read them after a false.
bool hxEntitySelector::EntityIsSelectable(hxEntity* entity, hxVec4* color, hxStr* textKey) const {
    if (entity == nullptr || PlayerOwned(entity, gameLocal.GetLocalPlayer())) return false;
    const int index = SelectableIndex(entity);
    if (index < 0) return false;
    if (textKey != nullptr) *textKey = classes[index].textKey;
    if (color != nullptr) {
        // The selected mark wins over the class colour; an unselected entity of the first record
        // is green.
        if (entity->HasFlag(EF_EDITOR_SELECTED)) {
            *color = RED;
        } else {
            *color = index == 1 ? YELLOW : (index == 2 ? BLUE : GREEN);
        }
    }
    return true;
}

// Refills the class list from g_editEntityMode on each call that finds a local player.
// SelectEntity searches that same list and does not fill it itself.
void hxEntitySelector::DisplayEntities() {
    hxPlayer* player = gameLocal.GetLocalPlayer();
    if (player == nullptr) return;
    if (!ChooseClasses(g_editEntityMode.IntegerValue())) return;
    hxRenderWorld* world = gameLocal.renderWorld;

    const hxVec3 origin = player->physics->OriginOf(0);
    const hxMat3 viewAxis = player->viewAngles.ToMat3();
    const float viewReach = g_editEntityDistance.FloatValue();
    const float textReach = g_editEntityTextDistance.FloatValue();
    // The reach is half the edge of a box, not a radius: with a reach of 1000, an entity in a
    // corner about 1732 units away is still marked.
    const hxBounds viewBox(origin - hxVec3(viewReach, viewReach, viewReach), origin + hxVec3(viewReach, viewReach, viewReach));
    const hxBounds textBox(origin - hxVec3(textReach, textReach, textReach), origin + hxVec3(textReach, textReach, textReach));

    for (hxEntity* entity = gameLocal.spawnedEntities.First(); entity != nullptr; entity = entity->spawnNode.NextOwner()) {
        if (PlayerOwned(entity, player)) continue;
        hxVec4 color;
        hxStr textKey;
        if (!EntityIsSelectable(entity, &color, &textKey)) continue;

        std::string firstKey = textKey.Text();
        std::string secondKey;
        // For "s_shader|name" the bar is at position 8: secondKey becomes "name" and firstKey is
        // cut to "s_shader". A key without a bar leaves secondKey empty.
        if (const size_t bar = firstKey.find('|'); bar != std::string::npos) {
            secondKey = firstKey.substr(bar + 1);
            firstKey.resize(bar);
        }

        bool axisArrows = false;
        bool directionArrow = false;
        const bool isSelected = entity->HasFlag(EF_EDITOR_SELECTED);
        const hxClassType* exact = entity->GetClassType();
        // The class pointers are compared for equality, so the special treatment below is for
        // exactly these classes and not for ones derived from them.
        if (exact == &hxAFEntity_Base::Type) {
            if (!static_cast<hxAFEntity_Base*>(entity)->GetAF()->IsLoaded()) continue;
        } else if (exact == &hxSound::Type) {
            const int flags = entity->SoundFlags();
            // Done before the distance test below, so a speaker that was deselected loses the flag
            // even when it is too far away to be drawn.
            entity->AssignSoundFlags(isSelected ? flags | SOUND_FLAG_SELECTED : flags & ~SOUND_FLAG_SELECTED);
            axisArrows = isSelected;
            entity->RefreshSoundEmitter();
            const hxSoundShader* shader =
                declManager != nullptr ? declManager->FindSound(entity->spawnArgs.GetString(firstKey.c_str()), true) : nullptr;
            // Magenta also for a shader that stands in for another (its alternate sound): what the
            // speaker plays there is not its own.
            if (shader == nullptr || shader->GetState() == DECL_STATE_DEFAULTED || shader->AltSound() != nullptr) {
                // Replaces the red of a selected speaker too; its axis arrows still show that it
                // is selected.
                color = MAGENTA;
            }
        } else if (exact == &wzEffect::Type) {
            directionArrow = true;
            axisArrows = isSelected;
        } else if (exact == &hxFuncEmitter::Type) {
            axisArrows = isSelected;
        }

        const hxVec3 at = entity->physics->OriginOf(0);
        if (!Inside(viewBox, at)) continue;
        if (world == nullptr) continue;
        world->DrawDebugBounds(color, hxBounds(hxVec3(-8, -8, -8), hxVec3(8, 8, 8)), at, 0, false);
        if (axisArrows) {
            static const char* const labels[6] = {"x+", "x-", "y+", "y-", "z+", "z-"};
            for (int i = 0; i < 6; i++) {
                hxVec3 dir(0.0f, 0.0f, 0.0f);
                // i / 2 picks the axis and the low bit the sign: i = 3 gives dir[1] = -1, which
                // matches the label "y-".
                dir[i / 2] = (i & 1) != 0 ? -1.0f : 1.0f;
                const hxVec4& arrowColor = i / 2 == 0 ? WHITE : (i / 2 == 1 ? GREEN : BLUE);
                world->DrawDebugArrow(arrowColor, at, at + dir * 20.0f, 2, 0);
                world->DrawDebugText(labels[i], at + dir * 24.0f, 0.15f, WHITE, viewAxis, 1, 0, false);
            }
        }
        if (directionArrow) world->DrawDebugArrow(YELLOW, at, at + entity->physics->AxisOf(0)[0] * 35.0f, 6, 0);
        // The entity has already passed the view box here, so a text distance greater than the
        // view distance shows no further texts.
        if (!firstKey.empty() && Inside(textBox, at)) {
            // With the values "hum" and "speaker_1" the text reads "hum ( speaker_1 )".
            hxStr text(entity->spawnArgs.GetString(firstKey.c_str(), ""));
            if (!secondKey.empty()) {
                text.AppendText(" ( ");
                text.AppendText(entity->spawnArgs.GetString(secondKey.c_str(), ""));
                text.AppendText(" )");
            }
            world->DrawDebugText(text.Text(), at + hxVec3(0.0f, 0.0f, 12.0f), 0.25f, WHITE, viewAxis, 1, 0, false);
        }
    }
}

// Tests the entities' bounds only, so world geometry between the start and an entity does not
// block the pick.
hxEntity* hxEntitySelector::FindTraceEntity(const hxVec3& start, const hxVec3& end, const hxEntity* skip) const {
    const hxPlayer* player = gameLocal.GetLocalPlayer();
    hxEntity* best = nullptr;
    float bestFraction = 1.0f;
    for (hxEntity* entity = gameLocal.spawnedEntities.First(); entity != nullptr; entity = entity->spawnNode.NextOwner()) {
        if (entity == skip || PlayerOwned(entity, player)) continue;
        if (SelectableIndex(entity) < 0) continue;
        // The bounds are a local copy; growing them leaves the entity's physics as it was.
        hxBounds bounds = entity->physics->WorldBoundsOf(-1);
        bounds[0] -= hxVec3(SELECT_BOUNDS_EXPAND, SELECT_BOUNDS_EXPAND, SELECT_BOUNDS_EXPAND);
        bounds[1] += hxVec3(SELECT_BOUNDS_EXPAND, SELECT_BOUNDS_EXPAND, SELECT_BOUNDS_EXPAND);
        float fraction = 0.0f;
        if (!bounds.RayIntersection(start, end - start, fraction)) continue;
        // The fraction counts along end - start: 0.25 on a ray of 4096 units is 1024 units away.
        // Since bestFraction starts at 1 and the test is strict, a hit at the very end is refused,
        // and of two equal hits the earlier in the spawn list stays.
        if (fraction >= 0.0f && fraction < bestFraction) {
            bestFraction = fraction;
            best = entity;
        }
    }
    return best;
}

bool hxEntitySelector::SelectEntity(const hxVec3& start, const hxVec3& direction, const hxEntity* skip) {
    if (g_editEntityMode.IntegerValue() == 0 || classes.Num() == 0) return false;
    // Within the interval the fire still counts as taken, though nothing is picked. After a try at
    // time 1000, calls up to 1299 end here and the one at 1300 traces again.
    if (gameLocal.gameTime < nextSelectTime) return true;
    nextSelectTime = gameLocal.gameTime + SELECT_INTERVAL_MS;

    hxEntity* chosen = FindTraceEntity(start, start + direction * SELECT_RANGE, skip);
    if (chosen == nullptr) return false;
    // Clearing first keeps the selection by fire to a single entity; AddSelectedEntity alone would
    // add to the old one.
    ClearSelectedEntities();
    AddSelectedEntity(chosen);
    gameLocal.Printf("entity #%d: %s '%s'\n", chosen->entityNumber, chosen->GetClassname(), chosen->NameText());
    if ((gameLocal.toolsInput & EDITOR_ENTITY) != 0 && common != nullptr) {
        // The editor gets the address of the entity's own spawn arguments, not a copy.
        common->OpenEditorTool(EDITOR_ENTITY, &chosen->spawnArgs);
    } else {
        chosen->OpenEditorTool();
    }
    return true;
}

void hxEntitySelector::AddSelectedEntity(hxEntity* entity) {
    if (entity == nullptr) return;
    // Set before the search for a duplicate, so an entity that is listed but has lost its mark
    // gets it back.
    entity->SetFlag(EF_EDITOR_SELECTED, true);
    for (int i = 0; i < selected.Num(); i++) {
        if (selected[i] == entity) return;
    }
    selected.Append(entity);
}

// Compares pointers only and never follows them. At most one entry can match, as AddSelectedEntity
// refuses duplicates. The entity's selected flag is left as it is.
void hxEntitySelector::RemoveSelectedEntity(hxEntity* entity) {
    for (int i = 0; i < selected.Num(); i++) {
        if (selected[i] == entity) {
            selected.RemoveIndex(i);
            return;
        }
    }
}

void hxEntitySelector::ClearSelectedEntities() {
    // Follows each listed pointer, so an entity has to be taken out with RemoveSelectedEntity
    // before it is deleted.
    for (int i = 0; i < selected.Num(); i++) selected[i]->SetFlag(EF_EDITOR_SELECTED, false);
    selected.Clear();
}
