// wzClientEntity: an entity that exists on one machine only and is never sent over the network.
// The least form carries what the client-side registry reads and writes.
#pragma once

#include "baselib/containers/Dict.h"
#include "matchmod/LinkList.h"
#include "matchmod/script/Class.h"

class wzClientEntity : public hxClass {
    HX_CLASS_PROTOTYPE(wzClientEntity)

public:
    wzClientEntity();
    // Leaves the client-side registry.
    ~wzClientEntity() override;

    void Spawn() {}
    // Its size in bytes for the memory statistics.
    virtual int ObjectSize() const { return 404; }

    int entityNumber = -1;
    hxDict spawnArgs;
    hxLinkNode<wzClientEntity> spawnNode;   // in the client-side spawned list
    hxLinkNode<wzClientEntity> bindNode;    // in its bind master's list of bound client entities
};
