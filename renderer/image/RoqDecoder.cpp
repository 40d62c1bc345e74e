// The RoQ decoding core of ROQCinematic: the stream header and chunk loop, the info chunk and the
// cell lists, codebooks, VQ pictures with motion, JPEG key frames and the colour conversion.
#include "renderer/image/RoqCinematic.h"

#include "baselib/Lib.h"
#include "baselib/simd/Simd.h"
#include "framework/Common.h"
#include "framework/files/File.h"
#include "framework/files/FileSystem.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

namespace {

// ---- shared by every RoQ cinematic ----

uint8_t* chunkBuffer = nullptr;
// Cells of 2x2, 4x4 and 8x8 pixels, stored row by row. They persist between codebook chunks: a
// chunk with fewer entries replaces the first ones and leaves the rest.
uint32_t codebook2[256][4];
uint32_t codebook4[256][16];
uint32_t codebook8[256][64];
int lumTable[256], redVTable[256], blueUTable[256], greenUTable[256], greenVTable[256];
bool tablesBuilt = false;

// The tables hold colour terms in 64ths, which YuvToRgba adds up and shifts right by 6. The 32 is
// half a unit, for rounding; green sums two chroma terms, so just one of them carries it.
void BuildTables() {
    for (int i = 0; i < 256; i++) {
        const float a = static_cast<float>(2 * i - 255);
        lumTable[i] = 64 * i + (i >> 2);
        redVTable[i] = static_cast<int>(45.364f * a + 32.0f);
        blueUTable[i] = static_cast<int>(57.204f * a + 32.0f);
        greenUTable[i] = static_cast<int>(-11.51248f * a);
        greenVTable[i] = static_cast<int>(-23.35248f * a + 32.0f);
    }
    tablesBuilt = true;
}

uint8_t* ChunkBuffer() {
    // A cinematic used before the render system starts still has its buffers.
    if (chunkBuffer == nullptr) chunkBuffer = new uint8_t[ROQCinematic::kChunkBufferSize]();
    if (!tablesBuilt) BuildTables();
    return chunkBuffer;
}

// The low byte comes first: the bytes 0x84 0x10 give 0x1084.
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Le24(const uint8_t* p) { return static_cast<uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16)); }

int Clamp255(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// Reads a payload byte by byte; past its end it yields zeros, so a short or lying chunk is
// decoded as far as it goes and never read beyond.
struct PayloadReader {
    const uint8_t* data;
    int size;
    int pos = 0;
    int Byte() { return pos < size ? data[pos++] : (pos++, 0); }
    // The low byte is read in a statement of its own because C++ does not fix the order in which
    // the two sides of | are evaluated.
    int Word() {
        const int lo = Byte();
        return lo | (Byte() << 8);
    }
};

void DevPrint(const char* text) {
    if (hxLib::commonService != nullptr) hxLib::commonService->DeveloperPrintf("%s", text);
}

// ---- the JPEG memory source ----

constexpr int kJpegPiece = 32768;

// pub must stay the first member: libjpeg keeps a pointer to it, and the callbacks cast that
// pointer back to the whole struct. data and remaining describe the payload not yet copied into
// buffer.
struct RoqJpegSource {
    jpeg_source_mgr pub;
    const uint8_t* data;
    int remaining;
    JOCTET* buffer;
};

const JOCTET kEndOfImage[2] = {0xFF, 0xD9};

void InitSource(j_decompress_ptr) {}

// Hands libjpeg the payload in pieces: a key frame of 40,000 bytes arrives as 32,768 and then
// 7,232. After that it supplies an end-of-image marker, so that a truncated picture comes to an
// end instead of waiting for data. TRUE means that bytes are available.
boolean FillInputBuffer(j_decompress_ptr info) {
    RoqJpegSource* src = reinterpret_cast<RoqJpegSource*>(info->src);
    if (src->remaining <= 0) {
        src->pub.next_input_byte = kEndOfImage;
        src->pub.bytes_in_buffer = 2;
        return TRUE;
    }
    const int n = src->remaining < kJpegPiece ? src->remaining : kJpegPiece;
    std::memcpy(src->buffer, src->data, static_cast<size_t>(n));
    src->data += n;
    src->remaining -= n;
    src->pub.next_input_byte = src->buffer;
    src->pub.bytes_in_buffer = static_cast<size_t>(n);
    return TRUE;
}

// Skips only within the key frame's own bytes: first what the buffer holds, then the rest.
void SkipInputData(j_decompress_ptr info, long count) {
    RoqJpegSource* src = reinterpret_cast<RoqJpegSource*>(info->src);
    if (count <= 0) return;
    const size_t n = static_cast<size_t>(count);
    if (n <= src->pub.bytes_in_buffer) {
        src->pub.next_input_byte += n;
        src->pub.bytes_in_buffer -= n;
        return;
    }
    size_t rest = n - src->pub.bytes_in_buffer;
    src->pub.bytes_in_buffer = 0;
    // With 100 bytes buffered, a skip of 300 empties the buffer and moves data on by 200. A skip
    // past the end stops at remaining, and the next fill supplies the end marker.
    const size_t skip = rest < static_cast<size_t>(src->remaining) ? rest : static_cast<size_t>(src->remaining);
    src->data += skip;
    src->remaining -= static_cast<int>(skip);
}

void TermSource(j_decompress_ptr) {}

// manager must come first, since RoqJpegErrorExit casts libjpeg's error pointer back to this
// struct to reach jump.
struct RoqJpegError {
    jpeg_error_mgr manager;
    jmp_buf jump;
};

// A broken key frame from a file must not end the program: libjpeg's failure returns here.
void RoqJpegErrorExit(j_common_ptr info) { longjmp(reinterpret_cast<RoqJpegError*>(info->err)->jump, 1); }
void RoqJpegQuiet(j_common_ptr) {}

}  // namespace

// ---- start-up ----

void ROQCinematic::StartUpDecoder() { ChunkBuffer(); }

// The colour tables and codebooks are static and stay. A later ChunkBuffer call allocates the
// buffer again.
void ROQCinematic::ShutDownDecoder() {
    delete[] chunkBuffer;
    chunkBuffer = nullptr;
}

// The masks keep the indices inside the tables, and the clamp catches sums outside 0 to 255. For
// y, u and v all 128 the sums are 8301, 8221 and 8313, which shift down to red 129, green 128 and
// blue 129, packed as 0x818081.
uint32_t ROQCinematic::YuvToRgba(int y, int u, int v) {
    if (!tablesBuilt) BuildTables();
    const int lum = lumTable[y & 255];
    const int r = Clamp255((lum + redVTable[v & 255]) >> 6);
    const int g = Clamp255((lum + greenUTable[u & 255] + greenVTable[v & 255]) >> 6);
    const int b = Clamp255((lum + blueUTable[u & 255]) >> 6);
    return static_cast<uint32_t>(r) | (static_cast<uint32_t>(g) << 8) | (static_cast<uint32_t>(b) << 16);
}

// ---- the stream ----

void ROQCinematic::ReadStreamHeader(const uint8_t* header) {
    streamPosition = 24;
    frameCount = -1;
    chunkType = Le16(header + 8);
    chunkSize = static_cast<int>(Le24(header + 10));
    chunkArg = Le16(header + 14);
    argLow = static_cast<int8_t>(header[14]);
    argHigh = static_cast<int8_t>(header[15]);
}

// More than a test: at the end it rewinds a looping stream or marks the other kind ended. After
// true the caller must return at once, because a rewind has replaced the chunk fields with those
// of the first chunk.
bool ROQCinematic::StreamEnded() {
    if (streamPosition < fileLength) return false;
    if (looping) {
        RewindStream();
    } else {
        status = HX_CINEMATIC_ENDED;
    }
    return true;
}

// On entry the chunk fields describe the payload that comes next in the file. The step decodes it,
// with a chunk packed inside it if there is one, and leaves the fields set for the following call.
void ROQCinematic::DecodeStep() {
    uint8_t* buffer = ChunkBuffer();
    if (file == nullptr) {
        status = HX_CINEMATIC_ENDED;
        return;
    }
    // The first chunk's size comes straight from the file's header: past the buffer it ends the
    // stream as a later chunk's does.
    if (chunkSize < 0 || chunkSize > kMaxChunkPayload) {
        status = HX_CINEMATIC_ENDED;
        return;
    }
    // The payload and the header of the chunk after it; a short read counts as the end.
    const int want = chunkSize + 8;
    const int got = file->Read(buffer, want);
    if (got < want) {
        // Zeroing the missing part keeps bytes of an earlier chunk from being decoded. If just the
        // next header is cut off, the payload is still whole; the zeros then read as chunk type 0,
        // which DecodeChunk ends the stream on.
        std::memset(buffer + (got > 0 ? got : 0), 0, static_cast<size_t>(want - (got > 0 ? got : 0)));
        if (got < chunkSize) streamPosition = fileLength;
    }
    if (StreamEnded()) return;

    const uint8_t* payload = buffer;
    for (;;) {
        // The handlers count 0x1013 and 0x1030 as empty: the next header follows their own.
        const int counted = chunkType == 0x1013 || chunkType == 0x1030 ? 0 : chunkSize;
        DecodeChunk(payload);
        if (status == HX_CINEMATIC_ENDED || status == HX_CINEMATIC_RESTARTED) return;
        if (StreamEnded()) return;

        const uint8_t* next = payload + counted;
        // A header must lie inside the buffer; an empty-counted chain could walk past it.
        if (next + 8 > buffer + kChunkBufferSize) {
            status = HX_CINEMATIC_ENDED;
            return;
        }
        chunkType = Le16(next);
        chunkSize = static_cast<int>(Le24(next + 2));
        chunkArg = Le16(next + 6);
        argLow = static_cast<int8_t>(next[6]);
        argHigh = static_cast<int8_t>(next[7]);
        if (chunkSize > kMaxChunkPayload || chunkType == kSignature) {
            DevPrint("roq_size > 65536 || roq_id == 0x1084\n");
            status = HX_CINEMATIC_ENDED;
            // RewindStream replaces the ended status with RESTARTED, so a looping video goes on
            // from its start.
            if (looping) RewindStream();
            return;
        }
        // A 0x1030 chunk of 108 bytes with a nonzero argument shows the path: 116 bytes are read,
        // the packed header lies at offset 0 and its payload at 8. If that payload has 100 bytes,
        // the next header is at 108, the last 8 bytes read. Clearing packet makes that header lead
        // back to the file.
        if (packet && status != HX_CINEMATIC_ENDED) {
            packet = false;
            payload = next + 8;
            // The packed chunk must have its payload in the buffer already.
            if (payload + chunkSize > buffer + kChunkBufferSize) {
                status = HX_CINEMATIC_ENDED;
                return;
            }
            continue;
        }
        streamPosition += chunkSize + 8;
        return;
    }
}

void ROQCinematic::DecodeChunk(const uint8_t* payload) {
    switch (chunkType) {
        case 0x1001:
            // Info is taken once per pass. It moves frameCount from -1 to 0, the one value at
            // which a key frame is accepted. A refused size must return before BuildCellList,
            // which needs the frame buffer.
            if (frameCount == -1) {
                ReadInfo(payload);
                if (status == HX_CINEMATIC_ENDED) return;
                BuildCellList();
                if (frameCount != 1) frameCount = 0;
            }
            break;
        case 0x1002: BuildCodebooks(payload); break;
        case 0x1011:
            if (frameBuffer == nullptr) {
                status = HX_CINEMATIC_ENDED;   // a picture before any info chunk
                return;
            }
            DecodeVQFrame(payload);
            break;
        case 0x1012:
            if (frameCount == 0 && frameBuffer != nullptr) DecodeKeyFrame(payload);
            break;
        case 0x1013: break;
        case 0x1020:
        case 0x1021: break;
        case 0x1030: packet = chunkArg != 0; break;
        default: status = HX_CINEMATIC_ENDED; break;
    }
}

// ---- info and cells ----

void ROQCinematic::ReadInfo(const uint8_t* payload) {
    const int width = Le16(payload);
    const int height = Le16(payload + 2);
    // Cells of a side that is no multiple of 16 would not cover the frame, and a frame of more
    // cells than the lists hold would overrun them: both are refused here.
    const int64_t cells = static_cast<int64_t>(width / 16) * (height / 16) * 20;
    if (width == 0 || height == 0 || width % 16 != 0 || height % 16 != 0 ||
        cells + kListTerminators > kCellListEntries) {
        char text[128];
        std::snprintf(text, sizeof(text), "RoQ video of %i x %i refused\n", width, height);
        DevPrint(text);
        status = HX_CINEMATIC_ENDED;
        return;
    }
    // At an unchanged size the buffer is kept, so after a rewind the picture pointer still points
    // at valid memory.
    if (frameBuffer != nullptr && (width != frameWidth || height != frameHeight)) FreeFrames();
    frameWidth = width;
    frameHeight = height;
    stride = width * 4;
    frameSize = stride * height;
    reportedWidth = width;
    reportedHeight = height;
    if (frameBuffer == nullptr) frameBuffer = new uint8_t[static_cast<size_t>(frameSize) * 2]();
}

// The order is a contract with DecodeVQFrame, which walks in steps of five: an 8x8 cell, then its
// four 4x4 quarters. The first block starts with (0,0) at size 8, then (0,0), (4,0), (0,4) and
// (4,4) at size 4, and goes on with (8,0) at size 8. Both lists share indices, so entry i is the
// same place in frame A and frame B.
void ROQCinematic::BuildCellList() {
    if (cellsA == nullptr) cellsA = new uint8_t*[kCellListEntries];
    if (cellsB == nullptr) cellsB = new uint8_t*[kCellListEntries];
    uint8_t* frameA = frameBuffer;
    uint8_t* frameB = frameBuffer + frameSize;
    int n = 0;
    auto add = [&](int x, int y, int size) {
        if (x + size > frameWidth || y + size > frameHeight) return;
        const size_t offset = static_cast<size_t>(y) * static_cast<size_t>(stride) + static_cast<size_t>(x) * 4u;
        cellsA[n] = frameA + offset;
        cellsB[n] = frameB + offset;
        n++;
    };
    static const int quadrant[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (int by = 0; by < frameHeight; by += 16) {
        for (int bx = 0; bx < frameWidth; bx += 16) {
            for (const auto& q : quadrant) {
                const int x8 = bx + q[0] * 8;
                const int y8 = by + q[1] * 8;
                add(x8, y8, 8);
                for (const auto& s : quadrant) add(x8 + s[0] * 4, y8 + s[1] * 4, 4);
            }
        }
    }
    for (int i = 0; i < kListTerminators; i++) {
        cellsA[n + i] = nullptr;
        cellsB[n + i] = nullptr;
    }
}

// ---- codebooks ----

void ROQCinematic::BuildCodebooks(const uint8_t* payload) {
    int count2 = 256;
    int count4 = 256;
    // An argument of 0 means 256 entries in both books. Otherwise a zero high byte still means 256
    // small cells, but a zero low byte means no large ones: 0x0010 gives 256 and 16, 0x8000 gives
    // 128 and 0.
    if (chunkArg != 0) {
        count2 = (chunkArg >> 8) & 0xFF;
        if (count2 == 0) count2 = 256;
        count4 = chunkArg & 0xFF;
    }
    PayloadReader in{payload, chunkSize};
    // Six bytes make a 2x2 cell: four brightness values, then one u and one v shared by all four
    // pixels.
    for (int i = 0; i < count2; i++) {
        int y[4];
        for (int& v : y) v = in.Byte();
        const int u = in.Byte();
        const int v = in.Byte();
        for (int k = 0; k < 4; k++) codebook2[i][k] = YuvToRgba(y[k], u, v);
    }
    // A 4x4 cell is four indices into codebook2, so the small cells must be built first. Colours
    // are copied, not referenced.
    for (int i = 0; i < count4; i++) {
        for (int quarter = 0; quarter < 4; quarter++) {
            const uint32_t* src = codebook2[in.Byte()];
            const int qx = (quarter & 1) * 2;
            const int qy = (quarter >> 1) * 2;
            for (int k = 0; k < 4; k++) {
                const int x = qx + (k & 1);
                const int y = qy + (k >> 1);
                codebook4[i][y * 4 + x] = src[k];
                // The 8x8 cell is the 4x4 cell at double size. For quarter 3 and k 1 the pixel is
                // x 3, y 2: entry 11 of the 4x4 cell and entries 38, 39, 46 and 47 of the 8x8
                // cell.
                for (int d = 0; d < 4; d++) codebook8[i][(y * 2 + (d >> 1)) * 8 + x * 2 + (d & 1)] = src[k];
            }
        }
    }
}

// ---- VQ pictures ----

void ROQCinematic::SetMotionOffsets(int meanX, int meanY) {
    // A video four times as wide as high is shown at twice its scale: the steps double.
    const int scale = frameWidth == 4 * frameHeight ? 2 : 1;
    // The high four bits give the x step and the low four the y step, both counted down from 8.
    // With zero means and scale 1, byte 0x5A moves by 3 and -2.
    for (int m = 0; m < 256; m++) {
        const int mx = m >> 4;
        const int my = m & 15;
        motionDx[m] = (8 - mx - meanX) * scale;
        motionDy[m] = (8 - my - meanY) * scale;
    }
}

void ROQCinematic::DecodeVQFrame(const uint8_t* payload) {
    // Even counts draw into frame A and odd ones into frame B. The other frame holds the previous
    // picture, from which blocks are moved, while the target still holds the one before that.
    const bool intoB = (frameCount & 1) != 0;
    uint8_t* target = intoB ? frameBuffer + frameSize : frameBuffer;
    const uint8_t* other = intoB ? frameBuffer : frameBuffer + frameSize;
    uint8_t** cells = intoB ? cellsB : cellsA;
    SetMotionOffsets(argHigh, argLow);

    PayloadReader in{payload, chunkSize};
    int codeWord = 0;
    int codesLeft = 0;
    // Takes 2-bit codes from a 16-bit word, highest bits first, and fetches a new word when eight
    // are used up. Words and argument bytes share one stream, so the order of reads must not
    // change. The word 0xE400 starts with 3, 2, 1, 0: split the 8x8 cell, paint its first quarter,
    // move the second, keep the third.
    auto code = [&] {
        if (codesLeft == 0) {
            codeWord = in.Word();
            codesLeft = 8;
        }
        codesLeft--;
        return (codeWord >> (codesLeft * 2)) & 3;
    };
    // A block moved from outside the frame keeps what the destination holds.
    auto move = [&](uint8_t* cell, int size) {
        const int m = in.Byte();
        // Recovers the pixel position from the pointer, which works because rows follow each other
        // without gaps. In a frame 512 wide, index 5130 is x 10, y 10.
        const int index = static_cast<int>((cell - target) / 4);
        const int x = index % frameWidth + motionDx[m];
        const int y = index / frameWidth + motionDy[m];
        if (x < 0 || y < 0 || x + size > frameWidth || y + size > frameHeight) return;
        const uint8_t* src = other + static_cast<size_t>(y) * static_cast<size_t>(stride) + static_cast<size_t>(x) * 4u;
        for (int row = 0; row < size; row++) {
            std::memcpy(cell + row * stride, src + row * stride, static_cast<size_t>(size) * 4u);
        }
    };
    auto paint = [&](uint8_t* cell, const uint32_t* entry, int size) {
        for (int row = 0; row < size; row++) std::memcpy(cell + row * stride, entry + row * size, static_cast<size_t>(size) * 4u);
    };

    // Once the payload has run out the reader yields zeros, so the remaining cells get code 0 and
    // stay as they are.
    for (int i = 0; i < kCellListEntries && cells[i] != nullptr; i += 5) {
        uint8_t* cell = cells[i];
        switch (code()) {
            case 0: break;
            case 1: move(cell, 8); break;
            case 2: paint(cell, codebook8[in.Byte()], 8); break;
            case 3:
                for (int s = 1; s <= 4; s++) {
                    uint8_t* sub = cells[i + s];
                    switch (code()) {
                        case 0: break;
                        case 1: move(sub, 4); break;
                        case 2: paint(sub, codebook4[in.Byte()], 4); break;
                        case 3:
                            for (int q = 0; q < 4; q++) {
                                // Quarters of 2x2 pixels: q >> 1 goes two rows down, q & 1 goes
                                // two pixels, or 8 bytes, to the right.
                                uint8_t* at = sub + (q >> 1) * 2 * stride + (q & 1) * 8;
                                paint(at, codebook2[in.Byte()], 2);
                            }
                            break;
                    }
                }
                break;
        }
    }
    picture = target;
    // The second picture is drawn into frame B, where a kept cell must show the first picture, so
    // B starts as a copy of A.
    if (frameCount == 0) activeSIMD->Memcpy(frameBuffer + frameSize, frameBuffer, frameSize);
    frameCount++;
}

// ---- key frames ----

void ROQCinematic::DecodeKeyFrame(const uint8_t* payload) {
    jpeg_decompress_struct info;
    RoqJpegError error;
    // jpeg_std_error fills in the defaults, so the two handlers are replaced after it. All this
    // comes before jpeg_create_decompress, which can itself report an error.
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = RoqJpegErrorExit;
    error.manager.output_message = RoqJpegQuiet;
    // A libjpeg error lands here. frameCount is not raised, though rows already decoded stay in
    // frame A.
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        return;
    }
    jpeg_create_decompress(&info);
    // The source and its buffer come from libjpeg's permanent pool, so jpeg_destroy_decompress
    // frees them on both ways out.
    RoqJpegSource* src = static_cast<RoqJpegSource*>(
        (*info.mem->alloc_small)(reinterpret_cast<j_common_ptr>(&info), JPOOL_PERMANENT, sizeof(RoqJpegSource)));
    src->buffer = static_cast<JOCTET*>(
        (*info.mem->alloc_small)(reinterpret_cast<j_common_ptr>(&info), JPOOL_PERMANENT, kJpegPiece));
    src->pub.init_source = InitSource;
    src->pub.fill_input_buffer = FillInputBuffer;
    src->pub.skip_input_data = SkipInputData;
    src->pub.resync_to_restart = jpeg_resync_to_restart;
    src->pub.term_source = TermSource;
    // An empty buffer makes libjpeg call FillInputBuffer for its first byte.
    src->pub.bytes_in_buffer = 0;
    src->pub.next_input_byte = nullptr;
    src->data = payload;
    src->remaining = chunkSize;
    info.src = &src->pub;

    jpeg_read_header(&info, TRUE);
    // jpeg_read_header sets default parameters, so these choices must follow it and come before
    // jpeg_start_decompress. The RGBA output matches the four bytes per pixel of the frame.
    info.dct_method = JDCT_FLOAT;
    info.do_fancy_upsampling = FALSE;
    info.dither_mode = JDITHER_NONE;
    info.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&info);
    const int rowBytes = static_cast<int>(info.output_width) * info.output_components;
    JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                               static_cast<JDIMENSION>(rowBytes), 1);
    // The picture fills frame A from its last row upward; what does not fit the frame is dropped.
    const int copyBytes = (rowBytes < stride ? rowBytes : stride) & ~3;
    int line = 0;
    while (info.output_scanline < info.output_height) {
        jpeg_read_scanlines(&info, row, 1);
        const int y = frameHeight - 1 - line;
        if (y >= 0 && info.output_components == 4) {
            std::memcpy(frameBuffer + static_cast<size_t>(y) * static_cast<size_t>(stride), row[0],
                        static_cast<size_t>(copyBytes));
        }
        line++;
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    // The next VQ picture is drawn into frame B and moves blocks from A, so both must hold the key
    // frame. picture is not set here: the key frame is a base, and decoding goes on to a VQ
    // picture.
    activeSIMD->Memcpy(frameBuffer + frameSize, frameBuffer, frameSize);
    frameCount++;
}

// picture points into the buffer and must be cleared with it. The cell lists point there too;
// DecodeChunk refuses VQ pictures while the buffer is null, and the next info chunk rebuilds the
// lists.
void ROQCinematic::FreeFrames() {
    delete[] frameBuffer;
    frameBuffer = nullptr;
    picture = nullptr;
}
