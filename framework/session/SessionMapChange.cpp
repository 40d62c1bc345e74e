// Map change: releasing the old map, the managers' level loads, the game's map and players, the
// loading screen with its progress, icons, information line and server details, the expected
// load size per map, and the map-list cache of the map declarations.
#include "framework/session/SessionLocal.h"

#include "baselib/Exception.h"
#include "baselib/Lib.h"
#include "baselib/heap/Heap.h"
#include "collision/CollisionModel.h"
#include "framework/console/CVar.h"
#include "framework/console/CVarSystem.h"
#include "framework/Common.h"
#include "framework/console/Console.h"
#include "framework/GameBinding.h"
#include "framework/Tools.h"
#include "framework/console/KeyInput.h"
#include "framework/async/AsyncNetwork.h"
#include "framework/async/NetworkSystem.h"
#include "framework/decl/DeclEntityDef.h"
#include "framework/decl/DeclManager.h"
#include "framework/files/File.h"
#include "framework/files/FileSystem.h"
#include "gui/UserInterface.h"
#include "gui/Window.h"
#include "renderer/BSEManagerLocal.h"
#include "renderer/RenderSystem.h"
#include "renderer/world/RenderWorld.h"
#include "sound/SoundSystem.h"
#include "sys/Platform.h"
#include "sys/Sys.h"

#include <algorithm>
#include <cstring>

namespace {

const char kDefaultLoadImage[] = "gfx/guis/loadscreens/generic";

hxCommon* Common() { return hxLib::commonService; }
const char* Localized(const char* key) { return Common()->GetLocalizedString(key); }
bool NetworkRoleActive() { return hxAsyncNetwork::serverActive || hxAsyncNetwork::clientActive; }

// Never freed: a static's texts would outlive the base library's pools.
hxList<hxMapListEntry>& Cache() {
    static hxList<hxMapListEntry>* const cache = [] {
        auto* list = new hxList<hxMapListEntry>;
        list->SetGranularity(16);
        return list;
    }();
    return *cache;
}

// The returned dictionary is the declaration's own, not a copy, so it must not be kept across a
// flush of the declarations. Null covers three cases alike: no declaration manager, no map
// declaration of that name, or one that is not an entity definition.
const hxDict* MapDeclDict(const char* name) {
    if (declManager == nullptr) return nullptr;
    auto* decl = dynamic_cast<hxDeclEntityDef*>(declManager->FindType(DECL_MAPDEF, name, false));
    return decl != nullptr ? &decl->dict : nullptr;
}

}  // namespace

// Empty until BuildMapListCache has run. The reference is to the live list, so a rebuild
// invalidates entries a caller still points at.
const hxList<hxMapListEntry>& MapListCache() { return Cache(); }

// Rebuilds the whole list from the declaration manager. Every index gets an entry, even one whose
// declaration is missing or of another class, so position i in the cache is map declaration i.
// Without a manager the list is left empty.
void BuildMapListCache() {
    static const char* const gameTypeKeys[] = {"DM", "Team DM", "Tourney", "CTF", "Arena CTF",
                                               "Gametype_TestServer", "Gametype_Deathmatch",
                                               "Gametype_TeamDeathmatch", "Gametype_Tournament",
                                               "Gametype_CaptureTheFlag", "Gametype_ArenaCaptureTheFlag"};
    hxList<hxMapListEntry>& cache = Cache();
    cache.Clear();
    if (declManager == nullptr) return;
    const int n = declManager->GetNumDecls(DECL_MAPDEF);
    for (int i = 0; i < n; i++) {
        hxMapListEntry entry;
        hxDecl* decl = declManager->DeclByIndex(DECL_MAPDEF, i, true);
        auto* def = dynamic_cast<hxDeclEntityDef*>(decl);
        // Stands in for a declaration that could not be used, so each lookup below falls to its
        // default: the name reads "broken_map" and the picture is the generic one.
        const hxDict empty;
        const hxDict& dict = def != nullptr ? def->dict : empty;
        entry.displayName = dict.GetString("name", "broken_map");
        entry.declName = decl != nullptr ? decl->GetName() : "";
        entry.loadImage = dict.GetString("loadimage", kDefaultLoadImage);
        entry.thumbnail = dict.GetString("savethumb", "null");
        // The word "null" marks a missing savethumb. Then mp_thumb is tried, and the generic load
        // image is the last resort.
        if (hxStr::Compare(entry.thumbnail.Text(), "null") == 0) entry.thumbnail = dict.GetString("mp_thumb", kDefaultLoadImage);
        // A key's place in gameTypeKeys is its bit, so reordering the table changes what stored
        // masks mean. A map with "DM" and "CTF" set gets 1 | 8 = 9; the long names have bits of
        // their own, such as 128 for "Gametype_TeamDeathmatch".
        for (int bit = 0; bit < int(sizeof(gameTypeKeys) / sizeof(gameTypeKeys[0])); bit++) {
            if (dict.GetInt(gameTypeKeys[bit], "0") != 0) entry.gameTypeMask |= 1 << bit;
        }
        cache.Append(entry);
    }
}

// Input that came while the map loaded is dropped; typed console lines are the operator's
// commands and stay queued, in their order.
void ClearInputEvents() {
    hxList<hxSysEvent> lines;
    while (Sys_QueuedEvents() > 0) {
        const hxSysEvent event = Sys_GetEvent();
        // A console line keeps its payload, because the same pointer is queued again below. The
        // payload of a dropped event has no other user here and is freed.
        if (event.type == SE_CONSOLE) lines.Append(event);
        else if (event.payload != nullptr) MemoryFree(event.payload);
    }
    // Comes after the drain, when each payload has been kept or freed, and before the requeue,
    // which it would otherwise wipe out.
    Sys_ClearEvents();
    for (int i = 0; i < lines.Num(); i++)
        Sys_QueEvent(lines[i].type, lines[i].value, lines[i].value2, lines[i].payloadLength, lines[i].payload);
}

// ---- the change ----------------------------------------------------------------------------

bool hxSessionLocal::ChangeMap(bool noFadeWipe, bool keepMuted) {
    // A render world made here is marked as owned by the session; one that is already there is
    // reused and its ownership mark is left alone.
    if (renderWorld == nullptr && renderSystem != nullptr) {
        renderWorld = renderSystem->CreateRenderWorld();
        ownsRenderWorld = true;
    }
    // The earlier state is put back on both ways out, after success and in the catch. A new early
    // return would have to restore it too.
    const int smp = R_SuspendSMP();
    // Set once the game began its map: an error from there on has it shut down what it built.
    bool gameMapStarted = false;
    try {
        // Silenced before the old map is released, so no emitter plays on while its world goes
        // away. The sound world stays inactive when this function returns; BeginNewGame and
        // GoToMap activate it again.
        if (soundSystem != nullptr) {
            soundSystem->SetMute(true);
            soundSystem->StopEmittersByIndex(-1);
            soundSystem->ActivateSoundWorld(false);
        }
        // Neither the wipe's wait nor the second of frames before the load runs the network: in a
        // network game (and on a dedicated server, which shows nothing) they only stall the peers.
        const bool quickStart =
            hxLib::cvarService->GetCVarInteger("net_serverDedicated") != 0 || NetworkRoleActive();
        if (!noFadeWipe && !quickStart) {
            BeginWipe("gfx/wipes/fade", true);
            FinishWipe();
        }

        const hxStr mapString(spawnData.serverInfo.GetString("si_map"));
        LoadPacifier();
        // The name without extension serves the world, the game and the reload test alike: si_map
        // "mp/boxroom.map" becomes "maps/mp/boxroom".
        hxStr fullMapName("maps/");
        fullMapName.AppendText(mapString.Text());
        fullMapName.RemoveExtension();

        // Clears mapSpawned as well. The catch relies on this to tell an error before the new map
        // is up from one after it.
        ReleaseMap();
        LoadPacifier();
        if (console != nullptr) console->SetProcOutOfDate(false);

        const hxStr filter(spawnData.serverInfo.GetString("si_entityFilter"));
        // The entity filter counts as part of the map's identity, so the same map under another
        // filter is loaded in full. After a failed change both stored names are empty, and since
        // fullMapName begins with "maps/" the next change cannot be taken for a reload.
        const bool reloaded = hxStr::Compare(fullMapName.Text(), loadedMapName.Text()) == 0 &&
                              hxStr::Compare(filter.Text(), loadedEntityFilter.Text()) == 0;
        if (!reloaded) {
            loadedMapName = fullMapName;
            loadedEntityFilter = filter;
        }
        if (hxLib::fileService != nullptr) hxLib::fileService->SetAssetLogName(fullMapName.Text());
        // Each map has its own file of the declarations it needs, named for the asset log: the
        // ones of the last map go and both groups of this one's are read.
        if (!reloaded && declManager != nullptr && hxLib::cvarService->GetCVarBool("com_SingleDeclFile")) {
            declManager->FlushDecls();
            declManager->OpenSingleDeclFile();
            declManager->LoadSingleDeclFile();
            declManager->LoadSingleDeclFile();
            declManager->CloseSingleDeclFile();
        }
        if (editorTools != nullptr) editorTools->BeginLevelLoad();

        // These calls open the level load in each manager and are paired with the finishing calls
        // further down, which test the same flag. A reload skips both halves and keeps what is
        // loaded.
        if (!reloaded) {
            if (declManager != nullptr) declManager->StartLevelLoad();
            LoadPacifier();
            if (renderSystem != nullptr) renderSystem->StartLevelLoad();
            LoadPacifier();
            if (soundSystem != nullptr) soundSystem->StartSoundLevelLoad(0);
            LoadPacifier();
            if (bseManager != nullptr) bseManager->StartLevelLoad();
            LoadPacifier();
            if (collisionModelManager != nullptr) {
                // previousMapName is not updated until a change has succeeded, so here it still
                // names the old map. It is stored without the "maps/" prefix, which is added for
                // the lookup.
                hxStr previous("maps/");
                previous.AppendText(previousMapName);
                collisionModelManager->FreeMap(previous.Text());
                collisionModelManager->PurgeModels();
            }
            LoadPacifier();
        }

        // Runs for reloads too, unlike the managers above, and is closed by FinishGuiLevelLoad,
        // which is also outside the reload test.
        uiManager->StartGuiLevelLoad();
        uiManager->ReloadGuis(true);
        if (hxLib::fileService != nullptr) hxLib::fileService->ResetReadCounter();

        // Looks up guiLoading anew, after the GUIs have been reloaded. It may come back null, and
        // the steps below that use it test for that.
        SetUpLoadingScreen(mapString.Text(), filter.Text());
        // Cleared again at the end of the load and in the catch. A way out that missed it would
        // leave the session believing it is still changing maps.
        inMapChange = true;
        loadScreenWait = false;
        ClearLoadIcons();
        ShowServerInfoOnLoadingScreen();
        // Reset a second time so the bytes read for the loading screen itself are not counted. The
        // count taken after the load is what StoreLoadBytes records for the map.
        if (hxLib::fileService != nullptr) hxLib::fileService->ResetReadCounter();

        // A reload reads far less than the declaration's figure stands for, so it gets a fixed
        // estimate. For the same reason a reload's count is not stored.
        loadBytesExpected = reloaded ? RELOAD_LOAD_BYTES : ExpectedLoadBytes(mapString.Text(), filter.Text());

        // Drops the fade that was held while the old map went away, so the loading screen can be
        // seen. With the start at 1 and the stop at 0, no tic lies inside the wipe.
        wipeHold = false;
        wipeStopTic = 0;
        wipeStartTic = 1;
        ExitGuiChat();
        if (!quickStart) RunFramesForOneSecond();

        // Without a network role there is one local player. This must precede the slot count,
        // which decides how many players get their info and are spawned.
        if (!NetworkRoleActive()) clientCount = 1;

        // Taken after the second of frames, so the time printed at the end is that of the load
        // alone.
        const int start = msSource();
        Common()->Printf("------------ Map Initialization -------------\n");
        Common()->Printf("Map: %s\n", mapString.Text());
        LoadPacifier();

        // An error raised here reaches the catch with gameMapStarted still false, so the game is
        // not asked to shut down a map it has not begun.
        if (renderWorld != nullptr && !renderWorld->InitFromMap(fullMapName.Text()))
            Common()->Error("couldn't load %s", fullMapName.Text());
        LoadPacifier();

        // Commands from the last map must not move the new map's players. The zeroed array is also
        // what the settling frames below feed to the game.
        UsercmdGenLocal().ResetForMap();
        std::memset(spawnData.spawnUserCmds, 0, sizeof(spawnData.spawnUserCmds));

        // Keeps the index within the per-client arrays of spawnData: a count of -1 gives 0 and no
        // slots, and one above SESSION_MAX_CLIENTS is cut to it.
        const int slots = std::clamp(clientCount, 0, SESSION_MAX_CLIENTS);
        if (game != nullptr) {
            for (int i = 0; i < slots; i++) {
                LoadPacifier();
                // User and persistent info go in before the map is begun, so they are already
                // there when players are spawned or restored.
                game->SetClientUserInfo(i, &spawnData.clientUserInfo[i], hxAsyncNetwork::clientActive);
                game->SetClientPersistentInfo(i, &spawnData.clientPersistentInfo[i]);
            }
        }

        // The game appends the ".map" itself.
        bool restored = false;
        if (game != nullptr) {
            gameMapStarted = true;
            // A save is tried first. If the game does not take it, the block below ends the
            // restore and starts the map fresh, so a refused save still leads to a playable map.
            if (restoringSave && saveFileToRestore != nullptr)
                restored = game->InitFromSaveGame(fullMapName.Text(), renderWorld, saveFileToRestore);
            if (!restored) {
                // Closing the file and clearing both the flag and the pointer keeps a later map
                // change from trying the same save again.
                if (restoringSave) {
                    restoringSave = false;
                    if (hxLib::fileService != nullptr) hxLib::fileService->CloseFile(saveFileToRestore);
                    saveFileToRestore = nullptr;
                }
                game->SetServerInfoDict(&spawnData.serverInfo);
                game->InitMap(fullMapName.Text(), renderWorld, hxAsyncNetwork::serverActive,
                              hxAsyncNetwork::clientActive, msSource());
            }
        }
        // From here the map is up, whatever follows: an error later releases it whole.
        mapSpawned = true;

        LoadPacifier();
        if (hxLib::cvarService->GetCVarBool("com_Bundler") && NetworkRoleActive()) InitMpSettingsGui();

        // Skipped for a restored game, which brings its own players, and in network games, where
        // this function spawns nobody. It needs the map begun above.
        if (!NetworkRoleActive() && !restored && game != nullptr) {
            for (int i = 0; i < slots; i++) {
                LoadPacifier();
                game->SpawnPlayer(i);
                if (const hxDict* info = game->GetClientUserInfo(i)) SetLoadingInfo(info->GetString("ui_name"));
            }
        }

        // Closes the loads opened earlier, still behind the loading screen. The byte count is
        // stored last so that reads made by these finishing calls are included.
        if (!reloaded) {
            SetLoadingInfo(Localized("#str_107669"));
            LoadPacifier();
            if (bseManager != nullptr) bseManager->FinishLevelLoad();
            LoadPacifier();
            if (renderSystem != nullptr) renderSystem->FinishLevelLoad();
            if (soundSystem != nullptr) soundSystem->FinishSoundLevelLoad(fullMapName.Text());
            if (declManager != nullptr) declManager->EndLevelLoad();
            StoreLoadBytes(mapString.Text(), filter.Text(), hxLib::fileService != nullptr ? hxLib::fileService->GetReadCounter() : 0);
        }

        LoadPacifier();
        uiManager->FinishGuiLevelLoad();

        // A restored game must go on from the moment it was saved, so it gets no extra frames. The
        // commands passed are the zeroed ones: the world settles while the player stands still.
        if (!NetworkRoleActive() && !restored && game != nullptr) {
            SetLoadingInfo(Localized("#str_107737"));
            for (int i = 0; i < 10; i++) {
                // Only the tenth is the common object's last tic, but every settling frame runs
                // the game's whole frame: client entities and effects settle too.
                lastTicOfFrame = i == 9;
                (void)game->RunFrame(spawnData.spawnUserCmds, 0, true, -1);
            }
            lastTicOfFrame = true;
            if (renderWorld != nullptr) renderWorld->PushEntityDefs();
            SetLoadingInfo(Localized("#str_107738"));
        }

        if (editorTools != nullptr) editorTools->EndLevelLoad();
        Common()->Printf("---------------------------------------------\n");
        Common()->Printf("%6d msec to load %s\n", msSource() - start, mapString.Text());
        LoadPacifier();

        // Waits until players have spawned and the settling frames have run, so lights and
        // entities placed by them are in the world.
        if (renderWorld != nullptr) renderWorld->GenerateAllInteractions();
        CloseMessageBox();

        // Runs the bar up from wherever it stopped. From 0.62 it draws 0.62, 0.67 and so on to
        // 0.97, eight passes, and ends at 1.02. An expected size of zero, as when the declaration
        // has no size key, skips this.
        if (guiLoading != nullptr && loadBytesExpected != 0) {
            float progress = std::max(guiLoading->State().GetFloat("map_loading", "0"), 0.0f);
            while (progress < 1.0f) {
                guiLoading->SetStateReal("map_loading", progress);
                guiLoading->NotifyStateChanged(comFrameTime);
                Sys_ReadConsoleLine();
                RefreshScreen(true);
                progress += 0.05f;
            }
        }

        // Not waited for: the fade goes on in the frames after this function has returned.
        BeginWipe("gfx/wipes/fade_blend", false);

        // Drops the user commands gathered during the load, so nothing pressed at the loading
        // screen acts in the first tics of the map.
        UsercmdGenLocal().Clear();
        logIndex = 0;
        // Both marks are moved to the present. Otherwise the tics that passed during the load
        // would look overdue and be run in one burst.
        ticLatch = lastRunTic = ticSource();
        if (console != nullptr) console->ClearNotifyText();

        // Not static: the pointers are members and must be read at each change. A GUI that was not
        // found is null and is skipped.
        struct {
            hxUserInterface* gui;
            const char* key;
        } const notes[] = {{guiTakeNotes2, "init"}, {guiTakeNotes, "init2"}, {guiTakeNotesQA, "initQA"},
                           {guiEditCvars, "init"}, {guiSpawn, "init"}};
        for (const auto& note : notes) {
            if (note.gui == nullptr) continue;
            note.gui->SetStateInteger(note.key, 0);
            note.gui->NotifyStateChanged(comFrameTime);
            // A build being made takes its notes from the start: the notes page is set up unfiltered.
            if (note.gui == guiTakeNotes2 && hxLib::cvarService->GetCVarInteger("com_makingBuild") != 0) {
                // The set-up works on the active GUI. The chat's exit at the load's start left none
                // active, and a message box of the load was closed above: none is active after it.
                guiActive = guiTakeNotes2;
                InitViewNotesGui(false, "None");
                guiActive = nullptr;
            }
        }

        ClearLoadIcons();
        inMapChange = false;
        Sys_TrimWorkingSet(-1, -1);
    } catch (hxException&) {
        // The error was printed. No half-loaded map stays: the next change starts from nothing.
        inMapChange = false;
        loadScreenWait = false;
        // Makes sure the game is shut down exactly once. ReleaseMap does it only when mapSpawned
        // is set, so an error between the start of the game's map and that flag has to be handled
        // here, and an error after it is left to ReleaseMap.
        if (gameMapStarted && !mapSpawned && game != nullptr) game->ShutdownMap();
        ReleaseMap();
        // Parts of the managers' data may be missing, so the next change, even to the same map,
        // must not pass for a reload.
        loadedMapName.SetEmpty();
        loadedEntityFilter.SetEmpty();
        // With keepMuted the caller must bring the sound back itself on failure as well, as
        // GoToMap does.
        if (soundSystem != nullptr && !keepMuted) soundSystem->SetMute(false);
        R_SetSavedSMPState(smp);
        return false;
    }

    if (!keepMuted && soundSystem != nullptr) soundSystem->SetMute(false);
    mapSpawned = true;
    ClearInputEvents();
    // strncpy adds no terminator when the name fills the buffer, hence the explicit one below. A
    // failed change does not get here, so the name stays that of the last map that loaded.
    std::strncpy(previousMapName, spawnData.serverInfo.GetString("si_map"), sizeof(previousMapName) - 1);
    previousMapName[sizeof(previousMapName) - 1] = '\0';
    R_SetSavedSMPState(smp);
    return true;
}

// Rebuilds client slot 0 and the server info from the cvars. The map and game type are set after
// that copy, so they win over whatever the cvars hold. The result of the change is not looked at:
// either way no GUI is active and the sound world is on.
void hxSessionLocal::BeginNewGame(const char* mapName) {
    spawnData.clientUserInfo[0].Clear();
    spawnData.clientPersistentInfo[0].Clear();
    if (cvarSystem != nullptr) {
        if (const hxDict* info = cvarSystem->MoveCVarsToDict(CVF_USER_INFO)) spawnData.clientUserInfo[0] = *info;
    }
    spawnData.serverInfo.Clear();
    if (cvarSystem != nullptr) StoreServerInfo(cvarSystem->MoveCVarsToDict(CVF_SERVER_INFO));
    spawnData.serverInfo.Set("si_map", mapName != nullptr ? mapName : "");
    spawnData.serverInfo.Set("si_gameType", "singleplayer");
    ChangeMap(false, false);
    guiActive = nullptr;
    if (soundSystem != nullptr) soundSystem->ActivateSoundWorld(true);
}

// Keeps the rest of the server info and replaces only the map and filter. The change is made with
// the sound kept muted, so each path below has to settle the mute itself: off after a failure or
// when play starts at once, on while the loading screen waits.
void hxSessionLocal::GoToMap(const char* mapName, const char* entityFilter) {
    spawnData.serverInfo.Set("si_map", mapName);
    spawnData.serverInfo.Set("si_entityFilter", entityFilter);
    if (cvarSystem != nullptr) {
        // Written back so the cvars agree with spawnData; a later BeginNewGame rebuilds the server
        // info from them.
        for (const char* key : {"si_gameType", "si_map", "si_name"})
            cvarSystem->SetCVarString(key, spawnData.serverInfo.GetString(key));
        cvarSystem->SetCVarString("si_entityFilter", entityFilter);
    }
    // A map that did not load (its error was printed and ended the change) is neither saved nor
    // waited on behind its loading screen: the player is left at no GUI, with the sound back.
    if (!ChangeMap(false, true)) {
        SetGUI(nullptr, nullptr);
        if (soundSystem != nullptr) {
            soundSystem->SetMute(false);
            soundSystem->ActivateSoundWorld(true);
        }
        return;
    }
    // A map not started as a developer map is saved at once (this build's save refuses it, aloud).
    if (spawnData.serverInfo.GetInt("devmap") == 0) SaveGame(nullptr, true);
    if (!com_skipLevelLoadPause.BoolValue() && guiLoading != nullptr) {
        // Set after ChangeMap, which clears it at the start of a load and again on an error.
        loadScreenWait = true;
        SetGUI(guiLoading, nullptr);
        if (soundSystem != nullptr) soundSystem->SetMute(true);
        // A menu GUI while it waits: the next level load keeps it, and it takes the cursor.
        guiLoading->AddDesktopFlags(HX_WIN_MENUGUI);
        guiLoading->SetStateFlag("gui::cursor", true);
        guiLoading->ForwardNamedEvent("FinishedLoading");
        RefreshScreen(true);
    } else {
        SetGUI(nullptr, nullptr);
        if (soundSystem != nullptr) soundSystem->SetMute(false);
    }
    // ChangeMap left the sound world inactive. In the waiting case it is activated here while
    // still muted.
    if (soundSystem != nullptr) soundSystem->ActivateSoundWorld(true);
}

// Used both at the start of a change and to clean up after a failed one, so it must cope with
// there being no map. Each resource is tested first, and the flags and pointers are cleared so
// that a second call does not release it again.
void hxSessionLocal::ReleaseMap() {
    StopDemoPlayback();
    if (editorTools != nullptr) editorTools->ReleaseMap();
    if (soundSystem != nullptr) soundSystem->StopEmittersByIndex(1);
    // The game goes down before the render world's definitions are freed further below, since its
    // entities may still refer to them.
    if (mapSpawned && game != nullptr) game->ShutdownMap();
    if (commandDemoFile != nullptr) {
        if (hxLib::fileService != nullptr) hxLib::fileService->CloseFile(commandDemoFile);
        else delete commandDemoFile;
        commandDemoFile = nullptr;
    }
    if (writeDemo != nullptr) StopRecordingRenderDemo();
    if (renderWorld != nullptr) renderWorld->FreeWorldDefs();
    objectiveFailed = false;
    mapSpawned = false;
}

void hxSessionLocal::RunFramesForOneSecond() {
    // The tic clock has not started, so frames run now would all have the same time.
    if (ticSource() == 0) return;
    if (console != nullptr) console->Close();
    const int deadline = msSource() + 1000;
    // Passes until the deadline has passed, then ten more; -1 while it has not.
    int passesAfter = -1;
    for (;;) {
        // The counter goes to 0 on the pass that finds the deadline gone and is raised before each
        // frame, so exactly ten more frames run, even if a single slow frame used up the whole
        // second.
        if (passesAfter < 0 && msSource() - deadline >= 0) passesAfter = 0;
        if (passesAfter >= 10) break;
        if (passesAfter >= 0) passesAfter++;
        // The caller is held in this loop, so the frame time is worked out here from the tic
        // count.
        comFrameTime = TicMsec() * ticSource();
        if (soundSystem != nullptr) soundSystem->RefreshVolumeFromCvar();
        Frame();
        RefreshScreen(false);
    }
}

// ---- the loading screen --------------------------------------------------------------------

void hxSessionLocal::SetUpLoadingScreen(const char* mapName, const char* filter) {
    // A filter selects its own declaration: "mp/boxroom" with filter "east" looks for
    // "mp/boxroom_east". Network games use the plain map name.
    hxStr declName(mapName);
    if (filter[0] != '\0' && !NetworkRoleActive()) {
        declName.AppendText("_");
        declName.AppendText(filter);
    }
    const hxDict* decl = hxLib::fileService != nullptr ? hxLib::fileService->GetMapDeclByName(declName.Text()) : nullptr;
    // These starting values are what the screen shows when no declaration is found: the
    // declaration's own name as title, the generic picture and no objectives.
    hxStr levelName(declName), objectives, loadImage(kDefaultLoadImage), loadGui, message;
    bool hasLoadGui = false;
    if (decl != nullptr) {
        levelName = Localized(decl->GetString("name", declName.Text()));
        if (const hxKeyValue* kv = decl->FindKey("objectives")) objectives = Localized(kv->Value().Text());
        const char* image = decl->GetString("loadimage");
        if (image[0] != '\0') loadImage = image;
        if (const hxKeyValue* kv = decl->FindKey("loadgui")) {
            loadGui = kv->Value();
            hasLoadGui = true;
        }
        message = decl->GetString("loading_message");
    }
    hxStr guiName;
    // The first that applies wins: the game's choice, the declaration's loadgui, the objectives
    // page, the multiplayer page, the generic page.
    const char* chosen = game != nullptr ? game->GetLoadingGuiName(declName.Text()) : nullptr;
    if (chosen != nullptr && chosen[0] != '\0') guiName = chosen;
    else if (hasLoadGui) guiName = loadGui;
    else if (objectives.Length() > 0) guiName = "guis/loading/splevel.gui";
    else if (NetworkRoleActive()) guiName = "guis/loading/mplevel.gui";
    else guiName = "guis/loading/generic.gui";

    guiLoading = uiManager->LookupGui(guiName.Text(), true, false, true);
    if (guiLoading == nullptr) return;
    // The GUI may be the one used for the last load, so the bar and every text are written again,
    // empty ones included.
    guiLoading->SetStateReal("map_loading", 0.0f);
    guiLoading->SetStateText("loading_bkgnd", loadImage.Text());
    guiLoading->SetStateText("loading_levelname", levelName.Text());
    guiLoading->SetStateText("loading_objectives", objectives.Text());
    guiLoading->SetStateText("loading_message", message.Text());
    // Found (made default when missing) and sorted as a GUI image, so it draws over the world.
    (void)FindGuiMaterial(loadImage.Text());
    guiLoading->NotifyStateChanged(comFrameTime);
}

// Looks for a size measured per machine spec: spec 2 reads the key "size2", and a negative spec
// reads "size0". A declaration without the key gives 0, which skips the final run of the bar in
// ChangeMap. With no declaration the guess is 400 MB above spec 1 and 200 MB otherwise.
int hxSessionLocal::ExpectedLoadBytes(const char* mapName, const char* filter) {
    hxStr name(mapName);
    if (filter[0] != '\0') {
        name.AppendText("_");
        name.AppendText(filter);
    }
    const int spec = std::max(hxLib::cvarService->GetCVarInteger("com_machineSpec"), 0);
    if (const hxDict* decl = MapDeclDict(name.Text())) return decl->GetInt(SessionFormat("size%d", spec).Text(), "0");
    return hxLib::cvarService->GetCVarInteger("com_machineSpec") > 1 ? 419430400 : 209715200;
}

// Does nothing unless com_updateLoadSize is on, as it rewrites the declaration's source. The name
// is built as in ExpectedLoadBytes, so the next load finds what is stored here.
void hxSessionLocal::StoreLoadBytes(const char* mapName, const char* filter, int bytes) {
    if (!hxLib::cvarService->GetCVarBool("com_updateLoadSize") || declManager == nullptr) return;
    hxStr name(mapName);
    if (filter[0] != '\0') {
        name.AppendText("_");
        name.AppendText(filter);
    }
    auto* decl = dynamic_cast<hxDeclEntityDef*>(declManager->FindType(DECL_MAPDEF, name.Text(), false));
    if (decl == nullptr) return;
    // Must precede the loop, which writes the text from the dictionary, so the new size is in it.
    decl->dict.Set(SessionFormat("size%d", hxLib::cvarService->GetCVarInteger("com_machineSpec")).Text(),
                   SessionFormat("%i", bytes).Text());
    // The declaration is put together again from its key and value pairs, one per line, with
    // classname left out. Anything in the old text that is not a pair, such as a comment, is not
    // carried over.
    hxStr text("\r\nmapDef ");
    text.AppendText(decl->GetName());
    text.AppendText(" {\r\n");
    for (int i = 0; i < decl->dict.Count(); i++) {
        const hxKeyValue* kv = decl->dict.PairAt(i);
        if (hxStr::CompareNoCase(kv->Key().Text(), "classname") == 0) continue;
        text.AppendText(SessionFormat("\t\"%s\"\t\t\"%s\"\r\n", kv->Key().Text(), kv->Value().Text()).Text());
    }
    text.AppendText("}");
    decl->SetText(text.Text());
    // The file keeps the measured size for the next load's progress bar.
    decl->base->SaveToSourceFile();
}

// Icons past MAX_LOAD_ICONS are not shown, but the pacifier runs on each call, so a long load
// keeps responding after the row is full or when there is no loading GUI.
void hxSessionLocal::UpdateLoadIcons(const char* image) {
    if (guiLoading != nullptr && loadIconCount < MAX_LOAD_ICONS) {
        guiLoading->SetStateInteger("load_icons", loadIconCount);
        loadIconCount++;
        guiLoading->SetStateText(SessionFormat("load_icon_img_%d", loadIconCount).Text(), image != nullptr ? image : "");
        guiLoading->SetStateFlag(SessionFormat("load_icon_%d", loadIconCount).Text(), true);
        guiLoading->ForwardNamedEvent("iconUpdate");
        guiLoading->NotifyStateChanged(comFrameTime);
    }
    LoadPacifier();
}

// Puts the progress bar back to zero too, so ChangeMap calls it before the load and again after
// the bar has been run to its end.
void hxSessionLocal::ClearLoadIcons() {
    if (guiLoading == nullptr) return;
    guiLoading->SetStateInteger("load_icons", 0);
    for (int i = 0; i < MAX_LOAD_ICONS; i++) {
        guiLoading->SetStateText(SessionFormat("load_icon_img_%d", i).Text(), "");
        guiLoading->SetStateFlag(SessionFormat("load_icon_%d", i).Text(), false);
    }
    guiLoading->SetStateReal("map_loading", 0.0f);
    guiLoading->NotifyStateChanged(comFrameTime);
    loadIconCount = 0;
}

// The given text follows a fixed localized lead-in; null shows the lead-in alone. The line is kept
// in loadInfoText even when there is no GUI to show it.
void hxSessionLocal::SetLoadingInfo(const char* text) {
    loadInfoText = Localized("#str_107667");
    if (text != nullptr) loadInfoText.AppendText(text);
    if (guiLoading != nullptr) {
        guiLoading->SetStateText("server_loadinfo", loadInfoText.Text());
        guiLoading->NotifyStateChanged(comFrameTime);
    }
    LoadPacifier();
}

void hxSessionLocal::ShowServerInfoOnLoadingScreen() {
    if (guiLoading == nullptr || !NetworkRoleActive()) return;
    const hxDict& info = spawnData.serverInfo;
    guiLoading->SetStateText("server_name", info.GetString("si_name"));
    const char* address = networkSystem != nullptr ? networkSystem->GetServerAddress() : nullptr;
    guiLoading->SetStateText("server_ip", address != nullptr ? address : "");
    const char* gameType = info.GetString("si_gameType");
    // Without a game the raw si_gameType text is shown.
    const char* shown = game != nullptr ? game->GetGameTypeDisplayName(gameType) : gameType;
    guiLoading->SetStateText("server_gametype", shown != nullptr ? shown : "");
    const char* valueKey = "si_fraglimit";
    const char* labelKey = "#str_107660";
    const hxStr type(gameType);
    // Matched as part of the name, so "Arena CTF" also shows the capture limit. A type that
    // matches none of the three, such as "Team DM", keeps the frag limit.
    if (type.FindText("CTF", false) >= 0) {
        valueKey = "si_capturelimit";
        labelKey = "#str_107661";
    } else if (type.FindText("Tourney", false) >= 0) {
        valueKey = "si_tourneyLimit";
        labelKey = "#str_107714";
    } else if (type.FindText("DeadZone", false) >= 0) {
        valueKey = "si_controlTime";
        labelKey = "#str_122008";
    }
    guiLoading->SetStateText("server_limit",
                             SessionFormat("%s %s", Localized(labelKey), info.GetString(valueKey)).Text());
    // Comes after the session's own values, so the game can add to them or replace them.
    if (game != nullptr) game->FillLoadingGui(guiLoading);
    guiLoading->NotifyStateChanged(comFrameTime);
    LoadPacifier();
}
