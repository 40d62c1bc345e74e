// The render world's share of render demos: the load-map header, the definition and portal
// records it writes as they change, and the reading of one record back.
#include "renderer/world/RenderWorldLocal.h"

#include "baselib/Lib.h"
#include "framework/console/CVar.h"
#include "framework/Common.h"
#include "framework/DemoTokens.h"
#include "framework/files/DemoFile.h"
#include "framework/session/Session.h"
#include "framework/decl/DeclManager.h"
#include "framework/files/PathValidator.h"
#include "renderer/Material.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/model/Model.h"
#include "renderer/model/ModelLocal.h"
#include "renderer/model/ModelManager.h"
#include "framework/decl/DeclEffect.h"
#include "framework/decl/DeclSkin.h"
#include "gui/UserInterfaceLocal.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

// Turns a render world's state into a stream of demo records, and turns such records back into
// calls on the world. A record is a render token, a command byte and a payload with no length, so
// a reader must consume the same fields its writer put there, in the same order. WriteWorldToDemo
// opens a recording with the map, the blocked portals and the definitions that already exist; the
// other record writers add to it. PlayDemoCommand reads one record and hands the result to the
// world's own update and free methods. Models, materials, skins and effect declarations travel as
// a presence flag plus a name, GUIs as an index plus their state.
extern hxCVar r_showDemo;

namespace {

// Bits of r_showDemo, tested with &, so they can be added: 10 is 8 + 2 and traces entities and
// lights but no effects. ShowDemo asks only for a nonzero value, so 1 shows views, map loads and
// portal states without a line for the definitions.
constexpr int SHOW_DEMO_LIGHTS = 2;
constexpr int SHOW_DEMO_EFFECTS = 4;
constexpr int SHOW_DEMO_ENTITIES = 8;

// The statistics category a record's bytes count under, as its writer selects it; the records of
// the frame and of models count as miscellaneous (0).
int DemoStatCategory(hxRenderDemoCommand command) {
    // PlayDemoCommand uses the same table as the writers, so a command's bytes count alike in both
    // directions. Commands can share a number: both view commands give 1, and a map load and a
    // portal state both give 2. A new command needs a case here unless it belongs under 0.
    switch (command) {
        case DC_RENDERVIEW:
        case DC_PORTALSKY_RENDERVIEW: return 1;
        case DC_LOADMAP:
        case DC_SET_PORTAL_STATE: return 2;
        case DC_UPDATE_ENTITYDEF: return 3;
        case DC_DELETE_ENTITYDEF: return 4;
        case DC_ENTITYDEF: return 6;
        case DC_UPDATE_LIGHTDEF: return 7;
        case DC_DELETE_LIGHTDEF: return 8;
        case DC_LIGHTDEF: return 10;
        case DC_UPDATE_EFFECTDEF: return 11;
        case DC_DELETE_EFFECTDEF: return 12;
        case DC_STOP_EFFECTDEF: return 13;
        case DC_EFFECTDEF: return 15;
        case DC_GUI_MODEL: return 18;
        default: return 0;
    }
}

}  // namespace

namespace {

// Written first in the load-map payload and compared on playback, where any other number is an
// error. A change to the layout of a record needs a new number, because the payloads carry no
// length by which an old reader could skip what it does not know.
constexpr int32_t DEMO_VERSION = 0;
// The record sizes the header names are the design's; readers ignore them.
constexpr int32_t DEMO_ENTITY_RECORD_SIZE = 224;
constexpr int32_t DEMO_LIGHT_RECORD_SIZE = 216;

// True for any nonzero r_showDemo, whichever bits are set. It gates the trace lines of records
// that have no bit of their own.
bool ShowDemo() { return r_showDemo.IntegerValue() != 0; }

// The r_showDemo bit of a definition record's message: 2 lights, 4 effects, 8 entities.
int ShowDemoBit(hxRenderDemoCommand command) {
    // Effect commands have no case and arrive through the default, so a command of some other kind
    // passed here would be traced under the effects bit.
    switch (command) {
        case DC_UPDATE_ENTITYDEF:
        case DC_DELETE_ENTITYDEF:
        case DC_ENTITYDEF:
            return SHOW_DEMO_ENTITIES;
        case DC_UPDATE_LIGHTDEF:
        case DC_DELETE_LIGHTDEF:
        case DC_LIGHTDEF:
            return SHOW_DEMO_LIGHTS;
        default:
            return SHOW_DEMO_EFFECTS;
    }
}

// Covers the commands whose payload is a handle alone. The full definition records print their own
// lines, with a name where there is one, and would come out as DC_BAD here.
const char* HandleRecordName(hxRenderDemoCommand command) {
    switch (command) {
        case DC_UPDATE_ENTITYDEF: return "DC_UPDATE_ENTITYDEF";
        case DC_DELETE_ENTITYDEF: return "DC_DELETE_ENTITYDEF";
        case DC_UPDATE_LIGHTDEF: return "DC_UPDATE_LIGHTDEF";
        case DC_DELETE_LIGHTDEF: return "DC_DELETE_LIGHTDEF";
        case DC_UPDATE_EFFECTDEF: return "DC_UPDATE_EFFECTDEF";
        case DC_STOP_EFFECTDEF: return "DC_STOP_EFFECTDEF";
        case DC_DELETE_EFFECTDEF: return "DC_DELETE_EFFECTDEF";
        default: return "DC_BAD";
    }
}

// Shared by writing and playback, so a handle record leaves the same line in the console both
// ways.
void ShowHandleRecord(hxRenderDemoCommand command, int handle) {
    if ((r_showDemo.IntegerValue() & ShowDemoBit(command)) == 0) return;
    hxLib::commonService->Printf("%s: %i\n", HandleRecordName(command), handle);
}

// Reads the fields in the order WriteRenderView writes them. With a null view the payload still
// has to be consumed, or the next record would start in the middle of this one, so the values go
// into a scratch view and are dropped.
void ReadRenderView(hxDemoFile* demo, hxRenderViewParms* view) {
    hxRenderViewParms scratch;
    hxRenderViewParms& v = view != nullptr ? *view : scratch;
    int32_t value = 0;
    for (int* field : {&v.viewId, &v.x, &v.y, &v.width, &v.height}) {
        // ReadInt fills an int32_t, so the value passes through a local before it reaches the int
        // field. The list must keep the writer's order: viewId, x, y, width, height.
        demo->ReadInt(value);
        *field = value;
    }
    demo->ReadFloat(v.fovX);
    demo->ReadFloat(v.fovY);
    demo->ReadVec3(v.viewOrigin);
    demo->ReadMat3(v.viewAxis);
    bool unused = false;
    demo->ReadBool(v.cramZNear);
    // Takes up the constant false that WriteRenderView puts after cramZNear; without this read the
    // time and all that follows would be off.
    demo->ReadBool(unused);
    demo->ReadInt(value);
    v.time = value;
    for (float& parm : v.shaderParms) demo->ReadFloat(parm);
    demo->ReadInt(value);
    // Cleared first, so a view reused from an earlier record does not keep that record's material
    // when this one has none.
    v.globalMaterial = nullptr;
    if (value != 0) {
        // The name is read before declManager is looked at, because the string is in the stream
        // whether or not it can be resolved.
        const char* name = demo->ReadIndexedString();
        if (name != nullptr && declManager != nullptr) v.globalMaterial = declManager->FindMaterial(name, true);
    }
}

}  // namespace

// Two vectors, bounds[0] and then bounds[1]. The entity record stores its bounds the other way
// round, so the two layouts are not interchangeable.
void wzRenderEffectLocal::hxEffectState::WriteToDemo(hxDemoFile& demo) const {
    demo.WriteVec3(bounds[0]);
    demo.WriteVec3(bounds[1]);
}

void wzRenderEffectLocal::hxEffectState::ReadFromDemo(hxDemoFile& demo) {
    demo.ReadVec3(bounds[0]);
    demo.ReadVec3(bounds[1]);
}

// Gives the demo only to the world the session holds as its render world. Another world, or one
// without a session, gets null, and the record writers return at once on null, so callers need no
// check of their own.
hxDemoFile* hxRenderWorldLocal::RecordingDemo() const {
    if (session == nullptr || session->RenderWorld() != this) return nullptr;
    return session->RenderDemoBeingWritten();
}

void hxRenderWorldLocal::WriteHandleRecord(hxRenderDemoCommand command, int category, int handle) const {
    WriteHandleRecordTo(RecordingDemo(), command, category, handle);
}

// Takes the demo as an argument so that WriteWorldToDemo can write to the one it was given, while
// WriteHandleRecord uses whatever RecordingDemo finds. The category goes back to 0 at the end, so
// bytes written next by someone else are not counted under this record.
void hxRenderWorldLocal::WriteHandleRecordTo(hxDemoFile* demo, hxRenderDemoCommand command, int category,
                                             int handle) const {
    if (demo == nullptr) return;
    demo->SetStatCategory(category);
    demo->WriteChar(char(RDEMO_TOKEN_RENDER));
    demo->WriteChar(char(command));
    demo->WriteInt(handle);
    demo->SetStatCategory(0);
    ShowHandleRecord(command, handle);
}

void hxRenderWorldLocal::WriteEntityDefRecord(hxDemoFile* demo, int handle, const hxRenderEntityParms& parms) const {
    if (demo == nullptr) return;
    // The model's record has to come before the entity's: playback looks the model up by name
    // while it reads the entity, so it must be registered by then. It also has to precede the
    // token and the category below, since it writes a whole record of its own and sets the
    // category to 0.
    WriteDemoModel(demo, parms.model);
    demo->SetStatCategory(DemoStatCategory(DC_ENTITYDEF));
    demo->WriteChar(char(RDEMO_TOKEN_RENDER));
    demo->WriteChar(char(DC_ENTITYDEF));
    WriteRenderEntity(demo, handle, parms);
    demo->SetStatCategory(0);
    if ((r_showDemo.IntegerValue() & SHOW_DEMO_ENTITIES) != 0) {
        hxLib::commonService->Printf("DC_ENTITYDEF: %i = %s\n", handle, parms.model != nullptr ? parms.model->Name() : "NULL");
    }
}

void hxRenderWorldLocal::WriteLightDefRecord(hxDemoFile* demo, int handle, const hxRenderLightParms& parms) const {
    if (demo == nullptr) return;
    demo->SetStatCategory(DemoStatCategory(DC_LIGHTDEF));
    demo->WriteChar(char(RDEMO_TOKEN_RENDER));
    demo->WriteChar(char(DC_LIGHTDEF));
    // The handle is written here and not by SaveRenderLightToFile, which stores the parameters
    // alone; PlayDemoCommand likewise reads and checks the handle before it calls
    // LoadRenderLightFromFile.
    demo->WriteInt(handle);
    SaveRenderLightToFile(demo, parms);
    demo->SetStatCategory(0);
    if ((r_showDemo.IntegerValue() & SHOW_DEMO_LIGHTS) != 0) hxLib::commonService->Printf("DC_LIGHTDEF: %i\n", handle);
}

void hxRenderWorldLocal::WriteEffectDefRecord(hxDemoFile* demo, const wzRenderEffectLocal& effect) const {
    if (demo == nullptr) return;
    const int handle = effect.index;
    const hxRenderEffectParms& parms = effect.parms;
    demo->SetStatCategory(DemoStatCategory(DC_EFFECTDEF));
    demo->WriteChar(char(RDEMO_TOKEN_RENDER));
    demo->WriteChar(char(DC_EFFECTDEF));
    // Ends with the declaration's name, if there is one, so the state written below follows
    // directly after that name in the stream.
    WriteRenderEffect(demo, handle, parms);
    // Playback reads the state only for a record that names a declaration, so only that one
    // carries it; a definition the manager never began has the definition's bounds as its state.
    if (parms.declEffect != nullptr) {
        if (effect.state != nullptr) {
            effect.state->WriteToDemo(*demo);
        } else {
            wzRenderEffectLocal::hxEffectState none;
            none.bounds = effect.bounds;
            none.WriteToDemo(*demo);
        }
    }
    demo->SetStatCategory(0);
    if ((r_showDemo.IntegerValue() & SHOW_DEMO_EFFECTS) != 0) {
        hxLib::commonService->Printf("DC_EFFECTDEF: %i = %s\n", handle,
                                     parms.declEffect != nullptr ? parms.declEffect->GetName() : "NULL");
    }
}

// Models read from files, the map's and the built-in and dynamic ones are found again by name on
// playback; one the game built in memory exists only in the demo. Its surfaces can change in place, so it goes again
// with each record that names it, once a frame.
void hxRenderWorldLocal::WriteDemoModel(hxDemoFile* demo, const hxRenderModel* model) const {
    if (demo == nullptr) return;
    // The cast gives null both for a null model and for one that is not a hxRenderModelStatic, so
    // the first test below covers the two. The const is dropped because the model is asked to save
    // itself through this pointer.
    auto* made = dynamic_cast<hxRenderModelStatic*>(const_cast<hxRenderModel*>(model));
    if (made == nullptr || made->CanReload() || made->DynamicKind() != DM_STATIC || made->IsWorldModel() ||
        made->IsDefaulted()) {
        return;
    }
    if (renderModelManager != nullptr && made == renderModelManager->DefaultModel()) return;
    // The map's own models (its areas' and its brush entities') come back with the map.
    if (std::find(localModels.begin(), localModels.end(), model) != localModels.end()) return;
    if (made->lastArchivedFrame == tr.frameCount) return;
    demo->SetStatCategory(0);
    // Only the token is written here. PlayDemoCommand takes the command byte before it calls
    // LoadFromDemo, so the DC_DEFINE_MODEL byte has to be the first thing SaveToDemo writes.
    demo->WriteChar(char(RDEMO_TOKEN_RENDER));
    made->SaveToDemo(demo);
    if (ShowDemo()) hxLib::commonService->Printf("DC_DEFINE_MODEL\n");
}

// Serves both DC_RENDERVIEW and DC_PORTALSKY_RENDERVIEW, whose payloads are the same; only the
// command byte and the trace line differ. Both count under category 1, so the category is taken
// from DC_RENDERVIEW for either.
void hxRenderWorldLocal::WriteRenderView(hxDemoFile* demo, hxRenderDemoCommand command, const hxRenderViewParms& v) const {
    if (demo == nullptr) return;
    demo->SetStatCategory(DemoStatCategory(DC_RENDERVIEW));
    demo->WriteChar(char(RDEMO_TOKEN_RENDER));
    demo->WriteChar(char(command));
    for (int field : {v.viewId, v.x, v.y, v.width, v.height}) demo->WriteInt(field);
    demo->WriteFloat(v.fovX);
    demo->WriteFloat(v.fovY);
    demo->WriteVec3(v.viewOrigin);
    demo->WriteMat3(v.viewAxis);
    demo->WriteBool(v.cramZNear);
    demo->WriteBool(false);
    demo->WriteInt(v.time);
    for (float parm : v.shaderParms) demo->WriteFloat(parm);
    // The flag tells ReadRenderView whether a string follows. An absent material writes 0 and
    // nothing more.
    demo->WriteInt(v.globalMaterial != nullptr ? 1 : 0);
    if (v.globalMaterial != nullptr) demo->WriteIndexedString(v.globalMaterial->GetName());
    demo->SetStatCategory(0);
    if (ShowDemo()) {
        hxLib::commonService->Printf(command == DC_PORTALSKY_RENDERVIEW ? "DC_PORTALSKY_RENDERVIEW: %i\n" : "DC_RENDERVIEW: %i\n",
                                     v.time);
    }
}

// The payload is the version, two record sizes, a zero, the map name in a field of fixed size and
// the time in milliseconds. PlayDemoCommand reads the three integers after the version into one
// variable and drops them.
void hxRenderWorldLocal::WriteDemoLoadMap(hxDemoFile* demo) const {
    if (demo == nullptr) return;
    demo->SetStatCategory(DemoStatCategory(DC_LOADMAP));
    demo->WriteChar(char(RDEMO_TOKEN_RENDER));
    demo->WriteChar(char(DC_LOADMAP));
    demo->WriteInt(DEMO_VERSION);
    demo->WriteInt(DEMO_ENTITY_RECORD_SIZE);
    demo->WriteInt(DEMO_LIGHT_RECORD_SIZE);
    demo->WriteInt(0);
    // Zero-filled, so the bytes after a short name are zeros, and the copy stops one byte early,
    // so a long name is cut but still ends in a zero. The whole field is written whatever the
    // name's length.
    char name[DEMO_MAP_NAME_BYTES] = {};
    std::strncpy(name, mapName.c_str(), DEMO_MAP_NAME_BYTES - 1);
    demo->Write(name, DEMO_MAP_NAME_BYTES);
    // Seconds become whole milliseconds, halves rounded away from zero: 1.0625 s is 1062.5 and is
    // stored as 1063. The clamp keeps the result within int32_t, since converting a double outside
    // that range would be undefined.
    const double ms = std::round(static_cast<double>(tr.frameShaderTime) * 1000.0);
    demo->WriteInt(static_cast<int32_t>(std::clamp(ms, -2147483648.0, 2147483647.0)));
    demo->SetStatCategory(0);
    if (ShowDemo()) hxLib::commonService->Printf("DC_LOADMAP: %s\n", mapName.c_str());
}

// The load-map record must go first, because playback answers it with InitFromMap and the portals
// and definitions after it apply to that map. Lights, entities and effects follow, each as an
// update record with the handle and then the full definition.
void hxRenderWorldLocal::WriteWorldToDemo(hxDemoFile* demo) {
    if (demo == nullptr) return;
    WriteDemoLoadMap(demo);
    // Written directly: setting a portal to the state it has writes nothing.
    demo->SetStatCategory(DemoStatCategory(DC_SET_PORTAL_STATE));
    // Portal handles in the demo start at 1, so the portal at index 0 is written as 1. Portals
    // with no blocking bits are passed over and get no record.
    for (size_t i = 0; i < interAreaPortals.size(); i++) {
        if (interAreaPortals[i].blockingBits == 0) continue;
        demo->WriteChar(char(RDEMO_TOKEN_RENDER));
        demo->WriteChar(char(DC_SET_PORTAL_STATE));
        demo->WriteInt(static_cast<int32_t>(i) + 1);
        demo->WriteInt(interAreaPortals[i].blockingBits);
    }
    // The definitions made before the recording began, so that playback starts with them.
    demo->SetStatCategory(0);
    for (hxRenderLightLocal* light : lightDefs) {
        if (light == nullptr) continue;
        WriteHandleRecordTo(demo, DC_UPDATE_LIGHTDEF, DemoStatCategory(DC_UPDATE_LIGHTDEF), light->index);
        WriteLightDefRecord(demo, light->index, light->parms);
        // Set once the definition is in the demo. The archived flag then stands for a definition
        // the recording already holds, and archivedFree is cleared along with it.
        light->archived = true;
        light->archivedFree = false;
    }
    for (hxRenderEntityLocal* def : entityDefs) {
        if (def == nullptr) continue;
        // The areas' own entities come back with the map.
        if (def->parms.model == nullptr || !def->parms.model->IsWorldModel()) {
            WriteHandleRecordTo(demo, DC_UPDATE_ENTITYDEF, DemoStatCategory(DC_UPDATE_ENTITYDEF), def->index);
            WriteEntityDefRecord(demo, def->index, def->parms);
        }
        // Also set for the areas' own entities, which got no record above: they count as archived
        // because the map brings them.
        def->archived = true;
        def->archivedFree = false;
    }
    for (wzRenderEffectLocal* effect : effectDefs) {
        if (effect == nullptr) continue;
        WriteHandleRecordTo(demo, DC_UPDATE_EFFECTDEF, DemoStatCategory(DC_UPDATE_EFFECTDEF), effect->index);
        WriteEffectDefRecord(demo, *effect);
        effect->archived = true;
        effect->archivedFree = false;
    }
    demo->SetStatCategory(0);
}

// Plays one record whose render token the caller has already consumed. Returns true only for
// DC_END_FRAME; false means either that the frame goes on or that the demo or its command byte
// could not be read. The view may be null, in which case its payload is still read and effects are
// given time 0.
bool hxRenderWorldLocal::PlayDemoCommand(hxDemoFile* demo, hxRenderViewParms* view, hxRenderViewParms* skyView,
                                         int* skyTime) {
    if (demo == nullptr) return false;
    // The updates this record makes know they come from the demo, until it is read (or fails).
    struct PlaybackScope {
        hxDemoFile*& current;
        hxDemoFile* saved;
        ~PlaybackScope() { current = saved; }
    } scope{playbackDemo, playbackDemo};
    playbackDemo = demo;
    demo->SetStatCategory(0);
    char byte = 0;
    if (demo->ReadChar(byte) != 1) return false;
    int32_t value = 0;
    // Goes through uint8_t because char may be signed: a byte of 200 would otherwise turn into -56
    // and match no command.
    const auto command = static_cast<hxRenderDemoCommand>(static_cast<uint8_t>(byte));
    // The payload counts under the record's category; whatever the demo holds next, a failed
    // record included, counts under 0 again.
    struct StatScope {
        hxDemoFile* demo;
        ~StatScope() { demo->SetStatCategory(0); }
    } stats{demo};
    demo->SetStatCategory(DemoStatCategory(command));
    switch (command) {
        case DC_RENDERVIEW:
            ReadRenderView(demo, view);
            if (ShowDemo() && view != nullptr) hxLib::commonService->Printf("DC_RENDERVIEW: %i\n", view->time);
            break;
        case DC_PORTALSKY_RENDERVIEW:
            ReadRenderView(demo, skyView);
            // The session draws the portal sky once a demo has set it.
            if (skyTime != nullptr && skyView != nullptr) *skyTime = skyView->time;
            if (ShowDemo() && skyView != nullptr) {
                hxLib::commonService->Printf("DC_PORTALSKY_RENDERVIEW: %i\n", skyView->time);
            }
            break;
        case DC_UPDATE_ENTITYDEF:
        case DC_UPDATE_LIGHTDEF:
        case DC_UPDATE_EFFECTDEF:
            // Only the handle is read, and nothing in the world changes. The full definition
            // record that the writer sends after it does the update.
            demo->ReadInt(value);
            ShowHandleRecord(command, value);
            break;
        case DC_DELETE_ENTITYDEF:
            demo->ReadInt(value);
            ShowHandleRecord(command, value);
            FreeEntityDef(value);
            break;
        case DC_DELETE_LIGHTDEF:
            demo->ReadInt(value);
            ShowHandleRecord(command, value);
            FreeLightDef(value);
            break;
        case DC_STOP_EFFECTDEF:
            demo->ReadInt(value);
            ShowHandleRecord(command, value);
            StopEffectDef(value);
            break;
        case DC_DELETE_EFFECTDEF:
            demo->ReadInt(value);
            ShowHandleRecord(command, value);
            FreeEffectDef(value);
            break;
        case DC_ENTITYDEF:
            ReadRenderEntity(demo);
            break;
        case DC_LIGHTDEF: {
            demo->ReadInt(value);
            // Checked before the handle reaches UpdateLightDef. Both ends are allowed: 0 and
            // MAX_RENDER_DEF_HANDLE pass, -1 and MAX_RENDER_DEF_HANDLE + 1 do not.
            if (value < 0) hxLib::Error("ReadRenderLight: index < 0 ");
            if (value > MAX_RENDER_DEF_HANDLE) hxLib::Error("ReadRenderLight: index %i > %i", int(value), MAX_RENDER_DEF_HANDLE);
            hxRenderLightParms light;
            LoadRenderLightFromFile(demo, light);
            UpdateLightDef(value, light);
            if ((r_showDemo.IntegerValue() & SHOW_DEMO_LIGHTS) != 0) hxLib::commonService->Printf("DC_LIGHTDEF: %i\n", int(value));
            break;
        }
        case DC_EFFECTDEF:
            // Effects carry no start time, so they take the time last stored in the primary view,
            // either by a DC_RENDERVIEW or by the load-map record.
            ReadRenderEffect(demo, view != nullptr ? view->time : 0);
            break;
        case DC_LOADMAP: {
            int32_t version = -1;
            demo->ReadInt(version);
            for (int i = 0; i < 3; i++) demo->ReadInt(value);
            char name[DEMO_MAP_NAME_BYTES] = {};
            demo->Read(name, DEMO_MAP_NAME_BYTES);
            // The field comes from the file and may lack a terminator. The last byte is forced to
            // zero before the name is printed or used as a string.
            name[DEMO_MAP_NAME_BYTES - 1] = '\0';
            if (version != DEMO_VERSION) hxLib::Error("Demo version mismatch.\n");
            demo->ReadInt(value);
            // Gives the view the recording's time at once, so an effect record that comes before
            // the first DC_RENDERVIEW starts from it.
            if (view != nullptr) view->time = value;
            if (ShowDemo()) hxLib::commonService->Printf("DC_LOADMAP: %s\n", name);
            // The name comes from a file: it stays below the search path.
            if (name[0] != '\0' && !hxIsSafeRelativePath(name)) hxLib::Error("DC_LOADMAP: bad map name %s", name);
            InitFromMap(name);
            break;
        }
        case DC_CROP_RENDER: {
            if (ShowDemo()) hxLib::commonService->Printf("DC_CROP_RENDER\n");
            // Three integers, the last of them a flag: any nonzero value becomes true for
            // CropRenderSize.
            int32_t size[3] = {};
            for (int32_t& v : size) demo->ReadInt(v);
            tr.CropRenderSize(size[0], size[1], size[2] != 0, false);
            break;
        }
        case DC_UNCROP:
            if (ShowDemo()) hxLib::commonService->Printf("DC_UNCROP\n");
            // A crop the demo never made is not undone.
            if (tr.currentRenderCrop > 0) tr.UnCrop();
            break;
        case DC_CAPTURE_RENDER: {
            if (ShowDemo()) hxLib::commonService->Printf("DC_CAPTURE_RENDER\n");
            const char* imageName = demo->ReadIndexedString();
            if (imageName != nullptr) tr.CopyRenderToImage(imageName);
            break;
        }
        case DC_END_FRAME:
            if (ShowDemo()) hxLib::commonService->Printf("DC_END_FRAME\n\n");
            // Entity definitions are pushed once, when the frame's records have all been applied,
            // and the true that follows tells the caller to stop reading for this frame.
            PushEntityDefs();
            return true;
        case DC_DEFINE_MODEL: {
            // Without a manager there is no model to read the payload, and its length is not in
            // the stream, so it cannot be skipped.
            if (renderModelManager == nullptr) hxLib::Error("Bad token in demo stream");
            hxRenderModel* model = renderModelManager->AllocModel();
            localModels.push_back(model);   // freed with the map, whatever the read does
            model->LoadFromDemo(demo);
            // Registered after the load, so that a lookup by name finds a filled model. Entity
            // records later in the stream reach it through LookupModel.
            renderModelManager->RegisterModel(model);
            if (ShowDemo()) hxLib::commonService->Printf("DC_DEFINE_MODEL\n");
            break;
        }
        case DC_SET_PORTAL_STATE: {
            int32_t portal = 0;
            demo->ReadInt(portal);
            demo->ReadInt(value);
            // The handle is passed on as read, still counted from 1 as WriteWorldToDemo wrote it.
            SetPortalState(portal, value);
            if (ShowDemo()) hxLib::commonService->Printf("DC_SET_PORTAL_STATE: %i %i\n", int(portal), int(value));
            break;
        }
        case DC_GUI_MODEL:
            if (ShowDemo()) hxLib::commonService->Printf("DC_GUI_MODEL\n");
            // A damaged record leaves the demo's GUI model empty rather than half read.
            tr.demoGuiModel.ReadFromDemo(demo);
            break;
        default:
            hxLib::Error("Bad token in demo stream");
    }
    return false;
}

// The record holds borrowed pointers, so each is a word saying whether there is one, and its
// name follows the record.
void hxRenderWorldLocal::SaveRenderLightToFile(hxDemoFile* file, const hxRenderLightParms& light) const {
    if (file == nullptr) return;
    // The order from here on is the format. LoadRenderLightFromFile repeats it field by field, so
    // the two have to be changed together.
    file->WriteMat3(light.axis);
    file->WriteVec3(light.origin);
    file->WriteInt(light.suppressInViewId);
    file->WriteInt(light.allowInViewId);
    file->WriteFloat(light.detailLevel);
    file->WriteBool(light.noShadows);
    file->WriteBool(light.noSpecular);
    file->WriteBool(light.pointLight);
    file->WriteBool(light.parallel);
    for (const hxVec3* v : {&light.lightRadius, &light.lightCenter, &light.target, &light.right, &light.up, &light.start,
                            &light.end}) {
        file->WriteVec3(*v);
    }
    // The light id sits between the two presence flags, and the shader parms and the sound emitter
    // come before the names. The names close the record, the model's before the material's.
    file->WriteInt(light.prelightModel != nullptr ? 1 : 0);
    file->WriteInt(light.lightId);
    file->WriteInt(light.material != nullptr ? 1 : 0);
    for (float parm : light.shaderParms) file->WriteFloat(parm);
    file->WriteInt(light.soundEmitter);
    if (light.prelightModel != nullptr) file->WriteIndexedString(light.prelightModel->Name());
    if (light.material != nullptr) file->WriteIndexedString(light.material->GetName());
}

// Fills the parameters in the order SaveRenderLightToFile wrote them. The two flags are kept in
// locals until the fixed fields are through, because the names they announce come last.
void hxRenderWorldLocal::LoadRenderLightFromFile(hxDemoFile* file, hxRenderLightParms& light) const {
    if (file == nullptr) return;
    file->ReadMat3(light.axis);
    file->ReadVec3(light.origin);
    int32_t value = 0;
    file->ReadInt(value);
    light.suppressInViewId = value;
    file->ReadInt(value);
    light.allowInViewId = value;
    file->ReadFloat(light.detailLevel);
    file->ReadBool(light.noShadows);
    file->ReadBool(light.noSpecular);
    file->ReadBool(light.pointLight);
    file->ReadBool(light.parallel);
    for (hxVec3* v : {&light.lightRadius, &light.lightCenter, &light.target, &light.right, &light.up, &light.start,
                      &light.end}) {
        file->ReadVec3(*v);
    }
    int32_t hasModel = 0;
    int32_t hasMaterial = 0;
    file->ReadInt(hasModel);
    file->ReadInt(value);
    light.lightId = value;
    file->ReadInt(hasMaterial);
    for (float& parm : light.shaderParms) file->ReadFloat(parm);
    file->ReadInt(value);
    light.soundEmitter = value;
    // Cleared before the names are read, so a pointer stays null when its flag is 0, the string
    // cannot be read or the manager it needs is absent.
    light.prelightModel = nullptr;
    light.material = nullptr;
    if (hasModel != 0) {
        const char* name = file->ReadIndexedString();
        if (name != nullptr && renderModelManager != nullptr) light.prelightModel = renderModelManager->LookupModel(name);
    }
    if (hasMaterial != 0) {
        const char* name = file->ReadIndexedString();
        if (name != nullptr && declManager != nullptr) light.material = declManager->FindMaterial(name, true);
    }
}

namespace {

// A joint is a 3x4 matrix of floats in the record.
constexpr int JOINT_FLOATS = 12;

int32_t Presence(const void* pointer) { return pointer != nullptr ? 1 : 0; }

}  // namespace

// Writes the fixed fields first, with a presence flag for each pointer, and then the parts of
// varying length: the names, the joints and the GUI states. ReadRenderEntity can therefore collect
// the flags in one pass and know which of those parts to expect.
void hxRenderWorldLocal::WriteRenderEntity(hxDemoFile* demo, int handle, const hxRenderEntityParms& p) const {
    if (demo == nullptr) return;
    demo->WriteInt(handle);
    demo->WriteInt(Presence(p.model));
    demo->WriteInt(p.entityNum);
    demo->WriteInt(p.bodyId);
    demo->WriteVec3(p.bounds[1]);   // the maximum first
    demo->WriteVec3(p.bounds[0]);
    demo->WriteInt(p.callback != nullptr ? 1 : 0);
    demo->WriteInt(Presence(p.callbackData));
    // No count is written for the selectors; the reader loops over the same array in its own
    // parameters, so the array's size is part of the format. The same goes for the shader parms
    // and the GUI slots.
    for (int selector : p.viewSelectors) demo->WriteInt(selector);
    demo->WriteInt(static_cast<int32_t>(p.hideSurfaceMask));
    demo->WriteVec3(p.origin);
    demo->WriteMat3(p.axis);
    demo->WriteInt(Presence(p.customShader));
    demo->WriteInt(Presence(p.material2));
    demo->WriteInt(Presence(p.material3));
    demo->WriteInt(Presence(p.customSkin));
    demo->WriteInt(p.selector);
    for (float parm : p.shaderParms) demo->WriteFloat(parm);
    for (const hxUserInterface* gui : p.guis) demo->WriteInt(Presence(gui));
    demo->WriteInt(Presence(p.remoteRenderView));
    // Without a joint array the count is written as 0, whatever numJoints says. A count of 40 with
    // a null pointer would otherwise promise 480 floats that never follow.
    const int numJoints = p.joints != nullptr ? p.numJoints : 0;
    demo->WriteInt(numJoints);
    demo->WriteInt(Presence(p.joints));
    demo->WriteFloat(p.modelDepthOffset);
    demo->WriteBool(p.noSelfShadow);
    demo->WriteBool(p.noShadow);
    demo->WriteBool(p.noDynamicInteractions);
    demo->WriteBool(p.forceUpdate);
    demo->WriteInt(p.viewSelector5);
    demo->WriteFloat(p.shadowLodDistanceSq);
    demo->WriteInt(p.last);
    if (p.model != nullptr) demo->WriteIndexedString(p.model->Name());
    for (const hxMaterial* m : {p.customShader, p.material2, p.material3}) {
        if (m != nullptr) demo->WriteIndexedString(m->GetName());
    }
    if (p.customSkin != nullptr) demo->WriteIndexedString(p.customSkin->GetName());
    for (int j = 0; j < numJoints; j++) {
        for (int k = 0; k < JOINT_FLOATS; k++) demo->WriteFloat(p.joints[j].mat[k]);
    }
    // Each GUI by its place in the GUI manager's list, then its own state; one the manager does
    // not hold is written as -1 with no state.
    for (hxUserInterface* gui : p.guis) {
        // An empty slot writes nothing here, since its flag above was 0 and the reader skips it
        // the same way.
        if (gui == nullptr) continue;
        const int index = UiManagerLocal().GuiIndex(gui);
        demo->WriteInt(index);
        if (index >= 0) static_cast<hxUserInterfaceLocal*>(gui)->SaveStateToDemo(demo);
    }
}

// Rebuilds the parameters from the record WriteRenderEntity makes and passes them to
// UpdateEntityDef. Pointers are looked up by name or index; the callback, its data and the remote
// view stay unset, and only their words are read past.
void hxRenderWorldLocal::ReadRenderEntity(hxDemoFile* demo) {
    if (demo == nullptr) return;
    int32_t handle = 0;
    demo->ReadInt(handle);
    if (handle < 0) hxLib::Error("ReadRenderEntity: index < 0");
    if (handle > MAX_RENDER_DEF_HANDLE) hxLib::Error("ReadRenderEntity: index %i > %i", int(handle), MAX_RENDER_DEF_HANDLE);
    hxRenderEntityParms p;
    int32_t value = 0;
    int32_t hasModel = 0;
    demo->ReadInt(hasModel);
    demo->ReadInt(value);
    p.entityNum = value;
    demo->ReadInt(value);
    p.bodyId = value;
    hxVec3 maxs;
    hxVec3 mins;
    demo->ReadVec3(maxs);
    demo->ReadVec3(mins);
    // The maximum was read first, as it was written, so the two are put back in minimum, maximum
    // order here.
    p.bounds = hxBounds(mins, maxs);
    demo->ReadInt(value);   // the callback and its data are the game's, never the demo's
    demo->ReadInt(value);
    for (int& selector : p.viewSelectors) {
        demo->ReadInt(value);
        selector = value;
    }
    demo->ReadInt(value);
    // The mask was stored as a signed integer, and the cast brings the same bits back: 0xFFFFFFFF
    // is written as -1 and returns as 0xFFFFFFFF.
    p.hideSurfaceMask = static_cast<uint32_t>(value);
    demo->ReadVec3(p.origin);
    demo->ReadMat3(p.axis);
    int32_t hasMaterial[3] = {};
    for (int32_t& has : hasMaterial) demo->ReadInt(has);
    int32_t hasSkin = 0;
    demo->ReadInt(hasSkin);
    demo->ReadInt(value);
    p.selector = value;
    for (float& parm : p.shaderParms) demo->ReadFloat(parm);
    int32_t hasGui[MAX_RENDERENTITY_GUI] = {};
    for (int32_t& has : hasGui) demo->ReadInt(has);
    demo->ReadInt(value);   // the remote view is the game's
    int32_t numJoints = 0;
    demo->ReadInt(numJoints);
    // The presence word of the joint array. The count read just before already says whether
    // matrices follow, so this one is only consumed.
    demo->ReadInt(value);
    demo->ReadFloat(p.modelDepthOffset);
    demo->ReadBool(p.noSelfShadow);
    demo->ReadBool(p.noShadow);
    demo->ReadBool(p.noDynamicInteractions);
    demo->ReadBool(p.forceUpdate);
    demo->ReadInt(value);
    p.viewSelector5 = value;
    demo->ReadFloat(p.shadowLodDistanceSq);
    demo->ReadInt(value);
    p.last = value;
    if (hasModel != 0) {
        const char* name = demo->ReadIndexedString();
        // A name that finds no model leaves p.model null. The rest of the record is read all the
        // same, but the model then counts as having 0 joints, so a record that carries any is
        // refused below.
        if (name != nullptr && renderModelManager != nullptr) p.model = renderModelManager->LookupModel(name);
    }
    const hxMaterial** materials[3] = {&p.customShader, &p.material2, &p.material3};
    for (int i = 0; i < 3; i++) {
        if (hasMaterial[i] == 0) continue;
        const char* name = demo->ReadIndexedString();
        if (name != nullptr && declManager != nullptr) *materials[i] = declManager->FindMaterial(name, true);
    }
    if (hasSkin != 0) {
        const char* name = demo->ReadIndexedString();
        if (name != nullptr && declManager != nullptr) p.customSkin = declManager->FindSkin(name, true);
    }
    // The joints are the model's: a count it does not have is a damaged record, refused before
    // anything is allocated.
    const int modelJoints = p.model != nullptr ? p.model->JointCount() : 0;
    // For a model of 20 joints, counts from 0 to 20 pass and 21 is an error.
    if (numJoints < 0 || numJoints > modelJoints) {
        hxLib::Error("ReadRenderEntity: %i joints for a model of %i", int(numJoints), modelJoints);
    }
    // One slot per entity handle, grown on demand: handle 5 with three slots present makes six.
    // Growing moves the unique_ptrs but not the arrays they own, so joint pointers already handed
    // to other entities stay valid.
    if (static_cast<int>(demoJoints.size()) <= handle) demoJoints.resize(static_cast<size_t>(handle) + 1);
    demoJoints[static_cast<size_t>(handle)].reset();
    if (numJoints > 0) {
        auto joints = std::make_unique<hxJointMat[]>(static_cast<size_t>(numJoints));
        for (int j = 0; j < numJoints; j++) {
            for (int k = 0; k < JOINT_FLOATS; k++) demo->ReadFloat(joints[j].mat[k]);
        }
        // The entity only borrows the matrices; demoJoints owns them until the next record for
        // this handle. The move below changes the owner and not the address, so the pointer taken
        // here remains good.
        p.joints = joints.get();
        p.numJoints = numJoints;
        demoJoints[static_cast<size_t>(handle)] = std::move(joints);
    }
    // A GUI's state is in its own format: one this playback has no GUI for cannot be passed
    // over, so it ends the demo instead of misreading what follows.
    for (int i = 0; i < MAX_RENDERENTITY_GUI; i++) {
        if (hasGui[i] == 0) continue;
        int32_t index = -1;
        demo->ReadInt(index);
        // A GUI its manager did not hold at recording was written as -1 with no state after it, so
        // the slot stays empty and reading goes on with the next one.
        if (index < 0) continue;
        hxUserInterface* gui = UiManagerLocal().GuiAt(index);
        if (gui == nullptr) hxLib::Error("ReadRenderEntity: no GUI %i", int(index));
        if (!static_cast<hxUserInterfaceLocal*>(gui)->LoadStateFromDemo(demo)) {
            hxLib::Error("ReadRenderEntity: bad state for GUI %i", int(index));
        }
        p.guis[i] = gui;
    }
    if ((r_showDemo.IntegerValue() & SHOW_DEMO_ENTITIES) != 0) {
        hxLib::commonService->Printf("DC_ENTITYDEF: %i = %s\n", int(handle), p.model != nullptr ? p.model->Name() : "NULL");
    }
    // This test comes last so that the whole record has been consumed and the next one starts
    // where it should.
    if (p.model == nullptr) return;   // an entity without a model cannot be updated
    UpdateEntityDef(handle, p);
}

// The effect record: every field of the parameters but the start time, which playback takes from
// the primary view, then the declaration's name when there is one.
void hxRenderWorldLocal::WriteRenderEffect(hxDemoFile* demo, int handle, const hxRenderEffectParms& p) const {
    if (demo == nullptr) return;
    // The sequence from the handle to the name must match ReadRenderEffect. The effect's bounds
    // are not part of it; WriteEffectDefRecord adds them after the name.
    demo->WriteInt(handle);
    demo->WriteInt(Presence(p.declEffect));
    demo->WriteInt(p.hideInViewId);
    demo->WriteInt(p.showOnlyInViewId);
    demo->WriteInt(p.ownerEntityId);
    demo->WriteVec3(p.origin);
    demo->WriteMat3(p.axis);
    demo->WriteVec3(p.auxVector);
    demo->WriteVec3(p.endOrigin);
    demo->WriteFloat(p.attenuation);
    demo->WriteBool(p.hasEndOrigin);
    demo->WriteBool(p.loop);
    demo->WriteBool(p.fromEffectEntity);
    demo->WriteBool(p.inConnectedPvs);
    demo->WriteInt(p.depthHackViewId);
    demo->WriteFloat(p.auxValue);
    demo->WriteInt(p.soundEmitter);
    for (float parm : p.shaderParms) demo->WriteFloat(parm);
    if (p.declEffect != nullptr) demo->WriteIndexedString(p.declEffect->GetName());
}

// The time comes from the caller, since the record holds none. The handle is checked against the
// same range as those of lights and entities before anything else is read.
void hxRenderWorldLocal::ReadRenderEffect(hxDemoFile* demo, int time) {
    if (demo == nullptr) return;
    int32_t handle = 0;
    demo->ReadInt(handle);
    if (handle < 0) hxLib::Error("ReadRenderEffect: index < 0");
    if (handle > MAX_RENDER_DEF_HANDLE) hxLib::Error("ReadRenderEffect: index %i > %i", int(handle), MAX_RENDER_DEF_HANDLE);
    hxRenderEffectParms p;
    int32_t present = 0;
    int32_t value = 0;
    demo->ReadInt(present);
    demo->ReadInt(value);
    p.hideInViewId = value;
    demo->ReadInt(value);
    p.showOnlyInViewId = value;
    demo->ReadInt(value);
    p.ownerEntityId = value;
    demo->ReadVec3(p.origin);
    demo->ReadMat3(p.axis);
    demo->ReadVec3(p.auxVector);
    demo->ReadVec3(p.endOrigin);
    demo->ReadFloat(p.attenuation);
    demo->ReadBool(p.hasEndOrigin);
    demo->ReadBool(p.loop);
    demo->ReadBool(p.fromEffectEntity);
    demo->ReadBool(p.inConnectedPvs);
    demo->ReadInt(value);
    p.depthHackViewId = value;
    demo->ReadFloat(p.auxValue);
    demo->ReadInt(value);
    p.soundEmitter = value;
    for (float& parm : p.shaderParms) demo->ReadFloat(parm);
    // Used only by the trace line, which shows the recorded name even when the declaration could
    // not be looked up.
    const char* name = "NULL";
    if (present != 0) {
        const char* read = demo->ReadIndexedString();
        if (read != nullptr) {
            name = read;
            if (declManager != nullptr) p.declEffect = declManager->FindEffect(read, true);
        }
    }
    // The state written after the name has not been read at this point. UpdateEffectDef must take
    // it from playbackDemo, which PlayDemoCommand has set for this call, or the next record would
    // begin with the state's bytes.
    UpdateEffectDef(handle, p, time);
    if ((r_showDemo.IntegerValue() & 4) != 0) hxLib::commonService->Printf("DC_EFFECTDEF: %i = %s\n", int(handle), name);
}
