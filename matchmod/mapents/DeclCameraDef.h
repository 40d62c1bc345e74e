// hxDeclCameraDef: the camera declaration (type 10), registered by the game module. Its text
// names animations, each read from an md5camera file (frames of position, orientation and field
// of view, with camera cuts) and each with frame commands attached to frame numbers.
#pragma once

#include "baselib/containers/List.h"
#include "baselib/math/Quat.h"
#include "baselib/math/Vector.h"
#include "baselib/text/Str.h"
#include "framework/decl/DeclManager.h"
#include "matchmod/anim/FrameCommand.h"

#include <cstdint>
#include <memory>
#include <vector>

class hxEntity;
class hxEventDef;
class hxLexer;
class hxScriptFunction;
class hxSoundShader;
class hxDeclSkin;
class wzDeclEffect;

// One frame in memory: orientation (x, y, z of a unit quaternion), position, field of view.
struct hxCameraFrame {
    hxCQuat q;
    hxVec3 t;
    float fov;
};

class hxDeclCameraDef;

class hxMD5CameraAnim {
public:
    // Reads the md5camera file next to fileName; a missing file is a game error, a malformed
    // one a lexer error.
    void Load(const hxDeclCameraDef* def, const char* fullName, const char* baseNameText, const char* fileName);
    // Reads the md5camera text itself (what Load does once the file is in memory).
    void LoadText(const char* text, int length, const char* sourceName);
    // Parses one command from the rest of the line and adds it to every listed frame (1-based);
    // an error text, or null.
    const char* AddFrameCommand(const hxDeclCameraDef* def, const hxList<int>& frameNums, hxLexer& src);
    // Runs the commands of the frames after from up to and including to, wrapping at the end.
    void CallFrameCommands(hxEntity* ent, int from, int to) const;

    int NumFrames() const { return static_cast<int>(frames.size()); }
    int NumCuts() const { return static_cast<int>(cameraCuts.size()); }

    std::vector<int32_t> cameraCuts;
    std::vector<hxCameraFrame> frames;
    std::vector<hxFrameLookup> frameLookup;
    std::vector<hxFrameCommand> frameCommands;
    int32_t frameRate = 0;
    hxStr baseName;
    hxStr fullName;

private:
    void RunCommand(hxEntity* ent, const hxFrameCommand& command, int frame) const;
    // Adds the command to the listed frames, after the commands they have.
    const char* InsertFrameCommand(const hxFrameCommand& command, const hxList<int>& frameNums);
    hxStr errorText;
};

class hxDeclCameraDef : public hxDecl {
public:
    ~hxDeclCameraDef() override { FreeAnims(); }

    const char* DefaultDefinition() const override { return "{ }"; }
    bool Parse(const char* text, int textLength, bool noCaching) override;
    void FreeData() override { FreeAnims(); }
    int Size() const override;
    // Parses the text on a scratch declaration and reports whether it parsed.
    static bool Validate(const char* text, int textLength);

    bool ParseAnim(hxLexer& src, int numDefaultAnims);

    // Animation numbers start at 1.
    int NumAnims() const { return anims.Num() + 1; }
    // The 1-based number of the animation of that full name, 0 when none.
    int GetSpecificAnim(const char* name) const;
    bool HasAnim(const char* baseNameText) const;
    // A name ending in a digit names one animation; another picks among those of that base
    // name with the game's generator. 0 when none matches.
    int GetAnimNumber(const char* name) const;

    hxList<hxMD5CameraAnim*> anims;

private:
    void FreeAnims();
};

// The base name of an animation's full name (trailing digits dropped, never the first
// character); false for a name that has none.
bool CameraAnimBaseName(const char* fullName, hxStr& baseName);
