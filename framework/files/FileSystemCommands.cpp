// The file system's console commands and the asset log.
#include "framework/files/FileSystemLocal.h"

#include "baselib/Lib.h"
#include "baselib/containers/CmdArgs.h"
#include "baselib/text/Parser.h"
#include "baselib/text/Token.h"
#include "framework/console/CVar.h"
#include "framework/console/CmdSystem.h"
#include "framework/Common.h"
#include "framework/session/Session.h"

#include <cstdio>
#include <cstring>

namespace {

// Implements console commands that list folders, print the search path and touch files, and keeps
// the asset log. The commands do their work through the global fileSystemLocal; both listing
// commands share one helper, and touching a list runs the single-file helper on each name. The
// asset log is a separate matter: SetAssetLogName fixes the output name, WriteAssetLog saves the
// names gathered in recordedAssets and empties the list, and ClearAssetLog drops them unsaved. The
// name therefore has to be set before the log is written.
constexpr int kTouchListParserFlags = 0x180c;

// Argc counts the command itself, so 2 means a folder alone and 3 a folder with an extension.
void ListFolderCommand(const hxCmdArgs& args, bool recursive) {
    hxCommon* common = hxLib::commonService;
    if (args.Argc() < 2 || args.Argc() > 3) {
        common->Printf(recursive ? "usage: dirtree <directory> [extension]\n" : "usage: dir <directory> [extension]\n");
        return;
    }
    hxStr extension = args.Argc() == 3 ? args.Argv(2) : "";
    // Only a warning: the listing goes ahead with the extension as typed.
    if (extension.Length() > 0 && extension[0] != '.') {
        common->DeveloperWarning("extension should have a leading dot");
    }
    // The folder is brought to the form of the virtual tree: "maps\game\" becomes "maps/game".
    // Without the trailing slash the heading, which adds its own, shows a single one.
    hxStr folder = args.Argv(1);
    folder.ToForwardSlashes();
    folder.RemoveTrailingChar('/');
    common->Printf(recursive ? "Listing of %s/*%s /s\n" : "Listing of %s/*%s\n", folder.Text(), extension.Text());
    common->Printf("---------------\n");
    hxFileNameList* list = recursive ? fileSystemLocal.ListFilesRecursive(folder.Text(), extension.Text(), false, nullptr)
                                     : fileSystemLocal.ListFiles(folder.Text(), extension.Text(), false, false, nullptr);
    for (int i = 0; i < list->GetNumFiles(); i++) common->Printf("%s\n", list->GetFile(i));
    common->Printf("%d files\n", list->GetNumFiles());
    // The list was allocated by the file system and has to go back to it.
    fileSystemLocal.FreeFileList(list);
}

// Reads no bytes: whatever a touch achieves comes from the open itself. Unlike LocateFile it
// leaves out SEARCH_ADDON_PAKS, so a file found only in an addon off the search path is not
// touched. A missing file is passed over silently.
void TouchFile(const char* name) {
    hxFile* file = fileSystemLocal.OpenFileReadSearch(name, SEARCH_FOLDERS | SEARCH_PAKS, nullptr, true, nullptr);
    if (file != nullptr) fileSystemLocal.CloseFile(file);
}

}  // namespace

void hxFileSystemLocal::Dir_f(const hxCmdArgs& args) { ListFolderCommand(args, false); }

void hxFileSystemLocal::DirTree_f(const hxCmdArgs& args) { ListFolderCommand(args, true); }

void hxFileSystemLocal::CompleteDir(const hxCmdArgs& args, void (*callback)(const char* text)) {
    cmdSystem->CompleteFileName(args, callback, "/", 0, static_cast<const char*>(nullptr));
}

void hxFileSystemLocal::Path_f(const hxCmdArgs&) { fileSystemLocal.PrintSearchPath(); }

// Prints the elements in list order. Each one stands for a folder or a pak, and the folder pointer
// decides which; the pure list remark is for paks only, as folders have moved on to the next
// element by then.
void hxFileSystemLocal::PrintSearchPath() {
    hxCommon* common = hxLib::commonService;
    // The service pointer is tested first, so the path can be printed without console variables;
    // the short form is used then.
    const bool developer = hxLib::cvarService != nullptr && hxLib::cvarService->GetCVarBool("developer");
    common->Printf("Current search path:\n");
    for (hxSearchElement* e = searchPaths; e != nullptr; e = e->next) {
        if (e->folder != nullptr) {
            common->Printf("%s/%s\n", e->folder->basePath.Text(), e->folder->gameFolder.Text());
            continue;
        }
        const hxPak* pak = e->pak;
        if (developer) {
            // The parenthesis opened here is closed by the next Printf, which adds the addon
            // remark when it applies.
            common->Printf("%s (%i files - 0x%x %s", pak->osPath.Text(), pak->entryCount,
                           static_cast<unsigned>(pak->checksum), pak->referenced ? "referenced" : "not referenced");
            common->Printf(pak->addon ? " - addon)\n" : ")\n");
        } else {
            common->Printf("%s (%i files)\n", pak->osPath.Text(), pak->entryCount);
        }
        // With an empty pure list no remark is printed, since every pak would be reported as
        // missing from it.
        if (pureList.Num() > 0) {
            common->Printf(pureList.FindIndex(e->pak) >= 0 ? "    on the pure list\n" : "    not on the pure list\n");
        }
    }
    common->Printf("game DLL: 0x%x in pak: 0x%x\n", static_cast<unsigned>(gameLibraryChecksum),
                   static_cast<unsigned>(gamePakChecksum));
    for (int os = 0; os < FS_MAX_GAME_OS; os++) {
        for (int i = 0; i < FS_MAX_GAMEPAK_CHECKSUMS; i++) {
            // 0 marks an unused place. The whole row is scanned, so a gap does not hide a later
            // checksum.
            if (gamePakForOS[os][i] != 0) {
                common->Printf("OS %d - pak 0x%x\n", os, static_cast<unsigned>(gamePakForOS[os][i]));
            }
        }
    }
    common->Printf("Addon pk4s:\n");
    // This list holds paks alone, hence no folder test before e->pak is used.
    for (hxSearchElement* e = addonPaks; e != nullptr; e = e->next) {
        if (developer) {
            common->Printf("%s (%i files - 0x%x)\n", e->pak->osPath.Text(), e->pak->entryCount,
                           static_cast<unsigned>(e->pak->checksum));
        } else {
            common->Printf("%s (%i files)\n", e->pak->osPath.Text(), e->pak->entryCount);
        }
    }
}

void hxFileSystemLocal::TouchFile_f(const hxCmdArgs& args) {
    if (args.Argc() != 2) {
        hxLib::commonService->Printf("Usage: touchFile <file>\n");
        return;
    }
    TouchFile(args.Argv(1));
}

void hxFileSystemLocal::TouchFileList_f(const hxCmdArgs& args) {
    if (args.Argc() != 2) {
        hxLib::commonService->Printf("Usage: touchFileList <filename>\n");
        return;
    }
    void* buffer = nullptr;
    const int length = fileSystemLocal.ReadFile(args.Argv(1), &buffer, nullptr);
    // No buffer means that the list file could not be loaded. An empty file passes this test,
    // skips the parsing and still has its buffer freed below.
    if (buffer == nullptr) return;
    if (length > 0) {
        // The parser works on the loaded buffer, so it is confined to this block and is gone
        // before FreeFile runs.
        hxParser src(static_cast<const char*>(buffer), length, args.Argv(1), kTouchListParserFlags);
        hxToken token;
        while (src.ReadToken(&token)) {
            hxLib::commonService->Printf("%s\n", token.Text());
            // A long list takes a while: the screen shows the names as they go by.
            if (session != nullptr) session->RefreshScreen(true);
            TouchFile(token.Text());
        }
    }
    fileSystemLocal.FreeFile(buffer);
}

// With the filter "day", the name "test.map" gives "assetlogs/test-day", and WriteAssetLog adds
// ".txt". A null name is treated as an empty one.
void hxFileSystemLocal::SetAssetLogName(const char* name) {
    hxStr stripped = name != nullptr ? name : "";
    stripped.RemoveExtension();
    assetLogName = hxStr("assetlogs/") + stripped;
    // Copied before the filter is appended, so the base name stays the same whichever filter is
    // set.
    assetLogBaseName = assetLogName;
    const char* filter = hxLib::cvarService != nullptr ? hxLib::cvarService->GetCVarString("si_entityFilter") : "";
    if (filter != nullptr && filter[0] != '\0') {
        assetLogName.AppendChar('-');
        assetLogName.AppendText(filter);
    }
    // Straight to the standard output, not the console: the name is for whoever collects the
    // logs of a build, and the console's log has no place for it.
    std::printf("Asset log: %s\n", assetLogName.Text());
    // Standard output may be buffered when it goes to a pipe or a file; the flush makes the line
    // available at once.
    std::fflush(stdout);
}

void hxFileSystemLocal::WriteAssetLog() {
    const hxStr name = assetLogName + ".txt";
    hxFile* file = OpenFileWrite(name.Text(), "fs_savepath", false);
    if (file == nullptr) {
        hxLib::commonService->Printf("Couldn't write %s.\n", name.Text());
        // Leaves before the list is cleared, so the recorded names survive a failed open and a
        // later call can still write them.
        return;
    }
    for (int i = 0; i < recordedAssets.Num(); i++) {
        file->Write(recordedAssets[i].Text(), recordedAssets[i].Length());
        file->Write("\n", 1);
    }
    file->Flush();
    CloseFile(file);
    recordedAssets.Clear();
}

void hxFileSystemLocal::ClearAssetLog() { recordedAssets.Clear(); }
