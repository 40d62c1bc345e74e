// wzGameLogLocal: the per-frame game log. Named values ("keys") are recorded each frame and
// the ones that changed are written to "logs/<map>/<user>_NNNNNN.log" while "g_gamelog" is on.
#pragma once

#include "baselib/Timer.h"
#include "baselib/containers/List.h"
#include "baselib/text/Str.h"
#include "matchmod/Game.h"

#include <string>

class hxFile;

class wzGameLogLocal final : public wzGameLog {
public:
    void Init() override;
    void Shutdown() override;
    void SyncWithCvar(int gameTime) override;
    void RunFrame() override;
    void SetInt(const char* key, int value) override;
    void SetFloat(const char* key, float value) override;
    void SetString(const char* key, const char* value) override;
    void SetBool(const char* key, bool value) override;
    void AddInt(const char* key, int delta) override;
    void AddFloat(const char* key, float delta) override;

    bool IsActive() const { return active; }
    // This frame's value of the key; null when the key was never recorded.
    const char* FrameValue(const char* key) const;
    // The base name and number the next file would take (testing the files that exist).
    static hxStr BaseName();

    int headersWritten = 0;
    hxList<hxStr> keyNames;
    hxList<hxStr> frameValues;
    hxList<hxStr> writtenValues;
    hxFile* logFile = nullptr;
    bool active = false;
    hxTimer frameTimer;
    // The frame's line, kept to reuse its room.
    std::string frameLine;

    static float fpsSamples[4];
    static int fpsSampleCount;

private:
    int KeyIndex(const char* key);
    bool OpenLog();
};

extern wzGameLogLocal gameLogLocal;
