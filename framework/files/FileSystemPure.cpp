// Pure pak lists: the server's list from the paks it read, the client's comparison with it and
// the checksums a restart must bring into the server's order.
#include "framework/files/FileSystemLocal.h"

#include "baselib/Lib.h"
#include "framework/console/CVar.h"
#include "framework/Common.h"
#include "framework/files/FileSystemOS.h"

// Rebuilds the list in search order, which is the order the other side is compared against. Exempt
// paks are left out, and those marked PURITY_IF_REFERENCED enter only once a read has set their
// referenced flag. The result therefore depends on what was loaded before the call.
void hxFileSystemLocal::BuildPureList() {
    pureList.Clear();
    for (hxSearchElement* e = searchPaths; e != nullptr; e = e->next) {
        if (e->pak == nullptr) continue;
        const int purity = PakPurity(e->pak);
        if (purity == PURITY_EXEMPT) continue;
        if (purity == PURITY_IF_REFERENCED && !e->pak->referenced) continue;
        pureList.Append(e->pak);
        // Reaching the limit is already an error, because one place is needed for the zero that
        // ends a checksum array. At most FS_MAX_PURE_PAKS - 1 paks are usable.
        if (pureList.Num() >= FS_MAX_PURE_PAKS) {
            hxLib::commonService->FatalError("MAX_PURE_PAKS ( %d ) exceeded\n", FS_MAX_PURE_PAKS);
            return;
        }
    }
    if (fs_debug.IntegerValue()) {
        hxStr list;
        for (int i = 0; i < pureList.Num(); i++) {
            list.AppendText(FormatTemp("%x ", static_cast<unsigned>(pureList[i]->checksum)));
        }
        hxLib::commonService->Printf("set pure list - %d paks ( %s)\n", pureList.Num(), list.Text());
    }
}

// Clears the flags that OpenFileReadSearch sets. A pureList already built is untouched; the next
// BuildPureList sees only the paks referenced since this call.
void hxFileSystemLocal::ForgetReferencedPaks() {
    for (hxSearchElement* list : {searchPaths, addonPaks})
        for (hxSearchElement* e = list; e != nullptr; e = e->next)
            if (e->pak != nullptr) e->pak->referenced = false;
}

// checksums needs room for FS_MAX_PURE_PAKS values including the closing zero, and an empty list
// yields just that zero. A negative osNumber writes a single value to gamePakChecksums, while any
// other writes FS_MAX_GAMEPAK_CHECKSUMS of them, with numbers past the end using the last row.
void hxFileSystemLocal::GetPureListChecksums(int32_t checksums[], int osNumber, int32_t gamePakChecksums[]) {
    int i = 0;
    for (; i < pureList.Num() && i < FS_MAX_PURE_PAKS - 1; i++) checksums[i] = pureList[i]->checksum;
    checksums[i] = 0;
    if (osNumber < 0) {
        gamePakChecksums[0] = gamePakChecksum;
        return;
    }
    if (osNumber >= FS_MAX_GAME_OS) osNumber = FS_MAX_GAME_OS - 1;
    for (int j = 0; j < FS_MAX_GAMEPAK_CHECKSUMS; j++) gamePakChecksums[j] = gamePakForOS[osNumber][j];
}

// Compares the server's zero-terminated list with the local one, then checks the game code pak.
// PURE_REPLY_OK means both agree, RESTART that the paks are here but not loaded in that form,
// MISSING that some must be obtained first, and NO_CODE that no usable game code was found.
// missingChecksums needs room for FS_MAX_PURE_PAKS values. The call can change pureList and
// gamePakChecksum even when the reply is not OK.
int hxFileSystemLocal::SetPureServerChecksums(const int32_t pureChecksums[], const int32_t gamePakChecksums[],
                                              int32_t missingChecksums[], int32_t* missingGamePakChecksum,
                                              int32_t* chosenGamePakChecksum) {
    hxCommon* common = hxLib::commonService;
    const bool debug = fs_debug.IntegerValue() != 0;
    const hxStr moduleName = FS_OSModuleFileName("game");
    const int moduleHash = FS_HashPath(moduleName.Text());
    int missing = 0;
    missingChecksums[0] = 0;
    *missingGamePakChecksum = 0;
    *chosenGamePakChecksum = gamePakChecksum;

    // An empty server list means no pure restrictions, so the local list is dropped and the game
    // pak is not checked.
    if (pureChecksums[0] == 0) {
        ClearPureList();
        return PURE_REPLY_OK;
    }
    if (pureList.Num() == 0) BuildPureList();

    bool success = true;
    // The index i walks the server's list and j the local one. Paks may be inserted only ahead of
    // the first match. With local B, C and server A, B, C, pak A goes in at 0 and the rest match.
    // With server B, A, C, the match on B ends prepending, so A calls for a restart.
    bool canPrepend = true;
    int j = 0;
    for (int i = 0; i < FS_MAX_PURE_PAKS && pureChecksums[i] != 0; i++) {
        const int32_t checksum = pureChecksums[i];
        if (j < pureList.Num() && pureList[j]->checksum == checksum) {
            canPrepend = false;
            j++;
            continue;
        }
        hxPak* pak = FindPakByChecksum(checksum);
        bool onAddonList = false;
        if (pak == nullptr) {
            pak = FindAddonPakByChecksum(checksum);
            onAddonList = pak != nullptr;
        }
        if (pak == nullptr) {
            // The loop carries on after a missing pak so that one reply names them all. The bound
            // keeps the last place for the closing zero.
            if (missing < FS_MAX_PURE_PAKS - 1) {
                missingChecksums[missing++] = checksum;
                missingChecksums[missing] = 0;
            }
            success = false;
            if (debug) common->Printf("checksum not found - 0x%x\n", static_cast<unsigned>(checksum));
            continue;
        }
        // An addon that was not searched at startup can't be brought in while running. Like a new
        // download below, it forces a restart but still goes on to the insertion, which keeps j in
        // step with the server's list for the paks that follow.
        if (onAddonList && !pak->addonSearched) {
            success = false;
            if (debug) {
                common->Printf("pak %s checksumed 0x%x is on addon list. Restart required.\n", pak->osPath.Text(),
                               static_cast<unsigned>(checksum));
            }
        }
        if (pak->isNew) {
            success = false;
            if (debug) {
                common->Printf("pak %s checksumed 0x%x is a newly downloaded file. Restart required.\n",
                               pak->osPath.Text(), static_cast<unsigned>(checksum));
            }
        }
        if (canPrepend) {
            if (debug) {
                common->Printf("prepend pak %s checksumed 0x%x at index %d\n", pak->osPath.Text(),
                               static_cast<unsigned>(checksum), j);
            }
            pureList.Insert(pak, j);
            j++;
            continue;
        }
        success = false;
        if (debug) {
            const int at = pureList.FindIndex(pak);
            if (at >= 0) {
                common->Printf("pak %s checksumed 0x%x is in the pure list at wrong index. Current index is %d, "
                               "found at %d\n",
                               pak->osPath.Text(), static_cast<unsigned>(checksum), j, at);
            } else {
                common->Printf("pak %s checksumed 0x%x can't be added to pure list because of search order\n",
                               pak->osPath.Text(), static_cast<unsigned>(checksum));
            }
        }
    }
    // Local paks left over are ones the server doesn't list: local A, B, C against server A, B
    // stops with j at 2, and C makes a restart necessary.
    for (; j < pureList.Num(); j++) {
        success = false;
        if (debug) {
            common->Printf("pak %s checksumed 0x%x is an extra reference at the end of local pure list\n",
                           pureList[j]->osPath.Text(), static_cast<unsigned>(pureList[j]->checksum));
        }
    }

    // The first value doubles as a code: -1 turns the check off and 0 means the server names no
    // game pak, which is answered before missing paks are even considered.
    if (gamePakChecksums[0] == -1) {
        if (debug) common->Printf("skipping gamecode pak check\n");
    } else if (gamePakChecksums[0] == 0) {
        return PURE_REPLY_NO_CODE;
    } else {
        bool matches = false;
        for (int i = 0; i < FS_MAX_GAMEPAK_CHECKSUMS && gamePakChecksums[i] != 0; i++) {
            if (gamePakChecksums[i] == gamePakChecksum) matches = true;
        }
        if (!matches) {
            hxPak* chosen = nullptr;
            // Takes the first of the server's game paks that is on the local search path, so the
            // server's order decides between several. If none is, the first checksum is reported
            // as the missing one.
            for (int i = 0; i < FS_MAX_GAMEPAK_CHECKSUMS && gamePakChecksums[i] != 0 && chosen == nullptr; i++) {
                chosen = FindPakByChecksum(gamePakChecksums[i]);
            }
            if (chosen == nullptr) {
                if (debug) {
                    common->Printf("missing the game code pak ( 0x%x )\n", static_cast<unsigned>(gamePakChecksums[0]));
                }
                *missingGamePakChecksum = gamePakChecksums[0];
                return PURE_REPLY_MISSING;
            }
            *chosenGamePakChecksum = chosen->checksum;
            // Other missing paks come before the switch of game pak, so gamePakChecksum stays
            // unchanged until a call finds them all. The chosen checksum has already been passed
            // back.
            if (missing > 0) return PURE_REPLY_MISSING;
            // Having the pak is not enough: it must contain the module file for this system. Only
            // then is it adopted, and a restart is needed to load it.
            if (chosen->Find(moduleName.Text(), moduleHash) != nullptr) {
                gamePakChecksum = chosen->checksum;
                return PURE_REPLY_RESTART;
            }
            common->DeveloperWarning("game pak is misconfigured. server claims pak '%s' ( 0x%x ) has gamecode for us, "
                                     "but '%s' is not in the pak\n",
                                     chosen->osPath.Text(), static_cast<unsigned>(chosen->checksum), moduleName.Text());
            return PURE_REPLY_NO_CODE;
        }
    }

    if (missing > 0) return PURE_REPLY_MISSING;
    // Files read from folders before the restrictions applied may differ from the server's, so
    // even a perfect match of paks needs a restart to load them again.
    if (loadedFileFromFolder) {
        success = false;
        if (debug) common->Printf("SetPureServerChecksums: there are files loaded from dir\n");
    }
    return success ? PURE_REPLY_OK : PURE_REPLY_RESTART;
}

// Stores the server's checksums in its order for the restart to use. Each pak must be present by
// now: an unknown checksum is fatal and leaves the list partly filled, with restartGamePakChecksum
// unchanged. While restartChecksums is not empty, OpenFileReadSearch also treats a restricted file
// loaded from a folder as fatal.
void hxFileSystemLocal::SetRestartChecksums(const int32_t pureChecksums[], int32_t gamePakChecksumToUse) {
    restartChecksums.Clear();
    for (int i = 0; i < FS_MAX_PURE_PAKS && pureChecksums[i] != 0; i++) {
        const int32_t checksum = pureChecksums[i];
        hxPak* pak = FindPakByChecksum(checksum);
        if (pak == nullptr) pak = FindAddonPakByChecksum(checksum);
        if (pak == nullptr) {
            hxLib::commonService->FatalError("SetRestartChecksums failed: no pak for checksum 0x%x\n",
                                             static_cast<unsigned>(checksum));
            return;
        }
        // An addon must be searched again after the restart.
        if (pak->addon && addonChecksums.FindIndex(checksum) < 0) addonChecksums.Append(checksum);
        restartChecksums.Append(checksum);
    }
    restartGamePakChecksum = gamePakChecksumToUse;
}

// An empty list is what switches pure mode off: reads then skip their checks, and the next
// SetPureServerChecksums with a server list builds a new one.
void hxFileSystemLocal::ClearPureList() {
    hxLib::commonService->DeveloperPrintf("Cleared pure server lock\n");
    pureList.Clear();
}
