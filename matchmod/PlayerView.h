// hxPlayerView: the timed effects on a player's view that the game and its scripts set.
#pragma once

#include "baselib/math/Angles.h"
#include "baselib/math/Vector.h"

class hxDict;
class hxRestoreGame;
class hxSaveGame;

struct hxPlayerView {
    // The weapon fired with these spawn arguments; the view's kick from them comes with its
    // damage kick, so the least view takes nothing from them yet.
    void WeaponFireFeedback(const hxDict&) {}

    // Fades the view from the colour it shows now towards the colour and alpha over the time.
    void StartFade(const hxVec4& colour, int milliseconds, int now) {
        fadeFromColor = fadeColor;
        fadeToColor = colour;
        fadeStartTime = now;
        fadeEndTime = now + milliseconds;
    }
    hxVec4 fadeColor{0.0f, 0.0f, 0.0f, 0.0f};
    hxVec4 fadeFromColor{0.0f, 0.0f, 0.0f, 0.0f};
    hxVec4 fadeToColor{0.0f, 0.0f, 0.0f, 0.0f};
    int fadeStartTime = 0;   // game time, ms
    int fadeEndTime = 0;
    // A short flash over the view, as on a teleport in a match.
    void Flash(int milliseconds, int now) {
        flashStartTime = now;
        flashEndTime = now + milliseconds;
    }
    int flashStartTime = 0;   // game time, ms
    int flashEndTime = 0;

    int doubleVisionEndTime = 0;   // game time, ms
    float doubleVisionScale = 0.0f;
    float shakeEndTime = 0.0f;     // game time, ms
    float shakeIntensity = 0.0f;
    // The shake's origin and angle offsets now; the least view does not shake yet.
    void ShakeOffsets(hxVec3& originOffset, hxAngles& angleOffset) const {
        originOffset = hxVec3(0.0f, 0.0f, 0.0f);
        angleOffset = hxAngles(0.0f, 0.0f, 0.0f);
    }
    // The view's kick from the damage taken; none until damage kicks it.
    hxAngles DamageKickAngles() const { return hxAngles(0.0f, 0.0f, 0.0f); }
    int tunnelVisionStartTime = 0;
    int tunnelVisionEndTime = 0;
    float tunnelVisionScale = 0.0f;

    // The view's level of the player's save record (PlayerSave.cpp).
    void Save(hxSaveGame* savefile) const;
    void Restore(hxRestoreGame* savefile);
};
