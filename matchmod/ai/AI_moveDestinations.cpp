// The destination test's table of bodies: the registry's team lists read once per search into
// one array, in list order, so that the test over many points stays in one stretch of memory.
#include "matchmod/ai/AI_moveDestinations.h"

#include "matchmod/ai/AI.h"
#include "matchmod/physics/Physics.h"

namespace {

// The outermost search's array, kept between searches so that one seldom allocates.
std::vector<wzDestinationBody> spareBodies;

}  // namespace

bool DestinationBodyBox(const hxActor* other, hxBounds& box) {
    if (other->physics == nullptr || other->IsConcealed()) return false;
    // Below MOVE_TO_ENEMY the AI stays where it is (none, facing its enemy or an entity).
    if (other->IsType(hxAI::Type) && static_cast<const hxAI*>(other)->move.command >= MOVE_TO_ENEMY) {
        const hxBounds& local = other->physics->LocalBoundsOf(-1);
        const hxVec3& dest = static_cast<const hxAI*>(other)->move.moveDest;
        box = hxBounds(local[0] + dest, local[1] + dest);
    } else {
        box = other->physics->WorldBoundsOf(-1);
    }
    return true;
}

wzDestinationSearch::wzDestinationSearch() : outer(innermost) {
    if (outer == nullptr) bodies.swap(spareBodies);
    innermost = this;
}

wzDestinationSearch::~wzDestinationSearch() {
    innermost = outer;
    if (outer == nullptr) bodies.swap(spareBodies);
}

const std::vector<wzDestinationBody>* wzDestinationSearch::Make(const wzAIRegistry& registry) {
    wzDestinationSearch* search = innermost;
    search->bodies.clear();
    for (const hxLinkNode<hxActor>& list : registry.teams) {
        for (const hxActor* other = list.First(); other != nullptr; other = other->teamNode.NextOwner()) {
            wzDestinationBody body;
            if (!DestinationBodyBox(other, body.box)) continue;
            body.actor = other;
            search->bodies.push_back(body);
        }
    }
    search->madeFor = &registry;
    search->made = true;
    return &search->bodies;
}

void wzDestinationSearch::Forget() {
    for (wzDestinationSearch* search = innermost; search != nullptr; search = search->outer) search->made = false;
}
