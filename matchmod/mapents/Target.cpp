// hxTarget and its kinds: map entities that act when something activates them.
#include "matchmod/EventFamilies.h"

#include "baselib/containers/List.h"
#include "baselib/math/Interpolate.h"
#include "baselib/text/Str.h"
#include "matchmod/entity/Entity.h"

constinit const hxEventDef EV_RestoreInfluece(FAMILY_EVENT, "<RestoreInfluece>");
constinit const hxEventDef EV_GatherEntities(FAMILY_EVENT, "<GatherEntities>");
constinit const hxEventDef EV_Flash(FAMILY_EVENT, "<Flash>", "fd");
constinit const hxEventDef EV_ClearFlash(FAMILY_EVENT, "<ClearFlash>", "f");
constinit const hxEventDef EV_SetShieldPercent(FAMILY_EVENT, "setShieldPercent", "f");
constinit const hxEventDef EV_SetMaxBossHealth(FAMILY_EVENT, "setMaxBossHealth", "f");
constinit const hxEventDef EV_AllowShieldBar(FAMILY_EVENT, "allowShieldBar", "f");
constinit const hxEventDef EV_AllowShieldWarnBar(FAMILY_EVENT, "allowShieldWarnBar", "f");
constinit const hxEventDef EV_LaunchProjectile(FAMILY_EVENT, "launchProjectile", "e");
constinit const hxEventDef EV_TipOff(FAMILY_EVENT, "<TipOff>");
constinit const hxEventDef EV_Getplayerpos(FAMILY_EVENT, "<getplayerpos>");
constinit const hxEventDef EV_RestoreVolume(FAMILY_EVENT, "<RestoreVolume>");

namespace {
const hxEventDef* const targetEventList[] = {
    &EV_RestoreInfluece,
    &EV_GatherEntities,
    &EV_Flash,
    &EV_ClearFlash,
    &EV_SetShieldPercent,
    &EV_SetMaxBossHealth,
    &EV_AllowShieldBar,
    &EV_AllowShieldWarnBar,
    &EV_LaunchProjectile,
    &EV_TipOff,
    &EV_Getplayerpos,
    &EV_RestoreVolume,
};
}  // namespace

constinit const hxEventFamily hxTargetEvents("hxTarget", targetEventList);

// =============================================================================================
// Least forms: what each target releases when it goes
// =============================================================================================

class hxTarget : public hxEntity {
    HX_CLASS_PROTOTYPE(hxTarget)

public:
    void Spawn() {}
};

// The targets that own nothing beyond the entity.
#define HX_PLAIN_TARGET(name)      \
    class name : public hxTarget { \
        HX_CLASS_PROTOTYPE(name)   \
                                   \
    public:                        \
        void Spawn() {}            \
    };                             \
    HX_CLASS_DECLARATION(hxTarget, name)

HX_CLASS_DECLARATION(hxEntity, hxTarget)
HX_PLAIN_TARGET(hxTarget_Remove)
HX_PLAIN_TARGET(hxTarget_Show)
HX_PLAIN_TARGET(hxTarget_Damage)
HX_PLAIN_TARGET(hxTarget_SessionCommand)
HX_PLAIN_TARGET(hxTarget_EndLevel)
HX_PLAIN_TARGET(hxTarget_WaitForButton)
HX_PLAIN_TARGET(hxTarget_SetGlobalShaderTime)
HX_PLAIN_TARGET(hxTarget_SetShaderParm)
HX_PLAIN_TARGET(hxTarget_SetShaderTime)
HX_PLAIN_TARGET(hxTarget_FadeEntity)
HX_PLAIN_TARGET(hxTarget_LightFadeIn)
HX_PLAIN_TARGET(hxTarget_LightFadeOut)
HX_PLAIN_TARGET(hxTarget_Give)
HX_PLAIN_TARGET(hxTarget_GiveEmail)
HX_PLAIN_TARGET(hxTarget_SetModel)
HX_PLAIN_TARGET(hxTarget_SetKeyVal)
HX_PLAIN_TARGET(hxTarget_SetPrimaryObjective)
HX_PLAIN_TARGET(wzTarget_SecretArea)
HX_PLAIN_TARGET(wzTarget_BossBattle)
HX_PLAIN_TARGET(wzTarget_ExitAreaAlert)
HX_PLAIN_TARGET(wzTarget_TetherAI)
HX_PLAIN_TARGET(wzTarget_Nailable)
HX_PLAIN_TARGET(hxTarget_LockDoor)
HX_PLAIN_TARGET(hxTarget_CallObjectFunction)
HX_PLAIN_TARGET(hxTarget_EnableLevelWeapons)
HX_PLAIN_TARGET(hxTarget_Tip)
HX_PLAIN_TARGET(hxTarget_GiveSecurity)
HX_PLAIN_TARGET(hxTarget_RemoveWeapons)
HX_PLAIN_TARGET(hxTarget_LevelTrigger)
HX_PLAIN_TARGET(hxTarget_EnableStamina)
HX_PLAIN_TARGET(hxTarget_FadeSoundClass)

#undef HX_PLAIN_TARGET

// Released in reverse order: the two flash sounds' names, then the four lists.
class hxTarget_SetInfluence : public hxTarget {
    HX_CLASS_PROTOTYPE(hxTarget_SetInfluence)

public:
    void Spawn() {
        flashIn = spawnArgs.GetString("snd_flashin", "");
        flashOut = spawnArgs.GetString("snd_flashout", "");
    }

    hxList<int> lightList;
    hxList<int> guiList;
    hxList<int> soundList;
    hxList<int> genericList;
    hxInterpolate<float> fovSetting;
    hxStr flashIn;
    hxStr flashOut;
};

class hxTarget_SetFov : public hxTarget {
    HX_CLASS_PROTOTYPE(hxTarget_SetFov)

public:
    void Spawn() {}

    hxInterpolate<int> fovSetting;
};

// Ten fixed entries; their names go last first.
class wzTarget_AmmoStash : public hxTarget {
    HX_CLASS_PROTOTYPE(wzTarget_AmmoStash)

public:
    void Spawn() {}

    static constexpr int NUM_ENTRIES = 10;
    struct Entry {
        hxStr name;
        int amount = 0;
    };
    Entry entries[NUM_ENTRIES];
};

HX_CLASS_DECLARATION(hxTarget, hxTarget_SetInfluence)
HX_CLASS_DECLARATION(hxTarget, hxTarget_SetFov)
HX_CLASS_DECLARATION(hxTarget, wzTarget_AmmoStash)
