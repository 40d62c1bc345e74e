// hxAIObstacles: the entities that AI movement steers around, in its least form: at most 50
// records, each an entity with physics marked as moved and queued for the next obstacle update.
#pragma once

#include "matchmod/entity/Entity.h"

class hxAIObstacles {
public:
    static constexpr int MAX_OBSTACLES = 50;

    // Marks the entity's record moved and queues it, taking a free record when it has none;
    // nothing for an entity without physics or when every record belongs to another entity.
    static void MarkMoved(hxEntity* entity);
    // Entities queued since the last update, in the order they were marked.
    static int NumQueued();
    static hxEntity* QueuedAt(int index);
    // Empties every record (map start and end).
    static void Clear();

private:
    struct Record {
        hxEntityHandle entity;
        bool changed = false;
    };
    static Record records[MAX_OBSTACLES];
    static int queue[MAX_OBSTACLES];
    static int numQueued;
};
