// The articulated-figure declaration: its parser, its writer, the resolution of joint-relative
// vectors for a pose, and the tools' edit interface.
#include "framework/decl/DeclAF.h"

#include "baselib/Lib.h"
#include "baselib/text/Lexer.h"
#include "framework/Common.h"
#include "framework/decl/DeclManagerLocal.h"
#include "framework/files/File.h"

namespace {

wzDeclAFEditLocal afEditLocal;

// The collision model's moveableclip bit, which every body clips against.
constexpr int kMoveableClip = 0x20;

struct ContentsWord {
    const char* name;
    int bit;
};

// In the order the writer names them.
const ContentsWord contentsWords[] = {
    {"solid", 0x1},          {"body", 0x100},           {"corpse", 0x400},        {"playerclip", 0x8},
    {"monsterclip", 0x10},   {"vehicleclip", 0x80000},  {"flyclip", 0x400000},    {"itemclip", 0x800000},
};

int HeapBytes(const hxStr& s) { return s.Allocated() > hxStr::kInternalSize ? s.Allocated() : 0; }

void SetNumbers(hxDeclAFVector& v, float x, float y, float z) {
    v.kind = hxDeclAFVector::VEC_COORDS;
    v.vec = hxVec3(x, y, z);
}

bool ReadQuoted(hxLexer& src, hxStr& out) {
    hxToken token;
    if (!src.ExpectTokenType(TOKEN_STRING, 0, &token)) return false;
    out = token.Text();
    return true;
}

// What a constraint's own keyword came to: its value read, a parse error, or not a keyword of
// that kind.
enum class Field { Read, Failed, Unknown };

Field Outcome(bool parsed) { return parsed ? Field::Read : Field::Failed; }

// Reads "a, b, c ..." into count numbers; false at a missing comma.
bool ParseFloats(hxLexer& src, float* out, int count) {
    out[0] = src.ParseFloat();
    for (int i = 1; i < count; i++) {
        if (!src.RequireString(",")) return false;
        out[i] = src.ParseFloat();
    }
    return true;
}

// Reads a constraint's body to its closing brace: the two body names every kind has, friction
// where the kind has it, and the kind's own keywords through `field`. A keyword the kind does not
// know is an error that names the kind.
template <class OwnField>
bool ParseConstraintBody(hxLexer& src, hxDeclAFConstraint& c, const char* kind, bool hasFriction, OwnField field) {
    hxToken token;
    while (src.ReadToken(&token)) {
        if (token == "}") break;
        if (token.CompareNoCase("body1") == 0) {
            if (!ReadQuoted(src, c.body1)) return false;
        } else if (token.CompareNoCase("body2") == 0) {
            if (!ReadQuoted(src, c.body2)) return false;
        } else if (hasFriction && token.CompareNoCase("friction") == 0) {
            c.friction = src.ParseFloat();
        } else {
            const Field read = field(token);
            if (read == Field::Failed) return false;
            if (read == Field::Unknown) {
                src.Error("unknown token %s in %s", token.Text(), kind);
                return false;
            }
        }
    }
    return true;
}

bool JointOrigin(const char* declName, const char* kind, hxGetJointTransform getJointTransform, const void* frame,
                 void* model, const hxStr& joint, hxVec3& origin) {
    hxMat3 axis;
    if (getJointTransform(model, frame, joint.Text(), origin, axis)) return true;
    hxLib::commonService->Warning("invalid joint %s in %s() in '%s'", joint.Text(), kind, declName);
    origin = hxVec3(0.0f, 0.0f, 0.0f);
    return false;
}

}  // namespace

wzDeclAFEdit* declAFEdit = &afEditLocal;

// ---------------------------------------------------------------------------------------------
// Vectors

bool hxDeclAFVector::Parse(hxLexer& src) {
    hxToken token;
    if (!src.ReadToken(&token)) return false;
    negate = false;
    if (token == "-") {
        negate = true;
        if (!src.ReadToken(&token)) return false;
    }
    if (token == "(") {
        kind = VEC_COORDS;
        vec.x = src.ParseFloat();
        src.RequireString(",");
        vec.y = src.ParseFloat();
        src.RequireString(",");
        vec.z = src.ParseFloat();
        src.RequireString(")");
        // numbers are negated once, here, so resolving leaves them as they are
        if (negate) {
            vec = -vec;
            negate = false;
        }
        return true;
    }
    if (token == "joint") {
        kind = VEC_JOINT;
        src.RequireString("(");
        if (!src.ReadToken(&token)) return false;
        joint1 = token.Text();
        src.RequireString(")");
        return true;
    }
    if (token == "bonecenter" || token == "bonedir") {
        kind = token == "bonecenter" ? VEC_BONECENTER : VEC_BONEDIR;
        src.RequireString("(");
        if (!src.ReadToken(&token)) return false;
        joint1 = token.Text();
        src.RequireString(",");
        if (!src.ReadToken(&token)) return false;
        joint2 = token.Text();
        src.RequireString(")");
        return true;
    }
    src.Error("unknown token %s in vector", token.Text());
    return false;
}

bool hxDeclAFVector::Finish(const char* declName, hxGetJointTransform getJointTransform, const void* frame,
                            void* model) {
    hxVec3 a;
    hxVec3 b;
    switch (kind) {
        case VEC_JOINT:
            JointOrigin(declName, "joint", getJointTransform, frame, model, joint1, a);
            vec = a;
            break;
        case VEC_BONECENTER:
            JointOrigin(declName, "bonecenter", getJointTransform, frame, model, joint1, a);
            JointOrigin(declName, "bonecenter", getJointTransform, frame, model, joint2, b);
            vec = (a + b) * 0.5f;
            break;
        case VEC_BONEDIR:
            JointOrigin(declName, "bonedir", getJointTransform, frame, model, joint1, a);
            JointOrigin(declName, "bonedir", getJointTransform, frame, model, joint2, b);
            vec = b - a;
            break;
        default:
            return true;
    }
    if (negate) vec = -vec;
    return true;
}

void hxDeclAFVector::Write(hxFile* f) const {
    if (negate) f->Printf("-");
    switch (kind) {
        case VEC_COORDS:
            f->Printf("( %f, %f, %f )", static_cast<double>(vec.x), static_cast<double>(vec.y),
                      static_cast<double>(vec.z));
            break;
        case VEC_JOINT:
            f->Printf("joint( \"%s\" )", joint1.Text());
            break;
        case VEC_BONECENTER:
            f->Printf("bonecenter( \"%s\", \"%s\" )", joint1.Text(), joint2.Text());
            break;
        case VEC_BONEDIR:
            f->Printf("bonedir( \"%s\", \"%s\" )", joint1.Text(), joint2.Text());
            break;
        default:
            break;
    }
}

// ---------------------------------------------------------------------------------------------
// Bodies and constraints

void hxDeclAFBody::SetDefault(const hxDeclAF* file) {
    name = "noname";
    jointName = "origin";
    jointMod = DECLAF_JOINTMOD_AXIS;
    modelType = 1;
    point1 = hxDeclAFVector();
    point2 = hxDeclAFVector();
    SetNumbers(point1, -10.0f, -10.0f, -10.0f);
    SetNumbers(point2, 10.0f, 10.0f, 10.0f);
    numSides = 3;
    // a bone's width is given by its shape; other shapes never read it
    width = 0.0f;
    density = 0.2f;
    origin = hxDeclAFVector();
    angles = hxAngles(0.0f, 0.0f, 0.0f);
    contents = file->contents;
    clipMask = file->clipMask;
    selfCollision = file->selfCollision;
    inertiaScale = hxMat3(1, 0, 0, 0, 1, 0, 0, 0, 1);
    linearFriction = file->defaultLinearFriction;
    angularFriction = file->defaultAngularFriction;
    contactFriction = file->defaultContactFriction;
    containedJoints = "*origin";
    frictionDirection = hxDeclAFVector();
    contactMotorDirection = hxDeclAFVector();
}

void hxDeclAFConstraint::SetDefault(const hxDeclAF* file) {
    name = "noname";
    type = DECLAF_CONSTRAINT_UNIVERSALJOINT;
    body1 = file->bodies.Num() > 0 ? file->bodies[0]->name : hxStr("world");
    body2 = "world";
    friction = file->defaultConstraintFriction;
    // a spring block that leaves them out is stiff nowhere and free in length
    stretch = compress = damping = 0.0f;
    restLength = minLength = maxLength = 0.0f;
    anchor = hxDeclAFVector();
    anchor2 = hxDeclAFVector();
    shaft[0] = hxDeclAFVector();
    shaft[1] = hxDeclAFVector();
    SetNumbers(shaft[0], 0.0f, 0.0f, -1.0f);
    SetNumbers(shaft[1], 0.0f, 0.0f, 1.0f);
    axis = hxDeclAFVector();
    SetNumbers(axis, 1.0f, 0.0f, 0.0f);
    limit = LIMIT_NONE;
    limitAxis = hxDeclAFVector();
    SetNumbers(limitAxis, 0.0f, 0.0f, -1.0f);
    limitAngles[0] = limitAngles[1] = limitAngles[2] = 0.0f;
}

// ---------------------------------------------------------------------------------------------
// The declaration

hxDeclAF::hxDeclAF() {
    bodies.SetGranularity(16);
    constraints.SetGranularity(16);
    InitDefaults();
}

namespace {

template <class T>
void DeleteAll(hxList<T*>& list) {
    for (int i = 0; i < list.Num(); i++) delete list[i];
    list.Clear();
}

}  // namespace

hxDeclAF::~hxDeclAF() {
    DeleteAll(bodies);
    DeleteAll(constraints);
}

void hxDeclAF::InitDefaults() {
    modified = false;
    defaultLinearFriction = 0.01f;
    defaultAngularFriction = 0.01f;
    defaultContactFriction = 0.8f;
    defaultConstraintFriction = 0.5f;
    totalMass = -1.0f;
    suspendVelocity = hxVec2(20.0f, 30.0f);
    suspendAcceleration = hxVec2(40.0f, 60.0f);
    noMoveTime = 1.0f;
    noMoveTranslation = 10.0f;
    noMoveRotation = 10.0f;
    minMoveTime = -1.0f;
    maxMoveTime = -1.0f;
    contents = 0x400;
    clipMask = 0x401;
    selfCollision = true;
}

const char* hxDeclAF::DefaultDefinition() const {
    return "{\n"
           "\tsettings {\n"
           "\t\tmodel \"\"\n"
           "\t\tskin \"\"\n"
           "\t\tfriction 0.01, 0.01, 0.8, 0.5\n"
           "\t\tsuspendSpeed 20, 30, 40, 60\n"
           "\t\tnoMoveTime 1\n"
           "\t\tnoMoveTranslation 10\n"
           "\t\tnoMoveRotation 10\n"
           "\t\tminMoveTime -1\n"
           "\t\tmaxMoveTime -1\n"
           "\t\ttotalMass -1\n"
           "\t\tcontents corpse\n"
           "\t\tclipMask solid, corpse\n"
           "\t\tselfCollision 1\n"
           "\t}\n"
           "\tbody \"body\" {\n"
           "\t\tjoint \"origin\"\n"
           "\t\tmod orientation\n"
           "\t\tmodel box( ( -10, -10, -10 ), ( 10, 10, 10 ) )\n"
           "\t\torigin ( 0, 0, 0 )\n"
           "\t\tdensity 0.2\n"
           "\t\tfriction 0.01, 0.01, 0.8\n"
           "\t\tcontents corpse\n"
           "\t\tclipMask solid, corpse\n"
           "\t\tselfCollision 1\n"
           "\t\tcontainedJoints \"*origin\"\n"
           "\t}\n"
           "}\n";
}

void hxDeclAF::FreeData() {
    DeleteAll(bodies);
    DeleteAll(constraints);
    bodies.SetGranularity(16);
    constraints.SetGranularity(16);
    InitDefaults();
}

int hxDeclAF::Size() const {
    return static_cast<int>(sizeof(hxDeclAF)) + HeapBytes(model) + HeapBytes(skin) + 4 * bodies.NumAllocated() +
           4 * constraints.NumAllocated();
}

bool hxDeclAF::TestText(const char* text, int textLength, hxStr&) {
    return declManagerLocal.ParseScratch(DECL_AF, text, textLength, false);
}

int hxDeclAF::ContentsFromString(const char* str) {
    hxLexer src(str, static_cast<int32_t>(std::strlen(str)), "hxDeclAF::ContentsFromString", DECL_LEXER_FLAGS);
    int c = 0;
    hxToken token;
    while (src.ReadToken(&token)) {
        if (token.CompareNoCase("none") == 0) {
            c = 0;
            continue;
        }
        if (token == ",") continue;
        bool known = false;
        for (const ContentsWord& word : contentsWords) {
            if (token.CompareNoCase(word.name) == 0) {
                c |= word.bit;
                known = true;
                break;
            }
        }
        if (!known) break;
    }
    return c;
}

const char* hxDeclAF::ContentsToString(const int contents, hxStr& str) {
    str = "";
    for (const ContentsWord& word : contentsWords) {
        if ((contents & word.bit) == 0) continue;
        if (str.Length() > 0) str.AppendText(", ");
        str.AppendText(word.name);
    }
    if (str.Length() == 0) str = "none";
    return str.Text();
}

int hxDeclAF::JointModFromString(const char* str) {
    if (hxStr::CompareNoCase(str, "orientation") == 0) return DECLAF_JOINTMOD_AXIS;
    if (hxStr::CompareNoCase(str, "position") == 0) return DECLAF_JOINTMOD_ORIGIN;
    if (hxStr::CompareNoCase(str, "both") == 0) return DECLAF_JOINTMOD_BOTH;
    return DECLAF_JOINTMOD_AXIS;
}

const char* hxDeclAF::JointModToString(int jointMod) {
    if (jointMod == DECLAF_JOINTMOD_ORIGIN) return "position";
    if (jointMod == DECLAF_JOINTMOD_BOTH) return "both";
    return "orientation";
}

bool hxDeclAF::ParseContents(hxLexer& src, int& c) const {
    hxToken token;
    hxStr str;
    while (src.ReadToken(&token)) {
        str.AppendText(token.Text());
        if (!src.TryString(",")) break;
        str.AppendText(",");
    }
    c = ContentsFromString(str.Text());
    return true;
}

bool hxDeclAF::ParseBody(hxLexer& src) {
    hxDeclAFBody* body = new hxDeclAFBody;
    body->SetDefault(this);
    bodies.Append(body);

    hxToken token;
    if (!src.ExpectTokenType(TOKEN_STRING, 0, &token) || !src.RequireString("{")) return false;
    body->name = token.Text();
    if (body->name.CompareNoCase("origin") == 0 || body->name.CompareNoCase("world") == 0) {
        src.Error("a body may not be named \"origin\" or \"world\"");
        return false;
    }

    bool hasJoint = false;
    while (src.ReadToken(&token)) {
        if (token == "}") break;
        if (token.CompareNoCase("model") == 0) {
            if (!src.ExpectTokenType(TOKEN_NAME, 0, &token)) return false;
            int shape = 0;
            int extra = 0;   // 1 sides, 2 width
            if (token.CompareNoCase("box") == 0) {
                shape = 1;
            } else if (token.CompareNoCase("octahedron") == 0) {
                shape = 2;
            } else if (token.CompareNoCase("dodecahedron") == 0) {
                shape = 3;
            } else if (token.CompareNoCase("cylinder") == 0) {
                shape = 4;
                extra = 1;
            } else if (token.CompareNoCase("cone") == 0) {
                shape = 5;
                extra = 1;
            } else if (token.CompareNoCase("bone") == 0) {
                shape = 6;
                extra = 2;
            } else if (token.CompareNoCase("custom") == 0) {
                src.Error("custom models not yet implemented");
                return false;
            } else {
                src.Error("unkown model type %s", token.Text());
                return false;
            }
            body->modelType = shape;
            if (!src.RequireString("(") || !body->point1.Parse(src) || !src.RequireString(",") ||
                !body->point2.Parse(src)) {
                return false;
            }
            if (extra == 1) {
                if (!src.RequireString(",")) return false;
                body->numSides = src.ParseInt();
            } else if (extra == 2) {
                if (!src.RequireString(",")) return false;
                body->width = src.ParseFloat();
            }
            if (!src.RequireString(")")) return false;
        } else if (token.CompareNoCase("origin") == 0) {
            if (!body->origin.Parse(src)) return false;
        } else if (token.CompareNoCase("angles") == 0) {
            hxDeclAFVector v;
            if (!v.Parse(src)) return false;
            body->angles = hxAngles(v.vec.x, v.vec.y, v.vec.z);
        } else if (token.CompareNoCase("joint") == 0) {
            if (!ReadQuoted(src, body->jointName)) return false;
            hasJoint = true;
        } else if (token.CompareNoCase("mod") == 0) {
            if (!src.ExpectAnyToken(&token)) return false;
            body->jointMod = JointModFromString(token.Text());
        } else if (token.CompareNoCase("density") == 0) {
            body->density = src.ParseFloat();
        } else if (token.CompareNoCase("inertiaScale") == 0) {
            float m[9];
            if (!src.ParseFloatArray(9, m)) return false;
            body->inertiaScale = hxMat3(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]);
        } else if (token.CompareNoCase("friction") == 0) {
            body->linearFriction = src.ParseFloat();
            src.RequireString(",");
            body->angularFriction = src.ParseFloat();
            src.RequireString(",");
            body->contactFriction = src.ParseFloat();
        } else if (token.CompareNoCase("contents") == 0) {
            ParseContents(src, body->contents);
        } else if (token.CompareNoCase("clipMask") == 0) {
            ParseContents(src, body->clipMask);
        } else if (token.CompareNoCase("selfCollision") == 0) {
            body->selfCollision = src.ParseInt() != 0;
        } else if (token.CompareNoCase("containedjoints") == 0) {
            if (!ReadQuoted(src, body->containedJoints)) return false;
        } else if (token.CompareNoCase("frictionDirection") == 0) {
            if (!body->frictionDirection.Parse(src)) return false;
        } else if (token.CompareNoCase("contactMotorDirection") == 0) {
            if (!body->contactMotorDirection.Parse(src)) return false;
        } else {
            src.Error("unknown token %s in body", token.Text());
            return false;
        }
    }
    if (!hasJoint) {
        src.Error("no joint set for body");
        return false;
    }
    body->clipMask |= kMoveableClip;
    return true;
}

hxDeclAFConstraint* hxDeclAF::NewConstraintFromText(hxLexer& src, int type) {
    hxDeclAFConstraint* c = new hxDeclAFConstraint;
    c->SetDefault(this);
    constraints.Append(c);
    hxToken token;
    if (!src.ExpectTokenType(TOKEN_STRING, 0, &token) || !src.RequireString("{")) return nullptr;
    c->name = token.Text();
    c->type = type;
    if (type != DECLAF_CONSTRAINT_FIXED) {
        c->limit = hxDeclAFConstraint::LIMIT_NONE;
        c->friction = 0.5f;
    }
    return c;
}

bool hxDeclAF::ParseFixed(hxLexer& src) {
    hxDeclAFConstraint* c = NewConstraintFromText(src, DECLAF_CONSTRAINT_FIXED);
    if (c == nullptr) return false;
    return ParseConstraintBody(src, *c, "fixed constraint", false, [](const hxToken&) { return Field::Unknown; });
}

bool hxDeclAF::ParseBallAndSocketJoint(hxLexer& src) {
    hxDeclAFConstraint* c = NewConstraintFromText(src, DECLAF_CONSTRAINT_BALLANDSOCKETJOINT);
    if (c == nullptr) return false;
    SetNumbers(c->anchor, 0, 0, 0);
    SetNumbers(c->shaft[0], 0, 0, 0);
    return ParseConstraintBody(src, *c, "ball and socket joint", true, [&](const hxToken& token) {
        if (token.CompareNoCase("anchor") == 0) return Outcome(c->anchor.Parse(src));
        if (token.CompareNoCase("conelimit") == 0) {
            if (!c->limitAxis.Parse(src) || !src.RequireString(",")) return Field::Failed;
            c->limitAngles[0] = src.ParseFloat();
            if (!src.RequireString(",") || !c->shaft[0].Parse(src)) return Field::Failed;
            c->limit = hxDeclAFConstraint::LIMIT_CONE;
            return Field::Read;
        }
        if (token.CompareNoCase("pyramidlimit") == 0) {
            if (!c->limitAxis.Parse(src) || !src.RequireString(",")) return Field::Failed;
            if (!ParseFloats(src, c->limitAngles, 3)) return Field::Failed;
            if (!src.RequireString(",") || !c->shaft[0].Parse(src)) return Field::Failed;
            c->limit = hxDeclAFConstraint::LIMIT_PYRAMID;
            return Field::Read;
        }
        return Field::Unknown;
    });
}

bool hxDeclAF::ParseUniversalJoint(hxLexer& src) {
    hxDeclAFConstraint* c = NewConstraintFromText(src, DECLAF_CONSTRAINT_UNIVERSALJOINT);
    if (c == nullptr) return false;
    SetNumbers(c->anchor, 0, 0, 0);
    SetNumbers(c->shaft[0], 0, 0, 0);
    SetNumbers(c->shaft[1], 0, 0, 0);
    return ParseConstraintBody(src, *c, "universal joint", true, [&](const hxToken& token) {
        if (token.CompareNoCase("anchor") == 0) return Outcome(c->anchor.Parse(src));
        if (token.CompareNoCase("shafts") == 0) {
            return Outcome(c->shaft[0].Parse(src) && src.RequireString(",") && c->shaft[1].Parse(src));
        }
        if (token.CompareNoCase("conelimit") == 0) {
            if (!c->limitAxis.Parse(src) || !src.RequireString(",")) return Field::Failed;
            c->limitAngles[0] = src.ParseFloat();
            c->limit = hxDeclAFConstraint::LIMIT_CONE;
            return Field::Read;
        }
        if (token.CompareNoCase("pyramidlimit") == 0) {
            if (!c->limitAxis.Parse(src) || !src.RequireString(",")) return Field::Failed;
            if (!ParseFloats(src, c->limitAngles, 3)) return Field::Failed;
            c->limit = hxDeclAFConstraint::LIMIT_PYRAMID;
            return Field::Read;
        }
        return Field::Unknown;
    });
}

bool hxDeclAF::ParseHinge(hxLexer& src) {
    hxDeclAFConstraint* c = NewConstraintFromText(src, DECLAF_CONSTRAINT_HINGE);
    if (c == nullptr) return false;
    SetNumbers(c->anchor, 0, 0, 0);
    SetNumbers(c->axis, 0, 0, 0);
    return ParseConstraintBody(src, *c, "hinge", true, [&](const hxToken& token) {
        if (token.CompareNoCase("anchor") == 0) return Outcome(c->anchor.Parse(src));
        if (token.CompareNoCase("axis") == 0) return Outcome(c->axis.Parse(src));
        if (token.CompareNoCase("limit") == 0) {
            if (!ParseFloats(src, c->limitAngles, 3)) return Field::Failed;
            c->limit = hxDeclAFConstraint::LIMIT_CONE;
            return Field::Read;
        }
        return Field::Unknown;
    });
}

bool hxDeclAF::ParseSlider(hxLexer& src) {
    hxDeclAFConstraint* c = NewConstraintFromText(src, DECLAF_CONSTRAINT_SLIDER);
    if (c == nullptr) return false;
    return ParseConstraintBody(src, *c, "slider", true, [&](const hxToken& token) {
        if (token.CompareNoCase("axis") == 0) return Outcome(c->axis.Parse(src));
        return Field::Unknown;
    });
}

bool hxDeclAF::ParseSpring(hxLexer& src) {
    hxDeclAFConstraint* c = NewConstraintFromText(src, DECLAF_CONSTRAINT_SPRING);
    if (c == nullptr) return false;
    const struct {
        const char* keyword;
        float* value;
    } numbers[] = {{"stretch", &c->stretch},       {"compress", &c->compress},   {"damping", &c->damping},
                   {"restLength", &c->restLength}, {"minLength", &c->minLength}, {"maxLength", &c->maxLength}};
    return ParseConstraintBody(src, *c, "spring", true, [&](const hxToken& token) {
        if (token.CompareNoCase("anchor1") == 0) return Outcome(c->anchor.Parse(src));
        if (token.CompareNoCase("anchor2") == 0) return Outcome(c->anchor2.Parse(src));
        for (const auto& number : numbers) {
            if (token.CompareNoCase(number.keyword) == 0) {
                *number.value = src.ParseFloat();
                return Field::Read;
            }
        }
        return Field::Unknown;
    });
}

bool hxDeclAF::ParseSettings(hxLexer& src) {
    if (!src.RequireString("{")) return false;
    fastEval = false;
    hxToken token;
    while (src.ReadToken(&token)) {
        if (token == "}") break;
        if (token.CompareNoCase("mesh") == 0 || token.CompareNoCase("anim") == 0) {
            if (!src.ExpectTokenType(TOKEN_STRING, 0, &token)) return false;
        } else if (token.CompareNoCase("model") == 0) {
            if (!ReadQuoted(src, model)) return false;
        } else if (token.CompareNoCase("skin") == 0) {
            if (!ReadQuoted(src, skin)) return false;
        } else if (token.CompareNoCase("friction") == 0) {
            defaultLinearFriction = src.ParseFloat();
            if (!src.RequireString(",")) return false;
            defaultAngularFriction = src.ParseFloat();
            if (!src.RequireString(",")) return false;
            defaultContactFriction = src.ParseFloat();
            if (src.TryString(",")) defaultConstraintFriction = src.ParseFloat();
        } else if (token.CompareNoCase("totalMass") == 0) {
            totalMass = src.ParseFloat();
        } else if (token.CompareNoCase("suspendSpeed") == 0) {
            suspendVelocity.x = src.ParseFloat();
            if (!src.RequireString(",")) return false;
            suspendVelocity.y = src.ParseFloat();
            if (!src.RequireString(",")) return false;
            suspendAcceleration.x = src.ParseFloat();
            if (!src.RequireString(",")) return false;
            suspendAcceleration.y = src.ParseFloat();
        } else if (token.CompareNoCase("noMoveTime") == 0) {
            noMoveTime = src.ParseFloat();
        } else if (token.CompareNoCase("noMoveTranslation") == 0) {
            noMoveTranslation = src.ParseFloat();
        } else if (token.CompareNoCase("noMoveRotation") == 0) {
            noMoveRotation = src.ParseFloat();
        } else if (token.CompareNoCase("minMoveTime") == 0) {
            minMoveTime = src.ParseFloat();
        } else if (token.CompareNoCase("maxMoveTime") == 0) {
            maxMoveTime = src.ParseFloat();
        } else if (token.CompareNoCase("contents") == 0) {
            ParseContents(src, contents);
        } else if (token.CompareNoCase("clipMask") == 0) {
            ParseContents(src, clipMask);
        } else if (token.CompareNoCase("selfCollision") == 0) {
            selfCollision = src.ParseInt() != 0;
        } else if (token.CompareNoCase("fastEval") == 0) {
            fastEval = true;
        } else {
            src.Error("unknown token %s in settings", token.Text());
            return false;
        }
    }
    return true;
}

bool hxDeclAF::Parse(const char* text, int textLength, bool) {
    hxLexer src(DECL_LEXER_FLAGS);
    src.LoadMemory(text, textLength, GetFileName(), GetLineNumber());
    src.SkipPastString("{");

    hxToken token;
    while (src.ReadToken(&token)) {
        bool ok;
        if (token.CompareNoCase("settings") == 0) {
            ok = ParseSettings(src);
        } else if (token.CompareNoCase("body") == 0) {
            ok = ParseBody(src);
        } else if (token.CompareNoCase("fixed") == 0) {
            ok = ParseFixed(src);
        } else if (token.CompareNoCase("ballAndSocketJoint") == 0) {
            ok = ParseBallAndSocketJoint(src);
        } else if (token.CompareNoCase("universalJoint") == 0) {
            ok = ParseUniversalJoint(src);
        } else if (token.CompareNoCase("hinge") == 0) {
            ok = ParseHinge(src);
        } else if (token.CompareNoCase("slider") == 0) {
            ok = ParseSlider(src);
        } else if (token.CompareNoCase("spring") == 0) {
            ok = ParseSpring(src);
        } else if (token == "}") {
            break;
        } else {
            src.Error("unknown keyword %s", token.Text());
            return false;
        }
        if (!ok) return false;
    }

    for (int i = 0; i < bodies.Num(); i++) {
        for (int j = i + 1; j < bodies.Num(); j++) {
            if (bodies[i]->name == bodies[j]->name) {
                src.Error("two bodies with the same name \"%s\"", bodies[i]->name.Text());
            }
        }
    }
    for (int i = 0; i < constraints.Num(); i++) {
        for (int j = i + 1; j < constraints.Num(); j++) {
            if (constraints[i]->name == constraints[j]->name) {
                src.Error("two constraints with the same name \"%s\"", constraints[i]->name.Text());
            }
        }
        if (constraints[i]->body1.Length() == 0) {
            src.Error("no valid body1 specified for constraint '%s'", constraints[i]->name.Text());
        }
        if (constraints[i]->body2.Length() == 0) {
            src.Error("no valid body2 specified for constraint '%s'", constraints[i]->name.Text());
        }
    }
    // the game module needs the body that moves the origin joint first
    for (int i = 0; i < bodies.Num(); i++) {
        if (bodies[i]->jointName == "origin") {
            if (i != 0) {
                hxDeclAFBody* first = bodies[0];
                bodies[0] = bodies[i];
                bodies[i] = first;
            }
            break;
        }
    }
    return true;
}

bool hxDeclAF::ResolveJointVectors(hxGetJointTransform getJointTransform, const void* frame, void* model) {
    const char* name = GetName();
    for (int i = 0; i < bodies.Num(); i++) {
        hxDeclAFBody* body = bodies[i];
        body->point1.Finish(name, getJointTransform, frame, model);
        body->point2.Finish(name, getJointTransform, frame, model);
        body->origin.Finish(name, getJointTransform, frame, model);
        body->frictionDirection.Finish(name, getJointTransform, frame, model);
        body->contactMotorDirection.Finish(name, getJointTransform, frame, model);
    }
    for (int i = 0; i < constraints.Num(); i++) {
        hxDeclAFConstraint* c = constraints[i];
        c->anchor.Finish(name, getJointTransform, frame, model);
        c->anchor2.Finish(name, getJointTransform, frame, model);
        c->shaft[0].Finish(name, getJointTransform, frame, model);
        c->shaft[1].Finish(name, getJointTransform, frame, model);
        c->axis.Finish(name, getJointTransform, frame, model);
        c->limitAxis.Finish(name, getJointTransform, frame, model);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Writing

bool hxDeclAF::WriteBody(hxFile* f, const hxDeclAFBody& body) const {
    hxStr str;
    f->Printf("\nbody \"%s\" {\n", body.name.Text());
    f->Printf("\tjoint \"%s\"\n", body.jointName.Text());
    f->Printf("\tmod %s\n", JointModToString(body.jointMod));
    const char* shape = nullptr;
    switch (body.modelType) {
        case 1: shape = "box"; break;
        case 2: shape = "octahedron"; break;
        case 3: shape = "dodecahedron"; break;
        case 4: shape = "cylinder"; break;
        case 5: shape = "cone"; break;
        case 6: shape = "bone"; break;
        default: break;
    }
    if (shape != nullptr) {
        f->Printf("\tmodel %s( ", shape);
        body.point1.Write(f);
        f->Printf(", ");
        body.point2.Write(f);
        if (body.modelType == 4 || body.modelType == 5) {
            f->Printf(", %d )\n", body.numSides);
        } else if (body.modelType == 6) {
            f->Printf(", %f )\n", static_cast<double>(body.width));
        } else {
            f->Printf(" )\n");
        }
    }
    f->Printf("\torigin ");
    body.origin.Write(f);
    f->Printf("\n");
    if (body.angles.pitch != 0.0f || body.angles.yaw != 0.0f || body.angles.roll != 0.0f) {
        f->Printf("\tangles ( %f, %f, %f )\n", static_cast<double>(body.angles.pitch),
                  static_cast<double>(body.angles.yaw), static_cast<double>(body.angles.roll));
    }
    f->Printf("\tdensity %f\n", static_cast<double>(body.density));
    if (!(body.inertiaScale == hxMat3(1, 0, 0, 0, 1, 0, 0, 0, 1))) {
        const hxMat3& m = body.inertiaScale;
        f->Printf("\tinertiaScale (%f %f %f %f %f %f %f %f %f)\n", static_cast<double>(m[0].x),
                  static_cast<double>(m[0].y), static_cast<double>(m[0].z), static_cast<double>(m[1].x),
                  static_cast<double>(m[1].y), static_cast<double>(m[1].z), static_cast<double>(m[2].x),
                  static_cast<double>(m[2].y), static_cast<double>(m[2].z));
    }
    if (body.linearFriction != -1.0f) {
        f->Printf("\tfriction %f, %f, %f\n", static_cast<double>(body.linearFriction),
                  static_cast<double>(body.angularFriction), static_cast<double>(body.contactFriction));
    }
    f->Printf("\tcontents %s\n", ContentsToString(body.contents, str));
    f->Printf("\tclipMask %s\n", ContentsToString(body.clipMask, str));
    f->Printf("\tselfCollision %d\n", body.selfCollision ? 1 : 0);
    if (!(body.frictionDirection.vec == hxVec3(0.0f, 0.0f, 0.0f))) {
        f->Printf("\tfrictionDirection ");
        body.frictionDirection.Write(f);
        f->Printf("\n");
    }
    if (!(body.contactMotorDirection.vec == hxVec3(0.0f, 0.0f, 0.0f))) {
        f->Printf("\tcontactMotorDirection ");
        body.contactMotorDirection.Write(f);
        f->Printf("\n");
    }
    f->Printf("\tcontainedJoints \"%s\"\n", body.containedJoints.Text());
    f->Printf("}\n");
    return true;
}

bool hxDeclAF::WriteConstraint(hxFile* f, const hxDeclAFConstraint& c) const {
    static const char* const keywords[] = {nullptr,   "fixed",  "ballAndSocketJoint", "universalJoint",
                                           "hinge",   "slider", "spring"};
    if (c.type < 1 || c.type > 6) return false;
    f->Printf("\n%s \"%s\" {\n", keywords[c.type], c.name.Text());
    f->Printf("\tbody1 \"%s\"\n", c.body1.Text());
    f->Printf("\tbody2 \"%s\"\n", c.body2.Text());
    const double friction = static_cast<double>(c.friction);
    switch (c.type) {
        case DECLAF_CONSTRAINT_BALLANDSOCKETJOINT:
            f->Printf("\tanchor ");
            c.anchor.Write(f);
            f->Printf("\n\tfriction %f\n", friction);
            if (c.limit == hxDeclAFConstraint::LIMIT_CONE) {
                f->Printf("\tconeLimit ");
                c.limitAxis.Write(f);
                f->Printf(", %f, ", static_cast<double>(c.limitAngles[0]));
                c.shaft[0].Write(f);
                f->Printf("\n");
            } else if (c.limit == hxDeclAFConstraint::LIMIT_PYRAMID) {
                f->Printf("\tpyramidLimit ");
                c.limitAxis.Write(f);
                f->Printf(", %f, %f, %f, ", static_cast<double>(c.limitAngles[0]),
                          static_cast<double>(c.limitAngles[1]), static_cast<double>(c.limitAngles[2]));
                c.shaft[0].Write(f);
                f->Printf("\n");
            }
            break;
        case DECLAF_CONSTRAINT_UNIVERSALJOINT:
            f->Printf("\tanchor ");
            c.anchor.Write(f);
            f->Printf("\n\tshafts ");
            c.shaft[0].Write(f);
            f->Printf(", ");
            c.shaft[1].Write(f);
            f->Printf("\n\tfriction %f\n", friction);
            if (c.limit == hxDeclAFConstraint::LIMIT_CONE) {
                f->Printf("\tconeLimit ");
                c.limitAxis.Write(f);
                f->Printf(", %f\n", static_cast<double>(c.limitAngles[0]));
            } else if (c.limit == hxDeclAFConstraint::LIMIT_PYRAMID) {
                f->Printf("\tpyramidLimit ");
                c.limitAxis.Write(f);
                f->Printf(", %f, %f, %f\n", static_cast<double>(c.limitAngles[0]),
                          static_cast<double>(c.limitAngles[1]), static_cast<double>(c.limitAngles[2]));
            }
            break;
        case DECLAF_CONSTRAINT_HINGE:
            f->Printf("\tanchor ");
            c.anchor.Write(f);
            f->Printf("\n\taxis ");
            c.axis.Write(f);
            f->Printf("\n\tfriction %f\n", friction);
            if (c.limit == hxDeclAFConstraint::LIMIT_CONE) {
                f->Printf("\tlimit %f, %f, %f\n", static_cast<double>(c.limitAngles[0]),
                          static_cast<double>(c.limitAngles[1]), static_cast<double>(c.limitAngles[2]));
            }
            break;
        case DECLAF_CONSTRAINT_SLIDER:
            f->Printf("\taxis ");
            c.axis.Write(f);
            f->Printf("\n\tfriction %f\n", friction);
            break;
        case DECLAF_CONSTRAINT_SPRING:
            f->Printf("\tanchor1 ");
            c.anchor.Write(f);
            f->Printf("\n\tanchor2 ");
            c.anchor2.Write(f);
            f->Printf("\n\tfriction %f\n", friction);
            f->Printf("\tstretch %f\n", static_cast<double>(c.stretch));
            f->Printf("\tcompress %f\n", static_cast<double>(c.compress));
            f->Printf("\tdamping %f\n", static_cast<double>(c.damping));
            f->Printf("\trestLength %f\n", static_cast<double>(c.restLength));
            f->Printf("\tminLength %f\n", static_cast<double>(c.minLength));
            f->Printf("\tmaxLength %f\n", static_cast<double>(c.maxLength));
            break;
        default:
            break;
    }
    f->Printf("}\n");
    return true;
}

bool hxDeclAF::RebuildText() {
    hxFile_Memory f;
    hxStr str;
    f.Printf("\n\n/*\n\tGenerated by the Articulated Figure Editor.\n\tDo not edit directly but launch the game and type "
             "'editAFs' on the console.\n*/\n");
    f.Printf("\narticulatedFigure %s {\n", GetName());
    f.Printf("\nsettings {\n");
    f.Printf("\tmodel \"%s\"\n", model.Text());
    f.Printf("\tskin \"%s\"\n", skin.Text());
    f.Printf("\tfriction %f, %f, %f, %f\n", static_cast<double>(defaultLinearFriction),
             static_cast<double>(defaultAngularFriction), static_cast<double>(defaultContactFriction),
             static_cast<double>(defaultConstraintFriction));
    f.Printf("\tsuspendSpeed %f, %f, %f, %f\n", static_cast<double>(suspendVelocity.x),
             static_cast<double>(suspendVelocity.y), static_cast<double>(suspendAcceleration.x),
             static_cast<double>(suspendAcceleration.y));
    f.Printf("\tnoMoveTime %f\n", static_cast<double>(noMoveTime));
    f.Printf("\tnoMoveTranslation %f\n", static_cast<double>(noMoveTranslation));
    f.Printf("\tnoMoveRotation %f\n", static_cast<double>(noMoveRotation));
    f.Printf("\tminMoveTime %f\n", static_cast<double>(minMoveTime));
    f.Printf("\tmaxMoveTime %f\n", static_cast<double>(maxMoveTime));
    f.Printf("\ttotalMass %f\n", static_cast<double>(totalMass));
    f.Printf("\tcontents %s\n", ContentsToString(contents, str));
    f.Printf("\tclipMask %s\n", ContentsToString(clipMask, str));
    f.Printf("\tselfCollision %d\n", selfCollision ? 1 : 0);
    if (fastEval) f.Printf("\tfastEval\n");
    f.Printf("}\n");
    for (int i = 0; i < bodies.Num(); i++) WriteBody(&f, *bodies[i]);
    for (int i = 0; i < constraints.Num(); i++) {
        if (!WriteConstraint(&f, *constraints[i])) return false;
    }
    f.Printf("\n}");
    f.Write("", 1);
    SetText(f.GetDataPtr());
    return true;
}

// ---------------------------------------------------------------------------------------------
// The edit interface

bool wzDeclAFEditLocal::Save(hxDeclAF* decl) {
    decl->RebuildText();
    decl->base->SaveToSourceFile();
    decl->modified = false;
    return true;
}

int wzDeclAFEditLocal::NewBody(hxDeclAF* decl, const char* name) {
    hxDeclAFBody* body = new hxDeclAFBody;
    body->SetDefault(decl);
    body->name = name;
    if (decl->bodies.GetGranularity() <= 0) decl->bodies.SetGranularity(16);
    return decl->bodies.Append(body);
}

void wzDeclAFEditLocal::RenameBody(hxDeclAF* decl, const char* oldName, const char* newName) {
    for (int i = 0; i < decl->bodies.Num(); i++) {
        if (decl->bodies[i]->name.CompareNoCase(oldName) == 0) {
            decl->bodies[i]->name = newName;
            break;
        }
    }
    for (int i = 0; i < decl->constraints.Num(); i++) {
        hxDeclAFConstraint* c = decl->constraints[i];
        if (c->body1.CompareNoCase(oldName) == 0) {
            c->body1 = newName;
        } else if (c->body2.CompareNoCase(oldName) == 0) {
            c->body2 = newName;
        }
    }
}

void wzDeclAFEditLocal::DeleteBody(hxDeclAF* decl, const char* name) {
    for (int i = 0; i < decl->bodies.Num(); i++) {
        if (decl->bodies[i]->name.CompareNoCase(name) == 0) {
            delete decl->bodies[i];
            decl->bodies.RemoveIndex(i);
            break;
        }
    }
    for (int i = 0; i < decl->constraints.Num(); i++) {
        hxDeclAFConstraint* c = decl->constraints[i];
        if (c->body1.CompareNoCase(name) == 0 || c->body2.CompareNoCase(name) == 0) {
            delete c;
            decl->constraints.RemoveIndex(i);
            i--;
        }
    }
}

int wzDeclAFEditLocal::NewConstraint(hxDeclAF* decl, const char* name) {
    hxDeclAFConstraint* c = new hxDeclAFConstraint;
    c->SetDefault(decl);
    c->name = name;
    return decl->constraints.Append(c);
}

void wzDeclAFEditLocal::RenameConstraint(hxDeclAF* decl, const char* oldName, const char* newName) {
    for (int i = 0; i < decl->constraints.Num(); i++) {
        if (decl->constraints[i]->name.CompareNoCase(oldName) == 0) {
            decl->constraints[i]->name = newName;
            return;
        }
    }
}

void wzDeclAFEditLocal::DeleteConstraint(hxDeclAF* decl, const char* name) {
    for (int i = 0; i < decl->constraints.Num(); i++) {
        if (decl->constraints[i]->name.CompareNoCase(name) == 0) {
            delete decl->constraints[i];
            decl->constraints.RemoveIndex(i);
            return;
        }
    }
}
