// The entity level of a save game: what hxEntity writes and reads, in a fixed order, and what
// its restore rebuilds (the name's registration, the client-entity links, the render definition).
// Restored counts and references are checked before they are used, so a damaged file ends the
// load with its error and leaves no half-built entity.
#include "matchmod/entity/Entity.h"

#include "framework/decl/DeclManager.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/entity/ClientEntity.h"
#include "matchmod/script/Program.h"
#include "renderer/world/RenderWorld.h"

namespace {

// The object read as an entity (or null); anything else is a damaged file.
hxEntity* ReadEntityReference(hxRestoreGame* savefile, const char* what) {
    hxClass* object = nullptr;
    savefile->ReadObject(object);
    if (object == nullptr || savefile->Failed()) return nullptr;
    if (!object->IsType(hxEntity::Type)) {
        savefile->Error("hxEntity::Restore: %s is a %s", what, object->GetClassname());
        return nullptr;
    }
    return static_cast<hxEntity*>(object);
}

}  // namespace

void hxEntity::Save(hxSaveGame* savefile) const {
    savefile->WriteInt(entityNumber);
    savefile->WriteInt(entityDefNumber);
    savefile->WriteInt(snapshotSequence);
    savefile->WriteInt(snapshotBits);
    savefile->WriteString(name.Text());
    savefile->WriteDict(&spawnArgs);
    scriptObject.Save(savefile);
    savefile->WriteInt(static_cast<int32_t>(thinkFlags));
    savefile->WriteInt(dormantStart);
    savefile->WriteBool(cinematic);
    savefile->WriteObject(cameraTarget.GetEntity());

    savefile->WriteInt(targets.Num());
    for (int i = 0; i < targets.Num(); i++) savefile->WriteInt(targets[i].GetSpawnId());

    savefile->WriteInt(health);

    hxLinkNode<wzClientEntity>& head = const_cast<hxLinkNode<wzClientEntity>&>(clientEntities);
    savefile->WriteInt(head.Num());
    for (hxLinkNode<wzClientEntity>* node = head.Next(); node != &head; node = node->Next()) {
        savefile->WriteObject(node->Owner());
    }

    savefile->Write(entityFlags, ENTITY_FLAG_BYTES);
    savefile->WriteRenderEntity(renderEntity);
    savefile->WriteInt(modelDefHandle);
    savefile->WriteRefSound(refSound);
    savefile->WriteInt(forwardDamageEnt.GetSpawnId());
    savefile->WriteStaticObject(defaultPhysicsObj);
    savefile->WriteObject(bindMaster.GetEntity());
    savefile->WriteJoint(bindJoint);
    savefile->WriteInt(bindBody);
    savefile->WriteObject(teamMaster);
    savefile->WriteObject(teamChain);
    savefile->WriteInt(numPVSAreas);
    for (int area : pvsAreas) savefile->WriteInt(area);

    savefile->WriteBool(signals != nullptr);
    if (signals) {
        for (const hxList<hxSignal>& list : signals->signal) {
            savefile->WriteInt(list.Num());
            for (int j = 0; j < list.Num(); j++) {
                savefile->WriteInt(list[j].threadNum);
                savefile->WriteString(list[j].function != nullptr ? list[j].function->Name() : "");
            }
        }
    }

    savefile->WriteInt(guiNetworkState);
    savefile->WriteInt(instance);
    savefile->WriteInt(clipWorld);
}

void hxEntity::Restore(hxRestoreGame* savefile) {
    int32_t value = 0;
    // The game core puts the entity in its slot before objects restore: a record naming another
    // number would leave the slot holding an entity that does not know it is there.
    const int slotNumber = entityNumber;
    savefile->ReadInt(entityNumber);
    if (!savefile->Failed() && slotNumber != NO_ENTITY_NUM && entityNumber != slotNumber) {
        savefile->Error("hxEntity::Restore: the entity of slot %d was saved as number %d", slotNumber, entityNumber);
        entityNumber = slotNumber;
        return;
    }
    savefile->ReadInt(entityDefNumber);
    savefile->ReadInt(snapshotSequence);
    savefile->ReadInt(snapshotBits);

    hxStr restoredName;
    savefile->ReadString(restoredName);
    if (savefile->Failed()) return;
    // Only the entity of its slot takes the name: a check restore into a spare object must not
    // take the name, and the script global, from the live entity.
    const bool inSlot = entityNumber >= 0 && entityNumber < MAX_GENTITIES && gameLocal.entities[entityNumber] == this;
    if (inSlot) SetName(restoredName.Text());

    savefile->ReadDict(&spawnArgs);
    if (savefile->Failed()) return;
    scriptObject.Restore(savefile);
    if (savefile->Failed()) return;

    savefile->ReadInt(value);
    thinkFlags = static_cast<uint32_t>(value);
    savefile->ReadInt(dormantStart);
    savefile->ReadBool(cinematic);
    cameraTarget.Set(ReadEntityReference(savefile, "the camera target"));

    int count = savefile->ReadCount("targets", 4);
    if (savefile->Failed()) return;
    targets.Clear();
    targets.SetNum(count);
    for (int i = 0; i < count; i++) {
        savefile->ReadInt(value);
        targets[i].SetSpawnId(value);
    }

    savefile->ReadInt(health);

    count = savefile->ReadCount("client entities", 4);
    if (savefile->Failed()) return;
    for (int i = 0; i < count; i++) {
        hxClass* object = nullptr;
        savefile->ReadObject(object);
        if (savefile->Failed()) return;
        if (object == nullptr) continue;
        if (!object->IsType(wzClientEntity::Type)) {
            savefile->Error("hxEntity::Restore: client entity %d of '%s' is a %s", i, name.Text(), object->GetClassname());
            return;
        }
        wzClientEntity* client = static_cast<wzClientEntity*>(object);
        client->bindNode.Remove();
        client->bindNode.AddToEnd(clientEntities);
    }

    savefile->Read(entityFlags, ENTITY_FLAG_BYTES);
    savefile->ReadRenderEntity(renderEntity, &spawnArgs);
    savefile->ReadInt(modelDefHandle);
    savefile->ReadRefSound(refSound);
    savefile->ReadInt(value);
    forwardDamageEnt.SetSpawnId(value);
    savefile->ReadStaticObject(defaultPhysicsObj);
    if (savefile->Failed()) return;
    physics = &defaultPhysicsObj;

    bindMaster.Set(ReadEntityReference(savefile, "the bind master"));
    savefile->ReadJoint(bindJoint);
    savefile->ReadInt(bindBody);
    teamMaster = ReadEntityReference(savefile, "the team master");
    teamChain = ReadEntityReference(savefile, "the next team member");

    int32_t areas = 0;
    savefile->ReadInt(areas);
    int32_t areaList[MAX_PVS_AREAS] = {};
    for (int32_t& area : areaList) savefile->ReadInt(area);
    if (savefile->Failed()) return;
    // -1 asks for the areas to be recomputed; more than the array holds would be read past it.
    if (areas < -1 || areas > MAX_PVS_AREAS) {
        savefile->Error("hxEntity::Restore: '%s' counts in %d PVS areas", name.Text(), areas);
        return;
    }
    numPVSAreas = areas;
    for (int i = 0; i < MAX_PVS_AREAS; i++) pvsAreas[i] = areaList[i];

    bool hasSignals = false;
    savefile->ReadBool(hasSignals);
    if (savefile->Failed()) return;
    signals.reset();
    if (hasSignals) {
        auto restored = std::make_unique<hxSignalList>();
        for (hxList<hxSignal>& list : restored->signal) {
            // A pair is at least a thread number and a string length.
            const int pairs = savefile->ReadCount("signals", 8);
            if (savefile->Failed()) return;
            if (pairs > MAX_SIGNAL_THREADS) {
                savefile->Error("hxEntity::Restore: '%s' has %d threads on one signal", name.Text(), pairs);
                return;
            }
            for (int j = 0; j < pairs; j++) {
                int32_t threadNum = 0;
                hxStr functionName;
                savefile->ReadInt(threadNum);
                savefile->ReadString(functionName);
                if (savefile->Failed()) return;
                hxScriptFunction* function = gameLocal.program.FindFunction(functionName.Text());
                if (function == nullptr) {
                    savefile->Error("Function '%s' not found", functionName.Text());
                    return;
                }
                list.Append(hxSignal{threadNum, function});
            }
        }
        signals = std::move(restored);
    }

    savefile->ReadInt(guiNetworkState);
    if (savefile->Failed()) return;

    if (modelDefHandle != -1) {
        modelDefHandle = gameLocal.renderWorld != nullptr ? gameLocal.renderWorld->CreateEntityDef(renderEntity) : -1;
    }

    savefile->ReadInt(instance);
    savefile->ReadInt(clipWorld);

    if (declManager != nullptr) declManager->FindType(DECL_ENTITYDEF, "damage_crush", false);
}
