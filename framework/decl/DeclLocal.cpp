// hxDeclLocal: the bookkeeping object of a declaration: its packed text, where the text came
// from, parsing on demand, defaulting, and writing the text back into its source file.
#include "framework/decl/DeclManagerLocal.h"

#include "baselib/Checksum.h"
#include "baselib/Lib.h"
#include "baselib/text/Lexer.h"
#include "framework/console/CVarSystem.h"
#include "framework/Common.h"
#include "framework/decl/DeclHuffman.h"
#include "framework/files/FileSystem.h"
#include "framework/files/PathValidator.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace {

hxCommon* Common() { return hxLib::commonService; }
hxFileSystem* Files() { return hxLib::fileService; }

bool CVarBool(const char* name) { return hxLib::cvarService != nullptr && hxLib::cvarService->GetCVarBool(name); }

// Where the first token of a text starts, its length when it has none: what lies before is white
// space and comments. The token goes to first.
int LeadLength(const char* text, int length, hxToken& first) {
    if (length <= 0) return 0;
    hxLexer src(DECL_LEXER_FLAGS | LEXF_SUPPRESS_WARNINGS | LEXF_SUPPRESS_ERRORS);
    src.LoadMemory(text, length, "", 1);
    if (!src.ReadToken(&first)) return length;
    return static_cast<int>(first.whiteSpaceEnd - text);
}

// What precedes the body in a declaration's span: white space and comments, the type and the
// name, without a "guide" keyword. An empty span (a declaration made in code, or one its file
// lost) gets the type and name it needs to be found again.
std::string SpanHeader(const char* span, int length, const char* typeName, const char* name) {
    if (length <= 0) return std::string(typeName) + " " + name + " ";
    hxLexer src(DECL_LEXER_FLAGS | LEXF_SUPPRESS_WARNINGS | LEXF_SUPPRESS_ERRORS);
    src.LoadMemory(span, length, "", 1);
    hxToken token;
    std::string header;
    int from = 0;
    if (!src.ReadToken(&token)) return std::string();
    if (token.CompareNoCase("guide") == 0) {
        const int keywordStart = static_cast<int>(token.whiteSpaceEnd - span);
        header.assign(span, static_cast<size_t>(keywordStart));
        from = src.GetFileOffset();
        if (!src.ReadToken(&token)) return header;
    }
    if (declManagerLocal.GetDeclTypeFromName(token.Text()) != DECL_MAX_TYPES) {
        if (!src.ReadToken(&token)) return header;
    }
    header.append(span + from, static_cast<size_t>(src.GetFileOffset() - from));
    header.push_back(' ');
    return header;
}

// What replaces a declaration's span in its file. A text read from the file is the body alone:
// the span's type and name stay in front of it, so the file still names the declaration (a
// guide entry keeps its type and name but not the keyword, as its text is the expansion, not
// the call). A text made in code or rebuilt by an editor holds its type and name itself and is
// written once, as it stands, after the span's white space and comments unless it brings its own.
std::string ReplacementSpan(const char* span, int spanLength, const char* text, int textLength,
                            const char* typeName, const char* name) {
    hxToken first;
    const int textLead = LeadLength(text, textLength, first);
    const bool holdsHeader = textLead < textLength && first != "{";
    std::string replacement;
    if (!holdsHeader) {
        replacement = SpanHeader(span, spanLength, typeName, name);
    } else if (textLead == 0) {
        hxToken spanFirst;
        replacement.assign(span, static_cast<size_t>(LeadLength(span, spanLength, spanFirst)));
    }
    replacement.append(text, static_cast<size_t>(textLength));
    return replacement;
}

// Deepest chain of default definitions that make their declaration default again.
constexpr int MAX_MAKE_DEFAULT_NESTING = 100;

}  // namespace

hxDeclLocal::~hxDeclLocal() { FreeText(); }

void hxDeclLocal::FreeText() {
    delete[] textSource;
    textSource = nullptr;
    textLength = 0;
    compressedLength = 0;
}

bool hxDeclLocal::IsImplicit() const { return sourceFile == declManagerLocal.ImplicitFile(); }

const char* hxDeclLocal::GetFileName() const { return sourceFile != nullptr ? sourceFile->fileName.Text() : "*invalid*"; }

void hxDeclLocal::GetText(char* buffer) const {
    if (textSource == nullptr) {
        buffer[0] = '\0';
        return;
    }
    HuffmanDecompress(buffer, textLength, textSource, compressedLength);
}

void hxDeclLocal::SetText(const char* text) { SetTextLocal(text, static_cast<int>(std::strlen(text))); }

void hxDeclLocal::SetTextLocal(const char* text, int length) {
    FreeText();
    checksum = BlockChecksumMD5(text, static_cast<uint32_t>(length));
    std::vector<uint8_t> packed(static_cast<size_t>(HuffmanCompressedBound(length)) + 1);
    const int size = HuffmanCompress(reinterpret_cast<const uint8_t*>(text), length, packed.data(),
                                     static_cast<int>(packed.size()));
    textSource = new uint8_t[size > 0 ? size : 1];
    if (size > 0) std::memcpy(textSource, packed.data(), static_cast<size_t>(size));
    compressedLength = size;
    textLength = length;
}

void hxDeclLocal::EnsureParsed() {
    if (state == DECL_STATE_UNPARSED) ParseLocal(false);
}

bool hxDeclLocal::MarkReferenced() {
    referencedThisLevel = true;
    everReferenced = true;
    return true;
}

int hxDeclLocal::Size() const { return 8 + (name.Allocated() > hxStr::kInternalSize ? name.Allocated() : 0); }

void hxDeclLocal::List() const { Common()->Printf("%s\n", GetName()); }

bool hxDeclLocal::Parse(const char* text, int length, bool) {
    hxLexer src(DECL_LEXER_FLAGS);
    src.LoadMemory(text, length, GetFileName(), GetLineNumber());
    src.SkipPastString("{");
    src.SkipBracedSection(false);
    return true;
}

bool hxDeclLocal::TestText(const char*, int, hxStr& report) {
    report = "_";
    return true;
}

void hxDeclLocal::MakeDefault() {
    declManagerLocal.LogMediaUsage("DEFAULTED\n");
    state = DECL_STATE_DEFAULTED;
    declManagerLocal.MakeTypedObject(this);
    const char* text = self->DefaultDefinition();
    // Counted down however the parse is left: errors unwind by exception.
    struct Nesting {
        Nesting() { declManagerLocal.makeDefaultNesting++; }
        ~Nesting() { declManagerLocal.makeDefaultNesting--; }
    } nesting;
    if (declManagerLocal.makeDefaultNesting > MAX_MAKE_DEFAULT_NESTING) {
        Common()->FatalError("hxDecl::MakeDefault: bad DefaultDefinition(): %s", text);
        return;
    }
    self->FreeData();
    self->Parse(text, static_cast<int>(std::strlen(text)), false);
}

void hxDeclLocal::ParseLocal(bool noCaching) {
    declManagerLocal.MakeTypedObject(this);
    self->FreeData();
    declManagerLocal.LogMediaUsage("parsing %s %s\n", declManagerLocal.GetDeclNameFromType(type), name.Text());

    bool generated = false;
    if (textSource == nullptr) generated = self->GenerateDefaultText();

    struct Indent {
        Indent() { declManagerLocal.indent++; }
        ~Indent() { declManagerLocal.indent--; }
    } indent;
    if (textSource == nullptr) {
        MakeDefault();
        return;
    }

    state = DECL_STATE_PARSED;
    std::vector<char> text(static_cast<size_t>(textLength) + 1);
    GetText(text.data());

    if (hxStr::CompareNoCaseLimited(text.data(), "{ STUB:", 7) == 0) {
        // The record of a single declaration file points at a span of the source file.
        hxLexer stub(DECL_LEXER_FLAGS);
        stub.LoadMemory(text.data(), textLength, "", 1);
        stub.RequireString("{");
        Common()->DeveloperWarning("You should precache: %s", name.Text());
        isStub = true;
        stub.RequireString("STUB:");
        const int start = stub.ParseInt();
        const int length = stub.ParseInt();
        stub.RequireString("}");

        // The file name and the span come from a single declaration file, perhaps from a pak.
        hxFile* file = Files() != nullptr && hxIsSafeRelativePath(GetFileName())
                           ? Files()->OpenFileRead(GetFileName(), true, nullptr)
                           : nullptr;
        const int fileLength = file != nullptr ? file->Length() : -1;
        if (file == nullptr || start < 0 || length < 0 || start > fileLength || length > fileLength - start) {
            // The span must lie inside the file: the record comes from a pak like any other file.
            Common()->DeveloperWarning("%s: stub span %d %d is outside '%s'", name.Text(), start, length,
                                       GetFileName());
            if (Files() != nullptr) Files()->CloseFile(file);
            MakeDefault();
            return;
        }
        std::vector<char> span(static_cast<size_t>(length) + 1);
        file->Seek(start, FS_SEEK_SET);
        const int read = file->Read(span.data(), length);
        span[static_cast<size_t>(read > 0 ? read : 0)] = '\0';
        Files()->CloseFile(file);

        hxStr body;
        hxStr guideName;
        hxLexer first(DECL_LEXER_FLAGS);
        first.LoadMemory(span.data(), static_cast<int>(std::strlen(span.data())), "", 1);
        hxToken token;
        if (first.ReadToken(&token) && token.CompareNoCase("guide") == 0) {
            hxToken declName;
            first.ReadToken(&declName);
            guideName = declName;
            declManagerLocal.ExpandGuide(guideName, first, body);
        } else {
            body = span.data();
        }
        declManagerLocal.ExpandInlineGuides(guideName.Length() > 0 ? guideName : name, body);
        SetTextLocal(body.Text(), body.Length());
        const std::string copy(body.Text(), static_cast<size_t>(body.Length()));
        self->Parse(copy.c_str(), static_cast<int>(copy.size()), noCaching);
    } else {
        self->Parse(text.data(), textLength, noCaching);
    }

    if (generated || (CVarBool("com_SingleDeclFile") && !isStub)) FreeText();
}

void hxDeclLocal::Reload() {
    // Reads the file again when its time stamp changed; a file that never existed (the implicit
    // one, or one made for code-created declarations) is passed by.
    if (sourceFile != nullptr) sourceFile->Reload(false);
}

bool hxDeclLocal::IsSourceModified() const {
    if (CVarBool("com_SingleDeclFile") || sourceFile == nullptr || sourceFile->fileSize < 1) return false;
    uint32_t now = 0;
    const int length = Files()->ReadFile(sourceFile->fileName.Text(), nullptr, &now);
    return length != sourceFile->fileSize || now != sourceFile->timestamp;
}

bool hxDeclLocal::SaveToSourceFile() {
    Common()->Printf("Writing '%s' to '%s'...\n", GetName(), GetFileName());
    if (IsImplicit() || sourceFile == nullptr) {
        Common()->DeveloperWarning("Can't save implicit declaration %s.", GetName());
        return false;
    }
    const char* fileName = sourceFile->fileName.Text();
    // The file name came from a folder listing or a single declaration file: it must not lead
    // out of the tree it is written under.
    if (!hxIsSafeRelativePath(fileName)) {
        Common()->DeveloperWarning("Couldn't open %s for writing.", fileName);
        return false;
    }
    const int oldSize = sourceFile->fileSize;
    if (sourceTextOffset < 0 || sourceTextLength < 0 || sourceTextOffset + sourceTextLength > oldSize) {
        Common()->DeveloperWarning("The file %s has been modified outside of the engine.", fileName);
        return false;
    }
    std::vector<char> buffer(static_cast<size_t>(oldSize) + 1);

    if (oldSize != 0) {
        hxFile* file = Files()->OpenFileRead(fileName, true, nullptr);
        if (file == nullptr) {
            Common()->DeveloperWarning("Couldn't open %s for reading.", fileName);
            return false;
        }
        bool modified = file->Length() != sourceFile->fileSize || file->Timestamp() != sourceFile->timestamp;
        if (!modified) {
            const int read = file->Read(buffer.data(), oldSize);
            modified = read != oldSize ||
                       BlockChecksumMD5(buffer.data(), static_cast<uint32_t>(oldSize)) != sourceFile->checksum;
        }
        Files()->CloseFile(file);
        if (modified) {
            Common()->DeveloperWarning("The file %s has been modified outside of the engine.", fileName);
            return false;
        }
    }

    std::vector<char> text(static_cast<size_t>(textLength) + 1);
    GetText(text.data());
    std::string span = ReplacementSpan(buffer.data() + sourceTextOffset, sourceTextLength, text.data(), textLength,
                                       declManagerLocal.GetDeclNameFromType(type), GetName());
    // A span that follows other text directly (a declaration added after the file's last one)
    // starts on a line of its own.
    auto isSpace = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    const bool afterText = sourceTextOffset > 0 && !isSpace(buffer[static_cast<size_t>(sourceTextOffset) - 1]);
    if (afterText && !span.empty() && !isSpace(span[0])) span.insert(0, "\n");
    const int spanLength = static_cast<int>(span.size());
    const int newSize = oldSize + spanLength - sourceTextLength;
    if (static_cast<int>(buffer.size()) < newSize + 1) buffer.resize(static_cast<size_t>(newSize) + 1);

    const int tail = oldSize - (sourceTextOffset + sourceTextLength);
    std::memmove(buffer.data() + sourceTextOffset + spanLength, buffer.data() + sourceTextOffset + sourceTextLength,
                 static_cast<size_t>(tail));
    std::memcpy(buffer.data() + sourceTextOffset, span.data(), span.size());

    hxFile* out = Files()->OpenFileWrite(fileName, "fs_devpath", false);
    if (out == nullptr) {
        Common()->DeveloperWarning("Couldn't open %s for writing.", fileName);
        return false;
    }
    out->Write(buffer.data(), newSize);
    Files()->CloseFile(out);

    sourceFile->fileSize = newSize;
    sourceFile->checksum = BlockChecksumMD5(buffer.data(), static_cast<uint32_t>(newSize));
    Files()->ReadFile(fileName, nullptr, &sourceFile->timestamp);

    // Every other span from the old end on moves, an empty one at the same place included (two
    // declarations made in code for one file both start at its end): it stays behind this one.
    const int delta = spanLength - sourceTextLength;
    const int oldEnd = sourceTextOffset + sourceTextLength;
    for (hxDeclLocal* decl = sourceFile->decls; decl != nullptr; decl = decl->nextInFile) {
        if (decl != this && decl->sourceTextOffset >= oldEnd) decl->sourceTextOffset += delta;
    }
    sourceTextLength = spanLength;
    return true;
}
