// Console tools that read the rendered picture back: tiled and blended screenshots as TGA or
// JPEG, six-face environment shots, ambient and specular cube maps made from them, and the
// frame-rate benchmark.
#include "renderer/RenderSystemLocal.h"

#include "baselib/Lib.h"
#include "baselib/containers/CmdArgs.h"
#include "framework/console/CmdSystem.h"
#include "framework/console/Console.h"
#include "framework/Common.h"
#include "framework/session/Session.h"
#include "framework/files/FileSystem.h"
#include "framework/files/PathValidator.h"
#include "renderer/RenderWorld.h"
#include "renderer/backend/GLConfig.h"
#include "renderer/backend/RenderCVars.h"
#include "renderer/image/ImageFiles.h"
#include "renderer/world/StaticMemory.h"
#include "renderer/world/ViewDef.h"
#include "sys/Platform.h"
#include "sys/QGL.h"

#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// Renders frames, reads the pixels back through OpenGL and stores them, or times the frames
// instead. The commands check names and sizes, then Capture calls ReadBlended, which calls
// R_ReadTiledPixels once per blend; that one renders the picture in window-sized tiles and fills a
// tightly packed RGB buffer. While this runs, tr.takingScreenshot, the tile fields of tr, r_jitter
// and the SMP state are changed, and each must be put back by whoever set it. makeAmbientMap needs
// the six images envshot writes for the same base name, and both rely on CUBE_FACES for direction
// and file suffix.
extern hxCVar r_jitter, r_singleTriangle, r_skipDiffuse, r_skipBump, r_skipSpecular, r_skipTextures,
    r_skipGuiShaders, r_skipUpdates;

namespace {

hxCommon* Common() { return hxLib::commonService; }

constexpr int TGA_HEADER_SIZE = 18;
constexpr int MAX_SCREENSHOT_NUMBER = 99999;
// Bounded by the 16-bit sums in ReadBlended: 256 blends of a full 255 add up to 65280, which still
// fits below 65536, while 258 blends could reach 65790 and wrap.
constexpr int MAX_BLENDS = 256;
// No capture larger than this on a side: the picture and its sums must fit in memory.
constexpr int MAX_SCREENSHOT_SIDE = 16384;

// Shared by the TGA and JPEG commands and kept between calls, so the search for a free number goes
// on from the last one used.
int lastScreenshotNumber = 0;

// One face's camera axes. Seen from the face centre, column 0 lies toward left and row 0 toward
// up; MakeAmbientMap_f and R_SampleCubeMap both count on this layout.
struct hxCubeFace {
    const char* suffix;
    hxVec3 forward;
    hxVec3 left;
    hxVec3 up;
};
// The order is fixed: R_SampleCubeMap picks faces by index as +x, -x, +y, -y, +z, -z, and
// MakeAmbientMap_f loads its images in the same order.
const hxCubeFace CUBE_FACES[6] = {
    {"_px.tga", {1, 0, 0}, {0, 0, 1}, {0, 1, 0}},   {"_nx.tga", {-1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
    {"_py.tga", {0, 1, 0}, {-1, 0, 0}, {0, 0, -1}}, {"_ny.tga", {0, -1, 0}, {-1, 0, 0}, {0, 0, 1}},
    {"_pz.tga", {0, 0, 1}, {-1, 0, 0}, {0, 1, 0}},  {"_nz.tga", {0, 0, -1}, {1, 0, 0}, {0, 1, 0}},
};

// With a view, only the primary world is drawn, inside its own StartFrame and FinishFrame pair.
// Without one, the screen is redrawn by the registered callback or, failing that, by the session.
void RenderOnce(const hxRenderViewParms* view) {
    if (view != nullptr) {
        tr.StartFrame(glConfig.vidWidth, glConfig.vidHeight);
        if (tr.primaryWorld != nullptr) tr.primaryWorld->RenderScene(view, 0);
        tr.FinishFrame(nullptr, nullptr, nullptr, nullptr);
    } else if (tr.redrawScreen != nullptr) {
        tr.redrawScreen();
    } else if (session != nullptr) {
        session->RefreshScreen(false);
    }
}

// The picture read blends times and averaged; rows bottom first, RGB.
std::vector<uint8_t> ReadBlended(int width, int height, int blends, const hxRenderViewParms* view) {
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 3;
    std::vector<uint8_t> picture(bytes);
    if (blends <= 1) {
        R_ReadTiledPixels(width, height, picture.data(), view);
        return picture;
    }
    // Sums are kept per colour byte, so memory use peaks at three times the picture's size.
    // r_jitter is on just for these passes; the single read above leaves it alone.
    std::vector<uint16_t> sums(bytes, 0);
    r_jitter.SetBool(true);
    for (int i = 0; i < blends; i++) {
        R_ReadTiledPixels(width, height, picture.data(), view);
        for (size_t k = 0; k < bytes; k++) sums[k] = static_cast<uint16_t>(sums[k] + picture[k]);
    }
    r_jitter.SetBool(false);
    // The division drops the fraction: three passes reading 10, 11 and 11 sum to 32 and give 10.
    for (size_t k = 0; k < bytes; k++) picture[k] = static_cast<uint8_t>(sums[k] / blends);
    return picture;
}

// The upper bound also keeps later int casts in range: 16384 x 16384 x 3 is 805306368 bytes, below
// the int limit, and each side fits the 16-bit fields of a TGA header.
bool ValidSize(int width, int height) {
    return width >= 1 && height >= 1 && width <= MAX_SCREENSHOT_SIDE && height <= MAX_SCREENSHOT_SIDE;
}

}  // namespace

// Takes tightly packed RGB, bottom row first, and compresses it in memory before handing it to the
// file system. basePath is the name of the path variable to write under, such as "fs_savepath".
bool R_WriteJPEGFile(const char* fileName, const uint8_t* rgb, int width, int height, const char* basePath) {
    hxFileSystem* fs = hxLib::fileService;
    if (fs == nullptr || rgb == nullptr || !ValidSize(width, height)) return false;
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    // Starting with a null buffer makes libjpeg allocate and grow the output itself; that memory
    // belongs to the caller and is released with free at the end.
    jpeg_mem_dest(&cinfo, &out, &outSize);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space, so that is set first; the quality must
    // follow, because the defaults would overwrite it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 95, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    const int stride = width * 3;
    // libjpeg advances next_scanline itself. For a height of 480, scanline 0 is taken from row 479
    // and scanline 479 from row 0.
    while (cinfo.next_scanline < cinfo.image_height) {
        // The picture is bottom row first; the file is top row first.
        auto row = const_cast<JSAMPROW>(rgb + static_cast<size_t>(height - 1 - static_cast<int>(cinfo.next_scanline)) *
                                                  static_cast<size_t>(stride));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    // Finishing flushes the last data and settles out and outSize, so the write has to come after
    // it and before the buffer is freed.
    jpeg_finish_compress(&cinfo);
    fs->WriteFile(fileName, out, static_cast<int>(outSize), basePath);
    jpeg_destroy_compress(&cinfo);
    std::free(out);
    return true;
}

namespace {

// The shared capture: TGA with its 18-byte header, or JPEG at quality 95; false when refused.
bool Capture(int width, int height, const char* fileName, int blends, const hxRenderViewParms* view, bool jpeg) {
    if (!glConfig.isInitialized || !ValidSize(width, height)) return false;
    // The flag and the suspended SMP state cover the whole read and write; past this point there
    // is no early return, so both are restored below.
    tr.takingScreenshot = true;
    const int smp = R_SuspendSMP();
    std::vector<uint8_t> picture = ReadBlended(width, height, blends, view);
    hxFileSystem* fs = hxLib::fileService;
    if (!jpeg) {
        // The zero fill matters: the header bytes not set here stay 0, which in TGA means no
        // identifier, no colour map and a bottom-left origin. That origin matches the picture's
        // row order, so no flip is needed.
        std::vector<uint8_t> file(TGA_HEADER_SIZE + picture.size(), 0);
        file[2] = 2;
        // Sizes are stored low byte first: a width of 1920 (0x780) becomes 0x80, then 0x07.
        file[12] = static_cast<uint8_t>(width & 0xFF);
        file[13] = static_cast<uint8_t>(width >> 8);
        file[14] = static_cast<uint8_t>(height & 0xFF);
        file[15] = static_cast<uint8_t>(height >> 8);
        file[16] = 24;
        // TGA keeps blue first, so red and blue trade places in each texel.
        for (size_t i = 0; i < picture.size(); i += 3) {
            file[TGA_HEADER_SIZE + i + 0] = picture[i + 2];
            file[TGA_HEADER_SIZE + i + 1] = picture[i + 1];
            file[TGA_HEADER_SIZE + i + 2] = picture[i + 0];
        }
        if (fs != nullptr) fs->WriteFile(fileName, file.data(), static_cast<int>(file.size()), "fs_savepath");
    } else {
        R_WriteJPEGFile(fileName, picture.data(), width, height, "fs_savepath");
    }
    tr.takingScreenshot = false;
    R_SetSavedSMPState(smp);
    return true;
}

// Screenshot names come from the console, which a remote console can feed.
bool SafeOutputName(const char* name) {
    if (name == nullptr || name[0] == '\0' || !hxIsSafeRelativePath(name)) {
        Common()->Printf("Refusing the file name \"%s\"\n", name != nullptr ? name : "");
        return false;
    }
    return true;
}

// The argument count chooses the form: no argument numbers the file, one names it, two give a size
// and three add blends. Apart from the file type, both commands share this path.
void Screenshot_f(const hxCmdArgs& args, bool tga) {
    const char* extension = tga ? ".tga" : ".jpg";
    int width = glConfig.vidWidth;
    int height = glConfig.vidHeight;
    int blends = 1;
    hxStr name;
    switch (args.Argc()) {
        case 1: R_ScreenshotFilename(lastScreenshotNumber, "screenshots/shot", extension, name); break;
        // A given name is used as typed, with no extension added, and the picture takes the
        // window's size.
        case 2: name = args.Argv(1); break;
        case 3:
            // Text that isn't a number reads as 0, which ValidSize refuses further down.
            width = std::atoi(args.Argv(1));
            height = std::atoi(args.Argv(2));
            R_ScreenshotFilename(lastScreenshotNumber, "screenshots/shot", extension, name);
            break;
        case 4:
            width = std::atoi(args.Argv(1));
            height = std::atoi(args.Argv(2));
            blends = std::clamp(std::atoi(args.Argv(3)), 1, MAX_BLENDS);
            R_ScreenshotFilename(lastScreenshotNumber, "screenshots/shot", extension, name);
            break;
        default:
            Common()->Printf("usage: screenshot\n       screenshot <filename>\n       screenshot <width> <height>\n"
                             "       screenshot <width> <height> <blends>\n");
            return;
    }
    if (!SafeOutputName(name.Text())) return;
    if (!ValidSize(width, height)) {
        Common()->Printf("screenshot: bad size %i x %i\n", width, height);
        return;
    }
    // The console is closed before the capture redraws the screen, so that it doesn't cover the
    // picture.
    if (console != nullptr) console->Close();
    if (Capture(width, height, name.Text(), blends, nullptr, !tga)) Common()->Printf("Wrote %s\n", name.Text());
}

// Takes six square shots from the primary view's position, one along each axis. The size defaults
// to 256 and doesn't depend on the window, since R_ReadTiledPixels assembles larger pictures from
// tiles.
void EnvShot_f(const hxCmdArgs& args) {
    if (args.Argc() != 2 && args.Argc() != 3 && args.Argc() != 4) {
        Common()->Printf("USAGE: envshot <basename> [size] [blends]\n");
        return;
    }
    const char* base = args.Argv(1);
    const int size = args.Argc() > 2 ? std::atoi(args.Argv(2)) : 256;
    const int blends = args.Argc() > 3 ? std::clamp(std::atoi(args.Argv(3)), 1, MAX_BLENDS) : 1;
    if (tr_primaryView == nullptr) {
        Common()->Printf("No primary view.\n");
        return;
    }
    if (!ValidSize(size, size)) {
        Common()->Printf("envshot: bad size %i\n", size);
        return;
    }
    hxStr name;
    // All six names are tested before the first shot, so a refused base name leaves no partial set
    // behind.
    for (const hxCubeFace& face : CUBE_FACES) {
        FormatToStr(name, "env/%s%s", base, face.suffix);
        if (!SafeOutputName(name.Text())) return;
    }
    for (const hxCubeFace& face : CUBE_FACES) {
        // The copy keeps the position and other settings of the primary view; only the rectangle,
        // field of view and axes are replaced.
        hxRenderViewParms view = tr_primaryView->renderView;
        view.x = 0;
        view.y = 0;
        view.width = glConfig.vidWidth;
        view.height = glConfig.vidHeight;
        // Ninety degrees both ways makes each face cover exactly its sixth of the surroundings, so
        // neighbouring faces meet at their edges.
        view.fovX = view.fovY = 90.0f;
        view.viewAxis = hxMat3(face.forward, face.left, face.up);
        FormatToStr(name, "env/%s%s", base, face.suffix);
        Capture(size, size, name.Text(), blends, &view, false);
    }
    Common()->Printf("Wrote %s, etc\n", name.Text());
}

// For each output texel, averages random samples of the source cube that lie within a cone around
// the texel's direction. The wide cone gives the "_amb" set and the narrow one the "_spec" set,
// twelve images in all.
void MakeAmbientMap_f(const hxCmdArgs& args) {
    if (args.Argc() != 2 && args.Argc() != 3) {
        Common()->Printf("USAGE: ambientshot <basename> [size]\n");
        return;
    }
    const char* base = args.Argv(1);
    const int outSize = args.Argc() > 2 ? std::atoi(args.Argv(2)) : 32;
    // At least 2 is needed because the texel directions below divide by outSize - 1.
    if (outSize < 2 || outSize > 1024) {
        Common()->Printf("makeAmbientMap: bad size %i\n", outSize);
        return;
    }
    hxStr name;
    FormatToStr(name, "env/%s_amb_px.tga", base);
    if (!SafeOutputName(name.Text())) return;

    uint8_t* faces[6] = {};
    int faceSize = 0;
    // Used on failure as well as at the end, so faces loaded before a failing one are released
    // too.
    const auto release = [&faces]() {
        for (uint8_t*& f : faces) {
            R_StaticRelease(f);
            f = nullptr;
        }
    };
    for (int i = 0; i < 6; i++) {
        FormatToStr(name, "env/%s%s", base, CUBE_FACES[i].suffix);
        Common()->Printf("loading %s\n", name.Text());
        int w = 0;
        int h = 0;
        R_LoadImagePixels(name.Text(), &faces[i], &w, &h, nullptr, false);
        // Every face must be there and square at one size for the sampler.
        if (faces[i] == nullptr || w != h || (i > 0 && w != faceSize)) {
            Common()->Printf("failed.\n");
            release();
            return;
        }
        faceSize = w;
    }
    // The limit is the smallest cosine between a sample and the texel's direction: 0.25 admits
    // about 75 degrees to each side, 0.95 about 18.
    const struct {
        float limit;
        const char* format;
    } maps[2] = {{0.25f, "env/%s_amb%s"}, {0.95f, "env/%s_spec%s"}};
    std::vector<uint8_t> out(static_cast<size_t>(outSize) * outSize * 4);
    for (const auto& map : maps) {
        for (const hxCubeFace& face : CUBE_FACES) {
            for (int r = 0; r < outSize; r++) {
                for (int c = 0; c < outSize; c++) {
                    // Maps the first column to 1 and the last to -1, so the border texels lie
                    // exactly on the cube's edges. With outSize 32, column 0 gives 1 and column 31
                    // gives -1.
                    const float fc = -(2.0f * c / (outSize - 1) - 1.0f);
                    const float fr = -(2.0f * r / (outSize - 1) - 1.0f);
                    hxVec3 dir = face.forward + face.left * fc + face.up * fr;
                    dir.Normalize();
                    float sum[3] = {};
                    for (int s = 0; s < 1000; s++) {
                        hxVec3 test;
                        // Masking to 15 bits gives 0 to 32767 whatever the library's RAND_MAX,
                        // which scales to -1 to 1.
                        for (int k = 0; k < 3; k++) test[k] = static_cast<float>(std::rand() & 0x7FFF) * 2.0f / 32767.0f - 1.0f;
                        // Points outside the unit ball are dropped before normalizing; keeping
                        // them would crowd the directions toward the cube's corners.
                        if (test.Length() > 1.0f) continue;
                        test.Normalize();
                        // Written as a negated test so that a NaN product is rejected too.
                        if (!(test * dir > map.limit)) continue;
                        uint8_t sample[4];
                        R_SampleCubeMap(test, faceSize, faces, sample);
                        for (int k = 0; k < 3; k++) sum[k] += sample[k];
                    }
                    uint8_t* texel = &out[(static_cast<size_t>(r) * outSize + c) * 4];
                    // The scale is one over the 1000 tries, not over the samples accepted. About
                    // 52% of the tries fall in the ball and 37.5% of those within the wide cone,
                    // so an evenly lit source of 200 comes out near 39 in the "_amb" set.
                    for (int k = 0; k < 3; k++) texel[k] = static_cast<uint8_t>(std::clamp(sum[k] * 0.001f, 0.0f, 255.0f));
                    texel[3] = 255;
                }
            }
            FormatToStr(name, map.format, base, face.suffix);
            Common()->Printf("writing %s\n", name.Text());
            R_SaveTGAFile(name.Text(), out.data(), outSize, outSize, false);
        }
    }
    release();
}

// Frames per second of the view over a little more than a second.
float RenderingFPS(const hxRenderViewParms& view) {
    const int start = Sys_ElapsedMs();
    int frames = 0;
    int elapsed = 0;
    do {
        tr.StartFrame(glConfig.vidWidth, glConfig.vidHeight);
        if (tr.primaryWorld != nullptr) tr.primaryWorld->RenderScene(&view, 0);
        tr.FinishFrame(nullptr, nullptr, nullptr, nullptr);
        // Waits until the GPU has finished the frame, so the elapsed time covers the drawing and
        // not just the issuing of commands.
        if (qgl.qglFinish != nullptr) qgl.qglFinish();
        frames++;
        elapsed = Sys_ElapsedMs() - start;
    } while (elapsed <= 1000);
    // The loop ends only once elapsed is above 1000, so the divisor is never zero. For example, 61
    // frames in 1010 ms give 60.4.
    return static_cast<float>(frames) * 1000.0f / static_cast<float>(elapsed);
}

// Times one fixed view at falling resolutions, then at full resolution with one feature variable
// switched on at a time. Each step takes over a second, and there are 18 of them.
void Benchmark_f(const hxCmdArgs&) {
    if (tr_primaryView == nullptr) {
        Common()->Printf("No primaryView for benchmarking\n");
        return;
    }
    // A copy, so that every measurement uses the same view whatever tr_primaryView points to after
    // the frames rendered here.
    const hxRenderViewParms view = tr_primaryView->renderView;
    const int pixels = glConfig.vidWidth * glConfig.vidHeight;
    float fullMsec = 0.0f;
    float tenthMsec = 0.0f;
    // Full size has to come first, as its time is the baseline for each benefit printed
    // afterwards.
    for (int fraction = 100; fraction >= 10; fraction -= 10) {
        r_screenFraction.SetInteger(fraction);
        const float fps = RenderingFPS(view);
        const float f = static_cast<float>(fraction) / 100.0f;
        // The fraction applies to both sides, so the pixel count falls with its square: 1024 x 768
        // at 50% is 196 thousand pixels.
        const int kpix = static_cast<int>(static_cast<float>(pixels) * f * f / 1000.0f);
        const float msec = 1000.0f / fps;
        if (fraction == 100) {
            fullMsec = msec;
            Common()->Printf("kpix: %4i  msec:%5.1f fps:%5.1f\n", kpix, static_cast<double>(msec),
                             static_cast<double>(fps));
        } else {
            Common()->Printf("kpix: %4i     msec:%5.1f fps:%5.1f benefit:%5.1f\n", kpix, static_cast<double>(msec),
                             static_cast<double>(fps), static_cast<double>(fullMsec - msec));
        }
        if (fraction == 10) tenthMsec = msec;
    }
    // The feature tests are compared with the full-size time, so they must run at full size again.
    r_screenFraction.SetInteger(100);

    struct hxFeature {
        hxCVar* cvar;
        const char* label;
    };
    // The analysis below reads entries 0, 1 and 5 by position; reordering the table means changing
    // those indices.
    const hxFeature features[8] = {{&r_singleTriangle, "single tri     "}, {&r_skipRenderContext, "no context     "},
                                   {&r_skipDiffuse, "no Diffuse     "},    {&r_skipBump, "no Bump        "},
                                   {&r_skipSpecular, "no Specular    "},   {&r_skipTextures, "no Textures    "},
                                   {&r_skipGuiShaders, "no GUIShaders  "}, {&r_skipUpdates, "no Updates     "}};
    float featureMsec[8] = {};
    for (int i = 0; i < 8; i++) {
        features[i].cvar->SetBool(true);
        const float fps = RenderingFPS(view);
        features[i].cvar->SetBool(false);
        featureMsec[i] = 1000.0f / fps;
        Common()->Printf("%smsec:%5.1f fps:%5.1f benefit:%5.1f\n", features[i].label,
                         static_cast<double>(featureMsec[i]), static_cast<double>(fps),
                         static_cast<double>(fullMsec - featureMsec[i]));
    }
    Common()->Printf("--- Analysis ---\n");
    // The gap between full size and a tenth of each side, which is 1% of the pixels, so it is
    // roughly the cost that grows with pixel count.
    Common()->Printf("Overdraw: %5.1f\n", static_cast<double>(fullMsec - tenthMsec));
    Common()->Printf("Texture overhead: %5.1f\n", static_cast<double>(fullMsec - featureMsec[5]));
    Common()->Printf("Triangle Driver overhead: %5.1f\n", static_cast<double>(featureMsec[0] - featureMsec[1]));
    Common()->Printf("Driver overhead: %5.1f\n", static_cast<double>(featureMsec[1]));
    const hxFrontEndCounters& last = R_LastFrameCounters();
    Common()->Printf("Visible Entities: %i\n", last.c_visibleViewEntities);
    Common()->Printf("Shadow Entities: %i\n", last.c_shadowViewEntities);
    Common()->Printf("Light Entities: %i\n", last.c_viewLights);
}

}  // namespace

// Finds the next unused numbered name, and leaves the number it settled on in lastNumber for the
// following call.
void R_ScreenshotFilename(int& lastNumber, const char* base, const char* extension, hxStr& name) {
    hxCVarSystem* cvars = hxLib::cvarService;
    // Only a restriction that is on is lifted: setting an absent one would make a variable of it.
    const bool restrict = cvars != nullptr && cvars->GetCVarBool("fs_restrict");
    if (restrict) cvars->SetCVarBool("fs_restrict", false);
    // Advancing first means a counter of 0 starts at 00001, and a number just handed out isn't
    // tried again.
    lastNumber = std::min(lastNumber + 1, MAX_SCREENSHOT_NUMBER);
    for (; lastNumber < MAX_SCREENSHOT_NUMBER; lastNumber++) {
        const int n = lastNumber;
        FormatToStr(name, "%s%i%i%i%i%i%s", base, n / 10000, (n % 10000) / 1000, (n % 1000) / 100, (n % 100) / 10,
                    n % 10, extension);
        // A length of zero or less counts as free, so an empty file's number is reused. With no
        // file system the first number tried is taken.
        if (hxLib::fileService == nullptr || hxLib::fileService->ReadFile(name.Text(), nullptr, nullptr) <= 0) break;
    }
    // The last number is the fallback and isn't probed: once it is reached, further calls return
    // the same 99999 name.
    if (lastNumber == MAX_SCREENSHOT_NUMBER) {
        const int n = lastNumber;
        FormatToStr(name, "%s%i%i%i%i%i%s", base, n / 10000, (n % 10000) / 1000, (n % 1000) / 100, (n % 100) / 10,
                    n % 10, extension);
    }
    if (restrict) cvars->SetCVarBool("fs_restrict", true);
}

// The variable itself stays as the user set it: a cheat variable that a connected client may
// not change, and the user's own choice once the read is done.
bool R_UseScissor() { return r_useScissor.BoolValue() && tr.tiledViewport[0] == 0; }

// Fills rgb, which must hold width x height x 3 bytes, with rows bottom first and no padding.
// Without a usable window it returns and leaves the buffer as it was.
void R_ReadTiledPixels(int width, int height, uint8_t* rgb, const hxRenderViewParms* view) {
    const int windowW = glConfig.vidWidth;
    const int windowH = glConfig.vidHeight;
    if (windowW < 1 || windowH < 1) return;
    // Rounds a row up to four bytes, matching the pack alignment set below: 1366 pixels take 4098
    // bytes, padded to 4100. Edge tiles are never wider, so this size suffices for each read.
    const int rowBytes = (windowW * 3 + 3) & ~3;
    auto* temp = static_cast<uint8_t*>(R_StaticAlloc(rowBytes * windowH + 16));
    // A non-zero tiledViewport[0] also makes R_UseScissor return false, so scissoring is off for
    // the tiles, even when the picture fits one window.
    tr.tiledViewport[0] = width;
    tr.tiledViewport[1] = height;
    for (int xo = 0; xo < width; xo += windowW) {
        for (int yo = 0; yo < height; yo += windowH) {
            // Shifting the viewport by minus the tile's origin brings that part of the large
            // picture into the window. At a window width of 640 and a picture width of 1000, the
            // second column has offset -640 and is 360 wide.
            tr.viewportOffset[0] = -xo;
            tr.viewportOffset[1] = -yo;
            R_SyncRenderThread();
            RenderOnce(view);
            const int w = std::min(windowW, width - xo);
            const int h = std::min(windowH, height - yo);
            qgl.qglReadBuffer(GL_FRONT);
            qgl.qglPixelStorei(GL_PACK_ALIGNMENT, 4);
            qgl.qglReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, temp);
            // The padding follows the width actually read, not the window's: a tile 361 wide has
            // 1083 bytes of pixels in rows 1084 apart.
            const int readRow = (w * 3 + 3) & ~3;
            for (int y = 0; y < h; y++) {
                std::memcpy(rgb + (static_cast<size_t>(yo + y) * width + xo) * 3, temp + y * readRow,
                            static_cast<size_t>(w) * 3);
            }
        }
    }
    // Zero here ends tiled mode; left set, later frames would still be shifted and drawn without
    // scissoring.
    tr.viewportOffset[0] = tr.viewportOffset[1] = 0;
    tr.tiledViewport[0] = tr.tiledViewport[1] = 0;
    R_StaticRelease(temp);
}

// Copies the nearest texel in the given direction, without filtering. The faces must be size x
// size with four bytes per texel; dir needn't be normalized, as its length cancels out in the
// division by g.
void R_SampleCubeMap(const hxVec3& dir, int size, uint8_t* const faces[6], uint8_t result[4]) {
    const hxVec3 a(std::fabs(dir.x), std::fabs(dir.y), std::fabs(dir.z));
    int axis;
    // The largest component picks the face, and ties go to x before y before z. A zero vector
    // matches none of the tests and ends at the last face.
    if (dir.x > 0 && a.x >= a.y && a.x >= a.z) axis = 0;
    else if (dir.x < 0 && a.x >= a.y && a.x >= a.z) axis = 1;
    else if (dir.y > 0 && a.y >= a.x && a.y >= a.z) axis = 2;
    else if (dir.y < 0 && a.y >= a.x && a.y >= a.z) axis = 3;
    else if (dir.z > 0) axis = 4;
    else axis = 5;
    const hxCubeFace& face = CUBE_FACES[axis];
    const float g = dir * face.forward;
    const auto coordinate = [size, g](float v) {
        // Runs from 0 at the left or up edge to size at the opposite one: with size 32, a centred
        // direction gives 16.
        float f = static_cast<float>(size) * (1.0f - v / g) * 0.5f;
        // The negated test also catches NaN, which a zero vector produces through 0 / 0, and sends
        // it to texel 0.
        if (!(f >= 0.0f)) f = 0.0f;
        // The far edge gives f equal to size, one past the last texel, hence the limit of size -
        // 1. Capping f first keeps the conversion to int defined for huge values.
        return std::min(static_cast<int>(std::min(f, 1.0e6f)), size - 1);
    };
    const int x = coordinate(dir * face.left);
    const int y = coordinate(dir * face.up);
    std::memcpy(result, faces[axis] + (static_cast<size_t>(y) * size + x) * 4, 4);
}

// The name is tested here because Capture doesn't check it; blends below 1 count as a single read.
void hxRenderSystemLocal::CaptureScreenshotToTGA(const char* fileName, int width, int height, int blends) {
    if (!SafeOutputName(fileName)) return;
    Capture(width, height, fileName, std::clamp(blends, 1, MAX_BLENDS), nullptr, false);
}

// Gives the pixels to the caller instead of a file. The buffer must hold width x height x 3 bytes
// and receives RGB with the bottom row first; a refused call leaves it unchanged.
void hxRenderSystemLocal::CaptureScreenshotBlended(int width, int height, int blends, uint8_t* buffer) {
    if (!glConfig.isInitialized || buffer == nullptr || !ValidSize(width, height)) return;
    takingScreenshot = true;
    const int smp = R_SuspendSMP();
    const std::vector<uint8_t> picture = ReadBlended(width, height, std::clamp(blends, 1, MAX_BLENDS), nullptr);
    std::memcpy(buffer, picture.data(), picture.size());
    takingScreenshot = false;
    R_SetSavedSMPState(smp);
}

void R_RegisterScreenshotCommands() {
    // The lambdas bind the file type, as Screenshot_f takes one more argument than a command
    // handler.
    cmdSystem->AddCommand("screenshot", [](const hxCmdArgs& args) { Screenshot_f(args, true); }, CMDFLAG_RENDERER,
                          "takes a tga screenshot");
    cmdSystem->AddCommand("screenshotJpeg", [](const hxCmdArgs& args) { Screenshot_f(args, false); },
                          CMDFLAG_RENDERER, "takes a jpg screenshot");
    cmdSystem->AddCommand("envshot", EnvShot_f, CMDFLAG_RENDERER, "takes an environment shot");
    cmdSystem->AddCommand("makeAmbientMap", MakeAmbientMap_f, CMDFLAG_RENDERER | CMDFLAG_CHEAT,
                          "makes an ambient map");
    cmdSystem->AddCommand("benchmark", Benchmark_f, CMDFLAG_RENDERER, "benchmark");
}
