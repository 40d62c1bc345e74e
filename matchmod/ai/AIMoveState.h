// hxAIMoveState, the AI character's movement record: move types, commands, statuses and
// directions with their name tables, the flag bytes, the spawn keys, copying and the save format.
#pragma once

#include "baselib/math/Vector.h"
#include "matchmod/entity/Entity.h"

#include <cstdint>

class hxDict;
class hxSaveGame;
class hxRestoreGame;
struct hxAASReachability;

enum hxAIMoveType : int32_t {
    MOVETYPE_DEAD = 0,
    MOVETYPE_ANIM,
    MOVETYPE_SLIDE,
    MOVETYPE_FLY,
    MOVETYPE_STATIC,
    MOVETYPE_PLAYBACK,
    MOVETYPE_VEHICLE,
    NUM_MOVETYPES
};

enum hxAIMoveCommand : int32_t {
    MOVE_NONE = 0,
    MOVE_FACE_ENEMY,
    MOVE_FACE_ENTITY,
    MOVE_TO_ENEMY,
    MOVE_TO_ENTITY,
    MOVE_TO_ATTACK,
    MOVE_TO_HELPER,
    MOVE_TO_TETHER,
    MOVE_TO_COVER,
    MOVE_TO_HIDE,
    MOVE_TO_POSITION,
    MOVE_STRAIGHT_TO_POSITION,
    MOVE_OUT_OF_RANGE,
    MOVE_SLIDE_TO_POSITION,
    MOVE_WANDER,
    MOVE_PLAYBACK,
    NUM_MOVE_COMMANDS
};

enum hxAIMoveStatus : int32_t {
    MOVE_STATUS_DONE = 0,
    MOVE_STATUS_MOVING,
    MOVE_STATUS_WAITING,
    MOVE_STATUS_DEST_NOT_FOUND,
    MOVE_STATUS_DEST_UNREACHABLE,
    MOVE_STATUS_BLOCKED_BY_WALL,
    MOVE_STATUS_BLOCKED_BY_OBJECT,
    MOVE_STATUS_BLOCKED_BY_ENEMY,
    MOVE_STATUS_BLOCKED_BY_MONSTER,
    MOVE_STATUS_BLOCKED_BY_PLAYER,
    MOVE_STATUS_DISABLED,
    NUM_MOVE_STATUS
};

enum hxAIMoveDir : int32_t { MOVEDIR_FORWARD = 0, MOVEDIR_BACKWARD, MOVEDIR_LEFT, MOVEDIR_RIGHT, NUM_MOVEDIRS };

extern const char* const aiMoveTypeNames[NUM_MOVETYPES];
extern const char* const aiMoveCommandNames[NUM_MOVE_COMMANDS];
extern const char* const aiMoveStatusNames[NUM_MOVE_STATUS];
extern const char* const aiMoveDirNames[NUM_MOVEDIRS];
// The legs animation suffix of each move direction ("" for forward).
extern const char* const aiMoveDirSuffixes[NUM_MOVEDIRS];

// An angle in degrees into (-180, 180] (AI_Move.cpp).
float AI_NormalizeYaw180(float yaw);

// Travel flags each move type routes with (the dead, slide and playback types keep theirs).
inline constexpr int32_t AI_TRAVELFLAGS_ANIM = 0x400002;
inline constexpr int32_t AI_TRAVELFLAGS_FLY = 0x400802;
inline constexpr int32_t AI_TRAVELFLAGS_VEHICLE = 0x40000a;

// The move flags. Each is a bool in memory; the table gives it a fixed byte and mask in the three
// saved bytes, so a save holds the same bytes whatever layout the compiler picks for the bools.
struct hxAIMoveFlags {
    bool done = false;
    bool moving = false;
    bool running = false;
    bool blocked = false;
    bool obstacleInPath = false;
    bool goalUnreachable = false;
    bool onGround = false;
    bool flyTurning = false;
    bool run = false;
    bool disabled = false;
    bool ignoreObstacles = false;
    bool allowDirectional = false;
    bool animMove = false;
    bool animMoveAlongPath = false;
    bool suspended = false;
    bool allowPushMovables = false;
    bool forceWalk = false;
    bool forceRun = false;
    bool noTurn = false;
    bool animateZ = false;
    bool noRangedInterrupt = false;
    // The legs' states' own: the run choice the legs' anim was started with, and a direction
    // change under way. Not in the flag table, so not saved.
    bool runAnim = false;
    bool changingDirection = false;

    static constexpr int BYTES = 3;
    struct Bit {
        bool hxAIMoveFlags::*flag;
        uint8_t byte;
        uint8_t mask;
    };
    static const Bit bits[];
    static const int numBits;
    void ToBytes(uint8_t out[BYTES]) const;
    // Bits the table does not name are dropped.
    void FromBytes(const uint8_t in[BYTES]);
    void Clear() { *this = hxAIMoveFlags(); }
};

// One route corner: its position and the route link it belongs to (run time only, never saved).
struct hxAIMoveCorner {
    hxVec3 pos{0.0f, 0.0f, 0.0f};
    const hxAASReachability* reach = nullptr;
};

class hxAIMoveState {
public:
    static constexpr int MAX_CORNERS = 48;

    hxAIMoveState() = default;
    hxAIMoveState(const hxAIMoveState& other) { *this = other; }
    // Every field; the two entity handles are re-encoded from the entity they name now, so a
    // handle whose entity is gone becomes 0.
    hxAIMoveState& operator=(const hxAIMoveState& other);

    // Clears the flags to fl.animMove alone and reads the movement keys.
    void ReadSpawnArgs(const hxDict& spawnArgs);
    void Save(hxSaveGame* savefile) const;
    // A corner count other than 48, or a move type, command, status or direction outside its
    // table, is refused as a malformed save.
    void Restore(hxRestoreGame* savefile);

    hxAIMoveFlags fl;
    int32_t moveType = MOVETYPE_ANIM;
    int32_t command = MOVE_NONE;
    int32_t status = MOVE_STATUS_DONE;
    hxVec3 moveDest{0.0f, 0.0f, 0.0f};
    hxVec3 moveDir{1.0f, 0.0f, 0.0f};
    int32_t toAreaNum = 0;
    int32_t startTime = 0;
    int32_t duration = 0;
    float speed = 0.0f;
    float range = 0.0f;
    float wanderYaw = 0.0f;
    int32_t nextWanderTime = 0;
    int32_t blockTime = 0;
    hxEntityHandle obstacle;
    hxVec3 lastMoveOrigin{0.0f, 0.0f, 0.0f};
    int32_t lastMoveTime = 0;
    int32_t reserved = 0;   // always 0; holds its place in the save
    int32_t travelFlags = AI_TRAVELFLAGS_ANIM;
    float kickForce = 2048.0f;
    float blockedRadius = 0.0f;
    int32_t blockedMoveTime = 750;
    int32_t blockedAttackTime = 750;
    float yaw_ideal = 0.0f;
    float yaw_current = 0.0f;
    float turnRate = 360.0f;
    float turnVel = 0.0f;
    float animTurnStartYaw = 0.0f;
    float animTurnAmount = 0.0f;
    float animTurnAngle = 0.0f;
    int32_t flyTiltJoint = -1;
    float fly_speed = 0.0f;
    float fly_bob_strength = 0.0f;
    float fly_bob_horz = 0.0f;
    float fly_bob_vert = 0.0f;
    int32_t fly_offset = 0;
    float fly_seek_scale = 1.0f;
    float fly_roll_scale = 0.0f;
    float fly_roll_max = 0.0f;
    float fly_roll = 0.0f;
    float fly_pitch_scale = 0.0f;
    float fly_pitch_max = 0.0f;
    float fly_pitch = 0.0f;
    int32_t direction_current = MOVEDIR_FORWARD;
    int32_t direction_ideal = MOVEDIR_FORWARD;
    float walkRange = 0.0f;
    float walkTurn = 0.0f;
    hxVec2 followRange{0.0f, 0.0f};
    hxVec2 searchRange{0.0f, 0.0f};
    float attackPositionRange = 0.0f;
    float turnDelta = 0.0f;
    hxVec3 pathGoalPos{0.0f, 0.0f, 0.0f};
    int32_t pathGoalArea = 0;
    hxEntityHandle goalEntity;
    hxVec3 goalEntityOrigin{0.0f, 0.0f, 0.0f};
    hxVec3 pathStartPos{0.0f, 0.0f, 0.0f};
    int32_t pathStartArea = 0;
    hxAIMoveCorner seekPos;
    hxAIMoveCorner corners[MAX_CORNERS];
    int32_t numCorners = 0;
    int32_t cornersGoalArea = 0;
    int32_t cornersTime = 0;
    hxVec3 addVelocity{0.0f, 0.0f, 0.0f};

    // Run-time states of the AI's other systems kept beside the record; they are not saved.
    bool crouching = false;
    bool allowHiddenMovement = false;
    bool noGravity = false;
};
