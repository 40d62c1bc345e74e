// Recording doubles of the engine interfaces that script built-ins call: debug drawing of the
// render world, the render system's special effects, the sound system's emitter restart and the
// declaration look-ups of materials, sounds and effects, and the collision models' outlines. Each call is kept as one line of text
// with its arguments, floats printed exactly ("%.9g").
#pragma once

#include "baselib/geometry/Bounds.h"
#include "baselib/geometry/Box.h"
#include "baselib/geometry/Winding.h"
#include "baselib/math/Matrix.h"
#include "baselib/math/Vector.h"
#include "collision/CollisionModel.h"
#include "framework/console/CVarSystem.h"
#include "framework/decl/DeclManager.h"
#include "gui/UserInterface.h"
#include "renderer/Material.h"
#include "renderer/RenderSystem.h"
#include "renderer/world/RenderWorld.h"
#include "sound/SoundEmitter.h"
#include "sound/SoundSystem.h"
#include "tests/support/RecordingSoundEmitter.h"
#include "tests/support/NullDecl.h"
#include "tests/support/StateGui.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <memory>
#include <functional>
#include <string>
#include <vector>

namespace recorders {

// Turns engine calls into text and counters that a test can compare after running the code under
// test. The helpers here format floats and vectors for the doubles below, which implement the
// render, sound, declaration, GUI and collision interfaces. A double appends a line to its public
// call list or updates a separate record, then answers with a fixed value or one the test set
// beforehand. Call lists keep the order of the calls and grow until the test clears them, so a
// test that wants one step's calls clears the list before that step.
inline std::string F(float value) {
    char text[32];
    // Nine significant digits tell any two different finite floats apart, so equal text means
    // equal values: 0.1f prints as "0.100000001" and 1.0f as "1". The longest results, such as
    // "-1.23456789e-38", fit well inside the 32 bytes.
    std::snprintf(text, sizeof(text), "%.9g", static_cast<double>(value));
    return text;
}
// Components are joined by single spaces with none at the end, so (0, 0.5, 1) becomes "0 0.5 1".
// Expected strings in tests have to match this spacing exactly.
inline std::string V(const hxVec3& v) { return F(v.x) + " " + F(v.y) + " " + F(v.z); }
inline std::string V4(const hxVec4& v) { return F(v.x) + " " + F(v.y) + " " + F(v.z) + " " + F(v.w); }

}  // namespace recorders

// Debug drawing and scenes go to the call list as text, while light definitions live only in the
// lights map and leave no line there.
class hxRecordingRenderWorld final : public hxRenderWorld {
public:
    std::vector<std::string> calls;
    // How many recorded calls begin with prefix ("arrow", "line 0 0 1", ...).
    int CallsStartingWith(const std::string& prefix) const {
        int n = 0;
        for (const std::string& call : calls) n += call.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }

    // Light definitions: a new one takes the lowest free handle from 1; the live ones and the
    // record each was last given.
    int CreateLightDef(const hxRenderLightParms& light) override {
        // After lights 1, 2 and 3 are made and 2 is freed, the next one gets 2 again. Handle 0 is
        // never given out.
        int handle = 1;
        while (lights.count(handle) != 0) handle++;
        lights[handle] = light;
        return handle;
    }
    void UpdateLightDef(int handle, const hxRenderLightParms& light) override {
        // The check keeps an update after a free from bringing the light back, which a bare
        // operator[] would do by inserting it.
        if (lights.count(handle) != 0) lights[handle] = light;
    }
    void FreeLightDef(int handle) override { lights.erase(handle); }
    std::map<int, hxRenderLightParms> lights;

    void DrawDebugArrow(const hxVec4& colour, const hxVec3& start, const hxVec3& end, int size, int lifetime) override {
        using namespace recorders;
        // A red arrow from the origin to (0, 0, 8) with size 2 and lifetime 0 reads "arrow 1 0 0 1
        // | 0 0 0 | 0 0 8 | 2 0".
        calls.push_back("arrow " + V4(colour) + " | " + V(start) + " | " + V(end) + " | " + std::to_string(size) + " " +
                        std::to_string(lifetime));
    }
    void DrawDebugLine(const hxVec4& colour, const hxVec3& start, const hxVec3& end, int lifetime,
                       bool depthTest) override {
        using namespace recorders;
        // The depth test is written as a final word in both cases, so a test that expects the
        // wrong setting fails on the text.
        calls.push_back("line " + V4(colour) + " | " + V(start) + " | " + V(end) + " | " + std::to_string(lifetime) +
                        (depthTest ? " depth" : " nodepth"));
    }
    void DrawDebugWinding(const hxVec4& colour, const hxWinding& winding, const hxVec3& origin, const hxMat3& axis,
                          int lifetime, bool depthTest) override {
        using namespace recorders;
        std::string points;
        // Points are recorded after the axis and origin are applied, rotation first as for row
        // vectors. Two calls with different poses but the same resulting points therefore give the
        // same line, and an empty winding leaves just the colour and the lifetime.
        for (int i = 0; i < winding.GetNumPoints(); i++) points += " | " + V(winding[i].ToVec3() * axis + origin);
        calls.push_back("winding " + V4(colour) + points + " | " + std::to_string(lifetime) +
                        (depthTest ? " depth" : " nodepth"));
    }
    void DrawDebugText(const char* text, const hxVec3& origin, float scale, const hxVec4& colour, const hxMat3& axis,
                       int align, int lifetime, bool depthTest) override {
        using namespace recorders;
        // The text is inserted as it is and must not be null. The three rows of the axis are
        // parted by " / " so that they stand apart from the " | " between fields.
        calls.push_back(std::string("text ") + text + " | " + V(origin) + " | " + F(scale) + " | " + V4(colour) +
                        " | " + V(axis[0]) + " / " + V(axis[1]) + " / " + V(axis[2]) + " | " + std::to_string(align) +
                        " " + std::to_string(lifetime) + (depthTest ? " depth" : " nodepth"));
    }
    void DrawDebugCircle(const hxVec4& colour, const hxVec3& origin, const hxVec3& dir, float radius, int steps,
                         int lifetime, bool depthTest) override {
        using namespace recorders;
        // Radius, steps and lifetime share the last field in that order: radius 16 with 12 steps
        // and lifetime 0 ends in "16 12 0" before the depth word.
        calls.push_back("circle " + V4(colour) + " | " + V(origin) + " | " + V(dir) + " | " + F(radius) + " " +
                        std::to_string(steps) + " " + std::to_string(lifetime) + (depthTest ? " depth" : " nodepth"));
    }
    void DrawDebugBounds(const hxVec4& colour, const hxBounds& bounds, const hxVec3& origin, int lifetime,
                         bool depthTest) override {
        using namespace recorders;
        // Unlike a winding, the bounds are written as passed in, with the origin in a field of its
        // own and not added to the corners.
        calls.push_back("bounds " + V4(colour) + " | " + V(bounds[0]) + " | " + V(bounds[1]) + " | " + V(origin) +
                        " | " + std::to_string(lifetime) + (depthTest ? " depth" : " nodepth"));
    }
    void DrawDebugBox(const hxVec4& colour, const hxBox& box, int lifetime) override {
        using namespace recorders;
        // Only the centre and the extents of the box are written, so boxes that differ in anything
        // else give the same line.
        calls.push_back("box " + V4(colour) + " | " + V(box.center) + " | " + V(box.extents) + " | " +
                        std::to_string(lifetime));
    }
    void DrawDebugCone(const hxVec4& colour, const hxVec3& apex, const hxVec3& dir, float radius1, float radius2,
                       int lifetime) override {
        using namespace recorders;
        calls.push_back("cone " + V4(colour) + " | " + V(apex) + " | " + V(dir) + " | " + F(radius1) + " " + F(radius2) +
                        " " + std::to_string(lifetime));
    }
    // "scene <flags> view <view identifier> at <origin>"
    void RenderScene(const hxRenderViewParms* view, int flags) override {
        using namespace recorders;
        // A null view is accepted and recorded as "view -1 at none", which keeps the call visible
        // without reading through the pointer.
        calls.push_back("scene " + std::to_string(flags) + " view " + std::to_string(view != nullptr ? view->viewId : -1) +
                        " at " + (view != nullptr ? V(view->viewOrigin) : std::string("none")));
    }
};

// A render world that keeps the entity definitions it is given, by handle from 0, and records
// each create, update and free.
class hxEntityDefRenderWorld final : public hxRenderWorld {
public:
    std::vector<std::string> calls;
    // The live definitions with the values last given. The call list holds only the handles, so a
    // test checks parameters here.
    std::map<int, hxRenderEntityParms> defs;

    int CreateEntityDef(const hxRenderEntityParms& parms) override {
        // Handles count up and are not reused after a free: create, free, create yields "create
        // 0", "free 0", "create 1". A stale handle can thus be told from a new one.
        const int handle = nextHandle++;
        defs[handle] = parms;
        calls.push_back("create " + std::to_string(handle));
        return handle;
    }
    void UpdateEntityDef(int handle, const hxRenderEntityParms& parms) override {
        // Assigning through operator[] also stores a record for a handle that is not held, so the
        // map shows whatever was last sent under that number.
        defs[handle] = parms;
        calls.push_back("update " + std::to_string(handle));
    }
    void FreeEntityDef(int handle) override {
        // Erasing an absent handle does nothing, but the line below is still added, so freeing
        // twice shows up as two "free" lines.
        defs.erase(handle);
        calls.push_back("free " + std::to_string(handle));
    }
    const hxRenderEntityParms* GetRenderEntity(int handle) const override {
        auto found = defs.find(handle);
        // The pointer refers to the map's own node. Adding or freeing other handles leaves it
        // valid and an update shows through it, but freeing this handle ends its life.
        return found != defs.end() ? &found->second : nullptr;
    }

private:
    int nextHandle = 0;
};

// Post-process, texture tracking, drawing and crop calls become lines of text; frames, captures
// and post-process clears are counted. Many other operations do nothing, so code under test can
// call them without a graphics context.
class hxRecordingRenderSystem final : public hxRenderSystem {
public:
    bool glStarted = false;   // answers as OpenGL running when set
    int captures = 0;
    std::vector<std::string> calls;

    void EmptyHook() override {}
    void Init() override {}
    void Shutdown() override {}
    void StartOpenGL() override {}
    void StopOpenGL() override {}
    bool IsGLStarted() const override { return glStarted; }
    void BuildVideoModeChoices(hxStr&, hxStr&, hxStr&, hxStr&, hxStr&, hxStr&) override {}
    bool FullScreenFlag() const override { return false; }
    // The size is the same 640 by 480 that GetRenderSize gives, and CropRenderSize does not change
    // either.
    int ScreenWidth() const override { return 640; }
    int ScreenHeight() const override { return 480; }
    // No world is ever made here; a test that needs one supplies a render world double itself.
    hxRenderWorld* CreateRenderWorld() override { return nullptr; }
    void DestroyRenderWorld(hxRenderWorld*) override {}
    void ForgetModelInAllWorlds(hxRenderModel*) override {}
    void StartLevelLoad() override {}
    void FinishLevelLoad() override {}
    bool ExportWorldsAsMD5W(const char*) override { return false; }
    void TransformMD5WMesh(const hxRenderModel*, const hxJointMat*, int, void*) override {}
    // Fills the font a test hands out for every name; none by default.
    std::function<bool(hxFontInfoEx&)> loadFont;
    // An empty std::function throws when called, hence the check. The requested name is not passed
    // on, so one callback serves all names.
    bool LoadFont(const char*, hxFontInfoEx& out) override { return loadFont ? loadFont(out) : false; }
    // Goes through SetDrawColor, so both forms leave the same "color" line and a test need not
    // know which one the caller used.
    void SetDrawColorVec(const hxVec4& colour) override { SetDrawColor(colour.x, colour.y, colour.z, colour.w); }
    void DrawTexturedPolygon(const hxDrawVert*, const int*, int, int, const hxMaterial*) override {}
    void DrawImageRectAlt(float x, float y, float w, float h, float s1, float t1, float s2, float t2,
                          const hxMaterial* material) override {
        // Recorded as an ordinary "image" line by the method it forwards to.
        DrawImageRect(x, y, w, h, s1, t1, s2, t2, material);
    }
    void DrawImageTriangle(const hxVec2&, const hxVec2&, const hxVec2&, const hxVec2&, const hxVec2&, const hxVec2&,
                           const hxMaterial*) override {}
    bool WorldPointToScreen(const hxVec3&, hxVec3&) override { return false; }
    void GetRenderSize(int& width, int& height) override {
        width = 640;
        height = 480;
    }
    void ReportMemoryUse(hxMemInfo&) override {}
    void DrawCharTiny(int, int, int, const hxMaterial*) override {}
    void DrawTextTiny(int, int, const char*, const hxVec4&, bool, const hxMaterial*) override {}
    void DrawCharSmall(int, int, int, const hxMaterial*) override {}
    // Small texts as "x y text", apart from the calls.
    std::vector<std::string> smallTexts;
    void DrawTextSmall(int x, int y, const char* text, const hxVec4&, bool, const hxMaterial*) override {
        smallTexts.push_back(std::to_string(x) + " " + std::to_string(y) + " " + text);
    }
    void DrawCharLarge(int, int, int, const hxMaterial*) override {}
    void DrawTextLarge(int, int, const char*, const hxVec4&, bool, const hxMaterial*) override {}
    void WriteGuiModelToDemo() override {}
    void DrawDemoGuiModel() override {}
    // Leaves framesStarted alone; that counter covers StartFrame calls only.
    void StartFrameWithView(const hxRenderViewParms*, int, int) override {}
    int framesStarted = 0;
    int framesFinished = 0;
    void StartFrame(int, int) override { framesStarted++; }
    void ComputeLightProjection(const hxRenderLightParms&, hxPlane*) override {}
    void BuildPlanarShadowMatrix(const hxVec3&, const hxPlane&, float*) override {}
    void SwapFrameData() override {}
    void ClearPostProcessEffects() override { postProcessClears++; }
    int postProcessClears = 0;
    // The four output pointers are not written, so the caller's variables keep the values they
    // had.
    void FinishFrame(int*, int*, int*, int*) override { framesFinished++; }
    // A capture fills the picture with one grey and is counted.
    void CaptureScreenshotBlended(int width, int height, int, uint8_t* buffer) override {
        captures++;
        // The buffer must hold three bytes per pixel, 921600 for 640 by 480. Widening to size_t
        // before multiplying keeps large sizes from overflowing int.
        std::fill(buffer, buffer + size_t(width) * size_t(height) * 3, uint8_t(0x80));
    }
    void CaptureScreenshotToTGA(const char*, int, int, int) override {}
    void ReadRenderToBuffer(uint8_t*) override {}
    void WriteRenderToFile(const char*, bool) override {}
    bool QueryBackEndFlags(bool& usesFixedPath, bool& isNVPath) override {
        // Both outputs are set even though the answer is false, so a caller that ignores the
        // result still reads defined values.
        usesFixedPath = false;
        isNVPath = false;
        return false;
    }
    bool ReplaceImageData(const char*, const uint8_t*, int, int) override { return false; }
    void DrawDebugGraphImage() override {}
    void SetPostProcessEffect(int effect, bool enabled) override {
        // Effect 2 being enabled reads "effect 2 on". Switches and parameter changes share one
        // list, so their relative order can be checked.
        calls.push_back("effect " + std::to_string(effect) + (enabled ? " on" : " off"));
    }
    void SetPostProcessParm(int effect, int parameter, float value) override {
        calls.push_back("parm " + std::to_string(effect) + " " + std::to_string(parameter) + " " +
                        recorders::F(value));
    }
    void TrackTextureUsage(int mode, int number, const char* name) override {
        // A null name is allowed and leaves off the last word: "track 1 4" instead of "track 1 4
        // name".
        calls.push_back("track " + std::to_string(mode) + " " + std::to_string(number) +
                        (name != nullptr ? std::string(" ") + name : std::string()));
    }
    void PlotDebugGraphValue(float value, float minimum, float maximum, const hxVec4& colour) override {
        using namespace recorders;
        calls.push_back("graph " + F(value) + " " + F(minimum) + " " + F(maximum) + " | " + V4(colour));
    }
    void SetDrawColor(float red, float green, float blue, float alpha) override {
        using namespace recorders;
        calls.push_back("color " + F(red) + " " + F(green) + " " + F(blue) + " " + F(alpha));
    }
    // The material by name, "none" without one.
    void DrawImageRect(float x, float y, float width, float height, float s1, float t1, float s2, float t2,
                       const hxMaterial* material) override {
        using namespace recorders;
        calls.push_back("image " + F(x) + " " + F(y) + " " + F(width) + " " + F(height) + " " + F(s1) + " " + F(t1) +
                        " " + F(s2) + " " + F(t2) + " " + (material != nullptr ? material->GetName() : "none"));
    }
    void CropRenderSize(int width, int height, bool powerOfTwo, bool force) override {
        // The flags appear only when set, so a plain crop to 256 by 128 is "crop 256 128" and one
        // with both flags ends in " pow2 force".
        calls.push_back("crop " + std::to_string(width) + " " + std::to_string(height) + (powerOfTwo ? " pow2" : "") +
                        (force ? " force" : ""));
    }
    void CopyRenderToImage(const char* image) override { calls.push_back(std::string("copy ") + image); }
    void UnCrop() override { calls.push_back("uncrop"); }
};

// Records are split by subject into several lists and counters, so a test of one subject is not
// disturbed by calls of another. The order between different lists is not kept.
class hxRecordingSoundSystem final : public hxSoundSystem {
public:
    std::vector<std::string> calls;
    // Each mute switch in order, apart from the calls: map loads switch it too.
    std::vector<bool> mutes;
    void SetMute(bool mute) override { mutes.push_back(mute); }
    void ResetListener() override { listenerResets++; }
    void StopAllEmitterSounds() override { emitterStops++; }
    bool StopHardware() override {
        hardwareStops++;
        return true;
    }
    // Records the requested state, on or off, and returns 0 for both.
    int ActivateSoundWorld(bool active) override {
        worldActivations.push_back(active);
        return 0;
    }
    int listenerResets = 0;
    int emitterStops = 0;
    int hardwareStops = 0;
    // The times each mix driver was called with, as "mix T" or "tick T".
    std::vector<std::string> mixes;
    int MixSamples(int ms) override {
        // Both drivers write to one list, so a test can see in which order they were called and
        // with what times.
        mixes.push_back("mix " + std::to_string(ms));
        return 0;
    }
    int TickAndWriteSound(int ms) override {
        mixes.push_back("tick " + std::to_string(ms));
        return 0;
    }
    std::vector<bool> worldActivations;

    void FadeSoundClasses(int world, int soundClass, float decibels, float seconds) override {
        calls.push_back("fade " + std::to_string(world) + " " + std::to_string(soundClass) + " " +
                        recorders::F(decibels) + " " + recorders::F(seconds));
    }
    void PlayLocalSound(int world, const char* shaderName, int channel) override {
        // The quotes around the name keep an empty one visible: world 1, no name and channel 3
        // give "restart 1 '' 3". The name must not be null.
        calls.push_back("restart " + std::to_string(world) + " '" + shaderName + "' " + std::to_string(channel));
    }
    // The emitters keep their own record, apart from the calls above.
    int AllocSoundEmitter(int world) override { return emitters.Alloc(world); }
    // Gives engine code the emitter through the interface type; Emitter below makes the same
    // look-up but returns the recording type, whose record a test can read.
    hxSoundEmitter* EmitterForIndex(int world, int index) override { return emitters.ForIndex(world, index); }
    void SetListenerPose(const hxVec3& origin, const hxMat3&, int listener, int time, const char* location) override {
        // The "1" after "listener" is fixed text and not an argument. The orientation is not
        // written, so a change of axis alone leaves the line the same.
        calls.push_back("listener 1 " + recorders::V(origin) + " " + std::to_string(listener) +
                        " " + std::to_string(time) + " " + location);
    }
    // The shake every position hears.
    float shakeAmplitude = 0.0f;
    float ShakeAtPosition(int, int, const hxVec3*) override { return shakeAmplitude; }
    void FreeSoundEmitter(int world, int index, bool immediate) override {
        // Only the count tells a deferred free from an immediate one; the emitter is released from
        // the table at once in both cases.
        if (!immediate) deferredFrees++;
        emitters.Free(world, index);
    }
    hxRecordingSoundEmitter* Emitter(int world, int index) const { return emitters.ForIndex(world, index); }

    // Voice: the talk flag of each level query, the bytes the microphone has ready, and what was
    // handed over to play ("client bytes-as-hex").
    bool VoiceInputLevel(bool talk, bool, float* level) override {
        voiceTalk.push_back(talk);
        // The level is optional and always reads as silence. The returned value simply repeats the
        // talk flag, so voice counts as active exactly while the caller asks to talk.
        if (level != nullptr) *level = 0.0f;
        return talk;
    }
    int ReadVoiceData(void* buffer, int size) override {
        // At most size bytes are copied, yet the whole store is emptied afterwards: with 10 bytes
        // ready and a size of 4, the call returns 4 and the other 6 are dropped. The next read
        // returns 0 until the test fills voiceReady again.
        const int n = std::min<int>(size, static_cast<int>(voiceReady.size()));
        std::memcpy(buffer, voiceReady.data(), static_cast<size_t>(n));
        voiceReady.clear();
        return n;
    }
    void PlayVoiceData(int client, const char* data, int size) override {
        std::string hex;
        // Room for two hex digits and the terminating null.
        char digits[3];
        for (int i = 0; i < size; i++) {
            // Where char is signed, a byte such as 0x80 would widen to ffffff80 and be cut to "ff"
            // by the small buffer. The cast to uint8_t makes it "80".
            std::snprintf(digits, sizeof(digits), "%02x", static_cast<uint8_t>(data[i]));
            hex += digits;
        }
        voicePlayed.push_back(std::to_string(client) + " " + hex);
    }
    // Voice input switched on and off, in order ("start"/"stop"); with networkGame set, each
    // entry ends in " net" when that reported a network game at the time of the call.
    void StartVoiceInput() override { voiceInput.push_back(VoiceCall("start")); }
    void StopVoiceInput() override { voiceInput.push_back(VoiceCall("stop")); }
    std::string VoiceCall(const char* what) const {
        // The callback is tested before it is called, as an empty one would throw. It is asked on
        // each start and stop, so the suffix shows the state at that moment and not at set-up.
        return std::string(what) + (networkGame && networkGame() ? " net" : "");
    }
    std::vector<std::string> voiceInput;
    std::function<bool()> networkGame;
    std::vector<bool> voiceTalk;
    std::vector<uint8_t> voiceReady;
    std::vector<std::string> voicePlayed;

    // Holds the emitters that the allocate, look-up and free methods above work on.
    hxRecordingEmitterTable emitters;
    int deferredFrees = 0;
};

// Look-ups of materials (real declarations, made on the first look-up), sound shaders and effects
// (none), each recorded with its name and make-default flag; other declarations come from the
// manager it stands in front of.
class hxRecordingDeclManager final : public hxNullDeclManager {
public:
    // The manager behind is borrowed: it is not deleted here and must outlive this object. Without
    // one, the general look-ups find nothing and the counts are 0.
    explicit hxRecordingDeclManager(hxDeclManager* behind = nullptr) : fallback(behind) {}
    std::vector<std::string> finds;

    hxDecl* FindType(int type, const char* name, bool makeDefault, bool noCaching) override {
        // Passed through without an entry in finds; only the look-ups by material, sound and
        // effect below are recorded.
        return fallback != nullptr ? fallback->FindType(type, name, makeDefault, noCaching) : nullptr;
    }
    int GetNumDecls(int type) override { return fallback != nullptr ? fallback->GetNumDecls(type) : 0; }
    hxDecl* DeclByIndex(int type, int index, bool parse) override {
        return fallback != nullptr ? fallback->DeclByIndex(type, index, parse) : nullptr;
    }
    // The sort a script gave the material, or "none" before its first look-up.
    std::string SortOf(const std::string& name) const {
        // Uses find so that asking for a sort does not create the material. The value goes through
        // the common float format, so a sort of 3 is compared as "3".
        auto found = materials.find(name);
        return found != materials.end() ? recorders::F(found->second.material->sort) : "none";
    }

    const hxMaterial* FindMaterial(const char* name, bool makeDefault) override {
        // Recorded before the map is searched, so repeated look-ups of one name appear each time
        // although they return the same material.
        finds.push_back(std::string("material ") + name + (makeDefault ? " default" : ""));
        auto found = materials.find(name);
        if (found != materials.end()) return found->second.material.get();
        Entry& entry = materials[name];
        // The material reads its name through its base pointer, so the base is made first and
        // linked before the material is handed out. Both are on the heap, which keeps their
        // addresses fixed as the map grows.
        entry.base = std::make_unique<Base>(name);
        entry.material = std::make_unique<hxMaterial>();
        entry.material->base = entry.base.get();
        return entry.material.get();
    }
    const hxSoundShader* FindSound(const char* name, bool makeDefault) override {
        finds.push_back(std::string("sound ") + name + (makeDefault ? " default" : ""));
        return nullptr;
    }
    const wzDeclEffect* FindEffect(const char* name, bool makeDefault) override {
        finds.push_back(std::string("effect ") + name + (makeDefault ? " default" : ""));
        return nullptr;
    }

private:
    class Base final : public hxNullDeclBase {
    public:
        // Keeps a copy of the name, so the pointer from GetName stays valid as long as this
        // object, whatever becomes of the caller's string.
        explicit Base(std::string declName) : name(std::move(declName)) {}
        const char* GetName() const override { return name.c_str(); }
        int GetType() const override { return DECL_MATERIAL; }

    private:
        std::string name;
    };
    struct Entry {
        // Declared before the material because members are destroyed in reverse order: the
        // material goes first and never points at a base that is already gone.
        std::unique_ptr<Base> base;
        std::unique_ptr<hxMaterial> material;
    };
    std::map<std::string, Entry> materials;
    hxDeclManager* fallback;
};

// GUIs that are their state dictionaries, one per name, made on the first look-up.
class hxStateGuiManager final : public hxUserInterfaceManager {
public:
    std::vector<std::string> lookups;

    void Init() override {}
    void Shutdown() override {}
    void SetTime(int) override {}
    int Time() const override { return 0; }
    // Whether each look-up asked for a private copy, in look-up order.
    std::vector<bool> privateCopies;
    // Whether each look-up forced a shared GUI, one that takes input included, in look-up order.
    std::vector<bool> forcedShares;
    hxUserInterface* LookupGui(const char* name, bool, bool unique, bool forceShared) override {
        // One entry goes into each of the three lists per call, before the missing check. Index i
        // therefore describes the same look-up in all of them, failed ones included.
        lookups.emplace_back(name);
        privateCopies.push_back(unique);
        forcedShares.push_back(forceShared);
        // Tested before the map, so a name added to missing later fails even if its GUI was made
        // earlier. Gui still returns that earlier one.
        if (missing.count(name) != 0) return nullptr;
        // operator[] makes an empty slot for a new name and the next line fills it. The request
        // for a private copy is only recorded: two such look-ups of one name return the same GUI
        // and share its state.
        std::unique_ptr<hxStateGui>& gui = guis[name];
        if (!gui) gui = std::make_unique<hxStateGui>();
        return gui.get();
    }
    void DrawGuiText(const char*, const char*, int, int, int, int) override {}
    // Names whose files do not exist: their look-ups fail.
    std::set<std::string> missing;
    // Empty GUIs handed out, which their callers own.
    int newGuis = 0;
    hxUserInterface* NewGui() override {
        newGuis++;
        // Not entered in the map, so Gui cannot find it; a test reaches it through the caller that
        // received it.
        return new hxStateGui;
    }
    // Looks without creating, so null tells a test that the name was never successfully looked up.
    hxStateGui* Gui(const std::string& name) {
        auto found = guis.find(name);
        return found != guis.end() ? found->second.get() : nullptr;
    }

private:
    std::map<std::string, std::unique_ptr<hxStateGui>> guis;
};

// A collision model manager that only records the outlines drawn, each with its model's origin
// and the value "cm_drawColor" had then, and the view origins its debug output was given; every
// other operation finds and does nothing. A test
// puts it in place around the drawing it checks.
class hxRecordingOutlines final : public hxCollisionModelManager {
public:
    std::vector<std::string> calls;

    void Init() override {}
    void Shutdown() override {}
    void LoadMap(const hxMapFile*, bool) override {}
    void FreeMap(const char*) override {}
    // All loads give a null handle, which DrawModel below records as "none".
    hxCollisionModelHandle LoadModel(const char*, const char*) override { return nullptr; }
    hxCollisionModelHandle LoadModel(hxRenderModel*, const char*) override { return nullptr; }
    void PreCacheModel(const char*, const char*) override {}
    void ReleaseModel(hxCollisionModelHandle) override {}
    void PurgeModels() override {}
    hxCollisionModelHandle ModelFromTraceModel(const char*, const char*, const hxTraceModel&,
                                               const hxMaterial*) override {
        return nullptr;
    }
    bool TrmFromModel(const char*, const char*, hxTraceModel&) override { return false; }
    int CompoundTrmFromModel(const char*, const char*, hxTraceModel*, int) override { return 0; }
    void Translation(hxTrace* results, const hxVec3&, const hxVec3& end, const hxTraceModel*, const hxMat3&, int,
                     hxCollisionModelHandle, const hxVec3&, const hxMat3&) override {
        *results = hxTrace{};
        // A fraction of 1 with the requested end position reports a move that met nothing, so code
        // that traces goes the full way.
        results->fraction = 1.0f;
        results->endPosition = end;
    }
    void TraceRotation(hxTrace* results, const hxVec3& start, const hxRotation&, const hxTraceModel*, const hxMat3&,
                       int, hxCollisionModelHandle, const hxVec3&, const hxMat3&) override {
        *results = hxTrace{};
        results->fraction = 1.0f;
        // The rotation is likewise reported as complete, and the position stays at the start
        // point.
        results->endPosition = start;
    }
    int ContentsInVolume(const hxVec3&, const hxTraceModel*, const hxMat3&, int, hxCollisionModelHandle,
                         const hxVec3&, const hxMat3&) override {
        return 0;
    }
    int ContactsInVolume(hxContactInfo*, int, const hxVec3&, const hxVec3&, float, const hxTraceModel*, const hxMat3&,
                         int, hxCollisionModelHandle, const hxVec3&, const hxMat3&) override {
        return 0;
    }
    void DebugOutput(const hxVec3& viewOrigin, const hxMat3&) override {
        calls.push_back("debug output | " + recorders::V(viewOrigin));
    }
    void DrawModel(hxCollisionModelHandle model, const hxVec3& modelOrigin, const hxMat3&, const hxVec3&,
                   const hxMat3&, float) override {
        // The variable is read during the call, so the line shows the colour in force for this
        // outline even if the caller restores it afterwards. Without a console variable system the
        // field is empty and the line ends after the last separator.
        const char* colour = cvarSystem != nullptr ? cvarSystem->GetCVarString("cm_drawColor") : "";
        calls.push_back(std::string("outline ") + (model != nullptr ? "model" : "none") + " | " +
                        recorders::V(modelOrigin) + " | " + colour);
    }
    void ListModels() override {}
    void ModelInfo(int) override {}
    void WriteMemoryReport(hxMemInfo*) override {}
    // Reports a loaded map although LoadMap does nothing, so callers that ask first still go on to
    // draw.
    bool IsLoaded() const override { return true; }
    bool WriteCollisionModelForMapEntity(const hxMapEntity*, const char*, bool) override { return false; }
};
