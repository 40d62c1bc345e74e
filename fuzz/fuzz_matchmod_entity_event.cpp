// Arbitrary entity event payloads through the client side of the entity base's events and the
// animated entity's damage effect: the first byte picks the event (0 to 5), whether the entity
// is an animated one that bleeds, whether the frame is new and whether the game is multiplayer;
// the second the payload length the queue would hand over (at most 128); the rest is the
// payload. Declarations named by index may be found, implicit or missing. Nothing is read past
// the payload, nothing crashes, and what an event made is deleted again.
#include "baselib/msg/BitMsg.h"
#include "framework/decl/DeclEffect.h"
#include "framework/decl/DeclEntityDef.h"
#include "fuzz/support/FuzzGame.h"
#include "fuzz/support/FuzzServices.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/mapents/Misc.h"
#include "matchmod/entity/AnimatedEntity.h"
#include "matchmod/entity/ClientEntity.h"
#include "renderer/Material.h"
#include "matchmod/script/Event.h"
#include "sound/SoundShader.h"
#include "tests/support/NullDecl.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int MAX_PAYLOAD = 128;

// Index 0 of each type is a real declaration, index 1 an implicit one; nothing else exists.
class EventDecls final : public hxNullDeclManager {
public:
    EventDecls() {
        for (int type : {DECL_SOUND, DECL_EFFECT, DECL_ENTITYDEF, DECL_MATERIAL}) {
            for (bool implicit : {false, true}) {
                bases.push_back(std::make_unique<Base>(implicit ? "implicit" : "real", type, implicit ? 1 : 0, implicit));
                std::unique_ptr<hxDecl> decl;
                if (type == DECL_SOUND) {
                    decl = std::make_unique<hxSoundShader>();
                } else if (type == DECL_EFFECT) {
                    decl = std::make_unique<wzDeclEffect>();
                } else if (type == DECL_ENTITYDEF) {
                    // The damage definitions bleed, so the damage effect runs on.
                    auto def = std::make_unique<hxDeclEntityDef>();
                    def->dict.Set("bleed", "1");
                    decl = std::move(def);
                } else {
                    decl = std::make_unique<hxMaterial>();
                }
                decl->base = bases.back().get();
                ListOf(type).push_back(std::move(decl));
            }
        }
    }
    int GetNumDecls(int type) override { return Known(type) ? 2 : 0; }
    hxDecl* DeclByIndex(int type, int index, bool) override {
        if (!Known(type) || index < 0 || index > 1) return nullptr;
        return ListOf(type)[size_t(index)].get();
    }
    hxDecl* FindType(int type, const char* name, bool, bool) override {
        if (!Known(type) || name == nullptr) return nullptr;
        for (auto& decl : ListOf(type)) {
            if (std::strcmp(decl->GetName(), name) == 0) return decl.get();
        }
        return nullptr;
    }
    const hxMaterial* MaterialByIndex(int index, bool parse) override {
        return static_cast<const hxMaterial*>(DeclByIndex(DECL_MATERIAL, index, parse));
    }
    const hxMaterial* FindMaterial(const char* name, bool makeDefault) override {
        return static_cast<const hxMaterial*>(FindType(DECL_MATERIAL, name, makeDefault, false));
    }
    const hxSoundShader* SoundByIndex(int index, bool parse) override {
        return static_cast<const hxSoundShader*>(DeclByIndex(DECL_SOUND, index, parse));
    }
    const wzDeclEffect* EffectByIndex(int index, bool parse) override {
        return static_cast<const wzDeclEffect*>(DeclByIndex(DECL_EFFECT, index, parse));
    }

private:
    class Base final : public hxNullDeclBase {
    public:
        Base(std::string declName, int declType, int declIndex, bool isImplicit)
            : name(std::move(declName)), type(declType), index(declIndex), implicit(isImplicit) {}
        const char* GetName() const override { return name.c_str(); }
        int GetType() const override { return type; }
        int Index() const override { return index; }
        bool IsImplicit() const override { return implicit; }

    private:
        std::string name;
        int type;
        int index;
        bool implicit;
    };
    static bool Known(int type) {
        return type == DECL_SOUND || type == DECL_EFFECT || type == DECL_ENTITYDEF || type == DECL_MATERIAL;
    }
    std::vector<std::unique_ptr<hxDecl>>& ListOf(int type) {
        return type == DECL_SOUND ? sounds : type == DECL_EFFECT ? effects : type == DECL_ENTITYDEF ? defs : materials;
    }
    std::vector<std::unique_ptr<Base>> bases;
    std::vector<std::unique_ptr<hxDecl>> sounds;
    std::vector<std::unique_ptr<hxDecl>> effects;
    std::vector<std::unique_ptr<hxDecl>> defs;
    std::vector<std::unique_ptr<hxDecl>> materials;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    if (FuzzStartGame()) {
        static EventDecls decls;
        declManager = &decls;
    }
    if (size < 2) return 0;
    TestCommon().Clear();
    if (gameLocal.clipWorlds.Num() == 0) {
        gameLocal.AddClipWorld(0);
        // The clip world goes before the leak check looks at what is left.
        std::atexit([] { gameLocal.RemoveAllClipWorlds(); });
    }
    gameLocal.gameState = GAMESTATE_ACTIVE;

    const int event = data[0] % 6;
    gameLocal.newFrame = (data[0] & 0x40) == 0;
    gameLocal.isMultiplayer = (data[0] & 0x80) != 0;
    gameLocal.realClientTime = 1000;
    gameLocal.gameTime = 1000;

    // The payload sits at the end of a buffer of exactly its length, so a read past it is
    // caught by the address sanitizer.
    const size_t available = size - 2 < MAX_PAYLOAD ? size - 2 : MAX_PAYLOAD;
    const int length = data[1] % (MAX_PAYLOAD + 1) < int(available) ? data[1] % (MAX_PAYLOAD + 1) : int(available);
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[size_t(length) + 1]);
    std::memcpy(bytes.get(), data + 2, size_t(length));
    hxBitMsg payload;
    payload.Init(bytes.get(), length);
    payload.curSize = length;
    payload.BeginReading();

    gameLocal.spawnArgs.Clear();
    const bool animated = (data[0] & 0x20) != 0;
    if (animated) gameLocal.spawnArgs.Set("bleed", "1");
    hxEntity* entity = nullptr;
    if (!FuzzStep([&] {
            if (animated) {
                entity = new hxAnimatedEntity;
            } else {
                entity = new hxStaticEntity;
            }
            entity->CallSpawn();
        })) {
        delete entity;
        entity = nullptr;
    }
    if (entity != nullptr) {
        const int time = 1000 - static_cast<int>(data[size - 1]) * 4;
        FuzzStep([&] { entity->HandleClientEvent(event, time, payload); });
        if (payload.GetNumBitsRead() > length * 8) __builtin_trap();
        FuzzStep([&] { delete entity; });
    }
    while (wzClientEntity* made = gameLocal.clientSpawnedEntities.First()) delete made;
    FuzzStep([] { hxEvent::ServiceEvents(); });
    hxEvent::ClearEventList();
    gameLocal.spawnArgs.Clear();
    return 0;
}
