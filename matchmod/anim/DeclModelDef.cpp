// The model declaration's statements (inherit, skin, mesh, remove, anim, offset, channel), its
// joint lists and its anim look-ups.
#include "matchmod/anim/DeclModelDef.h"

#include "baselib/containers/Dict.h"
#include "baselib/geometry/Bounds.h"
#include "baselib/heap/Heap.h"
#include "baselib/simd/Simd.h"
#include "baselib/text/Lexer.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/anim/Anim.h"
#include "renderer/ModelManager.h"

#include <algorithm>
#include <cstring>

// Turns the text of a model declaration into a render model, joint tables, joint lists per channel
// and a list of anims, and answers look-ups on them. Parse empties the object, runs the statements
// in order and builds the base-name index last; a statement that fails goes through Failed, which
// falls back to the default or to an empty declaration. The joint tables are filled from the
// render model by the mesh statement or copied by inherit, so channel and anim statements need one
// of these first. Joint handles count from 0, anim numbers from 1 with 0 meaning none. The names
// below are indexed by channel number.
const char* const channelNames[ANIM_NUM_ANIM_CHANNELS] = {"all", "torso", "legs", "head", "eyelids"};

hxDeclModelDef::~hxDeclModelDef() { DeleteAnims(); }

// The declaration owns its anims, so they are deleted here. The index goes with them, since its
// entries are positions in the emptied list. Swapping with a temporary gives the memory back,
// which clear() would keep as capacity.
void hxDeclModelDef::DeleteAnims() {
    for (hxAnim* anim : anims) delete anim;
    std::vector<hxAnim*>().swap(anims);
    std::vector<BaseNameRun>().swap(baseNameRuns);
    std::vector<int>().swap(animsByBase);
}

namespace {

// 32-bit FNV-1a. The cast to unsigned char makes characters above 127 hash alike whether char is
// signed or not. Different names can share a hash, so users of the index compare the text as well.
uint32_t NameHash(const char* name) {
    uint32_t hash = 2166136261u;
    for (; *name != '\0'; name++) hash = (hash ^ static_cast<uint8_t>(*name)) * 16777619u;
    return hash;
}

}  // namespace

// Builds two tables that AnimByName searches: animsByBase lists anim numbers grouped by base name,
// and baseNameRuns holds the hash, start and length of each group. With base names walk, run,
// walk, the group for walk has count 2 and the members 1 and 3. Entries are places in anims, so
// any change to that list makes the index stale until this runs again.
void hxDeclModelDef::IndexAnimsByBaseName() {
    baseNameRuns.clear();
    animsByBase.clear();
    std::vector<std::pair<uint32_t, int>> keyed;
    keyed.reserve(anims.size());
    for (size_t i = 0; i < anims.size(); i++) keyed.emplace_back(NameHash(anims[i]->BaseName()), int(i));
    // By hash, then by base name, then by place in the list: a run holds one name's anims in order.
    std::sort(keyed.begin(), keyed.end(), [this](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first < b.first;
        const int order = hxStr::Compare(anims[size_t(a.second)]->BaseName(), anims[size_t(b.second)]->BaseName());
        return order != 0 ? order < 0 : a.second < b.second;
    });
    animsByBase.reserve(keyed.size());
    for (size_t i = 0; i < keyed.size(); i++) {
        const int index = keyed[i].second;
        // A new run starts where the hash changes, or where the hash is the same but the name
        // differs. The text comparison keeps two colliding names in separate runs.
        if (i == 0 || keyed[i - 1].first != keyed[i].first ||
            hxStr::Compare(anims[size_t(keyed[i - 1].second)]->BaseName(), anims[size_t(index)]->BaseName()) != 0) {
            baseNameRuns.push_back(BaseNameRun{keyed[i].first, int(animsByBase.size()), 0});
        }
        // Stored as an anim number, one above the place in the list, so look-ups can return it
        // unchanged.
        animsByBase.push_back(index + 1);
        baseNameRuns.back().count++;
    }
}

// Returns the declaration to its empty state and can be called repeatedly. The render model and
// the skin are only referenced, so their pointers are dropped without deleting anything; base is
// left alone.
void hxDeclModelDef::FreeData() {
    DeleteAnims();
    std::vector<hxModelJoint>().swap(joints);
    std::vector<int>().swap(jointParents);
    renderModel = nullptr;
    defaultSkin = nullptr;
    modelOffset.Zero();
    for (std::vector<int>& list : channelJoints) std::vector<int>().swap(list);
}

// Uses capacity rather than size because that is what the vectors hold on the heap. The anims
// count as pointers only.
int hxDeclModelDef::Size() const {
    size_t size = sizeof(*this) + joints.capacity() * sizeof(hxModelJoint) + jointParents.capacity() * sizeof(int) +
                  anims.capacity() * sizeof(hxAnim*);
    for (const std::vector<int>& list : channelJoints) size += list.capacity() * sizeof(int);
    return int(size);
}

// Throws away whatever this declaration held, so other must be a different object. Render model
// and skin are shared with the source, while each anim is copied into a new object that belongs to
// this declaration, so either side can delete its own.
void hxDeclModelDef::CopyFrom(const hxDeclModelDef* other) {
    FreeData();
    modelOffset = other->modelOffset;
    renderModel = other->renderModel;
    defaultSkin = other->defaultSkin;
    anims.reserve(other->anims.size());
    for (const hxAnim* anim : other->anims) anims.push_back(new hxAnim(this, anim));
    joints = other->joints;
    jointParents = other->jointParents;
    for (int i = 0; i < ANIM_NUM_ANIM_CHANNELS; i++) channelJoints[i] = other->channelJoints[i];
    IndexAnimsByBaseName();
}

const char* hxDeclModelDef::ModelName() const { return renderModel != nullptr ? renderModel->Name() : ""; }

void hxDeclModelDef::TouchModel() const {
    if (renderModel != nullptr && renderModelManager != nullptr) renderModelManager->LookupModel(renderModel->Name());
}

const hxJointQuat* hxDeclModelDef::DefaultPose() const {
    return renderModel != nullptr ? renderModel->DefaultPose() : nullptr;
}

// Replaces the caller's matrices with a newly allocated default pose, which the caller then owns.
// The pointer passed in must come from the aligned allocator, or be null if there is none yet,
// because it is freed first.
void hxDeclModelDef::BuildDefaultJointFrame(int& count, hxJointMat*& matrices, hxBounds& bounds,
                                            bool stripOrigin) const {
    MemoryFreeAligned(matrices);
    matrices = nullptr;
    if (renderModel == nullptr || renderModel->IsDefaulted()) {
        bounds.Clear();
        return;
    }
    const int n = renderModel->JointCount();
    if (n <= 0) {
        gameLocal.Error("model '%s' has no joints", renderModel->Name());
        bounds.Clear();
        return;
    }
    matrices = static_cast<hxJointMat*>(MemoryAllocAligned(size_t(n) * sizeof(hxJointMat), 0));
    // Joints the definition or the pose lacks stand at the origin.
    for (int i = 0; i < n; i++) {
        matrices[i].SetRotation(hxQuat(0.0f, 0.0f, 0.0f, 1.0f));
        matrices[i].SetTranslation(hxVec3(0.0f, 0.0f, 0.0f));
    }
    // The render model and this declaration each have a joint count. Only the joints both know get
    // a pose and a parent transform; using n here could read past the end of jointParents.
    const int m = std::min(n, JointCount());
    const hxJointQuat* pose = DefaultPose();
    if (pose != nullptr && m > 0) activeSIMD->ConvertJointQuatsToJointMats(matrices, pose, m);
    hxVec3 root = modelOffset;
    // The model offset always applies, the pose's own root translation only when it is kept. With
    // an offset of (0, 0, 4) and a pose root at (10, 0, 36), the root ends up at (10, 0, 40), or
    // at (0, 0, 4) when stripped.
    if (!stripOrigin) root += matrices[0].GetTranslation();
    matrices[0].SetTranslation(root);
    // Runs after the root is final, because the other joints take their place from it. It starts
    // at joint 1, and with m at 0 or 1 the range is empty and nothing happens.
    TransformJointRuns(matrices, jointParents.data(), 1, m - 1);
    count = n;
    bounds = renderModel->GetBounds();
}

// Applies parent transforms to joints first to last, skipping those without a parent, since a
// parent index of -1 must not reach the SIMD routine. With parents -1, 0, 1, -1, 3 and the range 1
// to 4, it transforms 1 to 2, passes over joint 3 and then transforms 4. Parents must come before
// their children.
void TransformJointRuns(hxJointMat* matrices, const int* parents, int first, int last) {
    int start = first;
    for (int i = first; i <= last; i++) {
        if (parents[i] >= 0) continue;
        if (i > start) activeSIMD->TransformJoints(matrices, parents, start, i - 1);
        start = i + 1;
    }
    if (last >= start) activeSIMD->TransformJoints(matrices, parents, start, last);
}

// The reverse of TransformJointRuns, working from the end so that later runs are undone before the
// earlier joints they may hang from. For parents -1, 0, 1, -1, 3 and the range 1 to 4, it handles
// 4 first and then 1 to 2.
void UntransformJointRuns(hxJointMat* matrices, const int* parents, int first, int last) {
    int end = last;
    for (int i = last; i >= first; i--) {
        if (parents[i] >= 0) continue;
        if (i < end) activeSIMD->UntransformJoints(matrices, parents, i + 1, end);
        end = i - 1;
    }
    if (end >= first) activeSIMD->UntransformJoints(matrices, parents, first, end);
}

// ---- Joints and channels -----------------------------------------------------------------------

const hxModelJoint* hxDeclModelDef::GetJoint(int jointHandle) const {
    if (jointHandle < 0 || jointHandle >= JointCount()) {
        gameLocal.Error("hxDeclModelDef::GetJoint : joint handle out of range");
        return nullptr;
    }
    // Points into the joints vector, so it is valid only until the declaration is parsed again or
    // freed.
    return &joints[size_t(jointHandle)];
}

// Has two results for failure: null when there is no render model, and an empty string when the
// handle is out of range.
const char* hxDeclModelDef::GetJointName(int jointHandle) const {
    if (renderModel == nullptr) return nullptr;
    if (jointHandle < 0 || jointHandle >= JointCount()) {
        gameLocal.Error("hxDeclModelDef::GetJointName : joint handle out of range");
        return "";
    }
    return renderModel->JointNameAt(jointHandle);
}

const hxModelJoint* hxDeclModelDef::JointByName(const char* name) const {
    if (renderModel == nullptr || name == nullptr) return nullptr;
    // Names come from the render model and records from this declaration, so the search stops at
    // the shorter of the two. Case is ignored and the first match wins.
    const int count = std::min(JointCount(), renderModel->JointCount());
    for (int i = 0; i < count; i++) {
        if (hxStr::CompareNoCase(renderModel->JointNameAt(i), name) == 0) return &joints[size_t(i)];
    }
    return nullptr;
}

int hxDeclModelDef::NumJointsOnChannel(int channel) const {
    if (channel < 0 || channel >= ANIM_NUM_ANIM_CHANNELS) {
        gameLocal.Error("hxDeclModelDef::NumJointsOnChannel : channel out of range");
        return 0;
    }
    return int(channelJoints[channel].size());
}

// Gives the bare start of the list, without a length; NumJointsOnChannel has the count. The
// pointer lasts until the channel's list next changes.
const int* hxDeclModelDef::GetChannelJoints(int channel) const {
    if (channel < 0 || channel >= ANIM_NUM_ANIM_CHANNELS) {
        gameLocal.Error("hxDeclModelDef::GetChannelJoints : channel out of range");
        return nullptr;
    }
    return channelJoints[channel].data();
}

// Builds a joint list from names separated by white space, where a leading - removes and a * takes
// the joint with its whole subtree; the two combine only as -*. Names are applied from left to
// right, so "*waist -neck" leaves neck out, while "-neck *waist" adds it back if it lies below
// waist. Without a render model the list is returned untouched, not cleared.
void hxDeclModelDef::ParseJointList(const char* jointNames, std::vector<int>& jointList) const {
    if (renderModel == nullptr) return;
    jointList.clear();
    const int numJoints = std::min(JointCount(), renderModel->JointCount());
    // Adding a joint already listed or removing one that isn't does nothing, so the list never
    // holds duplicates and keeps the order of first addition.
    auto change = [&](int joint, bool remove) {
        auto at = std::find(jointList.begin(), jointList.end(), joint);
        if (remove) {
            if (at != jointList.end()) jointList.erase(at);
        } else if (at == jointList.end()) {
            jointList.push_back(joint);
        }
    };
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; };
    const char* p = jointNames;
    for (;;) {
        while (*p != '\0' && isSpace(*p)) p++;
        if (*p == '\0') break;
        bool remove = false;
        bool children = false;
        if (*p == '-') {
            remove = true;
            p++;
        }
        if (*p == '*') {
            children = true;
            p++;
        }
        const char* start = p;
        while (*p != '\0' && !isSpace(*p)) p++;
        hxStr name;
        name.AppendCounted(start, int32_t(p - start));
        const hxModelJoint* joint = JointByName(name.Text());
        if (joint == nullptr) {
            gameLocal.Warning("Unknown joint '%s' in '%s' for model '%s'", name.Text(), jointNames, GetName());
            // An unknown name costs only itself; the rest of the list still counts.
            continue;
        }
        change(joint->num, remove);
        if (children) {
            for (int i = joint->num + 1; i < numJoints; i++) {
                // Relies on the skeleton being stored depth first, so a subtree is one unbroken
                // stretch that ends at the first joint whose parent lies before its top. With
                // parents -1, 0, 1, 1, 0, the subtree of joint 1 takes 2 and 3 and stops at 4,
                // whose parent is 0.
                if (joints[size_t(i)].parentNum < joint->num) break;
                change(i, remove);
            }
        }
    }
}

// ---- Anims -------------------------------------------------------------------------------------

const hxAnim* hxDeclModelDef::AnimAt(int animNum) const {
    if (animNum < 1 || animNum > int(anims.size())) return nullptr;
    return anims[size_t(animNum - 1)];
}

int hxDeclModelDef::AnimByFullName(const char* name) const {
    for (size_t i = 0; i < anims.size(); i++) {
        if (hxStr::Compare(anims[i]->FullName(), name) == 0) return int(i) + 1;
    }
    return 0;
}

bool hxDeclModelDef::HasAnimNamed(const char* name) const {
    for (const hxAnim* anim : anims) {
        if (hxStr::Compare(anim->BaseName(), name) == 0) return true;
    }
    return false;
}

// A name ending in a digit is taken as a full name and gives that one anim. Any other is a base
// name, and one of the anims sharing it is picked at random, so repeated calls can return
// different numbers. Returns 0 when nothing matches.
int hxDeclModelDef::AnimByName(const char* name) const {
    if (name == nullptr) return 0;
    const size_t len = std::strlen(name);
    if (len > 0 && name[len - 1] >= '0' && name[len - 1] <= '9') return AnimByFullName(name);
    // The first 64 of a name's anims are the candidates, whether found by the index or the walk.
    constexpr int MAX_CANDIDATES = 64;
    // The index is empty while Parse is still running its statements; look-ups made then use the
    // linear walk below.
    if (!animsByBase.empty()) {
        const uint32_t hash = NameHash(name);
        auto run = std::lower_bound(baseNameRuns.begin(), baseNameRuns.end(), hash,
                                    [](const BaseNameRun& r, uint32_t h) { return r.hash < h; });
        // Runs with equal hashes lie side by side, so this steps through them until the name
        // matches. Checking the first member is enough, as a run holds a single name.
        for (; run != baseNameRuns.end() && run->hash == hash; ++run) {
            const int* members = &animsByBase[size_t(run->first)];
            if (hxStr::Compare(anims[size_t(members[0] - 1)]->BaseName(), name) != 0) continue;
            const int count = std::min(run->count, MAX_CANDIDATES);
            // With 5 candidates and a random value of 13, 13 % 5 = 3 picks the fourth. The draw
            // advances the game's shared random sequence even when there is only one candidate.
            return members[gameLocal.random.RandomInt() % count];
        }
        // A filled index covers the whole list, so a miss is final and no walk is needed.
        return 0;
    }
    int candidates[MAX_CANDIDATES];
    int count = 0;
    for (size_t i = 0; i < anims.size() && count < MAX_CANDIDATES; i++) {
        if (hxStr::Compare(anims[i]->BaseName(), name) == 0) candidates[count++] = int(i) + 1;
    }
    if (count == 0) return 0;
    return candidates[gameLocal.random.RandomInt() % count];
}

const hxDeclModelDef* hxDeclModelDef::FindForSpawnArgs(const hxDict& args) {
    if (declManager == nullptr) return nullptr;
    const auto* def = dynamic_cast<const hxDeclModelDef*>(declManager->FindType(DECL_MODELDEF, args.GetString("model"), false));
    // A declaration without a render model is reported as not found, so callers get either null or
    // one with a model.
    return def != nullptr && def->RenderModel() != nullptr ? def : nullptr;
}

// ---- Parsing -----------------------------------------------------------------------------------

bool hxDeclModelDef::Failed() {
    if (base != nullptr) {
        MakeDefault();
    } else {
        FreeData();
    }
    return false;
}

// Parses into a scratch declaration that is thrown away, so no existing one is changed. Its base
// is deleted separately, and before scratch, because the pointer is read from scratch.
bool hxDeclModelDef::TestText(const char* text, int textLength, hxStr&) {
    if (declManager == nullptr) return false;
    hxDecl* scratch = declManager->AllocateDecl(DECL_MODELDEF);
    if (scratch == nullptr) return false;
    const bool ok = scratch->Parse(text, textLength, false);
    scratch->FreeData();
    delete scratch->base;
    delete scratch;
    return ok;
}

bool hxDeclModelDef::ParseChannel(hxLexer& src) {
    if (renderModel == nullptr) {
        src.Warning("Must specify mesh before defining channels");
        return false;
    }
    hxToken token;
    if (!src.ReadToken(&token)) {
        src.Warning("Unexpected end of file");
        return false;
    }
    const hxStr channelName = token;
    if (!src.TryString("(")) {
        src.Warning("Expected ( after channel '%s'", channelName.Text());
        return false;
    }
    // Stays 0 when no name matches, which is the test for an unknown channel. The search begins
    // after ANIMCHANNEL_ALL, since that list is filled by the mesh statement.
    int channel = 0;
    for (int i = ANIMCHANNEL_ALL + 1; i < ANIM_NUM_ANIM_CHANNELS; i++) {
        if (channelName.CompareNoCase(channelNames[i]) == 0) channel = i;
    }
    if (channel == 0) {
        src.Warning("Unknown channel '%s'", channelName.Text());
        return false;
    }
    hxStr jointNames;
    for (;;) {
        if (!src.ReadToken(&token)) {
            src.Warning("Unexpected end of file");
            return false;
        }
        if (token == ")") break;
        jointNames.AppendText(token.Text());
        // Modifiers are joined to the name that follows, because ParseJointList expects them
        // attached: the tokens *, waist, -, neck become "*waist -neck ".
        if (token != "*" && token != "-") jointNames.AppendChar(' ');
    }
    std::vector<int> list;
    ParseJointList(jointNames.Text(), list);
    for (int joint : list) {
        hxModelJoint& record = joints[size_t(joint)];
        // A joint belongs to one channel besides the full list. The first statement to claim it
        // wins; later claims only warn, and the rest of the list is still assigned.
        if (record.channel != ANIMCHANNEL_ALL) {
            src.Warning("Joint '%s' assigned to multiple channels", renderModel->JointNameAt(joint));
            continue;
        }
        record.channel = channel;
        channelJoints[channel].push_back(joint);
    }
    return true;
}

bool hxDeclModelDef::Parse(const char* text, int textLength, bool) {
    // Starts from nothing, so parsing a declaration again doesn't add to its old anims and joints.
    FreeData();
    hxLexer src;
    src.LoadMemory(text, textLength, base != nullptr ? GetFileName() : "", base != nullptr ? GetLineNumber() : 1);
    src.SetFlags(0x189C);
    src.SkipPastString("{");
    // The number of anims at the front of the list that came from the parent. The remove statement
    // uses it to tell inherited anims from those added here.
    int numDefaultAnims = 0;
    hxToken token;
    while (src.ReadToken(&token) && token.CompareNoCase("}") != 0) {
        if (token == "inherit") {
            if (!src.ReadToken(&token)) {
                src.Warning("Unexpected end of file");
                return Failed();
            }
            hxDecl* found = declManager != nullptr ? declManager->FindType(DECL_MODELDEF, token.Text(), false) : nullptr;
            const auto* parent = dynamic_cast<const hxDeclModelDef*>(found);
            // Itself would be emptied by the copy before being read.
            if (parent == nullptr || parent == this) {
                // An unknown parent only warns and parsing goes on without it, whereas a defaulted
                // one makes this declaration fail as well.
                gameLocal.Warning("Unknown model definition '%s'", token.Text());
            } else if (parent->base != nullptr && parent->GetState() == DECL_STATE_DEFAULTED) {
                gameLocal.Warning("inherited model definition '%s' defaulted", token.Text());
                return Failed();
            } else {
                // Replaces everything read so far, so a skin, mesh or offset placed before inherit
                // is lost.
                CopyFrom(parent);
                numDefaultAnims = int(anims.size());
                // The statements below may change the list: it is indexed again at the end.
                baseNameRuns.clear();
                animsByBase.clear();
            }
        } else if (token == "skin") {
            if (!src.ReadToken(&token)) {
                src.Warning("Unexpected end of file");
                return Failed();
            }
            defaultSkin = declManager != nullptr ? declManager->FindSkin(token.Text(), true) : nullptr;
            if (defaultSkin == nullptr) {
                src.Warning("Skin '%s' not found", token.Text());
                return Failed();
            }
        } else if (token == "mesh") {
            if (!src.ReadToken(&token)) {
                src.Warning("Unexpected end of file");
                return Failed();
            }
            hxStr extension;
            token.ExtensionOf(extension);
            if (hxStr::Compare(extension.Text(), "md5mesh") != 0) {
                src.Warning("Invalid model for MD5 mesh");
                return Failed();
            }
            renderModel = renderModelManager != nullptr ? renderModelManager->LookupModel(token.Text()) : nullptr;
            if (renderModel == nullptr) {
                src.Warning("Model '%s' not found", token.Text());
                return Failed();
            }
            if (renderModel->IsDefaulted()) {
                src.Warning("Model '%s' defaulted", token.Text());
                return Failed();
            }
            const int num = renderModel->JointCount();
            if (num == 0) src.Warning("Model '%s' has no joints", token.Text());
            joints.assign(size_t(std::max(num, 0)), hxModelJoint{});
            // Kept beside joints as a plain array of parents, the form the SIMD transforms take.
            // Both tables must have the same length.
            jointParents.assign(size_t(std::max(num, 0)), -1);
            channelJoints[ANIMCHANNEL_ALL].clear();
            for (int i = 0; i < num; i++) {
                int parent = renderModel->JointParent(i);
                // A parent must come first; anything else would make the subtree walks loop.
                if (parent >= i) parent = -1;
                joints[size_t(i)] = hxModelJoint{i, parent, ANIMCHANNEL_ALL};
                jointParents[size_t(i)] = parent;
                channelJoints[ANIMCHANNEL_ALL].push_back(i);
            }
        } else if (token == "remove") {
            if (!src.ReadToken(&token)) {
                src.Warning("Unexpected end of file");
                return Failed();
            }
            bool removed = false;
            // Has no step of its own: after an erase the next anim slides into place i and must be
            // tested too. A base name can match several anims, and all of them go.
            for (size_t i = 0; i < anims.size();) {
                if (token == anims[i]->BaseName() || token == anims[i]->FullName()) {
                    delete anims[i];
                    anims.erase(anims.begin() + std::ptrdiff_t(i));
                    // Inherited anims fill the places below numDefaultAnims. With 3 inherited,
                    // removing place 1 leaves 2, so the anim now at place 2 counts as one added
                    // here, and removing that fails the whole declaration.
                    if (int(i) >= numDefaultAnims) {
                        src.Warning("Anim '%s' was not inherited.  Anim should be removed from the model def.",
                                    token.Text());
                        return Failed();
                    }
                    numDefaultAnims--;
                    removed = true;
                } else {
                    i++;
                }
            }
            if (!removed) {
                src.Warning("Couldn't find anim '%s' to remove", token.Text());
                return Failed();
            }
        } else if (token == "anim") {
            if (renderModel == nullptr) {
                src.Warning("Must specify mesh before defining anims");
                return Failed();
            }
            if (!ParseAnimStatement(src, numDefaultAnims)) return Failed();
        } else if (token == "offset") {
            if (!src.ParseFloatArray(3, &modelOffset.x)) {
                src.Warning("Expected vector following 'offset'");
                return Failed();
            }
        } else if (token == "channel") {
            if (!ParseChannel(src)) return Failed();
        } else {
            src.Warning("unknown token '%s'", token.Text());
            return Failed();
        }
    }
    anims.shrink_to_fit();
    // Must follow the last change to anims, because the index stores places in that list.
    IndexAnimsByBaseName();
    return true;
}
