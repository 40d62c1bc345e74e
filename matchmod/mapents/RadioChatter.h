// hxFuncRadioChatter: a radio message on a player's HUD and radio channel that fires the targets
// once it is over; the last one played can be replayed (the player's impulse 40).
#pragma once

#include "matchmod/entity/Entity.h"

class hxPlayer;

class hxFuncRadioChatter : public hxEntity {
    HX_CLASS_PROTOTYPE(hxFuncRadioChatter)

public:
    // The player's radio channel, and the tail after a message's sound.
    static constexpr int RADIO_CHANNEL = 10;
    static constexpr int TAIL_MSEC = 150;

    void Spawn();
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);

    // Plays the last radio chatter again for the local player; nothing before any has played.
    static void ReplayPrevious();

    float duration = 0.0f;
    bool playing = false;

private:
    // The message for the player (the local player when none is given).
    void PlayMessage(hxEntity* activator);
    void Event_Activate(hxEntity* activator);
    void Event_ResetRadioHud(hxEntity* player);
    void Event_IsActive();
};
