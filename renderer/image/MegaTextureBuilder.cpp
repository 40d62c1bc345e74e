// The "MakeMegaTexture" command: a large TGA picture cut into the tiles of a ".mega" file band by
// band, the smaller levels averaged from the larger, and a preview picture.
#include "renderer/image/MegaTexture.h"

#include "baselib/Lib.h"
#include "baselib/containers/CmdArgs.h"
#include "baselib/text/Str.h"
#include "framework/console/CmdSystem.h"
#include "framework/Common.h"
#include "framework/session/Session.h"
#include "framework/files/File.h"
#include "framework/files/FileSystem.h"
#include "renderer/image/ImageCommands.h"
#include "renderer/image/ImageFiles.h"
#include "renderer/world/StaticMemory.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Turns a large TGA picture into a tile pyramid without holding the whole picture in memory. The
// command checks the picture's header, writes the header block, then reads 128 rows at a time and
// cuts them into tiles in file order. GenerateMegaMipMaps appends the smaller levels while the
// output is still open, reading back what was just written through a second handle.
// GenerateMegaPreview runs last, on the closed file, and joins the tiles of one small level into a
// picture. The three share the block layout: the header in block 0, then the levels one after
// another, row by row.
constexpr int kTile = hxMegaTexture::TILE_SIZE;
constexpr int kTileBytes = hxMegaTexture::TILE_BYTES;

void Refresh() {
    // The conversion can be long, so the screen is redrawn between rows; without a session this
    // does nothing.
    if (session != nullptr) session->RefreshScreen(false);
}

// The fields stand in file order. On disk they are single bytes and 16-bit words that add up to 18
// bytes, the figure used in the check for an incomplete file.
struct TgaHeader {
    int idLength = 0;
    int colorMapType = 0;
    int imageType = 0;
    int colorMapIndex = 0;
    int colorMapLength = 0;
    int colorMapSize = 0;
    int xOrigin = 0;
    int yOrigin = 0;
    int width = 0;
    int height = 0;
    int pixelSize = 0;
    int attributes = 0;
};

// Reads the picture's bytes in order; past the end of the file it gives zeros.
class PictureReader {
public:
    explicit PictureReader(hxFile* f) : file(f) {}
    int Byte() {
        if (pos == filled) {
            filled = file->Read(buffer, sizeof(buffer));
            pos = 0;
            // Both counters end at 0 here, so the next call tries the file again and does not hand
            // out stale bytes from the buffer.
            if (filled <= 0) {
                filled = 0;
                return 0;
            }
        }
        return buffer[pos++];
    }
    int Word() {
        // The low byte is read in a statement of its own because C++ does not fix the order in
        // which the operands of | are evaluated.
        const int lo = Byte();
        return lo | (Byte() << 8);
    }

private:
    hxFile* file;
    uint8_t buffer[65536];
    int pos = 0;
    int filled = 0;
};

int LargestPowerOfTwoAtMost(int n) {
    // Comparing with n / 2 keeps p from overflowing. 5000 gives 4096; anything below 2, zero
    // included, gives 1, so callers test for zero themselves.
    int p = 1;
    while (p <= n / 2) p *= 2;
    return p;
}

bool WriteLe32(hxFile* file, int32_t v) {
    const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                          static_cast<uint8_t>(v >> 24)};
    return file->Write(b, 4) == 4;
}

int32_t ReadLe32(hxFile* file) {
    // Bytes the file lacks stay zero, so an empty file gives header values that the preview's
    // check refuses.
    uint8_t b[4] = {};
    file->Read(b, 4);
    return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                                static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
}

// Seeks to a 64-bit offset through the file's 32-bit seek.
bool SeekTo(hxFile* file, int64_t offset) {
    // A plain 32-bit offset would not do: at 65536 bytes a block, block 32768 already starts at
    // 2^31.
    if (file->Seek(0, FS_SEEK_SET) != 0) return false;
    while (offset > 0) {
        const int32_t step = offset > 0x40000000 ? 0x40000000 : static_cast<int32_t>(offset);
        if (file->Seek(step, FS_SEEK_CUR) != 0) return false;
        offset -= step;
    }
    return true;
}

// One pixel of a run or raw packet: 24 bits B, G, R or 32 bits B, G, R, A.
bool ReadPackedPixel(PictureReader& in, int pixelSize, const char* name, uint8_t out[4]) {
    if (pixelSize != 24 && pixelSize != 32) {
        hxLib::commonService->Error("LoadTGA( %s ): illegal pixel_size '%d'\n", name, pixelSize);
        return false;
    }
    // One statement for each byte fixes the order of the reads.
    const int b = in.Byte();
    const int g = in.Byte();
    const int r = in.Byte();
    // The fourth byte is read only when it exists; taking it from 24-bit data would swallow the
    // next pixel's blue and shift everything after it.
    const int a = pixelSize == 32 ? in.Byte() : 255;
    out[0] = static_cast<uint8_t>(r);
    out[1] = static_cast<uint8_t>(g);
    out[2] = static_cast<uint8_t>(b);
    out[3] = static_cast<uint8_t>(a);
    return true;
}

// Fills the band's 128 rows; a raw packet that passes the band's last row is kept for the next
// band, so nothing of it is lost.
struct RlePending {
    int raw = 0;   // raw pixels still owed by the last packet
};

// Delivers exactly 128 rows of the picture's full width and leaves the reader at the start of the
// next band. The caller must pass the same pending object for the whole picture, because a raw
// packet may be split between two calls. On false an error has been reported and the band is only
// partly filled.
bool ReadBand(PictureReader& in, const TgaHeader& h, const char* name, uint8_t* band, RlePending& pending) {
    const int width = h.width;
    if (h.imageType == 2 || h.imageType == 3) {
        for (int row = 0; row < kTile; row++) {
            uint8_t* p = band + static_cast<size_t>(row) * width * 4u;
            for (int x = 0; x < width; x++, p += 4) {
                if (h.pixelSize == 8) {
                    const int g = in.Byte();
                    p[0] = p[1] = p[2] = static_cast<uint8_t>(g);
                    p[3] = 255;
                } else if (h.pixelSize == 24 || h.pixelSize == 32) {
                    // The result can be ignored, as the condition above has let through only the
                    // two sizes that succeed.
                    ReadPackedPixel(in, h.pixelSize, name, p);
                } else {
                    hxLib::commonService->Error("LoadTGA( %s ): illegal pixel_size '%d'\n", name, h.pixelSize);
                    return false;
                }
            }
        }
        return true;
    }
    // Type 10: the band is one stream of packets.
    const int64_t total = static_cast<int64_t>(width) * kTile;
    int64_t at = 0;
    while (at < total) {
        if (pending.raw > 0) {
            while (pending.raw > 0 && at < total) {
                if (!ReadPackedPixel(in, h.pixelSize, name, band + at * 4)) return false;
                pending.raw--;
                at++;
            }
            // Goes back to the test of the total first: if the band is now full, the next packet's
            // header must stay unread for the next call.
            continue;
        }
        const int header = in.Byte();
        // The low seven bits hold the count less one, so 0x83 is a run of 4 pixels and 0x03 is 4
        // raw pixels.
        const int count = (header & 0x7F) + 1;
        if (header & 0x80) {
            uint8_t pixel[4];
            if (!ReadPackedPixel(in, h.pixelSize, name, pixel)) return false;
            // Runs that get to the end of a row are refused below, so an accepted run ends inside
            // its band and needs no counterpart to the pending raw count.
            for (int i = 0; i < count && at < total; i++) {
                std::memcpy(band + at * 4, pixel, 4);
                at++;
                // A run may not reach a row's last pixel: the tiles cut rows apart there.
                if (at % width == 0) {
                    hxLib::commonService->Error("TGA had RLE across columns, probably breaks block");
                    return false;
                }
            }
        } else {
            // Only the count is noted here; the next pass of the outer loop copies the pixels, the
            // same way as for a packet left over from the previous band.
            pending.raw = count;
        }
    }
    return true;
}

}  // namespace

void hxMegaTexture::MakeMegaTexture_f(const hxCmdArgs& args) {
    hxCommon* common = hxLib::commonService;
    hxFileSystem* fs = hxLib::fileService;
    if (args.Argc() != 2) {
        common->Printf("USAGE: makeMegaTexture <filebase>\n");
        return;
    }
    char name[512];
    char outName[512];
    R_MegaTextureFileName(args.Argv(1), ".tga", name, sizeof(name));
    R_MegaTextureFileName(args.Argv(1), ".mega", outName, sizeof(outName));
    common->Printf("Opening %s.\n", name);
    const int fileSize = fs != nullptr ? fs->ReadFile(name, nullptr, nullptr) : -1;
    hxFile* file = fs != nullptr ? fs->OpenFileRead(name, true, nullptr) : nullptr;
    // Without a file system the handle is null too, so past this return fs can be used without
    // another test.
    if (file == nullptr) {
        common->Printf("Couldn't open %s\n", name);
        return;
    }
    uint8_t* band = nullptr;
    hxFile* out = nullptr;
    // Every way out closes what was opened, the errors' included.
    struct Cleanup {
        // The members are references, so the destructor sees the pointers as they are on leaving.
        // Code that releases one of them earlier must set it to nullptr, as the end of this
        // function does, or it would be released twice.
        hxFileSystem* fs;
        hxFile*& file;
        hxFile*& out;
        uint8_t*& band;
        ~Cleanup() {
            R_StaticRelease(band);
            if (out != nullptr) fs->CloseFile(out);
            if (file != nullptr) fs->CloseFile(file);
        }
    } cleanup{fs, file, out, band};

    // Kept on the heap because the reader carries a 64 KiB buffer.
    auto in = std::make_unique<PictureReader>(file);
    TgaHeader h;
    h.idLength = in->Byte();
    h.colorMapType = in->Byte();
    h.imageType = in->Byte();
    h.colorMapIndex = in->Word();
    h.colorMapLength = in->Word();
    h.colorMapSize = in->Byte();
    h.xOrigin = in->Word();
    h.yOrigin = in->Word();
    h.width = in->Word();
    h.height = in->Word();
    h.pixelSize = in->Byte();
    h.attributes = in->Byte();

    if (h.imageType != 2 && h.imageType != 3 && h.imageType != 10) {
        common->Error("LoadTGA( %s ): Only type 2 (RGB), 3 (gray), and 10 (RGB) TGA images supported\n", name);
        return;
    }
    if (h.colorMapType != 0) {
        common->Error("LoadTGA( %s ): colormaps not supported\n", name);
        return;
    }
    if (h.pixelSize != 32 && h.pixelSize != 24 && h.imageType != 3) {
        common->Error("LoadTGA( %s ): Only 32 or 24 bit images supported (no colormaps)\n", name);
        return;
    }
    // Only uncompressed pictures can be checked this way, since the packed size of type 10 does
    // not follow from its dimensions. The 64-bit product matters: 30000 x 30000 pixels of 3 bytes
    // are 2.7 billion, too many for an int.
    if ((h.imageType == 2 || h.imageType == 3) &&
        static_cast<int64_t>(h.width) * h.height * (h.pixelSize / 8) > static_cast<int64_t>(fileSize) - 18 - h.idLength) {
        common->Error("LoadTGA( %s ): incomplete file\n", name);
        return;
    }
    // The id text lies between the header and the pixels, and skipping it puts the reader on the
    // first pixel.
    for (int i = 0; i < h.idLength; i++) in->Byte();

    int32_t header[3];
    header[0] = kTile;
    // Each side is cut to a power of two and counted in tiles: a width of 5000 becomes 4096, or 32
    // tiles, and the remaining 904 columns are left out. A side under 128 gives 0.
    header[1] = h.width > 0 ? LargestPowerOfTwoAtMost(h.width) / kTile : 0;
    header[2] = h.height > 0 ? LargestPowerOfTwoAtMost(h.height) / kTile : 0;
    common->Printf("Writing %i x %i size %i tiles to %s.\n", header[1], header[2], kTile, outName);

    out = fs->OpenFileWrite(outName, "fs_savepath", false);
    if (out == nullptr) {
        common->Printf("Couldn't open %s\n", outName);
        return;
    }
    for (int32_t v : header) WriteLe32(out, v);
    // The rest of block 0 is reserved; written as zeros so block 1 starts at 65536 everywhere.
    std::vector<uint8_t> zeros(static_cast<size_t>(BLOCK_BYTES) - 12, 0);
    out->Write(zeros.data(), static_cast<int>(zeros.size()));

    // The band is as wide as the picture, not as the tiles, because the reader has to consume the
    // columns that are left out as well. A 16-bit width keeps the size within an int, at most
    // 65535 * 128 * 4.
    band = static_cast<uint8_t*>(R_StaticAlloc(h.width * kTile * 4 > 0 ? h.width * kTile * 4 : 4));
    RlePending pending;
    std::vector<uint8_t> tile(kTileBytes);
    for (int row = 0; row < header[2]; row++) {
        common->Printf("%i blockRowsRemaining\n", header[2] - 1 - row);
        Refresh();
        // The cleanup object closes both files and releases the band on this return.
        if (!ReadBand(*in, h, name, band, pending)) return;
        for (int x = 0; x < header[1]; x++) {
            for (int r = 0; r < kTile; r++) {
                // Source rows are h.width pixels apart and tile rows 128, so a tile has to be
                // gathered row by row.
                std::memcpy(&tile[static_cast<size_t>(r) * kTile * 4u],
                            band + (static_cast<size_t>(r) * h.width + static_cast<size_t>(x) * kTile) * 4u,
                            static_cast<size_t>(kTile) * 4u);
            }
            // Written strictly in sequence, which puts tile (x, row) in block 1 + row * header[1]
            // + x, where the readers look for it.
            out->Write(tile.data(), kTileBytes);
        }
    }
    R_StaticRelease(band);
    band = nullptr;
    // Needs the output still open, as it appends through the same handle; the preview opens the
    // file by name and so waits until it is closed.
    GenerateMegaMipMaps(header, out);
    fs->CloseFile(out);
    out = nullptr;
    fs->CloseFile(file);
    file = nullptr;
    GenerateMegaPreview(outName);
}

// Builds each level from the one before it, down to a single tile. The levels below 4 x 4 tiles
// come after the ones InitFromMegaFile uses, so they do not move any offset it computes.
void hxMegaTexture::GenerateMegaMipMaps(const int32_t header[3], hxFile* out) {
    hxFileSystem* fs = hxLib::fileService;
    out->Flush();
    const std::string outName = out->GetName();
    const int tileBytes = header[0] * header[0] * 4;
    if (tileBytes != kTileBytes) return;   // the builder writes 128 x 128 tiles only
    int64_t levelStart = 1;
    int w = header[1];
    int h = header[2];
    std::vector<uint8_t> oldTile(kTileBytes);
    std::vector<uint8_t> newTile(kTileBytes);
    while (w > 1 || h > 1) {
        // Opened again for every level, so that the tiles of the level just written are seen.
        out->Flush();
        hxFile* in = fs->OpenFileRead(outName.c_str(), true, nullptr);
        if (in == nullptr) {
            hxLib::commonService->Printf("Couldn't open %s\n", outName.c_str());
            return;
        }
        // Rounded up, so an odd side keeps its last tile: 5 tiles become 3, then 2, then 1.
        const int nw = (w + 1) >> 1;
        const int nh = (h + 1) >> 1 > 1 ? (h + 1) >> 1 : 1;
        hxLib::commonService->Printf("generating %i x %i block mip level\n", nw, nh);
        for (int y = 0; y < nh; y++) {
            hxLib::commonService->Printf("row %i\n", y);
            Refresh();
            for (int x = 0; x < nw; x++) {
                // Cleared because a target at the edge of an odd level has fewer than four
                // sources; the quarters without one stay zero.
                std::fill(newTile.begin(), newTile.end(), 0);
                // The new level begins right after the current one. With 8 x 8 tiles starting at
                // block 1 it begins at block 65, and its tile (2, 1), at 4 tiles a row, is block
                // 65 + 4 + 2 = 71.
                const int64_t target = (levelStart + static_cast<int64_t>(w) * h + static_cast<int64_t>(y) * nw + x) * BLOCK_BYTES;
                for (int yy = 0; yy < 2; yy++) {
                    for (int xx = 0; xx < 2; xx++) {
                        const int column = 2 * x + xx;
                        const int row = 2 * y + yy;
                        if (column < w && row < h) {
                            // Cleared for each source, so a failed or short read leaves zeros and
                            // not pixels of the previous tile.
                            std::fill(oldTile.begin(), oldTile.end(), 0);
                            if (SeekTo(in, (levelStart + static_cast<int64_t>(row) * w + column) * BLOCK_BYTES)) {
                                in->Read(oldTile.data(), kTileBytes);
                            }
                            for (int py = 0; py < kTile / 2; py++) {
                                for (int px = 0; px < kTile / 2; px++) {
                                    for (int c = 0; c < 4; c++) {
                                        const uint8_t* s = &oldTile[(static_cast<size_t>(2 * py) * kTile + 2 * px) * 4u + c];
                                        const int sum = s[0] + s[4] + s[kTile * 4] + s[kTile * 4 + 4];
                                        // Each source tile shrinks to 64 x 64 and fills one
                                        // quarter: xx picks the left or right half, yy the upper
                                        // or lower. The source for xx = 0, yy = 1 starts at row
                                        // 64, column 0.
                                        newTile[(static_cast<size_t>(64 * yy + py) * kTile + 64 * xx + px) * 4u + c] =
                                            static_cast<uint8_t>(sum >> 2);
                                    }
                                }
                            }
                        }
                        // The seek is repeated for each quarter because the write before it moved
                        // the position past the tile; the last write leaves the complete tile.
                        if (SeekTo(out, target)) out->Write(newTile.data(), kTileBytes);
                    }
                }
            }
        }
        fs->CloseFile(in);
        // Must come before w and h are replaced, since it steps over the level that was just read.
        levelStart += static_cast<int64_t>(w) * h;
        w = nw;
        h = nh;
    }
}

void hxMegaTexture::GenerateMegaPreview(const char* fileName) {
    hxFileSystem* fs = hxLib::fileService;
    hxFile* file = fs->OpenFileRead(fileName, true, nullptr);
    if (file == nullptr) {
        hxLib::commonService->Printf("hxMegaTexture: failed to open %s\n", fileName);
        return;
    }
    hxStr previewName = fileName;
    previewName.RemoveExtension();
    previewName.AppendText("_preview.tga");
    hxLib::commonService->Printf("Creating %s.\n", previewName.Text());

    int32_t header[3];
    for (int32_t& v : header) v = ReadLe32(file);
    if (header[0] < 64 || header[1] < 1 || header[2] < 1) {
        hxLib::commonService->Printf("hxMegaTexture: bad header on %s\n", fileName);
        fs->CloseFile(file);
        return;
    }
    const int tileSize = header[0];
    int64_t levelStart = 1;
    int w = header[1];
    int h = header[2];
    // Steps down to the first level whose sides are both at most 2048 pixels. With tiles of 128,
    // 64 x 32 tiles go to 32 x 16 and then 16 x 8, which is 2048 x 1024 pixels and starts at block
    // 1 + 2048 + 512 = 2561.
    while (static_cast<int64_t>(w) * tileSize > 2048 || static_cast<int64_t>(h) * tileSize > 2048) {
        levelStart += static_cast<int64_t>(w) * h;
        w = (w + 1) >> 1 > 1 ? (w + 1) >> 1 : 1;
        h = (h + 1) >> 1 > 1 ? (h + 1) >> 1 : 1;
    }
    const int width = w * tileSize;
    const int height = h * tileSize;
    const size_t tileBytes = static_cast<size_t>(tileSize) * tileSize * 4u;
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4u, 0);
    std::vector<uint8_t> tile(tileBytes);
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            // The buffer is reused, so without this a tile that cannot be read would show the
            // pixels of the one before it.
            std::fill(tile.begin(), tile.end(), 0);
            if (SeekTo(file, (levelStart + static_cast<int64_t>(y) * w + x) * BLOCK_BYTES)) {
                file->Read(tile.data(), static_cast<int>(tileBytes));
            }
            for (int r = 0; r < tileSize; r++) {
                // The reverse of the cutting in MakeMegaTexture_f: tile rows go to places one
                // picture width apart.
                std::memcpy(&pixels[(static_cast<size_t>(y * tileSize + r) * width + static_cast<size_t>(x) * tileSize) * 4u],
                            &tile[static_cast<size_t>(r) * tileSize * 4u], static_cast<size_t>(tileSize) * 4u);
            }
        }
    }
    R_SaveTGAFile(previewName.Text(), pixels.data(), width, height, false);
    fs->CloseFile(file);
}

void R_AddMegaTextureCommand() {
    if (cmdSystem == nullptr) return;
    // The handler is a static member, so it can be registered as a plain function without an
    // hxMegaTexture object.
    cmdSystem->AddCommand("MakeMegaTexture", hxMegaTexture::MakeMegaTexture_f, CMDFLAG_RENDERER | CMDFLAG_CHEAT,
                          "processes giant images");
}
