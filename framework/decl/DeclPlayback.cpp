// The playback declaration: its text, rebasing, recording, replay and resampling.
#include "framework/decl/DeclPlayback.h"

#include "baselib/text/Lexer.h"
#include "framework/Common.h"
#include "framework/decl/DeclManagerLocal.h"
#include "framework/files/File.h"
#include "framework/Tools.h"

#include <cmath>

namespace {

// Turns a recorded movement into text and back, and replays it by time. Parse and AddFrame both
// fill two curves, positions and angles, plus a list of button changes; ReadFrame samples them,
// RebuildText writes them out, and Resample rebuilds them on an even frame grid. Positions are
// stored relative to origin, which ReadFrame adds back, so whatever changes one of the two must
// adjust the other. Button entries hold the whole state after a change, not the change itself, and
// readers derive presses and releases by comparing neighbours. They must therefore stay in order
// of time.
wzDeclPlaybackEditLocal playbackEditLocal;

hxVec3 ReadVec3(hxLexer& src) {
    hxVec3 v;
    v.x = src.ParseFloat();
    src.RequireString(",");
    v.y = src.ParseFloat();
    src.RequireString(",");
    v.z = src.ParseFloat();
    return v;
}

// True as soon as one component is more than 0.0625 away. RebuildText compares with the value it
// last wrote, not with the previous sample, so slow drift cannot add up unnoticed: after 0.0, a
// 0.05 is left out, but a following 0.1 is written.
bool Differs(const float* a, const float* b, int count) {
    for (int i = 0; i < count; i++) {
        if (std::fabs(a[i] - b[i]) > 0.0625f) return true;
    }
    return false;
}

}  // namespace

wzDeclPlaybackEdit* declPlaybackEdit = &playbackEditLocal;

wzDeclPlayback::wzDeclPlayback() { buttons.SetGranularity(16); }

// The bounds start inside out, so the first point added replaces both ends on every axis. Without
// this reset, Rebase would merge the new bounds with those of the path before it was moved.
void wzDeclPlayback::ClearBounds() {
    boundsMin = hxVec3(1e30f, 1e30f, 1e30f);
    boundsMax = hxVec3(-1e30f, -1e30f, -1e30f);
}

void wzDeclPlayback::AddToBounds(const hxVec3& p) {
    for (int i = 0; i < 3; i++) {
        if (p[i] < boundsMin[i]) boundsMin[i] = p[i];
        if (p[i] > boundsMax[i]) boundsMax[i] = p[i];
    }
}

bool wzDeclPlayback::Parse(const char* text, int textLength, bool) {
    hxLexer src(DECL_LEXER_FLAGS);
    src.LoadMemory(text, textLength, GetFileName(), GetLineNumber());
    src.SkipPastString("{");

    hxToken token;
    // The sequence group has to come first, because the data group spaces its samples by the frame
    // rate read here.
    src.RequireString("sequence");
    src.RequireString("{");
    for (;;) {
        if (!src.ReadToken(&token)) return false;
        if (token == "}") break;
        if (token.CompareNoCase("origin") == 0) {
            origin = ReadVec3(src);
        } else if (token.CompareNoCase("framerate") == 0) {
            frameRate = src.ParseFloat();
            // The samples are spaced by its inverse: none other could be replayed.
            if (!(frameRate > 0.0f) || !std::isfinite(frameRate)) {
                src.Warning("frame rate %g in %s is not a positive number", static_cast<double>(frameRate), GetName());
                frameRate = 15.0f;
                return false;
            }
        } else if (token.CompareNoCase("destination") == 0) {
            // The rest of the line is dropped unread, so a destination has no effect on the
            // recording.
            src.SkipRestOfLine();
        } else {
            src.Error("Invalid token %s in file %s.\n", token.Text(), GetName());
        }
    }

    for (;;) {
        // Running out of text before the closing brace fails the parse. An inner loop that meets
        // the end of the text just stops, and the failure is then reported here.
        if (!src.ReadToken(&token)) return false;
        if (token == "}") break;
        if (token.CompareNoCase("data") == 0) {
            src.RequireString("{");
            float time = 0.0f;
            // Position and angles live outside the sample loop, so a sample that leaves one out
            // repeats the one before it. RebuildText relies on this when it omits values that
            // hardly changed, and both sides start from zero.
            hxVec3 pos(0.0f, 0.0f, 0.0f);
            hxAngles ang(0.0f, 0.0f, 0.0f);
            while (src.ReadToken(&token)) {
                if (token == "}") {
                    // The time has already moved on past the last sample, so the duration includes
                    // one closing step: three samples at 15 per second lie at 0, 0.067 and 0.133
                    // and give a duration of 0.2.
                    duration = time;
                    break;
                }
                if (token != "{") continue;
                while (src.ReadToken(&token) && token != "}") {
                    if (token.CompareNoCase("pos") == 0) {
                        pos = ReadVec3(src);
                    } else if (token.CompareNoCase("ang") == 0) {
                        ang.pitch = src.ParseFloat();
                        src.RequireString(",");
                        ang.yaw = src.ParseFloat();
                        // The short form carries no roll, so a roll left by an earlier rotate
                        // entry has to be cleared here.
                        ang.roll = 0.0f;
                    } else if (token.CompareNoCase("rotate") == 0) {
                        const hxVec3 r = ReadVec3(src);
                        ang.Set(r.x, r.y, r.z);
                    } else if (token.CompareNoCase("down") == 0 || token.CompareNoCase("up") == 0 ||
                               token.CompareNoCase("impulse") == 0) {
                        // The number is consumed and dropped; button events are taken from the
                        // buttons group.
                        src.ParseInt();
                    }
                }
                positions.AddValue(time, pos);
                angles.AddValue(time, ang);
                time += 1.0f / frameRate;
            }
        } else if (token.CompareNoCase("buttons") == 0) {
            src.RequireString("{");
            // The state builds up over the entries, each of which stores the result: down 1, then
            // down 4, then up 1 give the states 1, 5 and 4. The impulse, in contrast, belongs to a
            // single entry and starts again at 0.
            uint8_t state = 0;
            while (src.ReadToken(&token) && token != "}") {
                if (token != "{") continue;
                wzPlaybackButtons entry;
                entry.time = src.ParseFloat();
                entry.impulse = 0;
                while (src.ReadToken(&token) && token != "}") {
                    if (token.CompareNoCase("down") == 0) {
                        state = static_cast<uint8_t>(state | src.ParseInt());
                    } else if (token.CompareNoCase("up") == 0) {
                        state = static_cast<uint8_t>(state & ~src.ParseInt());
                    } else if (token.CompareNoCase("impulse") == 0) {
                        entry.impulse = static_cast<uint8_t>(src.ParseInt());
                    }
                }
                entry.buttons = state;
                buttons.Append(entry);
            }
        }
    }
    Rebase();
    return true;
}

// Adds the first sample to origin and subtracts it from every sample, so the sum of the two stays
// the same. With origin x 100 and samples 10 and 14, origin becomes 110 and the samples 0 and 4,
// which still replay around 110 and 114. A second call moves nothing, as the first sample is then
// zero. Without positions, origin and bounds stay as they are.
void wzDeclPlayback::Rebase() {
    const int n = positions.keyValues.Num();
    if (n == 0) return;
    hxVec3* values = positions.keyValues.Ptr();
    // Taken as a copy, because the loop turns values[0] into zero in its first round.
    const hxVec3 first = values[0];
    origin += first;
    ClearBounds();
    for (int i = 0; i < n; i++) {
        values[i] -= first;
        AddToBounds(values[i]);
    }
    // The values were edited directly instead of through AddValue, so the curve has to be told
    // that they changed.
    positions.changed = true;
}

void wzDeclPlayback::FreeData() {
    positions.Clear();
    angles.Clear();
    buttons.Clear();
}

int wzDeclPlayback::Size() const {
    return static_cast<int>(sizeof(wzDeclPlayback) + sizeof(wzPlaybackButtons) * buttons.NumAllocated() +
                            12 * (positions.keyValues.Num() + angles.keyValues.Num()));
}

bool wzDeclPlayback::TestText(const char* text, int textLength, hxStr&) {
    return declManagerLocal.ParseScratch(DECL_PLAYBACK, text, textLength, false);
}

// Writes the text Parse reads, with the channel bits in flags choosing the groups: a channel whose
// bit is not set is left out even if it has samples. Coordinates, angles and the frame rate are
// rounded to one decimal.
bool wzDeclPlayback::RebuildText() {
    hxFile_Memory file;
    file.Printf("\nplayback %s\n{\n", GetName());
    file.Printf("\tsequence\n\t{\n");
    file.Printf("\t\torigin\t\t%.1f,%.1f,%.1f\n", static_cast<double>(origin.x), static_cast<double>(origin.y),
                static_cast<double>(origin.z));
    file.Printf("\t\tframeRate\t%.1f\n", static_cast<double>(frameRate));
    file.Printf("\t}\n");

    const int numPositions = positions.keyValues.Num();
    const int numAngles = angles.keyValues.Num();
    if ((numPositions > 0 || numAngles > 0) && (flags & (PBCB_POSITION | PBCB_ANGLES)) != 0) {
        file.Printf("\tdata\n\t{\n");
        hxVec3 lastPos(0.0f, 0.0f, 0.0f);
        hxAngles lastAng(0.0f, 0.0f, 0.0f);
        for (int i = 0; i < numPositions; i++) {
            // A sample is written even when nothing in it changed, as an empty pair of braces.
            // Parse counts the samples to find their times, so leaving one out would pull all
            // later ones forward by a step.
            file.Printf("\t\t{ ");
            const hxVec3& pos = positions.keyValues[i];
            if ((flags & PBCB_POSITION) && Differs(&pos.x, &lastPos.x, 3)) {
                file.Printf("pos %.1f,%.1f,%.1f ", static_cast<double>(pos.x), static_cast<double>(pos.y),
                            static_cast<double>(pos.z));
                lastPos = pos;
            }
            // Angle samples are made with the position samples; a curve without its twin has none.
            if ((flags & PBCB_ANGLES) && i < numAngles) {
                const hxAngles& ang = angles.keyValues[i];
                if (Differs(&ang.pitch, &lastAng.pitch, 3)) {
                    if (ang.roll == 0.0f) {
                        file.Printf("ang %.1f,%.1f ", static_cast<double>(ang.pitch), static_cast<double>(ang.yaw));
                    } else {
                        file.Printf("rotate %.1f,%.1f,%.1f ", static_cast<double>(ang.pitch),
                                    static_cast<double>(ang.yaw), static_cast<double>(ang.roll));
                    }
                    lastAng = ang;
                }
            }
            file.Printf("}\n");
        }
        file.Printf("\t}\n");
    }

    if (buttons.Num() > 0 && (flags & PBCB_BUTTONS) != 0) {
        file.Printf("\tbuttons\n\t{\n");
        int previous = 0;
        for (int i = 0; i < buttons.Num(); i++) {
            const wzPlaybackButtons& entry = buttons[i];
            if (entry.buttons == previous && entry.impulse == 0) continue;
            file.Printf("\t\t{ %.3g ", static_cast<double>(entry.time));
            if (entry.buttons != previous) {
                // The two states are split into pressed and released bits: from 5 to 6, down is 2
                // and up is 1.
                const int down = entry.buttons & ~previous;
                const int up = previous & ~entry.buttons;
                if (down) file.Printf("down %d ", down);
                if (up) file.Printf("up %d ", up);
                previous = entry.buttons;
            }
            if (entry.impulse != 0) file.Printf("impulse %d ", entry.impulse);
            file.Printf("}\n");
        }
        file.Printf("\t}\n");
    }
    file.Printf("}\n\n");
    // Adds the terminating zero byte, since SetText gets the buffer as a plain pointer without a
    // length.
    file.Write("", 1);
    SetText(file.GetDataPtr());
    return true;
}

void wzDeclPlayback::StartRecording() {
    // AddFrame stores positions as they are given and ReadFrame adds origin to them, so origin
    // must be zero while recording.
    origin = hxVec3(0.0f, 0.0f, 0.0f);
    ClearBounds();
    positions.Clear();
    angles.Clear();
    buttons.Clear();
    positions.SetGranularity(60);
    angles.SetGranularity(60);
    buttons.SetGranularity(60);
}

bool wzDeclPlayback::AddFrame(float time, int control, const wzPlaybackFrame* frame) {
    if (control & PBCB_POSITION) positions.AddValue(time, frame->origin);
    if (control & PBCB_ANGLES) angles.AddValue(time, frame->angles);
    if (control & PBCB_BUTTONS) {
        wzPlaybackButtons entry;
        entry.time = time;
        entry.buttons = frame->buttons;
        entry.impulse = frame->impulse;
        buttons.Append(entry);
    }
    if (time > duration) duration = time;
    return true;
}

// Fills in the frame fields chosen by control and leaves the others alone. Returns true once time
// has passed the duration, and at once when there are no positions, in which case the frame is not
// touched at all.
bool wzDeclPlayback::ReadFrame(int control, float time, float previousTime, wzPlaybackFrame* frame) const {
    if (positions.keyValues.Num() == 0) return true;
    if (control & PBCB_POSITION) frame->origin = positions.GetCurrentValue(time) + origin;
    // Aligning to the velocity needs it computed even if the caller did not ask for it. Recorded
    // angles win when both angle bits are set.
    if (control & (PBCB_VELOCITY | PBCB_ALIGN_VELOCITY)) frame->velocity = positions.GetCurrentFirstDerivative(time);
    if (control & PBCB_ACCELERATION) frame->acceleration = positions.GetCurrentSecondDerivative(time);
    if (control & PBCB_ANGLES) {
        frame->angles = angles.GetCurrentValue(time);
    } else if (control & PBCB_ALIGN_VELOCITY) {
        frame->angles = frame->velocity.ToAngles();
        frame->angles.roll = 0.0f;
    }
    if (control & PBCB_BUTTONS) {
        uint8_t state = 0;
        for (int i = 0; i < buttons.Num(); i++) {
            const wzPlaybackButtons& entry = buttons[i];
            // Entries up to previousTime merely set the starting state, those after it up to time
            // raise events, and the first later one ends the scan. For a read from 0.5 to 0.7, an
            // entry at 0.5 is silent, one at 0.6 fires and one at 0.8 is not reached.
            if (entry.time > time) break;
            if (entry.time <= previousTime) {
                state = entry.buttons;
                continue;
            }
            if (entry.buttons != state) {
                const uint8_t down = static_cast<uint8_t>(entry.buttons & ~state);
                const uint8_t up = static_cast<uint8_t>(state & ~entry.buttons);
                if (down) {
                    // The changed bits go into the frame before the callback runs. The buttons
                    // field is set after the loop, so a callback still finds the value from before
                    // this read there. One entry can raise down, up and impulse, in that order.
                    frame->changedButtons = down;
                    if (frame->callback) frame->callback(PBFE_BUTTON_DOWN, entry.time, frame);
                }
                if (up) {
                    frame->changedButtons = up;
                    if (frame->callback) frame->callback(PBFE_BUTTON_UP, entry.time, frame);
                }
                state = entry.buttons;
            }
            if (entry.impulse != 0) {
                frame->impulse = entry.impulse;
                if (frame->callback) frame->callback(PBFE_IMPULSE, entry.time, frame);
            }
        }
        frame->buttons = state;
    }
    return time > duration;
}

void wzDeclPlayback::CopyFrom(const wzDeclPlayback& other) {
    flags = other.flags & 0x1FFFFFFFu;
    frameRate = other.frameRate;
    duration = other.duration;
    origin = other.origin;
    positions = other.positions;
    angles = other.angles;
    buttons = other.buttons;
}

// Works from a copy, because this object's samples are rebuilt while the old ones are still being
// read.
bool wzDeclPlayback::Resample(float newDuration) {
    wzDeclPlayback temp;
    Rebase();
    temp.CopyFrom(*this);
    // CopyFrom masks the flags, so the full value is set again; it is restored from the copy
    // further down.
    temp.flags = flags;
    temp.boundsMin = boundsMin;
    temp.boundsMax = boundsMax;

    MakeDefault();
    flags = temp.flags;
    frameRate = temp.frameRate;
    origin = temp.origin;

    float scale = 1.0f;
    if (newDuration < 0.0f) {
        duration = temp.duration;
    } else {
        duration = newDuration;
        // Source seconds per new second. Stretching 2 seconds onto 4 gives 0.5, so a button
        // pressed at 1 second moves to 1 / 0.5 = 2 seconds, and at 15 frames per second sample 30
        // is stored at 2 seconds but read from 1 second.
        scale = temp.duration / newDuration;
    }

    int previous = 0;
    for (int i = 0; i < temp.buttons.Num(); i++) {
        const wzPlaybackButtons& entry = temp.buttons[i];
        // Entries that change neither the state nor carry an impulse are dropped, as they would
        // raise no event on replay.
        if (entry.buttons == previous && entry.impulse == 0) continue;
        wzPlaybackButtons kept = entry;
        kept.time = entry.time / scale;
        buttons.Append(kept);
        previous = entry.buttons;
    }

    // A recording without positions reads as done at once: there is nothing to sample.
    if (temp.positions.keyValues.Num() > 0) {
        // Times are whole multiples of the step, not running sums, so they fall on the frame grid.
        const float step = 1.0f / frameRate;
        const float sourceStep = step * scale;
        for (int k = 0;; k++) {
            const float source = static_cast<float>(k) * sourceStep;
            // Negated so that a time that is not a number ends the loop as well.
            if (!(source <= temp.duration)) break;
            wzPlaybackFrame frame{};
            temp.ReadFrame(PBCB_POSITION | PBCB_ANGLES, source, 0.0f, &frame);
            // ReadFrame has added origin, which must come off again since the curve holds relative
            // positions.
            positions.AddValue(static_cast<float>(k) * step, frame.origin - origin);
            angles.AddValue(static_cast<float>(k) * step, frame.angles);
            // A step that does not move the clock forward would sample for ever.
            if (!(sourceStep > 0.0f) || !(static_cast<float>(k + 1) * sourceStep > source)) break;
        }
    }

    if (editorTools != nullptr) editorTools->PlaybackNotice();
    return true;
}
