// The sound world in save games and render demos: the state record (listener, emitters, their
// channels, shaders and samples by name) and the demo's records of emitter and listener changes.
#include "sound/SoundSystemLocal.h"

#include "baselib/Lib.h"
#include "framework/Common.h"
#include "framework/decl/DeclManager.h"
#include "framework/files/DemoFile.h"
#include "framework/files/File.h"
#include "sound/SampleDecoder.h"
#include "sound/SoundCache.h"
#include "sound/SoundShader.h"
#include "sys/Platform.h"

#include <algorithm>
#include <memory>

namespace {

// The demo player's kind byte for sound records.
constexpr uint8_t DEMO_SOUND_RECORD = 2;
// A shader or sample name longer than this is not a name the world wrote.
constexpr int MAX_SAVED_NAME = 256;
// Bytes each emitter position takes at least: the -1 that ends it.
constexpr int BYTES_PER_POSITION = 4;
// Far beyond any map's emitters; a demo stream cannot tell its remaining length.
constexpr int MAX_SAVED_EMITTERS = 1 << 16;

// Holds section 0 for the life of a scope, so the early returns in the readers below give it back
// too. Copying is deleted because a second owner would unlock the section twice.
struct SoundSection {
    SoundSection() { Sys_LockSection(0); }
    ~SoundSection() { Sys_UnlockSection(0); }
    SoundSection(const SoundSection&) = delete;
    SoundSection& operator=(const SoundSection&) = delete;
};

// Ten values of four bytes with no tags: their order is the format. Reader::Parms takes them back
// in the same order, so a field added, dropped or moved here has to change there as well, and
// records written before then no longer line up.
void WriteParms(hxFile* f, const hxSoundParms& p) {
    f->WriteFloat(p.minDistance);
    f->WriteFloat(p.maxDistance);
    f->WriteFloat(p.volume);
    f->WriteFloat(p.reservedFloat);
    f->WriteFloat(p.shakes);
    f->WriteInt(p.soundShaderFlags);
    f->WriteInt(p.soundClass);
    f->WriteFloat(p.frequencyShift);
    f->WriteInt(p.reserved[0]);
    f->WriteInt(p.reserved[1]);
}

// Typed reads that remember the first short one, so a record cut short stops being read.
struct Reader {
    hxFile* f;
    // Goes from true to false once and never back. Code that reads a group of values can therefore
    // read them all and test ok a single time before acting on them.
    bool ok = true;
    // The && skips the read once ok is false, and a failed read yields 0 rather than a half-filled
    // value. Since 0 is also a valid index or count, a caller that acts on the result must look at
    // ok first.
    int32_t Int() {
        int32_t v = 0;
        ok = ok && f->ReadInt(v) == 4;
        return ok ? v : 0;
    }
    float Float() {
        float v = 0.0f;
        ok = ok && f->ReadFloat(v) == 4;
        return ok ? v : 0.0f;
    }
    bool Bool() {
        bool v = false;
        ok = ok && f->ReadBool(v) == 1;
        return ok && v;
    }
    // A vector is 12 bytes in the record and Mat3 below takes 36. After an earlier failure nothing
    // more is read and the default, zero here and the identity there, is returned.
    hxVec3 Vec3() {
        hxVec3 v(0.0f, 0.0f, 0.0f);
        ok = ok && f->ReadVec3(v) == 12;
        return v;
    }
    hxMat3 Mat3() {
        hxMat3 m(1, 0, 0, 0, 1, 0, 0, 0, 1);
        ok = ok && f->ReadMat3(m) == 36;
        return m;
    }
    void Parms(hxSoundParms& p) {
        p.minDistance = Float();
        p.maxDistance = Float();
        p.volume = Float();
        p.reservedFloat = Float();
        p.shakes = Float();
        p.soundShaderFlags = Int();
        p.soundClass = Int();
        p.frequencyShift = Float();
        p.reserved[0] = Int();
        p.reserved[1] = Int();
    }
    // False past MAX_SAVED_NAME characters or at the end.
    bool Name(hxStr& name) {
        // The length is checked before the buffer is allocated, so a negative or huge value from a
        // damaged record costs no memory. The stored text has no terminator of its own, hence the
        // extra byte.
        int32_t length = 0;
        ok = ok && f->ReadInt(length) == 4 && length >= 0 && length <= MAX_SAVED_NAME;
        if (!ok) return false;
        std::unique_ptr<char[]> text(new char[static_cast<size_t>(length) + 1]);
        ok = f->Read(text.get(), length) == length;
        text[static_cast<size_t>(length)] = '\0';
        name = text.get();
        return ok;
    }
};

// Sound times of a record are outside input: their differences wrap as the clock does.
int32_t WrapAdd(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
// Going through unsigned keeps an overflow defined. If b is 2147483647 and the clock then stepped
// over to a = -2147483648, the result is 1, the one sample that really passed.
int32_t WrapSub(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }

// Callers leave their own function right after this call, so they behave the same whether or not
// Error comes back, and also when there is no common service to report to.
void Fail(const char* message) {
    if (hxLib::commonService) hxLib::commonService->Error("%s", message);
}

}  // namespace

// ---- the state record ----

void hxSoundSystemLocal::WriteWorldState(hxFile* f) {
    // Shared by save games and demos; both callers hold section 0 while it runs. The fields carry
    // no names or tags, so ReadFromSaveGame has to read exactly this sequence.
    f->WriteVec3(listenerPos);
    f->WriteMat3(listenerAxis);
    f->WriteInt(listenerId);
    f->WriteInt(lastGameMs);
    f->WriteInt(game44kHz);
    // The moment the record belongs to: a paused world stands at its pause time, a running one at
    // the current clock. The reader measures trigger and fade times against this value.
    f->WriteInt(pauseTime >= 1 ? pauseTime : Current44kHzTime());
    // The count includes index 0, for which nothing is written, so count - 1 positions follow.
    f->WriteInt(emitters.Num());
    // Each position writes at least a -1. With four entries of which only emitter 2 is live, the
    // stream holds -1 for position 1, then 2 with its fields, its channel list and -1, then -1 for
    // position 3.
    for (int i = 1; i < emitters.Num(); ++i) {
        hxSoundEmitterLocal* e = emitters[i];
        if (e != nullptr && e->removeStatus == 0 && e->worldId == 1) {
            f->WriteInt(i);
            f->WriteVec3(e->origin);
            f->WriteInt(e->listenerId);
            WriteParms(f, e->parms);
            f->WriteFloat(e->amplitude);
            f->WriteInt(e->ampTime);
            for (const hxSoundChannel& c : e->channels) {
                f->WriteBool(c.triggerState);
                f->WriteInt(c.trigger44kHzTime);
                WriteParms(f, c.parms);
                // References are written as presence only: the names below bring them back.
                f->WriteInt(c.leadinSample != nullptr ? 1 : 0);
                f->WriteInt(c.sampleChoice);
                f->WriteInt(c.triggerChannel);
                f->WriteInt(c.soundShader != nullptr ? 1 : 0);
                f->WriteInt(c.decoder != nullptr ? 1 : 0);
                f->WriteFloat(c.lastVolume);
                f->WriteFloat(c.volume);
                for (float g : c.lastSpeakerGains) f->WriteFloat(g);
                f->WriteInt(c.channelFade.fadeStart44kHz);
                f->WriteInt(c.channelFade.fadeEnd44kHz);
                f->WriteFloat(c.channelFade.fadeStartVolume);
                f->WriteFloat(c.channelFade.fadeEndVolume);
                f->WriteInt(c.freqShiftTime);
                f->WriteFloat(c.freqShiftRate);
                f->WriteFloat(c.freqShiftPosition);
            }
            f->WriteFloat(e->distance);
            f->WriteBool(e->hasShakes);
            f->WriteInt(e->lastValidPortalArea);
            f->WriteFloat(e->maxDistance);
            f->WriteBool(e->playing);
            f->WriteFloat(e->realDistance);
            f->WriteInt(e->removeStatus);
            f->WriteVec3(e->spatializedOrigin);
            // Only channels that are triggered and have both a shader and a sample are named,
            // because the names are what rebuilds the two pointers. The channel number goes first,
            // so gaps between channels need no filler.
            for (int j = 0; j < SOUND_MAX_CHANNELS; ++j) {
                const hxSoundChannel& c = e->channels[j];
                if (!c.triggerState || c.soundShader == nullptr || c.leadinSample == nullptr) continue;
                f->WriteInt(j);
                f->WriteString(c.soundShader->GetName());
                f->WriteString(c.leadinSample->name.Text());
            }
        }
        // Does two jobs: it ends the channel list of a live emitter, and for a skipped one it
        // stands where the index would be.
        f->WriteInt(-1);
    }
}

void hxSoundSystemLocal::SaveSoundWorld(int, hxFile* f) {
    if (f == nullptr) return;
    SoundSection section;
    WriteWorldState(f);
}

void hxSoundSystemLocal::ReadFromSaveGame(int world, hxFile* f) {
    if (f == nullptr) return;
    SoundSection section;
    // The old world goes before the record is read, within the same section, so sounds of both
    // never mix.
    ClearSoundWorld();
    Reader r{f};
    r.Vec3();   // the listener: a paused world takes it from the game's next update
    r.Mat3();
    r.Int();
    lastGameMs = r.Int();
    game44kHz = r.Int();
    const int recordTime = r.Int();
    const int now = Current44kHzTime();
    // How far the clock here is from the clock of the record. Adding it to a saved time keeps that
    // time's distance from now: with recordTime 100000 and now 500000, delta is 400000 and a
    // trigger at 90000 becomes 490000, still 10000 samples ago.
    const int delta = WrapSub(now, recordTime);
    // The loaded world stands still at the same instant its times are shifted to.
    pauseTime = now;
    const int count = r.Int();
    // A file that reports no length gets the largest int, which leaves MAX_SAVED_EMITTERS as the
    // working limit on count.
    const int remaining = f->Length() > 0 ? f->Length() - f->Tell() : 0x7fffffff;
    // Rejects a bad count before emitters are allocated for it. A count of 11 promises ten
    // positions of four bytes or more, so fewer than 40 bytes left means the record cannot be
    // whole.
    if (!r.ok || count < 0 || count > MAX_SAVED_EMITTERS ||
        static_cast<int64_t>(count - 1) * BYTES_PER_POSITION > remaining) {
        Fail("hxSoundWorldLocal::ReadFromSaveGame: index mismatch");
        return;
    }
    // Index 0 is always there, never handed out.
    while (emitters.Num() < std::max(count, 1)) {
        auto* e = new hxSoundEmitterLocal;
        e->index = emitters.Num();
        e->worldId = world;
        emitters.Append(e);
    }
    for (int i = 1; i < count; ++i) {
        const int index = r.Int();
        if (!r.ok) break;
        if (index == -1) continue;
        // The writer goes through the list in order, so a live emitter's number must equal its
        // position. Anything else means the stream is out of step and the values after it cannot
        // be trusted.
        if (index != i) {
            Fail("hxSoundWorldLocal::ReadFromSaveGame: index mismatch");
            return;
        }
        hxSoundEmitterLocal* e = emitters[i];
        e->worldId = 1;
        e->removeStatus = 0;
        e->playing = true;
        e->origin = r.Vec3();
        e->listenerId = r.Int();
        r.Parms(e->parms);
        e->amplitude = r.Float();
        e->ampTime = r.Int();
        // The decoder flags come with the channel fields, but the names that decide which channels
        // are restored come later, so the flags wait here.
        bool hadDecoder[SOUND_MAX_CHANNELS] = {};
        for (int j = 0; j < SOUND_MAX_CHANNELS; ++j) {
            hxSoundChannel& c = e->channels[j];
            c.triggerState = r.Bool();
            c.trigger44kHzTime = r.Int();
            r.Parms(c.parms);
            r.Int();   // leadin sample: by name below
            c.sampleChoice = r.Int();
            c.triggerChannel = r.Int();
            r.Int();   // shader: by name below
            hadDecoder[j] = r.Int() != 0;
            c.lastVolume = r.Float();
            c.volume = r.Float();
            for (float& g : c.lastSpeakerGains) g = r.Float();
            c.channelFade.fadeStart44kHz = r.Int();
            c.channelFade.fadeEnd44kHz = r.Int();
            c.channelFade.fadeStartVolume = r.Float();
            c.channelFade.fadeEndVolume = r.Float();
            c.freqShiftTime = r.Int();
            c.freqShiftRate = r.Float();
            c.freqShiftPosition = r.Float();
        }
        e->distance = r.Float();
        e->hasShakes = r.Bool();
        e->lastValidPortalArea = r.Int();
        e->maxDistance = r.Float();
        e->playing = r.Bool();
        e->realDistance = r.Float();
        e->removeStatus = r.Int();
        e->spatializedOrigin = r.Vec3();
        // r.ok is part of the condition because a short read returns 0, which would otherwise pass
        // for channel 0. A normal list ends at the -1.
        for (int j = r.Int(); r.ok && j >= 0; j = r.Int()) {
            if (j >= SOUND_MAX_CHANNELS) {
                Fail("hxSoundWorldLocal::ReadFromSaveGame: channel > SOUND_MAX_CHANNELS");
                return;
            }
            hxStr shaderName, sampleName;
            // A failed name also clears r.ok, so this break leads on to the one after the loop and
            // then to the error at the end.
            if (!r.Name(shaderName) || !r.Name(sampleName)) break;
            hxSoundChannel& c = e->channels[j];
            // Only the fact that there was a decoder is saved, none of its state, so the channel
            // gets a fresh one.
            if (hadDecoder[j] && c.decoder == nullptr) c.decoder = hxSampleDecoder::Alloc();
            c.soundShader = declManager != nullptr ? declManager->FindSound(shaderName.Text(), true) : nullptr;
            c.leadinSample = FindSample(sampleName.Text());
            const int oldTrigger = c.trigger44kHzTime;
            c.trigger44kHzTime = WrapAdd(c.trigger44kHzTime, delta);
            c.triggered = c.triggerState;
            // How far into the sound the record was taken, counted from the unshifted trigger:
            // 100000 - 90000 gives 10000. oldTrigger was kept for this, as the channel's own time
            // has moved by delta already.
            c.openalStreamingOffset = WrapSub(recordTime, oldTrigger);
            // A fade start of 0 stands for no fade and must stay 0. Otherwise both ends move by
            // the same delta, which keeps the length of the fade.
            if (c.channelFade.fadeStart44kHz != 0) {
                c.channelFade.fadeStart44kHz = WrapAdd(c.channelFade.fadeStart44kHz, delta);
                c.channelFade.fadeEnd44kHz = WrapAdd(c.channelFade.fadeEnd44kHz, delta);
            }
        }
        if (!r.ok) break;
        // A channel the list did not name has no sound to play.
        for (hxSoundChannel& c : e->channels)
            if (c.soundShader == nullptr || c.leadinSample == nullptr) c.triggerState = false;
    }
    if (!r.ok) Fail("hxSoundWorldLocal::ReadFromSaveGame: record ends early");
}

// ---- demos ----

void hxSoundSystemLocal::WriteDemoParms(hxDemoFile* demo, const hxSoundParms& parms) { WriteParms(demo, parms); }

// Writes the two bytes that open each sound record and returns the file for the arguments, or null
// when no demo is being recorded, so a caller can test the result and skip the rest.
hxDemoFile* hxSoundSystemLocal::DemoRecord(int command) {
    if (demoWriteFile == nullptr) return nullptr;
    demoWriteFile->WriteUnsignedChar(DEMO_SOUND_RECORD);
    demoWriteFile->WriteUnsignedChar(static_cast<uint8_t>(command));
    return demoWriteFile;
}

void hxSoundSystemLocal::StartSoundDemoRecording(int, hxDemoFile* demo) {
    // Set first because DemoRecord writes to it. A null demo therefore also ends a running
    // recording.
    demoWriteFile = demo;
    if (demo == nullptr) return;
    demo->SetStatCategory(16);
    // Held for the whole snapshot, so that it shows the emitters at a single moment.
    SoundSection section;
    DemoRecord(0);
    WriteWorldState(demo);
    demo->SetStatCategory(0);
}

void hxSoundSystemLocal::StopSoundDemoRecording(int) { demoWriteFile = nullptr; }

// Plays back one record. The kind byte has been consumed by then, so reading starts at the
// command. Arguments are read in full before anything is applied, and a record cut short changes
// nothing in commands 1 and 3 to 8.
void hxSoundSystemLocal::ProcessDemoCommand(int world, hxDemoFile* demo) {
    if (demo == nullptr) return;
    uint8_t command = 0;
    if (demo->ReadUnsignedChar(command) != 1) return;
    Reader r{demo};
    switch (command) {
    case 0:
        // Takes section 0 itself. Activation follows the load because the load sets pauseTime.
        ReadFromSaveGame(world, demo);
        ActivateSoundWorld(true);
        break;
    case 1: {
        const hxVec3 origin = r.Vec3();
        const hxMat3 axis = r.Mat3();
        const int listener = r.Int();
        const int gameMs = r.Int();
        if (r.ok) SetListenerPose(origin, axis, listener, gameMs, "Undefined");
        break;
    }
    case 2: {
        const int index = r.Int();
        if (!r.ok) break;
        // An index equal to the list's size is allowed and appends: with five entries, 1 to 4
        // reuse an emitter, 5 adds one, and 6 would leave a gap and fails.
        if (index < 1 || index > emitters.Num()) {
            Fail("hxSoundWorldLocal::ProcessDemoCommand: bad emitter number");
            return;
        }
        SoundSection section;
        hxSoundEmitterLocal* e = nullptr;
        if (index == emitters.Num()) {
            e = new hxSoundEmitterLocal;
            emitters.Append(e);
        } else {
            e = emitters[index];
        }
        // Comes before the assignments, so that nothing it resets can undo them. A reused slot
        // thereby starts like a new one.
        e->Clear();
        e->index = index;
        e->removeStatus = 0;
        e->worldId = world;
        break;
    }
    case 3: {
        const int index = r.Int();
        const bool immediate = r.Bool();
        if (r.ok) FreeSoundEmitter(world, index, immediate);
        break;
    }
    default: {
        // Commands 4 to 8 all begin with an emitter index, so it is read and checked once here.
        // Unlike command 2 they need an emitter that exists, so an index equal to the list's size
        // is refused.
        if (command > 8) break;
        const int index = r.Int();
        if (!r.ok) break;
        if (index < 1 || index >= emitters.Num()) {
            Fail("hxSoundWorldLocal::ProcessDemoCommand: bad emitter number");
            return;
        }
        auto* e = static_cast<hxSoundEmitterLocal*>(EmitterForIndex(world, index));
        if (e == nullptr) break;
        if (command == 4) {
            const hxVec3 origin = r.Vec3();
            const hxVec3 velocity = r.Vec3();
            const int listener = r.Int();
            hxSoundParms parms;
            r.Parms(parms);
            if (r.ok) e->UpdateEmitter(origin, velocity, listener, &parms);
        } else if (command == 5) {
            // This read goes past the Reader and does not touch r.ok; a missing name shows as null
            // and is turned into an empty string. The three values after it are still tracked.
            const char* name = demo->ReadIndexedString();
            hxStr shaderName(name != nullptr ? name : "");
            const int channel = r.Int();
            const float diversity = r.Float();
            const int flags = r.Int();
            const hxSoundShader* shader = declManager != nullptr ? declManager->FindSound(shaderName.Text(), true) : nullptr;
            if (r.ok && shader != nullptr) e->StartSound(shader, channel, diversity, flags);
        } else if (command == 6) {
            const int channel = r.Int();
            hxSoundParms parms;
            r.Parms(parms);
            if (r.ok) e->ModifySound(channel, &parms);
        } else if (command == 7) {
            const int channel = r.Int();
            if (r.ok) e->StopSound(channel);
        } else {
            const int channel = r.Int();
            const float to = r.Float();
            const float over = r.Float();
            if (r.ok) e->FadeSound(channel, to, over);
        }
        break;
    }
    }
}
