#include "matchmod/anim/Anim.h"

#include "framework/decl/DeclManager.h"
#include "renderer/ModelManager.h"
#include "matchmod/GameLocal.h"

hxAnimManager animationLib;
wzLipSyncData lipSyncData;
hxStr hxVisemeSetName;

void hxAnimManager::ListModelDefs(const hxCmdArgs& args) { declManager->ListType(args, DECL_MODELDEF); }
void hxAnimManager::PrintModelDefs(const hxCmdArgs& args) { declManager->PrintType(args, DECL_MODELDEF); }

void wzLipSyncData::CreateTables() {
    FreeTables();
    for (hxHashIndex*& table : tables) table = new hxHashIndex(256, 256);
}

void wzLipSyncData::FreeTables() {
    for (hxHashIndex*& table : tables) {
        delete table;
        table = nullptr;
    }
}

bool wzLipSyncData::LoadVisemes() { return TablesExist(); }

void wzLipSyncData::ReloadCommand(const hxCmdArgs&) {
    hxVisemeSetName.Reset();
    if (!lipSyncData.LoadVisemes()) gameLocal.Warning("Failed to load viseme file");
}

const char* hxAnimator::JointNameOf(int joint) const { return model != nullptr ? model->GetJointName(joint) : ""; }
