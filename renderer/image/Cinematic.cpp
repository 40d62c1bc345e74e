// The cinematic wrapper that picks an implementation per file, the refusing WMV form and the
// sound window.
#include "renderer/image/Cinematic.h"

#include "baselib/text/Str.h"
#include "renderer/image/RoqCinematic.h"

#include <cstring>

// Forwards each call on a cinematic to an implementation chosen when a video is opened. OpenVideo
// creates it, and until then the calls return zero, false or an empty frame. The sound window
// opens no file and takes its frames from this hook, which may be null.
hxWaveformImageHook s_waveformImageHook = nullptr;

void hxCinematic::StartUpSystem() { ROQCinematic::StartUpDecoder(); }

void hxCinematic::ShutDownSystem() { ROQCinematic::ShutDownDecoder(); }

hxCinematic* hxCinematic::Alloc() { return new hxCinematic(); }

// Also runs for the implementations, as they derive from this class; WMVCinematic never sets its
// own pointer, so nothing is deleted twice.
hxCinematic::~hxCinematic() {
    if (implementation != nullptr) implementation->CloseVideo();
    kind = 2;
    delete implementation;
    implementation = nullptr;
}

// The old implementation is replaced even when the new file fails to open, so kind tells which
// form was chosen, not that a video is playing. The name must not be null.
bool hxCinematic::OpenVideo(const char* name, bool looping, int unused) {
    CloseVideo();
    delete implementation;
    // A case-sensitive test: ".WMV" is read as a RoQ name.
    if (std::strstr(name, ".wmv") != nullptr) {
        implementation = new WMVCinematic();
        kind = 0;
    } else {
        implementation = new ROQCinematic();
        kind = 1;
    }
    return implementation->OpenVideo(name, looping, unused);
}

int hxCinematic::VideoLengthMs() { return implementation != nullptr ? implementation->VideoLengthMs() : 0; }

hxCinematicFrame hxCinematic::FrameForTime(int milliseconds) {
    return implementation != nullptr ? implementation->FrameForTime(milliseconds) : hxCinematicFrame{};
}

// Keeps the implementation object until the next OpenVideo or the destructor, so Implementation()
// can be non-null while Kind() is 2.
void hxCinematic::CloseVideo() {
    if (implementation != nullptr) implementation->CloseVideo();
    kind = 2;
}

void hxCinematic::RestartAtTime(int milliseconds) {
    if (implementation != nullptr) implementation->RestartAtTime(milliseconds);
}

void hxCinematic::UpdateFrame() {
    if (implementation != nullptr) implementation->UpdateFrame();
}

bool hxCinematic::ReservedOperation7(int a, int b, int c, int d) {
    return implementation != nullptr && implementation->ReservedOperation7(a, b, c, d);
}

bool hxCinematic::ReservedOperation8(int a, int b, int c, int d) {
    return implementation != nullptr && implementation->ReservedOperation8(a, b, c, d);
}

bool hxCinematic::ReservedOperation9() { return implementation != nullptr && implementation->ReservedOperation9(); }

// Succeeds for any name; one other than "waveform" just selects the other picture.
bool hxSndWindow::OpenVideo(const char* name, bool, int) {
    showWaveform = hxStr::CompareNoCase(name, "waveform") == 0;
    return true;
}

hxCinematicFrame hxSndWindow::FrameForTime(int milliseconds) {
    return s_waveformImageHook != nullptr ? s_waveformImageHook(milliseconds, showWaveform) : hxCinematicFrame{};
}
