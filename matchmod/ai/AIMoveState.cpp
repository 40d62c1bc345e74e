// hxAIMoveState: the name tables, the flag bytes, the spawn keys, copying and the save format.
#include "matchmod/ai/AIMoveState.h"

#include "baselib/containers/Dict.h"
#include "matchmod/game/SaveGame.h"

#include <cmath>

// The entry at each index is the name of the enum value with that number, so the order must follow
// hxAIMoveType. The fixed size makes an extra name a compile error, but a forgotten one would only
// leave a null pointer at the end.
const char* const aiMoveTypeNames[NUM_MOVETYPES] = {
    "MOVETYPE_DEAD", "MOVETYPE_ANIM", "MOVETYPE_SLIDE", "MOVETYPE_FLY", "MOVETYPE_STATIC", "MOVETYPE_PLAYBACK",
    "MOVETYPE_VEHICLE",
};
// Four names to a row, in the order of hxAIMoveCommand: MOVE_TO_COVER is 8 and so opens the third
// row. A command is saved as this number, so inserting one in the middle changes the meaning of
// older saves; a new one belongs just before NUM_MOVE_COMMANDS.
const char* const aiMoveCommandNames[NUM_MOVE_COMMANDS] = {
    "MOVE_NONE",           "MOVE_FACE_ENEMY",  "MOVE_FACE_ENTITY", "MOVE_TO_ENEMY",
    "MOVE_TO_ENTITY",      "MOVE_TO_ATTACK",   "MOVE_TO_HELPER",   "MOVE_TO_TETHER",
    "MOVE_TO_COVER",       "MOVE_TO_HIDE",     "MOVE_TO_POSITION", "MOVE_STRAIGHT_TO_POSITION",
    "MOVE_OUT_OF_RANGE",   "MOVE_SLIDE_TO_POSITION", "MOVE_WANDER", "MOVE_PLAYBACK",
};
const char* const aiMoveStatusNames[NUM_MOVE_STATUS] = {
    "MOVE_STATUS_DONE",          "MOVE_STATUS_MOVING",           "MOVE_STATUS_WAITING",
    "MOVE_STATUS_DEST_NOT_FOUND", "MOVE_STATUS_DEST_UNREACHABLE", "MOVE_STATUS_BLOCKED_BY_WALL",
    "MOVE_STATUS_BLOCKED_BY_OBJECT", "MOVE_STATUS_BLOCKED_BY_ENEMY", "MOVE_STATUS_BLOCKED_BY_MONSTER",
    "MOVE_STATUS_BLOCKED_BY_PLAYER", "MOVE_STATUS_DISABLED",
};
const char* const aiMoveDirNames[NUM_MOVEDIRS] = {"MOVEDIR_FORWARD", "MOVEDIR_BACKWARD", "MOVEDIR_LEFT", "MOVEDIR_RIGHT"};
const char* const aiMoveDirSuffixes[NUM_MOVEDIRS] = {"", "_backwards", "_left", "_right"};

// ---- Flag bytes --------------------------------------------------------------------------------

const hxAIMoveFlags::Bit hxAIMoveFlags::bits[] = {
    {&hxAIMoveFlags::done, 0, 0x01},
    {&hxAIMoveFlags::moving, 0, 0x02},
    {&hxAIMoveFlags::running, 0, 0x08},
    {&hxAIMoveFlags::blocked, 0, 0x10},
    {&hxAIMoveFlags::obstacleInPath, 0, 0x20},
    {&hxAIMoveFlags::goalUnreachable, 0, 0x40},
    {&hxAIMoveFlags::onGround, 0, 0x80},
    {&hxAIMoveFlags::flyTurning, 1, 0x01},
    {&hxAIMoveFlags::run, 1, 0x02},
    {&hxAIMoveFlags::disabled, 1, 0x04},
    {&hxAIMoveFlags::ignoreObstacles, 1, 0x08},
    {&hxAIMoveFlags::allowDirectional, 1, 0x10},
    {&hxAIMoveFlags::animMove, 1, 0x20},
    {&hxAIMoveFlags::animMoveAlongPath, 1, 0x40},
    {&hxAIMoveFlags::suspended, 1, 0x80},
    {&hxAIMoveFlags::allowPushMovables, 2, 0x01},
    {&hxAIMoveFlags::forceWalk, 2, 0x04},
    {&hxAIMoveFlags::forceRun, 2, 0x08},
    {&hxAIMoveFlags::noTurn, 2, 0x10},
    {&hxAIMoveFlags::animateZ, 2, 0x20},
    {&hxAIMoveFlags::noRangedInterrupt, 2, 0x40},
};
// Taken from the table itself, so a new row is counted without further work. The 21 rows leave
// three of the 24 bits unnamed: 0x04 in byte 0, and 0x02 and 0x80 in byte 2.
const int hxAIMoveFlags::numBits = static_cast<int>(sizeof(bits) / sizeof(bits[0]));

// Packs the flags for Save by walking the table. With moving, running and onGround set, byte 0
// becomes 0x02 | 0x08 | 0x80 = 0x8a and the other two bytes stay 0.
void hxAIMoveFlags::ToBytes(uint8_t out[BYTES]) const {
    // The loop below only ORs bits in, and Save hands over an uninitialised array, so the bytes
    // have to start at zero.
    for (int i = 0; i < BYTES; i++) out[i] = 0;
    for (const Bit& bit : bits) {
        if (this->*bit.flag) out[bit.byte] |= bit.mask;
    }
}

// Assigns true or false to every flag in the table, so a flag that was set before the call is
// cleared when its bit is 0. The two flags outside the table, runAnim and changingDirection, are
// not touched here.
void hxAIMoveFlags::FromBytes(const uint8_t in[BYTES]) {
    for (const Bit& bit : bits) this->*bit.flag = (in[bit.byte] & bit.mask) != 0;
}

// ---- Spawn keys ----------------------------------------------------------------------------------

void hxAIMoveState::ReadSpawnArgs(const hxDict& spawnArgs) {
    // The reset comes before anything is set, as it also wipes animMove. No key in the list below
    // names animMove, so spawn keys cannot turn it off.
    fl.Clear();
    fl.animMove = true;
    const struct {
        const char* key;
        bool hxAIMoveFlags::*flag;
    } flagKeys[] = {
        {"forceWalk", &hxAIMoveFlags::forceWalk},
        {"forceRun", &hxAIMoveFlags::forceRun},
        {"noTurn", &hxAIMoveFlags::noTurn},
        {"animate_z", &hxAIMoveFlags::animateZ},
        {"noRangedInterrupt", &hxAIMoveFlags::noRangedInterrupt},
        {"flyTurning", &hxAIMoveFlags::flyTurning},
        {"directionalMovement", &hxAIMoveFlags::allowDirectional},
        {"af_push_moveables", &hxAIMoveFlags::allowPushMovables},
        {"ignore_obstacles", &hxAIMoveFlags::ignoreObstacles},
        {"noMove", &hxAIMoveFlags::disabled},
    };
    // Every listed flag is written, with false for a key that is absent, as its default is "0".
    // Any nonzero integer counts as true, so "2" works like "1".
    for (const auto& k : flagKeys) fl.*k.flag = spawnArgs.GetInt(k.key, "0") != 0;

    // The second argument is the text parsed when the entity has no such key, so the defaults of a
    // spawned AI are the ones here and not the member initialisers in the header, where walkRange
    // for example is 0.
    walkRange = spawnArgs.GetFloat("walkRange", "100");
    walkTurn = spawnArgs.GetFloat("walkTurn", "45");
    spawnArgs.GetVec2("followRange", "70 250", followRange);
    spawnArgs.GetVec2("searchRange", "0 1024", searchRange);
    attackPositionRange = spawnArgs.GetFloat("attackPositionRange", "0");
    turnDelta = spawnArgs.GetFloat("turnDelta", "10");
    // Not a key: a newly spawned mover starts with no block time on record.
    blockTime = 0;
    fly_offset = spawnArgs.GetInt("fly_offset", "100");
    fly_speed = spawnArgs.GetFloat("fly_speed", "100");
    fly_bob_strength = spawnArgs.GetFloat("fly_bob_strength", "50");
    fly_bob_vert = spawnArgs.GetFloat("fly_bob_vert", "2");
    fly_bob_horz = spawnArgs.GetFloat("fly_bob_horz", "2.7");
    fly_seek_scale = spawnArgs.GetFloat("fly_seek_scale", "4");
    fly_roll_scale = spawnArgs.GetFloat("fly_roll_scale", "90");
    fly_roll_max = spawnArgs.GetFloat("fly_roll_max", "60");
    fly_pitch_scale = spawnArgs.GetFloat("fly_pitch_scale", "45");
    fly_pitch_max = spawnArgs.GetFloat("fly_pitch_max", "30");
    turnRate = spawnArgs.GetFloat("turn_rate", "360");
    // Without the key this becomes 4096, while a record that was only constructed holds 2048. The
    // same goes for blockedRadius, which is -1 from here and 0 by construction.
    kickForce = spawnArgs.GetFloat("kick_force", "4096");
    blockedRadius = spawnArgs.GetFloat("blockedRadius", "-1");
    blockedMoveTime = spawnArgs.GetInt("blockedMoveTime", "750");
    blockedAttackTime = spawnArgs.GetInt("blockedAttackTime", "750");
    // A key of "nan" or "inf" would spread through every velocity the movers build from it.
    for (float* f : {&walkRange, &walkTurn, &attackPositionRange, &turnDelta, &fly_speed, &fly_bob_strength, &fly_bob_vert,
                     &fly_bob_horz, &fly_seek_scale, &fly_roll_scale, &fly_roll_max, &fly_pitch_scale, &fly_pitch_max,
                     &turnRate, &kickForce, &blockedRadius}) {
        // The replacement is 0, not the default of the key: a turn_rate that parses as infinite
        // ends up as 0 rather than 360. Finite values pass unchanged, negative ones too, which the
        // -1 default of blockedRadius relies on.
        if (!std::isfinite(*f)) *f = 0.0f;
    }
}

// ---- Copy ------------------------------------------------------------------------------------------

hxAIMoveState& hxAIMoveState::operator=(const hxAIMoveState& other) {
    // Without this, assigning a record to itself would still re-encode its two handles and so turn
    // a stale one into 0.
    if (this == &other) return *this;
    // The struct is copied whole, so runAnim and changingDirection go along, though a save leaves
    // both out.
    fl = other.fl;
    moveType = other.moveType;
    command = other.command;
    status = other.status;
    moveDest = other.moveDest;
    moveDir = other.moveDir;
    toAreaNum = other.toAreaNum;
    startTime = other.startTime;
    duration = other.duration;
    speed = other.speed;
    range = other.range;
    wanderYaw = other.wanderYaw;
    nextWanderTime = other.nextWanderTime;
    blockTime = other.blockTime;
    obstacle = hxEntityHandle(other.obstacle.GetEntity());
    lastMoveOrigin = other.lastMoveOrigin;
    lastMoveTime = other.lastMoveTime;
    reserved = other.reserved;
    travelFlags = other.travelFlags;
    kickForce = other.kickForce;
    blockedRadius = other.blockedRadius;
    blockedMoveTime = other.blockedMoveTime;
    blockedAttackTime = other.blockedAttackTime;
    yaw_ideal = other.yaw_ideal;
    yaw_current = other.yaw_current;
    turnRate = other.turnRate;
    turnVel = other.turnVel;
    animTurnStartYaw = other.animTurnStartYaw;
    animTurnAmount = other.animTurnAmount;
    animTurnAngle = other.animTurnAngle;
    flyTiltJoint = other.flyTiltJoint;
    fly_speed = other.fly_speed;
    fly_bob_strength = other.fly_bob_strength;
    fly_bob_horz = other.fly_bob_horz;
    fly_bob_vert = other.fly_bob_vert;
    fly_offset = other.fly_offset;
    fly_seek_scale = other.fly_seek_scale;
    fly_roll_scale = other.fly_roll_scale;
    fly_roll_max = other.fly_roll_max;
    fly_roll = other.fly_roll;
    fly_pitch_scale = other.fly_pitch_scale;
    fly_pitch_max = other.fly_pitch_max;
    fly_pitch = other.fly_pitch;
    direction_current = other.direction_current;
    direction_ideal = other.direction_ideal;
    walkRange = other.walkRange;
    walkTurn = other.walkTurn;
    followRange = other.followRange;
    searchRange = other.searchRange;
    attackPositionRange = other.attackPositionRange;
    turnDelta = other.turnDelta;
    pathGoalPos = other.pathGoalPos;
    pathGoalArea = other.pathGoalArea;
    goalEntity = hxEntityHandle(other.goalEntity.GetEntity());
    goalEntityOrigin = other.goalEntityOrigin;
    pathStartPos = other.pathStartPos;
    pathStartArea = other.pathStartArea;
    // Position and route link are both copied. The link is a plain pointer that the record does
    // not own, so the two records then point at the same reachability.
    seekPos = other.seekPos;
    // All 48 slots are copied, not just the numCorners in use. Save writes all of them too, so a
    // copy saves the same corner positions as its source.
    for (int i = 0; i < MAX_CORNERS; i++) corners[i] = other.corners[i];
    numCorners = other.numCorners;
    cornersGoalArea = other.cornersGoalArea;
    cornersTime = other.cornersTime;
    addVelocity = other.addVelocity;
    // These three are missing from the save but belong to a copy, so a field added to the record
    // needs a line here even if it is never saved.
    crouching = other.crouching;
    allowHiddenMovement = other.allowHiddenMovement;
    noGravity = other.noGravity;
    return *this;
}

// ---- Save game -------------------------------------------------------------------------------------

void hxAIMoveState::Save(hxSaveGame* savefile) const {
    // The order of the writes below is the file format: nothing marks where a field begins, so
    // Restore has to read the same types in the same sequence. A field added, removed or moved
    // here needs the same change there, and it shifts everything behind it in existing saves.
    uint8_t bytes[hxAIMoveFlags::BYTES];
    fl.ToBytes(bytes);
    for (const uint8_t b : bytes) savefile->WriteByte(b);
    savefile->WriteInt(moveType);
    savefile->WriteInt(command);
    savefile->WriteInt(status);
    savefile->WriteVec3(moveDest);
    savefile->WriteVec3(moveDir);
    savefile->WriteInt(toAreaNum);
    savefile->WriteInt(startTime);
    savefile->WriteInt(duration);
    savefile->WriteFloat(speed);
    savefile->WriteFloat(range);
    savefile->WriteFloat(wanderYaw);
    savefile->WriteInt(nextWanderTime);
    savefile->WriteInt(blockTime);
    // The handle goes out as its number and not as an object reference; Restore gives that number
    // back to SetSpawnId.
    savefile->WriteInt(obstacle.GetSpawnId());
    savefile->WriteVec3(lastMoveOrigin);
    savefile->WriteInt(lastMoveTime);
    savefile->WriteInt(reserved);
    savefile->WriteInt(travelFlags);
    savefile->WriteFloat(kickForce);
    savefile->WriteFloat(blockedRadius);
    savefile->WriteInt(blockedMoveTime);
    savefile->WriteInt(blockedAttackTime);
    // The sequence in the braces is the sequence on disk and must equal the list of addresses in
    // Restore. All seven are floats, so two swapped names would load without an error and exchange
    // their values.
    for (const float f : {yaw_ideal, yaw_current, turnRate, turnVel, animTurnStartYaw, animTurnAmount, animTurnAngle}) {
        savefile->WriteFloat(f);
    }
    savefile->WriteJoint(flyTiltJoint);
    // Horizontal bob comes before vertical bob here, the reverse of the order in which
    // ReadSpawnArgs reads the keys.
    for (const float f : {fly_speed, fly_bob_strength, fly_bob_horz, fly_bob_vert}) savefile->WriteFloat(f);
    // An integer between two runs of floats, which is why the fly values are not written in one
    // loop.
    savefile->WriteInt(fly_offset);
    for (const float f : {fly_seek_scale, fly_roll_scale, fly_roll_max, fly_roll, fly_pitch_scale, fly_pitch_max, fly_pitch}) {
        savefile->WriteFloat(f);
    }
    savefile->WriteInt(direction_current);
    savefile->WriteInt(direction_ideal);
    savefile->WriteFloat(walkRange);
    savefile->WriteFloat(walkTurn);
    savefile->WriteVec2(followRange);
    savefile->WriteVec2(searchRange);
    savefile->WriteFloat(attackPositionRange);
    savefile->WriteFloat(turnDelta);
    savefile->WriteVec3(pathGoalPos);
    savefile->WriteInt(pathGoalArea);
    savefile->WriteInt(goalEntity.GetSpawnId());
    savefile->WriteVec3(goalEntityOrigin);
    savefile->WriteVec3(pathStartPos);
    savefile->WriteInt(pathStartArea);
    // Just the position: the route link beside it is a memory address that would mean nothing
    // after a load.
    savefile->WriteVec3(seekPos.pos);
    // The capacity is written ahead of the corners so that Restore can tell a save made with
    // another array size. If it grew to 64, a save holding 48 would be refused instead of the
    // fields after the corners being read as 16 more positions.
    savefile->WriteInt(MAX_CORNERS);
    // Unused slots are written as well, which keeps the record the same length whatever numCorners
    // is.
    for (const hxAIMoveCorner& corner : corners) savefile->WriteVec3(corner.pos);
    savefile->WriteInt(numCorners);
    savefile->WriteInt(cornersGoalArea);
    savefile->WriteInt(cornersTime);
    savefile->WriteVec3(addVelocity);
}

namespace {

// Reads an int that indexes a name table; one outside [0, limit) is a malformed save.
void ReadIndex(hxRestoreGame* savefile, int32_t& value, int32_t limit, const char* what) {
    // The limit itself is out of range: with four directions, 3 passes and 4 is an error. The
    // value is stored in the field before it is tested.
    savefile->ReadInt(value);
    if (value < 0 || value >= limit) savefile->Error("movement record with %s %d", what, value);
}

}  // namespace

// Overwrites an existing record in place. What the save does not hold, namely crouching,
// allowHiddenMovement, noGravity and fl.changingDirection, keeps the value it had before the call.
void hxAIMoveState::Restore(hxRestoreGame* savefile) {
    uint8_t bytes[hxAIMoveFlags::BYTES];
    for (uint8_t& b : bytes) savefile->ReadByte(b);
    // Has to come before the next assignment, which takes its value from the running flag unpacked
    // here.
    fl.FromBytes(bytes);
    // The legs' run choice is the saved running flag: a loaded walker keeps the cycle it had.
    fl.runAnim = fl.running;
    ReadIndex(savefile, moveType, NUM_MOVETYPES, "move type");
    ReadIndex(savefile, command, NUM_MOVE_COMMANDS, "command");
    ReadIndex(savefile, status, NUM_MOVE_STATUS, "status");
    savefile->ReadVec3(moveDest);
    savefile->ReadVec3(moveDir);
    savefile->ReadInt(toAreaNum);
    savefile->ReadInt(startTime);
    savefile->ReadInt(duration);
    savefile->ReadFloat(speed);
    savefile->ReadFloat(range);
    savefile->ReadFloat(wanderYaw);
    savefile->ReadInt(nextWanderTime);
    savefile->ReadInt(blockTime);
    // One variable serves both handles, obstacle here and goalEntity further down; each is handed
    // to SetSpawnId before the variable is read into again.
    int32_t handle = 0;
    savefile->ReadInt(handle);
    obstacle.SetSpawnId(handle);
    savefile->ReadVec3(lastMoveOrigin);
    savefile->ReadInt(lastMoveTime);
    savefile->ReadInt(reserved);
    savefile->ReadInt(travelFlags);
    savefile->ReadFloat(kickForce);
    savefile->ReadFloat(blockedRadius);
    savefile->ReadInt(blockedMoveTime);
    savefile->ReadInt(blockedAttackTime);
    for (float* f : {&yaw_ideal, &yaw_current, &turnRate, &turnVel, &animTurnStartYaw, &animTurnAmount, &animTurnAngle}) {
        savefile->ReadFloat(*f);
    }
    savefile->ReadJoint(flyTiltJoint);
    for (float* f : {&fly_speed, &fly_bob_strength, &fly_bob_horz, &fly_bob_vert}) savefile->ReadFloat(*f);
    savefile->ReadInt(fly_offset);
    for (float* f : {&fly_seek_scale, &fly_roll_scale, &fly_roll_max, &fly_roll, &fly_pitch_scale, &fly_pitch_max, &fly_pitch}) {
        savefile->ReadFloat(*f);
    }
    ReadIndex(savefile, direction_current, NUM_MOVEDIRS, "direction");
    ReadIndex(savefile, direction_ideal, NUM_MOVEDIRS, "direction");
    savefile->ReadFloat(walkRange);
    savefile->ReadFloat(walkTurn);
    savefile->ReadVec2(followRange);
    savefile->ReadVec2(searchRange);
    savefile->ReadFloat(attackPositionRange);
    savefile->ReadFloat(turnDelta);
    savefile->ReadVec3(pathGoalPos);
    savefile->ReadInt(pathGoalArea);
    savefile->ReadInt(handle);
    goalEntity.SetSpawnId(handle);
    savefile->ReadVec3(goalEntityOrigin);
    savefile->ReadVec3(pathStartPos);
    savefile->ReadInt(pathStartArea);
    savefile->ReadVec3(seekPos.pos);
    // Clears any link left from before the load, which would not belong to the position just read.
    seekPos.reach = nullptr;
    int32_t count = 0;
    savefile->ReadInt(count);
    // Tested before the loop, because the loop reads MAX_CORNERS positions whatever the count
    // says.
    if (count != MAX_CORNERS) savefile->Error("movement record with %d corners", count);
    for (hxAIMoveCorner& corner : corners) {
        savefile->ReadVec3(corner.pos);
        corner.reach = nullptr;
    }
    savefile->ReadInt(numCorners);
    // A count, not an index, so the upper end is allowed: 48 means a full array, 49 is refused.
    if (numCorners < 0 || numCorners > MAX_CORNERS) savefile->Error("movement record with %d corners in use", numCorners);
    savefile->ReadInt(cornersGoalArea);
    savefile->ReadInt(cornersTime);
    savefile->ReadVec3(addVelocity);
}
