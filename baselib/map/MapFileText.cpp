// The text form of map files: the version line, entity, brush, old-brush and patch blocks as
// read through the lexer front end, and the same blocks as written.
#include "baselib/Lib.h"
#include "baselib/map/MapFile.h"
#include "baselib/math/Math.h"
#include "baselib/text/BinaryLexer.h"
#include "framework/console/CVarSystem.h"
#include "framework/Common.h"
#include "framework/decl/DeclManager.h"
#include "framework/files/FileSystem.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

// Strings as the editor writes them, without escapes or joining; paths stay one name. Long
// literals carry keys and values that hold a double quote (see QuotedText).
constexpr uint32_t MAP_LEXER_FLAGS = LEXF_NO_STRING_JOINING | LEXF_NO_ESCAPES | LEXF_PATH_NAMES | LEXF_LONG_LITERALS;

// The control points of a patch must fit a signed 32-bit count, and so must the bytes of their
// storage, as in the 32-bit design.
constexpr int64_t MAX_PATCH_POINTS = INT32_MAX / static_cast<int64_t>(sizeof(hxDrawVert));

namespace {

bool DeveloperOn() { return hxLib::cvarService != nullptr && hxLib::cvarService->GetCVarBool("developer"); }

// Truncation toward zero with the out-of-range values clamped.
int TruncToInt(float f) {
    // Only NaN differs from itself. It must be caught first, because both range tests below are
    // false for it and converting it to int is undefined.
    if (!(f == f)) return 0;
    // The bound is 2^31 because INT_MAX has no exact float. 3.9 gives 3, -3.9 gives -3 and 3e9
    // gives INT_MAX.
    if (f >= 2147483648.0f) return INT_MAX;
    if (f <= -2147483648.0f) return INT_MIN;
    return static_cast<int>(f);
}

// Converting a double beyond the float range is undefined, so such values become infinity first:
// 1e39 turns into INFINITY. NaN fails both tests and stays NaN.
float DoubleToFloat(double v) {
    if (v > FLT_MAX) return INFINITY;
    if (v < -FLT_MAX) return -INFINITY;
    return static_cast<float>(v);
}

// Literals count as quoted because WriteQuoted puts a text that holds a double quote in single
// quotes.
bool IsQuoted(const hxToken& token) { return token.type == TOKEN_STRING || token.type == TOKEN_LITERAL; }

// The plane through three points: normal (p0 - p1) x (p2 - p1), cleaned of rounding noise;
// coincident or collinear points leave d at 0.
hxPlane PlaneFromPoints(const hxVec3& p0, const hxVec3& p1, const hxVec3& p2) {
    // The middle point is the corner, and the order of the points sets the facing. With p0
    // (1,0,5), p1 (0,0,5) and p2 (0,1,5) the normal is (0,0,1) and d is -5; swapping p0 and p2
    // flips both signs.
    hxVec3 normal = (p0 - p1).Cross(p2 - p1);
    const float length = normal.Normalize();
    normal.FixDegenerateNormal();
    hxPlane plane(normal, 0.0f);
    // Computed from the cleaned normal, so the plane still passes through p1 after the cleaning.
    if (length != 0.0f) plane.d = -(normal * p1);
    return plane;
}

// "Version" n on one line; without a number on that line the version is 0.
int ReadVersion(hxBinaryLexer& src) {
    if (!src.TryString("Version")) return OLD_MAP_VERSION;
    hxToken token;
    // Staying on the line keeps a bare "Version" from swallowing the first entity's brace. The
    // resulting 0 is treated like version 1 by the comparisons in the parsers.
    if (!src.ReadTokenSameLine(&token)) return 0;
    return token.type == TOKEN_NUMBER ? token.GetIntValue() : 0;
}

// A key or value as the reader gives it back: in double quotes, or in single quotes when it
// holds a double quote. A text with both quotes, or with a line break, has no faithful form;
// its double quotes become single ones and its line breaks blanks, so the file stays readable.
void WriteQuoted(hxFile* fp, const char* text) {
    const hxStr s(text);
    char quote = '"';
    hxStr body = s;
    // For example, say "hi" is written as 'say "hi"', while it's "x" holds both kinds and is
    // written as "it's 'x'".
    if (s.ContainsChar('"')) {
        if (!s.ContainsChar('\'')) {
            quote = '\'';
        } else {
            body.ReplaceChar('"', '\'');
        }
    }
    body.ReplaceChar('\n', ' ');
    body.ReplaceChar('\r', ' ');
    fp->Write(&quote, 1);
    fp->Write(body.Text(), body.Length());
    fp->Write(&quote, 1);
}

void WriteText(hxFile* fp, const char* text) { fp->Write(text, static_cast<int>(std::char_traits<char>::length(text))); }

// Key and value share one line because hxMapEntity::Parse and hxMapBrush::Parse look for the value
// on the key's line.
void WritePair(hxFile* fp, const char* indent, const hxKeyValue* kv) {
    WriteText(fp, indent);
    WriteQuoted(fp, kv->Key().Text());
    WriteText(fp, " ");
    WriteQuoted(fp, kv->Value().Text());
    WriteText(fp, "\n");
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Reading

hxMapBrush* hxMapBrush::Parse(hxBinaryLexer& src, const hxVec3& origin, bool newFormat, int version) {
    // This is the inner brace, after the type name; hxMapEntity::Parse has already consumed the
    // outer one.
    if (!src.RequireString("{")) return nullptr;

    // Until release at the end, every error return frees the brush together with the sides added
    // so far.
    std::unique_ptr<hxMapBrush> brush(new hxMapBrush);
    hxToken token;
    for (;;) {
        if (!src.ReadToken(&token)) {
            src.Error("hxMapBrush::Parse: unexpected EOF");
            return nullptr;
        }
        // Closes the inner block. The primitive's own brace is still to come and is required after
        // the loop.
        if (token == "}") break;

        // Key/value pairs come before the first side.
        while (token != "(") {
            // A closing brace also lands here once a pair has been read, so a pair must be
            // followed by a side, directly or after more pairs.
            if (!IsQuoted(token)) {
                src.Error("hxMapBrush::Parse: unexpected %s, expected ( or epair key string", token.Text());
                return nullptr;
            }
            // Copied because the next read reuses token for the value.
            hxStr key = token;
            if (!src.ReadTokenSameLine(&token) || !IsQuoted(token)) {
                src.Error("hxMapBrush::Parse: expected epair value string not found");
                return nullptr;
            }
            brush->epairs.Set(key.Text(), token.Text());
            if (!src.ReadToken(&token)) {
                src.Error("hxMapBrush::Parse: unexpected EOF");
                return nullptr;
            }
        }
        // ParseFloatArray reads the opening parenthesis itself, so it has to be put back.
        src.unreadToken(&token);

        std::unique_ptr<hxMapBrushSide> side(new hxMapBrushSide);
        if (newFormat) {
            float p[4];
            if (!src.ParseFloatArray(4, p)) {
                src.Error("hxMapBrush::Parse: unable to read brush side plane definition");
                return nullptr;
            }
            // Taken as it stands, with no origin subtracted; Write puts out the same four numbers.
            side->plane = hxPlane(p[0], p[1], p[2], p[3]);
        } else {
            hxVec3 points[3];
            for (int i = 0; i < 3; i++) {
                // The address of x stands for an array of three floats, which relies on x, y and z
                // lying next to each other.
                if (!src.ParseFloatArray(3, &points[i].x)) {
                    src.Error("hxMapBrush::Parse: unable to read brush side plane definition");
                    return nullptr;
                }
                // Makes the point relative to the entity: with origin (100,0,0), the point
                // (164,0,0) becomes (64,0,0). It must happen before the plane is built, since d
                // depends on it.
                points[i] -= origin;
            }
            side->plane = PlaneFromPoints(points[0], points[1], points[2]);
        }

        float matrix[2][3];
        if (!src.ParseFloatMatrix(2, 3, &matrix[0][0])) {
            src.Error("hxMapBrush::Parse: unable to read brush side texture matrix");
            return nullptr;
        }
        side->textureMatrix[0] = hxVec3(matrix[0][0], matrix[0][1], matrix[0][2]);
        side->textureMatrix[1] = hxVec3(matrix[1][0], matrix[1][1], matrix[1][2]);
        // Kept for GetTextureVectors, which needs it to get back to world positions.
        side->origin = origin;

        // Restricted to the same line, so a side without a material is an error instead of taking
        // the start of the next side as its name.
        if (!src.ReadTokenSameLine(&token)) {
            src.Error("hxMapBrush::Parse: unable to read brush side material");
            return nullptr;
        }
        // Version 1 files leave out the folder: base/wall becomes textures/base/wall.
        if (version <= OLD_MAP_VERSION) {
            side->material = "textures/";
            side->material.AppendString(token);
        } else {
            side->material = token;
        }
        // The null test allows a map to be read where no declaration manager is set.
        if (declManager != nullptr) declManager->FindMaterial(token.Text(), true);

        // Older versions may end the line with three flags.
        if (version < CURRENT_MAP_VERSION) {
            // The read itself is the loop's work. It stops at the end of the line, so a side with
            // fewer than three flags leaves the next side untouched.
            for (int i = 0; i < 3 && src.ReadTokenSameLine(&token); i++) {
            }
        }
        // Ownership passes to the brush only once the side is complete.
        brush->sides.Append(side.release());
    }

    // The outer brace, opened in hxMapEntity::Parse before the type name.
    if (!src.RequireString("}")) return nullptr;
    return brush.release();
}

// Sides follow directly after the single opening brace, with no type name and no key/value pairs.
hxMapBrush* hxMapBrush::ParseKT(hxBinaryLexer& src, const hxVec3& origin) {
    std::unique_ptr<hxMapBrush> brush(new hxMapBrush);
    hxToken token;
    // At the end of the file this test fails, and the plane read below then reports the error, so
    // the loop cannot run on.
    while (!src.TryString("}")) {
        std::unique_ptr<hxMapBrushSide> side(new hxMapBrushSide);
        hxVec3 points[3];
        for (int i = 0; i < 3; i++) {
            if (!src.ParseFloatArray(3, &points[i].x)) {
                src.Error("hxMapBrush::ParseKT: unable to read brush side plane definition");
                return nullptr;
            }
            points[i] -= origin;
        }
        side->plane = PlaneFromPoints(points[0], points[1], points[2]);

        if (!src.ReadTokenSameLine(&token)) {
            src.Error("hxMapBrush::ParseKT: unable to read brush side material");
            return nullptr;
        }
        // Added whatever the file's version, unlike in Parse, since this form has no version
        // parameter.
        side->material = "textures/";
        side->material.AppendString(token);

        // Shifts, rotation and scales are read and dropped: the old form always maps at 1/32.
        src.ParseInt();
        src.ParseInt();
        src.ParseInt();
        src.ParseFloat();
        src.ParseFloat();
        // At 1/32 the texture repeats every 32 units along each axis, and the zero third component
        // means no shift.
        side->textureMatrix[0] = hxVec3(0.03125f, 0.0f, 0.0f);
        side->textureMatrix[1] = hxVec3(0.0f, 0.03125f, 0.0f);
        side->origin = origin;

        for (int i = 0; i < 3 && src.ReadTokenSameLine(&token); i++) {
        }
        brush->sides.Append(side.release());
    }
    return brush.release();
}

hxMapPatch* hxMapPatch::Parse(hxBinaryLexer& src, const hxVec3& origin, bool patchDef3, int version) {
    if (!src.RequireString("{")) return nullptr;

    hxToken token;
    // This is the material name. It stays in token until the surface exists, so nothing between
    // here and its use may read into token.
    if (!src.ReadToken(&token)) {
        src.Error("hxMapPatch::Parse: unexpected EOF");
        return nullptr;
    }

    // Width and height come first, then for patchDef3 the two subdivision counts. The remaining
    // numbers are read to keep the place in the text and are not used.
    float info[7];
    if (patchDef3) {
        if (!src.ParseFloatArray(7, info)) {
            src.Error("hxMapPatch::Parse: unable to Parse patchDef3 info");
            return nullptr;
        }
    } else if (!src.ParseFloatArray(5, info)) {
        src.Error("hxMapPatch::Parse: unable to parse patchDef2 info");
        return nullptr;
    }

    // A size the surface cannot hold is this map's error, not the program's end.
    const int width = TruncToInt(info[0]);
    const int height = TruncToInt(info[1]);
    // The product is taken in 64 bits: 65536 by 65536 would wrap to 0 in 32 bits and pass the
    // test.
    if (width < 1 || height < 1 || int64_t{width} * height > MAX_PATCH_POINTS) {
        src.Error("hxMapPatch::Parse: bad size");
        return nullptr;
    }

    if (!src.RequireString("(")) {
        src.Error("hxMapPatch::Parse: bad patch vertex data");
        return nullptr;
    }
    // The points are gathered before the surface is made, so a header that promises more
    // points than the text holds costs no more memory than the text.
    std::vector<hxVec5> points;
    // Reserves at most 4096 points up front, 9 for a 3 by 3 patch; a larger patch grows the vector
    // as its points are read.
    points.reserve(static_cast<size_t>(std::min<int64_t>(int64_t{width} * height, 4096)));
    // The text groups points by column: width groups in parentheses, each with height points of
    // five numbers.
    for (int i = 0; i < width; i++) {
        if (!src.RequireString("(")) {
            src.Error("hxMapPatch::Parse: bad vertex row data");
            return nullptr;
        }
        for (int j = 0; j < height; j++) {
            float v[5];
            if (!src.ParseFloatArray(5, v)) {
                src.Error("hxMapPatch::Parse: bad vertex column data");
                return nullptr;
            }
            // The position becomes relative to the entity origin, in both patch forms; texture
            // coordinates are kept as read.
            points.emplace_back(v[0] - origin.x, v[1] - origin.y, v[2] - origin.z, v[3], v[4]);
        }
        if (!src.RequireString(")")) {
            src.Error("hxMapPatch::Parse: unable to parse patch control points");
            return nullptr;
        }
    }
    // In order, these close the list of points, the patch block and the primitive opened in
    // hxMapEntity::Parse.
    if (!src.RequireString(")") || !src.RequireString("}") || !src.RequireString("}")) {
        src.Error("hxMapPatch::Parse: unable to parse patch control points, no closure");
        return nullptr;
    }

    std::unique_ptr<hxMapPatch> patch(new hxMapPatch(width, height));
    // The size has to be set before the points are stored by index below.
    patch->SetSize(width, height);
    if (version <= OLD_MAP_VERSION) {
        patch->material = "textures/";
        patch->material.AppendString(token);
    } else {
        patch->material = token;
    }
    // A patchDef2 keeps both counts at 0 and the flag false, so it is written back as patchDef2.
    if (patchDef3) {
        patch->horizontalSubdivisions = TruncToInt(info[2]);
        patch->verticalSubdivisions = TruncToInt(info[3]);
        patch->explicitSubdivisions = true;
    }
    // Read column by column; point (i, j) lives at j * width + i.
    size_t next = 0;
    for (int i = 0; i < width; i++) {
        for (int j = 0; j < height; j++) {
            const hxVec5& p = points[next++];
            // In a patch 3 wide and 5 high, the sixth point of the text (index 5) is i = 1, j = 0
            // and goes to vertex 1.
            hxDrawVert& vert = patch->vertices[j * width + i];
            vert.position = hxVec3(p.x, p.y, p.z);
            vert.texCoords = hxVec2(p.s, p.t);
        }
    }
    return patch.release();
}

hxMapEntity* hxMapEntity::Parse(hxBinaryLexer& src, bool worldSpawn, int version) {
    hxToken token;
    if (!src.ReadToken(&token)) return nullptr;   // the end of the file
    if (token != "{") {
        src.Error("hxMapEntity::Parse: { not found, found %s", token.Text());
        return nullptr;
    }

    std::unique_ptr<hxMapEntity> mapEnt(new hxMapEntity);
    if (worldSpawn) {
        mapEnt->primitives.SetGranularity(256);
        mapEnt->primitives.Resize(1024);
    }

    // Filled in when an "origin" pair is met, so the pair has to come before the primitives it
    // applies to; those read earlier use zero.
    hxVec3 origin(0.0f, 0.0f, 0.0f);
    // Set from the classname read, not from the worldSpawn argument, which concerns just the size
    // of the list.
    bool worldEnt = false;
    for (;;) {
        if (!src.ReadToken(&token)) {
            src.Error("hxMapEntity::Parse: EOF without closing brace");
            return nullptr;
        }
        if (token == "}") break;

        if (token == "{") {
            if (!src.ReadToken(&token)) {
                src.Error("hxMapEntity::Parse: unexpected EOF");
                return nullptr;
            }
            // The world's primitives stay in world positions even if it has an "origin" pair.
            // Clearing here, not at the pair, works in whichever order the two keys come.
            if (worldEnt) origin.Zero();

            hxMapPrimitive* primitive;
            if (token.CompareNoCaseLimited("brush", 5) == 0) {
                // Just these two names carry four-number planes; another name that begins with
                // "brush" is read as three points per side.
                const bool fourNumbers = token.CompareNoCase("brushDef2") == 0 || token.CompareNoCase("brushDef3") == 0;
                primitive = hxMapBrush::Parse(src, origin, fourNumbers, version);
            } else if (token.CompareNoCaseLimited("patch", 5) == 0) {
                primitive = hxMapPatch::Parse(src, origin, token.CompareNoCase("patchDef3") == 0, version);
            } else {
                // An old brush has no type name, so the token is already part of its first side,
                // or its closing brace, and must be read again.
                src.unreadToken(&token);
                primitive = hxMapBrush::ParseKT(src, origin);
            }
            // One bad primitive drops the whole entity, including the primitives already added.
            if (primitive == nullptr) return nullptr;
            mapEnt->AddPrimitive(primitive);
            continue;
        }

        hxStr key = token;
        hxStr value;
        // A key alone on its line gets an empty value, and the next line is left unread.
        if (src.ReadTokenSameLine(&token)) value = token;
        // Trimmed before storing and comparing, so that "origin " with a trailing blank still
        // counts as the origin.
        key.RemoveTrailingWhitespace();
        value.RemoveTrailingWhitespace();
        mapEnt->epairs.Set(key.Text(), value.Text());

        if (key.CompareNoCase("origin") == 0) {
            double v[3] = {0.0, 0.0, 0.0};
            // Numbers that are missing or unreadable keep their 0: "16 32" gives (16, 32, 0).
            // Reading as double lets DoubleToFloat handle values too large for a float.
            std::sscanf(value.Text(), "%lf %lf %lf", &v[0], &v[1], &v[2]);
            origin = hxVec3(DoubleToFloat(v[0]), DoubleToFloat(v[1]), DoubleToFloat(v[2]));
        } else if (key.CompareNoCase("classname") == 0 && value.CompareNoCase("worldspawn") == 0) {
            worldEnt = true;
        }
    }
    return mapEnt.release();
}

bool hxMapFile::Parse(const char* filename, bool ignoreRegion, bool osPath) {
    std::unique_ptr<hxBinaryLexer> src(hxBinaryLexer::Create(MAP_LEXER_FLAGS));

    // Kept without its extension, so both the region and the map file name can be built from it.
    name = filename;
    name.RemoveExtension();
    hasPrimitiveData = false;

    hxStr fullName;
    if (!ignoreRegion) {
        fullName = name;
        fullName.ReplaceExtension("reg");
        src->LoadFile(fullName.Text(), osPath);
    }
    // Reached unloaded when the region was ignored or could not be read; the map file is the
    // fallback for both.
    if (!src->IsLoaded()) {
        fullName = name;
        fullName.ReplaceExtension("map");
        src->LoadFile(fullName.Text(), osPath);
        // The earlier entities are still held at this point, but name and hasPrimitiveData have
        // already changed.
        if (!src->IsLoaded()) return false;
    }

    version = OLD_MAP_VERSION;
    fileTime = src->GetFileTime();
    // Must come before the loop, which recognises the first entity by the list being empty.
    entities.DeleteAll();

    version = ReadVersion(*src);
    for (;;) {
        hxMapEntity* mapEnt = hxMapEntity::Parse(*src, entities.Num() == 0, version);
        // Null means the end of the file or an entity that failed to parse; the entities read
        // before it are kept.
        if (mapEnt == nullptr) break;
        if (!hasFuncGroups && hxStr::CompareNoCase(mapEnt->epairs.GetString("classname"), "func_group") == 0) {
            hasFuncGroups = true;
        }
        entities.Append(mapEnt);
    }

    // Runs before the checksum, so that it covers the entities as they stand after the merge. The
    // result is ignored, so a failed merge does not fail the load.
    MergeExportFile(filename, osPath);
    ComputeGeometryCRC();

    if (DeveloperOn()) hxLib::commonService->Printf("^2loaded .map file ^0%s\n", filename);
    // Cleared for an object that is parsed a second time, since its entities are new.
    resolved = false;
    hasPrimitiveData = true;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Writing

bool hxMapBrush::Write(hxFile* fp, int primitiveNum) const {
    // Written in the four-number form however the brush was read, so one read from three points
    // comes back as planes. The number is just a comment in the file.
    fp->WriteFloatString("// primitive %d\n{\n brushDef3\n {\n", primitiveNum);
    // Pairs go before the sides because the reader requires a side after them.
    for (int i = 0; i < epairs.Count(); i++) WritePair(fp, "  ", epairs.PairAt(i));
    for (int i = 0; i < sides.Num(); i++) {
        const hxMapBrushSide* side = sides[i];
        const hxPlane& p = side->plane;
        fp->WriteFloatString("  ( %f %f %f %f ) ", p.a, p.b, p.c, p.d);
        const hxVec3* m = side->textureMatrix;
        fp->WriteFloatString("( ( %f %f %f ) ( %f %f %f ) ) ", m[0].x, m[0].y, m[0].z, m[1].x, m[1].y, m[1].z);
        // Stays on the line of the plane and matrix, where the reader looks for it.
        WriteQuoted(fp, side->material.Text());
        WriteText(fp, "\n");
    }
    WriteText(fp, " }\n}\n");
    return true;
}

bool hxMapPatch::Write(hxFile* fp, int primitiveNum, const hxVec3& origin) const {
    // The two forms differ in the header: seven numbers with the subdivision counts, or five
    // without. The reader expects exactly these lengths.
    if (explicitSubdivisions) {
        fp->WriteFloatString("// primitive %d\n{\n patchDef3\n {\n  ", primitiveNum);
        WriteQuoted(fp, material.Text());
        fp->WriteFloatString("\n  ( %d %d %d %d 0 0 0 )\n", width, height, horizontalSubdivisions,
                             verticalSubdivisions);
    } else {
        fp->WriteFloatString("// primitive %d\n{\n patchDef2\n {\n  ", primitiveNum);
        WriteQuoted(fp, material.Text());
        fp->WriteFloatString("\n  ( %d %d 0 0 0 )\n", width, height);
    }
    WriteText(fp, "  (\n");
    // Columns on the outside, as in Parse; swapping the loops would transpose the patch on the
    // next load.
    for (int i = 0; i < width; i++) {
        WriteText(fp, "   ( ");
        for (int j = 0; j < height; j++) {
            const hxDrawVert& v = vertices[j * width + i];
            // Undoes the subtraction made in Parse: a point held at x = 36 with origin x = 100 is
            // written as 136.
            fp->WriteFloatString(" ( %f %f %f %f %f )", v.position.x + origin.x, v.position.y + origin.y,
                                 v.position.z + origin.z, v.texCoords.x, v.texCoords.y);
        }
        WriteText(fp, " )\n");
    }
    WriteText(fp, "  )\n }\n}\n");
    return true;
}

bool hxMapEntity::Write(hxFile* fp, int entityNum) const {
    fp->WriteFloatString("// entity %d\n{\n", entityNum);
    for (int i = 0; i < epairs.Count(); i++) WritePair(fp, "", epairs.PairAt(i));

    hxVec3 origin;
    // Read from the pair as it is now, so after a change of the key the patches are written at the
    // new place.
    epairs.GetVector("origin", "0 0 0", origin);
    for (int i = 0; i < primitives.Num(); i++) {
        const hxMapPrimitive* p = primitives[i];
        if (p->GetType() == hxMapPrimitive::TYPE_BRUSH) {
            static_cast<const hxMapBrush*>(p)->Write(fp, i);
        } else if (p->GetType() == hxMapPrimitive::TYPE_PATCH) {
            // The list index is passed on, so the numbers in the file's comments match
            // GetPrimitive even when a primitive of unknown type is passed over.
            static_cast<const hxMapPatch*>(p)->Write(fp, i, origin);
        }
    }
    WriteText(fp, "}\n");
    return true;
}

bool hxMapFile::Write(const char* fileName, const char* ext, bool fromBasePath, bool exportOnly) {
    hxStr qpath = fileName;
    qpath.ReplaceExtension(ext);
    hxLib::commonService->Printf("writing %s...\n", qpath.Text());

    hxFile* fp = fromBasePath ? hxLib::fileService->OpenFileWrite(qpath.Text(), "fs_devpath", false)
                              : hxLib::fileService->OpenExplicitFileWrite(qpath.Text());
    if (fp == nullptr) {
        hxLib::commonService->DeveloperWarning("Couldn't open %s\n", qpath.Text());
        return false;
    }

    // The current version goes with the names held in memory: those read from old files already
    // begin with "textures/", and an old version number would have it added again on the next
    // load.
    fp->WriteFloatString("Version %d\n", CURRENT_MAP_VERSION);
    bool foundFuncGroup = false;
    for (int i = 0; i < entities.Num(); i++) {
        const hxMapEntity* ent = entities[i];
        // Skipped entities still use up their index, so the entity numbers in an export file can
        // have gaps.
        if (exportOnly && ent->epairs.GetInt("export") == 0) continue;
        ent->Write(fp, i);
        if (!exportOnly && hxStr::CompareNoCase(ent->epairs.GetString("classname"), "func_group") == 0) {
            foundFuncGroup = true;
        }
    }
    // A developer warning and nothing more; the entities are already written and the call still
    // succeeds.
    if (hasFuncGroups && !foundFuncGroup && DeveloperOn()) {
        hxLib::commonService->DeveloperWarning(
            "^5Did not find any ^2func_groups^0 during save, but there were ^2func_groups^0 found during loading.  "
            "Was this intended?\n");
    }
    hxLib::fileService->CloseFile(fp);
    return true;
}
