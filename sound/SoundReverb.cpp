// Area reverb: the level's reverb file and area table read at the end of a level load, and each
// block the reverbs of the listener's area and its nearest neighbours loaded into four EFX
// auxiliary slots, panned toward the portals between the areas.
#include "sound/SoundSystemLocal.h"

#include "baselib/Lib.h"
#include "baselib/containers/Completion.h"
#include "baselib/geometry/Bounds.h"
#include "baselib/geometry/Winding.h"
#include "baselib/text/Lexer.h"
#include "baselib/text/Token.h"
#include "framework/console/CVar.h"
#include "framework/console/CVarSystem.h"
#include "framework/Common.h"
#include "framework/decl/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "renderer/world/RenderWorld.h"
#include "sound/QAL.h"
#include "sound/SoundCache.h"

#include <algorithm>
#include <cmath>

namespace {

// Read on each pass of UpdateReverbSlots, so a change is heard at the next update without
// reloading the level. It silences the listener's own area only; the neighbours' reverbs keep
// playing.
hxCVar s_muteEAXReverb("s_muteEAXReverb", "0", CVF_BOOL | CVF_SOUND, "mute EAX reverb", CompleteBoolean);

// May be null, so callers test it before printing.
hxCommon* Out() { return hxLib::commonService; }

// The EFX entry points, fetched from the context's library once it has the extension.
LPALGENAUXILIARYEFFECTSLOTS qalGenAuxiliaryEffectSlots;
LPALDELETEAUXILIARYEFFECTSLOTS qalDeleteAuxiliaryEffectSlots;
LPALAUXILIARYEFFECTSLOTI qalAuxiliaryEffectSloti;
LPALGENEFFECTS qalGenEffects;
LPALDELETEEFFECTS qalDeleteEffects;
LPALEFFECTI qalEffecti;
LPALEFFECTF qalEffectf;
LPALEFFECTFV qalEffectfv;
// The filter calls are optional: StartEFX succeeds without them, and only the occlusion filter is
// then missing.
LPALGENFILTERS qalGenFilters;
LPALDELETEFILTERS qalDeleteFilters;
LPALFILTERI qalFilteri;
LPALFILTERF qalFilterf;

// Hundredths of a decibel to a linear gain.
float MillibelsToGain(int32_t mb) { return std::pow(10.0f, static_cast<float>(mb) / 2000.0f); }

// A file name with its extension replaced (or added).
hxStr WithExtension(const char* name, const char* extension) {
    hxStr out = name;
    out.ReplaceExtension(extension);
    return out;
}

// Cuts after the last slash of either kind, so "maps/a/b.map" gives "b.map". A path that ends in a
// slash gives an empty name, and path must not be null.
hxStr FileNameOnly(const char* path) {
    const char* slash = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\') slash = p + 1;
    return hxStr(slash);
}

}  // namespace

// ---- level load ----

void hxSoundSystemLocal::StartSoundLevelLoad(int) {
    if (soundCache) soundCache->BeginLevelLoad();
    // Dropping the effects also idles UpdateReverbSlots, which does nothing while efxLoaded is
    // false. It resumes once FinishSoundLevelLoad has read the next level's file.
    if (efxLoaded) {
        efxFile.Clear();
        efxLoaded = false;
    }
}

// Ends the load that StartSoundLevelLoad began. The effect file is read before the area table,
// because the table names its effects and SetAreaReverb looks those names up in efxFile.
void hxSoundSystemLocal::FinishSoundLevelLoad(const char* mapName) {
    // Even when there is nothing to read, the cache is told that the load is over, to match its
    // BeginLevelLoad.
    if (!isInitialized || mapName == nullptr) {
        if (soundCache) soundCache->EndLevelLoad();
        return;
    }
    // A build run loads every sound its list names, so they go into the build.
    if (hxLib::cvarService && hxLib::cvarService->GetCVarInteger("com_makingBuild") > 1 && declManager != nullptr) {
        // For "maps/a/b" this is "precache/sound/b.lst"; the level's directory is dropped.
        const hxStr list = WithExtension(("precache/sound/" + FileNameOnly(mapName)).Text(), ".lst");
        hxLexer src(LEXF_NO_STRING_JOINING | LEXF_PATH_NAMES | LEXF_ERRORS_AS_WARNINGS | LEXF_SUPPRESS_WARNINGS);
        if (src.LoadFile(list.Text())) {
            hxToken token;
            while (src.ReadToken(&token)) declManager->FindSound(token.Text(), true);
        }
    }
    // Comes after the build list, so that the sounds named there are requested while the cache
    // still has its level load open.
    if (soundCache) soundCache->EndLevelLoad();
    const hxStr efxName = WithExtension(("efxs/" + FileNameOnly(mapName)).Text(), ".efx");
    efxLoaded = efxFile.LoadFile(efxName.Text(), false);
    if (efxLoaded) {
        if (Out()) Out()->Printf("sound: found %s\n", efxName.Text());
    } else {
        // A level without its own effect file shares the default one. If that is missing too,
        // efxLoaded stays false and the slots are not updated for this level.
        efxLoaded = efxFile.LoadFile("efxs/default.efx", false);
        if (Out()) {
            if (efxLoaded) {
                Out()->Printf("sound: found %s\n", "efxs/default.efx");
            } else {
                Out()->Printf("sound: missing %s and %s\n", efxName.Text(), "efxs/default.efx");
            }
        }
    }
    // Takes the full mapName, unlike the effect file: "maps/a/b" reads "maps/a/b.reverb" but
    // "efxs/b.efx".
    LoadReverbFile(mapName);
}

// Rebuilds areaReverbs, which holds for each area an index into the effects of efxFile. The file
// has the form reverb { { 3 "cave" } { 4 "hall" } }, each inner pair being an area number and an
// effect name.
void hxSoundSystemLocal::LoadReverbFile(const char* mapName) {
    areaReverbs.Clear();
    areaReverbs.SetGranularity(16);
    const int areas = renderWorld != nullptr ? renderWorld->NumAreas() : 0;
    // Every area gets an entry before any early return below, so a level with no reverb file, or a
    // broken one, still has a full table. Index 0 is the first effect in the file.
    for (int i = 0; i < areas; ++i) areaReverbs.Append(0);
    if (mapName == nullptr || mapName[0] == '\0' || hxLib::fileService == nullptr) return;
    const hxStr name = WithExtension(mapName, ".reverb");
    // With no buffer passed, this only asks whether the file exists. Having none is normal, so it
    // leaves without a warning.
    if (hxLib::fileService->ReadFile(name.Text(), nullptr, nullptr) < 0) return;
    hxLexer src(LEXF_NO_STRING_JOINING | LEXF_ERRORS_AS_WARNINGS | LEXF_SUPPRESS_WARNINGS);
    if (!src.LoadFile(name.Text())) return;
    hxToken token;
    if (!src.ReadToken(&token) || token != "reverb") {
        if (Out()) Out()->DeveloperWarning("Malformed reverb file header in '%s'", name.Text());
        return;
    }
    auto malformed = [&]() {
        if (Out()) Out()->DeveloperWarning("Malformed reverb file '%s' line %d", name.Text(), src.GetLineNum());
    };
    if (!src.ReadToken(&token) || token != "{") {
        malformed();
        return;
    }
    // Only the outer closing brace ends the loop in success. Running out of tokens or meeting an
    // unexpected one falls through to the warning, and the entries read up to then stay in the
    // table.
    while (src.ReadToken(&token)) {
        if (token == "}") {
            if (Out()) Out()->Printf("Loaded reverb file '%s'\n", name.Text());
            return;
        }
        if (token != "{") break;
        const int area = src.ParseInt();
        hxToken effect;
        if (!src.ReadToken(&effect)) break;
        // The result is ignored on purpose of carrying on: an unknown area or effect name prints
        // its own warning, and the remaining entries are still read.
        SetAreaReverb(area, effect.Text(), name.Text());
        if (!src.ReadToken(&token) || token != "}") break;
    }
    malformed();
}

// Returns null for an index without an effect, which is how SetAreaReverb finds the end of the
// list. The text belongs to the loaded effect, so don't keep the pointer past a reload of efxFile.
const char* hxSoundSystemLocal::FindReverbEffect(int index) {
    if (!efxLoaded) return nullptr;
    hxSoundEffect* effect = nullptr;
    return efxFile.GetEffect(index, &effect) && effect != nullptr ? effect->name.Text() : nullptr;
}

// An area outside the table gets index 0, the same as an area that the reverb file doesn't
// mention.
int hxSoundSystemLocal::ReverbForArea(int area) {
    return area >= 0 && area < areaReverbs.Num() ? areaReverbs[area] : 0;
}

// The table must already be sized for the level, since area is checked against it. On failure the
// area keeps the index it had.
bool hxSoundSystemLocal::SetAreaReverb(int area, const char* effectName, const char* fileName) {
    if (area < 0 || area >= areaReverbs.Num()) {
        if (Out())
            Out()->DeveloperWarning("Invalid reverb area number %d [0,%d] in '%s'", area, areaReverbs.Num(),
                                    fileName ? fileName : "");
        return false;
    }
    // Turns the name into its position in efxFile. With no effect file loaded the first lookup is
    // null, so every name counts as unknown.
    for (int i = 0; const char* name = FindReverbEffect(i); ++i) {
        if (effectName != nullptr && hxStr::Compare(name, effectName) == 0) {
            areaReverbs[area] = i;
            return true;
        }
    }
    if (Out()) Out()->DeveloperWarning("Unknown reverb type '%s' in '%s'", effectName ? effectName : "", fileName ? fileName : "");
    return false;
}

// ---- slots ----

void hxSoundSystemLocal::ReverbCandidates(hxReverbCandidate c[4]) const {
    // Fills c[0] with the listener's area and c[1] to c[3] with the areas behind the three nearest
    // portals, in no particular order. Distances are squared, which is enough for comparing them.
    for (int i = 0; i < 4; ++i) c[i] = hxReverbCandidate{};
    c[0].area = listenerArea;
    c[0].distance = 0.0f;
    if (renderWorld == nullptr || listenerArea < 0 || listenerArea >= renderWorld->NumAreas()) return;
    const int portals = renderWorld->NumPortalsInArea(listenerArea);
    for (int p = 0; p < portals; ++p) {
        const hxAreaPortal portal = renderWorld->GetPortalInto(listenerArea, p);
        if (portal.w == nullptr) continue;
        const float d = (portal.w->GetCenter() - listenerPos).LengthSqr();
        // Finds the worst of the three neighbours kept so far, and a nearer portal replaces it.
        // With 9, 4 and 25 held, a portal at 1 takes the place of 25.
        int farthest = 1;
        for (int i = 2; i < 4; ++i)
            if (c[i].distance > c[farthest].distance) farthest = i;
        if (d > 0.0f && d < c[farthest].distance) {
            // A portal lists both of its areas, so the neighbour is whichever one isn't the
            // listener's.
            c[farthest].area = portal.areas[0] == listenerArea ? portal.areas[1] : portal.areas[0];
            c[farthest].portal = p;
            c[farthest].distance = d;
        }
    }
}

// Gives each candidate a slot in slots[i], or -1 if it gets none. With slotArea {5, 7, 9, 2} and
// candidate areas 7, 5 and 3, the first pass keeps 7 in slot 1 and 5 in slot 0; the second puts 3
// in slot 2. Slot 3 keeps area 2.
void hxSoundSystemLocal::AssignReverbSlots(const hxReverbCandidate c[4], int slots[4]) {
    bool free[4];
    bool done[4] = {};
    for (int k = 0; k < 4; ++k) {
        free[k] = slotUsable[k];
        slots[k] = -1;
    }
    // This pass must finish before new areas are placed, or a newcomer could take a slot whose
    // area is still wanted and make that area change slots.
    for (int k = 0; k < 4; ++k) {
        for (int i = 0; i < 4 && free[k]; ++i) {
            if (done[i] || c[i].area < 0 || c[i].area != slotArea[k]) continue;
            slots[i] = k;
            free[k] = false;
            done[i] = true;
        }
    }
    // Goes in candidate order, so the listener's own area has first choice of the free slots.
    for (int i = 0; i < 4; ++i) {
        if (done[i] || c[i].area < 0) continue;
        for (int k = 0; k < 4; ++k) {
            if (!free[k]) continue;
            free[k] = false;
            slotArea[k] = c[i].area;
            slots[i] = k;
            break;
        }
    }
    primarySlot = -1;
    for (int k = 0; k < 4 && primarySlot < 0; ++k)
        if (slotUsable[k] && slotArea[k] == listenerArea) primarySlot = k;
}

// Unassigned slots hold -1, so a negative area is refused rather than matched to one of them.
int hxSoundSystemLocal::SlotForArea(int area) const {
    for (int k = 0; k < 4; ++k)
        if (slotUsable[k] && slotArea[k] == area && area >= 0) return k;
    return -1;
}

// Picks the candidates, settles their slots, then for each one works out a pan, finds the effect
// and writes it to the slot. StartEFX must have succeeded, as the EFX calls are made without
// further checks.
void hxSoundSystemLocal::UpdateReverbSlots() {
    if (!efxAvailable || !efxLoaded) return;
    if (hxLib::cvarService == nullptr || !hxLib::cvarService->GetCVarBool("s_useEAXReverb")) return;
    hxReverbCandidate c[4];
    ReverbCandidates(c);
    int slots[4];
    AssignReverbSlots(c, slots);
    // The nearest neighbour, for the pan of the own area's reverb.
    int nearest = -1;
    for (int i = 1; i < 4; ++i)
        if (c[i].area >= 0 && (nearest < 0 || c[i].distance < c[nearest].distance)) nearest = i;
    for (int i = 0; i < 4; ++i) {
        const int k = slots[i];
        if (k < 0) continue;
        float pan[3] = {0.0f, 0.0f, 0.0f};
        // The own area's reverb is placed by its nearest portal, a neighbour's by the portal that
        // leads to it. With no neighbour the pan stays zero, which means no direction.
        const int from = i == 0 ? nearest : i;
        if (from >= 1 && renderWorld != nullptr) {
            const hxAreaPortal portal = renderWorld->GetPortalInto(listenerArea, c[from].portal);
            if (portal.w != nullptr) {
                hxBounds bounds;
                portal.w->GetBounds(bounds);
                hxVec3 a = bounds[0] - listenerPos;
                hxVec3 b = bounds[1] - listenerPos;
                hxVec3 centre = portal.w->GetCenter() - listenerPos;
                a.Normalize();
                b.Normalize();
                centre.Normalize();
                const float dot = a * b;
                // The dot product of the directions to the two corners of the portal's bounds
                // tells how wide it looks: near 1 when far off, near -1 when the listener stands
                // between the corners. The own area goes from 0 to -0.637, the minus sign pushing
                // it away from the portal. A neighbour goes from 0.999 to 0.637, so its reverb is
                // most focused at a distance. EFX wants pan vectors no longer than 1.
                const float magnitude = i == 0 ? (dot + 1.0f) * 0.3185f - 0.637f : (dot + 1.0f) * 0.181f + 0.637f;
                const float f = centre * listenerAxis[0];
                const float l = centre * listenerAxis[1];
                const float u = centre * listenerAxis[2];
                // EFX reverb pans have x to the right, y up and z forward, hence the negated left
                // axis and the forward part in z.
                pan[0] = -l * magnitude;
                pan[1] = u * magnitude;
                pan[2] = f * magnitude;
            }
        }
        const char* name = FindReverbEffect(ReverbForArea(c[i].area));
        hxSoundEffect* effect = nullptr;
        // An area whose effect can't be found uses the one named "default". If that is absent too,
        // the slot's effect is left as it is.
        if ((name == nullptr || !efxFile.FindEffect(name, &effect, nullptr)) && !efxFile.FindEffect("default", &effect, nullptr))
            continue;
        if (effect == nullptr || effect->data == nullptr) continue;
        // A copy, so that muting doesn't change the loaded effect itself.
        hxReverbProperties r = *effect->data;
        // The muted room level of -10000 becomes a gain of 0.00001.
        if (c[i].area == listenerArea && hxLib::cvarService && hxLib::cvarService->GetCVarBool("s_muteEAXReverb"))
            r.room = -10000;
        const ALuint fx = efxEffects[k];
        // Each value is clamped to the range EFX accepts, because an out-of-range value raises an
        // error and is not applied. Density comes from the cube of the environment size: size 2
        // gives 8 / 16 = 0.5, and anything above about 2.52 is held at 1.
        qalEffectf(fx, AL_EAXREVERB_DENSITY, std::clamp(r.environmentSize * r.environmentSize * r.environmentSize / 16.0f, 0.0f, 1.0f));
        qalEffectf(fx, AL_EAXREVERB_DIFFUSION, std::clamp(r.environmentDiffusion, 0.0f, 1.0f));
        qalEffectf(fx, AL_EAXREVERB_GAIN, std::clamp(MillibelsToGain(r.room), 0.0f, 1.0f));
        qalEffectf(fx, AL_EAXREVERB_GAINHF, std::clamp(MillibelsToGain(r.roomHF), 0.0f, 1.0f));
        qalEffectf(fx, AL_EAXREVERB_GAINLF, std::clamp(MillibelsToGain(r.roomLF), 0.0f, 1.0f));
        qalEffectf(fx, AL_EAXREVERB_DECAY_TIME, std::clamp(r.decayTime, 0.1f, 20.0f));
        qalEffectf(fx, AL_EAXREVERB_DECAY_HFRATIO, std::clamp(r.decayHFRatio, 0.1f, 2.0f));
        qalEffectf(fx, AL_EAXREVERB_DECAY_LFRATIO, std::clamp(r.decayLFRatio, 0.1f, 2.0f));
        qalEffectf(fx, AL_EAXREVERB_REFLECTIONS_GAIN, std::clamp(MillibelsToGain(r.reflections), 0.0f, 3.16f));
        qalEffectf(fx, AL_EAXREVERB_REFLECTIONS_DELAY, std::clamp(r.reflectionsDelay, 0.0f, 0.3f));
        qalEffectfv(fx, AL_EAXREVERB_REFLECTIONS_PAN, pan);
        qalEffectf(fx, AL_EAXREVERB_LATE_REVERB_GAIN, std::clamp(MillibelsToGain(r.reverb), 0.0f, 10.0f));
        qalEffectf(fx, AL_EAXREVERB_LATE_REVERB_DELAY, std::clamp(r.reverbDelay, 0.0f, 0.1f));
        qalEffectfv(fx, AL_EAXREVERB_LATE_REVERB_PAN, pan);
        qalEffectf(fx, AL_EAXREVERB_ECHO_TIME, std::clamp(r.echoTime, 0.075f, 0.25f));
        qalEffectf(fx, AL_EAXREVERB_ECHO_DEPTH, std::clamp(r.echoDepth, 0.0f, 1.0f));
        qalEffectf(fx, AL_EAXREVERB_MODULATION_TIME, std::clamp(r.modulationTime, 0.04f, 4.0f));
        qalEffectf(fx, AL_EAXREVERB_MODULATION_DEPTH, std::clamp(r.modulationDepth, 0.0f, 1.0f));
        qalEffectf(fx, AL_EAXREVERB_AIR_ABSORPTION_GAINHF, std::clamp(MillibelsToGain(static_cast<int32_t>(r.airAbsorptionHF)), 0.892f, 1.0f));
        qalEffectf(fx, AL_EAXREVERB_HFREFERENCE, std::clamp(r.hfReference, 1000.0f, 20000.0f));
        qalEffectf(fx, AL_EAXREVERB_LFREFERENCE, std::clamp(r.lfReference, 20.0f, 1000.0f));
        qalEffectf(fx, AL_EAXREVERB_ROOM_ROLLOFF_FACTOR, std::clamp(r.roomRolloffFactor, 0.0f, 10.0f));
        qalEffecti(fx, AL_EAXREVERB_DECAY_HFLIMIT, (r.flags & 0x20) ? AL_TRUE : AL_FALSE);
        // A slot takes an effect's values when the effect is attached again.
        qalAuxiliaryEffectSloti(efxSlots[k], AL_EFFECTSLOT_EFFECT, static_cast<ALint>(fx));
    }
}

// Returns whether reverb can be used. State is reset first, so that each early return leaves EFX
// off and the slots unassigned.
bool hxSoundSystemLocal::StartEFX() {
    efxAvailable = false;
    for (int k = 0; k < 4; ++k) {
        slotUsable[k] = false;
        slotArea[k] = -1;
    }
    if (alDevice == nullptr || qalcIsExtensionPresent == nullptr || qalGetProcAddress == nullptr ||
        qalcIsExtensionPresent(alDevice, "ALC_EXT_EFX") != ALC_TRUE)
        return false;
    qalGenAuxiliaryEffectSlots = reinterpret_cast<LPALGENAUXILIARYEFFECTSLOTS>(qalGetProcAddress("alGenAuxiliaryEffectSlots"));
    qalDeleteAuxiliaryEffectSlots =
        reinterpret_cast<LPALDELETEAUXILIARYEFFECTSLOTS>(qalGetProcAddress("alDeleteAuxiliaryEffectSlots"));
    qalAuxiliaryEffectSloti = reinterpret_cast<LPALAUXILIARYEFFECTSLOTI>(qalGetProcAddress("alAuxiliaryEffectSloti"));
    qalGenEffects = reinterpret_cast<LPALGENEFFECTS>(qalGetProcAddress("alGenEffects"));
    qalDeleteEffects = reinterpret_cast<LPALDELETEEFFECTS>(qalGetProcAddress("alDeleteEffects"));
    qalEffecti = reinterpret_cast<LPALEFFECTI>(qalGetProcAddress("alEffecti"));
    qalEffectf = reinterpret_cast<LPALEFFECTF>(qalGetProcAddress("alEffectf"));
    qalEffectfv = reinterpret_cast<LPALEFFECTFV>(qalGetProcAddress("alEffectfv"));
    qalGenFilters = reinterpret_cast<LPALGENFILTERS>(qalGetProcAddress("alGenFilters"));
    qalDeleteFilters = reinterpret_cast<LPALDELETEFILTERS>(qalGetProcAddress("alDeleteFilters"));
    qalFilteri = reinterpret_cast<LPALFILTERI>(qalGetProcAddress("alFilteri"));
    qalFilterf = reinterpret_cast<LPALFILTERF>(qalGetProcAddress("alFilterf"));
    if (!qalGenAuxiliaryEffectSlots || !qalDeleteAuxiliaryEffectSlots || !qalAuxiliaryEffectSloti || !qalGenEffects ||
        !qalDeleteEffects || !qalEffecti || !qalEffectf || !qalEffectfv)
        return false;
    for (int k = 0; k < 4; ++k) {
        // Clears any older error, so the check below reports only on the three calls for this
        // slot.
        qalGetError();
        qalGenAuxiliaryEffectSlots(1, &efxSlots[k]);
        qalGenEffects(1, &efxEffects[k]);
        qalEffecti(efxEffects[k], AL_EFFECT_TYPE, AL_EFFECT_EAXREVERB);
        // A device may offer fewer than four slots. Those that fail are marked unusable, and
        // AssignReverbSlots then works with the rest.
        slotUsable[k] = qalGetError() == AL_NO_ERROR;
    }
    // Zero means no filter, and SetOcclusion then returns without doing anything.
    occlusionFilter = 0;
    if (qalGenFilters && qalFilteri && qalFilterf) {
        qalGetError();
        qalGenFilters(1, &occlusionFilter);
        qalFilteri(occlusionFilter, AL_FILTER_TYPE, AL_FILTER_LOWPASS);
        if (qalGetError() != AL_NO_ERROR) occlusionFilter = 0;
    }
    efxAvailable = slotUsable[0];
    return efxAvailable;
}

// Muffles a source by the number of closed portals between it and the listener, by cutting high
// frequencies only. Zero or fewer takes the filter off again.
void hxSoundSystemLocal::SetOcclusion(uint32_t source, int closedPortals) {
    if (occlusionFilter == 0 || qalSource3i == nullptr) return;
    if (closedPortals <= 0) {
        qalSourcei(source, AL_DIRECT_FILTER, AL_FILTER_NULL);
        return;
    }
    // A source takes a copy of the filter when attached, so one filter serves every source.
    qalFilterf(occlusionFilter, AL_LOWPASS_GAIN, 1.0f);
    // Each closed portal takes off 15 dB: one gives a gain of about 0.178, two about 0.032. From
    // seven on, the floor of -10000 holds it at 0.00001.
    qalFilterf(occlusionFilter, AL_LOWPASS_GAINHF, MillibelsToGain(std::max(-10000, -1500 * closedPortals)));
    qalSourcei(source, AL_DIRECT_FILTER, static_cast<ALint>(occlusionFilter));
}

void hxSoundSystemLocal::StopEFX() {
    // Done before the efxAvailable test, because StartEFX can create the filter even when the
    // first slot failed.
    if (occlusionFilter != 0 && qalDeleteFilters) qalDeleteFilters(1, &occlusionFilter);
    occlusionFilter = 0;
    if (!efxAvailable) return;
    for (int k = 0; k < 4; ++k) {
        qalAuxiliaryEffectSloti(efxSlots[k], AL_EFFECTSLOT_EFFECT, AL_EFFECT_NULL);
        // OpenAL refuses to delete a slot that a source still sends to, so sources must have let
        // go of the slots before this runs.
        qalDeleteAuxiliaryEffectSlots(1, &efxSlots[k]);
        qalDeleteEffects(1, &efxEffects[k]);
        efxSlots[k] = efxEffects[k] = 0;
        slotUsable[k] = false;
        slotArea[k] = -1;
    }
    efxAvailable = false;
}
