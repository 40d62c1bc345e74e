// hxPlayerView: the timed effects on a player's view that the game and its scripts set.
#pragma once

struct hxPlayerView {
    int doubleVisionEndTime = 0;   // game time, ms
    float doubleVisionScale = 0.0f;
    float shakeEndTime = 0.0f;     // game time, ms
    float shakeIntensity = 0.0f;
    int tunnelVisionStartTime = 0;
    int tunnelVisionEndTime = 0;
    float tunnelVisionScale = 0.0f;
};
