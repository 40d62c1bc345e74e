// The texture-usage tracker of scripted cinematics: which images were bound before each update,
// written as a "cinlog" of runs for later texture streaming work.
#pragma once

#include "baselib/text/Str.h"

#include <cstdint>
#include <vector>

class hxTextureUsageTracker {
public:
    // Kind 0 start (number = length), 1 update (number = time), 2 finish (number = final time).
    void Track(int kind, int number, const char* name);

    bool Tracking() const { return tracking; }
    int UpdateCount() const { return updateCount; }
    // The updates a start of that length allows.
    static int AllowedUpdates(int length);

private:
    void Start(int length, const char* name);
    void Update(int time);
    void Finish(int finalTime);
    void Reset();
    bool Used(int image, int update) const;

    bool tracking = false;
    hxStr name;
    int words = 0;
    int numImages = 0;
    int updateCount = 0;
    int lastTime = -1;
    std::vector<uint32_t> usage;   // numImages rows of `words` words
};

extern hxTextureUsageTracker textureUsage;
