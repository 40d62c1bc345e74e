// The lip-sync declaration's parser and writer.
#include "framework/decl/DeclLipSync.h"

#include "baselib/text/Lexer.h"
#include "baselib/Lib.h"
#include "framework/Common.h"
#include "framework/decl/DeclManagerLocal.h"
#include "framework/files/File.h"

#include <cstring>

namespace {

wzDeclLipSyncEditLocal lipSyncEditLocal;

// A string that still fits its internal buffer adds nothing here, since sizeof in Size already
// counts that buffer.
int HeapBytes(const hxStr& s) { return s.Allocated() > hxStr::kInternalSize ? s.Allocated() : 0; }

}  // namespace

wzDeclLipSyncEdit* declLipSyncEdit = &lipSyncEditLocal;

// A refused string returns before the dictionary is touched, so visemes stored earlier for that
// language stay as they were.
void wzDeclLipSync::SetLipSyncData(const char* visemeString, const char* language) {
    if (std::strchr(visemeString, '%') != nullptr) {
        hxLib::commonService->DeveloperWarning("SetLipSyncData: language %s for lipsync '%s' has invalid character %% in it",
                                 language, GetName());
        return;
    }
    visemes.Set(language, visemeString);
}

// Reads keyword and value pairs up to the closing brace and steps over unknown tokens one at a
// time. Apart from hmm, fields missing from the text keep their value, so ParseLocal and
// MakeDefault call FreeData first.
bool wzDeclLipSync::Parse(const char* source, int textLength, bool) {
    hxLexer src(DECL_LEXER_FLAGS);
    src.LoadMemory(source, textLength, GetFileName(), GetLineNumber());
    src.SkipPastString("{");
    // Must match the value RebuildText leaves out, or a rebuilt text would parse back differently.
    hmm = "male";
    // A declaration holds a few languages: a small key index will do.
    if (visemes.Count() == 0) visemes.ResetHash(16, 16);

    hxToken token;
    while (src.ReadToken(&token)) {
        if (token == "}") return true;
        if (token.CompareNoCase("description") == 0) {
            if (!src.ReadToken(&token)) break;
            description = token.Text();
        } else if (token.CompareNoCase("text") == 0) {
            if (src.ReadToken(&token)) text = token.Text();
        } else if (token.CompareNoCase("hmm") == 0) {
            if (src.ReadToken(&token)) hmm = token.Text();
        } else if (token.CompareNoCase("visemes") == 0) {
            // The language comes first, then its viseme string, the order RebuildText writes.
            hxToken language;
            if (src.ReadToken(&language) && src.ReadToken(&token)) SetLipSyncData(token.Text(), language.Text());
        }
    }
    // Ran out before the closing brace: the declaration becomes its default.
    MakeDefault();
    // The default text closes its own brace, so parsing it ends at the return true above instead
    // of defaulting again.
    return false;
}

void wzDeclLipSync::FreeData() {
    description.FreeData();
    text.FreeData();
    hmm.FreeData();
    visemes.Clear();
}

int wzDeclLipSync::Size() const {
    return static_cast<int>(sizeof(wzDeclLipSync)) + HeapBytes(description) + HeapBytes(text) + HeapBytes(hmm) +
           static_cast<int>(visemes.Allocated());
}

// The text starts with the type and name, so ReplacementSpan takes it as holding its own header,
// while Parse skips ahead to the brace.
bool wzDeclLipSync::RebuildText() {
    hxFile_Memory file;
    file.WriteFloatString("\r\nlipSync %s\r\n{\r\n", GetName());
    if (description.Length() > 0) file.WriteFloatString("\tdescription\t\"%s\"\r\n", description.Text());
    if (text.Length() > 0) file.WriteFloatString("\ttext\t\t\"%s\"\r\n", text.Text());
    if (hmm.CompareNoCase("male") != 0) file.WriteFloatString("\thmm\t\t\"%s\"\r\n", hmm.Text());
    for (int i = 0; i < visemes.Count(); i++) {
        const hxKeyValue* pair = visemes.PairAt(i);
        file.WriteFloatString("\tvisemes\t\"%s\"\t\"%s\"\r\n", pair->Key().Text(), pair->Value().Text());
    }
    file.WriteFloatString("}\r\n\r\n");
    // SetText measures with strlen, so the buffer needs this terminating zero.
    file.Write("", 1);
    SetText(file.GetDataPtr());
    return true;
}

// Parses into a scratch declaration and leaves the report unwritten.
bool wzDeclLipSync::TestText(const char* source, int textLength, hxStr&) {
    return declManagerLocal.ParseScratch(DECL_LIPSYNC, source, textLength, false);
}
