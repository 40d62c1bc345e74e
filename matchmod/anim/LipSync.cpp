// The facial animation system: viseme frame sets and their file, the phoneme string reader, and
// "reloadFAS".
#include "matchmod/anim/LipSync.h"

#include "framework/console/CmdSystem.h"
#include "framework/Common.h"
#include "framework/decl/DeclLipSync.h"
#include "framework/files/FileSystem.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

// The loader fills these sets and running phrases look phonemes up in them. A phrase copies the
// frame and blend time it finds, so a reload takes effect at its next phoneme without leaving it a
// stale pointer.
wzLipSyncData lipSyncData;
hxStr hxVisemeSetName;

namespace {

// Viseme files: no string joining or escapes, path names and numbers that run into names.
constexpr uint32_t VISEME_LEXER_FLAGS = 0x189c;
// Phoneme strings: path names and numbers that run into names ("5m" stays one token).
constexpr uint32_t PHONEME_LEXER_FLAGS = 0x180;

}  // namespace

// =============================================================================================
// Frame sets
// =============================================================================================

int wzVisemeSet::Bucket(const char* name) {
    // Each character is weighted by its position, so the order of letters matters: "a" gives 97 *
    // 119 = 11543, which the mask turns into bucket 23. The signed char cast keeps the result the
    // same where plain char is unsigned, and the mask brings a negative sum into 0 to 255 too.
    int sum = 0;
    for (int i = 0; name[i] != '\0'; i++) sum += static_cast<int>(static_cast<signed char>(name[i])) * (119 + i);
    return sum & (BUCKETS - 1);
}

void wzVisemeSet::Set(const char* name, int frame, int blendTime) {
    std::vector<wzViseme>& chain = buckets[Bucket(name)];
    size_t at = 0;
    while (at < chain.size()) {
        const int order = hxStr::Compare(chain[at].name.Text(), name);
        if (order == 0) {
            // A repeated name overwrites, so within one set the last entry of a viseme file wins.
            chain[at].Assign(name, frame, blendTime);
            return;
        }
        // The first greater name marks the insertion point. Find relies on this order to stop
        // early; an unsorted chain would hide names that are present.
        if (order > 0) break;
        at++;
    }
    wzViseme viseme;
    viseme.Assign(name, frame, blendTime);
    // With an empty chain, or a name greater than all others, `at` equals the size and this
    // appends. Inserting can move the chain's elements, so pointers from Find must not be kept
    // across a Set.
    chain.insert(chain.begin() + static_cast<std::ptrdiff_t>(at), viseme);
}

const wzViseme* wzVisemeSet::Find(const char* name) const {
    for (const wzViseme& v : buckets[Bucket(name)]) {
        const int order = hxStr::Compare(v.name.Text(), name);
        if (order == 0) return &v;
        if (order > 0) return nullptr;
    }
    return nullptr;
}

void wzVisemeSet::Clear() {
    for (std::vector<wzViseme>& chain : buckets) chain.clear();
}

int wzVisemeSet::Num() const {
    int n = 0;
    for (const std::vector<wzViseme>& chain : buckets) n += static_cast<int>(chain.size());
    return n;
}

void wzLipSyncData::FreeTables() {
    for (wzVisemeSet& set : sets) set.Clear();
    created = false;
}

int wzLipSyncData::SetForIntensity(int intensity) {
    // Both comparisons are strict: with thresholds 20 and 10, intensity 21 selects set 0, 20
    // selects set 1 and 10 selects set 2. Loading and lookup both come through here, so after a
    // threshold change the loaded entries keep their old sets until a reload.
    if (intensity > fas_threshhold0.IntegerValue()) return 0;
    if (intensity > fas_threshhold1.IntegerValue()) return 1;
    return 2;
}

const wzViseme* wzLipSyncData::Find(const char* name, int intensity) const {
    // A name absent from the chosen set is not sought in the other two.
    return sets[SetForIntensity(intensity)].Find(name);
}

// =============================================================================================
// The viseme file and the system's start and end
// =============================================================================================

bool FAS_LoadVisemes(const char* name) {
    const char* setName = name != nullptr ? name : "";
    // The name is recorded and the sets are emptied before the file is opened. A failed load
    // therefore leaves no old visemes behind, while "reloadFAS" can still retry the same name.
    hxVisemeSetName = setName;
    for (int i = 0; i < 3; i++) lipSyncData.FrameSet(i).Clear();
    common->Printf("Loading viseme file: %s\n", setName);

    const hxStr path = FormatTemp("lipsync/%s.viseme", setName);
    hxLexer src(VISEME_LEXER_FLAGS);
    if (!src.LoadFile(path.Text(), false)) return false;
    if (!src.RequireString("visemes") || !src.RequireString("{")) return false;
    hxToken token;
    for (;;) {
        if (!src.ReadToken(&token)) return false;
        if (token == "}") return true;
        src.RequireString(",");
        const int frame = src.ParseInt();
        src.RequireString(",");
        const int blendTime = src.ParseInt();
        src.RequireString(",");
        const int intensity = src.ParseInt();
        // An entry reads name, frame, blend time, intensity. The intensity is not stored; it just
        // picks the set, so the same name can have a different mouth shape in each of the three.
        lipSyncData.FrameSet(wzLipSyncData::SetForIntensity(intensity)).Set(token.Text(), frame, blendTime);
    }
}

bool FAS_Init(const char* setName) {
    // The command is registered before the load and regardless of its result, so a file that
    // failed can be corrected and reloaded from the console.
    if (cmdSystem != nullptr) {
        cmdSystem->AddCommand("reloadFAS", FAS_ReloadCommand, CMDFLAG_SYSTEM, "reloads the viseme data");
    }
    return FAS_LoadVisemes(setName);
}

void FAS_Shutdown() {
    hxVisemeSetName.Reset();
    if (lipSyncData.TablesExist()) lipSyncData.FreeTables();
    if (cmdSystem != nullptr) cmdSystem->RemoveCommand("reloadFAS");
}

void FAS_ReloadCommand(const hxCmdArgs&) {
    if (fileSystem != nullptr) fileSystem->SetLoadingAllowed(true);
    // The loader assigns to hxVisemeSetName and goes on using its argument; a copy keeps that
    // argument from pointing into the string being assigned.
    const hxStr name = hxVisemeSetName;
    FAS_LoadVisemes(name.Text());
    if (fileSystem != nullptr) fileSystem->SetLoadingAllowed(false);
}

// =============================================================================================
// Phrases
// =============================================================================================

wzPhonemeToken ParsePhonemeToken(const char* token, int intensityBias) {
    // Positions past the end read as NUL, so every index is checked against the length first.
    const size_t length = std::strlen(token);
    auto at = [&](size_t i) { return i < length ? token[i] : '\0'; };
    wzPhonemeToken out;
    size_t pos = 0;
    // "AA12c" with bias 0 gives the name "AA", 12 * 10 = 120 ms and intensity ('c' - 'a') * 4 = 8;
    // "m5c" gives "m", 50 ms and 8. After a capital the second character belongs to the name
    // whatever it is.
    out.name[0] = at(pos++);
    if (out.name[0] >= 'A' && out.name[0] <= 'Z') out.name[1] = at(pos++);
    // The array's last element stays 0 to end the string for atol. A first character that is not a
    // digit makes the duration 0.
    char duration[3] = {at(pos++), 0, 0};
    if (at(pos) >= '0' && at(pos) <= '9') duration[1] = at(pos++);
    out.durationMs = static_cast<int>(std::atol(duration)) * 10;
    out.intensity = intensityBias + (at(pos) - 'a') * 4;
    return out;
}

namespace {

const char* PhonemesOf(const wzDeclLipSync* decl) {
    // A null declaration, or one without text for the language, becomes an empty phrase, which
    // reports LIPSYNC_END on the first advance that reaches its start time.
    if (decl == nullptr) return "";
    const char* language = "english";
    if (common != nullptr && common->LanguageHasVoice(-1)) language = common->GetLanguageName(-1);
    return decl->visemes.GetString(language, "");
}

}  // namespace

wzLipSyncPhrase::wzLipSyncPhrase(const wzDeclLipSync* decl, int startTime)
    : wzLipSyncPhrase(PhonemesOf(decl), decl != nullptr ? decl->GetName() : "", startTime) {}

wzLipSyncPhrase::wzLipSyncPhrase(const char* phonemes, const char* sourceName, int startTime)
    : text(phonemes != nullptr ? phonemes : ""), phonemeLexer(PHONEME_LEXER_FLAGS) {
    // The lexer reads the phrase's own copy, which lives as long as it does.
    phonemeLexer.LoadMemory(text.Text(), text.Length(), sourceName != nullptr ? sourceName : "", 1);
    cursorTime = startTime;
}

void wzLipSyncPhrase::AdvanceTo(int time) {
    // The bits describe this call alone. cursorTime is where the last phoneme read ends: from
    // 1000, a 50 ms phoneme moves it to 1050, and the next token is not read until an advance
    // reaches 1050. When one call passes several phonemes, the fields keep the last one's values.
    events = 0;
    hxToken token;
    while (cursorTime <= time) {
        if (!phonemeLexer.ReadToken(&token)) {
            events |= LIPSYNC_END;
            return;
        }
        if (token == "<") {
            if (!phonemeLexer.ReadToken(&token)) {
                common->Printf("Failed to parse phrase from phoneme string\n");
                events |= LIPSYNC_END;
                return;
            }
            phraseName = token;
            phonemeLexer.RequireString(">");
            events |= LIPSYNC_PHRASE;
            // Phrase and emotion marks take no time, so the loop goes straight on to the next
            // token.
            continue;
        }
        if (token == "{") {
            if (!phonemeLexer.ReadToken(&token)) {
                common->Printf("Failed to parse emotion from phoneme string\n");
                events |= LIPSYNC_END;
                return;
            }
            emotion = token;
            phonemeLexer.RequireString("}");
            events |= LIPSYNC_EMOTION;
            continue;
        }
        const wzPhonemeToken phoneme = ParsePhonemeToken(token.Text(), fas_intensityBias.IntegerValue());
        const wzViseme* viseme = lipSyncData.Find(phoneme.name, phoneme.intensity);
        if (viseme == nullptr) {
            common->Printf("FAS: Failed to find phoneme %s intensity %d", phoneme.name, phoneme.intensity);
            events |= LIPSYNC_END;
            return;
        }
        previousFrame = visemeFrame;
        visemeFrame = viseme->frame;
        // The start is the scheduled time, not the time of the call, so uneven calls do not make
        // the line drift.
        phonemeStart = cursorTime;
        cursorTime += phoneme.durationMs;
        // The file's blend time is any int: the product is clamped before it becomes one again.
        double blend = static_cast<double>(viseme->blendTime) * static_cast<double>(fas_blendBias.FloatValue());
        // Only NaN differs from itself. The clamp would let it through, and converting it to int
        // is undefined; the limits of 1e9 fit a 32-bit int.
        if (!(blend == blend)) blend = 0.0;
        blendTime = static_cast<int>(std::clamp(blend, -1.0e9, 1.0e9));
        events |= LIPSYNC_PHONEME;
    }
}
