// The image-program evaluator: reads the nested expression with the lexer, loads the files it
// names, runs the pixel operations over them and keeps the canonical text; and "imageStats".
#include "renderer/image/ImageProgram.h"

#include "baselib/Lib.h"
#include "baselib/containers/CmdArgs.h"
#include "baselib/text/Lexer.h"
#include "framework/console/CVarSystem.h"
#include "framework/Common.h"
#include "renderer/image/Image.h"
#include "renderer/image/ImageFiles.h"
#include "renderer/image/ImageManager.h"
#include "renderer/image/ImageProcess.h"
#include "renderer/world/StaticMemory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

// Evaluates a nested image expression by recursive descent. A keyword token first evaluates its
// operand through the same evaluator and then changes or replaces the pixels that come back, while
// a token that is no keyword is loaded as a file. The canonical text, the last file name and the
// running operation are file-level state shared by the whole recursion, so one program has to
// finish before another starts. With neither pixels nor a timestamp wanted, the same walk only
// consumes and records tokens. The statistics command at the end uses none of this and loads its
// images directly.
bool programImageWriteMarker = false;
int programReferenceTime = -1;

namespace {

// The lexer flags of a program read on its own: no errors, no fatal warnings, path names allowed.
constexpr uint32_t PROGRAM_LEXER_FLAGS = 0x9C;

// The canonical text of the program being evaluated; appends stop at the end of the buffer.
char programText[256];
// Its length, kept beside it: every token of every material's image names is appended.
size_t programTextUsed = 0;
// The file name LoadProgramFile was last asked to read. After a nested operand it names the last
// file in it, which heightmap hands on as the name for its warning.
hxStr lastProgramSource;
// The operation whose operand is being read, for the failure message.
const char* namedOperation = nullptr;

// Text and length have to be reset together, because AppendText writes at programTextUsed and does
// not look for the terminator.
void ClearText() {
    programText[0] = '\0';
    programTextUsed = 0;
}

// The blank goes in only between tokens, never at the start. Operands and numbers ask for one and
// punctuation does not, so a program reads "heightmap( textures/a, 4)".
void AppendText(const hxToken& token, bool space) {
    size_t used = programTextUsed;
    if (space && used > 0 && used + 1 < sizeof(programText)) programText[used++] = ' ';
    // A token holding a NUL appends up to it, as a C string would.
    const size_t room = sizeof(programText) - 1 - used;
    // used is at most 255 here, so room cannot wrap below zero. A token that does not fit is cut,
    // and once the buffer is full only the terminator is rewritten.
    const size_t length = strnlen(token.Text(), std::min(static_cast<size_t>(token.Length()), room));
    std::memcpy(programText + used, token.Text(), length);
    used += length;
    programText[used] = '\0';
    programTextUsed = used;
}

// Reads as false while there is no cvar service, so downsize still resizes then.
bool CVarBool(const char* name) { return hxLib::cvarService != nullptr && hxLib::cvarService->GetCVarBool(name); }

bool StartsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// A number argument: whatever token stands there is taken; one that is not a number counts as 0.
float ReadNumber(hxLexer& src) {
    hxToken token;
    if (!src.ReadToken(&token)) return 0.0f;
    AppendText(token, true);
    if (token.type != TOKEN_NUMBER) return 0.0f;
    return static_cast<float>(token.GetFloatValue());
}

// timestamp gathers over the whole expression: each file can only raise it, so it has to start at
// 0 and ends as the latest source time.
bool LoadProgramFile(const char* name, uint8_t** pixels, int* width, int* height, uint32_t* timestamp) {
    // Nothing is wanted from the file, so it counts as found and parsing goes on without touching
    // the disk.
    if (pixels == nullptr && timestamp == nullptr) return true;
    lastProgramSource = name;
    // Another folder only draws a warning; the load is still tried.
    if (!StartsWith(name, "textures/") && !StartsWith(name, "gfx/") && !StartsWith(name, "models/") &&
        !StartsWith(name, "savegames/") && !StartsWith(name, "fonts/")) {
        hxLib::commonService->DeveloperWarning("Invalid folder for map '%s'", name);
    }
    uint32_t fileTime = IMAGE_FILE_MISSING;
    R_LoadImagePixels(name, pixels, width, height, &fileTime, true);
    // Compared unsigned, a missing file's time is the largest: a program with a source missing
    // reports itself missing rather than the newest of the sources it found.
    if (timestamp != nullptr && fileTime > *timestamp) *timestamp = fileTime;
    // The file time decides success, not the pixel pointer, since a caller may ask for the time
    // alone.
    if (fileTime == IMAGE_FILE_MISSING) {
        programImageWriteMarker = false;
        if (namedOperation != nullptr) {
            hxLib::commonService->DeveloperWarning("Failed to read \"%s\" during '%s' parse!", name, namedOperation);
        }
        return false;
    }
    // -1 needs its own test: cast to unsigned it would be 4294967295, later than real file times,
    // and would clear the marker.
    if (timestamp != nullptr && programReferenceTime != -1 &&
        static_cast<uint32_t>(programReferenceTime) > *timestamp) {
        programImageWriteMarker = false;
    }
    return true;
}

// The caller's pointer is cleared too, because null pixels are how failure is reported and a stale
// pointer could be released twice.
void ReleasePixels(uint8_t** pixels) {
    if (pixels != nullptr && *pixels != nullptr) {
        R_StaticRelease(*pixels);
        *pixels = nullptr;
    }
}

}  // namespace

// Punctuation is optional. A different token is put back for the next read without an error, so
// "heightmap textures/a 4" evaluates like the form with parentheses and comma.
static void MatchProgramToken(hxLexer& src, const char* punctuation) {
    hxToken token;
    if (!src.ReadToken(&token)) return;
    if (token == punctuation) {
        AppendText(token, false);
    } else {
        src.unreadToken(&token);
    }
}

// Reads one expression and, on success, leaves the lexer behind it, so that operands can follow
// one another. The caller's output pointers are passed down to the innermost first operand, which
// loads the buffer; the outer operations then work on it as the recursion returns.
bool R_EvalImageProgram(hxLexer& src, uint8_t** pixels, int* width, int* height, uint32_t* timestamp, int* depth,
                        int nesting) {
    hxToken token;
    if (!src.ReadToken(&token)) return false;
    AppendText(token, true);

    // A name starting with none of the operations' first letters is a file, as most are.
    const char first = hxStr::ToLower(token[0]);
    // A new operation needs its first letter in this test, or its keyword would be loaded as a
    // file name.
    if (first != 's' && first != 'i' && first != 'm' && first != 'a' && first != 'h' && first != 'd') {
        return LoadProgramFile(token.Text(), pixels, width, height, timestamp);
    }
    // The first letter turns most words away before the full comparison.
    auto isKeyword = [&](const char* word) {
        return hxStr::ToLower(token[0]) == hxStr::ToLower(word[0]) && token.CompareNoCase(word) == 0;
    };
    const bool unary = isKeyword("smoothnormals") || isKeyword("invertAlpha") || isKeyword("invertColor") ||
                       isKeyword("makeIntensity") || isKeyword("makeAlpha");
    const bool binary = isKeyword("addnormals") || isKeyword("add");
    const bool withNumber = isKeyword("heightmap") || isKeyword("downsize");
    const bool scale = isKeyword("scale");
    // A path such as models/a passes the letter test on its m, matches no keyword and is loaded
    // here.
    if (!unary && !binary && !withNumber && !scale) {
        return LoadProgramFile(token.Text(), pixels, width, height, timestamp);
    }
    // Tested after the file cases, so only operations count: the outermost runs at nesting 0, 32
    // may be nested, and the 33rd fails while a plain file at that depth still loads.
    if (nesting >= MAX_IMAGE_PROGRAM_DEPTH) {
        hxLib::commonService->Warning("image program nested deeper than %i levels", MAX_IMAGE_PROGRAM_DEPTH);
        ReleasePixels(pixels);
        return false;
    }
    // Set before the operands are read, so that a missing or outdated source below can still clear
    // it.
    programImageWriteMarker = true;
    const bool wantPixels = pixels != nullptr;
    auto operand = [&](uint8_t** out, int* w, int* h) {
        return R_EvalImageProgram(src, out, w, h, timestamp, depth, nesting + 1);
    };

    if (withNumber) {
        const bool heightmap = isKeyword("heightmap");
        if (heightmap) namedOperation = "heightmap";
        MatchProgramToken(src, "(");
        const bool ok = operand(pixels, width, height);
        // Reset before the result is looked at, so a failed operand does not leave the name behind
        // for later loads.
        if (heightmap) namedOperation = nullptr;
        if (!ok) return false;
        MatchProgramToken(src, ",");
        const float number = ReadNumber(src);
        MatchProgramToken(src, ")");
        if (heightmap) {
            if (wantPixels && *pixels != nullptr) {
                R_NormalsFromHeight(*pixels, *width, *height, number, lastProgramSource.Text());
            }
            if (depth != nullptr) *depth = TD_BUMP;
            return true;
        }
        // With the cvar set, the number has still been consumed and recorded; the image just keeps
        // its size.
        if (wantPixels && *pixels != nullptr && !CVarBool("r_skipDownsize")) {
            // The number counts halvings, and the clamp keeps the shift defined: 256 x 64 with 2
            // gives 64 x 16, and 2.9 also counts as 2.
            const int shift = number < 0.0f ? 0 : (number > 30.0f ? 30 : static_cast<int>(number));
            int w = *width >> shift;
            int h = *height >> shift;
            // A short side can shift down to 0: 4 x 256 with 3 becomes 1 x 32.
            if (w < 1) w = 1;
            if (h < 1) h = 1;
            uint8_t* smaller = R_Resample4Tap(*pixels, *width, *height, w, h);
            R_StaticRelease(*pixels);
            *pixels = smaller;
            // the resampler's column tables hold 4096 entries; it caps both sides there
            *width = w > 4096 ? 4096 : w;
            *height = h > 4096 ? 4096 : h;
        }
        return true;
    }

    if (binary) {
        const bool normals = isKeyword("addnormals");
        if (normals) namedOperation = "addnormals";
        MatchProgramToken(src, "(");
        bool ok = operand(pixels, width, height);
        if (ok) {
            MatchProgramToken(src, ",");
            uint8_t* second = nullptr;
            int w2 = 0;
            int h2 = 0;
            ok = operand(wantPixels ? &second : nullptr, &w2, &h2);
            if (!ok) {
                // The first operand is already loaded by now and has to go, since a failed program
                // returns no pixels.
                ReleasePixels(pixels);
            } else if (wantPixels && *pixels != nullptr && second != nullptr) {
                if (normals) {
                    R_CombineNormalMaps(*pixels, *width, *height, second, w2, h2);
                } else {
                    // The second image comes first in this call, unlike in R_CombineNormalMaps.
                    // The sum stays in the first buffer at the first image's size.
                    R_AddImages(w2, h2, second, *pixels, *width, *height);
                }
            }
            R_StaticRelease(second);
            MatchProgramToken(src, ")");
        }
        if (normals) {
            namedOperation = nullptr;
            if (depth != nullptr) *depth = TD_BUMP;
        }
        return ok;
    }

    if (scale) {
        MatchProgramToken(src, "(");
        operand(pixels, width, height);
        float factors[4];
        // The four factors are read even when no pixels are wanted, so the recorded text is
        // complete. Text that ends early leaves the remaining factors at 0.
        for (float& f : factors) {
            MatchProgramToken(src, ",");
            f = ReadNumber(src);
        }
        MatchProgramToken(src, ")");
        if (wantPixels && *pixels != nullptr) R_ScaleChannels(*width, *pixels, *height, factors);
        return true;
    }

    // the unary operations
    MatchProgramToken(src, "(");
    const bool ok = operand(pixels, width, height);
    MatchProgramToken(src, ")");
    if (isKeyword("smoothnormals")) {
        if (!ok) return false;
        if (wantPixels && *pixels != nullptr) R_BlurNormalMap(*pixels, *width, *height);
        if (depth != nullptr) *depth = TD_BUMP;
        return true;
    }
    if (!wantPixels || *pixels == nullptr) return true;
    uint8_t* p = *pixels;
    const size_t count = static_cast<size_t>(*width) * static_cast<size_t>(*height);
    if (isKeyword("invertAlpha")) {
        R_InvertAlphaChannel(*width, p, *height);
    } else if (isKeyword("invertColor")) {
        R_InvertColorChannels(*width, p, *height);
    } else if (isKeyword("makeIntensity")) {
        // Red is spread over the other three channels: 40, 90, 10, 255 becomes 40, 40, 40, 40.
        for (size_t i = 0; i < count; i++) p[i * 4 + 1] = p[i * 4 + 2] = p[i * 4 + 3] = p[i * 4];
    } else {
        for (size_t i = 0; i < count; i++) {
            uint8_t* px = p + i * 4;
            // Alpha has to be computed before the colours are overwritten: 30, 60, 90 gives alpha
            // 60 on white.
            px[3] = static_cast<uint8_t>((px[0] + px[1] + px[2]) / 3);
            px[0] = px[1] = px[2] = 255;
        }
    }
    return true;
}

void R_RunImageProgram(const char* text, uint8_t** pixels, int* width, int* height, uint32_t* timestamp,
                       int* depth) {
    if (pixels != nullptr) *pixels = nullptr;
    if (text == nullptr) return;
    hxLexer src(PROGRAM_LEXER_FLAGS);
    src.LoadMemory(text, static_cast<int32_t>(std::strlen(text)), text);
    ClearText();
    if (timestamp != nullptr) *timestamp = 0;
    R_EvalImageProgram(src, pixels, width, height, timestamp, depth);
}

// The result points into the shared text buffer, which the next program overwrites, so a caller
// that keeps it needs a copy. A keyword still sets programImageWriteMarker here.
const char* R_ReadImageProgramText(hxLexer& src) {
    ClearText();
    R_EvalImageProgram(src, nullptr, nullptr, nullptr, nullptr, nullptr);
    return programText;
}

// ---- imageStats ----

void ImageStatsCommand(const hxCmdArgs& args) {
    hxCommon* out = hxLib::commonService;
    if (args.Argc() < 3) {
        out->Printf("Usage - imageStats <lo> <hi>\n");
        return;
    }
    const float lo = static_cast<float>(std::atof(args.Argv(1)));
    const float hi = static_cast<float>(std::atof(args.Argv(2)));
    if (imageManager == nullptr) return;
    float totalAverage = 0.0f;
    int64_t totalPixels = 0;
    int64_t brightPixels = 0;
    int images = 0;
    int outside = 0;
    for (int i = 0; i < imageManager->NumImages(); i++) {
        hxImage* image = imageManager->ImageAt(i);
        if (image->depth != TD_DIFFUSE) continue;
        uint8_t* pixels = nullptr;
        int w = 0;
        int h = 0;
        R_LoadImagePixels(image->name.Text(), &pixels, &w, &h, nullptr, true);
        if (pixels == nullptr) continue;
        float sum = 0.0f;
        int64_t counted = 0;
        const size_t count = static_cast<size_t>(w) * static_cast<size_t>(h);
        for (size_t p = 0; p < count; p++) {
            const uint8_t* px = pixels + p * 4;
            // Fully transparent pixels count neither in the average nor in the pixel total.
            if (px[3] == 0) continue;
            // Brightness is the largest colour channel: 51, 102, 204 gives 204 / 255 = 0.8.
            uint8_t m = px[0] > px[1] ? px[0] : px[1];
            if (px[2] > m) m = px[2];
            const float brightness = m / 255.0f;
            sum += brightness;
            counted++;
            if (brightness > hi) brightPixels++;
        }
        // A zero sum also covers an image with no counted pixels, which would otherwise divide by
        // zero.
        const float average = sum != 0.0f ? sum / static_cast<float>(counted) : 0.0f;
        if (average < lo || average > hi) {
            out->Printf("%0.4g: %s\n", average, image->name.Text());
            outside++;
        }
        // Each image weighs the same in the overall average whatever its size, while the bright
        // share below is taken over pixels.
        totalAverage += average;
        totalPixels += counted;
        images++;
        R_StaticRelease(pixels);
    }
    if (images == 0) return;
    out->Printf("Average intensity of %g from %d diffuse images\n", totalAverage / images, images);
    // Multiplying first keeps the integer division useful: 3 of 8 images outside gives 500 / 8 =
    // 62 percent.
    out->Printf("%d%% lie between %g and %g\n", (images - outside) * 100 / images, lo, hi);
    const double brightShare = totalPixels != 0 ? static_cast<double>(brightPixels) * 100.0 / totalPixels : 0.0;
    out->Printf("%g%% of pixels are brighter than %g\n", brightShare, hi);
}
