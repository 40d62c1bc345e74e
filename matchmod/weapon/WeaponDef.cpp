// The weapon's creation, binding to its owner and reading of its definition: view style, sway,
// rates, zoom, kick, clip and ammunition, attack definitions, world model; the ammunition-type
// lookups and the precache of a definition.
#include "matchmod/weapon/Weapon.h"

#include "collision/CollisionModel.h"
#include "baselib/geometry/TraceModel.h"
#include "framework/decl/DeclEntityDef.h"
#include "framework/decl/DeclManager.h"
#include "gui/UserInterface.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/weapon/Projectile.h"
#include "matchmod/anim/Animator.h"
#include "matchmod/weapon/ViewWeapon.h"
#include "renderer/world/RenderWorld.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

// Turns a weapon's entity definition into a running weapon and handles its clip and ammunition.
// CreateWeapon makes an object of the class the definition names, Init merges the definition and
// its modifications into spawnArgs, and Spawn then reads its settings mostly from there, so Init
// has to come first. Spawn goes on to the attack definitions and the models; RestoreAttackDefs
// fills the same dictionaries again from spawnArgs. The owner's inventory holds the ammunition,
// and ammoClip is the part that is ready to fire.
HX_CLASS_TYPE(hxClass, wzWeapon, nullptr, wzWeapon::states)
HX_CLASS_CREATE(wzWeapon)

namespace {

constexpr const char* AMMO_TYPES_DEF = "ammo_types";
constexpr int MAX_WEAPON_MODS = 4;

const hxDict& EmptyDict() {
    static const hxDict empty;
    return empty;
}

// Every definition the weapon is handed or finds is an entity definition (the engine's class,
// whose type information the module does not have).
const hxDict* DictOf(const hxDecl* decl) {
    const auto* def = static_cast<const hxDeclEntityDef*>(decl);
    return def != nullptr ? &def->dict : nullptr;
}

const hxDict* AmmoTypesDict() {
    const hxDict* types = gameLocal.FindEntityDefDict(AMMO_TYPES_DEF, false);
    if (types == nullptr) gameLocal.Error("Could not find entity definition for '%s'\n", AMMO_TYPES_DEF);
    return types;
}

// "def_mod%d" formed with the bit's number + 1.
const hxDict* ModDict(const hxDict& args, int bit) {
    char key[24];
    std::snprintf(key, sizeof(key), "def_mod%d", bit + 1);
    const char* name = args.GetString(key);
    return name[0] != '\0' ? gameLocal.FindEntityDefDict(name, false) : nullptr;
}

}  // namespace

wzWeapon::wzWeapon() { stateThread.SetOwner(this); }

const hxDict& wzWeapon::DefinitionDict() const {
    // This is the bare definition, without the modifications that Init copies over spawnArgs.
    const hxDict* dict = DictOf(weaponDef);
    return dict != nullptr ? *dict : EmptyDict();
}

// ---- Creation ----------------------------------------------------------------------------------

wzWeapon* wzWeapon::CreateWeapon(const hxDecl* def, hxPlayer* newOwner, int index, bool useVornak) {
    const hxDict* dict = DictOf(def);
    if (dict == nullptr) return nullptr;
    const char* className = dict->GetString("weaponclass", "wzWeapon");
    // Asked of the registry before anything is made: a class that is not a weapon is never cast.
    const hxClassType* type = hxClass::GetClass(className);
    if (type == nullptr || !type->IsSubclassOf(wzWeapon::Type) || type->create == nullptr) {
        gameLocal.Warning("Invalid weapon class '%s' specified for weapon '%s'", className, def->GetName());
        return nullptr;
    }
    hxClass* object = type->create();
    if (object == nullptr) return nullptr;
    auto* weapon = static_cast<wzWeapon*>(object);
    // A definition error ends the map from inside the spawn: the half-made weapon goes with it.
    try {
        // Init has to run before the spawn: Spawn reads spawnArgs, owner, weaponIndex and the
        // model handles, which Init sets. On success the caller gets the weapon; on an exception
        // it is deleted here and the exception goes on.
        weapon->Init(newOwner, def, index, useVornak);
        weapon->CallSpawn();
    } catch (...) {
        delete weapon;
        throw;
    }
    return weapon;
}

void wzWeapon::Init(hxPlayer* newOwner, const hxDecl* def, int index, bool useVornak) {
    viewModel = hxEntityHandle();
    worldModel = hxEntityHandle();
    if (newOwner != nullptr) {
        if (hxEntity* view = newOwner->weaponViewModel.GetEntity()) viewModel.Set(view);
        if (hxEntity* world = newOwner->weaponWorldModel.GetEntity()) worldModel.Set(world);
    }
    weaponDef = def;
    owner = newOwner;
    weaponIndex = index;
    // A slot outside the inventory's table has no modifications.
    mods = newOwner != nullptr && index >= 0 && index < MAX_WEAPONS ? newOwner->inventory.weaponMods[index] : 0;
    useVornakModel = useVornak;

    spawnArgs = DefinitionDict();
    // Modifications are laid over the definition in order of their bits, so where two set the same
    // key the higher one wins: mods 5 copies def_mod1 and then def_mod3. One that names no known
    // definition is skipped.
    for (int bit = 0; bit < MAX_WEAPON_MODS; bit++) {
        if ((mods & (1 << bit)) == 0) continue;
        if (const hxDict* mod = ModDict(spawnArgs, bit)) spawnArgs.Copy(*mod);
    }
    if (wzViewWeapon* view = ViewModel()) view->weapon = this;
}

wzViewWeapon* wzWeapon::ViewModel() const {
    // Null when the entity is gone or is not a view weapon, so callers must test the result each
    // time.
    hxEntity* entity = viewModel.GetEntity();
    return entity != nullptr && entity->IsType(wzViewWeapon::Type) ? static_cast<wzViewWeapon*>(entity) : nullptr;
}

void wzWeapon::Spawn() {
    const int now = gameLocal.gameTime;
    // Cleared before the definition is read, since the code below and LoadAttackDefs only add bits
    // to flagsB.
    flagsA = 0;
    flagsB = 0;
    reservedHandle = 0;
    kickEndTime = 0;
    hideStart = hideEnd = hideOffset = 0.0f;
    lastAttackTime = 0;
    lastClipShotTime = 0;
    status = WP_HOLSTERED;
    reservedVector = pushVelocity = playerViewOrigin = viewModelOrigin = hxVec3(0.0f, 0.0f, 0.0f);
    reservedMatrix = playerViewAxis = viewModelAxis = hxMat3::IDENTITY;

    foreshorten = spawnArgs.GetFloat("foreshorten", "1");
    ViewStyle(viewModelOffset, viewModelAngles);

    weaponAngleOffsetAverages = spawnArgs.GetInt("weaponAngleOffsetAverages", "10");
    weaponAngleOffsetScale = spawnArgs.GetFloat("weaponAngleOffsetScale", "0.25");
    weaponAngleOffsetMax = spawnArgs.GetFloat("weaponAngleOffsetMax", "10");
    weaponOffsetTime = spawnArgs.GetFloat("weaponOffsetTime", "400");
    weaponOffsetScale = spawnArgs.GetFloat("weaponOffsetScale", "0.005");

    // Seconds to ms clamp to the int range first: a definition may hold any number.
    fireRate = SecondsToMs(spawnArgs.GetFloat("fireRate", "0"));
    altFireRate = SecondsToMs(spawnArgs.GetFloat("altFireRate", "0"));
    if (altFireRate == 0) altFireRate = fireRate;
    // spread_mp counts only in multiplayer and only when the definition has the key; otherwise
    // both modes share spread.
    spread = gameLocal.isMultiplayer && spawnArgs.FindKey("spread_mp") != nullptr ? spawnArgs.GetFloat("spread_mp")
                                                                                   : spawnArgs.GetFloat("spread", "0");
    nextAttackTime = 0;

    zoomFov = spawnArgs.GetInt("zoomFov", "-1");
    const char* zoomGuiName = spawnArgs.GetString("gui_zoom");
    zoomGui = zoomGuiName[0] != '\0' && uiManager != nullptr ? uiManager->LookupGui(zoomGuiName, true, false, false)
                                                              : nullptr;
    zoomTime = spawnArgs.GetFloat("zoomTime", ".15");
    if (spawnArgs.GetInt("zoomHideCrosshair", "1") != 0) flagsB |= WFB_ZOOM_HIDES_CROSSHAIR;

    kickTime = SecondsToMs(spawnArgs.GetFloat("muzzle_kick_time", "0"));
    kickMaxTime = SecondsToMs(spawnArgs.GetFloat("muzzle_kick_maxtime", "0"));
    spawnArgs.GetAngles("muzzle_kick_angles", "0 0 0", kickAngles);
    spawnArgs.GetVector("muzzle_kick_offset", "0 0 0", kickOffset);
    if (spawnArgs.GetInt("silent_fire", "0") != 0) flagsB |= WFB_SILENT_FIRE;
    if (spawnArgs.GetInt("has_windup", "0") != 0) flagsB |= WFB_HAS_WINDUP;
    icon = spawnArgs.GetString("mtr_icon");

    // From the definition itself: modifications do not change how the weapon hides.
    const hxDict& def = DefinitionDict();
    hideTime = SecondsToMs(def.GetFloat("hide_time", "0.3"));
    hideDistance = def.GetFloat("hide_distance", "-15");
    muzzleOffset = def.GetFloat("muzzleOffset", "14");
    // No slide is running; in 64 bits, as a start near the int range's end would wrap.
    hideStartTime = int32_t(std::clamp<int64_t>(int64_t(now) - hideTime, INT32_MIN, INT32_MAX));

    clipSize = spawnArgs.GetInt("clipSize", "0");
    ammoRequired = spawnArgs.GetInt("ammoRequired", "0");
    lowAmmo = spawnArgs.GetInt("lowAmmo", "0");
    // AmmoTypeForName can return a number outside the table, so type keeps the raw answer for the
    // warning further down while ammoType, which is used with the inventory, becomes 0.
    const int type = AmmoTypeForName(spawnArgs.GetString("ammoType"));
    // Past an error let through as a warning the type is none.
    ammoType = type >= 0 && type < MAX_AMMO_TYPES ? type : 0;

    maxAmmo = 0;
    // The limit belongs to the owner, not the weapon: it is the owner's own max_ key for this
    // ammunition name, and stays 0 when there is no owner or no such type.
    if (const char* ammoName = AmmoNameForType(ammoType); ammoName != nullptr && owner != nullptr) {
        char key[256];
        std::snprintf(key, sizeof(key), "max_%s", ammoName);
        maxAmmo = owner->spawnArgs.GetInt(key, "0");
    }
    if (type < 0 || type >= MAX_AMMO_TYPES) gameLocal.Warning("Unknown ammotype for class '%s'", GetClassname());

    // The inventory remembers the clip of each weapon slot. A negative count, or one above
    // clipSize, is replaced by a full clip, cut to the shots left: a clipSize of 30 with 12 shots
    // gives 12. A negative answer from AmmoAvailable means unlimited and cuts nothing.
    ammoClip = owner != nullptr && weaponIndex >= 0 && weaponIndex < MAX_WEAPONS ? owner->inventory.clip[weaponIndex] : -1;
    if (ammoClip < 0 || ammoClip > clipSize) {
        ammoClip = clipSize;
        const int shots = AmmoAvailable();
        if (shots >= 0 && shots < ammoClip) ammoClip = shots;
    }

    LoadAttackDefs();
    InitWorldModel();
    InitViewModel();
    InitLights();

    PostGUIEvent("weapon_init", "Spawn");
    PostGUIEvent("weapon_ammo", "Spawn");
    if (ammoClip == 0 && (owner == nullptr || AmmoAvailable() == 0)) PostGUIEvent("weapon_noammo", "Spawn");

    hxEntity* view = viewModel.GetEntity();
    char threadName[512];
    std::snprintf(threadName, sizeof(threadName), "%s_%s_%s", owner != nullptr ? owner->NameText() : "",
                  view != nullptr ? view->NameText() : "", spawnArgs.GetString("classname"));
    stateThread.SetName(threadName);
    stateThread.SetOwner(this);
    ammoGuiRefreshPending = true;
}

void wzWeapon::ViewStyle(hxVec3& offset, hxAngles& angles) const {
    offset = hxVec3(0.0f, 0.0f, 0.0f);
    angles = hxAngles(0.0f, 0.0f, 0.0f);
    char key[32];
    // A g_gunViewStyle of 1 looks for def_viewStyle1; if that key is empty or names no definition,
    // the plain def_viewStyle is tried.
    std::snprintf(key, sizeof(key), "def_viewStyle%d", g_gunViewStyle.IntegerValue());
    const hxDict* style = nullptr;
    if (const char* name = spawnArgs.GetString(key); name[0] != '\0') style = gameLocal.FindEntityDefDict(name, false);
    if (style == nullptr) {
        if (const char* name = spawnArgs.GetString("def_viewStyle"); name[0] != '\0') {
            style = gameLocal.FindEntityDefDict(name, false);
        }
    }
    if (style == nullptr) return;
    style->GetVector("viewoffset", "0 0 0", offset);
    style->GetAngles("viewangles", "0 0 0", angles);
}

bool wzWeapon::HasDropItem() const { return spawnArgs.GetString("def_dropItem")[0] != '\0'; }

// ---- Attack definitions ------------------------------------------------------------------------

void wzWeapon::LoadAttackDefs() {
    const char* weaponName = weaponDef != nullptr ? weaponDef->GetName() : "";
    struct Attack {
        hxDict& dict;
        const char* projectileKey;
        const char* hitscanKey;
        uint16_t hitscanFlag;
        const char* invalidText;
        const char* unknownText;
        bool storesIndex;
    };
    const Attack attacks[] = {
        {projectileDict, "def_projectile", "def_hitscan", WFB_HITSCAN,
         "Invalid spawnclass '%s' for projectile '%s' (used by weapon '%s')", "Unknown projectile '%s' for weapon '%s'",
         true},
        {altProjectileDict, "def_altprojectile", "def_althitscan", WFB_ALT_HITSCAN,
         "Invalid spawnclass '%s' for alt projectile '%s' (used by weapon '%s')",
         "Unknown alt projectile '%s' for weapon '%s'", false},
    };
    for (const Attack& attack : attacks) {
        // Emptied first, so an attack whose definition is unknown or of the wrong class is left
        // with an empty dictionary instead of old values.
        attack.dict.Clear();
        const char* projectileName = spawnArgs.GetString(attack.projectileKey);
        const char* hitscanName = spawnArgs.GetString(attack.hitscanKey);
        if (projectileName[0] != '\0') {
            const hxDict* def = DictOf(gameLocal.FindEntityDef(projectileName, false));
            if (def == nullptr) {
                gameLocal.Warning(attack.unknownText, projectileName, weaponName);
                // A projectile name settles the choice: when it is unknown, the hitscan key is not
                // tried.
                continue;
            }
            const char* spawnClass = def->GetString("spawnclass");
            const hxClassType* type = hxClass::GetClass(spawnClass);
            // A projectile's dictionary is copied only if its spawnclass is registered and derives
            // from hxProjectile; otherwise there is a warning and the dictionary stays empty.
            if (type != nullptr && type->IsSubclassOf(hxProjectile::Type)) {
                attack.dict = *def;
            } else {
                gameLocal.Warning(attack.invalidText, spawnClass, projectileName, weaponName);
            }
        } else if (hitscanName[0] != '\0') {
            flagsB |= attack.hitscanFlag;
            const hxDecl* decl = gameLocal.FindEntityDef(hitscanName, false);
            if (const hxDict* def = DictOf(decl)) {
                attack.dict = *def;
                // Only the main attack records its index, as the alternate row has storesIndex
                // false. decl cannot be null here, because DictOf gives null for null.
                if (attack.storesIndex) hitscanDefIndex = decl->Index();
            } else {
                gameLocal.Warning("Unknown hitscan '%s' for weapon '%s'", hitscanName, weaponName);
            }
        }
    }

    meleeDistance = spawnArgs.GetFloat("melee_distance", "0");
    meleeDef = nullptr;
    if (const char* meleeName = spawnArgs.GetString("def_melee"); meleeName[0] != '\0') {
        meleeDef = gameLocal.FindEntityDef(meleeName, false);
        if (meleeDef == nullptr) gameLocal.Error("Unknown melee '%s' for weapon '%s'", meleeName, weaponName);
    }

    brassDict.Clear();
    if (const char* brassName = spawnArgs.GetString("def_ejectBrass"); brassName[0] != '\0') {
        if (const hxDict* brass = DictOf(gameLocal.FindEntityDef(brassName, false))) {
            brassDict = *brass;
            brassDict.Set("spawnclass", "wzClientMoveable");
        } else {
            gameLocal.Warning("Unknown brass def '%s' for weapon '%s'", brassName, weaponName);
        }
    }
}

void wzWeapon::RestoreAttackDefs() {
    // Cleared first, because the loop only sets these bits and one left from before would mark a
    // projectile attack as a hitscan.
    flagsB &= uint16_t(~(WFB_HITSCAN | WFB_ALT_HITSCAN));
    // Gives null both for an empty key and for a name without a definition, and the callers below
    // treat the two alike. spawnArgs must be filled in before this runs.
    auto defDict = [this](const char* key) -> const hxDict* {
        const char* name = spawnArgs.GetString(key);
        return name[0] != '\0' ? DictOf(gameLocal.FindEntityDef(name, false)) : nullptr;
    };
    struct Attack {
        hxDict& dict;
        const char* projectileKey;
        const char* hitscanKey;
        uint16_t hitscanFlag;
    };
    const Attack attacks[] = {{altProjectileDict, "def_altprojectile", "def_althitscan", WFB_ALT_HITSCAN},
                              {projectileDict, "def_projectile", "def_hitscan", WFB_HITSCAN}};
    for (const Attack& attack : attacks) {
        attack.dict.Clear();
        if (const hxDict* projectile = defDict(attack.projectileKey)) {
            attack.dict = *projectile;
        } else if (const hxDict* hitscan = defDict(attack.hitscanKey)) {
            attack.dict = *hitscan;
            flagsB |= attack.hitscanFlag;
        }
    }
    brassDict.Clear();
    if (const hxDict* brass = defDict("def_ejectBrass")) brassDict = *brass;
    const char* meleeName = spawnArgs.GetString("def_melee");
    meleeDef = meleeName[0] != '\0' ? gameLocal.FindEntityDef(meleeName, false) : nullptr;
}

void wzWeapon::InitWorldModel() {
    hxEntity* world = worldModel.GetEntity();
    if (world == nullptr) {
        gameLocal.Warning("InitWorldModel failed due to missing entity");
        return;
    }
    const char* model = spawnArgs.GetString("model_world");
    const char* joint = spawnArgs.GetString("joint_attach");
    // The weapon is shown in the world only with a model, a joint to hang it on and an owner; if
    // one is missing, the entity is emptied and hidden but kept.
    if (model[0] != '\0' && joint[0] != '\0' && owner != nullptr) {
        world->Reveal();
        world->AssignModel(model);
        if (world->physics != nullptr) {
            // A carried weapon takes no part in collisions, so it has no contents and no clip
            // model.
            world->physics->AssignContents(0);
            world->physics->SetClipModel(nullptr, 1.0f);
        }
        // Bound before it is placed: the zero origin and identity axis below then put it right on
        // the owner's joint instead of at the world's origin.
        world->BindToJoint(owner, joint, true);
        if (world->physics != nullptr) {
            world->physics->PlaceOrigin(hxVec3(0.0f, 0.0f, 0.0f));
            world->physics->PlaceAxis(hxMat3::IDENTITY);
        }
        // Not drawn, nor its shadow cast, in the owner's own view.
        world->renderEntity.viewSelectors[VIEW_SUPPRESS_SURFACE] = owner->entityNumber + 1;
        world->renderEntity.viewSelectors[VIEW_SUPPRESS_SHADOW] = owner->entityNumber + 1;
        world->renderEntity.viewSelectors[VIEW_SUPPRESS_SHADOW_LIGHT] = owner->entityNumber;
    } else {
        world->AssignModel("");
        world->Conceal();
    }
    world->renderEntity.hideSurfaceMask = 0;
    // Asked for after the model is set, as the joints looked up are those of that model. Without
    // an animator all three joints become -1.
    worldAnimator = world->AnimatorOf();
    if (worldAnimator != nullptr) {
        flashJointWorld = worldAnimator->FindJoint(spawnArgs.GetString("joint_world_flash", "flash"));
        flashlightJointWorld = worldAnimator->FindJoint(spawnArgs.GetString("joint_world_flashlight", "flashlight"));
        ejectJointWorld = worldAnimator->FindJoint(spawnArgs.GetString("joint_world_eject", "eject"));
    } else {
        flashJointWorld = flashlightJointWorld = ejectJointWorld = -1;
    }
}

void wzWeapon::PrecacheWeaponDef(const char* defName) {
    const hxDict* def = defName != nullptr ? DictOf(gameLocal.FindEntityDef(defName, false)) : nullptr;
    if (def == nullptr) return;
    if (const char* brassName = def->GetString("def_ejectBrass"); brassName[0] != '\0') {
        if (const hxDict* brass = DictOf(gameLocal.FindEntityDef(brassName, false))) {
            const char* clipModel = brass->GetString("clipmodel");
            // Nothing reads trm afterwards; the calls are made for what they load. A clipmodel of
            // simpletri needs no file, as its triangle is built from three fixed corners, and an
            // empty clipmodel falls back on the brass model.
            hxTraceModel trm;
            if (hxStr::CompareNoCase(clipModel, "simpletri") != 0) {
                if (clipModel[0] == '\0') clipModel = brass->GetString("model");
                if (clipModel[0] != '\0' && collisionModelManager != nullptr) {
                    collisionModelManager->TrmFromModel(gameLocal.mapFileName.Text(), clipModel, trm);
                }
            } else {
                const hxVec3 corners[3] = {hxVec3(-1.0f, -1.0f, 0.0f), hxVec3(0.0f, 2.0f, 0.0f), hxVec3(2.0f, 0.0f, 0.0f)};
                trm.SetupPolygon(corners, 3);
            }
        }
    }
    if (uiManager == nullptr) return;
    // Every key that begins with gui, in any case of letters, is taken as holding the name of a
    // GUI, so gui_zoom, which Spawn looks up later, is covered too.
    for (int i = 0; i < def->Count(); i++) {
        const hxKeyValue* pair = def->PairAt(i);
        if (hxStr::CompareNoCaseLimited(pair->Key().Text(), "gui", 3) != 0 || pair->Value().Length() == 0) continue;
        uiManager->LookupGui(pair->Value().Text(), true, true, false);
    }
}

// ---- Ammunition types ----------------------------------------------------------------------------

int wzWeapon::AmmoTypeForName(const char* ammoName) {
    // The table is fetched before the name is looked at, so a missing ammo_types is reported even
    // for a weapon that names no ammunition. An empty name is type 0 without an error.
    const hxDict* types = AmmoTypesDict();
    if (types == nullptr) return 0;
    if (ammoName == nullptr || ammoName[0] == '\0') return 0;
    const hxKeyValue* pair = types->FindKey(ammoName);
    if (pair == nullptr) {
        gameLocal.Error("Unknown ammo type '%s'", ammoName);
        return 0;
    }
    const int type = types->GetInt(ammoName, "-1");
    if (type < 0 || type >= MAX_AMMO_TYPES) {
        // Past this error the number is returned as it stands, out of range, so callers must check
        // it as Spawn does.
        gameLocal.Error("Ammo type '%s' value out of range.  Maximum ammo types is %d.\n", ammoName, MAX_AMMO_TYPES);
    }
    return type;
}

const char* wzWeapon::AmmoNameForType(int type) {
    const hxDict* types = AmmoTypesDict();
    if (types == nullptr) return nullptr;
    char text[16];
    // Numbers are compared as text: type 3 finds a value written 3 but not 03. The name returned
    // points into the ammo_types dictionary, so it is not the caller's to free.
    std::snprintf(text, sizeof(text), "%d", type);
    for (int i = 0; i < types->Count(); i++) {
        const hxKeyValue* pair = types->PairAt(i);
        if (pair->Value() == text) return pair->Key().Text();
    }
    return nullptr;
}

// ---- Ammunition and clip -------------------------------------------------------------------------

int wzWeapon::AmmoAvailable() const {
    if (owner == nullptr) return 0;
    return owner->inventory.ShotsAvailable(ammoType, ammoRequired);
}

int wzWeapon::TotalAmmoCount() const {
    if (owner == nullptr) return 0;
    return owner->inventory.ShotsAvailable(ammoType, 1);
}

void wzWeapon::UseAmmo(int shots) {
    if (owner == nullptr) return;
    // In 64 bits and clamped: a class may ask for any count of shots.
    const int amount = int32_t(std::clamp<int64_t>(int64_t(shots) * ammoRequired, INT32_MIN, INT32_MAX));
    owner->inventory.UseAmmo(ammoType, amount);
    // The clip falls by the same amount as the inventory is asked for and stops at 0: with an
    // ammoRequired of 3, two shots take a clip of 10 to 4 and two more to 0, not -2. A weapon
    // without a clip or a cost leaves ammoClip alone.
    if (clipSize != 0 && ammoRequired != 0) ammoClip = std::max(0, int32_t(std::clamp<int64_t>(int64_t(ammoClip) - amount, INT32_MIN, INT32_MAX)));
}

void wzWeapon::PostAmmoEvents(const char* caller) {
    PostGUIEvent("weapon_ammo", caller);
    if (ammoClip == 0 && (owner == nullptr || AmmoAvailable() == 0)) PostGUIEvent("weapon_noammo", caller);
}

void wzWeapon::AddToClip(int rounds) {
    // A client does not fill its own clip, so a state that reloads must not count on ammoClip
    // rising there.
    if (gameLocal.isClient) return;
    int64_t clip = int64_t(ammoClip) + rounds;
    // First the clip size limits the sum, then the shots left: a clip of 4 plus 10 with a clipSize
    // of 10 gives 10, and with 7 shots left it ends at 7.
    clip = std::min<int64_t>(clip, clipSize);
    const int shots = AmmoAvailable();
    // Unlimited (-1) or no shots do not lower the clip.
    if (shots > 0 && shots < clip) clip = shots;
    ammoClip = int32_t(std::clamp<int64_t>(clip, INT32_MIN, INT32_MAX));
    PostAmmoEvents("AddToClip");
}

void wzWeapon::SetClip(int rounds) {
    // The inner max keeps the upper bound from falling below 0, as std::clamp is undefined when
    // its bounds are crossed. Unlike AddToClip, this does not look at the ammunition left and also
    // works on a client.
    ammoClip = std::clamp(rounds, 0, std::max(0, clipSize));
    PostAmmoEvents("SetClip");
}

// ---- Status and models ---------------------------------------------------------------------------

bool wzWeapon::IsReady() const {
    if (Hiding()) return false;
    // Subtracted in 64 bits, since hideStartTime may be as low as INT32_MIN and the difference
    // would overflow an int.
    if (int64_t(gameLocal.gameTime) - hideStartTime < hideTime) return false;
    const wzViewWeapon* view = ViewModel();
    if (view == nullptr || view->IsConcealed()) return false;
    return status == WP_READY || status == WP_OUTOFAMMO;
}

bool wzWeapon::IsHidden() const {
    const wzViewWeapon* view = ViewModel();
    return view == nullptr || view->IsConcealed();
}

void wzWeapon::BeginAttack() {
    flagsA |= WFA_ATTACK_HELD;
    // The flag is set even without ammunition, and the states decide what to do with it; the time
    // is left alone, so an attack with no ammunition does not count as the last one.
    if (status != WP_OUTOFAMMO) lastAttackTime = gameLocal.gameTime;
}

bool wzWeapon::ShowsCrosshair() const {
    if ((flagsA & WFA_OWNER_ZOOMED) != 0 && zoomGui != nullptr && (flagsB & WFB_ZOOM_HIDES_CROSSHAIR) != 0) return false;
    return !IsHolstered();
}

void wzWeapon::HideWorldModel() {
    if (hxEntity* world = WorldModel()) world->Conceal();
}

void wzWeapon::ShowWorldModel() {
    if (hxEntity* world = WorldModel()) world->Reveal();
}

void wzWeapon::ShowModels() {
    if (hxEntity* view = viewModel.GetEntity()) view->Reveal();
    ShowWorldModel();
}

void wzWeapon::HideAndDropLights() {
    muzzleFlashEnd = 0;
    if (hxEntity* view = viewModel.GetEntity()) view->Conceal();
    HideWorldModel();
    for (const int light : {LIGHT_GUI, LIGHT_VIEW_FLASHLIGHT, LIGHT_WORLD_FLASHLIGHT}) {
        // -1 marks a light that is not there. Each handle is reset after it is freed, so calling
        // this twice frees nothing a second time.
        if (lightHandles[light] == -1) continue;
        if (gameLocal.renderWorld != nullptr) gameLocal.renderWorld->FreeLightDef(lightHandles[light]);
        lightHandles[light] = -1;
    }
}
