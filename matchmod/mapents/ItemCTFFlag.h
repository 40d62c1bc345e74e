// wzItemCTFFlag: a flag of the flag games. A team's flag (team 0 or 1) or the neutral one (2)
// lies at its base; taking it grants its flag powerup; a player returns his own dropped flag or,
// carrying the enemy flag to his flag at home, captures it. A dropped flag is a flag entity of
// its own ("dropped" "1") that goes home by itself after 30 s.
#pragma once

#include "matchmod/mapents/Item.h"

class wzItemCTFFlag : public hxItem {
    HX_CLASS_PROTOTYPE(wzItemCTFFlag)

public:
    void Spawn();
    static const hxClassType* TypeRecord() { return &Type; }
    bool GiveToPlayer(hxPlayer* player) override;
    bool Pickup(hxPlayer* player) override;
    bool HandleImpact(const hxTrace& collision, const hxVec3& velocity) override;

    // Every player loses the kind and every flag of it goes home (a dropped copy is removed); the
    // flag state of the kind is at base.
    static void ResetFlag(int powerupKind);
    // The carrier's flag lies where he fell: its powerup goes and a dropped flag is spawned.
    static void DropFlag(hxPlayer* carrier);
    // The base flag of a powerup kind, null when the map has none.
    static wzItemCTFFlag* FlagOfKind(int powerupKind);
    // The flag index of the CTF state for a kind: 4 -> 0, 5 -> 1, 6 -> 2, else -1.
    static int FlagIndexOfKind(int powerupKind);
    // A dropped flag goes, a base flag shows again at home and is the team's flag entity again.
    void ResetOne();

    // A dropped flag's own way home (its time ran out, or it fell on something): every player is
    // told, then every flag of its kind goes back.
    void ReturnHome();
    void Event_ResetFlag() { ReturnHome(); }
    void Event_LinkTrigger();

    // 30 s: a dropped flag nobody touches goes home.
    static constexpr float DROPPED_RETURN_SECONDS = 30.0f;

    // A carrier home before his team holds the assault points is told why the flag does not
    // score, at most this often while he stands on it.
    static constexpr int CHAIN_NOTICE_SPACING_MS = 3000;

    int team = 0;
    int powerup = 4;
    bool dropped = false;
    int chainNoticeTime = 0;
};
