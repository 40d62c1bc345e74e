// The file system's game-code paks: the table of game pak checksums per operating system, the
// game module's lookup, the answers about downloadable paks and the pak state of network demos.
// The module is only ever loaded from the program's own folder; game-code paks are checksummed
// for the pure protocol but never extracted.
#include "framework/files/FileSystemLocal.h"

#include "baselib/Lib.h"
#include "framework/console/CVar.h"
#include "framework/console/CVarSystem.h"
#include "framework/Common.h"
#include "framework/files/FileSystemOS.h"
#include "framework/files/GameCodeReaders.h"

#include <cstring>

namespace {

// Finds the paks that carry game code and records their checksums in gamePakForOS, a table with
// one row per operating system and row 0 for the local one. UpdateGamePakChecksums rebuilds that
// table from the search path and then adds the checksums held in gamePakReferences, so it runs
// again when a new reference list arrives and before demo state is written or matched. The same
// walk sets codeFlag on the paks, which the download answers read later. Outside pure mode FindDLL
// picks the current gamePakChecksum, and the table check and demo playback compare against it.
hxCommon* Common() { return hxLib::commonService; }

int FsDebug() { return hxFileSystemLocal::fs_debug.IntegerValue(); }

// A pak with an entry of this name counts as a code pak, and the entry's text lists the ids of the
// operating systems it serves.
const char kBinaryConf[] = "binary.conf";
// A list of a few numbers; what lies past this is not read.
constexpr int kMaxBinaryConf = 64 * 1024;

// True when a zero-terminated checksum list holds the checksum.
bool ListHolds(const int32_t* list, int capacity, int32_t checksum) {
    // The first zero ends the list, so a checksum stored behind an empty place would not be seen.
    // UpdateGamePakChecksums fills the lowest free place, which keeps the rows without gaps. A
    // full row has no zero, and there the capacity ends the scan.
    for (int i = 0; i < capacity && list[i] != 0; i++) {
        if (list[i] == checksum) return true;
    }
    return false;
}

}  // namespace

// =============================================================================================
// Game-code paks
// =============================================================================================

bool hxFileSystemLocal::UpdateGamePakChecksums() {
    // The table is rebuilt from nothing, so a pak that has left the search path leaves no checksum
    // behind. On an early return of false it still holds what the walk found, but without the
    // reference checksums.
    std::memset(gamePakForOS, 0, sizeof(gamePakForOS));
    const int hash = FS_HashPath(kBinaryConf);
    for (hxSearchElement* e = searchPaths; e != nullptr; e = e->next) {
        hxPak* pak = e->pak;
        if (pak == nullptr) continue;
        // The flag is settled before the entry is opened, so a pak whose list cannot be read still
        // counts as code. CheckDownloadablePak reports this flag, and its answer is as fresh as
        // the last run of this walk.
        pak->codeFlag = PAK_CODE_NO;
        const hxPakEntry* entry = pak->Find(kBinaryConf, hash);
        if (entry == nullptr) continue;
        pak->codeFlag = PAK_CODE_YES;
        hxFile* file = OpenPakEntry(pak, entry, kBinaryConf);
        if (file == nullptr) continue;
        // Read as it comes rather than by the size the pak claims, which could be anything.
        hxStr text;
        char chunk[4096];
        // The limit is tested before each read. Full chunks stop at exactly 16 * 4096 = 65536
        // bytes; after short reads the text can end at most 4095 bytes past it, as in 65535 + 4096
        // = 69631.
        for (int got; text.Length() < kMaxBinaryConf && (got = file->Read(chunk, sizeof(chunk))) > 0;) {
            text.AppendCounted(chunk, got);
        }
        // Copied while the file is open, because the debug print below comes after CloseFile.
        const hxStr fullPath = file->GetFullPath();
        CloseFile(file);

        hxList<int32_t> osIds;
        FS_ParseBinaryConf(text.Text(), text.Length(), osIds);
        for (int i = 0; i < osIds.Num(); i++) {
            const int os = osIds[i];
            // The first pak in search order that names an id keeps place 0 of that row. If one pak
            // lists 0 and 2 and a later one lists 0 and 1, rows 0 and 2 hold the first checksum
            // and row 1 the second.
            if (gamePakForOS[os][0] != 0) continue;
            gamePakForOS[os][0] = pak->checksum;
            if (FsDebug()) {
                Common()->Printf("Adding game pak checksum for OS %d: %s 0x%x\n", os, fullPath.Text(),
                                 static_cast<uint32_t>(pak->checksum));
            }
        }
    }

    if (gamePakForOS[0][0] == 0) {
        Common()->DeveloperWarning("No game code pak reference found for the local OS");
        return false;
    }
    // Unless the cvar permits mods, the pak found for the local system must be the one already in
    // use, so gamePakChecksum has to be settled before this call for the check to pass.
    if (!hxLib::cvarService->GetCVarBool("net_serverAllowServerMod") && gamePakChecksum != gamePakForOS[0][0]) {
        Common()->DeveloperWarning("The current game code doesn't match pak files (net_serverAllowServerMod is off)");
        return false;
    }

    hxPak* gamePak = FindPakByChecksum(gamePakForOS[0][0]);
    if (gamePak == nullptr) {
        Common()->Error("hxFileSystemLocal::UpdateGamePakChecksums: unexpected NULL from GetPackForChecksum %X",
                        static_cast<uint32_t>(gamePakForOS[0][0]));
        return false;
    }
    // References are filed by mod folder, not by pak. With a base of /games, a game pak at
    // /games/mymod/code.pk4 gives the folder /games/mymod and the key mymod, which is matched
    // without regard to case.
    hxStr folder = gamePak->osPath;
    const int slash = folder.FindLast('/');
    if (slash >= 0) folder = folder.Prefix(slash);
    char key[FS_MAX_DOWNLOAD_PATH];
    RelativeDownloadPathForPakFile(folder.Text(), key);
    for (int r = 0; r < gamePakReferences.Num(); r++) {
        const hxGamePakReference& reference = gamePakReferences[r];
        if (reference.name.CompareNoCase(key) != 0) continue;
        for (int os = 0; os < FS_MAX_GAME_OS; os++) {
            for (int place = 0; place < FS_MAX_GAMEPAK_CHECKSUMS; place++) {
                const int32_t checksum = reference.checksums[os][place];
                // Zero marks an unused place, and a checksum already in the row is skipped so that
                // it does not take up a second one.
                if (checksum == 0 || ListHolds(gamePakForOS[os], FS_MAX_GAMEPAK_CHECKSUMS, checksum)) continue;
                // The lowest free place is used, which puts references behind the checksum found
                // in the local paks. When the row is already full the loop ends without storing
                // the value.
                for (int free = 0; free < FS_MAX_GAMEPAK_CHECKSUMS; free++) {
                    if (gamePakForOS[os][free] == 0) {
                        gamePakForOS[os][free] = checksum;
                        break;
                    }
                }
            }
        }
    }
    return true;
}

// Empties the table alone; the paks' codeFlag and the reference list stay as they are.
void hxFileSystemLocal::ResetGamePakRecords() { std::memset(gamePakForOS, 0, sizeof(gamePakForOS)); }

// Bit n is set when row n holds a checksum, so rows 0 and 2 give 1 | 4 = 5. An empty table gives
// -1, which has all bits set, and not 0.
int hxFileSystemLocal::GetGamePakOSMask() {
    int mask = 0;
    for (int os = 0; os < FS_MAX_GAME_OS; os++) {
        for (int place = 0; place < FS_MAX_GAMEPAK_CHECKSUMS; place++) {
            if (gamePakForOS[os][place] != 0) {
                mask |= 1 << os;
                break;
            }
        }
    }
    return mask != 0 ? mask : -1;
}

// The module comes only from the program's own folder: a module inside a pak (which may have been
// downloaded) is never extracted or loaded, and none is looked for in the game folders either,
// since downloads and the save path land there and code from them would run unchecked. A code pak holding a byte-identical copy still names
// the game pak for the pure protocol.
void hxFileSystemLocal::FindDLL(const char* baseName, char* dllPath, bool updateChecksums) {
    const hxStr moduleName = FS_OSModuleFileName(baseName);
    hxStr programFolder = FS_OSExecutablePath();
    const int slash = programFolder.FindLast('/');
    // A program path without a slash falls back to the current folder.
    programFolder = slash >= 0 ? programFolder.Prefix(slash) : hxStr(".");
    const hxStr osPath = programFolder + "/" + moduleName;

    // Pure mode needs both a pure list and a game pak other than -1. In that state gamePakChecksum
    // is a demand to be met, so the code below leaves it alone.
    const bool pure = gamePakChecksum != -1 && pureList.Num() > 0;
    const int32_t requiredGamePak = gamePakChecksum;
    hxFile* file = OpenExplicitFileRead(osPath.Text());
    // A path cut to fit the output could name another file: such a module is not found.
    if (file != nullptr && std::strlen(file->GetFullPath()) >= static_cast<size_t>(FS_MAX_DLL_PATH)) {
        Common()->Warning("FindDLL: the path of '%s' is longer than %d characters", osPath.Text(),
                          FS_MAX_DLL_PATH - 1);
        CloseFile(file);
        file = nullptr;
    }
    // A lookup outside pure mode that does not update checksums skips this work and leaves both
    // recorded checksums as they were.
    if (file != nullptr && (updateChecksums || pure)) {
        const int32_t libraryChecksum = static_cast<int32_t>(GetFileChecksum(file));
        hxPak* codePak = FindPakWithFileChecksum(moduleName.Text(), libraryChecksum, false);
        if (pure) {
            // The pure server names the game pak; the module stays the program's own.
            if (codePak == nullptr || codePak->checksum != requiredGamePak) {
                Common()->DeveloperWarning("FindDLL in pure mode: game pak 0x%x holds no copy of '%s'",
                                           static_cast<uint32_t>(requiredGamePak), osPath.Text());
            }
            // Another library looked up (a tool's) must not stand in for the game module's.
            if (updateChecksums) gameLibraryChecksum = libraryChecksum;
        } else {
            // Reached only with updateChecksums set, because pure is false here. A module without
            // an identical copy in a pak records 0 as its game pak.
            gameLibraryChecksum = libraryChecksum;
            gamePakChecksum = codePak != nullptr ? codePak->checksum : 0;
        }
    } else if (file == nullptr && updateChecksums && !pure) {
        // Outside pure mode a missing module clears both values, so those of an earlier module do
        // not linger. In pure mode they are kept.
        gameLibraryChecksum = 0;
        gamePakChecksum = 0;
    }

    // An empty dllPath tells the caller that no module was found. The buffer must hold
    // FS_MAX_DLL_PATH bytes; the length test above has already dropped a path that would not fit
    // with its terminator.
    if (file != nullptr) {
        hxStr::Copynz(dllPath, file->GetFullPath(), FS_MAX_DLL_PATH);
        CloseFile(file);
    } else {
        dllPath[0] = '\0';
    }
}

// Returns the first pak in search order whose file of this name has the wanted checksum, or null.
// A file of the same name with other contents does not end the search. FindDLL passes false for
// markReferenced, so its lookup does not mark the pak as used.
hxPak* hxFileSystemLocal::FindPakWithFileChecksum(const char* relativePath, int32_t checksum, bool markReferenced) {
    const int hash = FS_HashPath(relativePath);
    for (hxSearchElement* e = searchPaths; e != nullptr; e = e->next) {
        hxPak* pak = e->pak;
        if (pak == nullptr) continue;
        // Different names can share a bucket, so the name is compared before the entry is opened
        // and checksummed.
        for (const hxPakEntry* entry = pak->buckets[hash]; entry != nullptr; entry = entry->next) {
            if (FS_PathsDiffer(entry->name.Text(), relativePath)) continue;
            hxFile* file = OpenPakEntry(pak, entry, relativePath);
            if (file == nullptr) continue;
            const int32_t fileChecksum = static_cast<int32_t>(GetFileChecksum(file));
            CloseFile(file);
            if (fileChecksum == checksum) {
                if (FsDebug()) {
                    Common()->Printf("found '%s' with checksum 0x%x in pak '%s'\n", relativePath,
                                     static_cast<uint32_t>(checksum), pak->osPath.Text());
                }
                if (markReferenced) pak->referenced = true;
                return pak;
            }
            if (FsDebug()) {
                Common()->Printf("'%s' in pak '%s' has != checksum %x\n", relativePath, pak->osPath.Text(),
                                 static_cast<uint32_t>(fileChecksum));
            }
        }
    }
    if (FsDebug()) {
        Common()->Printf("no pak file found for '%s' checksumed %x\n", relativePath, static_cast<uint32_t>(checksum));
    }
    return nullptr;
}

// The message is read into local variables first, so a failed read cannot leave the member list
// half filled. All three ways out call UpdateGamePakChecksums, because the table is built from
// this list and would otherwise keep checksums from the old one.
void hxFileSystemLocal::ReadGamePakReferences(hxBitMsg& msg) {
    hxStr lines;
    hxList<hxGamePakReference> references;
    if (!FS_ReadGamePakReferenceList(msg, references, lines)) {
        // A list cut short is dropped whole, and the table no longer holds what came before.
        gamePakReferences.Clear();
        hasGamePakReferences = false;
        printedGamePakReferences.SetEmpty();
        Common()->Warning("ReadGamePakReferences: the game pak list runs past the end of the message");
        UpdateGamePakChecksums();
        return;
    }
    gamePakReferences = references;
    hasGamePakReferences = true;
    // This comparison only decides whether the list is printed. The failure path above empties the
    // stored text, so a list that follows a damaged one is shown again.
    if (printedGamePakReferences == lines) {
        Common()->DeveloperPrintf("game pak list from the master server unchanged\n");
        UpdateGamePakChecksums();
        return;
    }
    printedGamePakReferences = lines;
    // One print per value: the whole list could be longer than one print holds.
    for (const char* line = lines.Text(); *line != '\0';) {
        const char* end = std::strchr(line, '\n');
        // The length takes in the newline, so the step below lands on the next value: "a\nbc" is
        // printed as 2 characters and then 2 more. A last line without a newline runs to the
        // terminator, which ends the loop.
        const int length = end != nullptr ? static_cast<int>(end - line) + 1 : static_cast<int>(std::strlen(line));
        Common()->Printf("%.*s", length, line);
        line += length;
    }
    UpdateGamePakChecksums();
}

// =============================================================================================
// Download queries
// =============================================================================================

bool hxFileSystemLocal::RelativeDownloadPathForPakFile(const char* pakOSPath, char* relativePath) {
    // The bases are tried in this order and the first that contains the pak decides. With a base
    // of /hx, the path /hx/base/a.pk4 becomes base/a.pk4, while /hx2/a.pk4 is passed over because
    // a 2 and not a separator follows the prefix.
    static const char* const bases[] = {"fs_savepath", "fs_devpath", "fs_basepath", "fs_cdpath"};
    const int pakLength = static_cast<int>(std::strlen(pakOSPath));
    for (const char* base : bases) {
        const char* value = hxLib::cvarService->GetCVarString(base);
        // An unset base has length 0 and is skipped. So is a base with nothing but a separator
        // after it: for /hx and /hx/ the test is 3 + 1 >= 4.
        const int length = static_cast<int>(std::strlen(value));
        // The base must be followed by a separator and something after it.
        if (length == 0 || length + 1 >= pakLength || hxStr::CompareNoCaseLimited(value, pakOSPath, length) != 0 ||
            (pakOSPath[length] != '/' && pakOSPath[length] != '\\')) {
            continue;
        }
        hxStr::Copynz(relativePath, pakOSPath + length + 1, FS_MAX_DOWNLOAD_PATH);
        return true;
    }
    Common()->DeveloperWarning("hxFileSystem::RelativeDownloadPathForPakFile: failed to extract relative path for %s",
                               pakOSPath);
    // The output is written on failure too, so a caller that ignores the result still finds a
    // terminated string.
    relativePath[0] = '\0';
    return false;
}

// Callers must look at the result before isGamePak, which is left untouched when the pak is null
// or refused. It may be null when the caller does not need the answer.
bool hxFileSystemLocal::CheckDownloadablePak(hxPak* pak, bool* isGamePak) {
    if (pak == nullptr) return false;
    const int slash = pak->osPath.FindLast('/');
    // For /x/a.pk4 the last slash is at 2 and the name starts at 3; without a slash the whole path
    // is the name. The prefix test that follows is case-sensitive.
    const char* fileName = pak->osPath.Text() + (slash >= 0 ? slash + 1 : 0);
    if (std::strncmp(fileName, "pak", 3) == 0) {
        Common()->DeveloperPrintf("%s is not a donwloadable pak\n", pak->osPath.Text());
        // An operator who put an addon in such a pak learns why its clients cannot get it.
        if (!pak->downloadRefusalShown) {
            // The flag lives on the pak, so the warning appears once for it however often clients
            // ask.
            pak->downloadRefusalShown = true;
            Common()->Printf("WARNING: %s is never offered for download: paks whose names begin with \"pak\" "
                             "are the game's own, which every client must have\n",
                             pak->osPath.Text());
        }
        return false;
    }
    if (isGamePak != nullptr) *isGamePak = pak->codeFlag == PAK_CODE_YES;
    return true;
}

// A return of 0 means that no pak matched or that the match was refused, and osPath is then left
// untouched.
int hxFileSystemLocal::GetDownloadPakByName(const char* name, char* osPath, bool* isGamePak) {
    const int nameLength = static_cast<int>(std::strlen(name));
    hxPak* found = nullptr;
    for (hxSearchElement* e = searchPaths; e != nullptr; e = e->next) {
        hxPak* pak = e->pak;
        if (pak == nullptr || nameLength == 0) continue;
        const int length = pak->osPath.Length();
        if (length <= nameLength) continue;
        const char* tail = pak->osPath.Text() + length - nameLength;
        // The name has to start at a folder boundary: a.pk4 fits /x/a.pk4 but not /x/ba.pk4. The
        // length test above makes sure that tail[-1] exists. The loop runs on after a match, so
        // the last matching pak in search order is the one returned.
        if (std::strcmp(tail, name) == 0 && tail[-1] == '/') found = pak;
    }
    if (!CheckDownloadablePak(found, isGamePak)) return 0;
    hxStr::Copynz(osPath, found->osPath.Text(), FS_MAX_DOWNLOAD_PATH);
    return found->length;
}

// Does not apply the download rules, so unlike ValidateDownloadPakForChecksum it also answers for
// paks that are not offered. An unknown checksum leaves relativePath untouched, while a pak
// outside the bases empties it.
int hxFileSystemLocal::GetPakLengthForChecksum(int32_t checksum, char* relativePath) {
    hxPak* pak = FindPakByChecksum(checksum);
    if (pak == nullptr) return 0;
    return RelativeDownloadPathForPakFile(pak->osPath.Text(), relativePath) ? pak->length : 0;
}

int hxFileSystemLocal::ValidateDownloadPakForChecksum(int32_t checksum, char* relativePath, bool isGamePak) {
    hxPak* pak = FindPakByChecksum(checksum);
    bool code = false;
    if (!CheckDownloadablePak(pak, &code)) return 0;
    // A code pak asked for as an ordinary pak is refused, and so is the reverse. The flag comes
    // from UpdateGamePakChecksums, which must have run since the pak was added for the comparison
    // to mean anything.
    if (code != isGamePak) {
        Common()->DeveloperPrintf("%s binary flag mismatch\n", pak->osPath.Text());
        return 0;
    }
    return RelativeDownloadPathForPakFile(pak->osPath.Text(), relativePath) ? pak->length : 0;
}

// =============================================================================================
// Demo pak state
// =============================================================================================

void hxFileSystemLocal::WriteDemoPakState(hxFile* file) {
    // The order of these writes is the record's format, and the reader depends on it. A pak count
    // of 0 ends the record and marks a demo made without pure paks.
    file->WriteString(hxLib::cvarService->GetCVarString("fs_game_base"));
    file->WriteString(hxLib::cvarService->GetCVarString("fs_game"));
    file->WriteInt(pureList.Num());
    if (pureList.Num() == 0) return;
    for (int i = 0; i < pureList.Num(); i++) {
        char path[FS_MAX_DOWNLOAD_PATH];
        // A pak outside the bases is recorded under its OS path. Playback matches paks by checksum
        // and uses the names only in its messages.
        if (!RelativeDownloadPathForPakFile(pureList[i]->osPath.Text(), path)) {
            hxStr::Copynz(path, pureList[i]->osPath.Text(), sizeof(path));
        }
        file->WriteString(path);
        file->WriteInt(pureList[i]->checksum);
    }
    // Brings the table up to date with the search path before it is stored. A false result does
    // not stop the recording; the rows are written as far as they were filled.
    UpdateGamePakChecksums();
    file->WriteInt(0);   // the recording OS: this build's own row
    for (int os = 0; os < FS_MAX_GAME_OS; os++) {
        for (int place = 0; place < FS_MAX_GAMEPAK_CHECKSUMS; place++) {
            const int32_t checksum = gamePakForOS[os][place];
            // Empty places are written as well, so the table has a fixed number of pairs and a
            // pair's row and place follow from its position.
            if (checksum == 0) {
                file->WriteString("");
                file->WriteInt(0);
                continue;
            }
            hxPak* pak = FindPakByChecksum(checksum);
            file->WriteString(pak != nullptr ? pak->osPath.Text() : "");
            file->WriteInt(checksum);
        }
    }
}

// Returns 1 when playback can go on, 0 when it must not, and -1 when the engine has to be reloaded
// first. The mod settings are compared before the paks, because a mismatch there leads to a reload
// that takes the recorded checksums along.
int hxFileSystemLocal::ReadDemoPakState(hxFile* file) {
    hxCommon* common = Common();
    hxCVarSystem* cvars = hxLib::cvarService;
    hxDemoPakState demo;
    if (!FS_ReadDemoPakStateRecord(file, demo)) {
        common->Warning("ReadDemoPakState: the demo's pak state is damaged or cut short");
        return 0;
    }

    common->DeveloperPrintf("fs_game_base: '%s'\n", demo.gameBase.Text());
    common->DeveloperPrintf("fs_game: '%s'\n", demo.game.Text());
    // Filled with zeros so that the places behind the recorded checksums read as unused.
    int32_t pureChecksums[FS_MAX_PURE_PAKS] = {};
    if (demo.pakCount != 0) {
        for (int i = 0; i < demo.pakNames.Num(); i++) {
            common->DeveloperPrintf("pak '%s' 0x%x\n", demo.pakNames[i].Text(),
                                    static_cast<uint32_t>(demo.pakChecksums[i]));
            pureChecksums[i] = demo.pakChecksums[i];
        }
        common->DeveloperPrintf("record on an OS id: %d, local playback on OS id %d\n", demo.recordOS, 0);
        for (int os = 0; os < FS_MAX_GAME_OS; os++) {
            for (int place = 0; place < FS_MAX_GAMEPAK_CHECKSUMS; place++) {
                if (demo.gamePakChecksums[os][place] != 0) {
                    common->DeveloperPrintf("game pak OS %d: '%s' 0x%x\n", os, demo.gamePakNames[os][place].Text(),
                                            static_cast<uint32_t>(demo.gamePakChecksums[os][place]));
                }
            }
        }
    } else {
        common->DeveloperPrintf("demo wasn't recorded in pure mode\n");
    }

    // With 0 a mismatch is reported and playback goes on. With 1 the game pak now in use is also
    // compared with the recorded one, and a value such as 2 skips that comparison.
    const int enforce = cvars->GetCVarInteger("demo_enforceFS");
    const hxStr currentBase = cvars->GetCVarString("fs_game_base");
    const hxStr currentGame = cvars->GetCVarString("fs_game");
    if (demo.gameBase.CompareNoCase(currentBase.Text()) != 0 || demo.game.CompareNoCase(currentGame.Text()) != 0) {
        common->DeveloperWarning(
            "fs_game_base '%s' or fs_game '%s' are not matching the current configuration ( '%s' '%s' )",
            demo.gameBase.Text(), demo.game.Text(), currentBase.Text(), currentGame.Text());
        if (enforce != 0) {
            common->Printf("demo_enforceFS is enabled, need to reload engine before demo playback\n");
            cvars->SetCVarString("fs_game_base", demo.gameBase.Text());
            cvars->SetCVarString("fs_game", demo.game.Text());
            if (demo.pakCount != 0) {
                // Place 0 of row 0 is the local system's game pak. If the demo has none, the one
                // in use now is carried into the restart.
                int32_t gamePak = demo.gamePakChecksums[0][0];
                if (gamePak == 0) {
                    common->DeveloperWarning("no game pak for this OS was present at recording");
                    gamePak = gamePakChecksum;
                }
                SetRestartChecksums(pureChecksums, gamePak);
            }
            return -1;
        }
        common->Printf("demo_enforceFS is off, demo might crash or generally not playback correctly\n");
    }

    if (demo.pakCount == 0) return 1;
    if (enforce == 0) {
        common->Printf("demo_enforceFS is off. Won't attempt to setup pure paks. Demo might crash or generally "
                       "not playback correctly\n");
        return 1;
    }

    UpdateGamePakChecksums();
    int32_t codeList[FS_MAX_GAMEPAK_CHECKSUMS];
    // Copied because place 0 may be replaced below, while the demo keeps its recorded row.
    std::memcpy(codeList, demo.gamePakChecksums[0], sizeof(codeList));
    if (enforce == 1 && gamePakChecksum != codeList[0]) {
        common->DeveloperWarning(
            "demo was recorded with game pak 0x%x, which does not match current game pak 0x%x. set demo_enforceFS "
            "to 2 to attempt to match the game pak",
            static_cast<uint32_t>(codeList[0]), static_cast<uint32_t>(gamePakChecksum));
        codeList[0] = -1;
    }

    int32_t missing[FS_MAX_PURE_PAKS] = {};
    int32_t missingGamePak = 0;
    int32_t chosenGamePak = 0;
    const int reply = SetPureServerChecksums(pureChecksums, codeList, missing, &missingGamePak, &chosenGamePak);
    switch (reply) {
        case PURE_REPLY_OK:
            return 1;
        case PURE_REPLY_RESTART:
            common->DeveloperWarning("a filesystem restart is needed to playback this demo");
            if (enforce != 0) {
                common->Printf("demo_enforceFS is enabled, need to reload engine before demo playback\n");
                // Uses the game pak reported by the call above and not codeList[0], which may have
                // been set to -1.
                SetRestartChecksums(pureChecksums, chosenGamePak);
                return -1;
            }
            common->Printf("demo_enforceFS is off, demo might crash or generally not playback correctly\n");
            return 1;
        case PURE_REPLY_MISSING: {
            hxStr names;
            int count = 0;
            for (int i = 0; i < FS_MAX_PURE_PAKS && missing[i] != 0; i++) {
                count++;
                // Names and checksums share an index in the demo, which turns a missing checksum
                // back into a readable name. One the demo does not list is shown by its number
                // alone.
                const int index = demo.pakChecksums.FindIndex(missing[i]);
                hxStr name;
                FormatToStr(name, "%s(0x%x) ", index >= 0 ? demo.pakNames[index].Text() : "",
                            static_cast<uint32_t>(missing[i]));
                names.AppendString(name);
            }
            common->Printf("missing %d assets pak files from initial demo recording: %s\n", count, names.Text());
            if (missingGamePak != 0) common->Printf("can't match the game code used to record this demo\n");
            if (enforce != 0) {
                common->Printf("demo_enforceFS is enabled, aborting playback\n");
                return 0;
            }
            common->Printf("demo_enforceFS is off, demo might crash or generally not playback correctly\n");
            return 1;
        }
        // An unknown reply is handled like missing game code, so with enforcement on it stops
        // playback.
        case PURE_REPLY_NO_CODE:
        default:
            common->DeveloperWarning("can't match the game code used to record this demo");
            if (enforce != 0) {
                common->Printf("demo_enforceFS is enabled, aborting playback\n");
                return 0;
            }
            common->Printf("demo_enforceFS is off, demo might crash or generally not playback correctly\n");
            return 1;
    }
}
