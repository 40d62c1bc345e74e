// Image files: TGA and JPEG into RGBA pixels, six-file cube maps and TGA writing. The decoders
// check every size read from a file against the bytes it has before anything is allocated.
#include "renderer/image/ImageFiles.h"

#include "baselib/Lib.h"
#include "baselib/text/Str.h"
#include "framework/console/CVar.h"
#include "framework/console/CVarSystem.h"
#include "framework/Common.h"
#include "framework/files/FileSystem.h"
#include "renderer/image/ImageManager.h"
#include "renderer/image/ImageProcess.h"
#include "renderer/image/ImageProgram.h"
#include "renderer/world/StaticMemory.h"

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

namespace {

// A JPEG side beyond this is refused, so its pixel count fits an int many times over.
constexpr int kMaxJpegSide = 16384;
// Smallest length DecodeTga accepts. The fields it reads sit at fixed places within these bytes,
// and the optional id text follows them.
constexpr int kTgaHeaderSize = 18;
// The resampler's largest side (its column tables hold this many entries).
constexpr int kMaxResampleSide = 4096;
// A run-length packet of 1 + pixel bytes yields at most 128 pixels: more announced pixels than
// that cannot be in the file, and are refused before the allocation.
constexpr int kMaxRunPixels = 128;

// Set while a loader for hit images runs: damaged files then warn instead of ending the map.
thread_local bool refuseQuietly = false;

// Reasons for refusing a TGA; LoadTGA has a message for each one except None. Depth rejects colour
// files (types 2 and 10) that are not 24 or 32 bits. IllegalDepth is reached only by gray files
// (type 3), for example one of 16 bits, because the colour types have been filtered by then.
enum class TgaFault { None, Type, ColorMap, Depth, Incomplete, IllegalDepth };

// Pixels are set only when fault is None, and whoever receives them must give them back with
// R_StaticRelease. Bits is filled in even for a refused file, since the message may print it; it
// stays 0 when the data is too short for a header.
struct TgaResult {
    TgaFault fault = TgaFault::None;
    int bits = 0;
    uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
};

// Turns one stored pixel into RGBA. Gray is spread over the three colours, and 24 and 32 bit
// pixels are stored blue first, so red and blue change places. Alpha is 255 unless the file has
// its own. Only 8, 24 and 32 may be passed as bits.
void StorePixel(uint8_t* d, const uint8_t* src, int bits) {
    if (bits == 8) {
        d[0] = d[1] = d[2] = src[0];
        d[3] = 255;
        return;
    }
    d[0] = src[2];
    d[1] = src[1];
    d[2] = src[0];
    d[3] = bits == 32 ? src[3] : 255;
}

// Stored rows run from the bottom up; a descriptor with 0x20 set means the first is the top row,
// which the final flip restores.
TgaResult DecodeTga(const uint8_t* data, int length) {
    TgaResult r;
    if (data == nullptr || length < kTgaHeaderSize) {
        r.fault = TgaFault::Incomplete;
        return r;
    }
    const int idLength = data[0];
    const int colorMapType = data[1];
    const int imageType = data[2];
    // Sides are two bytes, low byte first: bytes 0x2C 0x01 give 0x12C, which is 300. The largest
    // side is therefore 65535.
    const int w = data[12] | (data[13] << 8);
    const int h = data[14] | (data[15] << 8);
    const int bits = data[16];
    const int descriptor = data[17];
    r.bits = bits;
    if (imageType != 2 && imageType != 3 && imageType != 10) {
        r.fault = TgaFault::Type;
        return r;
    }
    if (colorMapType != 0) {
        r.fault = TgaFault::ColorMap;
        return r;
    }
    // Gray files pass here with any depth; those not of 8, 24 or 32 bits are refused further down,
    // before the allocation.
    if (bits != 32 && bits != 24 && imageType != 3) {
        r.fault = TgaFault::Depth;
        return r;
    }
    // Pixel data starts right after the id text, as files with a colour map were refused above. An
    // id longer than the rest of the file makes this negative, which must be caught before the
    // size checks use it.
    const int64_t available = static_cast<int64_t>(length) - kTgaHeaderSize - idLength;
    // Counted in 64 bits: 65535 x 65535 pixels do not fit an int.
    const int64_t count = static_cast<int64_t>(w) * h;
    const int bytesPerPixel = bits / 8;
    if (available < 0) {
        r.fault = TgaFault::Incomplete;
        return r;
    }
    // An uncompressed file must hold all its pixels, which lets the row loops below read without
    // checking for the end. Bytes left over after the picture are ignored.
    if (imageType != 10 && count * bytesPerPixel > available) {
        r.fault = TgaFault::Incomplete;
        return r;
    }
    // With 100 bytes of 24 bit data there is room for 100 / 4 = 25 run packets, so at most 25 *
    // 128 + 128 = 3328 pixels are let through. The added 128 makes up for the division rounding
    // down. This is only an upper bound; the packet loop still checks each read.
    if (imageType == 10 && count > available / (1 + bytesPerPixel) * kMaxRunPixels + kMaxRunPixels) {
        r.fault = TgaFault::Incomplete;
        return r;
    }
    // the RGBA buffer's size must fit the allocator's int
    if (count * 4 > INT32_MAX) {
        r.fault = TgaFault::Incomplete;
        return r;
    }
    if (bits != 8 && bits != 24 && bits != 32) {
        r.fault = TgaFault::IllegalDepth;
        return r;
    }

    uint8_t* out = static_cast<uint8_t*>(R_StaticAlloc(static_cast<int>(count * 4)));
    const uint8_t* p = data + kTgaHeaderSize + idLength;
    const uint8_t* end = data + length;
    if (imageType != 10) {
        // Uncompressed rows go straight to their place, top-first files included, so no flip
        // follows; one loop per depth keeps the per-pixel work to the byte moves.
        const bool topFirst = (descriptor & 0x20) != 0;
        for (int stored = 0; stored < h; stored++) {
            // A bottom-first file of 3 rows puts stored row 0 into output row 2, while a top-first
            // one puts it into row 0.
            uint8_t* d = out + static_cast<size_t>(topFirst ? stored : h - 1 - stored) * w * 4;
            if (bits == 24) {
                for (int x = 0; x < w; x++, p += 3, d += 4) {
                    d[0] = p[2];
                    d[1] = p[1];
                    d[2] = p[0];
                    d[3] = 255;
                }
            } else if (bits == 32) {
                for (int x = 0; x < w; x++, p += 4, d += 4) {
                    d[0] = p[2];
                    d[1] = p[1];
                    d[2] = p[0];
                    d[3] = p[3];
                }
            } else {
                for (int x = 0; x < w; x++, p++, d += 4) {
                    d[0] = d[1] = d[2] = p[0];
                    d[3] = 255;
                }
            }
        }
        r.pixels = out;
        r.width = w;
        r.height = h;
        return r;
    } else {
        // packets may run past the end of a row into the next one up
        int row = h - 1;
        int column = 0;
        // Writes one pixel and steps on. Filling starts at the bottom row and moves up, so row
        // becomes -1 exactly when the picture is full; the loops below use that as their stop
        // sign.
        auto put = [&](const uint8_t* src) {
            StorePixel(out + (static_cast<size_t>(row) * w + column) * 4, src, bits);
            if (++column == w) {
                column = 0;
                row--;
            }
        };
        // The width test matters: with w = 0 the column would never equal w, and the rows would
        // never count down.
        while (row >= 0 && w > 0) {
            if (p >= end) break;
            const int header = *p++;
            // The low seven bits hold the count less one and the top bit the kind: 0x83 repeats
            // one pixel 4 times, 0x03 is followed by 4 separate pixels.
            const int run = (header & 0x7F) + 1;
            if (header & 0x80) {
                if (end - p < bytesPerPixel) break;
                // Row is tested for each pixel because the last packet may announce more than the
                // picture still needs; the surplus must not be written in front of the buffer.
                for (int i = 0; i < run && row >= 0; i++) put(p);
                p += bytesPerPixel;
            } else {
                // A packet of separate pixels has to be present in full, even if the picture would
                // be complete partway through it.
                if (end - p < static_cast<int64_t>(run) * bytesPerPixel) break;
                for (int i = 0; i < run && row >= 0; i++, p += bytesPerPixel) put(p);
            }
        }
        // Every break above leaves rows unfilled, so this one test catches all truncated files.
        // The partly filled picture is released and not handed out.
        if (row >= 0 && w > 0) {
            R_StaticRelease(out);
            r.fault = TgaFault::Incomplete;
            return r;
        }
    }
    // Only run-length files get this far, as the uncompressed branch has already placed its rows
    // and returned.
    if (descriptor & 0x20) R_FlipColumns(out, w, h);
    r.pixels = out;
    r.width = w;
    r.height = h;
    return r;
}

// ---- JPEG ----

struct JpegError {
    // Must stay the first member: JPEGErrorExit gets a pointer to the manager and casts it to the
    // whole JpegError.
    jpeg_error_mgr manager;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// A null pixels pointer means failure, with the reason in message. Otherwise the picture is RGBA,
// and the receiver releases it with R_StaticRelease.
struct JpegResult {
    uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int components = 0;     // set when the decoder gave an unexpected count
    char message[JMSG_LENGTH_MAX] = {};
};

// A libjpeg failure jumps back to the decoder with the text, so a damaged file from outside is
// refused instead of ending the program. Plain C-style state only between setjmp and longjmp.
void JPEGErrorExit(j_common_ptr info) {
    JpegError* error = reinterpret_cast<JpegError*>(info->err);
    info->err->format_message(info, error->message);
    longjmp(error->jump, 1);
}

// Receives the library's messages that do not stop decoding. The text goes through "%s" so that a
// percent sign in it is not read as a format.
void JPEGOutputMessage(j_common_ptr info) {
    char text[JMSG_LENGTH_MAX];
    info->err->format_message(info, text);
    if (hxLib::commonService != nullptr) hxLib::commonService->Printf("%s", text);
}

// Stands in for the library's own handler, which would write to stderr.
void JpegQuiet(j_common_ptr) {}

// Decodes a JPEG of any colour space into RGBA with alpha 255. Fatal library errors return through
// the setjmp branch, while a refused size or component count returns directly. Both destroy the
// decompressor, and neither hands out pixels.
JpegResult DecodeJpeg(const uint8_t* data, int length, bool printMessages) {
    JpegResult result;
    if (data == nullptr || length <= 0) {
        std::snprintf(result.message, sizeof(result.message), "empty file");
        return result;
    }
    jpeg_decompress_struct info;
    JpegError error;
    error.message[0] = '\0';
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JPEGErrorExit;
    error.manager.output_message = printMessages ? JPEGOutputMessage : JpegQuiet;
    // The pointers themselves are volatile because they change after setjmp; without that their
    // values would be indeterminate after longjmp, and the cleanup could release the wrong thing.
    uint8_t* volatile out = nullptr;
    uint8_t* volatile row = nullptr;
    // Has to be armed before the first library call, since even jpeg_create_decompress can report
    // an error and would otherwise jump to an unset buffer.
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        R_StaticRelease(out);
        std::free(row);
        std::memcpy(result.message, error.message, sizeof(result.message));
        return result;
    }
    jpeg_create_decompress(&info);
    // The library reads from this memory without copying it, so callers must keep data alive until
    // the decoder returns.
    jpeg_mem_src(&info, data, static_cast<unsigned long>(length));
    // Finds the file's colour space and sets default output settings. The output colour space must
    // therefore be chosen after this call and before jpeg_start_decompress.
    jpeg_read_header(&info, TRUE);
    // grey and colour come out as RGB; CMYK (stored inverted, as Adobe writes it) is converted below
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
#ifdef JCS_ALPHA_EXTENSIONS
    // libjpeg-turbo writes RGBA rows itself (alpha 255), straight into the picture.
    const bool direct = !cmyk;
    info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
#else
    const bool direct = false;
    info.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
#endif
    jpeg_start_decompress(&info);
    const int w = static_cast<int>(info.output_width);
    const int h = static_cast<int>(info.output_height);
    const int components = info.output_components;
    // This limit keeps the allocation below within an int: 16384 * 16384 * 4 is 1073741824. The
    // component count must match the row layout the loops assume.
    if (w <= 0 || h <= 0 || w > kMaxJpegSide || h > kMaxJpegSide || components != (cmyk || direct ? 4 : 3)) {
        result.components = components;
        std::snprintf(result.message, sizeof(result.message), "size %i x %i", w, h);
        jpeg_destroy_decompress(&info);
        return result;
    }
    out = static_cast<uint8_t*>(R_StaticAlloc(w * h * 4));
    // Each call advances output_scanline. When the loop ends all rows are read, so the converting
    // loop below does nothing and row stays null.
    while (direct && info.output_scanline < info.output_height) {
        JSAMPROW rows[1] = {out + static_cast<size_t>(info.output_scanline) * w * 4};
        jpeg_read_scanlines(&info, rows, 1);
    }
    if (!direct) row = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(w) * components));
    while (info.output_scanline < info.output_height) {
        // Taken before the read, because jpeg_read_scanlines moves output_scanline on.
        const int y = static_cast<int>(info.output_scanline);
        JSAMPROW rows[1] = {row};
        jpeg_read_scanlines(&info, rows, 1);
        uint8_t* d = out + static_cast<size_t>(y) * w * 4;
        for (int x = 0; x < w; x++) {
            const uint8_t* s = row + x * components;
            if (cmyk) {
                // The values are inverted, so 255 means no ink and multiplying by the black
                // channel darkens: 200 with black 128 gives 200 * 128 / 255 = 100.
                for (int k = 0; k < 3; k++) d[x * 4 + k] = static_cast<uint8_t>(s[k] * s[3] / 255);
            } else {
                d[x * 4 + 0] = s[0];
                d[x * 4 + 1] = s[1];
                d[x * 4 + 2] = s[2];
            }
            d[x * 4 + 3] = 255;
        }
    }
    // The library raises an error here if rows were left unread, so this may only follow the
    // complete loops.
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::free(row);
    result.pixels = out;
    result.width = w;
    result.height = h;
    return result;
}

// Each output is optional. A null pixels would lose the picture, so callers get here only when
// pixels were asked for or p is null.
void SetOutputs(uint8_t** pixels, int* width, int* height, uint8_t* p, int w, int h) {
    if (pixels != nullptr) *pixels = p;
    if (width != nullptr) *width = w;
    if (height != nullptr) *height = h;
}

}  // namespace

// ---- memory decoders ----

uint8_t* R_DecodeTGA(const uint8_t* data, int length, int* width, int* height) {
    const TgaResult r = DecodeTga(data, length);
    // A TGA with a zero side can decode without a fault; here it counts as a failure, and width
    // and height are left untouched.
    if (r.pixels != nullptr && (r.width < 1 || r.height < 1)) {
        R_StaticRelease(r.pixels);
        return nullptr;
    }
    if (r.pixels != nullptr) {
        *width = r.width;
        *height = r.height;
    }
    return r.pixels;
}

// Reports failure only by returning null; the decoder's messages are dropped. Width and height
// must not be null, and are written only on success.
uint8_t* R_DecodeJPG(const uint8_t* data, int length, int* width, int* height) {
    const JpegResult r = DecodeJpeg(data, length, false);
    if (r.pixels != nullptr) {
        *width = r.width;
        *height = r.height;
    }
    return r.pixels;
}

// ---- file loaders ----

void LoadTGA(const char* name, uint8_t** pixels, int* width, int* height, uint32_t* timestamp) {
    if (pixels != nullptr) *pixels = nullptr;
    if (timestamp != nullptr) *timestamp = IMAGE_FILE_MISSING;
    if (name == nullptr || hxLib::fileService == nullptr) return;
    void* buffer = nullptr;
    uint32_t stamp = IMAGE_FILE_MISSING;
    // Without pixels only the time is wanted, so no buffer is requested.
    const int length = hxLib::fileService->ReadFile(name, pixels != nullptr ? &buffer : nullptr, &stamp);
    // Stored before the contents are judged, so a damaged file still reports its time.
    if (timestamp != nullptr) *timestamp = stamp;
    if (length < 0 || pixels == nullptr || buffer == nullptr) return;
    const TgaResult r = DecodeTga(static_cast<const uint8_t*>(buffer), length);
    // Returned before any fault is reported, because Error may not come back here.
    hxLib::fileService->FreeFile(buffer);
    if (r.fault == TgaFault::None) {
        SetOutputs(pixels, width, height, r.pixels, r.width, r.height);
        return;
    }
    const char* format = nullptr;
    switch (r.fault) {
        case TgaFault::Type:
            format = "LoadTGA( %s ): Only type 2 (RGB), 3 (gray), and 10 (RGB) TGA images supported\n";
            break;
        case TgaFault::ColorMap: format = "LoadTGA( %s ): colormaps not supported\n"; break;
        case TgaFault::Depth: format = "LoadTGA( %s ): Only 32 or 24 bit images supported (no colormaps)\n"; break;
        case TgaFault::Incomplete: format = "LoadTGA( %s ): incomplete file\n"; break;
        case TgaFault::IllegalDepth: format = "LoadTGA( %s ): illegal pixel_size '%d'\n"; break;
        case TgaFault::None: break;
    }
    char text[1024];
    // The depth is passed for every fault; formats without a %d ignore the extra argument.
    std::snprintf(text, sizeof(text), format, name, r.bits);
    if (refuseQuietly) {
        hxLib::commonService->Warning("%s", text);
        return;
    }
    hxLib::commonService->Error("%s", text);
}

// Leaves timestamp alone when the file cannot be opened, so callers must preset it, as
// R_LoadImagePixels does. Damaged files give a warning here, whether or not refuseQuietly is set.
void LoadJPEGImage(const char* name, uint8_t** pixels, int* width, int* height, uint32_t* timestamp) {
    if (pixels != nullptr) *pixels = nullptr;
    if (name == nullptr || hxLib::fileService == nullptr) return;
    hxFile* file = hxLib::fileService->OpenFileRead(name, true, nullptr);
    if (file == nullptr) return;
    const int length = file->Length();
    if (timestamp != nullptr) *timestamp = file->Timestamp();
    if (pixels == nullptr || length <= 0) {
        hxLib::fileService->CloseFile(file);
        return;
    }
    uint8_t* buffer = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(length)));
    const int read = buffer != nullptr ? file->Read(buffer, length) : 0;
    hxLib::fileService->CloseFile(file);
    // Also covers a failed malloc, where read is 0 while length is at least 1; free accepts the
    // null pointer.
    if (read != length) {
        std::free(buffer);
        return;
    }
    const JpegResult r = DecodeJpeg(buffer, length, true);
    std::free(buffer);
    if (r.pixels != nullptr) {
        SetOutputs(pixels, width, height, r.pixels, r.width, r.height);
        return;
    }
    if (r.components != 0) {
        hxLib::commonService->Warning("JPG %s is unsupported color depth (%d)", name, r.components);
    } else {
        hxLib::commonService->Warning("JPG %s: %s", name, r.message);
    }
}

// Loads a TGA or, failing that, the JPEG of the same name. With null pixels it only finds the
// time, and width and height stay 0. Names with any other extension load nothing and report
// IMAGE_FILE_MISSING.
void R_LoadImagePixels(const char* fileName, uint8_t** pixels, int* width, int* height, uint32_t* timestamp,
                       bool makePowerOfTwo) {
    if (pixels != nullptr) *pixels = nullptr;
    if (timestamp != nullptr) *timestamp = IMAGE_FILE_MISSING;
    if (width != nullptr) *width = 0;
    if (height != nullptr) *height = 0;
    if (fileName == nullptr || fileName[0] == '\0') return;

    hxStr name(fileName);
    name.AddExtensionIfMissing(".tga");
    name.ToLower();
    hxStr extension;
    name.ExtensionOf(extension);

    uint8_t* pic = nullptr;
    uint8_t** want = pixels != nullptr ? &pic : nullptr;
    int w = 0;
    int h = 0;
    uint32_t stamp = IMAGE_FILE_MISSING;
    if (extension == "tga") {
        LoadTGA(name.Text(), want, &w, &h, &stamp);
        // The second test serves calls that want only the time, where pic is null even for a file
        // that exists.
        if ((pixels != nullptr && pic == nullptr) || stamp == IMAGE_FILE_MISSING) {
            name.ReplaceExtension(".jpg");
            // Cleared so that the time of an unusable TGA is not reported when there is no JPEG
            // either.
            stamp = IMAGE_FILE_MISSING;
            LoadJPEGImage(name.Text(), want, &w, &h, &stamp);
        }
    } else if (extension == "jpg") {
        LoadJPEGImage(name.Text(), want, &w, &h, &stamp);
    }
    if (timestamp != nullptr) *timestamp = stamp;
    // Calls that asked only for the time also leave here.
    if (pic == nullptr) return;
    if (w < 1 || h < 1) {
        R_StaticRelease(pic);
        return;
    }

    if (makePowerOfTwo) {
        int w2 = NextPowerOfTwo(w);
        int h2 = NextPowerOfTwo(h);
        if (w2 != w || h2 != h) {
            // Sides are rounded down, not up: 300 x 200 first gives 512 x 256 and then 256 x 128.
            // A side that already is a power of two stays as it is, unless the limit below cuts
            // it.
            if (w2 > w) w2 >>= 1;
            if (h2 > h) h2 >>= 1;
            // the resampler makes no side above its limit; the size handed out must be the one made
            w2 = std::min(w2, kMaxResampleSide);
            h2 = std::min(h2, kMaxResampleSide);
            uint8_t* resampled = R_Resample4Tap(pic, w, h, w2, h2);
            R_StaticRelease(pic);
            pic = resampled;
            w = w2;
            h = h2;
        }
    }
    SetOutputs(pixels, width, height, pic, w, h);
}

// The earlier flag is put back instead of simply cleared, so a call made while the flag is already
// set does not end the quiet mode of the outer one. Sizes are left as stored in the file.
void R_TryLoadImagePixels(const char* name, uint8_t** pixels, int* width, int* height, uint32_t* timestamp) {
    const bool was = refuseQuietly;
    refuseQuietly = true;
    R_LoadImagePixels(name, pixels, width, height, timestamp, false);
    refuseQuietly = was;
}

// ---- cube maps ----

namespace {

// The column is the face index, which OrientCameraFace also switches on, so the order within a row
// must not change. The second row names the camera faces.
const char* const kCubeSuffixes[2][6] = {
    {"_px.tga", "_nx.tga", "_py.tga", "_ny.tga", "_pz.tga", "_nz.tga"},
    {"_forward.tga", "_back.tga", "_left.tga", "_right.tga", "_up.tga", "_down.tga"},
};

// Faces saved by a camera looking along each axis, turned into the cube's own orientation.
void OrientCameraFace(int face, uint8_t* pixels, int size) {
    switch (face) {
        case 0:
        case 4:
        case 5: R_TransposeSquare(pixels, size); break;
        case 1:
            R_TransposeSquare(pixels, size);
            R_MirrorRows(pixels, size, size);
            R_FlipColumns(pixels, size, size);
            break;
        case 2: R_FlipColumns(pixels, size, size); break;
        case 3: R_MirrorRows(pixels, size, size); break;
        default: break;
    }
}

}  // namespace

// Loads all six faces or none. On success the caller owns the six pictures and gets the newest
// face time; on failure the slots are null and the time is 0. Null pixels checks only presence and
// times.
bool R_LoadCubeMapFaces(const char* baseName, int kind, uint8_t* pixels[6], int* size, uint32_t* timestamp) {
    if (pixels != nullptr) {
        // Cleared first, because the cleanup below walks all six slots, including those never
        // reached.
        for (int i = 0; i < 6; i++) pixels[i] = nullptr;
    }
    if (timestamp != nullptr) *timestamp = 0;
    // Only kind 2 selects the camera names and the turning of faces; every other value uses the
    // axis names.
    const int set = kind == 2 ? 1 : 0;
    // Each face is a program source, read as 2D images are: rounded to powers of two, its folder
    // checked, and one older than the program-image log clears the marker. A cube with any newer
    // face is written again as the marker stood before.
    const bool marker = programImageWriteMarker;
    int cubeSize = 0;
    uint32_t newest = 0;
    int loaded = 0;
    for (int face = 0; face < 6; face++) {
        const hxStr name = hxStr(baseName) + kCubeSuffixes[set][face];
        int w = 0;
        int h = 0;
        uint32_t stamp = IMAGE_FILE_MISSING;
        uint8_t* pic = nullptr;
        try {
            R_RunImageProgram(name.Text(), pixels != nullptr ? &pic : nullptr, &w, &h, &stamp, nullptr);
        } catch (...) {
            // a damaged face ends the map; the faces already loaded go back first
            for (int i = 0; pixels != nullptr && i < face; i++) {
                R_StaticRelease(pixels[i]);
                pixels[i] = nullptr;
            }
            throw;
        }
        if (stamp == IMAGE_FILE_MISSING || (pixels != nullptr && pic == nullptr)) {
            programImageWriteMarker = false;
            break;
        }
        // The first face sets the size for the rest. As height is compared with it too, a face
        // that is not square is refused, which the square-only turning below relies on.
        if (face == 0) cubeSize = w;
        if (w != cubeSize || h != cubeSize) {
            hxLib::commonService->DeveloperWarning("Mismatched sizes on cube map '%s'", baseName);
            R_StaticRelease(pic);
            break;
        }
        if (stamp > newest) newest = stamp;
        if (pixels != nullptr) {
            if (kind == 2) OrientCameraFace(face, pic, cubeSize);
            pixels[face] = pic;
        }
        loaded++;
    }
    // A missing log counts as the latest time: no face is newer.
    if (newest > static_cast<uint32_t>(programReferenceTime)) programImageWriteMarker = marker;
    if (loaded < 6) {
        if (pixels != nullptr) {
            for (int i = 0; i < 6; i++) {
                R_StaticRelease(pixels[i]);
                pixels[i] = nullptr;
            }
        }
        if (timestamp != nullptr) *timestamp = 0;
        return false;
    }
    if (timestamp != nullptr) *timestamp = newest;
    if (size != nullptr) *size = cubeSize;
    return true;
}

// ---- writing ----

void R_SaveTGAFile(const char* name, const uint8_t* pixels, int width, int height, bool flipVertical) {
    // An int, so width * height * 4 plus the header must stay within its range. Each side also has
    // to fit the header's two bytes.
    const int bytes = width * height * 4;
    uint8_t* buffer = static_cast<uint8_t*>(R_StaticAlloc(bytes + kTgaHeaderSize));
    std::memset(buffer, 0, kTgaHeaderSize);
    // Type 2, uncompressed colour; with the 32 bits set below it is a layout DecodeTga reads back.
    buffer[2] = 2;
    buffer[12] = static_cast<uint8_t>(width & 0xFF);
    buffer[13] = static_cast<uint8_t>((width >> 8) & 0xFF);
    buffer[14] = static_cast<uint8_t>(height & 0xFF);
    buffer[15] = static_cast<uint8_t>((height >> 8) & 0xFF);
    buffer[16] = 32;
    // The rows are written in the same order either way. Only this flag changes: 0x20 marks the
    // first row as the top one, and 0 makes readers take it as the bottom row, which flips the
    // picture.
    buffer[17] = flipVertical ? 0 : 0x20;
    uint8_t* d = buffer + kTgaHeaderSize;
    // RGBA becomes the file's BGRA, the reverse of the swap made when decoding.
    for (int i = 0; i < bytes; i += 4) {
        d[i + 0] = pixels[i + 2];
        d[i + 1] = pixels[i + 1];
        d[i + 2] = pixels[i + 0];
        d[i + 3] = pixels[i + 3];
    }
    // The variable decides which base path the file goes under; without a cvar service it is the
    // save path.
    const bool toDevPath = hxLib::cvarService != nullptr && hxLib::cvarService->GetCVarBool("image_writeProgramImages");
    hxLib::fileService->WriteFile(name, buffer, bytes + kTgaHeaderSize, toDevPath ? "fs_devpath" : "fs_savepath");
    R_StaticRelease(buffer);
}

// Smallest power of two not below n: 300 gives 512, 512 stays 512, and zero or negative values
// give 1. It stops at 1 << 30, since one more shift would overflow an int, so larger n get a
// result below n.
int NextPowerOfTwo(int n) {
    int p = 1;
    while (p < n && p < (1 << 30)) p <<= 1;
    return p;
}
