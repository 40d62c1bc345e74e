// The debug HUD: writing values into its page or keeping them pending, the per-frame update of
// the page (entity under the crosshair, map, version, view position), its drawing, and the jump
// points.
#include "matchmod/edit/DebugHud.h"

#include "framework/console/CVarSystem.h"
#include "gui/UserInterface.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"

#include <cstdio>
#include <cstdlib>

namespace {

// The crosshair trace: 4096 units against solids and bodies.
constexpr float SHOWN_ENTITY_RANGE = 4096.0f;
constexpr int SHOWN_ENTITY_MASK = 0x101;
// List keys longer than this are cut.
constexpr int LIST_KEY_CHARS = 256;

}  // namespace

// =============================================================================================
// State writes
// =============================================================================================

void wzDebugHud::SetStateString(const char* key, const char* value) {
    // A null key is dropped, while a null value is stored as an empty string.
    if (key == nullptr) return;
    if (value == nullptr) value = "";
    // With direct writes on and no page open the value is discarded, not queued; only the other
    // mode fills the pending set that Draw copies in.
    if (directWrites) {
        if (currentPage != nullptr) currentPage->SetStateText(key, value);
        return;
    }
    pending.Set(key, value);
}

// The pending set holds text, so a float kept there goes in with six decimals: 0.5 becomes
// "0.500000". The page itself gets the number untouched.
void wzDebugHud::SetStateFloat(const char* key, float value) {
    if (directWrites) {
        if (currentPage != nullptr && key != nullptr) currentPage->SetStateReal(key, value);
        return;
    }
    // The longest finite float printed with "%f" has a sign, 39 digits, a point and six decimals,
    // 47 characters, so nothing is cut.
    char text[64];
    std::snprintf(text, sizeof(text), "%f", value);
    SetStateString(key, text);
}

void wzDebugHud::SetStateInt(const char* key, int value) {
    if (directWrites) {
        if (currentPage != nullptr && key != nullptr) currentPage->SetStateInteger(key, value);
        return;
    }
    char text[32];
    std::snprintf(text, sizeof(text), "%i", value);
    SetStateString(key, text);
}

// The page's own count decides the slot. With a list "ents" whose "entsCount" reads "2", the text
// goes to "ents_item_2" and the count becomes 3. A missing count reads as 0, which starts the
// list.
void wzDebugHud::AddListItem(const char* listName, const char* text) {
    if (currentPage == nullptr || listName == nullptr) return;
    char countKey[LIST_KEY_CHARS];
    std::snprintf(countKey, sizeof(countKey), "%sCount", listName);
    const char* countText = currentPage->StateText(countKey);
    const int n = countText != nullptr ? std::atoi(countText) : 0;
    char itemKey[LIST_KEY_CHARS];
    std::snprintf(itemKey, sizeof(itemKey), "%s_item_%d", listName, n);
    SetStateString(itemKey, text);
    SetStateInt(countKey, n + 1);
}

// =============================================================================================
// Published values
// =============================================================================================

void wzDebugHud::SetScratchInt(const char* key, int value) { published.SetInt(key, value); }

// Published floats are kept as text with six decimals, so GetFloat reads back 0 for a value such
// as 0.0000001.
void wzDebugHud::SetScratchFloat(const char* key, float value) {
    char text[64];
    std::snprintf(text, sizeof(text), "%f", value);
    published.Set(key, text);
}

void wzDebugHud::SetScratchString(const char* key, const char* value) { published.Set(key, value != nullptr ? value : ""); }

// Reads the open page, unlike GetString, which reads the published set. It never returns null, and
// GetGuiInt and GetGuiFloat rely on that when they hand the result straight to atoi and atof;
// without a page they give 0.
const char* wzDebugHud::GetGuiString(const char* key) const {
    if (currentPage == nullptr) return "";
    const char* text = currentPage->StateText(key);
    return text != nullptr ? text : "";
}

int wzDebugHud::GetGuiInt(const char* key) const { return std::atoi(GetGuiString(key)); }

float wzDebugHud::GetGuiFloat(const char* key) const { return float(std::atof(GetGuiString(key))); }

// =============================================================================================
// Frames
// =============================================================================================

void wzDebugHud::Update() {
    // Switched on ahead of every early return, so writes between here and EndFrame go to the page,
    // or nowhere while the HUD is off.
    directWrites = true;
    const int page = g_showDebugHud.IntegerValue();
    // Loaded pages stay cached while the HUD is off; only the current one is let go.
    if (page <= 0) {
        shownEntity = hxEntityHandle();
        currentPage = nullptr;
        return;
    }
    // A page is chosen when the cvar changes or when none is current. The second test covers
    // switching the HUD back on and the first frame after Reset or ClearMapState.
    if (g_showDebugHud.IsModified() || currentPage == nullptr) {
        // Outside 1..32 the HUD switches itself off.
        if (page > MAX_PAGES) {
            // A value of 33 would index past the 33 slots (0 to 32), so the cvar goes back to 0
            // and the HUD ends up as in the off case above.
            g_showDebugHud.SetInteger(0);
            shownEntity = hxEntityHandle();
            currentPage = nullptr;
            return;
        }
        g_showDebugHud.ClearModified();
        // Each page is looked up once and then reused until DropPages; page 3 comes from
        // "guis/debug/hud3.gui".
        if (pages[page] == nullptr && uiManager != nullptr) {
            char name[64];
            std::snprintf(name, sizeof(name), "guis/debug/hud%d.gui", page);
            pages[page] = uiManager->LookupGui(name, true, true, true);
            // A missing page file still gets a page, so the frame's writes land and the file
            // is not looked up again every frame.
            if (pages[page] == nullptr) {
                pages[page] = uiManager->NewGui();
                // Only a page made by NewGui is marked as owned. DropPages deletes by this mark,
                // so pages that came from LookupGui are never deleted here.
                ownsPage[page] = pages[page] != nullptr;
            }
        }
        currentPage = pages[page];
    }
    // Still null without a GUI manager or when NewGui fails too; the next frame then tries again.
    if (currentPage == nullptr) return;
    // Every frame starts from an empty page, so values must be written again each frame and the
    // keys of an entity no longer shown disappear.
    currentPage->ClearState();

    // A pin counts for one frame: it is used up here, and the caller must pin again to keep the
    // entity shown. Without a pin the crosshair trace decides.
    hxEntity* pinned = pinnedEntity.GetEntity();
    if (pinned != nullptr) {
        shownEntity = hxEntityHandle(pinned);
        pinnedEntity = hxEntityHandle();
    } else {
        shownEntity = hxEntityHandle();
        if (hxPlayer* player = gameLocal.GetLocalPlayer()) {
            hxVec3 forward;
            player->viewAngles.ToVectors(&forward, nullptr, nullptr);
            const hxVec3 start = player->EyePoint();
            hxTrace trace{};
            gameLocal.TracePoint(player, trace, start, start + forward * SHOWN_ENTITY_RANGE, SHOWN_ENTITY_MASK, player);
            const int hit = trace.contact.entityNumber;
            // A fraction of 1 means the trace hit nothing. The world is not shown as an entity,
            // and the range test protects the array index.
            if (trace.fraction < 1.0f && hit != WORLD_ENTITY_NUM && hit >= 0 && hit < MAX_GENTITIES) {
                shownEntity = hxEntityHandle(gameLocal.entities[hit]);
            }
        }
    }
    if (hxEntity* shown = shownEntity.GetEntity()) {
        SetStateInt("entityNumber", shown->entityNumber);
        SetStateInt("entityHealth", shown->health);
        SetStateString("entityName", shown->NameText());
        SetStateString("entityClass", shown->GetClassname());
    }
    SetStateString("mapname", gameLocal.mapFileName.Text());
    SetStateString("version", cvarSystem != nullptr ? cvarSystem->GetCVarString("si_version") : "");
    // This is the origin of the player's physics, not the eye point the trace started from.
    if (hxPlayer* player = gameLocal.GetLocalPlayer()) {
        SetStateString("viewpos", player->physics->OriginOf(0).ToString(2));
    }
}

// The scratch page goes through SetStateString, so Draw has to run after Update and before
// EndFrame for its rows to reach the page.
void wzDebugHud::Draw() {
    if (currentPage == nullptr) return;
    if (g_showDebugHud.IntegerValue() == SCRATCH_PAGE) {
        // The page's state is turned into a two-column list: the first pair becomes
        // "scratchKey_item_0" and "scratchValue_item_0". A copy is walked because the page is
        // cleared before the rows are written.
        const hxDict copy = currentPage->State();
        currentPage->ClearState();
        for (int i = 0; i < copy.Count(); i++) {
            char key[64];
            std::snprintf(key, sizeof(key), "scratchKey_item_%d", i);
            SetStateString(key, copy.PairAt(i)->Key().Text());
            std::snprintf(key, sizeof(key), "scratchValue_item_%d", i);
            SetStateString(key, copy.PairAt(i)->Value().Text());
        }
    } else {
        // Pending values go in last and win over a value the frame wrote under the same key. They
        // are not removed here, so they show on every draw until ClearMapState.
        for (int i = 0; i < pending.Count(); i++) {
            currentPage->SetStateText(pending.PairAt(i)->Key().Text(), pending.PairAt(i)->Value().Text());
        }
    }
    currentPage->NotifyStateChanged(gameLocal.gameTime);
    currentPage->DrawFrame(gameLocal.gameTime);
}

wzDebugHud::~wzDebugHud() { DropPages(); }

// Does not touch currentPage, which may point at a page deleted here; Reset and ClearMapState both
// set it to null themselves.
void wzDebugHud::DropPages() {
    for (int i = 0; i <= MAX_PAGES; i++) {
        if (ownsPage[i]) delete pages[i];
        ownsPage[i] = false;
        pages[i] = nullptr;
    }
}

// Forgets the jump points but keeps the pending and published values; ClearMapState does the
// reverse.
void wzDebugHud::Reset() {
    jumpPoints.Clear();
    currentJumpPoint = -1;
    shownEntity = hxEntityHandle();
    pinnedEntity = hxEntityHandle();
    DropPages();
    currentPage = nullptr;
}

void wzDebugHud::ClearMapState() {
    // A frame a game error cut short never reached its end: the next map's writes wait for a page.
    directWrites = false;
    pending.Clear();
    published.Clear();
    currentPage = nullptr;
    DropPages();
    shownEntity = hxEntityHandle();
    pinnedEntity = hxEntityHandle();
}

// =============================================================================================
// Jump points
// =============================================================================================

void wzDebugHud::AddJumpPoint(const char* name, const hxVec3& origin, const hxAngles& angles) {
    // Names are not checked for duplicates; JumpToNamed goes to the one added first.
    JumpPoint point;
    point.name = name != nullptr ? name : "";
    point.origin = origin;
    point.angles = angles;
    jumpPoints.Append(point);
}

// The index reached is kept, so "nextjumppoint" walks the whole list.
void wzDebugHud::JumpTo(int index) {
    hxPlayer* player = gameLocal.GetLocalPlayer();
    if (player == nullptr || index < 0 || index >= jumpPoints.Num()) return;
    // Stored only once the index has passed the checks, so a refused jump leaves the walk where it
    // was.
    currentJumpPoint = index;
    player->RelocateTo(jumpPoints[index].origin, jumpPoints[index].angles, nullptr);
}

// Case is ignored, and an unknown name does nothing.
void wzDebugHud::JumpToNamed(const char* name) {
    if (name == nullptr) return;
    for (int i = 0; i < jumpPoints.Num(); i++) {
        if (hxStr::CompareNoCase(jumpPoints[i].name.Text(), name) == 0) {
            JumpTo(i);
            return;
        }
    }
}

void wzDebugHud::JumpToNext() {
    const int count = jumpPoints.Num();
    // Starting from -1 the first call reaches index 0; from the last of three points (2 + 1) % 3
    // wraps to 0.
    if (count > 0) JumpTo((currentJumpPoint + 1) % count);
}

void wzDebugHud::JumpToPrevious() {
    const int count = jumpPoints.Num();
    // Adding the count keeps the step back from going negative: from index 0 of three points the
    // sum is 5, and 5 % 3 is 2, the last one.
    if (count > 0) JumpTo((currentJumpPoint + count - 1 + count) % count);
}
