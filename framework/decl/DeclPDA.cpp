// The PDA and its items: plain text fields, and the PDA's lists of item names.
#include "framework/decl/DeclPDA.h"

#include "baselib/Lib.h"
#include "baselib/text/Lexer.h"
#include "framework/Common.h"
#include "framework/decl/DeclManagerLocal.h"

#include <initializer_list>

namespace {

// Differs from DECL_LEXER_FLAGS in the single bit 0x10, which is clear here. Emails, videos and
// audios are read with this value, the PDA itself with the other.
constexpr uint32_t kItemLexerFlags = 0x188C;

// Only storage beyond the string's internal buffer is counted, since sizeof the owner covers the
// buffer.
int HeapBytes(const hxStr& s) { return s.Allocated() > hxStr::kInternalSize ? s.Allocated() : 0; }

void ImplementMe() { hxLib::commonService->Printf("Implement me\n"); }

// Reads the value after a keyword into the field; nothing at the end of the text.
void ReadValue(hxLexer& src, hxStr& field) {
    hxToken token;
    // At the end of the text the field keeps what it held before.
    if (src.ReadToken(&token)) field = token.Text();
}

// The keyword of a text field and the field its value goes to.
struct TextField {
    // The field is a pointer into the decl being parsed, so an entry is good only while that decl
    // lives. The tables are built in place for each ReadField call.
    const char* keyword;
    hxStr* field;
};

// Reads the value after the keyword into the field it names: that field, or null when the token
// is none of the keywords.
const hxStr* ReadField(hxLexer& src, const hxToken& keyword, std::initializer_list<TextField> fields) {
    // The keyword match ignores case. The address of the matched field comes back even if no value
    // followed, so a non-null result means that the keyword was known, not that the field changed.
    for (const TextField& entry : fields) {
        if (keyword.CompareNoCase(entry.keyword) == 0) {
            ReadValue(src, *entry.field);
            return entry.field;
        }
    }
    return nullptr;
}

// Loads the decl's text and steps inside its opening brace.
void BeginBody(hxLexer& src, const hxDecl& decl, const char* source, int textLength) {
    src.LoadMemory(source, textLength, decl.GetFileName(), decl.GetLineNumber());
    // The brace is consumed here, so the callers' loops start inside the body and end at the next
    // "}" they read themselves.
    src.SkipPastString("{");
}

// A malformed body: the decl warns and takes its default definition.
bool ParseFailed(hxLexer& src, hxDecl& decl, const char* kind) {
    src.Warning("%s decl '%s' had a parse error", kind, decl.GetName());
    // The warning comes first, while the lexer still stands at the trouble; then the default
    // definition replaces what was read. The false result is passed straight out of Parse.
    decl.MakeDefault();
    return false;
}

bool FinishParse(hxLexer& src, hxDecl& decl, const char* kind) {
    // The body loops stop alike at the closing brace and at the end of the text, so the lexer's
    // error state is what tells a bad body from a good one.
    return src.HadError() ? ParseFailed(src, decl, kind) : true;
}

// Adds a name to a list once the declaration behind it is known to exist. The message must be a
// format taking exactly one string, the name.
void AddItem(hxList<hxStr>& list, int type, const char* name, bool unique, const char* missing) {
    // A repeated name leaves quietly, before any lookup or message. Without the unique flag the
    // same name may stand in the list several times.
    if (unique) {
        for (int i = 0; i < list.Num(); i++) {
            if (list[i] == name) return;
        }
    }
    // Asks for no default to be made, so an unknown name gives null and is reported instead of
    // entering the list.
    if (declManagerLocal.FindType(type, name, false, false) == nullptr) {
        hxLib::commonService->Printf(missing, name);
        return;
    }
    list.Append(hxStr(name));
}

const hxDecl* ItemAt(const hxList<hxStr>& list, int type, int index) {
    if (index < 0 || index >= list.Num()) return nullptr;
    // The lists hold names, not pointers, so the declaration is looked up anew on each call. An
    // index out of range, or a name no longer found, gives null.
    return declManagerLocal.FindType(type, list[index].Text(), false, false);
}

}  // namespace

// ---------------------------------------------------------------------------------------------

const char* hxDeclEmail::DefaultDefinition() const {
    return "{\n\t{\n\t\tto\t5Mail recipient\n\t\tsubject\t5Nothing\n\t\tfrom\t5No one\n\t}\n}";
}

// Takes the fields in any order, and a repeated keyword overwrites the earlier value. Unknown
// tokens are passed over.
bool hxDeclEmail::Parse(const char* source, int textLength, bool) {
    hxLexer src(kItemLexerFlags);
    BeginBody(src, *this, source, textLength);
    text = "";
    hxToken token;
    while (src.ReadToken(&token) && token != "}") {
        if (ReadField(src, token,
                      {{"subject", &subject}, {"to", &to}, {"from", &from}, {"date", &date}, {"image", &image}}) !=
            nullptr) {
            continue;
        }
        // The message body is the one field with a block of its own. Its tokens are appended one
        // after another with no separator added, and its inner loop consumes the block's "}", so
        // the outer loop still sees the one that ends the email.
        if (token.CompareNoCase("text") == 0) {
            // A "text" keyword without its block ends the parse at once, and the email takes its
            // default.
            if (!src.ReadToken(&token) || token != "{") return ParseFailed(src, *this, "Email");
            while (src.ReadToken(&token) && token != "}") text.AppendText(token.Text());
        }
    }
    return FinishParse(src, *this, "Email");
}

int hxDeclEmail::Size() const {
    return static_cast<int>(sizeof(hxDeclEmail)) + HeapBytes(text) + HeapBytes(subject) + HeapBytes(date) +
           HeapBytes(to) + HeapBytes(from) + HeapBytes(image);
}

void hxDeclEmail::List() const { ImplementMe(); }
void hxDeclEmail::Print() const { ImplementMe(); }

// ---------------------------------------------------------------------------------------------

const char* hxDeclVideo::DefaultDefinition() const { return "{\n\t{\n\t\tname\t5Default Video\n\t}\n}"; }

bool hxDeclVideo::Parse(const char* source, int textLength, bool) {
    hxLexer src(kItemLexerFlags);
    BeginBody(src, *this, source, textLength);
    hxToken token;
    while (src.ReadToken(&token) && token != "}") {
        // The returned address is compared with the members below to learn which field was just
        // filled.
        const hxStr* read = ReadField(
            src, token, {{"name", &name}, {"preview", &preview}, {"info", &info}, {"video", &video}, {"audio", &audio}});
        // The results of these lookups are dropped. They run with defaults allowed while the video
        // is parsed, so the material and the sound it names are asked for here and not first at
        // playback.
        if (read == &video) declManagerLocal.FindMaterial(video.Text(), true);
        if (read == &audio) declManagerLocal.FindSound(audio.Text(), true);
    }
    return FinishParse(src, *this, "Video");
}

int hxDeclVideo::Size() const {
    return static_cast<int>(sizeof(hxDeclVideo)) + HeapBytes(preview) + HeapBytes(video) + HeapBytes(name) +
           HeapBytes(info) + HeapBytes(audio);
}

void hxDeclVideo::List() const { ImplementMe(); }
void hxDeclVideo::Print() const { ImplementMe(); }

// ---------------------------------------------------------------------------------------------

const char* hxDeclAudio::DefaultDefinition() const { return "{\n\t{\n\t\tname\t5Default Audio\n\t}\n}"; }

bool hxDeclAudio::Parse(const char* source, int textLength, bool) {
    hxLexer src(kItemLexerFlags);
    BeginBody(src, *this, source, textLength);
    hxToken token;
    while (src.ReadToken(&token) && token != "}") {
        const hxStr* read =
            ReadField(src, token, {{"name", &name}, {"info", &info}, {"preview", &preview}, {"audio", &audio}});
        // Only the sound is looked up; the preview stays a plain name.
        if (read == &audio) declManagerLocal.FindSound(audio.Text(), true);
    }
    return FinishParse(src, *this, "Audio");
}

int hxDeclAudio::Size() const {
    return static_cast<int>(sizeof(hxDeclAudio)) + HeapBytes(audio) + HeapBytes(name) + HeapBytes(info) +
           HeapBytes(preview);
}

void hxDeclAudio::List() const { ImplementMe(); }
void hxDeclAudio::Print() const { ImplementMe(); }

// ---------------------------------------------------------------------------------------------

const char* hxDeclPDA::DefaultDefinition() const { return "{\n\tname  \"default pda\"\n}"; }

// Fills the text fields and the three lists of item names, then marks where the parsed entries
// end. The lists are appended to and not cleared here; FreeData is what empties them.
bool hxDeclPDA::Parse(const char* source, int textLength, bool) {
    hxLexer src(DECL_LEXER_FLAGS);
    BeginBody(src, *this, source, textLength);
    hxToken token;
    while (src.ReadToken(&token) && token != "}") {
        if (ReadField(src, token,
                      {{"name", &pdaName}, {"fullname", &fullName}, {"icon", &icon}, {"id", &id}, {"post", &post},
                       {"title", &title}, {"security", &security}}) != nullptr) {
            continue;
        }
        if (token.CompareNoCase("pda_email") == 0 || token.CompareNoCase("pda_audio") == 0 ||
            token.CompareNoCase("pda_video") == 0) {
            const bool email = token.CompareNoCase("pda_email") == 0;
            const bool audio = token.CompareNoCase("pda_audio") == 0;
            // A list keyword at the very end of the text has no name to add, so the loop is left
            // and FinishParse decides the outcome.
            if (!src.ReadToken(&token)) break;
            hxList<hxStr>& list = email ? emails : audio ? audios : videos;
            list.Append(hxStr(token.Text()));
            // Unlike AddItem, this lets a default be made for an unknown name, and the name is in
            // the list either way. No check for repeats is made.
            declManagerLocal.FindType(email ? DECL_EMAIL : audio ? DECL_AUDIO : DECL_VIDEO, token.Text(), true, false);
        }
    }
    // A failed parse has already gone to the default definition, so the marks below are set only
    // for a body that was accepted.
    if (!FinishParse(src, *this, "PDA")) return false;
    // The marks divide each list: entries below them came from the text, entries from them on were
    // added later. ResetAddedEntries relies on this.
    parsedEmails = emails.Num();
    parsedVideos = videos.Num();
    return true;
}

void hxDeclPDA::FreeData() {
    videos.Clear();
    audios.Clear();
    emails.Clear();
    // The marks go back to 0 with the lists. An old mark of 2 over an emptied list would make
    // ResetAddedEntries keep the first two entries added afterwards.
    parsedEmails = 0;
    parsedVideos = 0;
}

// Counts the slots the lists have reserved, used or not. Heap text belonging to the names in them
// is not included.
int hxDeclPDA::Size() const {
    return static_cast<int>(sizeof(hxDeclPDA)) + HeapBytes(pdaName) + HeapBytes(fullName) + HeapBytes(icon) +
           HeapBytes(id) + HeapBytes(post) + HeapBytes(title) + HeapBytes(security) +
           32 * (videos.NumAllocated() + audios.NumAllocated() + emails.NumAllocated());
}

void hxDeclPDA::List() const { ImplementMe(); }
void hxDeclPDA::Print() const { ImplementMe(); }

// The type given here must agree with the cast in GetVideoByIndex, and likewise for audios and
// emails, as the lists themselves carry names only.
void hxDeclPDA::AddVideo(const char* name, bool unique) { AddItem(videos, DECL_VIDEO, name, unique, "Video %s not found\n"); }
void hxDeclPDA::AddAudio(const char* name, bool unique) {
    AddItem(audios, DECL_AUDIO, name, unique, "Audio log %s not found\n");
}
void hxDeclPDA::AddEmail(const char* name, bool unique) { AddItem(emails, DECL_EMAIL, name, unique, "Email %s not found\n"); }

// Cuts emails and videos back to the marks set by Parse. With 2 parsed emails and 3 added, indexes
// 4, 3 and 2 go in that order. This works because additions are always appended, so the parsed
// entries stay in front.
void hxDeclPDA::ResetAddedEntries() {
    while (emails.Num() > parsedEmails) emails.RemoveIndex(emails.Num() - 1);
    while (videos.Num() > parsedVideos) videos.RemoveIndex(videos.Num() - 1);
}

// These counts include entries added since the parse, and they bound the indexes the getters below
// accept.
int hxDeclPDA::GetNumVideos() const { return videos.Num(); }
int hxDeclPDA::GetNumAudios() const { return audios.Num(); }
int hxDeclPDA::GetNumEmails() const { return emails.Num(); }

const hxDeclVideo* hxDeclPDA::GetVideoByIndex(int index) const {
    // The cast holds because the lookup is limited to DECL_VIDEO. Null passes through it
    // unchanged, so callers must test for it.
    return static_cast<const hxDeclVideo*>(ItemAt(videos, DECL_VIDEO, index));
}
const hxDeclAudio* hxDeclPDA::GetAudioByIndex(int index) const {
    return static_cast<const hxDeclAudio*>(ItemAt(audios, DECL_AUDIO, index));
}
const hxDeclEmail* hxDeclPDA::GetEmailByIndex(int index) const {
    return static_cast<const hxDeclEmail*>(ItemAt(emails, DECL_EMAIL, index));
}

void hxDeclPDA::SetSecurity(const char* sec) { security = sec; }
