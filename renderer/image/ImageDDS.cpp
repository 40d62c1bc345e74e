// Precompressed images: DDS headers field by field, the writer's and the reader's format tables,
// the upload plan that checks every level against the file, and the image's DDS operations
// (file names, the check that prefers a DDS over its source, the writer and its queued forms).
#include "renderer/image/ImageDDS.h"

#include "baselib/Checksum.h"
#include "baselib/Lib.h"
#include "framework/console/CVar.h"
#include "framework/console/CVarSystem.h"
#include "framework/Common.h"
#include "framework/files/File.h"
#include "framework/files/FileSystem.h"
#include "framework/files/PathValidator.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/GLConfig.h"
#include "renderer/image/Image.h"
#include "renderer/image/ImageFiles.h"
#include "renderer/image/ImageManager.h"
#include "renderer/image/ImageProgram.h"
#include "renderer/world/StaticMemory.h"

#include <cstring>

// ---- the header ----

namespace {

// Moves images between DDS files and textures, and decides when a DDS may stand in for its source.
// Loading builds the file name, compares file times, reads the file and passes it to
// UploadDDSData, which plans the levels, sets the image's fields and calls the upload hook.
// Writing builds the same kind of name and a header, then queues a compressor command, adds a
// bundle record or reads the levels back from the texture into a file. The cube methods repeat
// this for six faces and accept them only as a full set. Both directions share the level-size
// arithmetic, so the writer's layout is the one the reader expects.
void PutWord(uint8_t* out, int offset, uint32_t value) {
    out[offset] = static_cast<uint8_t>(value);
    out[offset + 1] = static_cast<uint8_t>(value >> 8);
    out[offset + 2] = static_cast<uint8_t>(value >> 16);
    out[offset + 3] = static_cast<uint8_t>(value >> 24);
}

// Lowest byte first, whatever the processor's own order: bytes 0, 2, 0, 0 give 2 << 8 = 512. The
// bytes are widened before shifting, because a high byte of 0x80 or more moved up 24 bits would
// not fit a signed int.
uint32_t GetWord(const uint8_t* in, int offset) {
    return static_cast<uint32_t>(in[offset]) | static_cast<uint32_t>(in[offset + 1]) << 8 |
           static_cast<uint32_t>(in[offset + 2]) << 16 | static_cast<uint32_t>(in[offset + 3]) << 24;
}

constexpr uint32_t CODE_DXT1 = R_FourCC("DXT1");
constexpr uint32_t CODE_DXT3 = R_FourCC("DXT3");
constexpr uint32_t CODE_DXT5 = R_FourCC("DXT5");
// Read as DXT5 data by R_DDSFormatOf; R_MakeDDSHeader never writes this code.
constexpr uint32_t CODE_RXGB = R_FourCC("RXGB");

}  // namespace

// Offsets count from the start of the file, so the magic word takes the first four bytes. The
// buffer is cleared first because the fields between 32 and 76 and those after 112 are not written
// and must be zero.
void R_WriteDDSHeader(const hxDDSHeader& h, uint8_t out[DDS_FILE_HEADER_BYTES]) {
    std::memset(out, 0, DDS_FILE_HEADER_BYTES);
    PutWord(out, 0, DDS_MAGIC);
    PutWord(out, 4, h.size);
    PutWord(out, 8, h.flags);
    PutWord(out, 12, h.height);
    PutWord(out, 16, h.width);
    PutWord(out, 20, h.pitchOrLinearSize);
    PutWord(out, 24, h.depth);
    PutWord(out, 28, h.mipMapCount);
    PutWord(out, 76, h.pfSize);
    PutWord(out, 80, h.pfFlags);
    PutWord(out, 84, h.fourCC);
    PutWord(out, 88, h.rgbBitCount);
    PutWord(out, 92, h.rMask);
    PutWord(out, 96, h.gMask);
    PutWord(out, 100, h.bMask);
    PutWord(out, 104, h.aMask);
    PutWord(out, 108, h.caps1);
}

// The length is tested before any word is fetched, and h is left alone on failure. Success only
// means that a full header with the right magic is there; sizes, format and level count are judged
// in R_PlanDDSUpload.
bool R_ReadDDSHeader(const uint8_t* data, int64_t length, hxDDSHeader& h) {
    if (data == nullptr || length < DDS_FILE_HEADER_BYTES || GetWord(data, 0) != DDS_MAGIC) return false;
    h.size = GetWord(data, 4);
    h.flags = GetWord(data, 8);
    h.height = GetWord(data, 12);
    h.width = GetWord(data, 16);
    h.pitchOrLinearSize = GetWord(data, 20);
    h.depth = GetWord(data, 24);
    h.mipMapCount = GetWord(data, 28);
    h.pfSize = GetWord(data, 76);
    h.pfFlags = GetWord(data, 80);
    h.fourCC = GetWord(data, 84);
    h.rgbBitCount = GetWord(data, 88);
    h.rMask = GetWord(data, 92);
    h.gMask = GetWord(data, 96);
    h.bMask = GetWord(data, 100);
    h.aMask = GetWord(data, 104);
    h.caps1 = GetWord(data, 108);
    return true;
}

// Returns false for a format with no DDS form here, leaving h cleared. The offsets and masks
// chosen must stay readable by R_DDSFormatOf, which recovers the format from them.
bool R_MakeDDSHeader(int internalFormat, int width, int height, int levels, bool monochrome, hxDDSHeader& h) {
    h = hxDDSHeader{};
    int bits = 0;
    uint32_t code = 0;
    int blockBytes = 0;
    bool alpha = false;
    bool paletted = false;
    bool alphaOnly = false;
    switch (internalFormat) {
        // Luminance and intensity are stored as plain 24-bit colour, so only DDSF_MONOCHROME, set
        // from the caller's argument, tells later that the image has one channel.
        case 1:
        case 3:
        case GL_LUMINANCE8:
        case GL_INTENSITY8:
        case GL_RGB8: bits = 24; break;
        case 4:
        case GL_LUMINANCE8_ALPHA8:
        case GL_RGBA8: bits = 32; alpha = true; break;
        case GL_COLOR_INDEX:
        case GL_COLOR_INDEX8_EXT: bits = 24; paletted = true; break;
        case GL_ALPHA8: bits = 8; alphaOnly = true; break;
        case GL_COMPRESSED_RGB_S3TC_DXT1_EXT:
        case GL_COMPRESSED_RGBA_S3TC_DXT1_EXT: code = CODE_DXT1; blockBytes = 8; break;
        case GL_COMPRESSED_RGBA_S3TC_DXT3_EXT: code = CODE_DXT3; blockBytes = 16; break;
        case GL_COMPRESSED_RGBA_S3TC_DXT5_EXT: code = CODE_DXT5; blockBytes = 16; break;
        default: return false;
    }
    const bool compressed = blockBytes != 0;
    h.flags = DDSF_CAPS | DDSF_HEIGHT | DDSF_WIDTH | DDSF_PIXELFORMAT;
    if (monochrome) h.flags |= DDSF_MONOCHROME;
    h.flags |= compressed ? DDSF_LINEARSIZE : DDSF_PITCH;
    if (levels > 1) h.flags |= DDSF_MIPMAPCOUNT;
    h.width = static_cast<uint32_t>(width);
    h.height = static_cast<uint32_t>(height);
    if (compressed) {
        // Blocks cover 4x4 pixels and partial ones count in full: 10x6 in DXT1 is 3*2 blocks of 8
        // bytes, 48 in all. The product is formed in 64 bits before it is narrowed.
        const uint64_t size = static_cast<uint64_t>((width + 3) / 4) * static_cast<uint64_t>((height + 3) / 4) *
                              static_cast<uint64_t>(blockBytes);
        h.pitchOrLinearSize = static_cast<uint32_t>(size);
    } else {
        // Rounds a row up to whole 4-byte words: 5 pixels of 24 bits are 120 bits, (120+31)>>3 is
        // 18, and clearing the low two bits gives 16. The reader here does not consult this field.
        const uint64_t pitch = ((static_cast<uint64_t>(width) * static_cast<uint64_t>(bits) + 31u) >> 3) & ~3ull;
        h.pitchOrLinearSize = static_cast<uint32_t>(pitch);
    }
    // Must agree with DDSF_MIPMAPCOUNT above: a file with the flag and a count of 0 is refused on
    // reading, while one without the flag is taken to have one level.
    h.mipMapCount = levels > 1 ? static_cast<uint32_t>(levels) : 0u;
    if (compressed) {
        // Both DXT1 variants share a code, so the alpha flag is the only thing that tells them
        // apart when the file is read.
        h.pfFlags = internalFormat == GL_COMPRESSED_RGBA_S3TC_DXT1_EXT ? DDSPF_FOURCC | DDSPF_ALPHAPIXELS : DDSPF_FOURCC;
        h.fourCC = code;
    } else if (alphaOnly) {
        h.pfFlags = DDSPF_ALPHAPIXELS;
        h.rgbBitCount = 8;
        h.aMask = 0xFF000000u;
    } else {
        h.pfFlags = DDSPF_RGB;
        if (alpha) h.pfFlags |= DDSPF_ALPHAPIXELS;
        if (paletted) h.pfFlags |= DDSPF_PALETTED_NORMALS;
        h.rgbBitCount = static_cast<uint32_t>(bits);
        // With low bytes first, these masks put blue first in memory, which is why the reader
        // uploads such files as BGR or BGRA.
        h.rMask = 0x00FF0000u;
        h.gMask = 0x0000FF00u;
        h.bMask = 0x000000FFu;
        if (alpha) h.aMask = 0xFF000000u;
    }
    h.caps1 = levels > 1 ? 0x401008u : 0x1000u;
    return true;
}

// Clears f first and returns false with a developer warning for a pixel format it does not know. A
// non-zero blockBytes marks a compressed format; otherwise bitsPerPixel and sourceFormat describe
// the data.
bool R_DDSFormatOf(const hxDDSHeader& h, hxDDSFormat& f) {
    f = hxDDSFormat{};
    if ((h.pfFlags & DDSPF_FOURCC) != 0) {
        if (h.fourCC == CODE_DXT1) {
            f.internalFormat = (h.pfFlags & DDSPF_ALPHAPIXELS) != 0 ? GL_COMPRESSED_RGBA_S3TC_DXT1_EXT
                                                                    : GL_COMPRESSED_RGB_S3TC_DXT1_EXT;
            f.blockBytes = 8;
        } else if (h.fourCC == CODE_DXT3) {
            f.internalFormat = GL_COMPRESSED_RGBA_S3TC_DXT3_EXT;
            f.blockBytes = 16;
        } else if (h.fourCC == CODE_DXT5 || h.fourCC == CODE_RXGB) {
            f.internalFormat = GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
            f.blockBytes = 16;
        } else {
            hxLib::commonService->DeveloperWarning("Invalid compressed internal format\n");
            return false;
        }
        return true;
    }
    const bool rgbOrAlpha = (h.pfFlags & (DDSPF_RGB | DDSPF_ALPHAPIXELS)) != 0;
    // At 32 bits either the colour or the alpha flag is enough, whereas 24 bits need the colour
    // flag.
    if (rgbOrAlpha && h.rgbBitCount == 32) {
        f.internalFormat = GL_RGBA8;
        f.sourceFormat = GL_BGRA_EXT;
        f.bitsPerPixel = 32;
    } else if ((h.pfFlags & DDSPF_RGB) != 0 && h.rgbBitCount == 24) {
        // The flag marks palette data kept in a 24-bit layout. The callers refuse such files
        // before the upload when the shared texture palette is not available.
        const bool paletted = (h.pfFlags & DDSPF_PALETTED_NORMALS) != 0;
        f.internalFormat = paletted ? GL_COLOR_INDEX8_EXT : GL_RGB8;
        f.sourceFormat = paletted ? GL_COLOR_INDEX : GL_BGR_EXT;
        f.bitsPerPixel = 24;
    } else if (h.rgbBitCount == 8) {
        f.internalFormat = GL_ALPHA8;
        f.sourceFormat = GL_ALPHA;
        f.bitsPerPixel = 8;
    } else {
        hxLib::commonService->DeveloperWarning("Invalid uncompressed internal format\n");
        return false;
    }
    return true;
}

// Small compressed levels still take a whole block, so 1x1 in DXT1 is 8 bytes. Uncompressed rows
// are counted without padding: 5x2 at 24 bits is 30. The 64-bit arguments keep large products from
// overflowing.
int64_t R_DDSLevelBytes(const hxDDSFormat& f, int64_t width, int64_t height) {
    if (f.blockBytes != 0) return ((width + 3) / 4) * ((height + 3) / 4) * f.blockBytes;
    return f.bitsPerPixel / 8 * width * height;
}

// Finds where each level lies in the file and which ones fit the limits, without touching any
// pixels. It can succeed with numLevels at 0 when no level is small enough, so test that before
// using levels[0].
bool R_PlanDDSUpload(const uint8_t* data, int64_t length, int limitWidth, int limitHeight, hxDDSPlan& plan) {
    plan = hxDDSPlan{};
    if (!R_ReadDDSHeader(data, length, plan.header)) return false;
    const hxDDSHeader& h = plan.header;
    // Checked while the sizes are still unsigned, so the casts to int below cannot turn a huge
    // value negative.
    if (h.width == 0 || h.height == 0 || h.width > DDS_MAX_SIDE || h.height > DDS_MAX_SIDE) return false;
    if (!R_DDSFormatOf(h, plan.format)) return false;
    const uint32_t fileLevels = (h.flags & DDSF_MIPMAPCOUNT) != 0 ? h.mipMapCount : 1u;
    // Also bounds how many entries the loop can add to plan.levels.
    if (fileLevels == 0 || fileLevels > DDS_MAX_LEVELS) return false;
    plan.fileLevels = static_cast<int>(fileLevels);
    int64_t offset = DDS_FILE_HEADER_BYTES;
    int w = static_cast<int>(h.width);
    int ht = static_cast<int>(h.height);
    int skipped = 0;
    for (int i = 0; i < plan.fileLevels; i++) {
        const int64_t bytes = R_DDSLevelBytes(plan.format, w, ht);
        // Compared by subtraction, since offset never passes length. One level that does not fit
        // fails the whole file, even if it is one the limits would have skipped.
        if (bytes > length - offset) return false;
        // Sizes only shrink, so skipping happens only at the front. With a limit of 512, a
        // 1024x1024 DXT1 file skips its 524288 bytes of level 0, and file level 1 becomes texture
        // level 0 at 512x512.
        if (limitWidth < w || limitHeight < ht) {
            skipped++;
        } else {
            hxDDSLevel& level = plan.levels[plan.numLevels++];
            level.fileLevel = i;
            level.textureLevel = i - skipped;
            level.width = w;
            level.height = ht;
            level.offset = offset;
            level.bytes = bytes;
        }
        // Advances for skipped levels too, as their bytes are still in the file.
        offset += bytes;
        w = w > 1 ? w >> 1 : 1;
        ht = ht > 1 ? ht >> 1 : 1;
    }
    return true;
}

// ---- the image's DDS operations ----

hxImageDDSReadback r_imageDDSReadback = nullptr;

namespace {

// Reads as false while no cvar service exists, so the build and bundler switches are off by
// default.
bool CVarBool(const char* name) { return hxLib::cvarService != nullptr && hxLib::cvarService->GetCVarBool(name); }

bool IsCubeFaceTarget(int target) { return target >= 0x8515 && target <= 0x851A; }

// Without any of these characters nothing in a name is special to a DDS file name.
bool IsReplaced(char c) {
    return c == '<' || c == '>' || c == ':' || c == '|' || c == '"' || c == '.' || c == ' ';
}

}  // namespace

// "textures/stone/Wall 1" becomes "textures/stone/wall_1.dds". In a program name separators stay
// folders until the first comma or closing bracket and become underscores after it:
// "addnormals(textures/a, textures/b)" gives "progimg/addnormals/textures/a_textures_b.dds". A dot
// is replaced as well, so "a.tga" gives "a_tga.dds" unless the extension is removed beforehand.
void hxImage::DDSFileName(const char* source, hxStr& out) const {
    out.SetEmpty();
    // Camera cube maps go under progimg although their names have no bracket.
    const bool program = std::strchr(source, '(') != nullptr || cubeMapKind == CF_CAMERA;
    if (program) out = "progimg/";
    bool seenSeparator = false;
    for (const char* p = source; *p != '\0'; p++) {
        const char c = *p;
        if (c == '/' || c == '\\' || c == '(') {
            out.AppendChar(seenSeparator && program ? '_' : '/');
        } else if (c == ' ' && out.Length() > 0 && out[out.Length() - 1] == '/') {
            continue;
        } else if (IsReplaced(c)) {
            out.AppendChar('_');
        } else if (c == ')' || c == ',') {
            seenSeparator = true;
        } else {
            out.AppendChar(c);
        }
    }
    out.AppendText(".dds");
    out.ToLower();
}

// Counts down to 1x1, with the shorter side waiting at 1: 256x64 gives 9. A size of 0 or 1 gives a
// single level.
int hxImage::MipLevelCount(int width, int height) {
    int levels = 1;
    while (width > 1 || height > 1) {
        width = width > 1 ? width >> 1 : 1;
        height = height > 1 ? height >> 1 : 1;
        levels++;
    }
    return levels;
}

// Case and spaces do not change the sum, so spellings that differ only in these share it.
uint32_t R_NameChecksum(const char* name) {
    hxStr text(name);
    text.ToLower();
    text.Replace(" ", "");
    return Crc32Block(text.Text(), static_cast<uint32_t>(text.Length()));
}

// "textures/stone/wall.dds" with checksum 0x1a2b becomes "textures/stone/wall_00001a2b". The base
// is cut to 33 characters, which with the nine of the suffix makes at most 42; names that agree in
// those 33 are told apart by the checksum of the full name.
void R_BundleFileName(const char* name, uint32_t checksum, hxStr& out) {
    const hxStr path(name);
    const int32_t slash = path.FindLast('/') > path.FindLast('\\') ? path.FindLast('/') : path.FindLast('\\');
    const hxStr folder = path.Prefix(slash + 1);
    hxStr base = path.Substring(slash + 1, path.Length() - slash - 1);
    base.RemoveExtension();
    if (base.Length() > 33) base = base.Prefix(33);
    char suffix[16];
    hxStr::snPrintf(suffix, sizeof(suffix), "_%08x", checksum);
    out = folder;
    out.AppendText(base.Text());
    out.AppendText(suffix);
}

bool hxImage::UploadDDSData(const uint8_t* data, int length, int target, bool convertToPalette) {
    hxDDSPlan plan;
    int limitWidth = 0;
    int limitHeight = 0;
    hxDDSHeader header;
    // The header is read once here because the limits depend on its size, and again inside the
    // plan, which needs those limits.
    if (!R_ReadDDSHeader(data, length, header)) return false;
    limitWidth = static_cast<int>(header.width > DDS_MAX_SIDE ? DDS_MAX_SIDE : header.width);
    limitHeight = static_cast<int>(header.height > DDS_MAX_SIDE ? DDS_MAX_SIDE : header.height);
    LimitUploadSize(limitWidth, limitHeight);
    if (isPartial) {
        // Halves both sides until neither is above 16, keeping the proportions: 1024x256 ends at
        // 16x4. The plan then skips the larger levels in the file.
        while (limitWidth > 16 || limitHeight > 16) {
            if (limitWidth > 1) limitWidth >>= 1;
            if (limitHeight > 1) limitHeight >>= 1;
        }
    }
    if (limitWidth < 1) limitWidth = 1;
    if (limitHeight < 1) limitHeight = 1;
    // The image's own fields change only after this point, so a damaged file leaves them as they
    // were and the caller can still load the source.
    if (!R_PlanDDSUpload(data, length, limitWidth, limitHeight, plan)) return false;
    // the palette conversion reads each level back from the texture: a back-end step
    plan.convertToPalette = convertToPalette;
    hasPrecompressedFile = true;
    uploadWidth = plan.numLevels > 0 ? plan.levels[0].width : limitWidth;
    uploadHeight = plan.numLevels > 0 ? plan.levels[0].height : limitHeight;
    internalFormat = plan.format.internalFormat;
    isMonochrome = (plan.header.flags & DDSF_MONOCHROME) != 0;
    textureType = IsCubeFaceTarget(target) ? TT_CUBIC : TT_2D;
    // Waits for the render thread before the texture is touched; a load already running for the
    // back end skips the wait.
    if (!loadingFromBackEnd) R_SyncRenderThreadForUpload();
    // The caller frees data as soon as this method returns, so the hook must finish with it before
    // then and keep no pointer to it. Without a hook only the image's fields are set.
    if (r_imageDDSUploadHook != nullptr) r_imageDDSUploadHook(*this, data, plan, target);
    return true;
}

// Besides answering, this stores the DDS file's time in timestamp once the file is found, even if
// the answer is then no.
bool hxImage::ShouldLoadInBackground() {
    if (!image_useCache.BoolValue() || !allowDownsizing || image_cacheMinK.IntegerValue() <= 0) return false;
    if (hxLib::fileService == nullptr || hxLib::fileService->IsCopyingFiles()) return false;
    hxStr file;
    DDSFileName(name.Text(), file);
    uint32_t stamp = IMAGE_FILE_MISSING;
    const int length = hxLib::fileService->ReadFile(file.Text(), nullptr, &stamp);
    if (length < 0) return false;
    timestamp = static_cast<int>(stamp);
    // The limit is in kilobytes and must be exceeded: with a setting of 20, 20480 bytes is not
    // enough and 20481 is. The product is made in 64 bits so that a large setting cannot overflow.
    return static_cast<int64_t>(length) > static_cast<int64_t>(image_cacheMinK.IntegerValue()) * 1024;
}

// False means the caller has to load the source instead. The cheap refusals come first, then the
// file times, and the file is read only when all of them have passed.
bool hxImage::CheckPrecompressedImage(bool fullLoad) {
    if (!glConfig.isInitialized || hxLib::fileService == nullptr) return false;
    if (CVarBool("com_Bundler") && hxLib::fileService->IsCopyingFiles()) return false;
    // Normal maps use a DDS in two cases: compression mode 2 takes it as it is, and mode 1 with
    // the palette option takes it for conversion to a palette. In other modes they are refused.
    const bool paletteMode = depth == TD_BUMP && image_useNormalCompressionLoadDDSForPal.BoolValue() &&
                             image_useNormalCompression.IntegerValue() == 1;
    if (depth == TD_BUMP && !paletteMode && image_useNormalCompression.IntegerValue() != 2) return false;

    hxStr source(name);
    source.RemoveExtension();
    hxStr file;
    DDSFileName(source.Text(), file);
    uint32_t ddsTime = IMAGE_FILE_MISSING;
    if (hxLib::fileService->ReadFile(file.Text(), nullptr, &ddsTime) < 0 || ddsTime == IMAGE_FILE_MISSING) return false;
    if (programImageWriteMarker && image_usePrecompressedTextures.IntegerValue() == 2) return false;
    // The program is run with no pixel outputs, only to learn the time of its source. A source
    // strictly newer than the DDS rejects it; equal times, no known time or a running build let it
    // stand. Generated images have no source to compare.
    if (generator == nullptr && !image_writeProgramImages.BoolValue()) {
        uint32_t sourceTime = 0;
        R_RunImageProgram(name.Text(), nullptr, nullptr, nullptr, &sourceTime, nullptr);
        if (sourceTime != 0 && sourceTime != IMAGE_FILE_MISSING && sourceTime > ddsTime && !CVarBool("com_makingBuild")) {
            return false;
        }
    }
    hxFile* f = hxLib::fileService->OpenFileRead(file.Text(), true, nullptr);
    if (f == nullptr) return false;
    const int length = f->Length();
    // Any of these conditions refuses the file, including fullLoad being false, and it has to be
    // closed on this way out too.
    if (length < 124 || (CVarBool("com_makingBuild") && !CVarBool("com_skipUltraQuality")) || !fullLoad) {
        hxLib::fileService->CloseFile(f);
        return false;
    }
    uint8_t* bytes = static_cast<uint8_t*>(R_StaticAlloc(length));
    const int got = f->Read(bytes, length);
    hxLib::fileService->CloseFile(f);
    bool done = false;
    hxDDSHeader header;
    // The count actually read is used from here on, so a short read is checked against the bytes
    // that are there and not against the file's length.
    if (got < 4 || !R_ReadDDSHeader(bytes, got, header)) {
        hxLib::commonService->Printf("CheckPrecompressedImage( %s ): magic != 'DDS '\n", name.Text());
    } else if ((header.pfFlags & DDSPF_PALETTED_NORMALS) != 0 && !glConfig.sharedTexturePaletteAvailable) {
        done = false;
    } else {
        // A damaged file leaves the source to load.
        done = UploadDDSData(bytes, got, 0x0DE1 /* GL_TEXTURE_2D */, paletteMode);
    }
    R_StaticRelease(bytes);
    return done;
}

// A null fileName means the image's own name. The upload size, format and monochrome flag must
// already be set, because the header is built from them. Depending on the switches the result is a
// queued command, a bundle record or a DDS file.
void hxImage::WritePrecompressedImage(const char* fileName, int target, int flag) {
    const bool bundler = CVarBool("com_Bundler");
    if (!glConfig.isInitialized) return;
    if (!bundler && !(image_writePrecompressedTextures.BoolValue() && image_usePrecompressedTextures.BoolValue())) {
        return;
    }
    hxStr file;
    DDSFileName(fileName != nullptr ? fileName : name.Text(), file);
    const uint32_t checksum = R_NameChecksum(file.Text());
    const int levels = MipLevelCount(uploadWidth, uploadHeight);
    // A side of 8192 has 14 levels and passes; 16384 has 15 and is refused.
    if (levels > 14) {
        hxLib::commonService->DeveloperWarning(
            "R_WritePrecompressedImage: level > MAX_TEXTURE_LEVELS for image %s", file.Text());
        return;
    }
    // Changes the image's own format, not a local copy, and has to come before the header and the
    // format name are derived from it. The prefixes are compared with case.
    if (bundler && internalFormat == GL_COMPRESSED_RGBA_S3TC_DXT5_EXT &&
        (std::strncmp(name.Text(), "fonts", 5) == 0 || std::strncmp(name.Text(), "gfx/2d", 6) == 0 ||
         std::strncmp(name.Text(), "gfx/guis", 8) == 0)) {
        internalFormat = GL_COMPRESSED_RGBA_S3TC_DXT3_EXT;
    }
    hxDDSHeader header;
    if (!R_MakeDDSHeader(internalFormat, uploadWidth, uploadHeight, levels, isMonochrome, header)) {
        hxLib::commonService->DeveloperWarning("Unknown or unsupported format for %s", file.Text());
        return;
    }
    const bool compressed = R_IsCompressedFormat(internalFormat);
    hxStr tga(file);
    tga.ReplaceExtension("tga");
    // Uses the full path of the TGA if one is found, else the place it would have in the save
    // path, both without extension. The record's resource name comes from the DDS name and its
    // checksum. The image manager must exist.
    auto bundleRecord = [&](const char* formatName) {
        hxStr path;
        if (hxFile* found = hxLib::fileService->OpenFileRead(tga.Text(), true, nullptr); found != nullptr) {
            path = found->GetFullPath();
            hxLib::fileService->CloseFile(found);
        } else {
            path = hxLib::fileService->RelativePathToOSPath(tga.Text(), "fs_savepath");
        }
        path.RemoveExtension();
        hxImageRecord record;
        record.sourceName = path;
        R_BundleFileName(file.Text(), checksum, record.resourceName);
        record.formatName = formatName;
        record.levelCount = levels;
        record.width = uploadWidth;
        record.height = uploadHeight;
        record.cubeFace = flag;
        imageManager->AddImageRecord(record);
    };
    if (compressed && (bundler || image_useOfflineCompression.BoolValue())) {
        // The default stands when no branch matches, which leaves DXT5 images. Normal maps are
        // tested first, so their depth overrides whatever compressed format they have.
        const char* format = "DXT5";
        if (depth == TD_BUMP) {
            format = bundler ? "DXN" : "RXGB +red 0.0 +green 0.5 +blue 0.5";
        } else if (internalFormat == GL_COMPRESSED_RGB_S3TC_DXT1_EXT) {
            format = "DXT1";
        } else if (internalFormat == GL_COMPRESSED_RGBA_S3TC_DXT1_EXT) {
            format = "DXT1 -alpha_threshold";
        } else if (internalFormat == GL_COMPRESSED_RGBA_S3TC_DXT3_EXT) {
            format = "DXT3";
        }
        if (!bundler) {
            hxStr dds(hxLib::fileService->RelativePathToOSPath(file.Text(), "fs_savepath"));
            hxStr tgaPath(dds);
            tgaPath.ReplaceExtension("tga");
            char command[1024];
            hxStr::snPrintf(command, sizeof(command), "thecompressonator -convert \"%s\" \"%s\" %s -mipmaps",
                            tgaPath.Text(), dds.Text(), format);
            // The compressor is not run here. Its input is the TGA beside the DDS with the same
            // base name.
            imageManager->AddPrecompressCommand(command);
        } else {
            bundleRecord(format);
        }
        // Neither way writes a DDS itself, so the readback below is for images that are not handed
        // on.
        return;
    }
    if (bundler) {
        bundleRecord("A8R8G8B8");
        return;
    }
    // The level data is read back from the texture; without a back end there is nothing to write.
    if (r_imageDDSReadback == nullptr) return;
    hxFile* out = hxLib::fileService->OpenFileWrite(file.Text(), "fs_savepath", false);
    if (out == nullptr) {
        hxLib::commonService->DeveloperWarning("Could not open %s trying to write precompressed image", file.Text());
        return;
    }
    hxLib::commonService->Printf("Writing precompressed image: %s\n", file.Text());
    uint8_t bytes[DDS_FILE_HEADER_BYTES];
    R_WriteDDSHeader(header, bytes);
    out->Write(bytes, DDS_FILE_HEADER_BYTES);
    hxDDSFormat format;
    // Derived from the header just written, so the level sizes are the ones a reader will work out
    // from the file.
    R_DDSFormatOf(header, format);
    int w = uploadWidth;
    int h = uploadHeight;
    uint8_t* level = nullptr;
    for (int i = 0; i < levels; i++) {
        const int64_t size = R_DDSLevelBytes(format, w, h);
        // Allocated once for level 0, which is the largest, and reused for the smaller levels.
        if (level == nullptr) level = static_cast<uint8_t*>(R_StaticAlloc(static_cast<int>(size)));
        // Levels go out largest first with nothing between them, as R_PlanDDSUpload walks them. A
        // file that ends early is refused there, because its header promises more levels.
        if (!r_imageDDSReadback(*this, target, i, level, size)) break;
        out->Write(level, static_cast<int>(size));
        w = w > 1 ? w >> 1 : 1;
        h = h > 1 ? h >> 1 : 1;
    }
    R_StaticRelease(level);
    hxLib::fileService->CloseFile(out);
}

// ---- cube maps ----

namespace {

// The position in these lists is added to CUBE_FACE_TARGET, so the order decides which cube side a
// file lands on.
const char* const cameraSuffixes[6] = {"_forward", "_back", "_left", "_right", "_up", "_down"};
const char* const nativeSuffixes[6] = {"_px", "_nx", "_py", "_ny", "_pz", "_nz"};
// GL_TEXTURE_CUBE_MAP_POSITIVE_X and the five faces after it.
constexpr int CUBE_FACE_TARGET = 0x8515;

// Any kind other than CF_CAMERA gets the axis names.
const char* const* CubeSuffixes(int kind) { return kind == CF_CAMERA ? cameraSuffixes : nativeSuffixes; }

}  // namespace

// faceTime is IMAGE_FILE_MISSING until the face's DDS is found. It keeps the file's time after
// that even if the face is then refused, so the return value has to be tested as well.
bool hxImage::CheckPrecompressedCubeImage(const char* faceName, uint32_t& faceTime, int target) {
    faceTime = IMAGE_FILE_MISSING;
    hxFileSystem* files = hxLib::fileService;
    if (!glConfig.isInitialized || files == nullptr) return false;
    if (CVarBool("com_Bundler") && files->IsCopyingFiles()) return false;
    hxStr file;
    DDSFileName(faceName, file);
    if (files->ReadFile(file.Text(), nullptr, &faceTime) < 0 || faceTime == IMAGE_FILE_MISSING) {
        faceTime = IMAGE_FILE_MISSING;
        return false;
    }
    if (generator == nullptr && image_usePrecompressedTextures.IntegerValue() == 1) {
        uint32_t sourceTime = IMAGE_FILE_MISSING;
        int size = 0;
        // Asks for the source time of the whole cube under the image's name, not for this face
        // alone, and requests no pixels. The comparison is made only in mode 1.
        R_LoadCubeMapFaces(name.Text(), cubeMapKind, nullptr, &size, &sourceTime);
        if (sourceTime != IMAGE_FILE_MISSING && sourceTime > faceTime && !CVarBool("com_makingBuild")) return false;
    }
    hxFile* f = files->OpenFileRead(file.Text(), true, nullptr);
    if (f == nullptr) return false;
    const int length = f->Length();
    if (length <= 123) {
        files->CloseFile(f);
        return false;
    }
    uint8_t* bytes = static_cast<uint8_t*>(R_StaticAlloc(length));
    const int got = f->Read(bytes, length);
    files->CloseFile(f);
    bool done = false;
    hxDDSHeader header;
    if (got < 4 || !R_ReadDDSHeader(bytes, got, header)) {
        hxLib::commonService->Printf("CheckPrecompressedCubeImage( %s ): magic != 'DDS '\n", faceName);
    } else if ((header.pfFlags & DDSPF_PALETTED_NORMALS) == 0 || glConfig.sharedTexturePaletteAvailable) {
        done = UploadDDSData(bytes, got, target, false);
    }
    R_StaticRelease(bytes);
    return done;
}

// All or nothing: the loop stops at the first face that fails, and newest is the latest of the six
// file times, or 0 on failure.
bool hxImage::CheckPrecompressedCubeFaces(const char* baseName, int kind, uint32_t& newest) {
    newest = 0;
    textureType = TT_CUBIC;
    const char* const* suffixes = CubeSuffixes(kind);
    bool failed = false;
    for (int i = 0; i < 6 && !failed; i++) {
        char faceName[256];
        hxStr::snPrintf(faceName, sizeof(faceName), "%s%s", baseName, suffixes[i]);
        uint32_t faceTime = IMAGE_FILE_MISSING;
        failed = !CheckPrecompressedCubeImage(faceName, faceTime, CUBE_FACE_TARGET + i) ||
                 faceTime == IMAGE_FILE_MISSING;
        if (!failed && faceTime > newest) newest = faceTime;
    }
    if (failed || (CVarBool("com_makingBuild") && !CVarBool("com_skipUltraQuality"))) {
        // Removes the faces already uploaded, so that the caller starts over from the source
        // without a partly filled cube.
        DeleteTexture();
        newest = 0;
        return false;
    }
    textureType = TT_CUBIC;
    return true;
}

void hxImage::WritePrecompressedCube(const char* baseName, int kind, const uint8_t* const faces[6]) {
    // the faces are read back from the texture, which the back-end thread may still hold
    if (!loadingFromBackEnd) R_SyncRenderThreadForUpload();
    const bool bundler = CVarBool("com_Bundler");
    if (CVarBool("com_makingBuild") && !bundler &&
        !(image_writePrecompressedTextures.BoolValue() && image_usePrecompressedTextures.BoolValue()) &&
        !(image_writeProgramImages.BoolValue() && programImageWriteMarker)) {
        return;
    }
    const char* const* suffixes = CubeSuffixes(kind);
    for (int i = 0; i < 6; i++) {
        char faceName[257];
        hxStr::snPrintf(faceName, sizeof(faceName), "%s%s", baseName, suffixes[i]);
        // The last argument ends up as cubeFace in the bundle record, which marks these entries as
        // parts of a cube.
        WritePrecompressedImage(faceName, CUBE_FACE_TARGET + i, bundler ? 1 : 0);
        // Normal maps get a TGA copy only when program images are being written; other images also
        // when image_writeTGA is on.
        const bool tgaCopy = (depth != TD_BUMP && image_writeTGA.BoolValue()) ||
                             (image_writeProgramImages.BoolValue() && programImageWriteMarker);
        if (generator != nullptr || !tgaCopy || faces[i] == nullptr || hxLib::fileService == nullptr) continue;
        hxStr file;
        DDSFileName(faceName, file);
        // The copy takes the DDS name with another extension, which is where the queued compressor
        // command looks for its input.
        file.ReplaceExtension(".tga");
        if (!hxIsSafeRelativePath(file.Text())) continue;
        hxLib::commonService->Printf("Writing tga image: %s\n", file.Text());
        // Saved with the upload size, so the face pixels must have been brought to that size
        // already.
        R_SaveTGAFile(file.Text(), faces[i], uploadWidth, uploadHeight, false);
    }
}
