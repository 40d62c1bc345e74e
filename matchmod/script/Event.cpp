// The event queue: events posted for a game time run, in time order, when the frame services them.
#include "matchmod/script/Event.h"

#include "matchmod/GameLocal.h"
#include "matchmod/script/Class.h"

#include <vector>

const hxEventDef EV_Remove("<immediateremove>");
const hxEventDef EV_FindTargets("<findTargets>");
const hxEventDef EV_PostSpawn("<postspawn>");

hxEventDef::hxEventDef(const char* name_, const char* formatSpec_, char returnType_)
    : name(name_), formatSpec(formatSpec_ != nullptr ? formatSpec_ : ""), returnType(returnType_) {}

namespace {

struct hxQueuedEvent {
    int time;
    const hxEventDef* event;
    hxClass* object;
};

// In time order; events of one time in the order they were posted.
std::vector<hxQueuedEvent> eventQueue;

}  // namespace

void hxEvent::Init() { eventQueue.clear(); }

void hxEvent::Shutdown() {
    eventQueue.clear();
    eventQueue.shrink_to_fit();
}

void hxEvent::Post(hxClass* object, const hxEventDef* event, int time) {
    if (static_cast<int>(eventQueue.size()) >= MAX_EVENTS) {
        gameLocal.Error("Event overflow");
        return;
    }
    auto at = eventQueue.end();
    while (at != eventQueue.begin() && (at - 1)->time > time) --at;
    eventQueue.insert(at, hxQueuedEvent{time, event, object});
}

void hxEvent::CancelEvents(const hxClass* object) {
    std::erase_if(eventQueue, [object](const hxQueuedEvent& e) { return e.object == object; });
}

void hxEvent::ServiceEvents() {
    // An event may post or cancel others, so take one from the front at a time.
    while (!eventQueue.empty() && eventQueue.front().time <= gameLocal.gameTime) {
        const hxQueuedEvent e = eventQueue.front();
        eventQueue.erase(eventQueue.begin());
        e.object->ProcessEvent(e.event);
    }
}

void hxEvent::ClearEventList() { eventQueue.clear(); }

int hxEvent::NumQueued() { return static_cast<int>(eventQueue.size()); }
