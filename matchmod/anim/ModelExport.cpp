/*
 * Turns source models and animations into md5 files through a converter library that is loaded
 * only when a conversion needs it. Entries of a definition file run from the declaration through
 * their options to a finished command line, while single files build that line directly; both end
 * in ConvertToMD5. It skips targets that are up to date and otherwise calls the library. The
 * library binding, the last message and the reexport switch are shared by every exporter object.
 * Each conversion starts from Reset, and each batch ends with EndBatch.
 */
#include "matchmod/anim/ModelExport.h"

#include "baselib/text/Lexer.h"
#include "baselib/text/Parser.h"
#include "baselib/text/Token.h"
#include "framework/console/CVarSystem.h"
#include "framework/Common.h"
#include "framework/files/File.h"
#include "framework/files/FileSystem.h"
#include "framework/files/PathValidator.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "sys/Sys.h"

#include <cstring>

namespace {

// Export declarations and entry options: path names, no string joining, long literals. A bad
// entry is reported with its file and line and skipped, so its errors come as warnings instead of
// ending the map.
constexpr int EXPORT_LEXER_FLAGS = 0x1888 | LEXF_ERRORS_AS_WARNINGS;
// The MD5 file head: no escapes, path names. A damaged head only means the target is converted
// again, so its errors stay silent instead of ending the map.
constexpr int HEAD_PARSER_FLAGS = 0x90 | LEXF_SUPPRESS_ERRORS | LEXF_SUPPRESS_WARNINGS;
// Compared with the number in an existing target's head; a difference makes the target convert
// again.
constexpr int MD5_VERSION = 10;
constexpr const char* GAME_NAME = "Orvan";
// Where converted files are written: the development folder (the save folder unless set).
constexpr const char* TARGET_BASE = "fs_devpath";

// These signatures must match the library's functions exactly: the symbols arrive as untyped
// pointers and are cast, so the compiler cannot catch a mismatch.
typedef bool (*hxExporterEntry)(int version, hxCommon* common, hxSys* sys);
typedef const char* (*hxConvertEntry)(const char* importPath, const char* basePath, const char* commandLine);
typedef void (*hxShutdownEntry)();

// A non-null convertEntry means that the library is open and its init call succeeded; the rest of
// the code tests that pointer, not the handle.
hxLibraryHandle exporterLibrary = 0;
hxConvertEntry convertEntry = nullptr;
hxShutdownEntry shutdownEntry = nullptr;
hxStr lastExportMessage;
// Set on the first attempt to load, whether it works or not, so that a long batch does not search
// for the library again at each entry.
bool libraryTried = false;
// Outlives Reset, unlike the object's own force flag, which ConvertToMD5 raises again from this
// one for every file.
bool reexport = false;

const char* CVarText(const char* name) { return cvarSystem != nullptr ? cvarSystem->GetCVarString(name) : ""; }

const char* GameFolder() {
    const char* game = CVarText("fs_game");
    return game[0] != '\0' ? game : "zvbase";
}

// Names that reach the converter stay inside the folders they are relative to.
bool SafeName(const char* name) { return hxIsSafeRelativePath(name) && std::strchr(name, '"') == nullptr; }

// Releases what the converter holds after a batch.
void EndBatch() {
    if (convertEntry != nullptr) convertEntry(nullptr, nullptr, nullptr);
}

// The entry points go first because they point into the library being unloaded. With nothing
// loaded this does nothing, and libraryTried is left alone, so a failed load still counts as
// tried.
void Unbind() {
    convertEntry = nullptr;
    shutdownEntry = nullptr;
    if (exporterLibrary != 0 && sys != nullptr) sys->DLL_Unload(exporterLibrary);
    exporterLibrary = 0;
}

// "path/" + the file name without its folder, the path with forward slashes.
void MoveIntoFolder(hxStr& file, const hxStr& folder) {
    // Copied before file is overwritten. The old folder is dropped, not kept below the new one:
    // "a/b/walk.mb" moved into "c\d" becomes "c/d/walk.mb".
    hxStr name = file;
    name.RemoveDirectory();
    hxStr path = folder;
    path.ToForwardSlashes();
    file = path;
    file.AppendText("/");
    file.AppendText(name.Text());
}

}  // namespace

// A reference to the one shared string, so the next conversion that sets a message changes what
// the caller sees.
hxStr& hxModelExport::ResultText() { return lastExportMessage; }

void hxModelExport::SetReexport(bool on) { reexport = on; }

// ParseOptions appends to commandLine, so without this the options of one entry would carry over
// into the next.
void hxModelExport::Reset() {
    commandLine.Reset();
    source.Reset();
    target.Reset();
    force = false;
}

// Returns how many entries succeeded, including those whose target was already up to date. Zero
// can therefore mean an unreadable file, no entries or only failures.
int hxModelExport::ExportDefFile(const char* path) {
    hxParser parser(EXPORT_LEXER_FLAGS);
    if (path == nullptr || !hxIsSafeRelativePath(path) || !parser.loadFile(path)) {
        gameLocal.Printf("Could not load '%s'\n", path != nullptr ? path : "");
        return 0;
    }
    int count = 0;
    hxToken token;
    while (parser.ReadToken(&token)) {
        if (token == "export") {
            count += ExportDeclaration(parser);
        } else {
            // Another kind of declaration: its name, then its body.
            parser.ReadToken(&token);
            parser.SkipBlock(true);
        }
    }
    return count;
}

// With an empty g_exportMask every declaration runs, named or not. With a mask, only the
// declaration of that name runs, ignoring case: for "soldier", "export Soldier {" is processed,
// while "export {" is skipped.
int hxModelExport::ExportDeclaration(hxParser& parser) {
    int count = 0;
    hxStr defaultOptions;
    hxToken token;
    const char* mask = g_exportMask.StringValue();
    bool process = true;

    if (!parser.ReadToken(&token)) {
        parser.Error("Unexpoected end-of-file");
        process = false;
    } else if (mask[0] == '\0') {
        if (token != "{") process = parser.RequireString("{");
    } else if (token == "{") {
        // SkipBlock takes false where the opening brace has already been read, and true where it
        // is still to come.
        parser.SkipBlock(false);
        process = false;
    } else if (token.CompareNoCase(mask) != 0) {
        parser.SkipBlock(true);
        process = false;
    } else {
        process = parser.RequireString("{");
    }

    while (process) {
        if (!parser.ReadToken(&token)) {
            parser.Error("Unexpoected end-of-file");
            break;
        }
        if (token == "}") break;
        if (token == "options") {
            // Default options affect only the entries below them, because each entry joins the
            // text as it stands when the entry is reached.
            parser.ReadLineAsText(defaultOptions);
        } else if (token == "addoptions") {
            hxStr more;
            parser.ReadLineAsText(more);
            defaultOptions.AppendText(" ");
            defaultOptions.AppendText(more.Text());
        } else if (token == "mesh") {
            count += ExportEntry(parser, "mesh", defaultOptions);
        } else if (token == "anim") {
            count += ExportEntry(parser, "anim", defaultOptions);
        } else if (token == "camera") {
            count += ExportEntry(parser, "camera", defaultOptions);
        } else {
            // The rest of the block is skipped so that the caller resumes at the next declaration;
            // entries already converted stay in the count.
            parser.Error("Unknown token: %s", token.Text());
            parser.SkipBlock(false);
            break;
        }
    }
    EndBatch();
    return count;
}

// Joins file name, defaults and entry options in that order. ParseOptions lets a later value
// replace an earlier one, so an entry's "-destdir b" wins over a default "-destdir a".
int hxModelExport::ExportEntry(hxParser& parser, const char* kind, const hxStr& defaultOptions) {
    hxToken file;
    if (!parser.ReadTokenSameLine(&file)) {
        parser.Error("Expected filename");
        file.Reset();
    }
    hxStr entryOptions;
    parser.ReadLineAsText(entryOptions);

    hxStr text = file;
    if (defaultOptions.Length() != 0) {
        text.AppendText(" ");
        text.AppendText(defaultOptions.Text());
    }
    if (entryOptions.Length() != 0) {
        text.AppendText(" ");
        text.AppendText(entryOptions.Text());
    }

    hxLexer lexer(EXPORT_LEXER_FLAGS);
    // The text is given the definition file's name, so errors in the options are reported against
    // that file.
    lexer.LoadMemory(text.Text(), text.Length(), parser.GetFileName());
    Reset();
    if (!ParseOptions(lexer)) return 0;

    // Applied after the options, so the kind decides the extension even of a name given with
    // -dest: "x/run.tmp" in an anim entry becomes "x/run.md5anim".
    hxStr extension = "md5";
    extension.AppendText(kind);
    target.ReplaceExtension(extension.Text());
    // commandLine holds only the passed-on options here, each with its own leading space, hence no
    // space before the last %s. A mesh "a/b.mb" with "-x 1" gives "mesh a/b.mb -dest a/b.md5mesh
    // -game Orvan -x 1".
    const hxStr passed = commandLine;
    char line[4096];
    hxStr::snPrintf(line, sizeof(line), "%s %s -dest %s -game %s%s", kind, source.Text(), target.Text(), GAME_NAME,
                    passed.Text());
    commandLine = line;
    if (ConvertToMD5()) return 1;
    parser.Warning("Failed to export '%s' : %s", source.Text(), lastExportMessage.Text());
    return 0;
}

// Fills source, target and the options meant for the converter. The lexer delivers the dash as its
// own token, so an option takes two reads. On false the fields may be half filled and the entry
// must be dropped.
bool hxModelExport::ParseOptions(hxLexer& lexer) {
    hxToken token;
    if (!lexer.ReadToken(&token)) {
        lexer.Error("Expected filename");
        return false;
    }
    source = token;
    target = token;

    hxStr sourceFolder;
    hxStr targetFolder;
    while (lexer.ReadToken(&token)) {
        if (token != "-") {
            // Passed-on words face the same test as file names, since they end up in the same
            // command text.
            if (!SafeName(token.Text())) {
                lexer.Error("Unsafe option '%s'", token.Text());
                return false;
            }
            commandLine.AppendText(" ");
            commandLine.AppendText(token.Text());
            continue;
        }
        if (!lexer.ReadToken(&token)) {
            lexer.Error("Expecting option");
            return false;
        }
        // The three options handled here are not passed on as written; their effect shows in the
        // source and target names.
        hxStr* destination = nullptr;
        const char* missing = nullptr;
        if (token == "sourcedir") {
            destination = &sourceFolder;
            missing = "Missing pathname after -sourcedir";
        } else if (token == "destdir") {
            destination = &targetFolder;
            missing = "Missing pathname after -destdir";
        } else if (token == "dest") {
            destination = &target;
            missing = "Missing filename after -dest";
        } else {
            if (!SafeName(token.Text())) {
                lexer.Error("Unsafe option '%s'", token.Text());
                return false;
            }
            commandLine.AppendText(" -");
            commandLine.AppendText(token.Text());
            continue;
        }
        if (!lexer.ReadToken(&token)) {
            lexer.Error("%s", missing);
            return false;
        }
        *destination = token;
    }

    // Folders are applied once all options are read, so their order does not matter: "-destdir d
    // -dest c/x" and the reverse both give "d/x".
    if (sourceFolder.Length() != 0) MoveIntoFolder(source, sourceFolder);
    if (targetFolder.Length() != 0) MoveIntoFolder(target, targetFolder);
    for (const hxStr* name : {&source, &target}) {
        // Tested after the joining, because the folder and -dest values were taken without a test.
        if (!SafeName(name->Text())) {
            lexer.Error("Unsafe file name '%s'", name->Text());
            return false;
        }
    }
    return true;
}

// Needs source, target and the complete commandLine. True means converted or already up to date;
// on false, lastExportMessage holds the reason. Once the converter is reached, source and target
// are left as OS paths.
bool hxModelExport::ConvertToMD5() {
    // Repeated here because ExportSingle arrives without going through ParseOptions.
    if (!SafeName(source.Text()) || !SafeName(target.Text())) {
        lastExportMessage = "unsafe file name";
        return false;
    }
    if (reexport) force = true;

    // The folder's value may come without its last slash, which would run it into the file name.
    hxStr sourcePath = CVarText("fs_importpath");
    if (sourcePath.Length() != 0 && sourcePath[sourcePath.Length() - 1] != '/' &&
        sourcePath[sourcePath.Length() - 1] != '\\') {
        sourcePath.AppendText("/");
    }
    sourcePath.AppendText(source.Text());
    hxFile* file = fileSystem != nullptr ? fileSystem->OpenExplicitFileRead(sourcePath.Text()) : nullptr;
    if (file == nullptr) {
        lastExportMessage = "could not open source file";
        return false;
    }
    // The source is opened only for its time, which also proves that it exists before any work is
    // done.
    const uint32_t sourceTime = file->Timestamp();
    fileSystem->CloseFile(file);

    if (!force) {
        uint32_t targetTime = 0;
        if (fileSystem->ReadFile(target.Text(), nullptr, &targetTime) >= 0) {
            hxParser head(HEAD_PARSER_FLAGS);
            hxToken token;
            if (head.loadFile(target.Text()) && head.ReadToken(&token) && token == "MD5Version") {
                const int version = head.ParseInt();
                // Version, time and command line must all agree. Equal times pass: source 500 and
                // target 500 is up to date, target 499 is not. Comparing the command line makes a
                // changed option convert again even when the source is unchanged.
                if (head.ReadToken(&token) && token == "commandline" && head.ReadToken(&token) &&
                    version == MD5_VERSION && targetTime >= sourceTime && token == commandLine) {
                    return true;
                }
            }
        }
    }

    // Only a conversion that is needed asks for the converter: a target already up to date
    // counts as converted whatever became of the library.
    if (libraryTried && convertEntry == nullptr) {
        lastExportMessage = "MayaImport dll not loaded.";
        return false;
    }
    if (!libraryTried) {
        // Set before the attempt so that a failure is remembered too; only UnloadExporterLibrary
        // allows another try.
        libraryTried = true;
        if (ToolInstalled()) LoadExporterLibrary();
        if (convertEntry == nullptr) {
            lastExportMessage = "Maya not installed in registry.";
            return false;
        }
    }

    // From here the names are the converter's: a failure names the file where it was looked for.
    source = fileSystem->RelativePathToOSPath(source.Text(), TARGET_BASE);
    target = fileSystem->RelativePathToOSPath(target.Text(), TARGET_BASE);
    // The target's folder is made before the converter runs. commandLine still holds the relative
    // names, which is why the base path is passed beside it.
    hxStr folder;
    target.DirectoryOf(folder);
    if (folder.Length() != 0) fileSystem->CreateOSFolders(folder.Text());
    const hxStr basePath = fileSystem->RelativePathToOSPath("", TARGET_BASE);
    if (common != nullptr) common->SetRefreshOnPrint(true);
    const char* answer = convertEntry(CVarText("fs_importpath"), basePath.Text(), commandLine.Text());
    if (common != nullptr) common->SetRefreshOnPrint(false);
    // A null answer becomes an empty message and so counts as a failure; only the exact text "Ok"
    // is success.
    lastExportMessage = answer != nullptr ? answer : "";
    return lastExportMessage == "Ok";
}

bool hxModelExport::ExportSingle(const char* file, const char* kind, const char* extension, const char* game) {
    Reset();
    source = file != nullptr ? file : "";
    target = source;
    target.ReplaceExtension(extension);
    char line[4096];
    hxStr::snPrintf(line, sizeof(line), "%s %s -dest %s -game %s", kind, source.Text(), target.Text(), game);
    commandLine = line;
    const bool converted = ConvertToMD5();
    if (!converted) gameLocal.Printf("Failed to export '%s' : %s", source.Text(), lastExportMessage.Text());
    EndBatch();
    return converted;
}

// The game folder is part of the compared command line, so changing fs_game makes an existing mesh
// target out of date.
bool hxModelExport::ExportMesh(const char* file) { return ExportSingle(file, "mesh", "md5mesh", GameFolder()); }

bool hxModelExport::ExportAnim(const char* file) { return ExportSingle(file, "anim", "md5anim", GAME_NAME); }

// Only looks for the library file without opening it; path starts zeroed, so an untouched buffer
// reads as not found.
bool hxModelExport::ToolInstalled() {
    if (fileSystem == nullptr) return false;
    char path[FS_MAX_DLL_PATH] = {};
    fileSystem->FindDLL(LIBRARY_NAME, path, false);
    return path[0] != '\0';
}

// Reports success only through convertEntry, which stays null on every early return.
void hxModelExport::LoadExporterLibrary() {
    if (fileSystem == nullptr || sys == nullptr) return;
    char path[FS_MAX_DLL_PATH] = {};
    fileSystem->FindDLL(LIBRARY_NAME, path, false);
    if (path[0] == '\0') return;
    exporterLibrary = sys->DLL_Open(path);
    if (exporterLibrary == 0) return;
    void* entry = sys->DLL_Symbol(exporterLibrary, "dllEntry");
    void* convert = sys->DLL_Symbol(exporterLibrary, "Maya_ConvertModel");
    void* shutdown = sys->DLL_Symbol(exporterLibrary, "Maya_Shutdown");
    // All three symbols are required before the first is called, so a library lacking one is never
    // started.
    if (entry == nullptr || convert == nullptr || shutdown == nullptr) {
        // Released before the error is raised, so nothing stays bound even if Error does not
        // return.
        Unbind();
        gameLocal.Error("Invalid interface on export DLL.");
        return;
    }
    if (!reinterpret_cast<hxExporterEntry>(entry)(EXPORTER_VERSION, common, sys)) {
        Unbind();
        gameLocal.Error("Export DLL init failed.");
        return;
    }
    // Published only after the init call has accepted the version, so no conversion can reach a
    // library that refused it.
    convertEntry = reinterpret_cast<hxConvertEntry>(convert);
    shutdownEntry = reinterpret_cast<hxShutdownEntry>(shutdown);
    if (common != nullptr) common->ExporterLoaded();
}

void hxModelExport::UnloadExporterLibrary() {
    // Shutdown has to run while the library is still mapped, hence before Unbind. Without a loaded
    // library this only clears the message and permits a new load attempt.
    if (shutdownEntry != nullptr) shutdownEntry();
    Unbind();
    lastExportMessage.Reset();
    libraryTried = false;
}
