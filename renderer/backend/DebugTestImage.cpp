// The render system's test image and test cinematic: the commands that set them and the back-end
// tool that shows them as a quad at the bottom centre of every 3D view.
#include "baselib/Lib.h"
#include "baselib/containers/CmdArgs.h"
#include "baselib/text/Str.h"
#include "framework/console/CmdSystem.h"
#include "framework/Common.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/BackEnd.h"
#include "renderer/backend/DebugTools.h"
#include "renderer/backend/GLConfig.h"
#include "renderer/backend/GLState.h"
#include "renderer/image/Cinematic.h"
#include "renderer/image/Image.h"
#include "renderer/image/ImageManager.h"
#include "sound/SoundSystem.h"
#include "sys/QGL.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Keeps one shared record of what to show, filled by console commands and read by the back end
// while it draws. The testImage and testVideo commands wait for the render thread, empty the
// record and then store either a plain image or a cinematic with the image its frames go into.
// RB_ShowTestImage turns the record into a textured quad, and empties it when the cinematic yields
// no more frames. The record owns its cinematic but not its image, so replacements go through
// R_ClearTestImage.
hxTestImage s_testImage;

hxCommon* Common() { return hxLib::commonService; }

// Null and empty text give false. Signs and dots fail too: "12" is an index, while "-1" is taken
// as a file name.
bool AllDigits(const char* text) {
    if (text == nullptr || *text == '\0') return false;
    for (const char* c = text; *c != '\0'; c++) {
        // The cast matters because isdigit is undefined for the negative values a plain char can
        // hold.
        if (!std::isdigit(static_cast<unsigned char>(*c))) return false;
    }
    return true;
}

// The back end may be drawing with the test image on its own thread: it finishes first.
void TestImage_f(const hxCmdArgs& args) {
    R_SyncRenderThread();
    // Clearing before the argument check lets the bare command switch the display off.
    R_ClearTestImage();
    if (args.Argc() < 2 || imageManager == nullptr) return;
    const char* name = args.Argv(1);
    if (AllDigits(name)) {
        // Past the list the number names nothing; a huge number must not wrap into it.
        const long index = std::strtol(name, nullptr, 10);
        // AllDigits lets no minus sign through, so the upper bound is the only check needed. With
        // 300 images, 299 is accepted and 300 refused.
        if (index >= imageManager->NumImages()) {
            Common()->Printf("testImage: no image %s (%i images)\n", name, imageManager->NumImages());
            return;
        }
        s_testImage.image = imageManager->ImageAt(static_cast<int>(index));
        return;
    }
    // A name the image list cannot hold is a typing slip, not a reason to end the game.
    if (std::strlen(name) >= static_cast<size_t>(hxImageManagerLocal::MAX_IMAGE_NAME)) {
        Common()->Printf("testImage: image name too long\n");
        return;
    }
    s_testImage.image = imageManager->LoadImageFile(name, TF_DEFAULT, false, TR_REPEAT, TD_DEFAULT, 0, 0);
}

void TestVideo_f(const hxCmdArgs& args) {
    R_SyncRenderThread();
    R_ClearTestImage();
    if (args.Argc() < 2 || imageManager == nullptr) return;
    hxCinematic* cinematic = hxCinematic::Alloc();
    cinematic->OpenVideo(args.Argv(1), false, 0);
    const hxCinematicFrame first = cinematic->FrameForTime(0);
    Common()->Printf("%i x %i images\n", first.width, first.height);
    Common()->Printf("%5.1f seconds of video\n", static_cast<double>(cinematic->VideoLengthMs()) * 0.001);
    // The record takes over the cinematic here, so this function must not delete it. The shader
    // time stored is the zero point for the playback time.
    R_SetTestCinematic(cinematic, imageManager->ScratchImage(), tr.frameShaderTime);
    // The video's sound is the wave file beside it.
    if (soundSystem != nullptr) {
        hxStr sound = args.Argv(1);
        sound.ReplaceExtension(".wav");
        soundSystem->PlayLocalSound(soundSystem->ActiveSoundWorld(), sound.Text(), -1);
    }
}

// Neither waits for the render thread nor touches the record, so a test image already showing
// stays up.
void TestStandaloneVideo_f(const hxCmdArgs& args) {
    if (args.Argc() < 2) return;
    // The stand-alone kind refuses every file in this build; the attempt keeps nothing.
    WMVCinematic standalone;
    standalone.OpenVideo(args.Argv(1), false, 0);
}

void CompleteImageFiles(const hxCmdArgs& args, hxCompletionCallback callback) {
    // The null pointer ends the extension list; a new extension goes before it.
    if (cmdSystem != nullptr) cmdSystem->CompleteFileName(args, callback, "", 0, ".tga", ".dds", ".jpg", ".pcx", nullptr);
}

void CompleteVideoFiles(const hxCmdArgs& args, hxCompletionCallback callback) {
    if (cmdSystem != nullptr) cmdSystem->CompleteFileName(args, callback, "video/", 0, ".roq", nullptr);
}

void CompleteStandaloneVideoFiles(const hxCmdArgs& args, hxCompletionCallback callback) {
    if (cmdSystem != nullptr) cmdSystem->CompleteFileName(args, callback, "video/", 0, ".wmv", nullptr);
}

}  // namespace

const hxTestImage& R_TestImage() { return s_testImage; }

// Clearing first deletes a running cinematic, which would otherwise keep feeding frames. A null
// image turns the display off.
void R_SetTestImage(hxImage* image) {
    R_ClearTestImage();
    s_testImage.image = image;
}

// Takes ownership of the cinematic. It must not be the one already held, because the clearing step
// would delete it before it is stored.
void R_SetTestCinematic(hxCinematic* cinematic, hxImage* image, float startTime) {
    R_ClearTestImage();
    s_testImage.cinematic = cinematic;
    s_testImage.image = image;
    s_testImage.startTime = startTime;
}

// Deleting null does nothing, so repeated calls are harmless. The reset drops the pointer just
// deleted.
void R_ClearTestImage() {
    delete s_testImage.cinematic;
    s_testImage = hxTestImage{};
}

void R_RegisterTestImageCommands() {
    if (cmdSystem == nullptr) return;
    cmdSystem->AddCommand("testImage", TestImage_f, CMDFLAG_RENDERER | CMDFLAG_CHEAT,
                          "displays the given image centered on screen", CompleteImageFiles);
    cmdSystem->AddCommand("testVideo", TestVideo_f, CMDFLAG_RENDERER | CMDFLAG_CHEAT, "displays the given cinematic",
                          CompleteVideoFiles);
    cmdSystem->AddCommand("testStandaloneVideo", TestStandaloneVideo_f, CMDFLAG_RENDERER | CMDFLAG_CHEAT,
                          "displays the a standalone cinematic", CompleteStandaloneVideoFiles);
}

void RB_ShowTestImage() {
    hxImage* image = s_testImage.image;
    const hxViewDef* view = backEnd.viewDef;
    if (image == nullptr || view == nullptr) return;
    float w = 0.25f, h = 0.25f;
    if (s_testImage.cinematic != nullptr) {
        // Seconds become whole milliseconds: view time 12.5 with start 10.0 asks for 2500. The
        // clamp comes before the cast because converting an out-of-range double to int is
        // undefined.
        const double ms = std::clamp(std::trunc(1000.0 * (static_cast<double>(view->floatTime) - s_testImage.startTime)),
                                     -2147483648.0, 2147483647.0);
        const hxCinematicFrame frame = s_testImage.cinematic->FrameForTime(static_cast<int>(ms));
        if (frame.image == nullptr) {
            // An ended cinematic takes the test image with it rather than leaving a black quad.
            R_ClearTestImage();
            return;
        }
        if (imageManager != nullptr) imageManager->UploadScratchImage(frame.image, frame.width, frame.height);
    } else {
        const int max = std::max(image->uploadWidth, image->uploadHeight);
        if (max <= 0 || glConfig.vidWidth <= 0) return;
        // w and h are half sizes in window fractions, and the longer image side gets 0.25. A 256 x
        // 128 image in a 640 x 480 window has w 0.1875 and h 0.125, making a quad of 240 x 120
        // pixels with its proportions kept.
        w = 0.25f * static_cast<float>(image->uploadWidth) / static_cast<float>(max) *
            (static_cast<float>(glConfig.vidHeight) / static_cast<float>(glConfig.vidWidth));
        h = 0.25f * static_cast<float>(image->uploadHeight) / static_cast<float>(max);
    }
    // Expects the modelview matrix to be current. The early returns lie above this point, so the
    // projection push below is matched by its pop.
    qgl.qglLoadIdentity();
    qgl.qglMatrixMode(GL_PROJECTION);
    qgl.qglPushMatrix();
    qgl.qglLoadIdentity();
    qgl.qglOrtho(0.0, 1.0, 0.0, 1.0, -1.0, 1.0);
    GL_State(GS_SRC_SRC_ALPHA | GS_DST_ONE_MINUS_SRC_ALPHA | GS_DEPTHFUNC_ALWAYS);
    qgl.qglColor3f(1.0f, 1.0f, 1.0f);
    image->BindTexture();
    qgl.qglBegin(GL_QUADS);
    // The vertical texture coordinate is 1 at the bottom edge and 0 at the top, which puts the
    // image's first row uppermost.
    qgl.qglTexCoord2f(0.0f, 1.0f);
    qgl.qglVertex2f(0.5f - w, 0.0f);
    qgl.qglTexCoord2f(0.0f, 0.0f);
    qgl.qglVertex2f(0.5f - w, 2.0f * h);
    qgl.qglTexCoord2f(1.0f, 0.0f);
    qgl.qglVertex2f(0.5f + w, 2.0f * h);
    qgl.qglTexCoord2f(1.0f, 1.0f);
    qgl.qglVertex2f(0.5f + w, 0.0f);
    qgl.qglEnd();
    qgl.qglPopMatrix();
    qgl.qglMatrixMode(GL_MODELVIEW);
}
