// Image files into RGBA pixels. Every size read from a file is checked against the bytes it
// has before anything is allocated or copied.
#include "renderer/Image.h"

#include "baselib/Lib.h"
#include "baselib/text/Str.h"
#include "framework/files/FileSystem.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

// Turns TGA and JPEG files into blocks of four bytes per pixel. R_LoadImagePixels picks a decoder
// by file extension, has the file service read the file, decodes the bytes and gives the file
// buffer back before handing over the result. Both decoders take their output block from
// R_StaticAlloc and return it, or null on failure, and they write the width and height only on
// success. The caller owns the returned block and releases it with R_StaticFree. R_StaticAlloc
// asks for at least one byte, so a zero or negative size never reaches malloc.
void* R_StaticAlloc(int bytes) { return std::malloc(bytes > 0 ? static_cast<size_t>(bytes) : 1); }
void R_StaticFree(void* data) { std::free(data); }

namespace {

// Images wider or taller than this are refused; the pixel count then fits an int many times over.
constexpr int kMaxImageSide = 16384;

}  // namespace

// Validates the 18-byte header first, then walks the pixel data once, with the put lambda placing
// each pixel. Colour-mapped files and image types other than 2, 3, 10 and 11 give null.
uint8_t* R_DecodeTGA(const uint8_t* data, int length, int* width, int* height) {
    if (data == nullptr || length < 18) return nullptr;
    const int idLength = data[0];
    const int colorMapType = data[1];
    const int imageType = data[2];
    // Sizes are stored low byte first: bytes 0x00, 0x02 give 0 | (2 << 8) = 512.
    const int w = data[12] | (data[13] << 8);
    const int h = data[14] | (data[15] << 8);
    const int bits = data[16];
    const int descriptor = data[17];
    if (colorMapType != 0) return nullptr;
    const bool grey = imageType == 3 || imageType == 11;
    const bool rle = imageType == 10 || imageType == 11;
    if (imageType != 2 && imageType != 3 && imageType != 10 && imageType != 11) return nullptr;
    if (grey ? bits != 8 : (bits != 24 && bits != 32)) return nullptr;
    if (w <= 0 || h <= 0 || w > kMaxImageSide || h > kMaxImageSide) return nullptr;
    const int bpp = bits / 8;
    // The pixels start after the header and an id field of up to 255 bytes, so the start has to be
    // checked against the end before the two are subtracted.
    const uint8_t* p = data + 18 + idLength;
    const uint8_t* end = data + length;
    if (p > end) return nullptr;
    const int64_t count = static_cast<int64_t>(w) * h;
    // An uncompressed image needs all its bytes; a run of 128 pixels costs at least two bytes.
    if (!rle && count * bpp > end - p) return nullptr;
    // Two bytes for 128 pixels is 64 pixels per byte: with 10 bytes left, at most 640 pixels are
    // accepted. This keeps a tiny file from claiming a huge allocation.
    if (rle && count > static_cast<int64_t>(end - p) * 64) return nullptr;

    // At the largest size, 16384 * 16384 * 4 = 1073741824 bytes, which still fits an int.
    uint8_t* out = static_cast<uint8_t*>(R_StaticAlloc(static_cast<int>(count * 4)));
    auto put = [&](int64_t index, const uint8_t* src) {
        // file rows run from the bottom unless the descriptor says they start at the top
        const int64_t x = index % w;
        int64_t y = index / w;
        // With h = 4, the first row in the file (y = 0) lands in output row 3.
        if ((descriptor & 0x20) == 0) y = h - 1 - y;
        uint8_t* d = out + (y * w + x) * 4;
        if (grey) {
            d[0] = d[1] = d[2] = src[0];
            d[3] = 255;
        } else {
            // Colour pixels are stored blue, green, red in the file, so the outer two are swapped
            // here.
            d[0] = src[2];
            d[1] = src[1];
            d[2] = src[0];
            d[3] = bpp == 4 ? src[3] : 255;
        }
    };
    int64_t index = 0;
    while (index < count) {
        // No end check is needed in this branch, because the full byte count was tested before
        // allocating.
        if (!rle) {
            put(index++, p);
            p += bpp;
            continue;
        }
        if (p >= end) break;
        const int header = *p++;
        // The low seven bits hold the run length less one: 0x83 repeats one pixel 4 times, while
        // 0x03 is followed by 4 separate pixels.
        const int run = (header & 0x7F) + 1;
        if (header & 0x80) {
            if (end - p < bpp) break;
            // A run may claim more pixels than the image has left; the index test stops it at the
            // end of the output block.
            for (int i = 0; i < run && index < count; i++) put(index++, p);
            p += bpp;
        } else {
            if (end - p < static_cast<int64_t>(run) * bpp) break;
            for (int i = 0; i < run && index < count; i++) {
                put(index++, p);
                p += bpp;
            }
        }
    }
    // The data ran out early. A partly filled block is not returned, since its remaining pixels
    // were never written.
    if (index < count) {
        R_StaticFree(out);
        return nullptr;
    }
    *width = w;
    *height = h;
    return out;
}

namespace {

// The manager must stay the first member: JpegFail gets a pointer to it and casts that back to the
// whole struct to reach the jump buffer.
struct JpegError {
    jpeg_error_mgr manager;
    jmp_buf jump;
};

// libjpeg requires that error_exit does not return, so this jumps back to the setjmp in
// R_DecodeJPG, which cleans up.
void JpegFail(j_common_ptr info) {
    JpegError* error = reinterpret_cast<JpegError*>(info->err);
    longjmp(error->jump, 1);
}

void JpegQuiet(j_common_ptr) {}

}  // namespace

// Plain C-style state only between setjmp and longjmp: nothing here has a destructor.
uint8_t* R_DecodeJPG(const uint8_t* data, int length, int* width, int* height) {
    if (data == nullptr || length <= 0) return nullptr;
    jpeg_decompress_struct info;
    JpegError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JpegFail;
    error.manager.output_message = JpegQuiet;
    // Both pointers change after setjmp and are read after a longjmp; without volatile their
    // values there would be indeterminate. While still null, freeing them does nothing.
    uint8_t* volatile out = nullptr;
    uint8_t* volatile row = nullptr;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        R_StaticFree(out);
        std::free(row);
        return nullptr;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(length));
    jpeg_read_header(&info, TRUE);
    // This must come after jpeg_read_header, which sets the default output colour space, and
    // before jpeg_start_decompress, which fixes the output format.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    const int w = static_cast<int>(info.output_width);
    const int h = static_cast<int>(info.output_height);
    if (w <= 0 || h <= 0 || w > kMaxImageSide || h > kMaxImageSide || info.output_components != 3) {
        jpeg_destroy_decompress(&info);
        return nullptr;
    }
    out = static_cast<uint8_t*>(R_StaticAlloc(w * h * 4));
    row = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(w) * 3));
    while (info.output_scanline < info.output_height) {
        // The row number is taken before the read, because jpeg_read_scanlines advances
        // output_scanline.
        const int y = static_cast<int>(info.output_scanline);
        JSAMPROW rows[1] = {row};
        jpeg_read_scanlines(&info, rows, 1);
        uint8_t* d = out + static_cast<size_t>(y) * w * 4;
        for (int x = 0; x < w; x++) {
            d[x * 4 + 0] = row[x * 3 + 0];
            d[x * 4 + 1] = row[x * 3 + 1];
            d[x * 4 + 2] = row[x * 3 + 2];
            d[x * 4 + 3] = 255;
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::free(row);
    *width = w;
    *height = h;
    return out;
}

// A name without an extension calls this function again with one added, so the recursion goes one
// level deep.
void R_LoadImagePixels(const char* name, uint8_t** pixels, int* width, int* height, uint32_t* timestamp,
                       bool) {
    if (pixels != nullptr) *pixels = nullptr;
    if (timestamp != nullptr) *timestamp = 0xFFFFFFFFu;
    if (name == nullptr || hxLib::fileService == nullptr) return;
    hxStr path(name);
    hxStr extension;
    path.ExtensionOf(extension);
    if (extension.Length() == 0) {
        hxStr tga = path + ".tga";
        R_LoadImagePixels(tga.Text(), pixels, width, height, timestamp, false);
        if (pixels != nullptr && *pixels != nullptr) return;
        hxStr jpg = path + ".jpg";
        R_LoadImagePixels(jpg.Text(), pixels, width, height, timestamp, false);
        return;
    }
    const bool isTga = extension.CompareNoCase("tga") == 0;
    const bool isJpg = extension.CompareNoCase("jpg") == 0 || extension.CompareNoCase("jpeg") == 0;
    if (!isTga && !isJpg) return;
    void* buffer = nullptr;
    uint32_t stamp = 0;
    // With no pixels wanted, a null buffer pointer is passed and only the length and time stamp
    // are used.
    const int length = hxLib::fileService->ReadFile(path.Text(), pixels != nullptr ? &buffer : nullptr, &stamp);
    if (length < 0) return;
    if (timestamp != nullptr) *timestamp = stamp;
    if (pixels == nullptr || buffer == nullptr) return;
    int w = 0;
    int h = 0;
    const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
    uint8_t* decoded = isTga ? R_DecodeTGA(bytes, length, &w, &h) : R_DecodeJPG(bytes, length, &w, &h);
    hxLib::fileService->FreeFile(buffer);
    if (decoded == nullptr) return;
    *pixels = decoded;
    if (width != nullptr) *width = w;
    if (height != nullptr) *height = h;
}
