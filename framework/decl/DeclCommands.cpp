// The declaration manager's console commands and the listings behind them: list, print, touch,
// reload and resave declarations, the memory summary and the Huffman frequency table.
#include "framework/decl/DeclManagerLocal.h"

#include "baselib/Lib.h"
#include "baselib/containers/CmdArgs.h"
#include "baselib/containers/Completion.h"
#include "framework/console/CVar.h"
#include "framework/console/CmdSystem.h"
#include "framework/Common.h"
#include "framework/decl/DeclHuffman.h"
#include "framework/files/File.h"
#include "framework/files/FileSystem.h"
#include "sound/SoundSystem.h"

#include <vector>

// Console names are tied in RegisterCommands to small free functions, which check their arguments
// and then work on the shared declManagerLocal. The per-type commands are stamped from two
// templates and meet again in ListType and PrintType. Types are numbers that index declTypes and
// linearLists; a number can have no type registered, so the walks over types skip null entries.
// Listing and printing report a declaration's state, reference flags and typed object as they
// stand, whereas reloading, resaving, touching and checking may change them. WriteTouchCommands
// emits lines in the syntax the touch command takes.
hxCVar decl_show("decl_show", "0", CVF_SYSTEM | CVF_STATIC, "set to 1 to print parses, 2 to also print references",
                 0.0f, 2.0f);

namespace {

// Reads the service pointer anew on each call. The callers use the result without a null test, so
// the service must be set before a command or listing here runs.
hxCommon* Common() { return hxLib::commonService; }

// Each candidate repeats the command name before the word, so completing listSkins offers
// "listSkins current", "listSkins all" and "listSkins ever". ListType gives these words their
// meaning.
void CompleteListWords(const hxCmdArgs& args, hxCompletionCallback callback) {
    static const char* const words[] = {"current", "all", "ever"};
    for (const char* word : words) callback(FormatTemp("%s %s", args.Argv(0), word));
}

// A console callback receives just its arguments, so the type number is baked in at compile time:
// each instantiation is a separate function that can be registered under its own command name.
template <int type>
void ListTypeCommand(const hxCmdArgs& args) {
    declManagerLocal.ListType(args, type);
}

template <int type>
void PrintTypeCommand(const hxCmdArgs& args) {
    declManagerLocal.PrintType(args, type);
}

// Bytes of the bookkeeping objects and typed objects of one type; a listing makes no typed object.
int TypeBytes(hxDeclManagerLocal& manager, int type, int& count) {
    // The count goes out by reference beside the returned byte total, so both ListDecls and
    // PrintMemorySummary get the two figures from one walk.
    count = manager.GetNumDecls(type);
    int bytes = 0;
    for (int i = 0; i < count; i++) {
        hxDeclLocal* decl = manager.DeclLocalByIndex(type, i);
        bytes += decl->Size();
        // A declaration whose typed object has not been made has a null self and adds just its
        // bookkeeping size, so the total can grow as more declarations come into use.
        if (decl->self != nullptr) bytes += decl->self->Size();
    }
    return bytes;
}

void ListDecls(const hxCmdArgs&) {
    hxDeclManagerLocal& manager = declManagerLocal;
    int totalDecls = 0;
    int totalBytes = 0;
    for (int type = 0; type < manager.GetNumDeclTypes(); type++) {
        if (manager.GetDeclType(type) == nullptr) continue;
        int count = 0;
        const int bytes = TypeBytes(manager, type, count);
        // The shift turns bytes into whole kilobytes and drops the rest: 1500 bytes show as 1k,
        // and a type below 1024 bytes shows as 0k.
        Common()->Printf("%4ik %4i %s\n", bytes >> 10, count, manager.TypeNameByIndex(type));
        totalDecls += count;
        totalBytes += bytes;
    }
    int fileBytes = 0;
    // Text size is the sum of the loaded files' sizes, counted apart from the structure bytes
    // gathered above.
    for (int i = 0; i < manager.NumLoadedFiles(); i++) fileBytes += manager.LoadedFile(i)->fileSize;
    Common()->Printf("%i total decls is %i decl files\n", totalDecls, manager.NumLoadedFiles());
    Common()->Printf("%iKB in text, %iKB in structures\n", fileBytes >> 10, totalBytes >> 10);
}

void ListAllDecls(const hxCmdArgs&) {
    hxDeclManagerLocal& manager = declManagerLocal;
    for (int type = 0; type < manager.GetNumDeclTypes(); type++) {
        if (manager.GetDeclType(type) == nullptr) continue;
        Common()->Printf("Starting %s\n----\n", manager.TypeNameByIndex(type));
        for (int i = 0; i < manager.GetNumDecls(type); i++) {
            // Passing false here, where Resave's caller passes true, asks for the declaration
            // without forcing a parse; the name is enough for this listing.
            Common()->Printf("%s\n", manager.DeclByIndex(type, i, false)->GetName());
        }
        Common()->Printf("----\n");
    }
}

// Shared by the commands that take a type name. The usage text is passed as an argument to "%s",
// so a percent sign in it would print as itself.
void PrintValidTypes(const char* usage) {
    hxDeclManagerLocal& manager = declManagerLocal;
    Common()->Printf("%s", usage);
    Common()->Printf("valid types: ");
    for (int type = 0; type < manager.GetNumDeclTypes(); type++) {
        if (manager.GetDeclType(type) != nullptr) Common()->Printf("%s ", manager.TypeNameByIndex(type));
    }
    Common()->Printf("\n");
}

// The registered type of that name, or -1 after "unknown decl type".
int TypeOfArgument(const char* name) {
    const int type = declManagerLocal.GetDeclTypeFromName(name);
    // The lookup result is not tested by itself: the name counts as known when GetDeclType has an
    // entry for the number it gave. Callers need only test for a negative result, and the message
    // has been printed by then.
    if (declManagerLocal.GetDeclType(type) == nullptr) {
        Common()->Printf("unknown decl type '%s'\n", name);
        return -1;
    }
    return type;
}

void ReloadDecls(const hxCmdArgs& args) {
    hxFileSystem* files = hxLib::fileService;
    // File loading is allowed just for the span of the reload and is disallowed again at the end,
    // whatever the setting was before. An early return added in between would leave loading
    // allowed and the sound muted.
    if (files != nullptr) files->SetLoadingAllowed(true);
    declManagerLocal.LoadGuides();
    // Only the word "all", in either case, forces a full reload; another word or none reloads the
    // changed files.
    const bool force = hxStr::CompareNoCase(args.Argv(1), "all") == 0;
    Common()->Printf(force ? "reloading all decl files:\n" : "reloading changed decl files:\n");
    if (soundSystem != nullptr) soundSystem->SetMute(true);
    declManagerLocal.Reload(force);
    if (soundSystem != nullptr) soundSystem->SetMute(false);
    if (files != nullptr) files->SetLoadingAllowed(false);
}

// The rebuild has to come first: SaveToSourceFile works on the declaration's text, so saving
// before it would write the text as it was before the typed object was turned back into a
// definition.
void Resave(hxDecl* decl) {
    Common()->Printf("...resaving: %s\n", decl->GetName());
    decl->RebuildText();
    decl->base->SaveToSourceFile();
}

void ResaveDecl(const hxCmdArgs& args) {
    if (args.Argc() < 2) {
        PrintValidTypes("usage: resaveDecl <type> [name]\n");
        return;
    }
    const int type = TypeOfArgument(args.Argv(1));
    if (type < 0) return;
    // Argc counts the command name itself, so 2 means a type without a name, and the whole type is
    // resaved, with each declaration fetched in parsed form. With a name, just that one is
    // resaved, if the lookup finds it.
    if (args.Argc() == 2) {
        for (int i = 0; i < declManagerLocal.GetNumDecls(type); i++) Resave(declManagerLocal.DeclByIndex(type, i, true));
    } else {
        hxDecl* decl = declManagerLocal.FindType(type, args.Argv(2), true, false);
        if (decl != nullptr) Resave(decl);
    }
}

void TouchDecl(const hxCmdArgs& args) {
    if (args.Argc() != 3) {
        PrintValidTypes("usage: touch <type> <name>\n");
        return;
    }
    const int type = TypeOfArgument(args.Argv(1));
    if (type < 0) return;
    // The result is dropped on purpose, since the lookup itself is what the command is for. The
    // type name is checked first so that a bad one gets a message instead of a lookup.
    declManagerLocal.FindType(type, args.Argv(2), true, false);
}

void ListHuffmanFrequencies(const hxCmdArgs&) {
    int64_t uncompressed = 0;
    int64_t compressed = 0;
    HuffmanTotals(uncompressed, compressed);
    // Multiplying before dividing keeps the percentage in integer arithmetic, in 64 bits: 1000
    // bytes packed into 600 give 60. With nothing counted yet the answer is 100, which also avoids
    // a division by zero.
    const int ratio = uncompressed > 0 ? static_cast<int>(100 * compressed / uncompressed) : 100;
    Common()->Printf("// compression ratio = %d%%\n", ratio);
    Common()->Printf("static int huffmanFrequencies[] = {\n");
    // Eight entries a row make 32 rows; the last starts at 248 and reads up to entry 255, so the
    // table must hold at least 256 entries.
    for (int i = 0; i < 256; i += 8) {
        const uint32_t* f = &huffmanFrequencies[i];
        Common()->Printf("\t0x%08x, 0x%08x, 0x%08x, 0x%08x, 0x%08x, 0x%08x, 0x%08x, 0x%08x,\n", f[0], f[1], f[2],
                         f[3], f[4], f[5], f[6], f[7]);
    }
    Common()->Printf("}\n");
}

void FlushDeclsCommand(const hxCmdArgs&) { declManagerLocal.FlushDecls(); }
void WriteDeclFileCommand(const hxCmdArgs&) { declManagerLocal.WriteSingleDeclFile(); }
void CheckDeclsCommand(const hxCmdArgs&) {
    hxDeclManagerLocal& manager = declManagerLocal;
    for (int type = 0; type < manager.GetNumDeclTypes(); type++) {
        if (manager.GetDeclType(type) == nullptr) continue;
        for (int i = 0; i < manager.GetNumDecls(type); i++) {
            hxDecl* decl = manager.DeclByIndex(type, i, false);
            hxDeclLocal* local = static_cast<hxDeclLocal*>(decl->base);
            // Defaulted declarations pass this test as well as unparsed ones, so one that fell
            // back to its default is parsed again. The cast above relies on base pointing to an
            // hxDeclLocal.
            if (local->state != DECL_STATE_PARSED) local->ParseLocal(false);
        }
    }
}

}  // namespace

void hxDeclManagerLocal::RegisterCommands() {
    if (cmdSystem == nullptr) return;
    constexpr int F = CMDFLAG_SYSTEM;
    // The choice is made once, at registration: changing the variable later does not swap the
    // commands. Without a variable service the second branch is taken, and writeDeclFile is
    // registered.
    if (hxLib::cvarService != nullptr && hxLib::cvarService->GetCVarBool("com_SingleDeclFile")) {
        cmdSystem->AddCommand("flushDecls", FlushDeclsCommand, F, "deallocates all current decls");
        cmdSystem->AddCommand("checkDecls", CheckDeclsCommand, F,
                              "checks to make sure decls that are loaded have no textSource");
    } else {
        cmdSystem->AddCommand("writeDeclFile", WriteDeclFileCommand, F, "writes all currently parsed decls to a file");
    }
    cmdSystem->AddCommand("listDecls", ListDecls, F, "lists all decls");
    cmdSystem->AddCommand("listAllDecls", ListAllDecls, F, "lists every single decl, not just the summary");
    cmdSystem->AddCommand("reloadDecls", ReloadDecls, F, "reloads decls");
    cmdSystem->AddCommand("resaveDecl", ResaveDecl, F, "resaves a decl or every decl of a certain type");
    cmdSystem->AddCommand("touch", TouchDecl, F, "touches a decl");

    // These commands complete the three list words, while the print commands further down complete
    // declaration names of their own type. The template argument of the handler and that of the
    // name completer have to agree, or completion would offer names the command cannot find.
    cmdSystem->AddCommand("listTables", ListTypeCommand<DECL_TABLE>, F, "lists tables", CompleteListWords);
    cmdSystem->AddCommand("listMaterials", ListTypeCommand<DECL_MATERIAL>, F, "lists materials", CompleteListWords);
    cmdSystem->AddCommand("listSkins", ListTypeCommand<DECL_SKIN>, F, "lists skins", CompleteListWords);
    cmdSystem->AddCommand("listSoundShaders", ListTypeCommand<DECL_SOUND>, F, "lists sound shaders", CompleteListWords);
    cmdSystem->AddCommand("listEntityDefs", ListTypeCommand<DECL_ENTITYDEF>, F, "lists entity defs", CompleteListWords);
    cmdSystem->AddCommand("listAF", ListTypeCommand<DECL_AF>, F, "lists articulated figures", CompleteListWords);
    cmdSystem->AddCommand("listPDAs", ListTypeCommand<DECL_PDA>, F, "lists PDAs", CompleteListWords);
    cmdSystem->AddCommand("listEmails", ListTypeCommand<DECL_EMAIL>, F, "lists Emails", CompleteListWords);
    cmdSystem->AddCommand("listVideos", ListTypeCommand<DECL_VIDEO>, F, "lists Videos", CompleteListWords);
    cmdSystem->AddCommand("listAudios", ListTypeCommand<DECL_AUDIO>, F, "lists Audios", CompleteListWords);
    cmdSystem->AddCommand("listMaterialTypes", ListTypeCommand<DECL_MATERIALTYPE>, F, "lists material types",
                          CompleteListWords);
    cmdSystem->AddCommand("listLipsyncs", ListTypeCommand<DECL_LIPSYNC>, F, "lists lip sync decls", CompleteListWords);
    cmdSystem->AddCommand("listPlaybacks", ListTypeCommand<DECL_PLAYBACK>, F, "lists playback decls", CompleteListWords);
    cmdSystem->AddCommand("listEffects", ListTypeCommand<DECL_EFFECT>, F, "lists effect decls", CompleteListWords);

    cmdSystem->AddCommand("printTable", PrintTypeCommand<DECL_TABLE>, F, "prints a table", CompleteDeclOfType<DECL_TABLE>);
    cmdSystem->AddCommand("printMaterial", PrintTypeCommand<DECL_MATERIAL>, F, "prints a material",
                          CompleteDeclOfType<DECL_MATERIAL>);
    cmdSystem->AddCommand("printSkin", PrintTypeCommand<DECL_SKIN>, F, "prints a skin", CompleteDeclOfType<DECL_SKIN>);
    cmdSystem->AddCommand("printSoundShader", PrintTypeCommand<DECL_SOUND>, F, "prints a sound shader",
                          CompleteDeclOfType<DECL_SOUND>);
    cmdSystem->AddCommand("printEntityDef", PrintTypeCommand<DECL_ENTITYDEF>, F, "prints an entity def",
                          CompleteDeclOfType<DECL_ENTITYDEF>);
    cmdSystem->AddCommand("printAF", PrintTypeCommand<DECL_AF>, F, "prints an articulated figure",
                          CompleteDeclOfType<DECL_AF>);
    cmdSystem->AddCommand("printPDA", PrintTypeCommand<DECL_PDA>, F, "prints an PDA", CompleteDeclOfType<DECL_PDA>);
    cmdSystem->AddCommand("printEmail", PrintTypeCommand<DECL_EMAIL>, F, "prints an Email",
                          CompleteDeclOfType<DECL_EMAIL>);
    cmdSystem->AddCommand("printVideo", PrintTypeCommand<DECL_VIDEO>, F, "prints a Audio",
                          CompleteDeclOfType<DECL_VIDEO>);
    cmdSystem->AddCommand("printAudio", PrintTypeCommand<DECL_AUDIO>, F, "prints an Video",
                          CompleteDeclOfType<DECL_AUDIO>);
    cmdSystem->AddCommand("listHuffmanFrequencies", ListHuffmanFrequencies, F, "lists decl text character frequencies");
    cmdSystem->AddCommand("printMaterialTypes", PrintTypeCommand<DECL_MATERIALTYPE>, F, "prints material types",
                          CompleteDeclOfType<DECL_MATERIALTYPE>);
    cmdSystem->AddCommand("printLipsyncs", PrintTypeCommand<DECL_LIPSYNC>, F, "prints lip syncs",
                          CompleteDeclOfType<DECL_LIPSYNC>);
    cmdSystem->AddCommand("printPlaybacks", PrintTypeCommand<DECL_PLAYBACK>, F, "prints playbacks",
                          CompleteDeclOfType<DECL_PLAYBACK>);
    cmdSystem->AddCommand("printEffects", PrintTypeCommand<DECL_EFFECT>, F, "prints effects",
                          CompleteDeclOfType<DECL_EFFECT>);
}

void hxDeclManagerLocal::ListType(const hxCmdArgs& args, int type) {
    // This must stay ahead of the indexing of linearLists and declTypes below, which has no range
    // test of its own.
    if (IsBadType(type)) return;
    const char* which = args.Argv(1);
    // The word "current" is never compared: it, a missing word and an unknown word all leave both
    // flags false, which gives the listing of the current level.
    const bool all = hxStr::CompareNoCase(which, "all") == 0;
    const bool ever = hxStr::CompareNoCase(which, "ever") == 0;
    Common()->Printf("--------------------\n");
    int listed = 0;
    const hxList<hxDeclLocal*>& list = linearLists[type];
    for (int i = 0; i < list.Num(); i++) {
        hxDeclLocal* decl = list[i];
        // With "all", unparsed declarations are listed too. With "ever", those no longer unparsed
        // are listed, whether or not this level uses them. Otherwise a declaration must also be
        // referenced in this level.
        if (!all) {
            if (decl->state == DECL_STATE_UNPARSED) continue;
            if (!ever && !decl->referencedThisLevel) continue;
        }
        // The star wins over the dot when both flags are set. A defaulted declaration with index
        // 12 that this level uses starts its line with "*D  12: ".
        const char* mark = decl->referencedThisLevel ? "*" : decl->everReferenced ? "." : " ";
        Common()->Printf("%s%s%4i: ", mark, decl->state == DECL_STATE_DEFAULTED ? "D" : " ", decl->index);
        // The type's own List runs just for a declaration that has left the unparsed state, since
        // before that the typed object may be missing or unfilled. The bare name is printed
        // instead.
        if (decl->state != DECL_STATE_UNPARSED && decl->self != nullptr) {
            decl->self->List();
        } else {
            Common()->Printf("%s\n", decl->name.Text());
        }
        listed++;
    }
    Common()->Printf("--------------------\n");
    Common()->Printf("%i of %i %s\n", listed, list.Num(), declTypes[type]->typeName.Text());
}

void hxDeclManagerLocal::PrintType(const hxCmdArgs& args, int type) {
    if (IsBadType(type)) return;
    if (args.Argc() < 2) {
        Common()->Printf("USAGE: Print<decl type> <decl name> [type specific parms]\n");
        return;
    }
    // A lookup without parsing keeps the report honest: the state and reference lines below show
    // the declaration as it was before the command, not as printing left it. A null result ends in
    // the not-found message.
    hxDeclLocal* decl = FindTypeWithoutParsing(type, args.Argv(1), false);
    if (decl == nullptr) {
        Common()->Printf("%s '%s' not found.\n", declTypes[type]->typeName.Text(), args.Argv(1));
        return;
    }
    Common()->Printf("%s %s:\n", declTypes[type]->typeName.Text(), decl->name.Text());
    Common()->Printf("source: %s:%i\n", decl->GetFileName(), decl->sourceLine);
    Common()->Printf("----------\n");
    if (decl->textSource != nullptr) {
        // The extra byte makes room for the terminating zero that the "%s" print needs, so a text
        // of 100 characters gets a buffer of 101.
        std::vector<char> text(static_cast<size_t>(decl->textLength) + 1);
        decl->GetText(text.data());
        Common()->Printf("%s\n", text.data());
    } else {
        Common()->Printf("NO SOURCE\n");
    }
    Common()->Printf("----------\n");
    switch (decl->state) {
        case DECL_STATE_UNPARSED: Common()->Printf("Unparsed.\n"); break;
        case DECL_STATE_DEFAULTED: Common()->Printf("<DEFAULTED>\n"); break;
        case DECL_STATE_PARSED: Common()->Printf("Parsed.\n"); break;
    }
    // The current level is tested first, so a declaration used both now and earlier is reported as
    // current.
    if (decl->referencedThisLevel) {
        Common()->Printf("Currently referenced this level.\n");
    } else if (decl->everReferenced) {
        Common()->Printf("Referenced in a previous level.\n");
    } else {
        Common()->Printf("Never referenced.\n");
    }
    if (decl->self != nullptr) decl->self->Print();
}

// The file is optional: with null the commands go to the console alone. Declarations come out type
// by type, in the order of their lists, and those not referenced in this level are left out.
void hxDeclManagerLocal::WriteTouchCommands(hxFile* file) {
    for (int type = 0; type < declTypes.Num(); type++) {
        if (declTypes[type] == nullptr) continue;
        const hxList<hxDeclLocal*>& list = linearLists[type];
        for (int i = 0; i < list.Num(); i++) {
            if (!list[i]->referencedThisLevel) continue;
            // Formatted into a string that grows with the name, not a fixed buffer.
            hxStr line = "touch ";
            line.AppendString(declTypes[type]->typeName);
            line.AppendChar(' ');
            line.AppendString(list[i]->name);
            line.AppendChar('\n');
            Common()->Printf("%s", line.Text());
            // The finished line is passed as data, not as the format, so a percent sign in a
            // declaration's name is written unchanged.
            if (file != nullptr) file->Printf("%s", line.Text());
        }
    }
}

int hxDeclManagerLocal::PrintMemorySummary() {
    int totalDecls = 0;
    int totalBytes = 0;
    for (int type = 0; type < declTypes.Num(); type++) {
        if (declTypes[type] == nullptr) continue;
        int count = 0;
        totalBytes += TypeBytes(*this, type, count);
        totalDecls += count;
    }
    // Bytes are summed over the types before the shift, which loses less than rounding each type:
    // two types of 1536 bytes give 3072 and so 3K, where rounding each first would give 2K. The
    // returned figure is in kilobytes, not bytes.
    const int kilobytes = totalBytes >> 10;
    Common()->Printf("Decls           - %dK in %d decl structs\n", kilobytes, totalDecls);
    return kilobytes;
}
