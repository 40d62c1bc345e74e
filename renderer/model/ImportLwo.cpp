// The LightWave object reader. The file is read whole and walked by bounded cursors: a chunk or
// sub-chunk is a cursor that fails on any read past its end, so no size from the file reaches
// past what the file holds, and every index the file gives is checked against its array.
#include "renderer/model/ImportLwo.h"

#include "baselib/Lib.h"
#include "baselib/text/Str.h"
#include "framework/files/File.h"
#include "framework/files/FileSystem.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace {

// Reads both LightWave object forms, LWO2 and the older LWOB, into one hxLwoObject. Lwo_LoadObject
// fetches the bytes and Reader::Parse checks the header; ReadChunks hands each chunk to its own
// method as a bounded Cursor, and Complete then links polygons, points, surfaces and vertex maps.
// The cursors of one parse share a ReadState, so a failed read anywhere makes later reads give 0
// until a caller notices and drops the object. Index offsets left by the latest points, polygon
// and tag chunks make chunk order matter. The older surfaces are translated into the newer form's
// fields.
constexpr uint32_t ID_FORM = LwoId("FORM");
constexpr uint32_t ID_LWO2 = LwoId("LWO2");
constexpr uint32_t ID_LWOB = LwoId("LWOB");

// The first failure wins: its position is the one reported.
struct ReadState {
    bool failed = false;
    size_t failPos = 0;
};

// A window from pos_ to end_ over the file's bytes, with pos_ never past end_. Copies and
// sub-cursors move on their own but share the failure state. Reads after a failure return 0 and
// don't advance, so a loop over a cursor must test Failed as well as AtEnd, or it would never end.
class Cursor {
public:
    Cursor(const uint8_t* data, size_t pos, size_t end, ReadState& state) : data_(data), pos_(pos), end_(end), state_(&state) {}

    size_t Pos() const { return pos_; }
    size_t Left() const { return end_ - pos_; }
    bool AtEnd() const { return pos_ >= end_; }
    bool Failed() const { return state_->failed; }

    // Tests the whole read before the first byte is touched, so a value cut off by the end is
    // never half read.
    bool Need(size_t n) {
        if (state_->failed) return false;
        if (Left() < n) {
            Fail();
            return false;
        }
        return true;
    }
    void Fail() {
        if (!state_->failed) state_->failPos = pos_;
        state_->failed = true;
    }
    void SkipAll() { pos_ = end_; }

    uint32_t U1() {
        if (!Need(1)) return 0;
        // Multi-byte values are assembled with the first byte highest, whatever the byte order of
        // the machine: bytes 01 02 give 258 in U2.
        return data_[pos_++];
    }
    uint32_t U2() {
        if (!Need(2)) return 0;
        const uint32_t v = (static_cast<uint32_t>(data_[pos_]) << 8) | data_[pos_ + 1];
        pos_ += 2;
        return v;
    }
    uint32_t U4() {
        if (!Need(4)) return 0;
        uint32_t v = 0;
        for (int i = 0; i < 4; i++) v = (v << 8) | data_[pos_ + static_cast<size_t>(i)];
        pos_ += 4;
        return v;
    }
    // The cast through 16 bits restores the sign: 0xFFFF becomes -1, where U2 gives 65535.
    int I2() { return static_cast<int16_t>(static_cast<uint16_t>(U2())); }
    // Denormals read as 0.
    float F4() {
        const uint32_t bits = U4();
        if ((bits & 0x7F800000u) == 0 && (bits & 0x007FFFFFu) != 0) return 0.0f;
        return std::bit_cast<float>(bits);
    }
    hxVec3 Vec12() {
        // Three statements keep the reads in file order, which the arguments of one constructor
        // call would not guarantee.
        const float x = F4();
        const float y = F4();
        const float z = F4();
        return hxVec3(x, y, z);
    }
    // Two bytes, or 0xFF and a 24-bit index.
    int VX() {
        if (!Need(2)) return 0;
        // The first byte tells the lengths apart: 01 02 is index 258 in two bytes, while FF 01 00
        // 00 takes four and gives 65536. The marker byte is masked off after the read.
        if (data_[pos_] != 0xFF) return static_cast<int>(U2());
        if (!Need(4)) return 0;
        return static_cast<int>(U4() & 0x00FFFFFFu);
    }
    // NUL-terminated, padded to an even length; an empty one is "no string".
    std::string S0() {
        if (state_->failed) return {};
        // The search stops at the cursor's end, so a string without a NUL is a fault and can't run
        // into the next chunk. A cursor with nothing left fails here too, so an optional string
        // has to be tested for by its caller.
        const void* nul = std::memchr(data_ + pos_, 0, Left());
        if (nul == nullptr) {
            Fail();
            return {};
        }
        const size_t len = static_cast<size_t>(static_cast<const uint8_t*>(nul) - (data_ + pos_));
        std::string s(reinterpret_cast<const char*>(data_ + pos_), len);
        size_t used = len + 1;
        // "ab" and its NUL use 3 bytes and are padded to 4; "abc" uses 4 and needs no pad. The pad
        // byte must be present, or the Need below fails.
        if (used & 1) used++;
        if (!Need(used)) return {};
        pos_ += used;
        return s;
    }
    // Takes everything left, including a pad byte that Take let into the window.
    std::vector<uint8_t> Rest() {
        std::vector<uint8_t> bytes(data_ + pos_, data_ + end_);
        pos_ = end_;
        return bytes;
    }
    // The rest as text, cut at its first NUL.
    std::string RestText() {
        const std::vector<uint8_t> bytes = Rest();
        std::string s(bytes.begin(), bytes.end());
        // Without a NUL, find gives npos and substr keeps the whole text.
        return s.substr(0, s.find('\0'));
    }

    // The next n bytes (rounded up to even) as a cursor of their own, skipped here. A pad byte the
    // enclosing block leaves out is forgiven; a size past its end is a fault.
    Cursor Take(size_t n) {
        size_t padded = n + (n & 1);
        // For n = 5 the padded size is 6. With 6 or more bytes left the window is 6 long, with
        // exactly 5 left it is 5, and with 4 left the Need below fails.
        if (padded > Left() && n <= Left()) padded = Left();
        // The empty cursor returned after a fault has nothing to read, and the shared state tells
        // the caller why.
        if (!Need(padded)) return Cursor(data_, pos_, pos_, *state_);
        Cursor sub(data_, pos_, pos_ + padded, *state_);
        pos_ += padded;
        return sub;
    }
    // A sub-chunk header (ID4, U2 size) and its body; false at the end or on a fault.
    bool NextSub(uint32_t& id, Cursor& body) {
        if (AtEnd() || state_->failed) return false;
        id = U4();
        const uint32_t size = U2();
        if (state_->failed) return false;
        body = Take(size);
        return !state_->failed;
    }

private:
    const uint8_t* data_;
    size_t pos_;
    size_t end_;
    ReadState* state_;
};

// Both readers pick the texture list by channel here. Null means a channel without a list.
std::vector<hxLwoTexture>* TextureList(hxLwoSurface& s, uint32_t channel) {
    switch (channel) {
        case LwoId("COLR"): return &s.colorTextures;
        case LwoId("DIFF"): return &s.diffuse.textures;
        case LwoId("LUMI"): return &s.luminosity.textures;
        case LwoId("SPEC"): return &s.specularity.textures;
        case LwoId("GLOS"): return &s.glossiness.textures;
        case LwoId("REFL"): return &s.reflection.textures;
        case LwoId("TRAN"): return &s.transparency.textures;
        case LwoId("RIND"): return &s.eta.textures;
        case LwoId("TRNL"): return &s.translucency.textures;
        case LwoId("BUMP"): return &s.bump.textures;
        default: return nullptr;
    }
}

// After every existing entry whose ordinal is not greater (byte-wise).
template <typename T>
void InsertByOrdinal(std::vector<T>& list, T item) {
    // upper_bound places an equal ordinal after those already there, so textures with the same
    // ordinal keep their file order. The list has to be sorted already, which holds when it is
    // filled only through this function.
    auto at = std::upper_bound(list.begin(), list.end(), item,
                               [](const T& a, const T& b) { return std::strcmp(a.ordinal.c_str(), b.ordinal.c_str()) < 0; });
    list.insert(at, std::move(item));
}

// A value and the envelope that animates it.
void ReadEnveloped(Cursor& c, float& value, int& envelope) {
    // The value comes first and the envelope index straight after it. A sub-chunk that ends after
    // the value is a fault, which fails the whole file.
    value = c.F4();
    envelope = c.VX();
}

void ReadEnveloped(Cursor& c, hxVec3& value, int& envelope) {
    value = c.Vec12();
    envelope = c.VX();
}

void ReadParam(Cursor& c, hxLwoParam& p) { ReadEnveloped(c, p.value, p.envelope); }

hxLwoPlugin ReadPlugin(Cursor& c) {
    hxLwoPlugin plugin;
    plugin.name = c.S0();
    plugin.flags = static_cast<int>(c.U2());
    // The plugin's data has no length of its own: it is what remains of the sub-chunk after the
    // name and flags.
    plugin.data = c.Rest();
    return plugin;
}

// Holds what one parse needs: the bytes, the failure state that its cursors point to, and the last
// chunk seen for the error report. The cursors keep a pointer to state_, so the reader must
// outlive them.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    hxLwoObject* Parse(uint32_t* failId, int* failPos);

private:
    bool ReadChunks(hxLwoObject& obj, uint32_t formSize, bool lwob);
    bool ReadLayer(Cursor& c, hxLwoObject& obj);
    bool ReadPoints(Cursor& c, hxLwoLayer& layer);
    bool ReadPolygons(Cursor& c, hxLwoLayer& layer);
    bool ReadPolygonVertices(Cursor& c, hxLwoLayer& layer, int count, bool shortIndexes);
    bool ReadPolygonsLwob(Cursor& c, hxLwoLayer& layer);
    bool ReadTags(Cursor& c, hxLwoObject& obj);
    bool ReadPolygonTags(Cursor& c, hxLwoObject& obj, hxLwoLayer& layer);
    bool ReadVMap(Cursor& c, hxLwoLayer& layer, bool perPolygon);
    bool ReadSurface(Cursor& c, hxLwoObject& obj);
    bool ReadBlock(Cursor& c, hxLwoSurface& surface);
    bool ReadTexture(Cursor& header, Cursor& c, uint32_t kind, hxLwoSurface& surface);
    bool ReadShader(Cursor& header, Cursor& c, hxLwoSurface& surface);
    void ReadTextureMap(Cursor& c, hxLwoTextureMap& tmap);
    bool ReadClip(Cursor& c, hxLwoObject& obj);
    bool ReadEnvelope(Cursor& c, hxLwoObject& obj);
    bool ReadSurfaceLwob(Cursor& c, hxLwoObject& obj);
    bool Complete(hxLwoObject& obj, bool lwob);

    const uint8_t* data_;
    size_t size_;
    ReadState state_;
    uint32_t lastId_ = 0;    // the last chunk header read
    size_t lastPos_ = 0;     // the position after it
};

// Returns an object the caller owns, or null. The outputs are written only on some failures: fewer
// than 12 bytes sets neither, a wrong header sets only the position, a bad chunk sets both, and a
// refusal in Complete sets only the id. A caller should give them starting values.
hxLwoObject* Reader::Parse(uint32_t* failId, int* failPos) {
    Cursor file(data_, 0, size_, state_);
    if (size_ < 12) return nullptr;
    const uint32_t form = file.U4();
    const uint32_t formSize = file.U4();
    const uint32_t type = file.U4();
    if (form != ID_FORM || (type != ID_LWO2 && type != ID_LWOB)) {
        if (failPos != nullptr) *failPos = 12;
        return nullptr;
    }
    const bool lwob = type == ID_LWOB;
    auto obj = std::make_unique<hxLwoObject>();
    // One layer exists from the start, so chunks before the first LAYR have a place to go. In the
    // newer form layerCount stays 0 until a LAYR claims that layer; the older form has no layers
    // and counts it at once.
    obj->layers.push_back(std::make_unique<hxLwoLayer>());
    obj->layerCount = lwob ? 1 : 0;
    lastId_ = 0;
    if (!ReadChunks(*obj, formSize, lwob)) {
        if (failId != nullptr) *failId = lastId_;
        // A read past an end reports where it happened. A refusal without such a read reports the
        // place just after the last chunk header.
        if (failPos != nullptr) *failPos = static_cast<int>(state_.failed ? state_.failPos : lastPos_);
        return nullptr;
    }
    if (!Complete(*obj, lwob)) {
        if (failId != nullptr) *failId = lastId_;
        return nullptr;
    }
    return obj.release();
}

// ---- chunks ----

bool Reader::ReadChunks(hxLwoObject& obj, uint32_t formSize, bool lwob) {
    Cursor file(data_, 12, size_, state_);
    for (;;) {
        // Fewer than 8 bytes can't hold a chunk header. This is also how a file ends that is
        // shorter than its form size says, so a cut-off file is refused even when the chunks it
        // does hold are good.
        if (file.Left() < 8) return false;
        // The id and position are recorded before the body is cut out, so a chunk with a bad size
        // can still be named in the report.
        lastId_ = file.U4();
        const uint32_t size = file.U4();
        lastPos_ = file.Pos();
        Cursor c = file.Take(size);
        if (state_.failed) return false;
        // Points, polygons and maps go to the latest layer. The reference stays good when
        // ReadLayer appends, because the layers are held by pointer.
        hxLwoLayer& layer = *obj.layers.back();
        bool ok = true;
        switch (lastId_) {
            case LwoId("PNTS"): ok = ReadPoints(c, layer); break;
            case LwoId("POLS"): ok = lwob ? ReadPolygonsLwob(c, layer) : ReadPolygons(c, layer); break;
            case LwoId("SRFS"):
                if (lwob) ok = ReadTags(c, obj);
                break;
            case LwoId("SURF"): ok = lwob ? ReadSurfaceLwob(c, obj) : ReadSurface(c, obj); break;
            default:
                // The older form knows only the chunks above; in it the ones below are passed over
                // like unknown ids.
                if (lwob) break;
                switch (lastId_) {
                    case LwoId("LAYR"): ok = ReadLayer(c, obj); break;
                    case LwoId("BBOX"):
                        for (float& b : layer.bbox) b = c.F4();
                        ok = !c.Failed();
                        break;
                    case LwoId("TAGS"): ok = ReadTags(c, obj); break;
                    case LwoId("PTAG"): ok = ReadPolygonTags(c, obj, layer); break;
                    case LwoId("VMAP"): ok = ReadVMap(c, layer, false); break;
                    case LwoId("VMAD"): ok = ReadVMap(c, layer, true); break;
                    case LwoId("CLIP"): ok = ReadClip(c, obj); break;
                    case LwoId("ENVL"): ok = ReadEnvelope(c, obj); break;
                    default: break;
                }
        }
        if (!ok || state_.failed) return false;
        // The form size counts from byte 8, after the FORM id and the size itself. With a form
        // size of 24 the walk ends once the position is 32. Bytes after that are not looked at.
        if (file.Pos() - 8 >= formSize) return true;
    }
}

bool Reader::ReadLayer(Cursor& c, hxLwoObject& obj) {
    // The first LAYR fills the layer made in Parse; each later one appends its own. Without the
    // test a file's first layer would stay behind as an empty extra.
    if (obj.layerCount > 0) obj.layers.push_back(std::make_unique<hxLwoLayer>());
    obj.layerCount++;
    hxLwoLayer& layer = *obj.layers.back();
    layer.index = static_cast<int>(c.U2());
    layer.flags = static_cast<int>(c.U2());
    layer.pivot = c.Vec12();
    layer.name = c.S0();
    // The parent is optional: when the chunk ends after the name, the field keeps its default.
    if (c.Left() >= 2) layer.parent = static_cast<int>(c.U2());
    return !c.Failed();
}

bool Reader::ReadPoints(Cursor& c, hxLwoLayer& layer) {
    // A point takes three 4-byte floats. A remainder shorter than 12 bytes is ignored.
    const size_t count = c.Left() / 12;
    // Polygon indexes count from the latest PNTS chunk. If 8 points are already in the layer, the
    // offset becomes 8 and a polygon's index 0 means point 8.
    layer.pointOffset = static_cast<int>(layer.points.size());
    layer.points.resize(layer.points.size() + count);
    for (size_t i = 0; i < count; i++) layer.points[static_cast<size_t>(layer.pointOffset) + i].position = c.Vec12();
    return !c.Failed();
}

// Point indexes past the layer's points refuse the chunk: nothing later indexes past them.
bool Reader::ReadPolygonVertices(Cursor& c, hxLwoLayer& layer, int count, bool shortIndexes) {
    for (int k = 0; k < count; k++) {
        const uint32_t index = shortIndexes ? c.U2() : static_cast<uint32_t>(c.VX());
        const size_t point = static_cast<size_t>(index) + static_cast<size_t>(layer.pointOffset);
        // Tested before the index is used: a failed read gives 0, which would otherwise pass as
        // the first point of the chunk.
        if (c.Failed()) return false;
        if (point >= layer.points.size()) {
            c.Fail();
            return false;
        }
        hxLwoPolygonVertex v;
        v.pointIndex = static_cast<int>(point);
        // Corners of the layer's polygons lie in one flat array; a polygon knows its own through
        // firstVertex and vertexCount.
        layer.polygonVertices.push_back(std::move(v));
    }
    return true;
}

bool Reader::ReadPolygons(Cursor& c, hxLwoLayer& layer) {
    // An empty chunk is accepted and leaves the offsets of the previous one in force.
    if (c.AtEnd()) return true;
    const uint32_t type = c.U4();
    // PTAG indexes count from here, so tags that follow this chunk apply to its polygons and not
    // to earlier ones.
    layer.polygonOffset = static_cast<int>(layer.polygons.size());
    layer.vertexOffset = static_cast<int>(layer.polygonVertices.size());
    while (!c.AtEnd() && !c.Failed()) {
        const uint32_t word = c.U2();
        hxLwoPolygon polygon;
        // One word carries both: the upper 6 bits are flags, the lower 10 the vertex count. 0x0804
        // gives flags 0x0800 and 4 vertices, and a polygon has at most 1023.
        polygon.flags = static_cast<int>(word & 0xFC00u);
        polygon.vertexCount = static_cast<int>(word & 0x3FFu);
        polygon.type = type;
        // Must be taken before the corners are read, while the array's size is still the index of
        // the first one.
        polygon.firstVertex = static_cast<int>(layer.polygonVertices.size());
        if (!ReadPolygonVertices(c, layer, polygon.vertexCount, false)) return false;
        layer.polygons.push_back(polygon);
    }
    return !c.Failed();
}

bool Reader::ReadPolygonsLwob(Cursor& c, hxLwoLayer& layer) {
    layer.polygonOffset = static_cast<int>(layer.polygons.size());
    layer.vertexOffset = static_cast<int>(layer.polygonVertices.size());
    while (!c.AtEnd() && !c.Failed()) {
        hxLwoPolygon polygon;
        polygon.vertexCount = static_cast<int>(c.U2());
        polygon.type = LwoId("FACE");
        polygon.firstVertex = static_cast<int>(layer.polygonVertices.size());
        // The older form writes its point indexes as plain 2-byte numbers, so 0xFF in the first
        // byte has no special meaning here.
        if (!ReadPolygonVertices(c, layer, polygon.vertexCount, true)) return false;
        const int s = c.I2();
        // The surface number counts from 1 and its sign marks detail polygons: both 3 and -3 give
        // tag 2. Complete checks the result against the tag list.
        polygon.surfaceTag = std::abs(s) - 1;
        // The detail polygons follow as ordinary ones; only their count goes.
        if (s < 0) c.I2();
        layer.polygons.push_back(polygon);
    }
    return !c.Failed();
}

bool Reader::ReadTags(Cursor& c, hxLwoObject& obj) {
    // Tag numbers in a PTAG chunk count from the latest TAGS chunk: with 4 tags already read, its
    // tag 0 is tag 4 of the object.
    obj.tagOffset = static_cast<int>(obj.tags.size());
    while (!c.AtEnd() && !c.Failed()) obj.tags.push_back(c.S0());
    return !c.Failed();
}

bool Reader::ReadPolygonTags(Cursor& c, hxLwoObject& obj, hxLwoLayer& layer) {
    const uint32_t type = c.U4();
    // Other kinds of polygon tag are skipped as a whole and are no fault.
    if (type != LwoId("SURF") && type != LwoId("PART") && type != LwoId("SMGP")) {
        c.SkipAll();
        return !c.Failed();
    }
    while (!c.AtEnd() && !c.Failed()) {
        const size_t polygon = static_cast<size_t>(c.VX()) + static_cast<size_t>(layer.polygonOffset);
        // The tag isn't checked here, since only Complete has the full list. The polygon is
        // checked at once, as it is indexed just below. When a polygon is named twice, the later
        // entry wins.
        const int tag = c.VX() + obj.tagOffset;
        if (c.Failed()) return false;
        if (polygon >= layer.polygons.size()) {
            c.Fail();
            return false;
        }
        hxLwoPolygon& p = layer.polygons[polygon];
        if (type == LwoId("SURF")) {
            p.surfaceTag = tag;
        } else if (type == LwoId("PART")) {
            p.part = tag;
        } else {
            p.smoothingGroup = tag;
        }
    }
    return !c.Failed();
}

// Entries name points and polygons already read; one past them refuses the map.
bool Reader::ReadVMap(Cursor& c, hxLwoLayer& layer, bool perPolygon) {
    hxLwoVMap map;
    map.perPolygon = perPolygon;
    map.type = c.U4();
    map.dimension = static_cast<int>(c.U2());
    map.name = c.S0();
    while (!c.AtEnd() && !c.Failed()) {
        const int point = c.VX();
        const int polygon = perPolygon ? c.VX() : 0;
        if (c.Failed()) return false;
        // Complete uses these indexes without testing them again, so the check here is what keeps
        // them inside the arrays. It also means that the points and polygons must come before
        // their maps.
        if (static_cast<size_t>(point) >= layer.points.size() || (perPolygon && static_cast<size_t>(polygon) >= layer.polygons.size())) {
            c.Fail();
            return false;
        }
        map.pointIndexes.push_back(point);
        if (perPolygon) map.polygonIndexes.push_back(polygon);
        // A dimension of 0 adds no values; the entry then only marks its point.
        for (int k = 0; k < map.dimension; k++) map.values.push_back(c.F4());
    }
    if (c.Failed()) return false;
    layer.vmaps.push_back(std::move(map));
    return true;
}

// ---- LWO2 surfaces ----

bool Reader::ReadSurface(Cursor& c, hxLwoObject& obj) {
    auto surface = std::make_unique<hxLwoSurface>();
    hxLwoSurface& s = *surface;
    s.name = c.S0();
    s.sourceName = c.S0();
    uint32_t id = 0;
    // An empty placeholder, as Cursor has no default constructor. NextSub replaces it before the
    // first use.
    Cursor sub(data_, 0, 0, state_);
    while (c.NextSub(id, sub)) {
        switch (id) {
            case LwoId("COLR"):
                ReadEnveloped(sub, s.color, s.colorEnvelope);
                break;
            case LwoId("DIFF"): ReadParam(sub, s.diffuse); break;
            case LwoId("LUMI"): ReadParam(sub, s.luminosity); break;
            case LwoId("SPEC"): ReadParam(sub, s.specularity); break;
            case LwoId("GLOS"): ReadParam(sub, s.glossiness); break;
            case LwoId("REFL"): ReadParam(sub, s.reflection); break;
            case LwoId("TRAN"): ReadParam(sub, s.transparency); break;
            case LwoId("RIND"): ReadParam(sub, s.eta); break;
            case LwoId("TRNL"): ReadParam(sub, s.translucency); break;
            case LwoId("BUMP"): ReadParam(sub, s.bump); break;
            case LwoId("CLRH"): ReadParam(sub, s.colorHighlights); break;
            case LwoId("CLRF"): ReadParam(sub, s.colorFilter); break;
            case LwoId("ADTR"): ReadParam(sub, s.additive); break;
            case LwoId("SHRP"): ReadParam(sub, s.diffuseSharpness); break;
            case LwoId("GVAL"): ReadParam(sub, s.glow); break;
            case LwoId("RFOP"): s.reflectionOptions = static_cast<int>(sub.U2()); break;
            case LwoId("TROP"): s.transparencyOptions = static_cast<int>(sub.U2()); break;
            case LwoId("RIMG"): s.reflectionImage = sub.VX(); break;
            case LwoId("TIMG"): s.transparencyImage = sub.VX(); break;
            case LwoId("RSAN"): s.reflectionSeamAngle = sub.F4(); break;
            case LwoId("SMAN"): s.smoothingAngle = sub.F4(); break;
            case LwoId("SIDE"): s.sidedness = static_cast<int>(sub.U2()); break;
            case LwoId("ALPH"):
                s.alphaMode = static_cast<int>(sub.U2());
                s.alpha = sub.F4();
                break;
            case LwoId("AVAL"): s.alpha = sub.F4(); break;
            case LwoId("LINE"): {
                s.line = true;
                // The length is taken once, before the reads, because they shrink Left. Flags need
                // 2 bytes, the size 4 more and the envelope 2 more: 2 bytes give flags alone, 6
                // add the size and 8 add the envelope.
                const size_t size = sub.Left();
                if (size > 1) s.lineFlags = static_cast<int>(sub.U2());
                if (size > 5) s.lineSize = sub.F4();
                if (size > 7) s.lineSizeEnvelope = sub.VX();
                break;
            }
            case LwoId("BLOK"):
                if (!ReadBlock(sub, s)) return false;
                break;
            default: break;
        }
        // The sub-cursor shares the failure state with c, so a value cut short in any case above
        // drops the surface and the file.
        if (sub.Failed()) return false;
    }
    if (c.Failed()) return false;
    obj.surfaces.push_back(std::move(surface));
    return true;
}

bool Reader::ReadBlock(Cursor& c, hxLwoSurface& surface) {
    uint32_t kind = 0;
    Cursor header(data_, 0, 0, state_);
    // The first sub-chunk names the kind of block and holds its header; what follows in c are the
    // block's attributes. An empty block is accepted and adds nothing.
    if (!c.NextSub(kind, header)) return !c.Failed();
    if (kind == LwoId("IMAP") || kind == LwoId("PROC") || kind == LwoId("GRAD")) return ReadTexture(header, c, kind, surface);
    if (kind == LwoId("SHDR")) return ReadShader(header, c, surface);
    // Marks an unknown block as read. The surface's own cursor is already past it, so the next
    // sub-chunk isn't affected.
    c.SkipAll();
    return true;
}

bool Reader::ReadTexture(Cursor& header, Cursor& c, uint32_t kind, hxLwoSurface& surface) {
    hxLwoTexture t;
    t.type = kind;
    t.ordinal = header.S0();
    uint32_t id = 0;
    Cursor sub(data_, 0, 0, state_);
    // The header's settings apply to each kind of texture. The second loop reads the body, where
    // the same id can mean something else: AXIS here sets axis, but in the body it sets imageAxis
    // or procAxis.
    while (header.NextSub(id, sub)) {
        switch (id) {
            case LwoId("CHAN"): t.channel = sub.U4(); break;
            case LwoId("ENAB"): t.enabled = static_cast<int>(sub.U2()); break;
            case LwoId("NEGA"): t.negative = static_cast<int>(sub.U2()); break;
            case LwoId("OPAC"):
                t.opacityType = static_cast<int>(sub.U2());
                ReadEnveloped(sub, t.opacity, t.opacityEnvelope);
                break;
            case LwoId("AXIS"): t.axis = static_cast<int>(sub.U2()); break;
            default: break;
        }
    }
    while (c.NextSub(id, sub)) {
        // Handled before the kinds are told apart, because the mapping can occur in each of them.
        if (id == LwoId("TMAP")) {
            ReadTextureMap(sub, t.tmap);
            continue;
        }
        if (kind == LwoId("IMAP")) {
            switch (id) {
                case LwoId("PROJ"): t.projection = static_cast<int>(sub.U2()); break;
                case LwoId("VMAP"): t.uvMapName = sub.S0(); break;
                case LwoId("AXIS"): t.imageAxis = static_cast<int>(sub.U2()); break;
                case LwoId("IMAG"): t.clipIndex = sub.VX(); break;
                case LwoId("WRAP"):
                    t.wrapWidthType = static_cast<int>(sub.U2());
                    t.wrapHeightType = static_cast<int>(sub.U2());
                    break;
                case LwoId("WRPW"):
                    ReadEnveloped(sub, t.wrapWidth, t.wrapWidthEnvelope);
                    break;
                case LwoId("WRPH"):
                    ReadEnveloped(sub, t.wrapHeight, t.wrapHeightEnvelope);
                    break;
                case LwoId("AAST"):
                    t.antialiasFlags = static_cast<int>(sub.U2());
                    t.antialiasStrength = sub.F4();
                    break;
                case LwoId("PIXB"): t.pixelBlending = static_cast<int>(sub.U2()); break;
                case LwoId("STCK"):
                    ReadEnveloped(sub, t.sticky, t.stickyEnvelope);
                    break;
                case LwoId("TAMP"):
                    ReadEnveloped(sub, t.amplitude, t.amplitudeEnvelope);
                    break;
                default: break;
            }
        } else if (kind == LwoId("PROC")) {
            switch (id) {
                case LwoId("AXIS"): t.procAxis = static_cast<int>(sub.U2()); break;
                case LwoId("VALU"): {
                    // One to three floats may be present: 4 bytes fill only the first value, 8 the
                    // second too and 12 all three. Values not in the file keep their defaults.
                    const size_t size = sub.Left();
                    t.procValue[0] = sub.F4();
                    if (size > 7) t.procValue[1] = sub.F4();
                    if (size > 11) t.procValue[2] = sub.F4();
                    break;
                }
                case LwoId("FUNC"):
                    t.procName = sub.S0();
                    // The procedural's data follows its name directly, so the name must be read
                    // first and the rest taken whole.
                    t.procData = sub.Rest();
                    break;
                default: break;
            }
        } else {
            switch (id) {
                case LwoId("PNAM"): t.paramName = sub.S0(); break;
                case LwoId("INAM"): t.itemName = sub.S0(); break;
                case LwoId("GRST"): t.rangeStart = sub.F4(); break;
                case LwoId("GREN"): t.rangeEnd = sub.F4(); break;
                case LwoId("GRPT"): t.repeat = static_cast<int>(sub.U2()); break;
                case LwoId("FKEY"): {
                    const size_t count = sub.Left() / 28;
                    for (size_t i = 0; i < count; i++) {
                        hxLwoGradientKey key;
                        key.value = sub.F4();
                        for (float& f : key.rgba) f = sub.F4();
                        t.keys.push_back(key);
                    }
                    break;
                }
                case LwoId("IKEY"): {
                    // Each entry is a 2-byte code, so 6 bytes give 3 entries.
                    const size_t count = sub.Left() / 2;
                    for (size_t i = 0; i < count; i++) t.interpolations.push_back(static_cast<uint16_t>(sub.U2()));
                    break;
                }
                default: break;
            }
        }
    }
    if (c.Failed()) return false;
    // A texture on none of the ten channels is dropped.
    if (std::vector<hxLwoTexture>* list = TextureList(surface, t.channel)) InsertByOrdinal(*list, std::move(t));
    return true;
}

// Returns nothing: a fault in here is seen by the caller through the shared failure state.
void Reader::ReadTextureMap(Cursor& c, hxLwoTextureMap& tmap) {
    uint32_t id = 0;
    Cursor sub(data_, 0, 0, state_);
    while (c.NextSub(id, sub)) {
        switch (id) {
            case LwoId("CNTR"):
                ReadEnveloped(sub, tmap.center, tmap.centerEnvelope);
                break;
            case LwoId("SIZE"):
                ReadEnveloped(sub, tmap.size, tmap.sizeEnvelope);
                break;
            case LwoId("ROTA"):
                ReadEnveloped(sub, tmap.rotation, tmap.rotationEnvelope);
                break;
            case LwoId("FALL"):
                tmap.falloffType = static_cast<int>(sub.U2());
                ReadEnveloped(sub, tmap.falloff, tmap.falloffEnvelope);
                break;
            case LwoId("OREF"): tmap.referenceObject = sub.S0(); break;
            case LwoId("CSYS"): tmap.coordinateSystem = static_cast<int>(sub.U2()); break;
            default: break;
        }
    }
}

bool Reader::ReadShader(Cursor& header, Cursor& c, hxLwoSurface& surface) {
    hxLwoPlugin shader;
    shader.ordinal = header.S0();
    uint32_t id = 0;
    Cursor sub(data_, 0, 0, state_);
    while (header.NextSub(id, sub)) {
        // Only the first ENAB in the header counts; the rest of the header is left unread.
        if (id == LwoId("ENAB")) {
            shader.flags = static_cast<int>(sub.U2());
            break;
        }
    }
    while (c.NextSub(id, sub)) {
        if (id == LwoId("FUNC")) {
            shader.name = sub.S0();
            shader.data = sub.Rest();
        }
    }
    // Catches a fault in the header as well as in the body, since both cursors share one state.
    // The shader is added only after that test.
    if (c.Failed()) return false;
    InsertByOrdinal(surface.shaders, std::move(shader));
    return true;
}

// ---- clips and envelopes ----

bool Reader::ReadClip(Cursor& c, hxLwoObject& obj) {
    auto clip = std::make_unique<hxLwoClip>();
    clip->index = c.U4();
    uint32_t id = 0;
    Cursor sub(data_, 0, 0, state_);
    // The first sub-chunk says what kind of clip this is and where its images come from. The loop
    // further down reads the adjustments that may follow it, so the two must stay in this order.
    if (c.NextSub(id, sub)) {
        // The type is kept even for a kind the switch doesn't read, so a user of the clip can
        // still tell what it was.
        clip->type = id;
        switch (id) {
            case LwoId("STIL"): clip->name = sub.S0(); break;
            case LwoId("ISEQ"):
                clip->digits = static_cast<int>(sub.U1());
                clip->sequenceFlags = static_cast<int>(sub.U1());
                clip->sequenceOffset = sub.I2();
                clip->start = sub.I2();
                clip->end = sub.I2();
                clip->prefix = sub.S0();
                clip->suffix = sub.S0();
                break;
            case LwoId("ANIM"):
                clip->name = sub.S0();
                clip->serverName = sub.S0();
                clip->serverData = sub.Rest();
                break;
            case LwoId("XREF"):
                clip->referenceIndex = sub.U4();
                clip->name = sub.S0();
                break;
            case LwoId("STCC"):
                clip->low = sub.I2();
                clip->high = sub.I2();
                clip->name = sub.S0();
                break;
            default: break;
        }
    }
    while (c.NextSub(id, sub)) {
        switch (id) {
            case LwoId("TIME"):
                clip->startTime = sub.F4();
                clip->duration = sub.F4();
                clip->frameRate = sub.F4();
                break;
            case LwoId("CONT"):
                ReadEnveloped(sub, clip->contrast, clip->contrastEnvelope);
                break;
            case LwoId("BRIT"):
                ReadEnveloped(sub, clip->brightness, clip->brightnessEnvelope);
                break;
            case LwoId("SATR"):
                ReadEnveloped(sub, clip->saturation, clip->saturationEnvelope);
                break;
            case LwoId("HUE "):
                ReadEnveloped(sub, clip->hue, clip->hueEnvelope);
                break;
            case LwoId("GAMM"):
                ReadEnveloped(sub, clip->gamma, clip->gammaEnvelope);
                break;
            case LwoId("NEGA"): clip->negative = static_cast<int>(sub.U2()); break;
            case LwoId("IFLT"): clip->imageFilters.push_back(ReadPlugin(sub)); break;
            case LwoId("PFLT"): clip->pixelFilters.push_back(ReadPlugin(sub)); break;
            default: break;
        }
    }
    if (c.Failed()) return false;
    obj.clips.push_back(std::move(clip));
    return true;
}

bool Reader::ReadEnvelope(Cursor& c, hxLwoObject& obj) {
    auto env = std::make_unique<hxLwoEnvelope>();
    env->index = c.VX();
    // Index of the key inserted last, or -1 before the first one. It is an index and not a pointer
    // because inserting a key can move the array.
    int current = -1;
    uint32_t id = 0;
    Cursor sub(data_, 0, 0, state_);
    while (c.NextSub(id, sub)) {
        switch (id) {
            case LwoId("TYPE"): env->type = static_cast<int>(sub.U2()); break;
            case LwoId("PRE "): env->preBehavior = static_cast<int>(sub.U2()); break;
            case LwoId("POST"): env->postBehavior = static_cast<int>(sub.U2()); break;
            case LwoId("NAME"): env->name = sub.S0(); break;
            case LwoId("KEY "): {
                hxLwoKey key;
                key.time = sub.F4();
                key.value = sub.F4();
                // Keeps the keys sorted by time, with equal times in file order. If keys 0 and 2
                // are there and a key at 1 arrives, it goes between them and current becomes 1.
                auto at = std::upper_bound(env->keys.begin(), env->keys.end(), key.time,
                                           [](float t, const hxLwoKey& k) { return t < k.time; });
                current = static_cast<int>(at - env->keys.begin());
                env->keys.insert(at, key);
                break;
            }
            case LwoId("SPAN"): {
                // A SPAN describes the key read just before it, so one without a key is a fault.
                if (current < 0) {
                    sub.Fail();
                    return false;
                }
                hxLwoKey& key = env->keys[static_cast<size_t>(current)];
                const size_t size = sub.Left();
                key.shape = sub.U4();
                // After the 4-byte shape come up to four floats: a 16-byte body gives 3 values,
                // and a body with more than four has the rest ignored. Absent values stay 0.
                const size_t n = std::min<size_t>(size >= 4 ? (size - 4) / 4 : 0, 4);
                float values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
                for (size_t i = 0; i < n; i++) values[i] = sub.F4();
                if (key.shape == LwoId("TCB ")) {
                    key.tension = values[0];
                    key.continuity = values[1];
                    key.bias = values[2];
                } else if (key.shape == LwoId("BEZ2") || key.shape == LwoId("BEZI") || key.shape == LwoId("HERM")) {
                    // Stores only the values present. Shapes not named in these branches keep
                    // their id, while their values are read and dropped.
                    for (size_t i = 0; i < n; i++) key.params[i] = values[i];
                }
                break;
            }
            case LwoId("CHAN"): env->channelFilters.push_back(ReadPlugin(sub)); break;
            default: break;
        }
    }
    if (c.Failed()) return false;
    obj.envelopes.push_back(std::move(env));
    return true;
}

// ---- LWOB surfaces ----

namespace {

// The older form describes a texture by a readable name: "Planar Image Map" becomes an image
// texture with projection 0. A name without "Image Map" is taken as a procedural of that name. An
// image map with none of the five words keeps the default projection.
hxLwoTexture TextureFromTypeName(const std::string& name, uint32_t channel) {
    hxLwoTexture t;
    t.channel = channel;
    if (name.find("Image Map") != std::string::npos) {
        t.type = LwoId("IMAP");
        if (name.find("Planar") != std::string::npos) {
            t.projection = 0;
        } else if (name.find("Cylindrical") != std::string::npos) {
            t.projection = 1;
        } else if (name.find("Spherical") != std::string::npos) {
            t.projection = 2;
        } else if (name.find("Cubic") != std::string::npos) {
            t.projection = 3;
        } else if (name.find("Front") != std::string::npos) {
            t.projection = 4;
        }
        t.antialiasStrength = 1.0f;
        t.amplitude = 1.0f;
    } else {
        t.type = LwoId("PROC");
        t.procName = name;
    }
    return t;
}

// The new clip's index is the object's new clip count.
int ClipFromFileName(hxLwoObject& obj, const std::string& name) {
    auto clip = std::make_unique<hxLwoClip>();
    const size_t seq = name.find("(sequence)");
    if (seq != std::string::npos) {
        clip->type = LwoId("ISEQ");
        clip->digits = 3;
        // "walk (sequence)" gives the prefix "walk": the marker is cut off together with one blank
        // before it. The test seq > 0 comes first so that a name starting with the marker isn't
        // indexed at -1.
        clip->prefix = name.substr(0, seq > 0 && name[seq - 1] == ' ' ? seq - 1 : seq);
    } else {
        clip->type = LwoId("STIL");
        clip->name = name;
    }
    // Indexes start at 1, and the value returned after the push is the same number. With two clips
    // present the new one gets 3. Each call adds a clip, even for a file name already seen.
    clip->index = static_cast<uint32_t>(obj.clips.size() + 1);
    obj.clips.push_back(std::move(clip));
    return static_cast<int>(obj.clips.size());
}

// Replaces a constant texture velocity with three envelopes that move the centre, one for each
// axis. The centre is read at this moment, so a centre given later in the surface doesn't change
// the keys.
void AddVelocityEnvelopes(hxLwoObject& obj, hxLwoTexture& t, const hxVec3& velocity) {
    const int first = static_cast<int>(obj.envelopes.size()) + 1;
    for (int i = 0; i < 3; i++) {
        auto env = std::make_unique<hxLwoEnvelope>();
        env->index = first + i;
        env->type = 0x301 + i;
        env->name = "Position.X";
        // Overwrites the last letter, which gives Position.X, Position.Y and Position.Z in turn.
        env->name.back() = static_cast<char>('X' + i);
        env->preBehavior = 5;
        env->postBehavior = 5;
        hxLwoKey start;
        start.time = 0.0f;
        start.value = t.tmap.center[i];
        start.shape = LwoId("LINE");
        hxLwoKey end = start;
        end.time = 1.0f;
        // The second key lies one time unit after the first and 30 times the velocity further on:
        // centre 2 and velocity 0.1 give 2 at time 0 and 5 at time 1.
        end.value = t.tmap.center[i] + velocity[i] * 30.0f;
        env->keys = {start, end};
        obj.envelopes.push_back(std::move(env));
    }
    // Only the first index is stored; the Y and Z envelopes are the two that follow it.
    t.tmap.centerEnvelope = first;
}

// Maps a sub-chunk of the older form to the channel of the newer one and to its list. channel is
// written only when the id matches.
std::vector<hxLwoTexture>* LwobTextureList(hxLwoSurface& s, uint32_t id, uint32_t& channel) {
    switch (id) {
        case LwoId("CTEX"): channel = LwoId("COLR"); break;
        case LwoId("DTEX"): channel = LwoId("DIFF"); break;
        case LwoId("STEX"): channel = LwoId("SPEC"); break;
        case LwoId("RTEX"): channel = LwoId("REFL"); break;
        case LwoId("TTEX"): channel = LwoId("TRAN"); break;
        case LwoId("LTEX"): channel = LwoId("LUMI"); break;
        case LwoId("BTEX"): channel = LwoId("BUMP"); break;
        default: return nullptr;
    }
    return TextureList(s, channel);
}

}  // namespace

// Sub-chunks that act on the current texture (or shader) before there is one are skipped.
bool Reader::ReadSurfaceLwob(Cursor& c, hxLwoObject& obj) {
    auto surface = std::make_unique<hxLwoSurface>();
    hxLwoSurface& s = *surface;
    s.name = c.S0();
    std::vector<hxLwoTexture>* list = nullptr;
    hxLwoPlugin* shader = nullptr;
    uint32_t id = 0;
    Cursor sub(data_, 0, 0, state_);
    while (c.NextSub(id, sub)) {
        // Looked up afresh for each sub-chunk, because adding a texture can move the elements of
        // the list. The list is never empty here: it is set only after a texture has been pushed
        // into it.
        hxLwoTexture* t = list != nullptr ? &list->back() : nullptr;
        uint32_t channel = 0;
        // A texture sub-chunk opens a new current texture, and the T-sub-chunks after it fill that
        // one until the next opens. Textures are appended in file order, as there are no ordinals
        // to sort by.
        if (std::vector<hxLwoTexture>* to = LwobTextureList(s, id, channel)) {
            to->push_back(TextureFromTypeName(sub.RestText(), channel));
            list = to;
            continue;
        }
        switch (id) {
            case LwoId("COLR"):
                // Colour parts are single bytes here: 255 becomes 1.0 and 51 becomes 0.2.
                for (int k = 0; k < 3; k++) s.color[k] = static_cast<float>(sub.U1()) / 255.0f;
                break;
            case LwoId("FLAG"): {
                const uint32_t flags = sub.U2();
                // Angles are in radians, as Complete compares them with the result of acos; this
                // one is about 89.5 degrees. An SMAN later in the surface replaces it.
                if (flags & 0x4) s.smoothingAngle = 1.56207f;
                if (flags & 0x8) s.colorHighlights.value = 1.0f;
                if (flags & 0x10) s.colorFilter.value = 1.0f;
                if (flags & 0x80) s.diffuseSharpness.value = 0.5f;
                if (flags & 0x100) s.sidedness = 3;
                if (flags & 0x200) s.additive.value = 1.0f;
                break;
            }
            // These integer forms count in 256ths, so 128 is stored as 0.5 and 256 as 1.0. VLUM,
            // VDIF and VSPC give the same fields as floats; whichever comes later in the file
            // wins.
            case LwoId("LUMI"): s.luminosity.value = static_cast<float>(sub.I2()) / 256.0f; break;
            case LwoId("DIFF"): s.diffuse.value = static_cast<float>(sub.I2()) / 256.0f; break;
            case LwoId("SPEC"): s.specularity.value = static_cast<float>(sub.I2()) / 256.0f; break;
            case LwoId("REFL"): s.reflection.value = static_cast<float>(sub.I2()) / 256.0f; break;
            case LwoId("TRAN"): s.transparency.value = static_cast<float>(sub.I2()) / 256.0f; break;
            case LwoId("VLUM"): s.luminosity.value = sub.F4(); break;
            case LwoId("VDIF"): s.diffuse.value = sub.F4(); break;
            case LwoId("VSPC"): s.specularity.value = sub.F4(); break;
            case LwoId("GLOS"): s.glossiness.value = std::log(static_cast<float>(sub.U2())) * 0.0480899f; break;
            case LwoId("RFLT"): s.reflectionOptions = static_cast<int>(sub.U2()); break;
            case LwoId("RIMG"):
                s.reflectionImage = ClipFromFileName(obj, sub.S0());
                s.reflectionOptions = 3;
                break;
            case LwoId("RSAN"): s.reflectionSeamAngle = sub.F4(); break;
            case LwoId("RIND"): s.eta.value = sub.F4(); break;
            case LwoId("SMAN"): s.smoothingAngle = sub.F4(); break;
            case LwoId("SHDR"): {
                hxLwoPlugin plugin;
                plugin.name = sub.RestText();
                s.shaders.push_back(std::move(plugin));
                // Renewed with each shader, as the push can move the earlier ones. SDAT then fills
                // the latest.
                shader = &s.shaders.back();
                break;
            }
            case LwoId("SDAT"):
                if (shader != nullptr) shader->data = sub.Rest();
                break;
            default:
                if (t == nullptr) break;
                switch (id) {
                    case LwoId("TFLG"): {
                        const uint32_t flags = sub.U2();
                        int axis = -1;
                        for (int k = 0; k < 3; k++) {
                            // The highest of the three axis bits wins: flags 0x5 select axis 2.
                            // With none of them set the axis fields keep what they had.
                            if (flags & (1u << k)) axis = k;
                        }
                        if (axis >= 0) {
                            t->axis = axis;
                            // The axis is stored twice: in the common field and in the one that
                            // belongs to the texture's kind, the way the newer form keeps them
                            // apart.
                            if (t->type == LwoId("IMAP")) {
                                t->imageAxis = axis;
                            } else {
                                t->procAxis = axis;
                            }
                        }
                        if (flags & 0x8) t->tmap.coordinateSystem = 1;
                        if (flags & 0x10) t->negative = 1;
                        if (flags & 0x20) t->pixelBlending = 1;
                        if (flags & 0x40) {
                            t->antialiasStrength = 1.0f;
                            t->antialiasFlags = 1;
                        }
                        break;
                    }
                    case LwoId("TSIZ"): t->tmap.size = sub.Vec12(); break;
                    case LwoId("TCTR"): t->tmap.center = sub.Vec12(); break;
                    case LwoId("TFAL"): t->tmap.falloff = sub.Vec12(); break;
                    case LwoId("TVEL"): {
                        const hxVec3 velocity = sub.Vec12();
                        // The test keeps envelopes from being built from a velocity that was cut
                        // short and so partly reads as 0.
                        if (!sub.Failed()) AddVelocityEnvelopes(obj, *t, velocity);
                        break;
                    }
                    case LwoId("TCLR"):
                        // Only a procedural has these values; for an image map the bytes stay
                        // unread, which does no harm in a bounded cursor.
                        if (t->type == LwoId("PROC")) {
                            for (float& v : t->procValue) v = static_cast<float>(sub.U1()) / 255.0f;
                        }
                        break;
                    case LwoId("TVAL"): t->procValue[0] = static_cast<float>(sub.I2()) / 256.0f; break;
                    case LwoId("TAMP"):
                        if (t->type == LwoId("IMAP")) t->amplitude = sub.F4();
                        break;
                    case LwoId("TFP0"):
                        if (t->type == LwoId("IMAP")) t->wrapWidth = sub.F4();
                        break;
                    case LwoId("TFP1"):
                        if (t->type == LwoId("IMAP")) t->wrapHeight = sub.F4();
                        break;
                    case LwoId("TIMG"): t->clipIndex = ClipFromFileName(obj, sub.S0()); break;
                    case LwoId("TAAS"):
                        t->antialiasStrength = sub.F4();
                        t->antialiasFlags = 1;
                        break;
                    case LwoId("TOPC"): t->opacity = sub.F4(); break;
                    case LwoId("TREF"): t->tmap.referenceObject = sub.RestText(); break;
                    default: break;
                }
        }
        if (sub.Failed()) return false;
    }
    if (c.Failed()) return false;
    obj.surfaces.push_back(std::move(surface));
    return true;
}

// ---- completion ----

namespace {

hxVec3 Cross(const hxVec3& a, const hxVec3& b) { return hxVec3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x); }

void NormaliseIfLong(hxVec3& v) {
    // A zero vector is left as it is, so a polygon without area keeps a zero normal instead of one
    // divided by 0.
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (length > 0.0f) v = v * (1.0f / length);
}

// Expects unit vectors. Rounding can push their dot product slightly past 1 or -1, where acos
// gives NaN, so both ends are answered directly.
float AngleBetween(const hxVec3& a, const hxVec3& b) {
    const float dot = a.x * b.x + a.y * b.y + a.z * b.z;
    if (dot <= -1.0f) return 3.14159265358979323846f;
    if (dot >= 1.0f) return 0.0f;
    return std::acos(dot);
}

std::unique_ptr<hxLwoSurface> DefaultSurface(const std::string& name) {
    auto s = std::make_unique<hxLwoSurface>();
    s->name = name;
    return s;
}

}  // namespace

// Runs once the chunks have all been read, since they may name things that come later in the file,
// such as a surface. The steps build on each other: polygon normals, then the polygons at each
// point, then surfaces, then corner normals, which need all three. False means a polygon has a
// surface tag outside the tag list.
bool Reader::Complete(hxLwoObject& obj, bool lwob) {
    if (!lwob && obj.layerCount == 0) obj.layerCount = 1;
    for (auto& layerPtr : obj.layers) {
        hxLwoLayer& layer = *layerPtr;
        // The box is worked out only if the file gave none, which shows as six zeros. A layer
        // without points keeps them.
        if (!layer.points.empty() && std::all_of(std::begin(layer.bbox), std::end(layer.bbox), [](float b) { return b == 0.0f; })) {
            for (int k = 0; k < 3; k++) {
                // Starting values beyond ordinary coordinates, with minimum and maximum swapped,
                // so the first point replaces both ends.
                layer.bbox[k] = 1e20f;
                layer.bbox[k + 3] = -1e20f;
            }
            for (const hxLwoPoint& p : layer.points) {
                for (int k = 0; k < 3; k++) {
                    layer.bbox[k] = std::min(layer.bbox[k], p.position[k]);
                    layer.bbox[k + 3] = std::max(layer.bbox[k + 3], p.position[k]);
                }
            }
        }
        for (size_t i = 0; i < layer.polygons.size(); i++) {
            hxLwoPolygon& polygon = layer.polygons[i];
            // Points and lines have no plane. They keep the default normal, and the corner at
            // index 1 isn't read for them.
            if (polygon.vertexCount < 3) continue;
            const hxLwoPolygonVertex* v = &layer.polygonVertices[static_cast<size_t>(polygon.firstVertex)];
            const hxVec3& p0 = layer.points[static_cast<size_t>(v[0].pointIndex)].position;
            const hxVec3& p1 = layer.points[static_cast<size_t>(v[1].pointIndex)].position;
            const hxVec3& pn = layer.points[static_cast<size_t>(v[polygon.vertexCount - 1].pointIndex)].position;
            // Uses the first, second and last corner: (0,0,0), (1,0,0) and (0,1,0) give (0,0,1).
            // Corner order therefore decides which side the normal faces.
            polygon.normal = Cross(p1 - p0, pn - p0);
            NormaliseIfLong(polygon.normal);
        }
        // Each polygon once per point it uses, in polygon order.
        for (size_t i = 0; i < layer.polygons.size(); i++) {
            const hxLwoPolygon& polygon = layer.polygons[i];
            for (int k = 0; k < polygon.vertexCount; k++) {
                std::vector<int>& refs =
                    layer.points[static_cast<size_t>(layer.polygonVertices[static_cast<size_t>(polygon.firstVertex + k)].pointIndex)].polygonRefs;
                // Comparing with the last entry is enough to avoid duplicates, because the
                // polygons are visited in rising order.
                if (refs.empty() || refs.back() != static_cast<int>(i)) refs.push_back(static_cast<int>(i));
            }
        }
        if (!obj.tags.empty()) {
            // Surfaces are matched to tags by name, and the first surface with the name wins. The
            // plain pointers stay valid when surfaces are added below, as the object owns each
            // surface through a unique_ptr.
            std::vector<const hxLwoSurface*> tagSurfaces(obj.tags.size(), nullptr);
            for (size_t t = 0; t < obj.tags.size(); t++) {
                for (const auto& s : obj.surfaces) {
                    if (s->name == obj.tags[t]) {
                        tagSurfaces[t] = s.get();
                        break;
                    }
                }
            }
            for (const hxLwoPolygon& polygon : layer.polygons) {
                // Checked for each polygon before the tag is used as an index further down. This
                // is the only check on surface tags, in either form.
                if (polygon.surfaceTag < 0 || polygon.surfaceTag >= static_cast<int>(obj.tags.size())) return false;
            }
            for (size_t t = 0; t < obj.tags.size(); t++) {
                if (tagSurfaces[t] != nullptr) continue;
                // A tag without a surface gets one with default settings, so each polygon ends up
                // with a surface to point to. Later layers find it by name and don't add another.
                obj.surfaces.push_back(DefaultSurface(obj.tags[t]));
                tagSurfaces[t] = obj.surfaces.back().get();
            }
            for (hxLwoPolygon& polygon : layer.polygons) polygon.surface = tagSurfaces[static_cast<size_t>(polygon.surfaceTag)];
        }
        for (size_t i = 0; i < layer.polygons.size(); i++) {
            const hxLwoPolygon& polygon = layer.polygons[i];
            // With no tags there are no surfaces, and the corners simply take the polygon's
            // normal.
            const bool smooth = polygon.surface != nullptr && polygon.surface->smoothingAngle > 0.0f;
            for (int k = 0; k < polygon.vertexCount; k++) {
                hxLwoPolygonVertex& v = layer.polygonVertices[static_cast<size_t>(polygon.firstVertex + k)];
                v.normal = polygon.normal;
                if (!smooth) continue;
                for (int j : layer.points[static_cast<size_t>(v.pointIndex)].polygonRefs) {
                    if (j == static_cast<int>(i)) continue;
                    const hxLwoPolygon& other = layer.polygons[static_cast<size_t>(j)];
                    if (other.smoothingGroup != polygon.smoothingGroup) continue;
                    // Adds the normals of polygons that share the point, belong to the same
                    // smoothing group and lie within the angle. For (0,0,1) and (1,0,0) the angle
                    // is 1.5708: a limit of 1.6 blends them to about (0.707, 0, 0.707), while
                    // 1.56207 keeps the edge hard. The limit is that of this polygon's own
                    // surface, so the two sides of an edge can differ.
                    if (AngleBetween(polygon.normal, other.normal) <= polygon.surface->smoothingAngle) v.normal += other.normal;
                }
                NormaliseIfLong(v.normal);
            }
        }
        if (lwob) continue;
        for (size_t m = 0; m < layer.vmaps.size(); m++) {
            const hxLwoVMap& map = layer.vmaps[m];
            for (int e = 0; e < map.EntryCount(); e++) {
                const int point = map.pointIndexes[static_cast<size_t>(e)];
                if (!map.perPolygon) {
                    // The reference is a pair of map and entry, so a point finds its values
                    // without a search.
                    layer.points[static_cast<size_t>(point)].vmapRefs.push_back({static_cast<int>(m), e});
                    continue;
                }
                const hxLwoPolygon& polygon = layer.polygons[static_cast<size_t>(map.polygonIndexes[static_cast<size_t>(e)])];
                for (int k = 0; k < polygon.vertexCount; k++) {
                    hxLwoPolygonVertex& v = layer.polygonVertices[static_cast<size_t>(polygon.firstVertex + k)];
                    // An entry that names a polygon goes to the corner with that point, and only
                    // to the first if the point occurs twice. If the polygon doesn't use the
                    // point, the entry is left without a reference.
                    if (v.pointIndex == point) {
                        v.vmadRefs.push_back({static_cast<int>(m), e});
                        break;
                    }
                }
            }
        }
    }
    return true;
}

}  // namespace

// The object is the caller's, to be released with Lwo_FreeObject. The bytes are needed only during
// the call, as names and data are copied out.
hxLwoObject* Lwo_ParseBytes(const uint8_t* data, size_t size, uint32_t* failId, int* failPos) {
    Reader reader(data, size);
    return reader.Parse(failId, failPos);
}

hxLwoObject* Lwo_LoadObject(const char* fileName, uint32_t* failId, int* failPos, uint32_t* timeStamp) {
    // Set first, so that each early return leaves 0. Once a file is open the output has its time,
    // even if the parse then fails.
    if (timeStamp != nullptr) *timeStamp = 0;
    hxFileSystem* files = hxLib::fileService;
    if (files == nullptr || fileName == nullptr) return nullptr;
    bool imported = false;
    hxFile* file = files->OpenFileRead(fileName, true, nullptr);
    if (file == nullptr) {
        hxStr stripped;
        // The file wasn't found under its own name, so the import folder is tried with the
        // stripped path.
        files->StripImportPath(fileName, stripped, false);
        file = files->OpenImportFileRead(stripped.Text());
        imported = true;
    }
    if (file == nullptr) return nullptr;
    const uint32_t fileTime = file->Timestamp();
    if (timeStamp != nullptr) *timeStamp = fileTime;
    const int length = file->Length();
    std::vector<uint8_t> bytes(static_cast<size_t>(std::max(length, 0)));
    const int got = bytes.empty() ? 0 : file->Read(bytes.data(), static_cast<int>(bytes.size()));
    files->CloseFile(file);
    // A short or failed read cuts the buffer to what really arrived, so the parser never sees the
    // zeros the vector was filled with.
    bytes.resize(static_cast<size_t>(std::clamp(got, 0, static_cast<int>(bytes.size()))));
    // The older form is read only from the game's own files, not from the import folder.
    if (imported && bytes.size() >= 12 && std::memcmp(bytes.data() + 8, "LWOB", 4) == 0) return nullptr;
    hxLwoObject* obj = Lwo_ParseBytes(bytes.data(), bytes.size(), failId, failPos);
    // Only the newer form keeps the file's time.
    if (obj != nullptr && std::memcmp(bytes.data() + 8, "LWO2", 4) == 0) obj->timeStamp = fileTime;
    return obj;
}

void Lwo_FreeObject(hxLwoObject* object) { delete object; }
