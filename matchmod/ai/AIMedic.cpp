// wzAIMedic: the automatic patient check, the enemy rules, taking and dropping a patient, the
// treatment state, the talk handler, its save and debug values.
#include "matchmod/ai/AIMedic.h"

#include "matchmod/EventFamilies.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/anim/AnimBlend.h"
#include "matchmod/anim/Animator.h"
#include "matchmod/physics/Physics.h"

#include <algorithm>
#include <bit>
#include <cstdint>

// These objects are built at compile time, so the event list and the class table can take their
// addresses without depending on the order of static initialisation.
constinit const hxEventDef EV_DisableHeal(FAMILY_EVENT, "disableHeal");
constinit const hxEventDef EV_EnableHeal(FAMILY_EVENT, "enableHeal");
constinit const hxEventDef EV_TakePatient(FAMILY_EVENT, "takePatient", "e");
extern const hxEventDef EV_EnableMovement;
extern const hxEventDef EV_DisableMovement;

namespace {
const hxEventDef* const aIMedicEventList[] = {
    &EV_DisableHeal,
    &EV_EnableHeal,
    &EV_TakePatient,
};

const char* Flag(bool value) { return value ? "true" : "false"; }

// The current torso anim's base name, empty when it plays none.
const char* TorsoAnimName(hxAI& ai) {
    // Anim index 0 counts as no anim. The result is never null, so callers can compare it
    // directly.
    hxAnimBlend* current = ai.animator.CurrentAnim(ANIMCHANNEL_TORSO);
    if (current == nullptr || current->AnimIndex() == 0) return "";
    const char* base = current->AnimBaseName();
    return base != nullptr ? base : "";
}

// The named anim is over: finished, or the torso plays another one.
bool AnimOver(wzAIMedic& medic, const char* name) {
    // The name test keeps a treatment stage from waiting for ever: if another anim takes over the
    // torso, or the requested one never started, the names differ and the stage moves on.
    return medic.IsChannelAnimFinished(ANIMCHANNEL_TORSO, 4) || hxStr::CompareNoCase(TorsoAnimName(medic), name) != 0;
}

}  // namespace

constinit const hxEventFamily wzAIMedicEvents("wzAIMedic", aIMedicEventList);

HX_CLASS_DECLARATION_EVENTS_STATES(wzAITactical, wzAIMedic, wzAIMedic::medicStateTable)
HX_EVENT(EV_DisableHeal, wzAIMedic::Event_DisableHeal)
HX_EVENT(EV_EnableHeal, wzAIMedic::Event_EnableHeal)
HX_EVENT(EV_TakePatient, wzAIMedic::Event_TakePatient)
HX_EVENT(EV_EnableMovement, wzAIMedic::Event_EnableMovement)
HX_EVENT(EV_DisableMovement, wzAIMedic::Event_DisableMovement)
HX_END_CLASS

const hxStateCallback wzAIMedic::medicStateTable[] = {
    {"State_Medic", static_cast<hxStateFunc>(&wzAIMedic::State_Medic)},
    {nullptr, nullptr},
};

// ---- Spawn and save ------------------------------------------------------------------------------------

void wzAIMedic::ReadTuningKeys() {
    // Run by Spawn and again at the end of Restore. The values set here are not in the save, so a
    // new tuning value belongs here, or else in both Save and Restore.
    tech = spawnArgs.GetInt("tech", "0") != 0;
    noAutoHeal = spawnArgs.GetInt("noAutoHeal", "0") != 0;
    healAmt = 200;
    healObeyTether = spawnArgs.GetInt("healObeyTether", "0") != 0;
    patientRange = spawnArgs.GetFloat("patientRange", "640");
    buddyRange = spawnArgs.GetFloat("buddyRange", "640");
    enemyRange = spawnArgs.GetFloat("enemyRange", "1024");
    // While this is 0, neither TakePatient nor DropPatient moves healDebounceTime forward.
    healDebounceInterval = 0;
    minHealValue = 35;
    // 0 switches off the upper limit in TryTakePatient.
    maxHealValue = 0;
}

void wzAIMedic::Spawn() {
    ReadTuningKeys();
    stationary = spawnArgs.GetInt("stationary", "0") != 0;
    silent = spawnArgs.GetInt("silent", "0") != 0;
    // enableHeal is read second and so wins when both keys are set; with neither, healDisabled
    // keeps its value.
    if (spawnArgs.GetInt("disableHeal", "0") != 0) healDisabled = true;
    if (spawnArgs.GetInt("enableHeal", "0") != 0) healDisabled = false;
    if (const hxKeyValue* kv = spawnArgs.FindKey("script_postHeal")) postHealScript.Init(kv->Value().Text());
}

void wzAIMedic::Save(hxSaveGame* savefile) const {
    // Restore reads the same fields in the same order and types, so both must change together. The
    // patient is stored as a spawn id, not as a pointer.
    savefile->WriteInt(patient.GetSpawnId());
    savefile->WriteBool(healing);
    savefile->WriteInt(lastPatientCheckTime);
    for (bool b : {emergencyOverride, healDisabled, wasAware, wasIgnoreEnemies}) savefile->WriteBool(b);
    savefile->WriteInt(healDebounceTime);
    savefile->WriteBool(stationary);
    savefile->WriteBool(silent);
    savefile->WriteInt(patientValue);
    savefile->WriteInt(patientMaxValue);
    postHealScript.Save(savefile);
}

void wzAIMedic::Restore(hxRestoreGame* savefile) {
    int32_t id = 0;
    savefile->ReadInt(id);
    patient.SetSpawnId(id);
    savefile->ReadBool(healing);
    savefile->ReadInt(lastPatientCheckTime);
    for (bool* b : {&emergencyOverride, &healDisabled, &wasAware, &wasIgnoreEnemies}) savefile->ReadBool(*b);
    savefile->ReadInt(healDebounceTime);
    savefile->ReadBool(stationary);
    savefile->ReadBool(silent);
    savefile->ReadInt(patientValue);
    savefile->ReadInt(patientMaxValue);
    // The script is read only from a stream that is still good, and the tuning keys are read only
    // after that. They come from spawnArgs, which must already be filled when this runs.
    if (savefile->Failed()) return;
    postHealScript.Restore(savefile);
    if (savefile->Failed()) return;
    ReadTuningKeys();
}

// ---- Queries ---------------------------------------------------------------------------------------------

float wzAIMedic::FastDistance(const hxEntity* a, const hxEntity* b) {
    // A missing entity or missing physics gives 0, which callers read as "right here" and which
    // passes their range tests.
    if (a == nullptr || b == nullptr || a->physics == nullptr || b->physics == nullptr) return 0.0f;
    const float d2 = (b->physics->OriginOf() - a->physics->OriginOf()).LengthSqr();
    // Written as a negation so that NaN leaves here as well as zero.
    if (!(d2 > 0.0f)) return 0.0f;
    // The well-known fast inverse square root: the bit trick estimates 1/sqrt(d2), one Newton step
    // refines it, and multiplying by d2 gives the distance. For d2 = 10000 the result is about
    // 100, within roughly 0.2 percent, so range limits are not exact to the unit.
    const uint32_t bits = 0x5f3759dfu - (std::bit_cast<uint32_t>(d2) >> 1);
    float r = std::bit_cast<float>(bits);
    r = r * (1.5f - 0.5f * d2 * r * r);
    return d2 * r;
}

int32_t wzAIMedic::CurrentValueOf(hxEntity* entity) const {
    if (entity == nullptr) return 0;
    // A tech medic works on armor, which only players have here; the others work on health.
    // SetValueOf makes the same choice, so a value read here goes back to the same field.
    if (tech) return entity->IsType(hxPlayer::Type) ? static_cast<hxPlayer*>(entity)->inventory.armor : 0;
    return entity->health;
}

void wzAIMedic::SetValueOf(hxEntity* entity, int32_t value) {
    if (entity == nullptr) return;
    // No limit is applied here; callers keep the value within the patient's maximum.
    if (tech) {
        if (entity->IsType(hxPlayer::Type)) static_cast<hxPlayer*>(entity)->inventory.armor = value;
    } else {
        entity->health = value;
    }
}

void wzAIMedic::UpdatePatientValues(hxEntity* entity) {
    // For anything but a player both values keep their previous contents, so callers check the
    // type first.
    if (entity == nullptr || !entity->IsType(hxPlayer::Type)) return;
    const hxInventory& inventory = static_cast<hxPlayer*>(entity)->inventory;
    patientValue = tech ? inventory.armor : entity->health;
    patientMaxValue = tech ? inventory.maxArmor : inventory.maxHealth;
}

bool wzAIMedic::IsSpeaking() const { return speakTime != 0 && speakTime > gameLocal.gameTime; }

// More than a query: a close enemy that can be seen also cancels emergencyOverride.
bool wzAIMedic::IsSafeToHeal() {
    bool enemyClose = false;
    hxEntity* enemyEntity = enemy.ent.GetEntity();
    // The distance test comes first, so the PVS handle is allocated only for an enemy in range.
    // The handle must be freed on each path that allocates it.
    if (enemyEntity != nullptr && FastDistance(this, enemyEntity) < enemyRange) {
        const hxPVSHandle pvs = gameLocal.gamePVS.AllocCurrentPVS(PvsAreaList(), PvsAreaCount(), PVS_DEFAULT);
        const bool seen = gameLocal.gamePVS.InCurrentPVS(pvs, enemyEntity->PvsAreaList(), enemyEntity->PvsAreaCount());
        gameLocal.gamePVS.FreeCurrentPVS(pvs);
        if (seen) {
            emergencyOverride = false;
            enemyClose = true;
        }
    }
    // An emergency still standing here skips both the waiting time and the check on engaged
    // teammates.
    if (emergencyOverride) return true;
    // The enemy entry must have been unchanged for more than 5000 ms. With changeTime 20000, the
    // medic still refuses at 25000 and can pass at 25001.
    if (enemyClose || gameLocal.gameTime - enemy.changeTime <= 5000) return false;
    return !aiRegistry.TeamEngagedNear(this, buddyRange, enemyRange, true);
}

bool wzAIMedic::CanSeekPatient() {
    if (healDisabled || aifl.action || Patient() != nullptr) return false;
    if (IsSpeaking() || aifl.scripted || IsConcealed() || aifl.dead) return false;
    // Placed last because it costs a PVS lookup and may clear emergencyOverride. A medic that
    // ignores enemies skips it.
    if (!combat.fl.ignoreEnemies && !IsSafeToHeal()) return false;
    return true;
}

// ---- Patients ---------------------------------------------------------------------------------------------

bool wzAIMedic::TryTakePatient(hxEntity* entity) {
    if (entity == nullptr || entity->IsConcealed() || entity->health <= 0) return false;
    if (!entity->IsType(hxPlayer::Type)) return false;
    // Fills patientValue and patientMaxValue, which the tests below rely on.
    UpdatePatientValues(entity);
    if (patientValue >= patientMaxValue) return false;
    // At 35 or below, a patient is taken without a request. Above that, emergencyOverride is
    // needed: with a maximum of 100, a player at 30 passes this step in the automatic check, while
    // one at 60 passes only after talking to the medic.
    if (patientValue > minHealValue) {
        if (gameLocal.gameTime < healDebounceTime || !emergencyOverride) return false;
        if (maxHealValue != 0 && patientValue >= maxHealValue) return false;
    }
    const float distance = FastDistance(this, entity);
    if (!(distance < patientRange)) return false;
    // A medic that cannot walk accepts only a patient already within melee range.
    if ((move.fl.disabled || stationary) && distance > combat.meleeRange) return false;
    // A player who asked for help does not have to be in sight.
    if (!emergencyOverride && !CanSeeEntity(entity, false)) return false;
    TakePatient(entity);
    return true;
}

void wzAIMedic::TakePatient(hxEntity* entity) {
    patient.Set(entity);
    if (emergencyOverride) ClearEnemy(false);
    // Both flags are kept before the passive event and the assignment below change them;
    // DropPatient puts them back.
    wasAware = combat.fl.aware;
    wasIgnoreEnemies = combat.fl.ignoreEnemies;
    if (const hxEventDef* passive = hxEventDef::FindEvent("becomePassive")) ProcessEvent(passive, 1);
    // While this is set, State_Medic skips its safety check and its enemy search; clearing it
    // during a treatment brings both back.
    combat.fl.ignoreEnemies = true;
    ClearEnemy(false);
    lookTarget.Set(entity);
    healing = false;
    // The call is spoken only to a patient more than 250 units away. The entity may be null, since
    // takePatient lets null through; State_Medic then ends at its first test.
    if (entity != nullptr && FastDistance(this, entity) > 250.0f && !silent) {
        Speak(tech ? "lipsync_call_player_tech_" : "lipsync_call_player_", true);
    }
    if (!stationary && !move.fl.disabled && entity != nullptr) StartMoveToEntity(entity, 42.0f);
    // State_Combat is queued behind the treatment and follows when State_Medic returns
    // SRESULT_DONE. The name must match both the state table and the comparison in OnStateChange,
    // which would otherwise clear the patient just set.
    ChangeState("State_Medic");
    QueueState("State_Combat");
    if (healDebounceInterval != 0) healDebounceTime = gameLocal.gameTime + healDebounceInterval;
}

void wzAIMedic::DropPatient(bool alwaysRunScript) {
    healing = false;
    hxEntity* current = Patient();
    // Under script control the stance and the saved flags are left alone, and only a look target
    // that points at the patient is cleared.
    if (aifl.scripted) {
        if (current != nullptr && lookTarget.GetEntity() == current) lookTarget.Set(nullptr);
    } else {
        if (const hxEventDef* aggressive = hxEventDef::FindEvent("becomeAggressive")) ProcessEvent(aggressive);
        // Restored after the event, so the values from before the treatment win over whatever the
        // event sets.
        combat.fl.aware = wasAware;
        combat.fl.ignoreEnemies = wasIgnoreEnemies;
        lookTarget.Set(nullptr);
    }
    // Must come before UpdateTactical and the script: with no patient set, a move begun by either
    // passes through OnMoveBegin without entering DropPatient again.
    patient.Set(nullptr);
    if (healDebounceInterval != 0) healDebounceTime = gameLocal.gameTime + healDebounceInterval;
    // The tactical times go back to 0 and a pending goal search is discarded, so UpdateTactical
    // does not build on the state from before the treatment.
    combat.tacticalUpdateTime = 0;
    combat.tacticalMaskUpdate = 0;
    pendingGoalSearch.reset();
    if (!aifl.scripted) UpdateTactical(0);
    HideAttachment(spawnArgs.GetString("def_attach", ""));
    if (alwaysRunScript || !aifl.scripted) {
        if (postHealScript.BoundFunction() != nullptr) {
            // The medic is passed as the first parameter and taken out again after the call;
            // otherwise each treatment would leave one more entity in the list.
            postHealScript.InsertEntity(this, 0);
            postHealScript.CallFunc(&spawnArgs);
            postHealScript.RemoveIndex(0);
        }
    }
}

void wzAIMedic::Event_TakePatient(hxEntity* entity) {
    // The event skips the candidate checks, but an entity without an inventory cannot be healed.
    if (entity != nullptr && !entity->IsType(hxPlayer::Type)) {
        gameLocal.Warning("takePatient: '%s' is not a player; '%s' does not take it", entity->NameText(), NameText());
        return;
    }
    TakePatient(entity);
}

// ---- Think and hooks --------------------------------------------------------------------------------------

void wzAIMedic::FrameUpdate() {
    wzAITactical::FrameUpdate();
    // Turns off only this automatic check; talking to the medic and the takePatient event still
    // work.
    if (noAutoHeal) return;
    // After a check at 3000, the next comes no earlier than 4001.
    if (gameLocal.gameTime - lastPatientCheckTime <= 1000) return;
    lastPatientCheckTime = gameLocal.gameTime;
    // With no patient, a leftover emergency must not let the automatic check skip the sight and
    // value rules.
    if (Patient() == nullptr) emergencyOverride = false;
    if (!CanSeekPatient()) return;
    // The local player is the only candidate of the automatic check.
    TryTakePatient(gameLocal.GetLocalPlayer());
}

void wzAIMedic::Reveal() {
    wzAITactical::Reveal();
    HideAttachment(spawnArgs.GetString("def_attach", ""));
}

bool wzAIMedic::ReactToPain(hxEntity* inflictor, hxEntity* attacker, int damage, const hxVec3& direction,
                            int location) {
    const bool result = wzAITactical::ReactToPain(inflictor, attacker, damage, direction, location);
    // Only pain that the base class reacts to interrupts a treatment.
    if (!result || Patient() == nullptr) return result;
    // Halt first: DropPatient may run UpdateTactical, and a later halt could stop a move started
    // there.
    if (!aifl.scripted) HaltMove(MOVE_STATUS_DONE);
    DropPatient(false);
    return result;
}

void wzAIMedic::OnStateChange(const char* stateName, int) {
    // Entering the treatment state must keep the patient that TakePatient has just set. Any other
    // state ends the link.
    if (stateName != nullptr && hxStr::CompareNoCase(stateName, "State_Medic") == 0) return;
    hxEntity* current = Patient();
    if (current == nullptr) return;
    // Only the link, its look target and the healing flag are cleared here. Restoring the stance
    // and running the script is left to DropPatient.
    if (lookTarget.GetEntity() == current) lookTarget.Set(nullptr);
    patient.Set(nullptr);
    healing = false;
}

void wzAIMedic::SetLeaderAndSpeak(hxEntity* talker) {
    if (talker != nullptr && talker->IsType(hxPlayer::Type)) {
        // Set before the tests because they read it: IsSafeToHeal then skips its waiting time and
        // teammate check, and TryTakePatient accepts a value above 35 and a player out of sight.
        emergencyOverride = true;
        if (!healDisabled && !aifl.action && Patient() == nullptr && !IsSpeaking() && !aifl.scripted &&
            !IsConcealed() && !aifl.dead && (combat.fl.ignoreEnemies || IsSafeToHeal())) {
            // On success the override stays set for the treatment; on failure it is cleared below
            // and the talk is handled as for any tactical AI.
            if (TryTakePatient(talker)) return;
        }
        emergencyOverride = false;
    }
    wzAITactical::SetLeaderAndSpeak(talker);
    if (aifl.action || aifl.scripted || IsSpeaking() || IsConcealed() || silent) return;
    if (enemy.ent.GetEntity() != nullptr || Patient() != nullptr) Speak("lipsync_heal_busy_", true);
}

bool wzAIMedic::IsTethered() const {
    if (!wzAITactical::IsTethered()) return false;
    if (healObeyTether) return true;
    // Having a patient suspends the tether, so the medic can leave its area to reach the player,
    // unless healObeyTether is set.
    return patient.GetEntity() == nullptr;
}

void wzAIMedic::OnMoveBegin() {
    wzAITactical::OnMoveBegin();
    hxEntity* current = Patient();
    if (current == nullptr) return;
    // The medic's own walk to the patient is the one move that keeps the treatment; any other move
    // drops the patient.
    if (move.command == MOVE_TO_ENTITY && move.goalEntity.GetEntity() == current) return;
    DropPatient(false);
}

// ---- The treatment ----------------------------------------------------------------------------------------

int wzAIMedic::State_Medic(const hxStateParms& parms) {
    // Runs in stages: 0 walks to the patient, 1 plays the optional anim_preHeal, 2 the start anim,
    // 3 heals during the main anim, 4 plays the end anim. The tests before the switch run on each
    // pass, so a patient who dies or a medic who becomes scripted ends the treatment at any stage.
    hxEntity* current = Patient();
    if (current == nullptr || current->health <= 0 || aifl.scripted || IsConcealed() || aifl.dead) {
        HaltMove(MOVE_STATUS_DONE);
        DropPatient();
        return SRESULT_DONE;
    }
    if (!combat.fl.ignoreEnemies && !IsSafeToHeal()) {
        HaltMove(MOVE_STATUS_DONE);
        DropPatient();
        return SRESULT_DONE;
    }
    // Someone else has given the medic another move. It is not halted here, so that move carries
    // on after the patient is dropped.
    if (!move.fl.done && !(move.command == MOVE_TO_ENTITY && move.goalEntity.GetEntity() == current)) {
        DropPatient();
        return SRESULT_DONE;
    }
    const char* const preHeal = spawnArgs.GetString("anim_preHeal", "");
    const char* const attachment = spawnArgs.GetString("def_attach", "");
    switch (parms.stage) {
        case 0: {
            if (move.fl.done) {
                // Reach and sight are tested only in this stage; once the anims have begun, the
                // treatment goes on without checking them.
                if (FastDistance(this, current) <= combat.meleeRange && CanSeeEntity(current, false)) {
                    if (!healing) {
                        UpdatePatientValues(current);
                        // The opening line needs more than 2000 ms since the last speech ended: at
                        // 10000, a speakTime of 7999 lets it play and 8000 does not.
                        if (!IsSpeaking() && speakTime < gameLocal.gameTime - 2000 && !silent) {
                            Speak(tech ? "lipsync_heal_start_tech_" : "lipsync_heal_start_", true);
                        }
                    }
                    HaltMove(MOVE_STATUS_DONE);
                    healing = true;
                    // Without the key, stage 1 is skipped and the start anim plays at once.
                    if (spawnArgs.FindKey("anim_preHeal") != nullptr) {
                        PlayChannelAnim(ANIMCHANNEL_TORSO, preHeal, 4);
                        return SRESULT_STAGE(1);
                    }
                    PlayChannelAnim(ANIMCHANNEL_TORSO, "medic_treating_player_start", 4);
                    return SRESULT_STAGE(2);
                }
                // The walk has ended but the patient is out of reach or sight, so the medic sets
                // off again. One that cannot walk waits here until the patient comes to it.
                if (!stationary && !move.fl.disabled) StartMoveToEntity(current, 42.0f);
            }
            if (!stationary && move.range != 42.0f) move.range = 42.0f;
            if (TryCombatActions() || emergencyOverride || combat.fl.ignoreEnemies) return SRESULT_WAIT;
            // One kind of search runs when the last is more than 250 ms old. In between, the other
            // runs unless the current enemy was seen directly within maxLostVisTime; a
            // lastVisibleTime of 0 counts as not seen.
            if (gameLocal.gameTime - enemy.lastSearchTime > 250) {
                LookForEnemy(false, true);
            } else if (!(enemy.ent.GetEntity() != nullptr && combat.fl.seenEnemyDirectly && enemy.lastVisibleTime != 0 &&
                         gameLocal.gameTime - enemy.lastVisibleTime < combat.maxLostVisTime)) {
                LookForEnemy(false, false);
            }
            return SRESULT_WAIT;
        }
        case 1:
            if (AnimOver(*this, preHeal)) {
                PlayChannelAnim(ANIMCHANNEL_TORSO, "medic_treating_player_start", 4);
                return SRESULT_STAGE(2);
            }
            return SRESULT_WAIT;
        case 2:
            // Repeated on each pass, since the patient may move while being treated.
            FacePoint(current->physics != nullptr ? current->physics->OriginOf() : hxVec3(0.0f, 0.0f, 0.0f));
            if (AnimOver(*this, "medic_treating_player_start")) {
                PlayChannelAnim(ANIMCHANNEL_TORSO, "medic_treating_player", 4);
                // The attachment appears only with the main anim; DropPatient hides it again
                // however the treatment ends.
                ShowAttachment(attachment);
                return SRESULT_STAGE(3);
            }
            return SRESULT_WAIT;
        case 3: {
            // Read again on each pass, so the limit used below is the patient's current maximum.
            UpdatePatientValues(current);
            FacePoint(current->physics != nullptr ? current->physics->OriginOf() : hxVec3(0.0f, 0.0f, 0.0f));
            if (AnimOver(*this, "medic_treating_player")) {
                // Summed in 64 bits: a large value plus the heal never wraps past the maximum.
                const int64_t healed = static_cast<int64_t>(CurrentValueOf(current)) + healAmt;
                // The heal is capped at the maximum: 30 plus 200 gives 230, stored as 100 when the
                // maximum is 100.
                SetValueOf(current, static_cast<int32_t>(std::min<int64_t>(patientMaxValue, healed)));
                if (!silent) Speak(tech ? "lipsync_heal_end_tech_" : "lipsync_heal_end_", true);
                PlayChannelAnim(ANIMCHANNEL_TORSO, "medic_treating_player_end", 4);
                return SRESULT_STAGE(4);
            }
            // Until the anim ends, about half the passes add one point, so 40 passes give roughly
            // 20 before the final amount. The random number is drawn even when the patient is
            // already full.
            if (gameLocal.random.RandomFloat() > 0.5f) {
                const int32_t value = CurrentValueOf(current);
                if (value < patientMaxValue) SetValueOf(current, value + 1);
            }
            return SRESULT_WAIT;
        }
        case 4:
            if (AnimOver(*this, "medic_treating_player_end")) {
                // The normal end: the flags are restored, the script may run, and the queued
                // State_Combat takes over.
                DropPatient();
                return SRESULT_DONE;
            }
            return SRESULT_WAIT;
        default:
            return SRESULT_ERROR;
    }
}

// ---- Debug values -----------------------------------------------------------------------------------------

void wzAIMedic::EnumDebugValues(void (*callback)(const char*, const char*, const char*, void*), void* data) const {
    // The base class lists its values first. The group below shows tuning values beside current
    // state, so a refused patient can be traced to a range, a flag or a time.
    wzAITactical::EnumDebugValues(callback, data);
    const char* g = "wzAIMedic";
    hxEntity* current = patient.GetEntity();
    callback(g, "aifl.scripted", Flag(aifl.scripted), data);
    callback(g, "move.fl.disabled", Flag(move.fl.disabled), data);
    callback(g, "IsSpeaking", Flag(IsSpeaking()), data);
    callback(g, "healDisabled", Flag(healDisabled), data);
    callback(g, "noAutoHeal ", Flag(noAutoHeal), data);
    callback(g, "stationary", Flag(stationary), data);
    callback(g, "silent", Flag(silent), data);
    callback(g, "healObeyTether", Flag(healObeyTether), data);
    callback(g, "patient", current != nullptr ? current->NameText() : "<none>", data);
    callback(g, "wasAware", Flag(wasAware), data);
    callback(g, "wasIgnoreEnemies", Flag(wasIgnoreEnemies), data);
    callback(g, "lastPatientCheckTime", FormatTemp("%d", lastPatientCheckTime), data);
    callback(g, "healDebounceTime", FormatTemp("%d", healDebounceTime), data);
    callback(g, "healing", Flag(healing), data);
    callback(g, "emergencyOverride", Flag(emergencyOverride), data);
    callback(g, "minHealValue", FormatTemp("%d", minHealValue), data);
    callback(g, "maxHealValue", FormatTemp("%d", maxHealValue), data);
    callback(g, "healAmt", FormatTemp("%d", healAmt), data);
    callback(g, "patientRange", FormatTemp("%f", patientRange), data);
    callback(g, "buddyRange", FormatTemp("%f", buddyRange), data);
    callback(g, "enemyRange", FormatTemp("%f", enemyRange), data);
    callback(g, "tech", Flag(tech), data);
}
