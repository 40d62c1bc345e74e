// The bodies the destination test checks, copied once for the length of a search: while an area
// or feature search tries many points nothing moves, so each body's box is read only once.
#pragma once

#include "baselib/geometry/Bounds.h"

#include <vector>

class hxActor;
class wzAIRegistry;

// A body that takes room: its absolute bounds, or for a moving AI its bounds at its destination.
// The actor is kept only to be told apart from the asker and the ignored actor, never followed.
struct wzDestinationBody {
    hxBounds box;
    const hxActor* actor = nullptr;
};

// Opened on the stack around a search that asks the destination test many times and changes
// nothing it reads (bodies, hidden flags, move commands and destinations) meanwhile. The table is
// made at the second question; team-list edits and freed actors throw it away, to be made afresh.
class wzDestinationSearch {
public:
    wzDestinationSearch();
    ~wzDestinationSearch();
    wzDestinationSearch(const wzDestinationSearch&) = delete;
    wzDestinationSearch& operator=(const wzDestinationSearch&) = delete;

    // The innermost open search's table for the registry, made now when it has none; null outside
    // every search, for its first question and for another registry than the one it was made for.
    static const std::vector<wzDestinationBody>* BodiesOf(const wzAIRegistry& registry) {
        if (innermost == nullptr) return nullptr;
        if (innermost->made) return innermost->madeFor == &registry ? &innermost->bodies : nullptr;
        // The first question walks: a search that asks once pays nothing for the table.
        if (++innermost->asked < 2) return nullptr;
        return Make(registry);
    }
    // Every open search's table is dropped.
    static void Forget();

private:
    static const std::vector<wzDestinationBody>* Make(const wzAIRegistry& registry);

    static inline wzDestinationSearch* innermost = nullptr;
    wzDestinationSearch* outer = nullptr;
    const wzAIRegistry* madeFor = nullptr;
    bool made = false;
    int asked = 0;
    std::vector<wzDestinationBody> bodies;
};

// Whether the actor takes room, and where: false for a body without physics or hidden.
bool DestinationBodyBox(const hxActor* other, hxBounds& box);
