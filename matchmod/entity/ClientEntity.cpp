#include "matchmod/entity/ClientEntity.h"

#include "matchmod/GameLocal.h"

HX_CLASS_DECLARATION(hxClass, wzClientEntity)

wzClientEntity::wzClientEntity() {
    spawnNode.SetOwner(this);
    bindNode.SetOwner(this);
}

wzClientEntity::~wzClientEntity() { gameLocal.UnregisterClientEntity(this); }
