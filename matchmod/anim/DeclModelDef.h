// hxDeclModelDef: the "model" declaration (type 5) that binds an MD5 mesh to its joints, its
// animation channels and its named anims.
#pragma once

#include "baselib/geometry/Joint.h"
#include "baselib/math/Vector.h"
#include "baselib/text/Str.h"
#include "framework/decl/DeclManager.h"

#include <cstdint>
#include <vector>

class hxAnim;
class hxBounds;
class hxDeclSkin;
class hxDict;
class hxLexer;
class hxRenderModel;

enum hxAnimChannel : int {
    ANIMCHANNEL_ALL = 0,
    ANIMCHANNEL_TORSO = 1,
    ANIMCHANNEL_LEGS = 2,
    ANIMCHANNEL_HEAD = 3,
    ANIMCHANNEL_EYELIDS = 4,
    ANIM_NUM_ANIM_CHANNELS = 5,
};

// By channel number; the "channel" statement accepts all but the first.
extern const char* const channelNames[ANIM_NUM_ANIM_CHANNELS];

struct hxModelJoint {
    int num = 0;
    int parentNum = -1;
    int channel = ANIMCHANNEL_ALL;
};

class hxDeclModelDef : public hxDecl {
public:
    hxDeclModelDef() = default;
    ~hxDeclModelDef() override;
    hxDeclModelDef(const hxDeclModelDef&) = delete;
    hxDeclModelDef& operator=(const hxDeclModelDef&) = delete;

    const char* DefaultDefinition() const override { return "{ }"; }
    bool Parse(const char* text, int textLength, bool noCaching) override;
    void FreeData() override;
    int Size() const override;
    bool RebuildText() override { return false; }
    bool TestText(const char* text, int textLength, hxStr& report) override;

    void CopyFrom(const hxDeclModelDef* other);
    hxRenderModel* RenderModel() const { return renderModel; }
    const char* ModelName() const;
    void TouchModel() const;
    // The render model's rest pose; null without a render model.
    const hxJointQuat* DefaultPose() const;
    const hxDeclSkin* DefaultSkin() const { return defaultSkin; }
    const hxDeclSkin* Skin() const { return defaultSkin; }
    const hxVec3& ModelOffset() const { return modelOffset; }
    // The rest pose in model space as newly allocated aligned matrices (freed with
    // MemoryFreeAligned), with the model offset at the root (alone when stripOrigin is set) and
    // the model's own bounds; none and cleared bounds for a missing or default model.
    void BuildDefaultJointFrame(int& count, hxJointMat*& matrices, hxBounds& bounds, bool stripOrigin) const;

    int JointCount() const { return int(joints.size()); }
    const int* JointParentList() const { return jointParents.data(); }
    // Out of range: a game error, and null, "" or 0 while errors come back as warnings.
    const hxModelJoint* GetJoint(int jointHandle) const;
    const char* GetJointName(int jointHandle) const;
    const hxModelJoint* JointByName(const char* name) const;
    int NumJointsOnChannel(int channel) const;
    const int* GetChannelJoints(int channel) const;
    void ParseJointList(const char* jointNames, std::vector<int>& jointList) const;

    int AnimCount() const { return int(anims.size()) + 1; }
    // The anim of that number (1 based); null outside the list.
    const hxAnim* AnimAt(int animNum) const;
    int AnimByFullName(const char* name) const;
    bool HasAnimNamed(const char* name) const;
    // A name ending in a digit picks that anim; a base name one of its anims at random.
    int AnimByName(const char* name) const;
    static const hxDeclModelDef* FindForSpawnArgs(const hxDict& args);

    // Set by whoever makes a definition in code (tools, tests), else by the body's statements.
    hxRenderModel* renderModel = nullptr;
    const hxDeclSkin* defaultSkin = nullptr;
    hxVec3 modelOffset{0.0f, 0.0f, 0.0f};

private:
    bool ParseAnimStatement(hxLexer& src, int numDefaultAnims);
    bool ParseChannel(hxLexer& src);
    // Parse failures: the declaration is emptied and answers its default text.
    bool Failed();
    void DeleteAnims();
    // Groups the anim numbers by base name once the list is complete; cleared with the list.
    void IndexAnimsByBaseName();

    std::vector<hxModelJoint> joints;
    std::vector<int> jointParents;
    std::vector<int> channelJoints[ANIM_NUM_ANIM_CHANNELS];
    std::vector<hxAnim*> anims;
    // Each base name's anims, in list order, as one run of animsByBase; the runs sorted by the
    // name's hash. Empty while the list is being built, when the look-up walks the list.
    struct BaseNameRun {
        uint32_t hash;
        int first;
        int count;
    };
    std::vector<BaseNameRun> baseNameRuns;
    std::vector<int> animsByBase;
};

// The SIMD hierarchy transforms over first .. last, passing over joints without a parent (a
// second root keeps its own pose instead of reading before the array).
void TransformJointRuns(hxJointMat* matrices, const int* parents, int first, int last);
void UntransformJointRuns(hxJointMat* matrices, const int* parents, int first, int last);
