// Material types and the hit-material maps built from images painted in their colours.
#include "framework/decl/DeclMatType.h"

#include "baselib/text/Lexer.h"
#include "framework/console/CVar.h"
#include "framework/console/CVarSystem.h"
#include "baselib/Lib.h"
#include "framework/Common.h"
#include "framework/decl/DeclManagerLocal.h"
#include "framework/files/File.h"
#include "framework/files/FileSystem.h"
#include "renderer/image/ImageFiles.h"
#include "renderer/world/StaticMemory.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

// Parses surface kinds, each with a description and a colour, and turns images painted in those
// colours into maps of one index byte a texel. LoadHitMaterialImage first tries a ".hit" cache
// through ReadHitMaterialFile; failing that it loads the image, has BuildHitMaterialMap match its
// pixels and may write the result back as a new cache. The matching asks the declaration manager
// for the material types by index, so a map's bytes mean something only with the same types in the
// same order.
hxCVar mat_useHitMaterials("mat_useHitMaterials", "1", CVF_BOOL | CVF_RENDERER | CVF_STATIC,
                           "1 = use preprocessed hit image files");
hxCVar mat_writeHitMaterials("mat_writeHitMaterials", "0", CVF_BOOL | CVF_RENDERER | CVF_STATIC,
                             "1 = write preprocessed hit image data to file.");

namespace {

// Text that fits in the string's internal buffer is already part of sizeof its owner, so it counts
// as 0 here.
int HeapBytes(const hxStr& s) { return s.Allocated() > hxStr::kInternalSize ? s.Allocated() : 0; }

// The system's value of a variable by name, or its default while the system has none.
bool HitMaterialSetting(const char* name, bool defaultValue) {
    // A missing variable system and an empty value both give the default. Other text goes through
    // atoi, so "2" is true, while "0" and text without a leading number are false.
    const char* value = hxLib::cvarService != nullptr ? hxLib::cvarService->GetCVarString(name) : nullptr;
    if (value != nullptr && value[0] != '\0') return std::atoi(value) != 0;
    return defaultValue;
}

// Masks rather than clamps: 300 becomes 44. Without the mask a large value would spill into the
// next channel when Parse shifts it.
int ByteOfColor(hxLexer& src) { return src.ParseInt() & 0xFF; }

}  // namespace

// Reads keys until the first closing brace and ignores tokens it does not know. Success is decided
// at that brace alone; text after it is not looked at.
bool wzDeclMatType::Parse(const char* text, int textLength, bool) {
    hxLexer src(DECL_LEXER_FLAGS);
    src.LoadMemory(text, textLength, GetFileName(), GetLineNumber());
    src.SkipPastString("{");
    hxToken token;
    while (src.ReadToken(&token)) {
        if (token == "}") return true;
        if (token.CompareNoCase("description") == 0) {
            if (src.ReadToken(&token)) description = token.Text();
        } else if (token.CompareNoCase("rgb") == 0) {
            const uint32_t red = static_cast<uint32_t>(ByteOfColor(src));
            src.RequireString(",");
            const uint32_t green = static_cast<uint32_t>(ByteOfColor(src));
            src.RequireString(",");
            const uint32_t blue = static_cast<uint32_t>(ByteOfColor(src));
            // Red lands in the lowest byte, as in the pixels BuildHitMaterialMap packs: rgb
            // 10,20,30 gives 0xFF1E140A. The two layouts must stay the same for exact matches to
            // work.
            rgb = red | green << 8 | blue << 16 | 0xFF000000u;
        }
    }
    // Ran out before the closing brace: the declaration becomes its default.
    MakeDefault();
    return false;
}

void wzDeclMatType::FreeData() { description.FreeData(); }

int wzDeclMatType::Size() const { return static_cast<int>(sizeof(wzDeclMatType)) + HeapBytes(description); }

bool wzDeclMatType::TestText(const char* text, int textLength, hxStr&) {
    return declManagerLocal.ParseScratch(DECL_MATERIALTYPE, text, textLength, false);
}

const wzDeclMatType* FindMaterialTypeByColor(uint32_t pixel) {
    const int count = declManager->GetNumDecls(DECL_MATERIALTYPE);
    for (int i = 0; i < count; i++) {
        // Forces the parse, since rgb holds no colour from the text before Parse has run.
        const wzDeclMatType* type = declManager->MaterialTypeByIndex(i, true);
        // Compares all four bytes. A colour read from an rgb key has alpha 255, so a pixel with
        // another alpha does not match it here and goes on to the nearest search.
        if (type != nullptr && type->rgb == pixel) return type;
    }
    return nullptr;
}

const wzDeclMatType* FindNearestMaterialType(uint32_t pixel) {
    const int count = declManager->GetNumDecls(DECL_MATERIALTYPE);
    const wzDeclMatType* best = nullptr;
    // Above any possible distance, which is at most 3 * 255 * 255 = 195075, so the first type
    // found is always taken.
    int bestDistance = 0x1000001;
    for (int i = 0; i < count; i++) {
        const wzDeclMatType* type = declManager->MaterialTypeByIndex(i, true);
        if (type == nullptr) continue;
        int distance = 0;
        for (int shift = 0; shift < 24; shift += 8) {
            const int d = static_cast<int>((pixel >> shift) & 0xFF) - static_cast<int>((type->rgb >> shift) & 0xFF);
            // Squared distance needs no root, as only the order matters: 10,20,30 against 13,16,30
            // gives 9 + 16 + 0 = 25.
            distance += d * d;
        }
        if (distance < bestDistance) {
            bestDistance = distance;
            best = type;
        }
    }
    return best;
}

uint8_t* BuildHitMaterialMap(const uint8_t* pixels, int width, int height) {
    const int64_t count = static_cast<int64_t>(width) * height;
    uint8_t* map = new uint8_t[static_cast<size_t>(count)];
    // Neighbouring texels mostly share a colour: the last answer is asked first.
    uint32_t lastPixel = 0;
    // -1 marks that nothing has been looked up yet. Without it a first pixel equal to the initial
    // lastPixel would skip the search.
    int lastIndex = -1;
    for (int64_t i = 0; i < count; i++) {
        const uint8_t* p = pixels + i * 4;
        // The top byte is widened to unsigned before the shift, as a value of 128 or more would
        // otherwise reach the sign bit of an int.
        const uint32_t pixel = p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
        if (lastIndex < 0 || pixel != lastPixel) {
            const wzDeclMatType* type = FindMaterialTypeByColor(pixel);
            if (type == nullptr) type = FindNearestMaterialType(pixel);
            // with no material type at all there is nothing to name: index 0
            lastIndex = type != nullptr ? type->Index() : 0;
            lastPixel = pixel;
        }
        map[i] = static_cast<uint8_t>(lastIndex & 0xFF);
    }
    return map;
}

uint8_t* ReadHitMaterialFile(const uint8_t* data, int length, int* width, int* height) {
    if (data == nullptr || length < 8) return nullptr;
    auto readInt = [&](int offset) {
        return static_cast<int32_t>(data[offset] | data[offset + 1] << 8 | data[offset + 2] << 16 |
                                    static_cast<uint32_t>(data[offset + 3]) << 24);
    };
    // Height comes before width, the order in which LoadHitMaterialImage writes them. Both are
    // read as little-endian.
    const int32_t h = readInt(0);
    const int32_t w = readInt(4);
    if (w <= 0 || h <= 0) return nullptr;
    // Multiplied in 64 bits: 65536 by 65536 would wrap to 0 in 32 bits. A 4 by 2 map needs a
    // length of exactly 16, 8 for the header and 8 texels.
    const int64_t count = static_cast<int64_t>(w) * h;
    if (count != static_cast<int64_t>(length) - 8) return nullptr;
    uint8_t* map = new uint8_t[static_cast<size_t>(count)];
    std::memcpy(map, data + 8, static_cast<size_t>(count));
    *width = w;
    *height = h;
    return map;
}

uint8_t* LoadHitMaterialImage(const hxStr& imageName, int* width, int* height) {
    hxStr name = imageName;
    if (HitMaterialSetting("mat_useHitMaterials", true)) {
        hxStr hitName = imageName;
        hitName.ReplaceExtension(".hit");
        hxFile* file = hxLib::fileService->OpenFileRead(hitName.Text(), true, nullptr);
        if (file != nullptr) {
            // A damaged cache is passed by: the map is built from the image instead.
            const int length = file->Length();
            std::vector<uint8_t> bytes(static_cast<size_t>(length > 0 ? length : 0));
            const int read = length > 0 ? file->Read(bytes.data(), length) : 0;
            // Closed before the contents are judged, so a short read or a refused header leaves no
            // open file behind.
            hxLib::fileService->CloseFile(file);
            if (read == length) {
                uint8_t* map = ReadHitMaterialFile(bytes.data(), length, width, height);
                if (map != nullptr) return map;
            }
        }
        // With the cache setting on, the image loader gets the name without its extension; with it
        // off, the name as the caller gave it.
        name.RemoveExtension();
    }

    uint8_t* pixels = nullptr;
    int w = 0;
    int h = 0;
    R_TryLoadImagePixels(name.Text(), &pixels, &w, &h, nullptr);
    // On this failure width and height are left untouched, so the caller must test the result
    // before using them.
    if (pixels == nullptr) {
        hxLib::commonService->DeveloperWarning("Failed to load hit material image %s", name.Text());
        return nullptr;
    }
    uint8_t* map = BuildHitMaterialMap(pixels, w, h);
    // The map is an allocation of its own, so the pixels can go as soon as it is built.
    R_StaticRelease(pixels);
    *width = w;
    *height = h;

    // Reached only when the map came from the image; a usable cache has returned earlier and is
    // not rewritten. If the file cannot be opened for writing, the map is still returned.
    if (HitMaterialSetting("mat_writeHitMaterials", false)) {
        hxStr hitName = imageName;
        hitName.ReplaceExtension(".hit");
        hxFile* out = hxLib::fileService->OpenFileWrite(hitName.Text(), "fs_savepath", false);
        if (out != nullptr) {
            out->WriteInt(h);
            out->WriteInt(w);
            out->Write(map, w * h);
            hxLib::fileService->CloseFile(out);
        }
    }
    return map;
}
