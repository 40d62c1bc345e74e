// The tram car's tracks, speed and collision avoidance: its ideal track, the frustum it watches
// ahead and to its sides, the choice of the next path, the speed sounds and its save record.
#include "matchmod/mover/TramCar.h"

#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/mover/SplineMoverEvents.h"
#include "matchmod/mover/SplinePath.h"
#include "renderer/world/RenderWorld.h"
#include "sound/SoundSystem.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Steers a tram along parallel tracks of spline paths and keeps its speed and sounds matched to
// what is around it. Each frame FrameUpdate runs the physics, and a moving tram then looks ahead,
// sets its speed, fires triggers and steps its sound state. Lane changes happen at path ends,
// where OnPathEnd compares the current track letter with idealTrack and asks FindNextPathForTrack
// for a path one track closer. Both the look ahead and the look to the side re-aim the one
// collisionFrustum, so each sets origin and axis before it searches. Save and Restore share one
// fixed field order.
constexpr int TRACK_CHANNEL = 3;
constexpr int TRAM_CHANNEL = 4;
constexpr int GAME_SOUND_WORLD_INDEX = 1;

// Reads back the text that FindMoversInFrustum writes into the mover's spawnArgs, so it means
// something only right after that search.
float DistAway(const wzSplineMover* mover) { return mover->spawnArgs.GetFloat("distAway", "0"); }

// Truncated to an integer as the comparison of two distances is; out of range it is clamped.
int TruncatedDifference(float d) {
    // The negated test also catches NaN, which counts as equal (0). The limit 2147483520 is the
    // largest float below 2^31; a cast of a float outside the int range would be undefined
    // behaviour.
    if (!(d > -2147483520.0f)) return d != d ? 0 : INT32_MIN;
    if (d >= 2147483520.0f) return INT32_MAX;
    return static_cast<int>(d);
}

}  // namespace

// The names are the strings passed to SetState in this file, so a renamed state must change in
// both places. The null pair ends the table.
const hxStateCallback wzTramCar::tramStates[] = {
    {"IdleSpeed", static_cast<hxStateFunc>(&wzTramCar::State_IdleSpeed)},
    {"NormalSpeed", static_cast<hxStateFunc>(&wzTramCar::State_NormalSpeed)},
    {"ExcessiveSpeed", static_cast<hxStateFunc>(&wzTramCar::State_ExcessiveSpeed)},
    {"RandomTrack", static_cast<hxStateFunc>(&wzTramCar::State_RandomTrack)},
    {"AssignedTrack", static_cast<hxStateFunc>(&wzTramCar::State_AssignedTrack)},
    {nullptr, nullptr},
};

HX_CLASS_DECLARATION_EVENTS_STATES(wzSplineMover, wzTramCar, wzTramCar::tramStates)
HX_EVENT(EV_DriverSpeak, wzTramCar::OnDriverSpeak)
HX_EVENT(EV_GetDriver, wzTramCar::OnGetDriver)
HX_EVENT(EV_Activate, wzTramCar::OnTramActivate)
HX_EVENT(EV_TramCar_radiusDamage, wzTramCar::OnRadiusDamage)
HX_EVENT(EV_SetIdealTrack, wzTramCar::OnSetIdealTrack)
HX_EVENT(EV_OnStartMoving, wzTramCar::OnTramStartMoving)
HX_EVENT(EV_OnStopMoving, wzTramCar::OnTramStopMoving)
HX_EVENT(EV_OpenDoors, wzTramCar::OnOpenDoors)
HX_EVENT(EV_CloseDoors, wzTramCar::OnCloseDoors)
HX_END_CLASS

wzTramCar::wzTramCar() {
    occupants.SetGranularity(16);
    weapons.SetGranularity(16);
    collisionFrustum.origin.Zero();
    collisionFrustum.axis = hxMat3::IDENTITY;
    collisionFrustum.farLeft = 0.0f;
    collisionFrustum.farUp = 0.0f;
    collisionFrustum.invFarDistance = 0.0f;
}

wzTramCar::~wzTramCar() {
    // The crew and the doors go with the tram; the hinges stay.
    auto removeHandle = [](hxEntityHandle& handle) {
        // Removal is posted as an event rather than done inside this destructor, and an entity
        // that is already gone is skipped.
        if (hxEntity* entity = handle.GetEntity()) entity->PostEventAfterMs(&EV_Remove, 0);
        handle = hxEntityHandle();
    };
    removeHandle(driver);
    for (int i = 0; i < occupants.Num(); i++) removeHandle(occupants[i]);
    for (int i = 0; i < weapons.Num(); i++) removeHandle(weapons[i]);
    removeHandle(leftDoor);
    removeHandle(rightDoor);
    occupants.Clear();
    weapons.Clear();
    idealTrackThread.Clear(true);
    speedSoundThread.Clear(true);
}

// "track_B" gives 1 through its last letter and "A" gives 0. An empty text reads its terminator
// and gives -65, and "0" gives -17; SpawnTracks relies on such negative results to detect a text
// without a track.
int wzTramCar::TrackIndexOfText(const char* text) {
    const size_t length = std::strlen(text);
    return TrackIndex(length < 2 ? text[0] : text[length - 1]);
}

// Reads the first character of the track text, whereas TrackIndexOfText reads the last one.
int wzTramCar::CurrentTrackIndex() const {
    const hxStr track = GetTrackInfo(GetSpline());
    return TrackIndex(track.Text()[0]);
}

void wzTramCar::Spawn() { SpawnTracks(); }

void wzTramCar::SpawnTracks() {
    SetupStateThread(idealTrackThread, "IdealTrack");
    SetupStateThread(speedSoundThread, "SpeedSoundEffects");
    trackCount = gameLocal.world != nullptr ? gameLocal.world->spawnArgs.GetInt("numTramCarTracks", "1") : 1;
    // With a single track the choice is fixed to "A", index 0; otherwise one of the "idealTrack"
    // keys is picked at random.
    const hxStr text = trackCount == 1 ? hxStr("A") : hxStr(spawnArgs.RandomPrefixValue("idealTrack", gameLocal.random, "0"));
    idealTrackThread.SetState("AssignedTrack");
    SetIdealTrack(TrackIndexOfText(text.Text()));
    // A negative ideal track names no track: a random one in range is taken once.
    if (GetIdealTrack() < 0) {
        idealTrackThread.SetState("RandomTrack");
        // Executed here by hand because the frame update steps only speedSoundThread; without this
        // call the random index would not be drawn.
        idealTrackThread.Execute();
    } else {
        idealTrackThread.SetState("AssignedTrack");
    }
    SpawnCrew();
    const char* fov = spawnArgs.GetString("collisionFov", "");
    if (fov[0] != '\0') {
        float nearD = 0.0f, farD = 0.0f, left = 0.0f, up = 0.0f;
        // The order is near, far, left, up. Numbers missing from the end of the text stay 0. A far
        // distance of 500 stores 0.002 as its inverse, and a far distance of 0 stores 0 instead of
        // dividing by it.
        std::sscanf(fov, "%f %f %f %f", &nearD, &farD, &left, &up);
        collisionFrustum.nearDistance = nearD;
        collisionFrustum.farDistance = farD;
        collisionFrustum.farLeft = left;
        collisionFrustum.farUp = up;
        collisionFrustum.invFarDistance = farD != 0.0f ? 1.0f / farD : 0.0f;
    }
    // A tram spawned without positive health cannot be damaged.
    SetFlag(EF_TAKEDAMAGE, health > 0);
    EnableThinking(1);
    SetSpline(nullptr);
}

float wzTramCar::ReferenceSpeed() const { return std::strtof(spawnArgs.GetString("normalSpeed", "0"), nullptr); }

void wzTramCar::SetupStateThread(wzStateThread& thread, const char* threadName) {
    thread.SetName(threadName);
    thread.SetOwner(this);
}

// ---- The frame ---------------------------------------------------------------------------------

void wzTramCar::FrameUpdate() {
    // Physics goes first so that the look ahead uses this frame's position, and the visuals are
    // submitted after everything that may change the tram.
    RunPhysicsStep();
    UpdateTram();
    SubmitVisuals();
}

void wzTramCar::UpdateTram() {
    // A stopped tram neither looks ahead nor fires triggers nor steps its sound state.
    if (physicsObj.StoppedMoving()) return;
    AvoidCollisions();
    FireTouchedTriggers();
    speedSoundThread.Execute();
}

// ---- Seeing other movers -------------------------------------------------------------------------

bool wzTramCar::FindMoversInFrustum(const hxFrustum& frustum, hxList<wzSplineMover*>& list) {
    // Cleared before the early return, so a caller that reuses a list never sees movers from an
    // earlier search.
    list.Clear();
    // An empty or inverted depth range finds nothing; the negated form rejects NaN as well.
    if (!(frustum.farDistance > frustum.nearDistance)) return false;
    for (hxLinkNode<wzSplineMover>* node = tramCarList.Next(); node != &tramCarList; node = node->Next()) {
        wzSplineMover* mover = node->Owner();
        if (mover == nullptr || mover == this) continue;
        if (!frustum.IntersectsBounds(mover->physicsObj.WorldBoundsOf())) continue;
        if (list.FindIndex(mover) < 0) list.Append(mover);
    }
    const bool found = list.Num() > 0;
    if (g_debugVehicle.IntegerValue() == 3 && gameLocal.renderWorld != nullptr) {
        gameLocal.renderWorld->DrawDebugScreenRect(hxVec4(1, 0, 0, 1), frustum, false, 0);
    }
    const hxVec3& here = physicsObj.OriginOf(0);
    for (int i = 0; i < list.Num(); i++) {
        char text[64];
        // The distance is kept on the other mover, so a search by another tram overwrites it. It
        // is therefore written and used for sorting within this one call.
        std::snprintf(text, sizeof(text), "%f", (list[i]->physicsObj.OriginOf(0) - here).Length());
        list[i]->spawnArgs.Set("distAway", text);
    }
    // Farthest first; distances within a unit compare equal. That order is not a strict weak one
    // (equality does not chain), which std::sort may walk out of the list on: an insertion sort
    // stays inside it whatever the comparison says.
    wzSplineMover** movers = list.Ptr();
    for (int i = 1; i < list.Num(); i++) {
        wzSplineMover* mover = movers[i];
        int j = i;
        // Shifts nearer movers back. Distances 100, 250.5 and 250 end as 250.5, 250, 100: the half
        // unit between the first two truncates to 0, so they keep their order.
        while (j > 0 && TruncatedDifference(DistAway(movers[j - 1]) - DistAway(mover)) < 0) {
            movers[j] = movers[j - 1];
            j--;
        }
        movers[j] = mover;
    }
    return found;
}

// True means that something is there, so the side is blocked. The shared frustum stays turned
// afterwards, which is why CheckTramsAhead aims it again.
bool wzTramCar::SideLook(float yaw, hxList<wzSplineMover*>& list) {
    collisionFrustum.origin = physicsObj.OriginOf(0);
    collisionFrustum.axis = hxAngles(0.0f, yaw, 0.0f).ToMat3() * physicsObj.AxisOf(0);
    return FindMoversInFrustum(collisionFrustum, list);
}

bool wzTramCar::IsOnSameTrack(const wzSplineMover* mover) const {
    if (mover == nullptr) return false;
    const hxStr theirs = mover->GetTrackInfo(mover->GetSpline());
    const hxStr ours = GetTrackInfo(GetSpline());
    // Compares the whole track text without regard to case, not just the first letter that gives
    // the track index.
    return hxStr::CompareNoCase(theirs.Text(), ours.Text()) == 0;
}

bool wzTramCar::HasSameIdealTrack(const wzTramCar* tram) const {
    return tram != nullptr && tram->GetIdealTrack() == GetIdealTrack();
}

bool wzTramCar::CheckTramsAhead(hxList<wzSplineMover*>& list) {
    // Aimed straight ahead anew, since a SideLook at the last path end may have left the frustum
    // turned.
    collisionFrustum.origin = physicsObj.OriginOf(0);
    collisionFrustum.axis = physicsObj.AxisOf(0);
    FindMoversInFrustum(collisionFrustum, list);
    // Runs backwards so that removing an entry does not shift those still to be checked.
    for (int i = list.Num() - 1; i >= 0; i--) {
        if (!IsOnSameTrack(list[i])) list.RemoveIndex(i);
    }
    if (list.Num() == 0) return false;
    if (g_debugVehicle.IntegerValue() != 0 && gameLocal.renderWorld != nullptr) {
        gameLocal.renderWorld->DrawDebugLine(hxVec4(1, 0, 0, 1), physicsObj.OriginOf(0),
                                             list[0]->physicsObj.OriginOf(0), 0, false);
    }
    // Takes half to three quarters of the speed of entry 0, the farthest mover left in the list:
    // 200 gives 100 to 150. It is drawn anew on each frame that still sees one.
    SetSpeed(list[0]->GetSpeed() * RandomFloatRange(0.5f, 0.75f));
    // Moves the ideal track on by one or two, wrapping round: with 3 tracks, 2 becomes 0 or 1. The
    // test keeps a track count of 0 out of the modulo.
    if (trackCount != 0) SetIdealTrack((GetIdealTrack() + RandomIntRange(1, 2)) % trackCount);
    return true;
}

void wzTramCar::AvoidCollisions() {
    hxList<wzSplineMover*> list;
    // The slowdown lasts only while a mover is seen; the first clear frame restores the ideal
    // speed.
    if (!CheckTramsAhead(list)) SetSpeed(GetIdealSpeed());
}

// ---- The next path --------------------------------------------------------------------------------

namespace {

// The direction list of a path and how many of its entries are active (those come first).
hxList<hxEntityHandle>& DirectionList(hxSplinePath* path, bool forwards, int& active) {
    // The sort has to run before the list is used, because callers index only the first "active"
    // entries.
    active = forwards ? path->SortTargets() : path->SortReverseTargets();
    return forwards ? path->targets : path->reverseTargets;
}

}  // namespace

hxSplinePath* wzTramCar::FindNextPathForTrack(hxSplinePath* path, const char* wanted) {
    if (path == nullptr) return nullptr;
    int active = 0;
    hxList<hxEntityHandle>& list = DirectionList(path, GetSpeed() >= 0.0f, active);
    const int current = CurrentTrackIndex();
    // Goes from the last active entry to the first. The count is capped by the list size so that
    // the index stays in range.
    for (int i = std::min(active, list.Num()) - 1; i >= 0; i--) {
        hxEntity* entity = list[i].GetEntity();
        hxSplinePath* candidate =
            entity != nullptr && entity->IsType(hxSplinePath::Type) ? static_cast<hxSplinePath*>(entity) : nullptr;
        const hxStr track = GetTrackInfo(candidate);
        // The empty text is rejected explicitly because strstr finds it in every string. The
        // search is case-sensitive, and OnPathEnd passes a capital letter.
        if (wanted[0] == '\0' || std::strstr(track.Text(), wanted) == nullptr) continue;
        const int s = TrackIndex(track.Text()[0]) - current;
        if (s == -1 || s == 1) {
            hxList<wzSplineMover*> seen;
            // A neighbouring track is taken only when its side is clear. From B (1) a path on A
            // gives s = -1 and a look at yaw 60; one on C gives 1 and yaw -60. When blocked, the
            // scan goes on to the remaining candidates.
            if (!SideLook(s == -1 ? 60.0f : -60.0f, seen)) return candidate;
            continue;
        }
        return candidate;
    }
    return nullptr;
}

void wzTramCar::OnPathEnd() {
    wzSplineMover::OnPathEnd();
    hxSplinePath* path = GetSpline();
    const hxStr letter = GetTrackInfo(path);
    // Limits the change to one track per path end: from A (0) toward D (3) the step is 1, so "B"
    // is wanted now and the next letters at later path ends. On the ideal track the step is 0 and
    // the own letter is wanted.
    const int u = std::clamp(GetIdealTrack() - CurrentTrackIndex(), -1, 1);
    const char wanted[2] = {static_cast<char>(u + static_cast<unsigned char>(hxStr::ToUpper(letter.Text()[0]))), '\0'};
    hxSplinePath* next = FindNextPathForTrack(path, wanted);
    // With no fitting path, or with the side blocked, any active successor will do, chosen at
    // random without a side look. If there is none, next stays null and the tram is left without a
    // path.
    if (next == nullptr && path != nullptr) {
        int active = 0;
        hxList<hxEntityHandle>& list = DirectionList(path, GetSpeed() >= 0.0f, active);
        active = std::min(active, list.Num());
        if (active > 0) {
            hxEntity* entity = list[RandomIntRange(0, active - 1)].GetEntity();
            if (entity != nullptr && entity->IsType(hxSplinePath::Type)) next = static_cast<hxSplinePath*>(entity);
        }
    }
    SetSpline(next);
}

// ---- Events ----------------------------------------------------------------------------------------

void wzTramCar::OnSetIdealTrack(const char* text) {
    // A text that names no track is stored as its negative index: the assigned-track state then
    // steers toward no track, and the random choice is never taken here.
    idealTrackThread.SetState("AssignedTrack");
    // Null is turned into an empty text first, since TrackIndexOfText takes its length.
    SetIdealTrack(TrackIndexOfText(text != nullptr ? text : ""));
}

void wzTramCar::OnTramStartMoving() { speedSoundThread.SetState("NormalSpeed"); }

void wzTramCar::OnTramStopMoving() {
    // Covers the track and tram channels along with the other low ones.
    for (int channel = 0; channel < 8; channel++) HaltSoundChannel(channel, false);
    // Cancels pending periodic sounds too, or they would start again after the channels were
    // halted.
    CancelEvents(&EV_StartSoundPeriodic);
    speedSoundThread.SetState("IdleSpeed");
}

// ---- Speed sounds ------------------------------------------------------------------------------------

void wzTramCar::ModifySoundChannel(int channel, const hxSoundParms& parms) {
    if (soundSystem == nullptr) return;
    hxSoundEmitter* emitter = soundSystem->EmitterForIndex(GAME_SOUND_WORLD_INDEX, refSound.emitterHandle);
    if (emitter != nullptr) emitter->ModifySound(channel, &parms);
}

void wzTramCar::SetTrackSoundShift(float shift) {
    // Works on a copy, so the entity's own sound parameters keep their base values for the next
    // change.
    hxSoundParms parms = refSound.parms;
    parms.frequencyShift = shift;
    ModifySoundChannel(TRACK_CHANNEL, parms);
}

void wzTramCar::SetTramSoundLevel(float level) {
    hxSoundParms parms = refSound.parms;
    // Level 0.8 gives volume 0.9 and shift 0.8. Level 0.2 gives volume 0.6, while the shift is
    // held at its floor of 0.4.
    parms.volume = (level + 1.0f) * 0.5f;
    parms.frequencyShift = std::max(0.4f, level);
    ModifySoundChannel(TRAM_CHANNEL, parms);
}

int wzTramCar::State_IdleSpeed(const hxStateParms& parms) {
    // Stage 0 starts the two sounds once; the later stage only waits, so they are not restarted on
    // each step.
    if (parms.stage == 0) {
        StartSoundByKey("snd_speed_idle_track", TRACK_CHANNEL, 0, false, nullptr);
        StartSoundByKey("snd_speed_idle_tram", TRAM_CHANNEL, 0, false, nullptr);
        return SRESULT_STAGE(1);
    }
    return SRESULT_WAIT;
}

int wzTramCar::State_NormalSpeed(const hxStateParms& parms) {
    if (parms.stage == 0) {
        StartSoundByKey("snd_speed_normal_track", TRACK_CHANNEL, 0, false, nullptr);
        StartSoundByKey("snd_speed_normal_tram", TRAM_CHANNEL, 0, false, nullptr);
        return SRESULT_STAGE(1);
    }
    // Maps standstill to 0.8 and the reference speed to 1.0; half the reference speed gives 0.9.
    // Reaching 1 hands over to the excessive state before any shift is applied.
    const float b = 0.8f + 0.2f * GetSpeed() / ReferenceSpeed();
    if (b >= 1.0f) {
        speedSoundThread.SetState("ExcessiveSpeed");
        return SRESULT_DONE;
    }
    SetTrackSoundShift(b);
    SetTramSoundLevel(b);
    return SRESULT_WAIT;
}

int wzTramCar::State_ExcessiveSpeed(const hxStateParms& parms) {
    if (parms.stage == 0) {
        StartSoundByKey("snd_speed_excessive_track", TRACK_CHANNEL, 0, false, nullptr);
        StartSoundByKey("snd_speed_excessive_tram", TRAM_CHANNEL, 0, false, nullptr);
        return SRESULT_STAGE(1);
    }
    const float r = GetSpeed() / ReferenceSpeed();
    // The plain ratio is used here: 1.2 times the reference speed gives shift 1.2 and volume 1.1.
    // The state ends below 1, the same point at which the normal state hands over. NaN, as from 0
    // / 0, stays here.
    if (r >= 1.0f || r != r) {
        SetTrackSoundShift(r);
        SetTramSoundLevel(r);
        return SRESULT_WAIT;
    }
    speedSoundThread.SetState("NormalSpeed");
    return SRESULT_DONE;
}

int wzTramCar::State_RandomTrack(const hxStateParms&) {
    // The inner maximum keeps the range valid for a track count of 0, which then yields track 0.
    SetIdealTrack(RandomIntRange(0, std::max(0, trackCount - 1)));
    return SRESULT_WAIT;
}

int wzTramCar::State_AssignedTrack(const hxStateParms&) { return SRESULT_WAIT; }

// ---- Save record ------------------------------------------------------------------------------------

namespace {

// The count comes first, then the ids from last to first: handles 10, 20 are written as 2, 20, 10.
// ReadHandlesBackwards fills from the end, so the list regains its order.
void WriteHandlesBackwards(hxSaveGame* savefile, const hxList<hxEntityHandle>& list) {
    savefile->WriteInt(list.Num());
    for (int i = list.Num() - 1; i >= 0; i--) savefile->WriteInt(list[i].GetSpawnId());
}

bool ReadHandlesBackwards(hxRestoreGame* savefile, hxList<hxEntityHandle>& list, const char* what) {
    const int count = savefile->ReadCount(what, 4);
    // Checked before SetNum, so a bad count never sizes the list.
    if (count < 0 || savefile->Failed()) return false;
    list.SetNum(count);
    for (int i = count - 1; i >= 0; i--) {
        int32_t id = 0;
        savefile->ReadInt(id);
        list[i].SetSpawnId(id);
    }
    return !savefile->Failed();
}

}  // namespace

// The order of these writes is the record's layout; a field added or moved here needs the same
// change in Restore.
void wzTramCar::Save(hxSaveGame* savefile) const {
    savefile->WriteInt(idealTrack);
    savefile->WriteFrustum(collisionFrustum);
    idealTrackThread.Save(savefile);
    speedSoundThread.Save(savefile);
    savefile->WriteInt(driver.GetSpawnId());
    WriteHandlesBackwards(savefile, occupants);
    WriteHandlesBackwards(savefile, weapons);
    savefile->WriteInt(trackCount);
    savefile->WriteInt(leftDoor.GetSpawnId());
    savefile->WriteInt(rightDoor.GetSpawnId());
}

void wzTramCar::Restore(hxRestoreGame* savefile) {
    int32_t track = 0;
    hxFrustum frustum;
    savefile->ReadInt(track);
    savefile->ReadFrustum(frustum);
    // The threads are restored in place, while the other fields are read into locals first.
    idealTrackThread.Restore(savefile, this);
    speedSoundThread.Restore(savefile, this);
    int32_t driverId = 0;
    savefile->ReadInt(driverId);
    hxList<hxEntityHandle> readOccupants;
    hxList<hxEntityHandle> readWeapons;
    if (!ReadHandlesBackwards(savefile, readOccupants, "tram occupants")) return;
    if (!ReadHandlesBackwards(savefile, readWeapons, "tram weapons")) return;
    int32_t count = 1;
    int32_t left = 0;
    int32_t right = 0;
    savefile->ReadInt(count);
    savefile->ReadInt(left);
    savefile->ReadInt(right);
    // The locals are committed only past this point, so a failed read leaves the track, frustum,
    // crew and door fields as they were.
    if (savefile->Failed()) return;
    idealTrack = track;
    collisionFrustum = frustum;
    driver.SetSpawnId(driverId);
    occupants = readOccupants;
    weapons = readWeapons;
    trackCount = count;
    leftDoor.SetSpawnId(left);
    rightDoor.SetSpawnId(right);
}
