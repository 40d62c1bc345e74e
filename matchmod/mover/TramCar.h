// wzTramCar: a spline mover that rides parallel tracks of spline paths. It keeps an ideal track
// and swings one track closer at each path end when the side is clear, slows down behind movers
// it sees ahead on its track, and plays track and tram sounds that follow its speed.
#pragma once

#include "baselib/containers/List.h"
#include "baselib/geometry/Frustum.h"
#include "matchmod/mover/SplineMover.h"
#include "matchmod/script/StateThread.h"

struct hxSoundParms;

class wzTramCar : public wzSplineMover {
    HX_CLASS_PROTOTYPE(wzTramCar)

public:
    wzTramCar();
    ~wzTramCar() override;

    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    void FrameUpdate() override;
    // Trams send nothing in snapshots.
    void PackSnapshot(hxDeltaBitMsg&) const override {}
    void UnpackSnapshot(hxDeltaBitMsg&) override {}
    void OnPathEnd() override;

    virtual void UpdateTram();
    // "normalSpeed", read anew on every call; 0 when absent or not a number.
    virtual float ReferenceSpeed() const;
    virtual void SetIdealTrack(int track) { idealTrack = track; }
    virtual int GetIdealTrack() const { return idealTrack; }
    virtual void ModifySoundChannel(int channel, const hxSoundParms& parms);
    virtual void SetTrackSoundShift(float shift);
    virtual void SetTramSoundLevel(float level);
    virtual void SetupStateThread(wzStateThread& thread, const char* threadName);
    virtual void AvoidCollisions();
    virtual bool CheckTramsAhead(hxList<wzSplineMover*>& list);
    virtual bool IsOnSameTrack(const wzSplineMover* mover) const;
    virtual bool HasSameIdealTrack(const wzTramCar* tram) const;
    virtual hxEntity* DriverSpeak(const char* key, bool random);
    virtual hxEntity* OccupantSpeak(const char* key, bool random);
    virtual void OpenDoors();
    virtual void CloseDoors();
    // 1 minus the health fraction.
    virtual float DamageScale() const { return 1.0f - HealthFraction(); }
    // The health over the "health" key; 1 when that key is about 0.
    virtual float HealthFraction() const;

    void ReceiveDamage(hxEntity* inflictor, hxEntity* attacker, const hxVec3& direction, const char* damageDefName,
                       float damageScale, int location) override;
    void ShowDamageEffect(const hxTrace& collision, const hxVec3& direction, const char* damageDefName,
                          hxEntity* attacker) override;
    void OnKilled(hxEntity* inflictor, hxEntity* attacker, int damage, const hxVec3& dir, int location) override;

    // The crew member or weapon a position definition names, at its offset and facing, bound to
    // the tram; none when either definition is missing.
    hxEntity* SpawnPositioned(const char* positionDef, const char* key);
    // A hinge mover bound to the tram and its extension bound to the hinge; the extension.
    hxEntity* SpawnDoor(const char* tramKey);
    void OperateDoor(const char* action, hxEntity* door);
    bool IsEntityInside(const hxEntity* entity) const;

    // The index of a track letter: 'A' or 'a' is 0; other characters give what they give.
    static int TrackIndex(char c) { return static_cast<unsigned char>(hxStr::ToUpper(c)) - 65; }
    // The track index of the last character of a text (of the text itself when shorter than two).
    static int TrackIndexOfText(const char* text);
    int CurrentTrackIndex() const;
    // Fills the list with the other spline movers whose bounds meet the frustum, farthest first,
    // writing each one's "distAway".
    bool FindMoversInFrustum(const hxFrustum& frustum, hxList<wzSplineMover*>& list);
    // The frustum turned by the yaw about the tram's up axis, searched.
    bool SideLook(float yaw, hxList<wzSplineMover*>& list);
    hxSplinePath* FindNextPathForTrack(hxSplinePath* path, const char* wanted);

    const hxFrustum& CollisionFrustum() const { return collisionFrustum; }
    int TrackCount() const { return trackCount; }
    const wzStateThread& IdealTrackThread() const { return idealTrackThread; }

    int State_IdleSpeed(const hxStateParms& parms);
    int State_NormalSpeed(const hxStateParms& parms);
    int State_ExcessiveSpeed(const hxStateParms& parms);
    int State_RandomTrack(const hxStateParms& parms);
    int State_AssignedTrack(const hxStateParms& parms);
    static const hxStateCallback tramStates[];

    hxEntityHandle driver;
    hxList<hxEntityHandle> occupants;
    hxList<hxEntityHandle> weapons;
    hxEntityHandle leftDoor;
    hxEntityHandle rightDoor;

protected:
    void OnSetIdealTrack(const char* text);
    void OnTramStartMoving();
    void OnTramStopMoving();
    void SpawnCrew();
    void OnDriverSpeak(const char* key);
    void OnGetDriver();
    void OnTramActivate(hxEntity* activator);
    void OnRadiusDamage(const hxVec3* origin, const char* damageDefName);
    void OnOpenDoors() { OpenDoors(); }
    void OnCloseDoors() { CloseDoors(); }
    // Steps: the track count, the ideal track and its thread, the frustum, thinking.
    void SpawnTracks();

    int idealTrack = 0;
    hxFrustum collisionFrustum;
    wzStateThread idealTrackThread;
    wzStateThread speedSoundThread;
    int trackCount = 1;
};
