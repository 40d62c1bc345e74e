#include "matchmod/entity/ClientEffect.h"

#include "framework/decl/DeclEffect.h"
#include "matchmod/script/Event.h"

HX_CLASS_DECLARATION(wzClientEntity, wzClientEffect)

hxList<wzClientEffect::Record>& wzClientEffect::Played() {
    static hxList<Record> played;
    return played;
}

bool wzClientEffect::Play(int time, bool loop, const hxVec3& endOrigin) {
    if (effect == nullptr) return false;
    constexpr int KEPT = 1024;
    hxList<Record>& played = Played();
    if (played.Num() >= KEPT) played.RemoveIndex(0);
    Record record;
    record.name = effect->GetName();
    record.origin = origin;
    record.endOrigin = endOrigin;
    record.axis = axis;
    record.category = category;
    record.loop = loop;
    record.time = time;
    record.boundTo = boundTo;
    played.Append(record);
    // Nothing is drawn, so a single run is over at once.
    if (!loop) PostEventAfterMs(&EV_Remove, 0);
    return true;
}
