// The single declaration file: one prepared file per map with only the declarations it needs,
// written from a normal run and read in place of the folder scans.
//
// Layout (every number in decimal on a line of its own): per group the number of file records;
// per file record its name, default type and number of declaration records; per declaration
// record its index, the byte size of its body, and the body "type name\n" text "\n".
#include "framework/decl/DeclManagerLocal.h"

#include "baselib/Checksum.h"
#include "baselib/Lib.h"
#include "baselib/text/Lexer.h"
#include "framework/console/CVar.h"
#include "framework/console/CVarSystem.h"
#include "framework/Common.h"
#include "framework/files/FileSystem.h"

#include <cerrno>
#include <cstdlib>
#include <vector>

// The manager, the session's map change and the declarations read them by name.
hxCVar com_SingleDeclFile("com_SingleDeclFile", "0", CVF_BOOL | CVF_SYSTEM | CVF_STATIC | CVF_NOT_CHEAT,
                          "read a single file with only necessary decls");
hxCVar com_WriteSingleDeclFile("com_WriteSingleDeclFile", "0", CVF_BOOL | CVF_SYSTEM | CVF_STATIC | CVF_NOT_CHEAT,
                               "write a single file with only necessary decls");

namespace {

hxCommon* Common() { return hxLib::commonService; }
hxFileSystem* Files() { return hxLib::fileService; }

// Longest line the reader accepts: a file name or a number.
constexpr int MAX_LINE = 4096;

// Keeps the part of the asset log name after the last slash and appends the extension, so
// maps/game/site becomes site.decls. Reading and writing both take the name from here, which is
// how they find the same file.
hxStr SingleDeclFileName() {
    hxStr name = Files() != nullptr ? Files()->GetAssetLogName() : "";
    const int slash = name.FindLast('/');
    if (slash >= 0) name = name.Substring(slash + 1, name.Length() - slash - 1);
    name.AppendText(".decls");
    return name;
}

// False at the end of the file or for a line too long to be one of the format's.
bool ReadLine(hxFile* file, hxStr& line) {
    line.SetEmpty();
    char c;
    int count = 0;
    for (;;) {
        // A last line without a newline still counts if it holds at least one character.
        if (file->Read(&c, 1) != 1) return count > 0;
        if (c == '\n') return true;
        if (++count > MAX_LINE) return false;
        line.AppendChar(c);
    }
}

// Accepts a line that is one whole number in int range: 12 passes, while an empty line, 12a or a
// number followed by a carriage return fails. On failure, value is left unchanged.
bool ReadNumber(hxFile* file, int& value) {
    hxStr line;
    if (!ReadLine(file, line)) return false;
    char* end = nullptr;
    errno = 0;
    const long number = std::strtol(line.Text(), &end, 10);
    // The range is tested explicitly because long is wider than int on some platforms, where
    // strtol would accept more than the cast can hold.
    if (end == line.Text() || *end != '\0' || errno != 0 || number < -2147483647L - 1 || number > 2147483647L) {
        return false;
    }
    value = static_cast<int>(number);
    return true;
}

int BytesLeft(hxFile* file) { return file->Length() - file->Tell(); }

}  // namespace

// Closes an earlier file first so that its handle is not lost. The handle then stays open between
// loads, since its read position marks where the next group begins.
void hxDeclManagerLocal::OpenSingleDeclFile() {
    CloseSingleDeclFile();
    if (Files() == nullptr) return;
    singleDeclFile = Files()->OpenFileRead(SingleDeclFileName().Text(), true, nullptr);
}

void hxDeclManagerLocal::CloseSingleDeclFile() {
    if (singleDeclFile != nullptr && Files() != nullptr) Files()->CloseFile(singleDeclFile);
    singleDeclFile = nullptr;
}

// Reads one group from the current position, so a file with two groups takes two calls, in the
// order WriteSingleDeclFile wrote them. Without an open file, or with no group count to read, it
// returns without a warning.
void hxDeclManagerLocal::LoadSingleDeclFile() {
    hxFile* file = singleDeclFile;
    if (file == nullptr) return;
    int numFiles = 0;
    if (!ReadNumber(file, numFiles)) return;
    for (int f = 0; f < numFiles; f++) {
        hxStr fileName;
        int defaultType = DECL_MAX_TYPES;
        if (!ReadLine(file, fileName) || !ReadNumber(file, defaultType)) {
            Common()->Warning("%s: truncated file record", file->GetFullPath());
            return;
        }
        // DECL_MAX_TYPES stands for no default type, and an out-of-range number from the file is
        // turned into it before it can be used as a type.
        if (defaultType < 0 || defaultType > DECL_MAX_TYPES) defaultType = DECL_MAX_TYPES;

        const int slash = fileName.FindLast('/');
        const int dot = fileName.FindLast('.');
        hxStr folder = slash >= 0 ? fileName.Prefix(slash) : hxStr();
        // A dot counts as the start of the extension if it comes after the last slash:
        // def/guns.def gives def and .def, while a.b/guns has no extension. With neither slash nor
        // dot, both positions are -1 and both parts stay empty.
        hxStr extension = dot > slash ? fileName.Substring(dot, fileName.Length() - dot) : hxStr();
        RememberDeclFolder(folder.Text(), extension.Text(), defaultType);

        // A source file that is already known is reused, so its declarations stay in one list.
        hxDeclSourceFile* source = FindLoadedFile(fileName.Text());
        if (source == nullptr) {
            source = new hxDeclSourceFile(fileName.Text(), defaultType);
            loadedFiles.Append(source);
        }
        // After a broken record, the position of the next one is unknown, so the rest of the group
        // is given up.
        if (!LoadSingleDeclRecords(source, file->GetFullPath())) return;
    }
}

bool hxDeclManagerLocal::LoadSingleDeclRecords(hxDeclSourceFile* source, const char* singlePath) {
    hxFile* file = singleDeclFile;
    int count = 0;
    if (!ReadNumber(file, count)) {
        Common()->Warning("%s: truncated declaration count", singlePath);
        return false;
    }
    // The marks are cleared first because they serve twice below: to spot a second definition
    // among these records, and to find declarations that no record defined.
    for (hxDeclLocal* decl = source->decls; decl != nullptr; decl = decl->nextInFile) decl->redefinedInReload = false;

    bool intact = true;
    for (int r = 0; r < count; r++) {
        int index = 0;
        int size = 0;
        if (!ReadNumber(file, index) || !ReadNumber(file, size)) {
            Common()->Warning("%s: truncated declaration record", singlePath);
            intact = false;
            break;
        }
        // The file may come from a pak: a size is checked against what is left before anything
        // is allocated for it.
        if (size < 0 || size > BytesLeft(file)) {
            Common()->Warning("%s: declaration record of %d bytes with %d left", singlePath, size, BytesLeft(file));
            intact = false;
            break;
        }
        if (index < 0 || index > MAX_SINGLE_FILE_INDEX) {
            Common()->Warning("%s: declaration index %d refused", singlePath, index);
            // The body is skipped so that the next read starts at the following record's index. A
            // refused index costs one declaration, not the rest of the file.
            file->Seek(size, FS_SEEK_CUR);
            continue;
        }
        Common()->DeveloperPrintf("...loading '%s'\n", source->fileName.Text());
        std::vector<char> body(static_cast<size_t>(size) + 1);
        const int read = file->Read(body.data(), size);
        if (read == -1) {
            Common()->FatalError("couldn't load %s", singlePath);
            return false;
        }
        if (read != size) {
            intact = false;
            break;
        }
        body[static_cast<size_t>(size)] = '\0';

        hxLexer src(DECL_LEXER_FLAGS);
        if (!src.LoadMemory(body.data(), size, singlePath, 1)) {
            Common()->Error("Couldn't parse %s", singlePath);
            return false;
        }
        source->checksum = BlockChecksumMD5(body.data(), static_cast<uint32_t>(size));
        source->fileSize = size;

        const int start = src.GetFileOffset();
        const int startLine = src.GetLineNum();
        hxToken token;
        // The whole body has been taken from the file by now, so this and the later continue
        // statements drop one record without disturbing the position of the next.
        if (!src.ReadToken(&token)) continue;
        bool guide = false;
        if (token.CompareNoCase("guide") == 0) {
            guide = true;
            if (!src.ReadToken(&token)) continue;
        }
        int type = GetDeclTypeFromName(token.Text());
        if (type == DECL_MAX_TYPES) {
            if (token == "{") {
                src.Warning("Missing decl name");
                continue;
            }
            if (source->defaultType == DECL_MAX_TYPES || IsBadType(source->defaultType)) {
                src.Warning("No type");
                continue;
            }
            // The word was no type name, so it must be the declaration's own name. It is put back
            // to be read again below, and the type comes from the source file.
            src.unreadToken(&token);
            type = source->defaultType;
        }
        if (!src.ReadToken(&token)) {
            src.Warning("Type without definition at end of file");
            continue;
        }
        if (token == "{") {
            src.Warning("Missing decl name");
            continue;
        }
        if (type == DECL_MODELEXPORT) continue;
        const hxStr name = token;
        hxStr text;
        if (guide) {
            ExpandGuide(name, src, text);
        } else {
            src.ParseBracedSectionExact(text, -1);
        }
        ExpandInlineGuides(name, text);

        hxDeclLocal* decl = FindTypeWithoutParsing(type, name.Text(), false);
        if (decl != nullptr) {
            // The first definition wins: a name owned by another source file, or already defined
            // by an earlier record of this run, keeps its text.
            if (decl->sourceFile != source || decl->redefinedInReload) {
                src.Warning("%s '%s' previously defined at %s:%i", GetDeclNameFromType(type), name.Text(),
                            decl->GetFileName(), decl->sourceLine);
                continue;
            }
        } else {
            decl = FindTypeWithoutParsing(type, name.Text(), true, index);
            if (decl == nullptr) continue;
            // Only a newly created declaration is linked in. One found above is already in this
            // source's list, and linking it again would make the list run in a circle.
            decl->nextInFile = source->decls;
            source->decls = decl;
        }
        // The text is stored but not parsed here.
        decl->state = DECL_STATE_UNPARSED;
        decl->redefinedInReload = true;
        if (!decl->isStub) {
            decl->SetTextLocal(text.Text(), text.Length());
            decl->sourceFile = source;
            decl->sourceTextOffset = start;
            // The range runs from the start of the body, before the type word, to the end of the
            // definition.
            decl->sourceTextLength = src.GetFileOffset() - start;
            decl->sourceLine = startLine;
        }
    }

    for (hxDeclLocal* decl = source->decls; decl != nullptr; decl = decl->nextInFile) {
        // What remains are declarations the source had before and no record defined again. They
        // fall back to their default, with an empty text range.
        if (decl->redefinedInReload) continue;
        decl->MakeDefault();
        decl->sourceTextOffset = source->fileSize;
        decl->sourceTextLength = 0;
        decl->sourceLine = source->numLines;
    }
    return intact;
}

void hxDeclManagerLocal::WriteSingleDeclGroup(hxFile* file, int group) {
    // One test decides both the counts and the records. The counts are written ahead of what they
    // count, so any difference between the passes would make the reader lose its place.
    // Declarations not parsed at this moment are left out, so the file has to be written before
    // FlushDecls marks them unparsed.
    auto written = [group](const hxDeclLocal* decl) {
        return decl->state == DECL_STATE_PARSED && decl->HasText() && SingleDeclFileGroup(decl->type) == group;
    };
    auto writeText = [file](const hxStr& text) { file->Write(text.Text(), text.Length()); };

    int numFiles = 0;
    for (int i = 0; i < loadedFiles.Num(); i++) {
        for (const hxDeclLocal* decl = loadedFiles[i]->decls; decl != nullptr; decl = decl->nextInFile) {
            if (written(decl)) {
                numFiles++;
                break;
            }
        }
    }
    hxStr line;
    FormatToStr(line, "%d\n", numFiles);
    writeText(line);
    for (int i = 0; i < loadedFiles.Num(); i++) {
        const hxDeclSourceFile* source = loadedFiles[i];
        int count = 0;
        for (const hxDeclLocal* decl = source->decls; decl != nullptr; decl = decl->nextInFile) count += written(decl);
        // Must match the count of files above, which also leaves out sources with nothing to
        // write.
        if (count == 0) continue;
        hxStr record = source->fileName;
        record.AppendChar('\n');
        writeText(record);
        FormatToStr(line, "%d\n%d\n", source->defaultType, count);
        writeText(line);
        for (const hxDeclLocal* decl = source->decls; decl != nullptr; decl = decl->nextInFile) {
            if (!written(decl)) continue;
            std::vector<char> text(static_cast<size_t>(decl->textLength) + 1);
            decl->GetText(text.data());
            hxStr body = declTypes[decl->type]->typeName;
            body.AppendChar(' ');
            body.AppendString(decl->name);
            body.AppendChar('\n');
            body.AppendCounted(text.data(), decl->textLength);
            body.AppendChar('\n');
            // The size covers the whole body, including type, name and both newlines, because the
            // reader takes exactly that many bytes. Type skin, name a and text {} make 4 + 1 + 1 +
            // 1 + 2 + 1 = 10.
            FormatToStr(line, "%d\n%d\n", decl->index, body.Length());
            writeText(line);
            writeText(body);
        }
    }
}

void hxDeclManagerLocal::WriteSingleDeclFile() {
    if (Files() == nullptr) return;
    hxFile* file = Files()->OpenFileWrite(SingleDeclFileName().Text(), "fs_savepath", false);
    if (file == nullptr) {
        Common()->Warning("Couldn't open %s for writing.", SingleDeclFileName().Text());
        return;
    }
    // The order of the groups is part of the format: nothing in the file names them, so the reader
    // can tell them apart just by position.
    WriteSingleDeclGroup(file, 1);
    WriteSingleDeclGroup(file, 2);
    Files()->CloseFile(file);
}

void hxDeclManagerLocal::FlushDecls() {
    for (int i = loadedFiles.Num() - 1; i >= 0; i--) {
        for (hxDeclLocal* decl = loadedFiles[i]->decls; decl != nullptr; decl = decl->nextInFile) {
            // Declarations parsed outside a level load keep their contents and state.
            if (decl->parsedOutsideLevelLoad) continue;
            decl->referencedThisLevel = false;
            decl->MakeDefault();
            // Set after MakeDefault so that this state is the one that remains, whatever the call
            // leaves behind.
            decl->state = DECL_STATE_UNPARSED;
        }
    }
}
