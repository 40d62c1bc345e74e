// The facial animation system: the viseme frame sets a viseme file fills, and the phrase that
// reads a voice line's phoneme string in step with the game time.
#pragma once

#include "baselib/text/Lexer.h"
#include "baselib/text/Str.h"

#include <cstdint>
#include <vector>

class hxCmdArgs;
class wzDeclLipSync;

// One phoneme's mouth shape: the 1-based frame of the head's "lipsync" anim and its blend time.
struct wzViseme {
    hxStr name;
    int frame = 0;
    int blendTime = 0;
    void Assign(const char* newName, int newFrame, int newBlendTime) {
        name = newName;
        frame = newFrame;
        blendTime = newBlendTime;
    }
};

// A map from phoneme name to viseme: 256 buckets, each chain sorted by ascending name, so that a
// lookup stops at the first greater name.
class wzVisemeSet {
public:
    static constexpr int BUCKETS = 256;
    static int Bucket(const char* name);
    // Inserts, or replaces the viseme of the same name.
    void Set(const char* name, int frame, int blendTime);
    const wzViseme* Find(const char* name) const;
    void Clear();
    int Num() const;

private:
    std::vector<wzViseme> buckets[BUCKETS];
};

// The three frame sets, chosen by a phoneme's intensity, and the name of the file loaded last.
class wzLipSyncData {
public:
    void CreateTables() { created = true; }
    void FreeTables();
    bool TablesExist() const { return created; }
    // Set 0 above fas_threshhold0, 1 above fas_threshhold1, else 2.
    static int SetForIntensity(int intensity);
    wzVisemeSet& FrameSet(int set) { return sets[set]; }
    const wzViseme* Find(const char* name, int intensity) const;
private:
    wzVisemeSet sets[3];
    bool created = false;
};

extern wzLipSyncData lipSyncData;
// The name of the viseme file loaded last; empty before the first load and after shutdown.
extern hxStr hxVisemeSetName;

// The viseme set the game loads at start: "lipsync/orvan.viseme".
constexpr const char* FAS_DEFAULT_SET = "orvan";

// Registers "reloadFAS" and loads the set.
bool FAS_Init(const char* setName);
void FAS_Shutdown();
// Reads "lipsync/<name>.viseme" into the frame sets; false when the file is missing, does not
// open with "visemes {", or ends before its "}" (the entries read so far stay).
bool FAS_LoadVisemes(const char* name);
void FAS_ReloadCommand(const hxCmdArgs& args);

// Bits of wzLipSyncPhrase::events: what the last advance met.
constexpr int LIPSYNC_PHONEME = 1;
constexpr int LIPSYNC_PHRASE = 2;
constexpr int LIPSYNC_EMOTION = 4;
constexpr int LIPSYNC_END = 8;

// A phoneme token read by character position: a name of one character (two when the first is a
// capital), a duration of one or two digits in tens of ms, an intensity letter.
struct wzPhonemeToken {
    char name[3] = {0, 0, 0};
    int durationMs = 0;
    int intensity = 0;
};
wzPhonemeToken ParsePhonemeToken(const char* token, int intensityBias);

// A voice line being spoken: reads its phoneme string up to a time.
class wzLipSyncPhrase {
public:
    wzLipSyncPhrase(const wzDeclLipSync* decl, int startTime);
    // A phrase over a phoneme string of its own; the source name is for the lexer's messages.
    wzLipSyncPhrase(const char* phonemes, const char* sourceName, int startTime);
    static wzLipSyncPhrase* Create(const wzDeclLipSync* decl, int startTime) {
        return new wzLipSyncPhrase(decl, startTime);
    }
    void AdvanceTo(int time);
    // The phoneme string of the language chosen (empty when the declaration has none).
    const char* Text() const { return text.Text(); }

    int cursorTime = 0;
    int events = 0;
    int visemeFrame = 0;
    int previousFrame = 0;
    int phonemeStart = 0;
    int blendTime = 0;
    hxStr emotion{"idle"};
    hxStr phraseName;

private:
    hxStr text;
    hxLexer phonemeLexer;
};
