// Recording an entity's movement and buttons into a playback declaration, and drawing the
// current playback's path. The camera replay and the AI's replay read what this writes.
#pragma once

#include "baselib/math/Angles.h"
#include "baselib/math/Vector.h"

#include <memory>

class hxClipModel;
class hxEntity;
class wzDeclPlayback;
struct hxUserCmd;

class wzPlaybackRecorder {
public:
    wzPlaybackRecorder();
    ~wzPlaybackRecorder();
    wzPlaybackRecorder(const wzPlaybackRecorder&) = delete;
    wzPlaybackRecorder& operator=(const wzPlaybackRecorder&) = delete;

    // One frame of the entity under the recording type of "g_recordPlayback"; starts a recording
    // on the first frame it is set and finishes it on the first frame it is clear.
    static void RecordFrame(const hxUserCmd& cmd, hxEntity* entity);
    // Finishes and writes out a running recording (map end, or the variable cleared).
    static void Finish();
    static const wzPlaybackRecorder* Current();
    // The current playback's path as arrows, one frame's lifetime.
    static void DrawCurrent();

    int startTime = 0;
    int lastImpulseSequence = 0;
    std::unique_ptr<hxClipModel> traceModel;
    wzDeclPlayback* playback = nullptr;

private:
    void Record(const hxUserCmd& cmd, hxEntity* entity);
    void PositionAndAngles(int type, hxEntity* entity, hxVec3& position, hxAngles& angles) const;
};
