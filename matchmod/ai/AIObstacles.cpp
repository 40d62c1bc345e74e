/*
 * Keeps a fixed table of moved entities and a queue of table slots in the order they were marked.
 * Marking finds or takes a slot and queues it once; readers then go through the queue by position.
 * Clear empties table and queue together, since queue entries are indices into the table.
 */
#include "matchmod/ai/AIObstacles.h"

hxAIObstacles::Record hxAIObstacles::records[MAX_OBSTACLES];
int hxAIObstacles::queue[MAX_OBSTACLES];
int hxAIObstacles::numQueued = 0;

void hxAIObstacles::MarkMoved(hxEntity* entity) {
    if (entity == nullptr || entity->physics == nullptr) return;
    int free = -1;
    int own = -1;
    for (int i = 0; i < MAX_OBSTACLES; i++) {
        hxEntity* held = records[i].entity.GetEntity();
        if (held == entity) {
            own = i;
            break;
        }
        // The first free slot is only remembered, as the entity's own record may still come later
        // in the table.
        if (held == nullptr && free < 0) free = i;
    }
    const int slot = own >= 0 ? own : free;
    if (slot < 0) return;
    Record& record = records[slot];
    record.entity.Set(entity);
    if (record.changed) return;   // already queued
    record.changed = true;
    // Cannot overrun: the changed flag lets a slot in once until Clear, and the queue has as many
    // places as there are slots.
    queue[numQueued++] = slot;
}

int hxAIObstacles::NumQueued() { return numQueued; }

hxEntity* hxAIObstacles::QueuedAt(int index) {
    // Gives null for an index outside the queue and also for a queued entity that no longer
    // exists, so a caller looping to NumQueued still has to test the result.
    return index >= 0 && index < numQueued ? records[queue[index]].entity.GetEntity() : nullptr;
}

void hxAIObstacles::Clear() {
    for (Record& record : records) record = Record{};
    numQueued = 0;
}
