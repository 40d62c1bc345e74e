// The sound shader's keyword parser, its implicit and regenerated texts, and its listing.
#include "sound/SoundShader.h"

#include "baselib/Lib.h"
#include "baselib/math/Math.h"
#include "baselib/text/Lexer.h"
#include "framework/console/CVarSystem.h"
#include "framework/Common.h"
#include "framework/files/File.h"
#include "sound/SoundCache.h"
#include "sound/SoundSystem.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The lexer flags of the engine's declaration parsers: errors come back as warnings.
constexpr int DECL_LEXER_FLAGS = 6300;

// Each row ties a flag bit to its keyword. ParseShader matches the parsed spelling without regard
// to case and RebuildText writes the other, which is why "playonce" can be read and "playOnce"
// written.
struct FlagKeyword {
    int bit;
    const char* parsed;
    const char* written;   // null: never written back
};
// RebuildText writes the flags in this order. ParseShader searches the table only after its own
// keyword branches, so a row that repeated one of their words would never be reached.
constexpr FlagKeyword FLAG_KEYWORDS[] = {
    {SSF_PRIVATE_SOUND, "private", "private"},
    {SSF_ANTI_PRIVATE_SOUND, "antiPrivate", "antiPrivate"},
    {SSF_NO_OCCLUSION, "no_occlusion", "no_occlusion"},
    {SSF_GLOBAL, "global", "global"},
    {SSF_OMNIDIRECTIONAL, "omnidirectional", "omnidirectional"},
    {SSF_LOOPING, "looping", "looping"},
    {SSF_PLAY_ONCE, "playonce", "playOnce"},
    {SSF_UNCLAMPED, "unclamped", "unclamped"},
    {SSF_NO_FLICKER, "no_flicker", "no_flicker"},
    {SSF_NO_DUPS, "no_dups", "no_dups"},
    {SSF_USEDOPPLER, "useDoppler", "useDoppler"},
    {SSF_NO_RANDOMSTART, "noRandomStart", "noRandomStart"},
    {SSF_VO_FOR_PLAYER, "voForPlayer", nullptr},
    {SSF_CAUSE_RUMBLE, "causeRumble", "causeRumble"},
    {SSF_CENTER, "center", "center"},
};

// Placeholder for a shader without a description. List and RebuildText compare against it, so it
// is neither printed nor written into a declaration.
constexpr const char* NO_DESCRIPTION = "<no description>";

// Reads 0 when there is no cvar service, which ParseShader takes as "no limit set" and "not making
// a build".
int CVarInteger(const char* name) {
    return hxLib::cvarService ? hxLib::cvarService->GetCVarInteger(name) : 0;
}

// Works on a copy, so the sample's own name keeps its extension. The returned temporary lives
// until the end of the calling statement, long enough for the Text() pointer handed to a print
// call.
hxStr WithoutExtension(const hxStr& name) {
    hxStr s = name;
    s.RemoveExtension();
    return s;
}

}  // namespace

hxSoundShader::hxSoundShader() {
    description = NO_DESCRIPTION;
    shakeData.SetGranularity(16);
}

hxSoundShader::~hxSoundShader() {
    shakeData.Clear();
    sampleNames.Clear();
}

// Builds a declaration around the shader's own name: "sound/door" gets a body holding
// "sound/door.wav". That word matches no keyword, so ParseShader takes it as a sample.
bool hxSoundShader::GenerateDefaultText() {
    hxStr sampleName = GetName();
    sampleName.AddExtensionIfMissing(".wav");
    char text[2048];
    std::snprintf(text, sizeof(text), "sound %s // IMPLICITLY GENERATED\n{\n%s\n}\n", GetName(), sampleName.Text());
    SetText(text);
    return true;
}

bool hxSoundShader::Parse(const char* text, int textLength, bool) {
    hxLexer src;
    src.LoadMemory(text, textLength, GetFileName(), GetLineNumber());
    src.SetFlags(DECL_LEXER_FLAGS);
    // Drops the type and name ahead of the body, since ParseShader expects its first token to come
    // from inside the braces.
    src.SkipPastString("{");
    if (!ParseShader(src)) {
        // ParseShader may have stopped halfway with some fields already set, so the default
        // definition takes over before the failure is reported.
        MakeDefault();
        return false;
    }
    return true;
}

// Zeroes the counts but leaves the old pointers in leadins and entries, so code must never read a
// slot at or above its count. The samples are the cache's and are not released here.
void hxSoundShader::FreeData() {
    numEntries = 0;
    numLeadins = 0;
    shakeData.Clear();
    sampleNames.Clear();
}

int hxSoundShader::Size() const {
    int size = static_cast<int>(sizeof(hxSoundShader));
    // A short description sits in the string's internal buffer, which sizeof has already counted;
    // only a larger, separately allocated one is added.
    if (description.Allocated() > hxStr::kInternalSize) size += description.Allocated();
    return size;
}

// Reads one token ahead: each branch consumes its own arguments, then the end of the loop fetches
// the next word. Text that ends before "}" therefore fails. A word that is no keyword counts as a
// sample name, so a misspelt keyword raises no error here.
bool hxSoundShader::ParseShader(hxLexer& src) {
    // The same object can be parsed again, so parameters, samples and counts go back to their
    // starting values first. A body without distance keywords ends with 40 and 400.
    parms = hxSoundParms{};
    parms.minDistance = 40.0f;
    parms.maxDistance = 400.0f;
    parms.volume = 1.0f;
    parms.frequencyShift = 1.0f;
    frequencyShiftMin = frequencyShiftMax = 1.0f;
    altSound = nullptr;
    for (int i = 0; i < SOUND_MAX_LIST_WAVS; ++i) leadins[i] = entries[i] = nullptr;
    numLeadins = numEntries = 0;
    sampleNames.Clear();

    int maxSamples = CVarInteger("s_maxSoundsPerShader");
    // A limit outside 1 to 32 becomes 32, the size of the arrays, and so does any limit while
    // com_makingBuild is set. A setting of 5 stays 5; 0 gives 32.
    if (CVarInteger("com_makingBuild") != 0 || maxSamples <= 0 || maxSamples > SOUND_MAX_LIST_WAVS)
        maxSamples = SOUND_MAX_LIST_WAVS;

    const bool hasCache = soundSystem && soundSystem->HasSampleCache();
    hxToken token;
    if (!src.ExpectAnyToken(&token)) return false;
    while (token != "}") {
        if (token.CompareNoCase("minSamples") == 0) {
            const int wanted = src.ParseInt();
            // The keyword can only raise the limit: from 5, "minSamples 8" gives 8 and "minSamples
            // 3" leaves 5. The cap below keeps 40 from overrunning the arrays. Only samples named
            // after this keyword profit, as the limit is tested when each one is met.
            if (maxSamples < wanted) maxSamples = wanted;
            if (maxSamples > SOUND_MAX_LIST_WAVS) maxSamples = SOUND_MAX_LIST_WAVS;
        } else if (token.CompareNoCase("frequencyshift") == 0) {
            frequencyShiftMin = src.ParseFloat();
            if (!src.RequireString(",")) return false;
            frequencyShiftMax = src.ParseFloat();
        } else if (token.CompareNoCase("description") == 0) {
            // The value is a single token, so a description with spaces needs the quotes that
            // RebuildText puts around it.
            if (!src.ExpectAnyToken(&token)) return false;
            description = token.Text();
        } else if (token.CompareNoCase("mindistance") == 0) {
            parms.minDistance = src.ParseFloat();
        } else if (token.CompareNoCase("maxdistance") == 0) {
            parms.maxDistance = src.ParseFloat();
        } else if (token.CompareNoCase("shakes") == 0) {
            if (!src.ExpectAnyToken(&token)) return false;
            // The number is optional. "shakes 0.5" stores 0.5, while "shakes looping" stores 1 and
            // puts "looping" back for the loop to read as the next keyword.
            if (token.type == TOKEN_NUMBER) {
                parms.shakes = static_cast<float>(token.GetFloatValue());
            } else {
                src.unreadToken(&token);
                parms.shakes = 1.0f;
            }
        } else if (token.CompareNoCase("shakeData") == 0) {
            if (!src.ExpectAnyToken(&token)) return false;
            // The lexer hands a minus sign over as its own token.
            const bool negative = token == "-";
            if (negative && !src.ExpectAnyToken(&token)) return false;
            // For "-3" the tokens are "-" and "3", giving -3 for the warning. The sign is tested
            // as well as the index because "-0" comes out as 0.
            const int index = negative ? -std::atoi(token.Text()) : std::atoi(token.Text());
            if (!src.ExpectAnyToken(&token)) return false;
            // The text would land before the list's start.
            if (negative || index < 0) {
                src.Warning("shakeData index %d out of range", index);
                return false;
            }
            SetShakeData(index, token.Text());
        } else if (token.CompareNoCase("volumeDb") == 0) {
            float db = src.ParseFloat();
            // Too loud a value is lowered and parsing goes on, unlike a bad soundClass, which
            // fails the whole shader.
            if (db > 10.0f) {
                if (hxLib::commonService)
                    hxLib::commonService->DeveloperWarning("Clamping volume of '%s' to +10dB (3 times louder)",
                                                           GetName());
                db = 10.0f;
            }
            // parms.volume holds a linear factor, not decibels; RebuildText converts it back when
            // writing.
            parms.volume = DecibelsToScale(db);
        } else if (token.CompareNoCase("leadinVolume") == 0) {
            leadinVolume = src.ParseFloat();
        } else if (token.CompareNoCase("soundClass") == 0) {
            parms.soundClass = src.ParseInt();
            // Classes run from 0 to 3. Returning false here makes Parse fall back to the default
            // definition.
            if (parms.soundClass < 0 || parms.soundClass >= SOUND_MAX_CLASSES) {
                src.Warning("SoundClass out of range");
                return false;
            }
        } else if (token.CompareNoCase("altSound") == 0) {
            if (!src.ExpectAnyToken(&token)) return false;
            altSound = declManager ? declManager->FindSound(token.Text(), true) : nullptr;
        } else if (token.CompareNoCase("no_shakes") == 0) {
            noShakes = true;
        } else if (token.CompareNoCase("frequentlyUsed") == 0) {
            frequentlyUsed = true;
        } else if (token.CompareNoCase("onDemand") == 0) {
            // accepted; nothing loads on demand here
        } else if (token.CompareNoCase("leadin") == 0) {
            if (!src.ReadToken(&token)) {
                src.Warning("Expected sound after leadin");
                return false;
            }
            // Lead-ins have their own count against the same limit and are not added to
            // sampleNames. The slot is counted whatever FindSample returns, so readers test each
            // pointer for null.
            if (hasCache && numLeadins < maxSamples) leadins[numLeadins++] = soundSystem->FindSample(token.Text());
        } else {
            const FlagKeyword* flag = nullptr;
            for (const FlagKeyword& f : FLAG_KEYWORDS)
                if (token.CompareNoCase(f.parsed) == 0) flag = &f;
            if (flag) {
                parms.soundShaderFlags |= flag->bit;
            } else {
                // Recorded before the cache and limit checks, so NumSounds can exceed numEntries:
                // with a limit of 5, seven names give seven sampleNames and at most five entries.
                sampleNames.Append(hxStr(token.Text()));
                if (hasCache && numEntries < maxSamples) {
                    entries[numEntries] = soundSystem->FindSample(token.Text());
                    // The count moves only for a sample that was found; otherwise the next name
                    // reuses the slot and the entries stay without gaps.
                    if (entries[numEntries]) numEntries++;
                }
            }
        }
        if (!src.ExpectAnyToken(&token)) return false;
    }
    // Runs after the whole body is read, because the two distances may come in either order.
    // "mindistance 500" alone fails against the preset maximum of 400, and the shader is then made
    // default.
    if (soundSystem && !soundSystem->IsInsideLevelLoad()) soundSystem->ValidateShaderDistances(this);
    return true;
}

bool hxSoundShader::SetShakeData(int index, const char* text) {
    if (index < 0) return false;
    shakeData.SetNum(index + 1);
    // Null text is stored as an empty string.
    shakeData[index] = text ? text : "";
    return true;
}

// All the work happens on a separate declaration, so a failed parse makes the scratch default and
// leaves this shader alone. The base is reached through the scratch object and must be deleted
// before it.
bool hxSoundShader::TestText(const char* text, int textLength, hxStr&) {
    hxDecl* scratch = declManager ? declManager->AllocateDecl(DECL_SOUND) : nullptr;
    if (!scratch) return false;
    const bool ok = scratch->Parse(text, textLength, false);
    scratch->FreeData();
    delete scratch->base;
    delete scratch;
    return ok;
}

// Looks at the entries only; a defaulted lead-in does not count.
bool hxSoundShader::HasDefaultSound() const {
    for (int i = 0; i < numEntries; ++i)
        if (entries[i] && entries[i]->defaultSound) return true;
    return false;
}

const char* hxSoundShader::EntryName(int index) const {
    if (index < 0) return "";
    if (index < numLeadins) return leadins[index] ? leadins[index]->name.Text() : "";
    // Rebases the index onto entries. With 2 lead-ins and 3 entries, index 1 is leadins[1], index
    // 4 is entries[2] and index 5 gives "".
    index -= numLeadins;
    if (index < numEntries) return entries[index] ? entries[index]->name.Text() : "";
    return "";
}

// Passes the mark on to lead-ins and entries alike; the result is the base class's own.
bool hxSoundShader::MarkReferenced() {
    const bool result = hxDecl::MarkReferenced();
    for (int i = 0; i < numLeadins; ++i)
        if (leadins[i]) leadins[i]->levelLoadReferenced = true;
    for (int i = 0; i < numEntries; ++i)
        if (entries[i]) entries[i]->levelLoadReferenced = true;
    return result;
}

void hxSoundShader::List() const {
    hxCommon* out = hxLib::commonService;
    if (!out) return;
    out->Printf("%4i: %s\n", Index(), GetName());
    if (description.CompareNoCase(NO_DESCRIPTION) != 0) out->Printf("      description: %s\n", description.Text());
    for (int i = 0; i < numLeadins; ++i) {
        const hxSoundSample* s = leadins[i];
        if (!s) continue;
        // Both formats take the same four arguments in the same order. They supply the extension
        // themselves, so the stored one is stripped first to avoid printing two.
        out->Printf(s->compressed ? "      %5dms %4dKb %d %s.ogg (LEADIN)\n" : "      %5dms %4dKb %d %s.wav (LEADIN)\n",
                    s->LengthInMsec(), s->memSize / 1024, s->channels, WithoutExtension(s->name).Text());
    }
    for (int i = 0; i < numEntries; ++i) {
        const hxSoundSample* s = entries[i];
        if (!s) continue;
        out->Printf(s->compressed ? "      %5dms %4dKb %d %s.ogg\n" : "      %5dms %4dKb %d %s.wav\n", s->LengthInMsec(),
                    s->memSize / 1024, s->channels, WithoutExtension(s->name).Text());
    }
}

// Turns the current fields back into text that ParseShader's keywords can read and hands it to
// SetText. Several values still at their defaults are left out, such as a frequency shift of 1 to
// 1.
bool hxSoundShader::RebuildText() {
    hxFile_Memory f;
    f.WriteFloatString("\r\n\r\nsound %s\r\n{\r\n", GetName());
    if (description.Length() > 0 && description.CompareNoCase(NO_DESCRIPTION) != 0)
        f.WriteFloatString("\tdescription\t\"%s\"\r\n\r\n", description.Text());
    f.WriteFloatString("\tminDistance\t%d\r\n", static_cast<int>(parms.minDistance));
    f.WriteFloatString("\tmaxDistance\t%d\r\n", static_cast<int>(parms.maxDistance));
    f.WriteFloatString("\tvolumeDb\t%.2g\r\n", ScaleToDecibels(parms.volume));
    if (frequencyShiftMin != 1.0f || frequencyShiftMax != 1.0f)
        f.WriteFloatString("\tfrequencyshift\t%.4g,%.4g\r\n", frequencyShiftMin, frequencyShiftMax);
    if (parms.shakes != 0.0f) f.WriteFloatString("\tshakes\t\t%.2g\r\n", parms.shakes);
    if (parms.soundClass != 0) f.WriteFloatString("\tsoundClass\t%d\r\n", parms.soundClass);
    if (altSound) f.WriteFloatString("\taltSound\t%s\r\n", altSound->GetName());
    if (frequentlyUsed) f.WriteFloatString("\tfrequentlyUsed\r\n");
    // A bit whose row has no written spelling, such as SSF_VO_FOR_PLAYER, is passed over.
    for (const FlagKeyword& flag : FLAG_KEYWORDS)
        if ((parms.soundShaderFlags & flag.bit) && flag.written) f.WriteFloatString("\t%s\r\n", flag.written);
    if (noShakes) f.WriteFloatString("\tno_shakes\r\n");
    f.WriteFloatString("\r\n");
    for (int i = 0; i < numLeadins; ++i)
        if (leadins[i]) f.WriteFloatString("\tleadin\t%s\r\n", WithoutExtension(leadins[i]->name).Text());
    for (int i = 0; i < numEntries; ++i) {
        if (!entries[i]) continue;
        f.WriteFloatString("\t%s\r\n", WithoutExtension(entries[i]->name).Text());
        // Shake data is paired with entries by position, and its list may be shorter than theirs.
        if (i < shakeData.Num()) f.WriteFloatString("\tshakeData %d %s\r\n", i, shakeData[i].Text());
    }
    f.WriteFloatString("}\r\n");
    // Copies by pointer and length, so the file's buffer need not end in a zero; c_str() adds the
    // terminator.
    const std::string text(f.GetDataPtr() ? f.GetDataPtr() : "", static_cast<size_t>(f.Length()));
    SetText(text.c_str());
    return true;
}

namespace {

// Stateless adapter between the tools and a shader's public fields. The sample getters share Entry
// for their checks, and their index counts entries only, whereas EntryName counts lead-ins first.
class wzSoundShaderEditLocal final : public wzSoundShaderEdit {
public:
    const char* SampleName(const hxSoundShader* shader, int index) const override {
        const hxSoundSample* s = Entry(shader, index);
        return s ? s->name.Text() : "";
    }
    int SampleRate(const hxSoundShader* shader, int index) const override {
        const hxSoundSample* s = Entry(shader, index);
        return s ? s->samplesPerSec : 0;
    }
    int SampleChannels(const hxSoundShader* shader, int index) const override {
        const hxSoundSample* s = Entry(shader, index);
        return s ? s->channels : 0;
    }
    int SampleCount(const hxSoundShader* shader, int index) const override {
        const hxSoundSample* s = Entry(shader, index);
        return s ? s->numSamples : 0;
    }
    int SampleMemorySize(const hxSoundShader* shader, int index) const override {
        const hxSoundSample* s = Entry(shader, index);
        return s ? s->memSize : 0;
    }
    const void* SampleData(const hxSoundShader* shader, int index) const override {
        const hxSoundSample* s = Entry(shader, index);
        return s ? s->data : nullptr;
    }
    void ReloadSamples(hxSoundShader* shader, int language) const override {
        if (!shader) return;
        for (int i = 0; i < shader->numLeadins; ++i)
            if (shader->leadins[i]) shader->leadins[i]->Load(language);
        for (int i = 0; i < shader->numEntries; ++i)
            if (shader->entries[i]) shader->entries[i]->Load(language);
    }
    void ExpandSamples(hxSoundShader* shader, bool force) const override {
        if (shader) shader->ExpandSamples(force);
    }
    const char* ShakeData(const hxSoundShader* shader, int index) const override {
        // Checked against the shake list's own length, which need not match numEntries.
        if (!shader || index < 0 || index >= shader->shakeData.Num()) return "";
        return shader->shakeData[index].Text();
    }
    bool SetShakeData(hxSoundShader* shader, int index, const char* text) const override {
        return shader && shader->SetShakeData(index, text);
    }
    void PurgeSamples(hxSoundShader* shader, bool report) const override {
        if (!shader) return;
        for (int i = 0; i < shader->numLeadins; ++i)
            if (shader->leadins[i]) shader->leadins[i]->Purge();
        for (int i = 0; i < shader->numEntries; ++i)
            if (shader->entries[i]) shader->entries[i]->Purge();
        // The flag requests compaction of the sample memory, done once after both loops rather
        // than per sample.
        if (report && soundSystem) soundSystem->CompactSampleMemory();
    }

private:
    // Can also return a null slot from within the range, so callers test the result and not just
    // their index.
    static const hxSoundSample* Entry(const hxSoundShader* shader, int index) {
        if (!shader || index < 0 || index >= shader->numEntries) return nullptr;
        return shader->entries[index];
    }
};

wzSoundShaderEditLocal soundShaderEditLocal;

}  // namespace

// Points to a static object, so users must not delete it.
wzSoundShaderEdit* soundShaderEdit = &soundShaderEditLocal;
