// The common object's report and build commands: memory accounts, the asset log, the language
// reload, the base library's memory, string and dictionary commands, and the bundler and
// load-screen stubs.
#include "framework/CommonLocal.h"

#include "baselib/Lib.h"
#include "baselib/containers/CmdArgs.h"
#include "baselib/containers/Dict.h"
#include "baselib/heap/Heap.h"
#include "collision/CollisionModel.h"
#include "framework/console/CmdSystem.h"
#include "framework/console/CVarSystem.h"
#include "framework/decl/DeclManager.h"
#include "framework/files/File.h"
#include "framework/files/FileSystem.h"
#include "sound/SoundSystem.h"
#include "framework/GameBinding.h"
#include "framework/MemInfo.h"
#include "matchmod/Game.h"
#include "framework/session/Session.h"
#include "renderer/RenderSystem.h"
#include "renderer/image/ImageManager.h"
#include "renderer/world/RenderWorld.h"
#include "renderer/image/Material.h"
#include "baselib/text/Lexer.h"

#include <cstdint>

namespace {

// Works from whatever subsystems exist: each group is skipped when its pointer is null, so the
// printed total covers just the ones that were asked. The arguments are passed on to the script,
// class, entity and render world reports, which print their own details and return the figure
// added here.
void ShowMemory(const hxCmdArgs& args) {
    hxLib::commonService->Printf("Memory usage:\n");
    // Summed unsigned: a report that overflows an int still adds up.
    uint32_t total = 0;
    if (gameEdit != nullptr) {
        total += static_cast<uint32_t>(gameEdit->PrintScriptMemory(args));
        total += static_cast<uint32_t>(gameEdit->PrintClassMemory(args));
        total += static_cast<uint32_t>(gameEdit->PrintEntityMemory(args));
    }
    if (declManager != nullptr) total += static_cast<uint32_t>(declManager->PrintMemorySummary());
    if (hxRenderWorld* world = SessionRenderWorld()) total += static_cast<uint32_t>(R_PrintRenderWorldMemory(world, args));
    // A single division by 1024 yields the megabyte figure, so the summed values have to be in
    // kilobytes: a sum of 1536 prints as 1.5Meg.
    hxLib::commonService->Printf("Total           - %.1fMeg\n", static_cast<double>(total) / 1024.0);
}

// Lets each present subsystem fill its part of one shared record, prints that record to the
// console, then appends the same figures as one line to a text file.
void PrintMemInfo(const hxCmdArgs&) {
    hxMemInfo info;
    if (session != nullptr) session->ComposeMapTitle(info.fileName);
    if (renderSystem != nullptr) renderSystem->ReportMemoryUse(info);
    if (collisionModelManager != nullptr) collisionModelManager->WriteMemoryReport(&info);
    if (soundSystem != nullptr) soundSystem->FillSoundMemoryStats(&info);
    if (gameEdit != nullptr) gameEdit->GetGameMemoryStats(&info);
    struct Line {
        const char* format;
        int32_t bytes;
        int32_t count;
    };
    // The rows copy their numbers out of info, so the table has to be built after the subsystems
    // have filled it in.
    const Line lines[] = {
        {" Used image memory: %s bytes in %s items\n", info.imageBytes, info.imageItemCount},
        {" Used model memory: %s bytes in %s items\n", info.modelBytes, info.modelItemCount},
        {" Used sound memory: %s bytes in %s items\n", info.soundBytes, info.soundItemCount},
        {" Used coll memory : %s bytes in %s items\n", info.collisionBytes, info.collisionItemCount},
        {" Used AAS memory  : %s bytes in %s items\n", info.aasBytes, info.aasItemCount},
        {" Used anims memory: %s bytes in %s items\n", info.animBytes, info.animItemCount},
    };
    // Starts from what the subsystems already put into assetTotal, so the six rows are added on
    // top of it. With 100 there and rows summing to 900, the asset line shows 1,000 bytes' worth.
    uint32_t total = static_cast<uint32_t>(info.assetTotal);
    for (const Line& line : lines) {
        hxLib::commonService->Printf(line.format, hxStr::FormatNumber(line.bytes).Text(),
                                     hxStr::FormatNumber(line.count).Text());
        total += static_cast<uint32_t>(line.bytes);
    }
    info.assetTotal = static_cast<int32_t>(total);
    hxLib::commonService->Printf(" Used asset memory: %s bytes\n", hxStr::FormatNumber(info.assetTotal).Text());

    // Opened for appending, so each run adds a line and earlier ones stay available for
    // comparison.
    hxFile* f = hxLib::fileService->OpenFileAppend("maps/printmeminfo.txt", false, "fs_basepath");
    // The console report is already out by now; a failed open costs just the log line.
    if (f == nullptr) return;
    f->Printf("total(%s ) image(%s ) model(%s ) coll(%s ) sound(%s ) anims(%s ) aas(%s ): %s\n",
              hxStr::FormatNumber(info.assetTotal).Text(), hxStr::FormatNumber(info.imageBytes).Text(),
              hxStr::FormatNumber(info.modelBytes).Text(), hxStr::FormatNumber(info.collisionBytes).Text(),
              hxStr::FormatNumber(info.soundBytes).Text(), hxStr::FormatNumber(info.animBytes).Text(),
              hxStr::FormatNumber(info.aasBytes).Text(), info.fileName.Text());
    hxLib::fileService->CloseFile(f);
}

// Loading is allowed just for the duration of the language load. The flag ends up false whatever
// it was before, so a caller that still needs loading has to switch it on again.
void ReloadLanguage(const hxCmdArgs&) {
    hxLib::fileService->SetLoadingAllowed(true);
    CommonLocal().LoadLanguages();
    hxLib::fileService->SetLoadingAllowed(false);
}

// Shared empty handler: it keeps a command name known to the console while running it has no
// effect.
void Nothing(const hxCmdArgs&) {}

void StartBuild(const hxCmdArgs&) {
    if (imageManager != nullptr) imageManager->ClearImageHash();
}

// The argument is tested for presence, not content: a second entry in args makes Argc 2 and passes
// true to the batch writer, while the bare command passes false.
void FinishBuild(const hxCmdArgs& args) {
    if (game != nullptr) game->PrecacheDictMedia(nullptr);
    if (imageManager != nullptr) imageManager->WriteMakeDDSBatch(args.Argc() > 1);
}

// A missing declaration manager or a null lookup ends the call quietly, so names read straight
// from gui text can be passed without checking.
void RestartMaterialCinematics(const char* name) {
    if (declManager == nullptr) return;
    const hxMaterial* material = declManager->FindMaterial(name);
    if (material != nullptr) material->RestartCinematics(1);
}

}  // namespace

// Alternates between touching a group of materials and exporting an image list named after that
// group: first one per gui, then one for the fonts, then one per map. The order matters, because
// each export is meant to follow its own group's lookups.
void Com_MakeLoadScreenLists() {
    if (imageManager == nullptr) return;
    // Exported before any material is touched here, so images present beforehand go under a name
    // of their own.
    imageManager->ExportLevelImageList("_ignore_me");
    // Stays set after the function returns; nothing here puts it back.
    hxLib::cvarService->SetCVarBool("com_Bundler", true, 0);

    hxFileNameList* guis = hxLib::fileService->ListFiles("loadscreens", ".gui", false, false, nullptr);
    // A null list counts as zero files, so the fonts and maps are still handled.
    const int count = guis != nullptr ? guis->GetNumFiles() : 0;
    for (int i = 0; i < count; i++) {
        hxStr path("loadscreens/");
        path.AppendText(guis->GetFile(i));
        hxLexer lexer(LEXF_SUPPRESS_ERRORS | LEXF_SUPPRESS_WARNINGS | LEXF_PATH_NAMES);
        if (lexer.LoadFile(path.Text())) {
            hxToken token;
            while (lexer.ReadToken(&token)) {
                // CompareNoCase gives 0 on a match, so the loop moves on unless the token is one
                // of the two keywords.
                if (token.CompareNoCase("background") != 0 && token.CompareNoCase("font") != 0) continue;
                hxToken name;
                // The token after a keyword is consumed as its value and is not tested as a
                // keyword itself. A keyword at the very end of the file has no value and ends the
                // scan.
                if (!lexer.ReadToken(&name)) break;
                RestartMaterialCinematics(name.Text());
            }
        }
        // Built from the bare file name, without the directory: "intro.gui" becomes "intro" and
        // then "intro_gui". The list is exported even if the gui could not be loaded.
        hxStr list(guis->GetFile(i));
        list.RemoveExtension();
        list.AppendText("_gui");
        imageManager->ExportLevelImageList(list.Text());
    }
    if (guis != nullptr) hxLib::fileService->FreeFileList(guis);

    for (const char* font : {"fonts/english/marine_12.tga", "fonts/english/marine_24.tga",
                             "fonts/english/marine_48.tga", "fonts/english/lowpixel_12.tga",
                             "fonts/english/lowpixel_24.tga", "fonts/english/lowpixel_48.tga"})
        RestartMaterialCinematics(font);
    imageManager->ExportLevelImageList("fonts_gui");

    // Without declarations the map lists are skipped, but the gui and font lists have already been
    // exported.
    if (declManager == nullptr) return;
    const int maps = declManager->GetNumDecls(DECL_MAPDEF);
    for (int i = 0; i < maps; i++) {
        const hxDecl* decl = declManager->DeclByIndex(DECL_MAPDEF, i);
        if (decl == nullptr) continue;
        hxStr map;
        hxStr(decl->GetName()).FileNameOf(map);
        hxStr base("gfx/guis/loadscreens/");
        base.AppendText(map.Text());
        const hxMaterial* last = nullptr;
        // For a map called "intro" this looks up "gfx/guis/loadscreens/intro_1" to "intro_3".
        // After the loop, last holds the result for shot 3, which may be null.
        for (int shot = 1; shot <= 3; shot++) {
            char name[512];
            std::snprintf(name, sizeof(name), "%s_%d", base.Text(), shot);
            last = declManager->FindMaterial(name);
        }
        if (last != nullptr) last->RestartCinematics(1);
        // Uses the same suffix as the gui lists, so a map "intro" and a file "intro.gui" share the
        // list name "intro_gui".
        hxStr list(map);
        list.AppendText("_gui");
        imageManager->ExportLevelImageList(list.Text());
    }
}

// Uses cmdSystem without a null check, so the command system must exist before this is called.
void Com_RegisterReportCommands() {
    const int system = CMDFLAG_SYSTEM;
    const int cheat = CMDFLAG_SYSTEM | CMDFLAG_CHEAT;
    const int tool = CMDFLAG_TOOL;
    cmdSystem->AddCommand("showMemory", ShowMemory, tool, "gives a reasonably detailed account of memory usage");
    // The lambda drops the arguments the log call does not take, and reads fileService when the
    // command runs, not at registration.
    cmdSystem->AddCommand("writeAssetLog", [](const hxCmdArgs&) { hxLib::fileService->WriteAssetLog(); }, system,
                          "generates log file of all the assets loaded");
    cmdSystem->AddCommand("clearAssetLog", [](const hxCmdArgs&) { hxLib::fileService->ClearAssetLog(); }, system,
                          "clears log of all the assets loaded");
    cmdSystem->AddCommand("showMemAlloc", MemoryShowAllocTagsCommand, tool,
                          "Prints outstanding mem_alloc tags -- Debug only");
    cmdSystem->AddCommand("bundler", Nothing, tool, "Setup the bundler settings");
    // Bound to the empty handler; typing it does not run Com_MakeLoadScreenLists.
    cmdSystem->AddCommand("makeLoadScreens", Nothing, tool,
                          "Stub to keep the game from erroring out on startup when building load screens");
    cmdSystem->AddCommand("printMemInfo", PrintMemInfo, system, "prints memory debugging data");
    cmdSystem->AddCommand("startBuild", StartBuild, cheat, "prepares to make a build");
    cmdSystem->AddCommand("finishBuild", FinishBuild, cheat, "finishes the build process");
    cmdSystem->AddCommand("memoryDump", MemoryDumpCommand, cheat, "creates a memory dump");
    cmdSystem->AddCommand("memoryDumpCompressed", MemoryDumpCompressedCommand, cheat,
                          "creates a compressed memory dump");
    cmdSystem->AddCommand("showStringMemory", hxStr::ShowMemoryUsage, system, "shows memory used by strings");
    cmdSystem->AddCommand("showDictMemory", hxDict::ShowMemoryUsage, system, "shows memory used by dictionaries");
    cmdSystem->AddCommand("listDictKeys", hxDict::ListKeys, cheat, "lists all keys used by dictionaries");
    cmdSystem->AddCommand("listDictValues", hxDict::ListValues, cheat, "lists all values used by dictionaries");
    cmdSystem->AddCommand("reloadLanguage", ReloadLanguage, system, "reload language dict");
}
