// Declaration files and folders: registering and scanning folders, cutting one file into named
// declaration texts, refusing duplicates, and reloading files that changed on disk.
#include "framework/decl/DeclManagerLocal.h"

#include "baselib/Checksum.h"
#include "baselib/Lib.h"
#include "baselib/text/Lexer.h"
#include "framework/console/CVarSystem.h"
#include "framework/Common.h"
#include "framework/files/FileSystem.h"
#include "framework/Tools.h"
#include "sys/Sys.h"

namespace {

// Turns declaration files into named, mostly unparsed declarations and keeps them in step with the
// disk. ScanFolder makes or finds a record for each file and calls LoadAndParse, which cuts the
// file into entries, expands their guides and stores each text with its place in the file. The
// same LoadAndParse serves reloads: marks on the declarations show which ones the file still
// defines, and the rest become defaults. Guides have to be loaded before this runs, since they are
// expanded as the text is cut.
hxCommon* Common() { return hxLib::commonService; }
hxFileSystem* Files() { return hxLib::fileService; }

// Without a system service the time is 0, so the load message reports 0 ms instead of failing.
int Milliseconds() { return hxLib::systemService != nullptr ? hxLib::systemService->Milliseconds() : 0; }

}  // namespace

// Releases the file's data on every way out of the function that read it, including the early
// returns.
hxDeclFileBuffer::~hxDeclFileBuffer() {
    if (data != nullptr) Files()->FreeFile(data);
}

hxDeclFileList::~hxDeclFileList() {
    if (list != nullptr) Files()->FreeFileList(list);
}

// ---------------------------------------------------------------------------------------------
// Folders

void hxDeclManagerLocal::RegisterDeclFolder(const char* folder, const char* extension, int defaultType,
                                            bool checkFileName, bool noSubfolders) {
    const int start = Milliseconds();
    ScanFolder(folder, extension, defaultType, checkFileName, noSubfolders);
    const int elapsed = Milliseconds() - start;
    int bytes = 0;
    if (defaultType >= 0 && defaultType < DECL_MAX_TYPES) {
        // The sum covers every declaration of the type, including those from folders registered
        // earlier. The size printed below is rounded up: 1 byte shows as 1k, 1025 bytes as 2k.
        for (int i = 0; i < linearLists[defaultType].Num(); i++) bytes += linearLists[defaultType][i]->compressedLength;
    }
    const hxDeclTypeInfo* info = GetDeclType(defaultType);
    Common()->Printf("%dms to load %dk of %s\n", elapsed, (bytes + 1023) / 1024,
                     info != nullptr ? info->typeName.Text() : "");
}

void hxDeclManagerLocal::RememberDeclFolder(const char* folder, const char* extension, int defaultType) {
    for (int i = 0; i < declFolders.Num(); i++) {
        // The type plays no part in the match, so a folder and extension registered again keep the
        // type they had first.
        if (declFolders[i]->folder.CompareNoCase(folder) == 0 && declFolders[i]->extension.CompareNoCase(extension) == 0) {
            return;
        }
    }
    hxDeclFolderInfo* info = new hxDeclFolderInfo;
    info->folder = folder;
    info->extension = extension;
    info->defaultType = defaultType;
    declFolders.Append(info);
}

void hxDeclManagerLocal::ScanFolder(const char* folder, const char* extension, int defaultType,
                                    bool checkFileName, bool noSubfolders) {
    // Comes before the file system test, so the folder is on record even when nothing can be
    // listed. Subfolders reach this line through the recursion and are recorded as well.
    RememberDeclFolder(folder, extension, defaultType);
    if (Files() == nullptr) return;

    hxDeclFileList listing{Files()->ListFiles(folder, extension, true, false, nullptr)};
    hxFileNameList* files = listing.list;
    for (int i = 0; i < files->GetNumFiles(); i++) {
        hxStr name = folder;
        name.AppendText("/");
        name.AppendText(files->GetFile(i));
        // A file met again keeps its record. A second record would make its declarations look like
        // duplicates from another file.
        hxDeclSourceFile* file = FindLoadedFile(name.Text());
        if (file == nullptr) {
            file = new hxDeclSourceFile(name.Text(), defaultType);
            loadedFiles.Append(file);
        }
        file->LoadAndParse(checkFileName);
    }

    if (noSubfolders) return;
    hxDeclFileList subfolders{Files()->ListFiles(folder, "/", true, false, nullptr)};
    hxFileNameList* folders = subfolders.list;
    for (int i = 0; i < folders->GetNumFiles(); i++) {
        const char* entry = folders->GetFile(i);
        // The empty test comes first, so entry[1] is at worst the terminator. Besides "." and
        // "..", this passes over names whose second character is a dot.
        if (entry[0] == '\0' || entry[0] == '.' || entry[1] == '.') continue;
        hxStr sub = folder;
        sub.AppendText("/");
        sub.AppendText(entry);
        ScanFolder(sub.Text(), extension, defaultType, checkFileName, false);
    }
}

// ---------------------------------------------------------------------------------------------
// One file

uint32_t hxDeclSourceFile::LoadAndParse(bool checkFileName) {
    hxDeclManagerLocal& manager = declManagerLocal;
    Common()->DeveloperPrintf("...loading '%s'\n", fileName.Text());
    hxDeclFileBuffer file;
    // The timestamp goes straight into the record, where Reload later compares it with the file on
    // disk.
    const int length = Files()->ReadFile(fileName.Text(), &file.data, &timestamp);
    void* data = file.data;
    if (length < 0 || data == nullptr) {
        Common()->FatalError("couldn't load %s", fileName.Text());
        return 0;
    }
    const char* buffer = static_cast<const char*>(data);
    hxLexer src(DECL_LEXER_FLAGS);
    if (!src.LoadMemory(buffer, length, fileName.Text(), 1)) {
        Common()->Error("Couldn't parse %s", fileName.Text());
        return 0;
    }

    // First half of the mark and sweep: all marks are cleared here, set again as entries are
    // found, and tested after the loop.
    for (hxDeclLocal* decl = decls; decl != nullptr; decl = decl->nextInFile) decl->redefinedInReload = false;
    checksum = BlockChecksumMD5(buffer, static_cast<uint32_t>(length));
    fileSize = length;

    hxStr baseName = fileName;
    const int lastDot = baseName.FindLast('.');
    if (lastDot >= 0) baseName = baseName.Prefix(lastDot);

    const bool programImages = hxLib::cvarService != nullptr && hxLib::cvarService->GetCVarBool("image_writeProgramImages");
    hxToken token;
    for (;;) {
        const int start = src.GetFileOffset();
        const int startLine = src.GetLineNum();
        if (!src.ReadToken(&token)) break;

        bool guide = false;
        // The word "guide" stands in front of an ordinary entry, so the type and the name are read
        // as usual and only the body differs.
        if (token.CompareNoCase("guide") == 0) {
            guide = true;
            if (!src.ReadToken(&token)) break;
        }

        int type = manager.GetDeclTypeFromName(token.Text());
        if (type == DECL_MAX_TYPES) {
            if (token == "{") {
                src.Warning("Missing decl name");
                // The opening brace has already been read, hence false. The model export case
                // below has read just the name and passes true.
                src.SkipBracedSection(false);
                continue;
            }
            if (defaultType == DECL_MAX_TYPES) {
                src.Warning("No type");
                continue;
            }
            // With a default type the word was the name, not a type. For "foo { }" it is put back
            // and read again as the name below.
            src.unreadToken(&token);
            type = defaultType;
        }

        if (!src.ReadToken(&token)) {
            src.Warning("Type without definition at end of file");
            break;
        }
        if (token == "{") {
            src.Warning("Missing decl name");
            src.SkipBracedSection(false);
            continue;
        }
        if (type == DECL_MODELEXPORT) {
            // Model exports are passed over and no declaration is made for them.
            src.SkipBracedSection(true);
            continue;
        }
        const hxStr name = token;

        if (checkFileName && baseName != name) {
            // This is just a notice to developers; the declaration is still loaded.
            Common()->DeveloperWarning("%s must be in a file of the same name!", name.Text());
        }

        hxStr text;
        if (guide) {
            manager.ExpandGuide(name, src, text);
        } else {
            src.ParseBracedSectionExact(text, -1);
        }
        // Runs on expanded guides as well, so a guide's own body may contain inline calls.
        manager.ExpandInlineGuides(name, text);

        hxDeclLocal* decl = manager.FindTypeWithoutParsing(type, name.Text(), false);
        bool reparse = false;
        if (decl != nullptr) {
            // The first definition wins, whether the other one is in another file or earlier in
            // this one. The body has been read by now, so the loop goes on cleanly with the next
            // entry.
            if (decl->sourceFile != this || decl->redefinedInReload) {
                src.Warning("%s '%s' previously defined at %s:%i", manager.GetDeclNameFromType(type), name.Text(),
                            decl->GetFileName(), decl->sourceLine);
                continue;
            }
            // A declaration in use on this level is parsed again at once; others wait as unparsed
            // text.
            reparse = decl->referencedThisLevel;
        } else {
            decl = manager.FindTypeWithoutParsing(type, name.Text(), true);
            if (decl == nullptr) continue;   // a name too long to be one
            // Only a new declaration is linked. Linking one already in the chain would make it
            // loop.
            decl->nextInFile = decls;
            decls = decl;
        }

        decl->redefinedInReload = true;
        decl->SetTextLocal(text.Text(), text.Length());
        decl->sourceFile = this;
        decl->sourceTextOffset = start;
        decl->sourceTextLength = src.GetFileOffset() - start;
        decl->sourceLine = startLine;
        decl->state = DECL_STATE_UNPARSED;
        if (reparse || programImages) decl->ParseLocal(false);
    }

    numLines = src.GetLineNum();
    src.FreeSource();

    for (hxDeclLocal* decl = decls; decl != nullptr; decl = decl->nextInFile) {
        if (decl->redefinedInReload) continue;
        // No longer in the file, but others may still hold it, so it turns into a default instead
        // of being deleted. Its source range becomes an empty one at the end of the file.
        decl->MakeDefault();
        decl->sourceTextOffset = fileSize;
        decl->sourceTextLength = 0;
        decl->sourceLine = numLines;
    }
    return checksum;
}

void hxDeclSourceFile::Reload(bool force) {
    uint32_t now = 0;
    // With no buffer given, this asks just for the length and the time.
    const int length = Files()->ReadFile(fileName.Text(), nullptr, &now);
    // A file made for declarations created in code was never read and may not exist yet; a
    // reload has nothing to read for it (reading would stop the program as a missing file).
    if (length < 0 && timestamp == 0) return;
    // One removed while the program runs keeps what was read from it: stopping the program for
    // an edit of its data would lose the running game.
    if (length < 0) {
        Common()->Warning("couldn't load %s", fileName.Text());
        return;
    }
    // A timestamp of 0 means the file was not read before, so it is loaded even without force.
    if (!force && timestamp != 0 && now == timestamp) return;
    LoadAndParse(false);
}

// ---------------------------------------------------------------------------------------------
// Reloading

void hxDeclManagerLocal::Reload(bool force) {
    const int n = loadedFiles.Num();
    for (int i = 0; i < n; i++) {
        if (editorTools != nullptr) {
            editorTools->ProgressText(FormatTemp("%d/%d: %s\n", i + 1, n, loadedFiles[i]->fileName.Text()));
        }
        loadedFiles[i]->Reload(force);
    }
}

void hxDeclManagerLocal::ReloadFile(const char* fileName, bool force) {
    for (int i = 0; i < loadedFiles.Num(); i++) {
        hxDeclSourceFile* file = loadedFiles[i];
        if (file->fileName.CompareNoCase(fileName) != 0) continue;
        // Takes the old file checksum out of the total and puts the new one in: with A^B and B
        // changed to C, A^B^B^C leaves A^C. If the file wasn't read again, the two steps cancel
        // out.
        checksum ^= file->checksum;
        file->Reload(force);
        checksum ^= file->checksum;
    }
}

void hxDeclManagerLocal::RemoveDeclFile(const char* fileName) {
    for (int i = 0; i < loadedFiles.Num(); i++) {
        if (loadedFiles[i]->fileName.CompareNoCase(fileName) == 0) {
            // The record and its declarations stay: the type lists still hold them.
            removedFiles.Append(loadedFiles[i]);
            loadedFiles.RemoveIndex(i);
            // Leaves at once, because the removal shifts the entries the loop would go on to
            // visit.
            return;
        }
    }
}
