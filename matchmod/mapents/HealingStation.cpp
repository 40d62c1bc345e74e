// The healing station: its supply, the "Healing" state's start sound, gifts and stop sound, the
// panel and dispense anim that show what is left, and its save record.
#include "matchmod/mapents/HealingStation.h"

#include "gui/UserInterface.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/game/SaveGame.h"
#include "renderer/world/RenderWorld.h"
#include "sound/SoundSystem.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace {

// Heals one patient from a limited supply, driven by a state thread that runs once a frame.
// StartDispensing stores the patient and enters the state, which plays a start sound, waits it
// out, then gives health at intervals; each run first checks that healing may go on, so clearing
// the patient is enough to stop it. The amount dispensed is the shared figure: the state raises
// it, and the frame update turns it into the panel's percentage and the pose of the dispense anim.
constexpr int GAME_SOUND_WORLD_INDEX = 1;

// Blends a frame with the one after it; the callers pass weights that add up to 1.
hxFrameBlend BlendAt(int frame, float back, float front) {
    hxFrameBlend blend;
    blend.cycles = 0;
    blend.frame = frame;
    blend.nextFrame = frame + 1;
    blend.frameWeight = back;
    blend.nextWeight = front;
    return blend;
}

// The panel's supply left, 1 full and 0 empty, and the same as the whole percent its face shows
// (the bare number would read "1.000000").
void ShowSupply(hxUserInterface* panel, float left) {
    if (panel == nullptr) return;
    const float clamped = std::clamp(left, 0.0f, 1.0f);
    panel->SetStateReal("station_health", left);
    char text[16];
    // Adding 0.5 before the cut rounds to the nearest percent: 0.746 becomes 75.1 and shows "75%".
    std::snprintf(text, sizeof(text), "%d%%", static_cast<int>(clamped * 100.0f + 0.5f));
    panel->SetStateText("station_supply", text);
    // With redraw: the face shows the new supply on the frame it changed, not on its next own redraw.
    panel->SetActive(gameLocal.gameTime, true);
}

}  // namespace

// The state name must match the string used by StartDispensing and IsHealing; the null pair ends
// the table.
const hxStateCallback wzHealingStation::stationStates[] = {
    {"Healing", static_cast<hxStateFunc>(&wzHealingStation::HealingState)},
    {nullptr, nullptr},
};
HX_CLASS_DECLARATION_STATES(hxAnimatedEntity, wzHealingStation, wzHealingStation::stationStates)

wzHealingStation::wzHealingStation() {
    stateThread.SetOwner(this);
    stateThread.SetName("healingStation");
}

wzHealingStation::~wzHealingStation() {
    // The thread stops before the station it calls into goes.
    stateThread.Clear(true);
}

void wzHealingStation::Spawn() {
    patient = hxEntityHandle();
    nextHealTime = 0;
    healInterval = spawnArgs.GetInt("heal_frequency", "24");
    healAmount = spawnArgs.GetInt("heal_amount", "1");
    dispensed = 0;
    startSoundTime = 0;
    startSoundLength = 0;
    capacity = spawnArgs.GetInt("max_health", "100");
    const bool posed = animator.ModelDef() != nullptr;
    // Anim 0 means none, and the posing code here and in ShowCharge skips it.
    dispenseAnim = posed ? animator.FindAnim(spawnArgs.GetString("dispense_anim", "dispense")) : 0;
    ShowSupply(renderEntity.guis[0], 1.0f);
    if (posed && dispenseAnim != 0) animator.SetFrame(0, dispenseAnim, BlendAt(0, 1.0f, 0.0f));
    stateThread.SetOwner(this);
    // Replaces the general name from the constructor with the entity's own.
    stateThread.SetName(NameText());
    if (posed) {
        const int idle = animator.FindAnim(spawnArgs.GetString("anim", "idle"));
        if (idle != 0) animator.CycleAnim(0, idle, gameLocal.gameTime, 4);
    }
}

void wzHealingStation::StartDispensing(hxPlayer* player) {
    // Cleared first, so a null player leaves no patient; the state is still entered, and its first
    // run ends it with the stop sound.
    patient = hxEntityHandle();
    if (player != nullptr) patient.Set(player);
    stateThread.SetState("Healing");
}

void wzHealingStation::StopDispensing() { patient = hxEntityHandle(); }

void wzHealingStation::FrameUpdate() {
    EnableThinking(0xffffffffu);
    // The state runs before the visuals, so health given this frame already shows on the panel
    // this frame.
    stateThread.Execute();
    StepAnimation();
    if ((thinkFlags & TH_UPDATEVISUALS) != 0) {
        // Until something is dispensed, the full panel set by Spawn stands; the capacity test
        // guards the division.
        if (dispensed > 0 && capacity != 0) ShowCharge(static_cast<float>(dispensed) / static_cast<float>(capacity));
        SubmitVisuals();
    }
}

void wzHealingStation::ShowCharge(float fraction) {
    ShowSupply(renderEntity.guis[0], 1.0f - fraction);
    if (animator.ModelDef() == nullptr || dispenseAnim == 0) return;
    // The fraction used picks a point along the anim: 41 frames at 0.25 give 10.25, so frame 10
    // weighs 0.75 and frame 11 weighs 0.25.
    const float p = static_cast<float>(animator.AnimFrameCount(dispenseAnim)) * fraction;
    // The upper bound keeps the conversion to int within range.
    const int k = static_cast<int>(std::clamp(p, 0.0f, 1.0e6f));
    const float front = p - static_cast<float>(k);
    animator.SetFrame(0, dispenseAnim, BlendAt(k, 1.0f - front, front));
}

bool wzHealingStation::SoundPlaying() const {
    if (soundSystem == nullptr) return false;
    const hxSoundEmitter* emitter = soundSystem->EmitterForIndex(GAME_SOUND_WORLD_INDEX, refSound.emitterHandle);
    return emitter != nullptr && emitter->IsChannelPlaying(0);
}

int wzHealingStation::EndHealing() {
    // Both sounds use channel 0, so the halt must come first or it would cut off the stop sound.
    HaltSoundChannel(0, false);
    StartSoundByKey("snd_stop", 0, 0, false, nullptr);
    return SRESULT_DONE;
}

int wzHealingStation::HealingState(const hxStateParms& parms) {
    hxEntity* entity = patient.GetEntity();
    hxPlayer* player = entity != nullptr && entity->IsType(hxPlayer::Type) ? static_cast<hxPlayer*>(entity) : nullptr;
    // Checked on every run, whatever the stage: a lost patient, an empty station, a dead player or
    // one at full health ends the state.
    if (player == nullptr || dispensed >= capacity || player->health <= 0 ||
        player->health >= player->inventory.maxHealth) {
        return EndHealing();
    }
    const int now = gameLocal.gameTime;
    switch (parms.stage) {
        case 0: {
            startSoundTime = now;
            int length = 0;
            // If the start sound cannot play, its length counts as zero and stage 1 lasts only
            // until the game time moves on.
            if (!StartSoundByKey("snd_start", 0, 0, false, &length)) length = 0;
            startSoundLength = length;
            return SRESULT_STAGE(1);
        }
        case 1:
            // In 64 bits: a saved start time and length may lie anywhere.
            if (static_cast<int64_t>(now) > static_cast<int64_t>(startSoundTime) + startSoundLength) {
                startSoundTime = 0;
                startSoundLength = 0;
                return SRESULT_STAGE(2);
            }
            return SRESULT_WAIT;
        case 2:
            if (now > nextHealTime) {
                const int lacking = player->inventory.maxHealth - player->health;
                // The smallest limit wins: an amount of 5 with 3 lacking and 10 left gives 3. The
                // outer max keeps a negative heal amount from taking health away.
                const int amount = std::max(0, std::min({healAmount, lacking, capacity - dispensed}));
                player->health += amount;
                dispensed += amount;
                // Counted from now, so a late frame gives one gift and does not catch up on missed
                // ones. The sum is made in 64 bits and clamped so that a large interval cannot
                // overflow.
                nextHealTime = static_cast<int32_t>(
                    std::clamp<int64_t>(static_cast<int64_t>(now) + healInterval, INT32_MIN, INT32_MAX));
            }
            // Starts the loop sound once the start sound is over, and again whenever the channel
            // falls silent.
            if (!SoundPlaying()) StartSoundByKey("snd_loop", 0, 0, false, nullptr);
            return SRESULT_WAIT;
        default:
            return EndHealing();
    }
}

void wzHealingStation::Save(hxSaveGame* savefile) const {
    // Restore reads in this same order: thread, patient id, then the eight integers.
    stateThread.Save(savefile);
    savefile->WriteInt(patient.GetSpawnId());
    for (int32_t value : {nextHealTime, healInterval, healAmount, dispensed, capacity, dispenseAnim, startSoundTime,
                          startSoundLength}) {
        savefile->WriteInt(value);
    }
}

void wzHealingStation::Restore(hxRestoreGame* savefile) {
    stateThread.Restore(savefile, this);
    int32_t values[9] = {};
    for (int32_t& value : values) savefile->ReadInt(value);
    // All nine values are read before any is assigned, so a failed read leaves these members as
    // they were.
    if (savefile->Failed()) return;
    patient.SetSpawnId(values[0]);
    nextHealTime = values[1];
    healInterval = values[2];
    healAmount = values[3];
    dispensed = values[4];
    capacity = values[5];
    dispenseAnim = values[6];
    startSoundTime = values[7];
    startSoundLength = values[8];
}
