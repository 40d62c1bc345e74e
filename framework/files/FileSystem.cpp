// The file system object: its settings, start, restart and shutdown, and the search-path build.
#include "framework/files/FileSystemLocal.h"

#include "baselib/Lib.h"
#include "baselib/containers/Completion.h"
#include "framework/console/CVar.h"
#include "framework/console/CmdSystem.h"
#include "framework/console/CmdSystemLocal.h"
#include "framework/Common.h"
#include "framework/files/FileSystemOS.h"
#include "framework/files/PathValidator.h"
#include "framework/files/Unzip.h"

#include <cstring>

// Holds the engine's file system object and takes it through its life. Init settles the folder
// settings from the command line and the platform defaults, but builds no search path; Restart
// does that by shutting down, rebuilding and checking that default.cfg can be read. The checksum
// lists left pending before a Restart survive its Shutdown and steer BuildSearchPath, which sorts
// paks into the searched list and the addon list and, for a pure restart, fills the pure list in
// the order asked for. Every search element belongs to one of the two linked lists, and
// FreeSearchPath deletes both together with their paks and folders.
hxFileSystemLocal fileSystemLocal;
hxFileSystem* fileSystem = &fileSystemLocal;

namespace {

constexpr const char* kBaseGameFolder = FS_BASE_GAME_FOLDER;
constexpr const char* kDefaultGameFolder = FS_DEFAULT_GAME_FOLDER;

// Each entry is the whole console line, such as "fs_copyfiles 2", not the value alone.
void CompleteCopyFiles(const hxCmdArgs&, hxCompletionCallback callback) {
    for (int i = 0; i <= 3; i++) callback(FormatTemp("%s %d", "fs_copyfiles", i));
}

}  // namespace

hxCVar hxFileSystemLocal::fs_debug("fs_debug", "0", CVF_INTEGER | CVF_SYSTEM | CVF_STATIC, "", 0.0f, 2.0f,
                                    hxCmdSystemLocal::CompleteZeroToTwo);
hxCVar hxFileSystemLocal::fs_copyfiles("fs_copyfiles", "0", CVF_INTEGER | CVF_SYSTEM | CVF_STATIC | CVF_INIT, "",
                                       0.0f, 4.0f, CompleteCopyFiles);
// The folder settings start empty because Init takes an empty string to mean that the command line
// gave nothing.
hxCVar hxFileSystemLocal::fs_basepath("fs_basepath", "",
                                      CVF_SYSTEM | CVF_STATIC | CVF_INIT | CVF_STRIP_TRAILING_SLASHES, "");
hxCVar hxFileSystemLocal::fs_savepath("fs_savepath", "",
                                      CVF_SYSTEM | CVF_STATIC | CVF_INIT | CVF_STRIP_TRAILING_SLASHES, "");
hxCVar hxFileSystemLocal::fs_cdpath("fs_cdpath", "", CVF_SYSTEM | CVF_STATIC | CVF_INIT | CVF_STRIP_TRAILING_SLASHES,
                                    "");
hxCVar hxFileSystemLocal::fs_devpath("fs_devpath", "",
                                     CVF_SYSTEM | CVF_STATIC | CVF_INIT | CVF_STRIP_TRAILING_SLASHES, "");
hxCVar hxFileSystemLocal::fs_game("fs_game", kDefaultGameFolder,
                                  CVF_SYSTEM | CVF_SERVER_INFO | CVF_STATIC | CVF_INIT | CVF_READ_ONLY, "mod path");
hxCVar hxFileSystemLocal::fs_game_base("fs_game_base", "", CVF_SYSTEM | CVF_SERVER_INFO | CVF_STATIC | CVF_INIT,
                                       "alternate mod path, searched after the main fs_game path, before the basedir");
hxCVar hxFileSystemLocal::fs_caseSensitiveOS("fs_caseSensitiveOS", "0", CVF_BOOL | CVF_SYSTEM | CVF_STATIC, "",
                                             CompleteBoolean);
hxCVar hxFileSystemLocal::fs_searchAddons("fs_searchAddons", "0", CVF_BOOL | CVF_SYSTEM | CVF_STATIC,
                                          "search all addon pk4s ( disables addon functionality )", CompleteBoolean);
hxCVar hxFileSystemLocal::fs_importpath("fs_importpath", "", CVF_SYSTEM | CVF_STATIC | CVF_STRIP_TRAILING_SLASHES,
                                        "tmarvell:fixme");

// The null entry ends the table, so it must stay last when a setting is added.
hxCVar* const hxFileSystemLocal::variables[] = {
    &fs_debug,    &fs_copyfiles, &fs_basepath,        &fs_savepath,     &fs_cdpath,     &fs_devpath,
    &fs_game,     &fs_game_base, &fs_caseSensitiveOS, &fs_searchAddons, &fs_importpath, nullptr,
};

// The definition owns the declarations in mapDecls, so nobody else may delete them.
hxAddonDefinition::~hxAddonDefinition() {
    for (int i = 0; i < mapDecls.Num(); i++) delete mapDecls[i];
}

// The pak owns its archive handle, its entry and lookup arrays and its addon definition. Only the
// archive is tested for null, since delete accepts null by itself.
hxPak::~hxPak() {
    if (archive != nullptr) hxZipClose(archive);
    delete[] entries;
    delete[] lookupSlots;
    delete[] lookupRecords;
    delete addonDefinition;
}

hxFileSystemLocal::hxFileSystemLocal() {
    pureList.SetGranularity(16);
    restartChecksums.SetGranularity(16);
    addonChecksums.SetGranularity(16);
    gamePakReferences.SetGranularity(16);
}

// Frees just the two element lists. Unlike Shutdown it leaves the command system alone, as this
// object is a global that is destroyed at program exit.
hxFileSystemLocal::~hxFileSystemLocal() {
    FreeSearchPath();
}

// Returns true only if FatalError comes back, so that a caller can still give up before it walks
// an empty search path.
bool hxFileSystemLocal::FatalIfNoSearchPath(const char* text) {
    if (searchPaths != nullptr) return false;
    hxLib::commonService->FatalError("%s", text);
    return true;
}

bool hxFileSystemLocal::IsCopyingFiles() { return fs_copyfiles.IntegerValue() > 0; }

void hxFileSystemLocal::Init() {
    // The command line's folders must hold before the configuration files run.
    static const char* const settings[] = {"fs_basepath", "fs_savepath", "fs_cdpath",       "fs_devpath",
                                           "fs_game",     "fs_game_base", "fs_copyfiles",   "fs_searchAddons",
                                           "fs_importpath"};
    for (const char* name : settings) hxLib::commonService->ApplyCommandLineSets(name, true);

    // Each folder the command line left empty takes its default; one it gave is kept.
    if (fs_basepath.StringValue()[0] == '\0') fs_basepath.SetString(FS_OSDefaultBasePath().Text());
    if (fs_savepath.StringValue()[0] == '\0') fs_savepath.SetString(FS_OSDefaultSavePath().Text());
    if (fs_cdpath.StringValue()[0] == '\0') fs_cdpath.SetString(FS_OSDefaultCDPath().Text());
    // Must follow the fs_savepath default above, because it copies that value: with both left
    // empty, fs_devpath ends up as the default save path.
    if (fs_devpath.StringValue()[0] == '\0') fs_devpath.SetString(fs_savepath.StringValue());

    // Started from Init and not from BuildSearchPath, so a Restart does not start it again.
    StartBackgroundDownloadThread();

    assetLogName = "assetlogs/default";
    assetLogBaseName = "assetlogs/default";
}

// Passing true to Shutdown keeps the pending pure and addon checksums, which BuildSearchPath then
// uses up. A default.cfg that is found but empty is fatal too, since a result of 0 fails the test.
void hxFileSystemLocal::Restart() {
    Shutdown(true);
    BuildSearchPath();
    if (ReadFile("default.cfg", nullptr, nullptr) <= 0) {
        hxLib::commonService->FatalError("Couldn't load default.cfg  -  Check your working folder.");
    }
}

// The game folders become parts of OS paths: a name that is more than one plain folder (from the
// command line, a server or a demo) would search and write folders outside the install and
// the save path, so it gives way to the default.
static void KeepPlainGameFolder(hxCVar& folder, const char* fallback) {
    if (hxIsPlainGameFolder(folder.StringValue())) return;
    // Printed before SetString, while the variable still holds the rejected name.
    hxLib::commonService->Printf("WARNING: %s '%s' is not a plain folder name: using '%s'\n", folder.GetName(),
                                 folder.StringValue(), fallback);
    folder.SetString(fallback);
}

// Expects the lists to be empty, as Shutdown leaves them. The order of the steps matters: check
// the folder names, add the folders, split off the addons, then apply the pure order to what is
// left.
void hxFileSystemLocal::BuildSearchPath() {
    hxCommon* common = hxLib::commonService;
    common->Printf("--------- Initializing File System ----------\n");
    // An empty fallback simply switches this folder off, as useGameBase below requires a non-empty
    // name.
    KeepPlainGameFolder(fs_game_base, "");
    KeepPlainGameFolder(fs_game, kDefaultGameFolder);
    startedWithPakList = false;
    if (restartChecksums.Num() > 0) {
        common->Printf("restarting in pure mode with %d pak files\n", restartChecksums.Num());
        startedWithPakList = true;
    }
    if (addonChecksums.Num() > 0) {
        common->Printf("restarting filesystem with %d addon pak file(s) to include\n", addonChecksums.Num());
        startedWithPakList = true;
    }

    // Each addition goes in front: fs_game, then fs_game_base, then the base folder.
    const char* gameBase = fs_game_base.StringValue();
    // The comparisons, which ignore case, keep a folder from being added twice. With fs_game_base
    // "alt" and fs_game "ALT", useGame is false, "alt" is added once after the base folder, and it
    // becomes gameFolder.
    const bool useGameBase = gameBase[0] != '\0' && hxStr::CompareNoCase(gameBase, kBaseGameFolder) != 0;
    const char* game = fs_game.StringValue();
    const bool useGame = game[0] != '\0' && hxStr::CompareNoCase(game, kBaseGameFolder) != 0 &&
                         hxStr::CompareNoCase(game, gameBase) != 0;
    // Writes go to the first folder searched, and are so from the first one added: the console
    // log opens on a print made while the folders are added, and goes where the configuration goes.
    gameFolder = useGame ? game : useGameBase ? gameBase : kBaseGameFolder;
    AddSearchFolders(kBaseGameFolder);
    if (useGameBase) AddSearchFolders(gameBase);
    if (useGame) AddSearchFolders(game);

    // Addons stay off the search path unless asked for.
    for (hxSearchElement* e = searchPaths; e != nullptr; e = e->next) {
        // Elements without a pak are plain folders; they and ordinary paks are never held back.
        if (e->pak == nullptr || !e->pak->addon) continue;
        if (fs_searchAddons.BoolValue()) {
            e->pak->addonSearched = true;
        } else {
            // Without fs_searchAddons an addon is searched only when its checksum is pending. The
            // checksum is taken off the list once matched, and the addons this one depends on are
            // scheduled too.
            const int index = addonChecksums.FindIndex(e->pak->checksum);
            if (index >= 0) {
                e->pak->addonSearched = true;
                addonChecksums.RemoveIndex(index);
                ScheduleAddonDependencies(e->pak);
            }
        }
    }
    // link points at the pointer that leads to the current element, so the head needs no special
    // case. After an unlink it stays where it is, because *link is already the following element.
    // Pushing to the front reverses the order: addons A, B on the path become B, A on addonPaks.
    for (hxSearchElement** link = &searchPaths; *link != nullptr;) {
        hxSearchElement* e = *link;
        if (e->pak == nullptr || !e->pak->addon) {
            link = &e->next;
            continue;
        }
        if (e->pak->addonSearched) {
            common->Printf("Addon pk4 %s with checksum 0x%x is on the search list\n", e->pak->osPath.Text(),
                           static_cast<unsigned>(e->pak->checksum));
            link = &e->next;
        } else {
            *link = e->next;
            e->next = addonPaks;
            addonPaks = e;
            common->Printf("Addon pk4 %s with checksum 0x%x is on addon list\n", e->pak->osPath.Text(),
                           static_cast<unsigned>(e->pak->checksum));
        }
    }
    // Checksums that matched no pak are dropped here; otherwise they would survive Shutdown(true)
    // and act on the next Restart.
    addonChecksums.Clear();

    // Runs after the split, so a pak moved to addonPaks can no longer satisfy a pure checksum.
    if (restartChecksums.Num() > 0) ApplyRestartOrder();

    // Shutdown removes these five commands again, so a command added here needs its counterpart
    // there.
    cmdSystem->AddCommand("dir", Dir_f, CMDFLAG_SYSTEM, "lists a folder", CompleteDir);
    cmdSystem->AddCommand("dirtree", DirTree_f, CMDFLAG_SYSTEM, "lists a folder with subfolders");
    cmdSystem->AddCommand("path", Path_f, CMDFLAG_SYSTEM, "lists search paths");
    cmdSystem->AddCommand("touchFile", TouchFile_f, CMDFLAG_SYSTEM, "touches a file");
    cmdSystem->AddCommand("touchFileList", TouchFileList_f, CMDFLAG_SYSTEM, "touches a list of files");
    PrintSearchPath();
    common->Printf("file system initialized.\n");
    common->Printf("---------------------------------------------\n");

    DetectGermanVersion();
}

// A pure restart: the paks named by the pending checksums come first on the pure list, in
// their order; paks named further down the list move behind the rest of the search path.
void hxFileSystemLocal::ApplyRestartOrder() {
    hxCommon* common = hxLib::commonService;
    bool failed = false;
    // Stops as soon as the last checksum is matched. Paks that were not named stay on the search
    // path but do not enter pureList.
    for (hxSearchElement** link = &searchPaths; *link != nullptr && restartChecksums.Num() > 0;) {
        hxSearchElement* e = *link;
        if (e->pak == nullptr) {
            link = &e->next;
            continue;
        }
        const int index = restartChecksums.FindIndex(e->pak->checksum);
        // Index 0 is the pak wanted next; removing it moves the following checksum to 0. Take the
        // path A, B, C and the checksums of C, A: A has index 1 and goes to the end, B is passed
        // over, C and then A match at 0. The pure list is C, A and the path B, C, A.
        if (index == 0) {
            pureList.Append(e->pak);
            restartChecksums.RemoveIndex(0);
            link = &e->next;
        } else if (index > 0) {
            // The last element has nothing to move behind, so deferring it would change nothing
            // and the restart fails.
            if (e->next == nullptr) {
                if (fs_debug.IntegerValue()) {
                    common->Printf("found pure checksum %x at index %d, but the end of search path is reached\n",
                                   static_cast<unsigned>(e->pak->checksum), index);
                }
                failed = true;
                break;
            }
            *link = e->next;
            e->next = nullptr;
            // *link is not null here, as e had a successor. link itself does not advance, so the
            // next pass examines the element that took e's place.
            hxSearchElement* last = *link;
            while (last->next != nullptr) last = last->next;
            last->next = e;
        } else {
            link = &e->next;
        }
    }
    if (!failed && restartChecksums.Num() == 0) {
        // Set only when every checksum was matched; Shutdown had reset it to 0.
        gamePakChecksum = restartGamePakChecksum;
        return;
    }
    if (fs_debug.IntegerValue()) {
        hxStr paks;
        for (int i = 0; i < pureList.Num(); i++) paks.AppendText(FormatTemp("%p ", static_cast<void*>(pureList[i])));
        common->Printf("%d pure paks - %s \n", pureList.Num(), paks.Text());
        hxStr left;
        for (int i = 0; i < restartChecksums.Num(); i++) {
            left.AppendText(FormatTemp("%x ", static_cast<unsigned>(restartChecksums[i])));
        }
        common->Printf("%d paks left - %s\n", restartChecksums.Num(), left.Text());
    }
    common->FatalError("Failed to restart with pure mode restrictions for server connect");
}

void hxFileSystemLocal::FreeSearchPath() {
    // The braces copy the two head pointers, so the loop does not change the members; they are set
    // to null afterwards, which FatalIfNoSearchPath relies on.
    for (hxSearchElement* list : {searchPaths, addonPaks}) {
        while (list != nullptr) {
            // Read before the element that holds it is deleted.
            hxSearchElement* next = list->next;
            delete list->pak;
            delete list->folder;
            delete list;
            list = next;
        }
    }
    searchPaths = nullptr;
    addonPaks = nullptr;
}

// With reloading set, the pending checksums are kept for the BuildSearchPath that follows; a final
// shutdown discards them.
void hxFileSystemLocal::Shutdown(bool reloading) {
    gameFolder = "";
    // The pure list only points at paks owned by the search elements, so it is emptied before
    // FreeSearchPath deletes them.
    pureList.Clear();
    if (!reloading) {
        restartChecksums.Clear();
        addonChecksums.Clear();
    }
    loadedFileFromFolder = false;
    gameLibraryChecksum = 0;
    gamePakChecksum = 0;
    ClearFolderCache();
    FreeSearchPath();
    // The command system may be absent at this point, in which case there is nothing to
    // unregister.
    if (cmdSystem != nullptr) {
        cmdSystem->RemoveCommand("dir");
        cmdSystem->RemoveCommand("dirtree");
        cmdSystem->RemoveCommand("path");
        cmdSystem->RemoveCommand("touchFile");
        cmdSystem->RemoveCommand("touchFileList");
    }
    mapDict.Clear();
    gamePakReferences.Clear();
    hasGamePakReferences = false;
    printedGamePakReferences.SetEmpty();
}

// The new file is empty and in write mode. No pointer to it is kept here, so the receiver has to
// delete it.
hxFile_Memory* hxFileSystemLocal::CreateMemoryFile() { return new hxFile_Memory; }

// Comes without a stream and with mode 0: the caller must open the handle and fill the public
// fields before using it.
hxFile_Permanent* hxFileSystemLocal::CreatePermanentFile() { return new hxFile_Permanent; }

