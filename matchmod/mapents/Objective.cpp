// The objective entities: showing, completing and failing an objective on the local player's
// objective GUI, its close after 5 s or a walk away, its screenshot, and the item remover.
#include "matchmod/mapents/Objective.h"

#include "framework/Common.h"
#include "gui/UserInterface.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/game/SaveGame.h"
#include "renderer/RenderSystem.h"
#include "renderer/RenderWorld.h"

// Each activation writes localized texts and a state string to the local player's wristcommGui,
// then tells the player object about the objective. Showing and completing then run on posted
// events: one samples the player's position, the next repeats a distance and time check until the
// display closes and the entity removes itself. The two kinds of entity are linked through the
// spawn argument "objEnabled": a completion entity ignores activation until an objective with the
// same title has set it. The plain item remover works on its activator instead, and failing an
// objective posts no follow-up event.
HX_CLASS_DECLARATION_EVENTS(hxItem, hxObjective)
HX_EVENT(EV_Activate, hxObjective::Event_Trigger)
HX_EVENT(EV_ItemGetplayerpos, hxObjective::Event_GetPlayerPos)
HX_EVENT(EV_Hideobjective, hxObjective::Event_HideObjective)
HX_EVENT(EV_Camshot, hxObjective::Event_CamShot)
HX_END_CLASS
HX_CLASS_DECLARATION_EVENTS(hxEntity, hxItemRemover)
HX_EVENT(EV_Activate, hxItemRemover::Event_RemoveItem)
HX_END_CLASS
HX_CLASS_DECLARATION_EVENTS(hxItemRemover, hxObjectiveComplete)
HX_EVENT(EV_Activate, hxObjectiveComplete::Event_Trigger)
HX_EVENT(EV_ItemGetplayerpos, hxObjectiveComplete::Event_GetPlayerPos)
HX_EVENT(EV_Hideobjective, hxObjectiveComplete::Event_HideObjective)
HX_END_CLASS
HX_CLASS_DECLARATION_EVENTS(hxItemRemover, wzObjectiveFailed)
HX_EVENT(EV_Activate, wzObjectiveFailed::Event_Trigger)
HX_END_CLASS

namespace {

constexpr int CAMSHOT_DELAY_MS = 250;
// The screenshot is rendered at 640 x 480 into a 256 x 256 crop.
constexpr int CAMSHOT_VIEW_WIDTH = 640;
constexpr int CAMSHOT_VIEW_HEIGHT = 480;
constexpr int CAMSHOT_CROP = 256;

// Falls back to the raw spawn argument when there is no common or it returns null; a missing key
// gives an empty string.
const char* Localized(const hxDict& args, const char* key) {
    const char* text = args.GetString(key, "");
    const char* localized = common != nullptr ? common->GetLocalizedString(text) : nullptr;
    return localized != nullptr ? localized : text;
}

// The state is "1" for a newly shown objective and "2" from both the completion and the failure
// entity. Callers test the GUI for null before they get here.
void WriteObjectiveState(hxUserInterface* gui, const hxDict& args, const char* objective) {
    gui->SetStateText("objective", objective);
    gui->SetStateText("objectivetext", Localized(args, "objectivetext"));
    gui->SetStateText("objectivetitle", Localized(args, "objectivetitle"));
}

// Closed when the player walked away or the display time is over; checked again otherwise.
template <typename T>
void CheckClose(T& self, hxPlayer* player) {
    // Distance counts from the sampled position, time from the activation. Activated at 10000, the
    // entity samples at about 12000 and first checks at about 12100; a player who stays within 64
    // units keeps the display through 15000, and the first check after that closes it. Exactly 64
    // units still counts as near.
    const float distance = (player->physics->OriginOf(0) - self.playerPos).Length();
    if (distance <= OBJECTIVE_WALK_AWAY && gameLocal.gameTime <= self.activationTime + OBJECTIVE_SHOW_MS) {
        // The check keeps itself alive by posting itself again, so any path that returns without
        // posting ends the chain.
        self.PostEventAfterMs(&EV_Hideobjective, OBJECTIVE_CHECK_MS, static_cast<hxEntity*>(player));
        return;
    }
    player->HideObjective();
    // Removal is posted as an event because this code still runs inside a handler of the same
    // entity.
    self.PostEventAfterMs(&EV_Remove, 0);
}

// Starts the check chain. Without a local player nothing is posted, so the entity is neither
// checked nor removed.
template <typename T>
void SamplePlayer(T& self) {
    hxPlayer* player = gameLocal.GetLocalPlayer();
    if (player == nullptr) return;
    self.playerPos = player->physics->OriginOf(0);
    self.PostEventAfterMs(&EV_Hideobjective, OBJECTIVE_CHECK_MS, static_cast<hxEntity*>(player));
}

}  // namespace

// =============================================================================================
// hxObjective
// =============================================================================================

void hxObjective::Spawn() {
    Conceal();
    if (spawnArgs.FindKey("camShot") != nullptr) {
        if (common != nullptr) common->DeveloperWarning("SpawnArg camShot on %s is not recommended.", NameText());
        PostEventAfterMs(&EV_Camshot, CAMSHOT_DELAY_MS);
    }
}

// All three conditions must hold before anything happens; otherwise the matching completion entity
// stays disabled too. The GUI gets localized texts, while GiveObjective gets the raw spawn
// arguments.
void hxObjective::Event_Trigger(hxEntity*) {
    hxPlayer* player = gameLocal.GetLocalPlayer();
    if (player == nullptr || spawnArgs.FindKey("inv_objective") == nullptr || player->wristcommGui == nullptr) return;
    hxUserInterface* gui = player->wristcommGui;
    gui->SetStateText("screenshot", spawnArgs.GetString("screenshot", ""));
    WriteObjectiveState(gui, spawnArgs, "1");
    player->GiveObjective(spawnArgs.GetString("objectivetitle"), spawnArgs.GetString("objectivetext"),
                          spawnArgs.GetString("screenshot"));

    // Only the first completion entity of the same title is enabled.
    const char* title = spawnArgs.GetString("objectivetitle");
    // Titles are compared as raw spawn arguments without regard to case, so "Find Key" matches
    // "find key". Empty slots are skipped, and finding no match is harmless to the rest of the
    // activation.
    for (int i = 0; i < gameLocal.numEntities && i < MAX_GENTITIES; i++) {
        hxEntity* entity = gameLocal.entities[i];
        if (entity == nullptr || !entity->IsType(hxObjectiveComplete::Type)) continue;
        if (hxStr::CompareNoCase(entity->spawnArgs.GetString("objectivetitle"), title) != 0) continue;
        entity->spawnArgs.Set("objEnabled", "1");
        break;
    }
    PostEventAfterMs(&EV_ItemGetplayerpos, OBJECTIVE_SAMPLE_MS);
    activationTime = gameLocal.gameTime;
}

void hxObjective::Event_GetPlayerPos() { SamplePlayer(*this); }

void hxObjective::Event_HideObjective(hxEntity*) {
    hxPlayer* player = gameLocal.GetLocalPlayer();
    if (player == nullptr) return;
    CheckClose(*this, player);
}

void hxObjective::Event_CamShot() {
    // A "screenshot" value of "shot1.jpg" ends up as "gfx/objectives/shot1.tga".
    hxStr imageName("gfx/objectives/");
    imageName.AppendText(spawnArgs.GetString("screenshot"));
    imageName.ReplaceExtension(".tga");
    hxEntity* camera = gameLocal.FindEntity(spawnArgs.GetString("camShot"));
    // "camShot" names an entity whose cameraTarget supplies the view; if any link is missing, no
    // picture is written.
    hxEntity* target = camera != nullptr ? camera->cameraTarget.GetEntity() : nullptr;
    const hxRenderViewParms* source = target != nullptr ? target->CameraViewOf() : nullptr;
    if (source == nullptr || renderSystem == nullptr || gameLocal.renderWorld == nullptr) return;
    // Works on a copy, so the new size does not change the camera's own view.
    hxRenderViewParms view = *source;
    view.width = CAMSHOT_VIEW_WIDTH;
    view.height = CAMSHOT_VIEW_HEIGHT;
    // Every early return lies above this call, which keeps the crop paired with UnCrop. The file
    // must be written before the crop is undone.
    renderSystem->CropRenderSize(CAMSHOT_CROP, CAMSHOT_CROP, true, false);
    gameLocal.renderWorld->RenderScene(&view, 0);
    renderSystem->WriteRenderToFile(imageName.Text(), false);
    renderSystem->UnCrop();
}

void hxObjective::Save(hxSaveGame* savefile) const { savefile->WriteVec3(playerPos); }

void hxObjective::Restore(hxRestoreGame* savefile) {
    savefile->ReadVec3(playerPos);
    // Posted without the key test Spawn makes; the handler stops by itself when it gets no camera
    // view.
    PostEventAfterMs(&EV_Camshot, CAMSHOT_DELAY_MS);
}

// =============================================================================================
// hxItemRemover
// =============================================================================================

void hxItemRemover::RemoveItem(hxPlayer* player) {
    if (player != nullptr) player->RemoveInventoryItemByName(spawnArgs.GetString("remove", ""));
}

void hxItemRemover::Event_RemoveItem(hxEntity* activator) {
    // The type test is what makes the cast valid; activators that are not players are ignored.
    if (activator != nullptr && activator->IsType(hxPlayer::Type)) RemoveItem(static_cast<hxPlayer*>(activator));
}

// =============================================================================================
// hxObjectiveComplete
// =============================================================================================

void hxObjectiveComplete::Spawn() {
    // Overrides any value set in the map, so only an activated objective can unlock this entity.
    spawnArgs.SetInt("objEnabled", 0);
    Conceal();
}

void hxObjectiveComplete::Event_Trigger(hxEntity*) {
    if (spawnArgs.GetInt("objEnabled", "0") == 0) return;
    hxPlayer* player = gameLocal.GetLocalPlayer();
    if (player == nullptr) return;
    // The item is taken from the local player, whoever the activator is, and before the next test,
    // so it goes even when there is no GUI or "inv_objective" key.
    RemoveItem(player);
    if (spawnArgs.FindKey("inv_objective") == nullptr || player->wristcommGui == nullptr) return;
    WriteObjectiveState(player->wristcommGui, spawnArgs, "2");
    player->CompleteObjective(spawnArgs.GetString("objectivetitle"));
    PostEventAfterMs(&EV_ItemGetplayerpos, OBJECTIVE_SAMPLE_MS);
    activationTime = gameLocal.gameTime;
}

void hxObjectiveComplete::Event_GetPlayerPos() { SamplePlayer(*this); }

void hxObjectiveComplete::Event_HideObjective(hxEntity*) {
    hxPlayer* player = gameLocal.GetLocalPlayer();
    if (player == nullptr || player->wristcommGui == nullptr) return;
    CheckClose(*this, player);
}

void hxObjectiveComplete::Save(hxSaveGame* savefile) const { savefile->WriteVec3(playerPos); }

void hxObjectiveComplete::Restore(hxRestoreGame* savefile) { savefile->ReadVec3(playerPos); }

// =============================================================================================
// wzObjectiveFailed
// =============================================================================================

void wzObjectiveFailed::Event_Trigger(hxEntity*) {
    hxPlayer* player = gameLocal.GetLocalPlayer();
    if (player == nullptr || player->wristcommGui == nullptr || spawnArgs.FindKey("inv_objective") == nullptr) return;
    // The GUI state equals that of a completion; only the FailObjective call tells the two apart.
    // The inherited RemoveItem is not called here.
    WriteObjectiveState(player->wristcommGui, spawnArgs, "2");
    player->FailObjective(spawnArgs.GetString("objectivetitle"));
}
