// 32 weapons' state threads run for a game frame each (eleven machineguns firing, eleven nailguns
// spinning and firing, ten blasters charging and releasing) beside Lua 5.4 coroutines, one a
// weapon, stepping the same state tables written in Lua over weapons of the same classes: the
// same stages and results, the same calls into the weapon (animations, sounds, shots, joints),
// each Lua thread yielding where the state thread waits.
#include "bench/support/MovementRoom.h"
#include "matchmod/player/Player.h"
#include "matchmod/anim/AnimManager.h"
#include "matchmod/anim/Animator.h"
#include "matchmod/weapon/ViewWeapon.h"
#include "matchmod/weapon/WeaponBlaster.h"
#include "matchmod/weapon/WeaponMachinegun.h"
#include "matchmod/weapon/WeaponNailgun.h"
#include "tests/support/TestSkeleton.h"

#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace movement_room;

// This is also the number of players made and the value given to gameLocal.numClients, because
// each owner takes the entity number of its weapon's index.
constexpr int WEAPONS = 32;
// The slot of inventory.ammo that the weapons draw from. It has to agree with the "ammo_cells" "3"
// pair that the constructor puts in ammo_types, or the refill in NextFrame would fill a slot no
// weapon uses.
constexpr int CELLS = 3;
// One figure serves as the owner's maximum, the starting stock and the amount restored each frame.
constexpr int AMMO = 1000000;
// A blaster's owner holds attack this many frames of a cycle (past the charge), then lets go.
constexpr int BLASTER_CYCLE = 64;
// The 8 frames left of a cycle, 64 - 56, are the release. The hold has to outlast chargeTime, or
// the blasters would let go in Charge and never reach Charged.
constexpr int BLASTER_HELD = 56;

// The values index DEF_NAMES, CLASS_TABLES and the type list in Made, so all of them keep this
// order.
enum Kind { MACHINEGUN, NAILGUN, BLASTER };
// Indices 0 to 10 are machineguns, 11 to 21 nailguns and 22 to 31 blasters, which makes 11, 11 and
// 10 of the 32.
Kind KindOf(int i) { return i < 11 ? MACHINEGUN : (i < 22 ? NAILGUN : BLASTER); }
const char* const DEF_NAMES[] = {"weapon_bench_machinegun", "weapon_bench_nailgun", "weapon_bench_blaster"};
// These are the names of the global tables in LUA_STATES; new_thread looks the class up by this
// string. A name without a table passes unnoticed there, since the class is first indexed when the
// coroutine is resumed.
const char* const CLASS_TABLES[] = {"machinegun", "nailgun", "blaster"};

// The view model's animations: name and length in frames of 24 a second.
const std::pair<const char*, int> ANIMS[] = {
    {"raise", 4},       {"idle", 20},     {"putaway", 4},    {"fire", 3},        {"spinup", 10},
    {"spindown", 10},   {"fire_slow", 6}, {"fire_fast", 6},  {"spinempty", 10},  {"reload", 10},
    {"charging", 12},   {"chargedfire", 6}, {"clasp_1clip", 4}, {"clasp_2clip", 4}, {"clasp_open", 4},
};
// StillClip and the test skeleton are both built from this list, so the clips and the model agree
// on joint count, order and parents. The first entry is the root and the rest hang directly from
// it. The joint_view_ keys of the weapon definitions refer to these names.
const char* const JOINTS[] = {"origin", "barrel", "drum", "pins", "steamR", "steamL"};

// A still clip of those joints and frames in the animation file's layout.
std::string StillClip(int frames) {
    std::string s = "MD5Version 10\ncommandline \"\"\n\n";
    // With no animated components the frame blocks can stay empty, and the pose of the base frame
    // holds for the whole clip. Only the length in frames differs between clips, and that is what
    // decides when an animation is done.
    s += "numFrames " + std::to_string(frames) + "\nnumJoints " + std::to_string(std::size(JOINTS)) +
         "\nframeRate 24\nnumAnimatedComponents 0\n\nhierarchy {\n";
    for (size_t j = 0; j < std::size(JOINTS); j++) {
        // After the name come the parent, the flags of animated channels and the index of the
        // first component. Joint 0 has parent -1, the others parent 0, and flags of 0 match the
        // count of no components above.
        s += std::string("\t\"") + JOINTS[j] + "\" " + (j == 0 ? "-1" : "0") + " 0 0\n";
    }
    s += "}\n\nbounds {\n";
    // The format has one bounds line for each frame, so this count has to follow numFrames.
    for (int f = 0; f < frames; f++) s += "\t( -1 -1 -1 ) ( 1 1 1 )\n";
    s += "}\n\nbaseframe {\n";
    // Joint j sits at x = j, as in the skeleton made by WeaponWorld: "drum", index 2, is at ( 2 0
    // 0 ) in both.
    for (size_t j = 0; j < std::size(JOINTS); j++) s += "\t( " + std::to_string(j) + " 0 0 ) ( 0 0 0 )\n";
    s += "}\n";
    for (int f = 0; f < frames; f++) s += "\nframe " + std::to_string(f) + " {\n}\n";
    return s;
}

// ---- The Lua side ------------------------------------------------------------------------------

// The calls a Lua state makes into its weapon, the light userdata it is handed first.
wzWeapon* W(lua_State* L) { return static_cast<wzWeapon*>(lua_touserdata(L, 1)); }
// The returned 1 is the number of results a C function reports to Lua, so a getter can return Push
// directly. Flags go through this overload because Lua counts the number 0 as true: a flag pushed
// as an integer would pass each "if" in the state tables.
int Push(lua_State* L, bool b) {
    lua_pushboolean(L, b);
    return 1;
}
// Callers cast a plain int to lua_Integer, since an int converts equally well to bool and to
// lua_Integer and the call would be ambiguous.
int Push(lua_State* L, lua_Integer n) {
    lua_pushinteger(L, n);
    return 1;
}

int L_AttackHeld(lua_State* L) { return Push(L, W(L)->AttackHeld()); }
int L_LowerRequested(lua_State* L) { return Push(L, W(L)->LowerRequested()); }
// The comparison with 0 turns the masked bit into a bool and so selects the boolean overload; the
// raw mask value would reach Lua as a number.
int L_FlashlightRequested(lua_State* L) { return Push(L, (W(L)->flagsA & WFA_FLASHLIGHT_REQUESTED) != 0); }
int L_ReloadRequested(lua_State* L) { return Push(L, (W(L)->flagsA & WFA_RELOAD_REQUESTED) != 0); }
int L_Zoomed(lua_State* L) { return Push(L, W(L)->Zoomed()); }
// The scripts compare the counts with 0 instead of testing them bare, because an empty count of 0
// would be true in Lua.
int L_ReadyAmmo(lua_State* L) { return Push(L, lua_Integer(W(L)->ReadyAmmo())); }
int L_AmmoAvailable(lua_State* L) { return Push(L, lua_Integer(W(L)->AmmoAvailable())); }
int L_ClipSize(lua_State* L) { return Push(L, lua_Integer(W(L)->ClipSize())); }
int L_AutoReload(lua_State* L) { return Push(L, W(L)->AutoReloadEnabled()); }
int L_ReloadWanted(lua_State* L) { return Push(L, W(L)->ReloadWanted()); }
int L_NextAttackTime(lua_State* L) { return Push(L, lua_Integer(W(L)->nextAttackTime)); }
// The spread is fractional, so it is pushed as a Lua number here; neither overload of Push would
// keep the fraction.
int L_Spread(lua_State* L) {
    lua_pushnumber(L, W(L)->spread);
    return 1;
}
int L_SetStatus(lua_State* L) {
    W(L)->SetStatus(int(lua_tointeger(L, 2)));
    return 0;
}
// The argument must arrive as a boolean. lua_toboolean gives true for the number 0, so a script
// passing 0 for "no" would select the zoomed interval.
int L_SetFireInterval(lua_State* L) {
    W(L)->SetFireInterval(lua_toboolean(L, 2) != 0);
    return 0;
}
// Arguments after the weapon are the channel, the animation's name and the blend, in the order the
// scripts write them. The string belongs to Lua and is certain to stay valid only while it is on
// the stack, that is, during this call.
int L_PlayAnim(lua_State* L) {
    W(L)->PlayAnim(int(lua_tointeger(L, 2)), lua_tostring(L, 3), int(lua_tointeger(L, 4)));
    return 0;
}
int L_PlayCycle(lua_State* L) {
    W(L)->PlayCycle(int(lua_tointeger(L, 2)), lua_tostring(L, 3), int(lua_tointeger(L, 4)));
    return 0;
}
int L_AnimDone(lua_State* L) { return Push(L, W(L)->AnimDone(int(lua_tointeger(L, 2)), int(lua_tointeger(L, 3)))); }
// Lua passes the alternate-fire flag, the shot count and the spread; the last two arguments are
// the same for all shots fired from Lua.
int L_FireShots(lua_State* L) {
    W(L)->FireShots(lua_toboolean(L, 2) != 0, int(lua_tointeger(L, 3)), float(lua_tonumber(L, 4)), 0.0f, 1.0f);
    return 0;
}
int L_StartSound(lua_State* L) {
    W(L)->StartSound(lua_tostring(L, 2), int(lua_tointeger(L, 3)), 0, false, nullptr);
    return 0;
}
int L_StopSound(lua_State* L) {
    W(L)->StopSound(int(lua_tointeger(L, 2)), false);
    return 0;
}
int L_PlayEffect(lua_State* L) {
    W(L)->PlayEffect(lua_tostring(L, 2), int(lua_tointeger(L, 3)), false, hxVec3(0.0f, 0.0f, 0.0f), false);
    return 0;
}
int L_AssignGlow(lua_State* L) {
    W(L)->AssignViewShaderParm(wzWeaponBlaster::GLOW_PARM, float(lua_tonumber(L, 2)));
    return 0;
}
// The joint is read from the weapon at each call, unlike the nailgun's joints, which StartLua
// copies once into the Lua table.
int L_BarrelJoint(lua_State* L) { return Push(L, lua_Integer(W(L)->barrelJointView)); }
// Bit 0 of mods decides between the nailgun's "fire_fast" and "fire_slow" cycles.
int L_FirstMod(lua_State* L) { return Push(L, (W(L)->mods & 1) != 0); }
// The nailgun's Fire state sets this to the present time once the drum is at full speed, so the
// first volley of a burst counts from that moment and not from an older deadline.
int L_SetNextAttackTime(lua_State* L) {
    W(L)->nextAttackTime = int32_t(lua_tointeger(L, 2));
    return 0;
}
// The drum's joints as the nailgun drives them.
int L_DriveJoint(lua_State* L) {
    wzWeapon* w = W(L);
    const int joint = int(lua_tointeger(L, 2));
    hxAnimator* animator = w->ViewAnimator();
    // Without an animator or with a joint the model does not have, the call does nothing, so the
    // scripts can drive the drum and the pins without checking first.
    if (animator != nullptr && w->ValidViewJoint(joint)) {
        // Only the third angle turns. The speed is argument 3 and the time of the change in
        // milliseconds argument 4: slowing the drum passes 45 and 1000, stopping it 0 and 250.
        animator->SetJointAngularVelocity(joint, hxAngles(0.0f, 0.0f, float(lua_tonumber(L, 3))), gameLocal.gameTime,
                                          int(lua_tointeger(L, 4)));
    }
    return 0;
}
// The nailgun's exhaust on its two steam joints.
int L_Exhaust(lua_State* L) {
    wzWeapon* w = W(L);
    if (wzViewWeapon* view = w->ViewModel()) {
        const wzDeclEffect* exhaust = gameLocal.GetEffect(view->spawnArgs, "fx_exhaust", nullptr);
        // Stack slots 2 and 3 hold the right and the left steam joint, as the Fire state passes
        // them; slot 1 is the weapon.
        for (int i : {2, 3}) {
            const int joint = int(lua_tointeger(L, i));
            view->PlayEffectOnJoint(exhaust, joint, hxVec3(0.0f, 0.0f, 0.0f), hxMat3::IDENTITY, false,
                                    hxVec3(0.0f, 0.0f, 0.0f), false, false, 0, hxVec4(1.0f, 1.0f, 1.0f, 1.0f));
        }
    }
    return 0;
}
// 0 no local player, 1 one focused on a GUI, 2 one whose weapon is disabled, 3 another.
int L_LocalPlayer(lua_State* L) {
    const hxPlayer* local = gameLocal.GetLocalPlayer();
    if (local == nullptr) return Push(L, lua_Integer(0));
    // GUI focus is tested first, so a player focused on a GUI with a disabled weapon gives 1, not
    // 2. The blaster's states single out 1 and 2 and treat 0 and 3 alike.
    return Push(L, lua_Integer(local->focusType == wzWeaponBlaster::FOCUS_GUI ? 1 : (!local->weaponEnabled ? 2 : 3)));
}

// The left column is the set of global names the state tables call. Lua resolves a global when the
// call runs, so a name left out here shows up only when a state reaches it: the coroutine then
// ends with an error and Lua() sets luaFailed. The null pair at the end stops the registering loop
// in StartLua.
const luaL_Reg WEAPON_CALLS[] = {
    {"attack_held", L_AttackHeld},
    {"lower_requested", L_LowerRequested},
    {"flashlight_requested", L_FlashlightRequested},
    {"reload_requested", L_ReloadRequested},
    {"zoomed", L_Zoomed},
    {"ready_ammo", L_ReadyAmmo},
    {"ammo_available", L_AmmoAvailable},
    {"clip_size", L_ClipSize},
    {"auto_reload", L_AutoReload},
    {"reload_wanted", L_ReloadWanted},
    {"next_attack_time", L_NextAttackTime},
    {"spread", L_Spread},
    {"set_status", L_SetStatus},
    {"set_fire_interval", L_SetFireInterval},
    {"play_anim", L_PlayAnim},
    {"play_cycle", L_PlayCycle},
    {"anim_done", L_AnimDone},
    {"fire_shots", L_FireShots},
    {"start_sound", L_StartSound},
    {"stop_sound", L_StopSound},
    {"play_effect", L_PlayEffect},
    {"assign_glow", L_AssignGlow},
    {"barrel_joint", L_BarrelJoint},
    {"first_mod", L_FirstMod},
    {"set_next_attack_time", L_SetNextAttackTime},
    {"drive_joint", L_DriveJoint},
    {"exhaust", L_Exhaust},
    {"local_player", L_LocalPlayer},
    {nullptr, nullptr},
};

// The state tables and the thread that steps them. A queue entry is {name, blend, stage}; a state
// answers as the native ones do (1 error, 2 done, 3 done and wait, 4 wait, 6 + n stage n), and
// set_state / post_state change the queue as the state thread's SetState and PostState do.
const char* const LUA_STATES = R"LUA(
local ERROR, DONE, DONE_WAIT, WAIT, STAGE = 1, 2, 3, 4, 6
local yield, insert, remove = coroutine.yield, table.insert, table.remove
local min, max = math.min, math.max

function set_state(self, name, blend)
  local q = self.q
  for i = #q, 1, -1 do q[i] = nil end
  q[1] = {name, blend, 0}
  self.ins = 1
  self.cleared = true
end

function post_state(self, name, blend)
  local at = self.ins + 1
  insert(self.q, at, {name, blend, 0})
  self.ins = at
end

-- One weapon's thread: runs states until one waits, then yields until the next frame.
function thread(self, w, class)
  local q = self.q
  local steps = 0
  while true do
    local e = q[1]
    if e == nil then
      yield()
      steps = 0
    else
      self.ins = 1
      self.cleared = false
      local r = class[e[1]](self, w, e[3], e[2])
      if r == ERROR then error("error reported by state " .. e[1]) end
      if r == WAIT then
        yield()
        steps = 0
      else
        if self.cleared then
          if r == DONE_WAIT then yield() steps = 0 end
        elseif r >= STAGE then
          e[3] = r - STAGE
        else
          remove(q, 1)
          if r == DONE_WAIT then yield() steps = 0 end
        end
        steps = steps + 1
        if steps >= 50 then error("run away state loop") end
      end
    end
  end
end

local function raise_steps(self, w, s, ch, blend)
  if s == 0 then
    set_status(w, 4)
    play_anim(w, ch, "raise", blend)
    return STAGE + 1
  end
  if anim_done(w, ch, 4) then set_state(self, "Idle", 4) return DONE end
  if lower_requested(w) then set_state(self, "Lower", 4) return DONE end
  return WAIT
end

machinegun = {
  Raise = function(self, w, s, blend) return raise_steps(self, w, s, 0, 0) end,
  Idle = function(self, w, s, blend)
    if s == 0 then
      set_status(w, ammo_available(w) > 0 and 0 or 1)
      play_cycle(w, 0, "idle", blend)
      return STAGE + 1
    end
    if lower_requested(w) then set_state(self, "Lower", 4) return DONE end
    if flashlight_requested(w) then set_state(self, "Flashlight", 0) return DONE end
    if self.latch and not attack_held(w) then self.latch = false end
    local now = now_ms
    if clip_size(w) ~= 0 then
      if not self.latch and next_attack_time(w) < now and attack_held(w) and ready_ammo(w) > 0 then
        set_state(self, "Fire", 0) return DONE
      end
      if (attack_held(w) and auto_reload(w) and ready_ammo(w) == 0 and ammo_available(w) > 0) or reload_wanted(w) then
        set_state(self, "Reload", 4) return DONE
      end
      return WAIT
    end
    if self.latch then return WAIT end
    if next_attack_time(w) < now and attack_held(w) and ammo_available(w) > 0 then
      set_state(self, "Fire", 0) return DONE
    end
    return WAIT
  end,
  Fire = function(self, w, s, blend)
    if s == 0 then
      if zoomed(w) then
        set_fire_interval(w, true)
        fire_shots(w, true, 1, self.spreadZoom)
        self.latch = true
      else
        set_fire_interval(w, false)
        fire_shots(w, false, 1, spread(w))
      end
      play_anim(w, 0, "fire", 0)
      return STAGE + 1
    end
    if not self.latch and attack_held(w) and now_ms >= next_attack_time(w) and ready_ammo(w) > 0
        and not lower_requested(w) then
      set_state(self, "Fire", 0) return DONE
    end
    if anim_done(w, 0, 0) then set_state(self, "Idle", 0) return DONE end
    if flashlight_requested(w) then set_state(self, "Flashlight", 0) return DONE end
    return WAIT
  end,
}

local STOPPED, SLOW, FAST = 0, 1, 2
local ANIM, DRUM_SOUND = 2, 4

local function drive(self, w, drum, pins, ms)
  drive_joint(w, self.drumJoint, drum, ms)
  drive_joint(w, self.pinsJoint, pins, ms)
end

-- True when it queued a state.
local function spin_drum(self, w, speed, blend)
  if speed == self.ideal then return false end
  self.ideal = speed
  if speed == SLOW then
    drive(self, w, 45.0, -35.0, 1000)
    stop_sound(w, DRUM_SOUND)
    start_sound(w, "snd_spinslow", DRUM_SOUND)
  elseif speed == FAST then
    drive(self, w, 360.0 * self.mult, -300.0 * self.mult, 1000)
    post_state(self, "DrumSpinUp", blend)
    return true
  elseif speed == STOPPED then
    stop_sound(w, DRUM_SOUND)
    drive(self, w, 0.0, 0.0, 250)
  else
    self.speed = self.ideal
    return false
  end
  if self.speed == FAST then post_state(self, "DrumSpinDown", blend) return true end
  self.speed = self.ideal
  return false
end

local function idle_check(self, w)
  local now = now_ms
  if lower_requested(w) then set_state(self, "Lower", 4) return DONE end
  if clip_size(w) ~= 0 then
    if next_attack_time(w) < now and attack_held(w) and ready_ammo(w) > 0 then set_state(self, "Fire", 0) return DONE end
    if (attack_held(w) and auto_reload(w) and ready_ammo(w) == 0 and ammo_available(w) > 0) or reload_wanted(w) then
      set_state(self, "Reload", 4) return DONE
    end
    return WAIT
  end
  if next_attack_time(w) < now and attack_held(w) and ammo_available(w) > 0 then set_state(self, "Fire", 0) return DONE end
  return WAIT
end

nailgun = {
  Raise = function(self, w, s, blend)
    local r = raise_steps(self, w, s, ANIM, 0)
    if s == 0 and self.ideal ~= SLOW then spin_drum(self, w, SLOW, 0) end
    return r
  end,
  Idle = function(self, w, s, blend)
    if s == 0 then
      set_status(w, ready_ammo(w) > 0 and 0 or 1)
      if self.ideal ~= SLOW and spin_drum(self, w, SLOW, blend) then
        post_state(self, "Idle", blend)
        return DONE
      end
      play_cycle(w, ANIM, "idle", blend)
      return STAGE + 1
    end
    return idle_check(self, w)
  end,
  Fire = function(self, w, s, blend)
    local now = now_ms
    local held = attack_held(w)
    local stop = not held or reload_requested(w) or lower_requested(w) or ready_ammo(w) == 0
    if s == 0 then
      if not held then set_state(self, "Idle", blend) return DONE end
      if self.ideal == FAST then
        set_next_attack_time(w, now)
        return STAGE + 1
      end
      spin_drum(self, w, FAST, 2)
      post_state(self, "Fire", 2)
      return DONE
    elseif s == 1 then
      if stop then return STAGE + 3 end
      play_cycle(w, ANIM, first_mod(w) and "fire_fast" or "fire_slow", 4)
      fire_shots(w, zoomed(w), 1, spread(w))
      set_fire_interval(w, zoomed(w))
      exhaust(w, self.steamRight, self.steamLeft)
      start_sound(w, "snd_fire", 6)
      start_sound(w, "snd_fireStereo", 7)
      return STAGE + 2
    elseif s == 2 then
      if stop then return STAGE + 3 end
      if now < next_attack_time(w) then return WAIT end
      return STAGE + 1
    elseif s == 3 then
      if clip_size(w) ~= 0 and held and not lower_requested(w) and not reload_requested(w) then
        play_cycle(w, ANIM, "spinempty", 4)
        return STAGE + 4
      end
      if self.ideal ~= SLOW then spin_drum(self, w, SLOW, 4) end
      if not held and ready_ammo(w) == 0 and ammo_available(w) > 0 and auto_reload(w) and not lower_requested(w) then
        post_state(self, "Reload", 4)
      else
        post_state(self, "Idle", 4)
      end
      return DONE
    elseif s == 4 then
      if not held or reload_requested(w) or lower_requested(w) then return STAGE + 3 end
      return WAIT
    end
    return ERROR
  end,
  DrumSpinUp = function(self, w, s, blend)
    if s == 0 then
      start_sound(w, "snd_spinup", DRUM_SOUND)
      play_anim(w, ANIM, "spinup", 4)
      return STAGE + 1
    end
    if anim_done(w, ANIM, 0) then
      start_sound(w, "snd_spinfast", DRUM_SOUND)
      self.speed = self.ideal
      return DONE
    end
    if attack_held(w) then return WAIT end
    local old = self.speed
    self.speed = self.ideal
    if old == self.speed then return DONE end
    if not spin_drum(self, w, old, 0) then self.speed = self.ideal end
    return DONE
  end,
  DrumSpinDown = function(self, w, s, blend)
    if s == 0 then
      start_sound(w, "snd_spindown", 0)
      play_anim(w, ANIM, "spindown", blend)
      return STAGE + 1
    end
    if anim_done(w, ANIM, 4) then self.speed = self.ideal return DONE end
    if lower_requested(w) then stop_sound(w, DRUM_SOUND) set_state(self, "Lower", 4) return DONE end
    if attack_held(w) and ready_ammo(w) > 0 then stop_sound(w, DRUM_SOUND) set_state(self, "Fire", 4) return DONE end
    if reload_wanted(w) then set_state(self, "Reload", 4) return DONE end
    return WAIT
  end,
}

local GLOW_SOUND = 7

local function press_handling(self, w)
  local now = now_ms
  if self.forced then
    if attack_held(w) then return WAIT end
    self.forced = false
  end
  if attack_held(w) and now >= next_attack_time(w) and self.held == 0 then
    set_fire_interval(w, false)
    self.held = now
    assign_glow(w, self.glow0)
  end
  if self.held == 0 then return WAIT end
  if now - self.held > self.delay then set_state(self, "Charge", 4) return DONE end
  if attack_held(w) then return WAIT end
  set_state(self, local_player() == 1 and "Lower" or "Fire", 0)
  return DONE
end

blaster = {
  Raise = function(self, w, s, blend) return raise_steps(self, w, s, 0, blend) end,
  Idle = function(self, w, s, blend)
    if s == 0 then
      set_status(w, 0)
      play_cycle(w, 0, "idle", blend)
      return STAGE + 1
    end
    if lower_requested(w) then set_state(self, "Lower", 4) return DONE end
    if flashlight_requested(w) then set_state(self, "Flashlight", 0) return DONE end
    return press_handling(self, w)
  end,
  Charge = function(self, w, s, blend)
    if s == 0 then
      assign_glow(w, self.glow0)
      start_sound(w, "snd_charge", GLOW_SOUND)
      play_cycle(w, 0, "charging", blend)
      return STAGE + 1
    end
    local elapsed = now_ms - self.held
    if elapsed >= self.time then set_state(self, "Charged", 4) return DONE end
    local f = elapsed / self.time
    local lo, hi = min(self.glow0, self.glow1), max(self.glow0, self.glow1)
    local g = self.glow0 + f * (self.glow1 - self.glow0)
    if g < lo then g = lo elseif g > hi then g = hi end
    assign_glow(w, g)
    if attack_held(w) then return WAIT end
    set_state(self, "Fire", 0)
    return DONE
  end,
  Charged = function(self, w, s, blend)
    if s == 0 then
      assign_glow(w, 1.0)
      stop_sound(w, GLOW_SOUND)
      start_sound(w, "snd_charge_loop", GLOW_SOUND)
      start_sound(w, "snd_charge_click", 3)
      return STAGE + 1
    end
    if attack_held(w) then return WAIT end
    self.forced = true
    set_state(self, "Fire", 0)
    return DONE
  end,
  Fire = function(self, w, s, blend)
    if s == 0 then
      stop_sound(w, GLOW_SOUND)
      assign_glow(w, 0.0)
      local lp = local_player()
      if lp == 1 then self.held = 0 set_state(self, "Lower", 0) return DONE end
      if lp == 2 then self.held = 0 set_state(self, "Idle", 4) return DONE end
      if now_ms - self.held > self.time then
        fire_shots(w, true, 1, spread(w))
        play_effect(w, "fx_chargedflash", barrel_joint(w))
        play_anim(w, 0, "chargedfire", blend)
      else
        fire_shots(w, false, 1, spread(w))
        play_effect(w, "fx_normalflash", barrel_joint(w))
        play_anim(w, 0, "fire", blend)
      end
      self.held = 0
      return STAGE + 1
    end
    if anim_done(w, 0, 4) then set_state(self, "Idle", 4) return DONE end
    if flashlight_requested(w) then set_state(self, "Flashlight", 0) return DONE end
    return press_handling(self, w)
  end,
}

-- A weapon's coroutine, its own fields as the class's spawn sets them, its queue at "Raise".
function new_thread(w, class_name, fields)
  local self = fields
  self.q = {{"Raise", 0, 0}}
  self.ins = 1
  self.cleared = false
  local class = _ENV[class_name]
  return coroutine.create(function() thread(self, w, class) end), self
end
)LUA";

// Holds two matched sets of weapons and steps one natively and the other through Lua. The
// constructor builds everything, Made must be asked before the first frame because the lists may
// hold null, and then each frame is NextFrame, Ours and Lua in that order. The declarations and
// the room come first among the members, so they are destroyed last, after the destructor body has
// deleted the entities.
struct WeaponWorld {
    PlayerDecls decls;
    Room room;
    // Held by pointer so that it can be built after the clip files are written and released at a
    // chosen point of the destructor.
    std::unique_ptr<hxTestSkeleton> skeleton;
    std::vector<hxPlayer*> players;
    // Each player holds two weapons of its kind: one run by its state thread, one by Lua.
    std::vector<wzWeapon*> ours;
    // Entry i has the same owner and definition as ours[i]. The final comparison and the button
    // presses rely on that pairing.
    std::vector<wzWeapon*> theirs;
    // The main state, which owns the globals that all the coroutines share, among them now_ms.
    lua_State* lua = nullptr;
    // The coroutines in the registry, one a weapon, in the order of theirs.
    std::vector<int> threads;
    // Plain pointers that do not keep a coroutine alive; the registry references in threads do.
    // Dropping a reference would let Lua collect a thread that is still resumed from here.
    std::vector<lua_State*> coroutines;
    // Once set it stays set, so a coroutine that dies in an early frame is still reported after
    // the loop.
    bool luaFailed = false;
    int frame = 0;

    WeaponWorld() {
        decls.defs.DefineEntity("ammo_types", {{"ammo_none", "0"}, {"ammo_cells", "3"}});
        decls.defs.DefineEntity("hitscan_bench", {{"range", "64"}});
        // All three definitions share these pairs. A clip size of 0 makes the weapons draw
        // straight on the owner's ammunition, so the scripts take the branches for clip_size(w)
        // equal to 0 and no reload interrupts the firing.
        const std::vector<std::pair<std::string, std::string>> base = {
            {"model_view", "view_bench"},     {"ammoType", "ammo_cells"},  {"ammoRequired", "1"},
            {"joint_view_barrel", "barrel"},   {"def_hitscan", "hitscan_bench"}, {"def_althitscan", "hitscan_bench"},
            {"clipSize", "0"}};
        // The extra pairs are taken by value because the shared ones and the class name are
        // appended to them; the common list stays unchanged for the next definition.
        auto define = [&](const char* name, const char* className,
                          std::vector<std::pair<std::string, std::string>> extra) {
            extra.insert(extra.end(), base.begin(), base.end());
            extra.emplace_back("weaponclass", className);
            decls.defs.DefineEntity(name, extra);
        };
        define(DEF_NAMES[MACHINEGUN], "wzWeaponMachinegun", {{"fireRate", "0.1"}, {"spreadZoom", "1"}});
        // The joint names given here must appear in JOINTS, since StartLua later hands the
        // looked-up joint numbers to Lua.
        define(DEF_NAMES[NAILGUN], "wzWeaponNailgun",
               {{"fireRate", "0.08"},
                {"drumSpeed", "1"},
                {"lockRange", "0"},
                {"joint_view_drum", "drum"},
                {"joint_view_pins", "pins"},
                {"joint_view_steamRight", "steamR"},
                {"joint_view_steamLeft", "steamL"}});
        // Delay and charge time both count from the press, not one after the other: a hold of 0.2
        // moves on to Charge and a hold of 0.6 in total reaches Charged.
        define(DEF_NAMES[BLASTER], "wzWeaponBlaster",
               {{"fireRate", "0.35"}, {"chargeDelay", "0.2"}, {"chargeTime", "0.6"}, {"chargeGlow", "0.2 1"}});

        // The view model: the joints the classes look up and still clips of the lengths above.
        std::vector<hxTestSkeleton::Joint> joints;
        for (size_t j = 0; j < std::size(JOINTS); j++) {
            joints.push_back({JOINTS[j], j == 0 ? -1 : 0, hxVec3(float(j), 0.0f, 0.0f)});
        }
        std::string statements;
        for (const auto& [name, frames] : ANIMS) {
            const std::string file = std::string("anim/bench_") + name + ".md5anim";
            // The file has to be in the test file system before the skeleton is made below, since
            // the skeleton's statements name it.
            TestFileSystem().Put(file.c_str(), StillClip(frames));
            statements += std::string("anim ") + name + " " + file + "\n";
        }
        // The name has to equal the "model_view" value of the definitions.
        skeleton = std::make_unique<hxTestSkeleton>(joints, "view_bench", statements);

        // The clock starts above 0 because the blaster's Lua fields use a press time of 0 to mean
        // "not pressed"; a press at time 0 would go unseen.
        gameLocal.gameTime = 1000;
        gameLocal.previousTime = 1000 - FRAME_MSEC;
        gameLocal.numClients = WEAPONS;
        for (int i = 0; i < WEAPONS; i++) {
            const std::string number = std::to_string(i);
            // The spawn arguments are global, so they are cleared for each player and then hold
            // just the entity number asked for.
            gameLocal.spawnArgs.Clear();
            gameLocal.spawnArgs.Set("spawn_entnum", number.c_str());
            auto* player = new hxPlayer;
            player->CallSpawn();
            player->spectating = false;
            player->physicsObj.PlaceOrigin(StartOf(i));
            player->spawnArgs.Set("max_ammo_cells", std::to_string(AMMO).c_str());
            player->inventory.ammo[CELLS] = AMMO;
            player->firstPersonViewOrigin = StartOf(i) + hxVec3(0.0f, 0.0f, 40.0f);
            player->firstPersonViewAxis = hxMat3::IDENTITY;
            players.push_back(player);
            const hxDecl* def = gameLocal.FindEntityDef(DEF_NAMES[KindOf(i)], false);
            // Both weapons are made from the same definition for the same player, so their owner's
            // state cannot be a source of difference between the two sides.
            for (auto* list : {&ours, &theirs}) {
                wzWeapon* weapon = wzWeapon::CreateWeapon(def, player, 0, false);
                if (weapon != nullptr) {
                    weapon->playerViewOrigin = player->firstPersonViewOrigin;
                    // Both sides begin with raising: the native thread through this call, the Lua
                    // one through the "Raise" entry new_thread puts in its queue. The state thread
                    // of a weapon in theirs is never executed by Ours.
                    weapon->RaiseWeapon();
                }
                // A weapon that could not be made is stored as null, so later weapons keep their
                // index; Made then reports the failure.
                list->push_back(weapon);
            }
        }
        // Comes last because it copies joints, charge times and multipliers out of the finished
        // weapons.
        StartLua();
    }
    ~WeaponWorld() {
        // Dependents go first: the Lua state holds bare pointers to weapons, and the weapons refer
        // to their players.
        if (lua != nullptr) lua_close(lua);
        for (wzWeapon* weapon : ours) delete weapon;
        for (wzWeapon* weapon : theirs) delete weapon;
        for (hxPlayer* player : players) delete player;
        // The skeleton is released before the flush, so that it does not still hold its clips when
        // the library drops what is unused. The benchmark may build this world more than once in a
        // process, so the shared state is put back as well.
        skeleton.reset();
        animationLib.FlushUnused();
        gameLocal.numClients = 0;
    }
    // A copy would delete the same weapons and players and close the same Lua state a second time.
    WeaponWorld(const WeaponWorld&) = delete;
    WeaponWorld& operator=(const WeaponWorld&) = delete;

    // True when each pair exists, has the class its kind calls for and Lua started. The class
    // check matters because the Lua side picks its table by kind; with another native class the
    // two sides would be running different states.
    bool Made() const {
        const hxClassType* const types[] = {&wzWeaponMachinegun::Type, &wzWeaponNailgun::Type, &wzWeaponBlaster::Type};
        for (int i = 0; i < WEAPONS; i++) {
            for (const wzWeapon* weapon : {ours[size_t(i)], theirs[size_t(i)]}) {
                if (weapon == nullptr || !weapon->IsType(*types[KindOf(i)])) return false;
            }
        }
        return lua != nullptr && !luaFailed;
    }

    // Creates the interpreter, registers the calls, runs the chunk that defines the tables, then
    // makes one suspended coroutine for each weapon. On a failure it sets luaFailed and returns
    // early, leaving the lists short; the destructor still closes the state.
    void StartLua() {
        lua = luaL_newstate();
        luaL_openlibs(lua);
        for (const luaL_Reg* call = WEAPON_CALLS; call->name != nullptr; call++) lua_register(lua, call->name, call->func);
        if (luaL_dostring(lua, LUA_STATES) != LUA_OK) {
            luaFailed = true;
            return;
        }
        for (int i = 0; i < WEAPONS; i++) {
            wzWeapon* weapon = theirs[size_t(i)];
            if (weapon == nullptr) {
                luaFailed = true;
                return;
            }
            const Kind kind = KindOf(i);
            // The stack is built as a call: the function, then the weapon, the class name and the
            // field table, which are the 3 arguments of the lua_pcall below.
            lua_getglobal(lua, "new_thread");
            // Light userdata is a bare pointer: Lua neither owns nor collects the weapon, and
            // lua_touserdata gives the same pointer back in W.
            lua_pushlightuserdata(lua, weapon);
            lua_pushstring(lua, CLASS_TABLES[kind]);
            // The class's own members, as its spawn left them.
            lua_newtable(lua);
            // Expects the field table on top of the stack. The pushed value moves it to -2, and
            // lua_setfield pops the value again, so the table is back on top for the next field.
            auto setNumber = [&](const char* key, double value) {
                lua_pushnumber(lua, value);
                lua_setfield(lua, -2, key);
            };
            if (kind == MACHINEGUN) {
                setNumber("spreadZoom", double(static_cast<wzWeaponMachinegun*>(weapon)->spreadZoom));
                lua_pushboolean(lua, 0);
                // Has to be a boolean, since "not self.latch" would be false for a numeric 0 and
                // the weapon could never fire.
                lua_setfield(lua, -2, "latch");
            } else if (kind == NAILGUN) {
                auto* gun = static_cast<wzWeaponNailgun*>(weapon);
                setNumber("speed", 0);
                // 0 is STOPPED in the scripts. As it differs from SLOW, the first step of Raise
                // starts the drum turning slowly.
                setNumber("ideal", 0);
                setNumber("mult", double(gun->drumMultiplier));
                // Joint numbers go in as floating-point values; lua_tointeger in the calls accepts
                // them because they are whole, so 2.0 comes back as 2.
                setNumber("drumJoint", gun->drumJointView);
                setNumber("pinsJoint", gun->pinsJointView);
                setNumber("steamRight", gun->steamRightJointView);
                setNumber("steamLeft", gun->steamLeftJointView);
            } else {
                auto* gun = static_cast<wzWeaponBlaster*>(weapon);
                setNumber("held", 0);
                // Compared in Lua with differences of now_ms, so it has to be in the game clock's
                // unit, and so does the charge time.
                setNumber("delay", gun->chargeDelay);
                setNumber("time", gun->chargeTime);
                // The two glow values may come in either order, since the Charge state clamps
                // between their minimum and maximum. From 0.2 to 1, half the charge time gives 0.2
                // + 0.5 * 0.8 = 0.6.
                setNumber("glow0", double(gun->chargeGlow[0]));
                setNumber("glow1", double(gun->chargeGlow[1]));
                lua_pushboolean(lua, 0);
                lua_setfield(lua, -2, "forced");
            }
            // Runs new_thread, which only creates the coroutine; no state function runs until the
            // first resume in Lua().
            if (lua_pcall(lua, 3, 2, 0) != LUA_OK) {
                luaFailed = true;
                return;
            }
            // The results are the coroutine and its field table. The table is dropped from the
            // stack but lives on, because the coroutine's function captures it.
            lua_pop(lua, 1);
            // The pointer has to be taken before luaL_ref, which pops the coroutine and leaves the
            // stack as it was before this weapon.
            coroutines.push_back(lua_tothread(lua, -1));
            threads.push_back(luaL_ref(lua, LUA_REGISTRYINDEX));
        }
    }

    // The owners' buttons of the frame, the same on both sides; ammunition kept up (outside the
    // timing), the recorded hitscan messages dropped.
    void NextFrame() {
        // Raised before use, so the first frame stepped is number 1.
        frame++;
        gameLocal.frameNum = frame;
        // The old time is saved before the clock moves, so the two are exactly one frame apart.
        gameLocal.previousTime = gameLocal.gameTime;
        gameLocal.gameTime += FRAME_MSEC;
        for (int i = 0; i < WEAPONS; i++) {
            // Adding i shifts each blaster by a frame, so they do not all release together.
            // Blaster 22 is held up to frame 33, where (33 + 22) % 64 = 55, released in frames 34
            // to 41, and held again from frame 42, where the remainder is 0. Machineguns and
            // nailguns hold attack throughout.
            const bool held = KindOf(i) != BLASTER || (frame + i) % BLASTER_CYCLE < BLASTER_HELD;
            // Attack is the only button driven. To add lowering, the flashlight or reloading,
            // first give the Lua tables a state of that name, as a queued name without a function
            // ends the coroutine with an error.
            for (wzWeapon* weapon : {ours[size_t(i)], theirs[size_t(i)]}) {
                if (held) weapon->SetAttackHeld();
                else weapon->ReleaseAttack();
            }
            // Both weapons of a pair draw on this one stock, so it is refilled each frame;
            // otherwise the side that runs second would see what the first had spent.
            players[size_t(i)]->inventory.ammo[CELLS] = AMMO;
        }
        room.net.Clear();
    }

    void Ours() {
        // One Execute steps a weapon's queued states until one waits, the counterpart of one
        // resume on the Lua side.
        for (wzWeapon* weapon : ours) weapon->stateThread.Execute();
    }

    void Lua() {
        // Set once a frame in the shared globals, so each coroutine sees the same time as the
        // native states, which run in the same frame of gameLocal.gameTime.
        lua_pushinteger(lua, gameLocal.gameTime);
        lua_setglobal(lua, "now_ms");
        for (lua_State* co : coroutines) {
            int results = 0;
            // The first resume starts the function given to coroutine.create; later ones continue
            // after the yield. No arguments are passed.
            const int status = lua_resume(co, lua, 0, &results);
            // The Lua thread function loops without end, so a yield is the one expected outcome.
            // Another status means an error, such as the scripts' own stop after 50 steps without
            // waiting.
            if (status != LUA_YIELD) luaFailed = true;
            // The yields hand over no values, so normally nothing is popped; the count keeps the
            // coroutine's stack level in any case.
            lua_pop(co, results);
        }
    }
};

// Both in one loop, frame by frame, so that the ratio holds while the machine's load changes.
void BM_WeaponThreadsBesideLuaCoroutines(benchmark::State& state) {
    WeaponWorld w;
    // Checked before the loop because NextFrame and Ours use the weapon pointers without testing
    // them.
    if (!w.Made()) {
        state.SkipWithError("the weapons or their Lua threads were not made");
        return;
    }
    double ours = 0.0;
    double theirs = 0.0;
    int64_t frames = 0;
    for (auto _ : state) {
        // Runs before the first clock reading, so buttons, ammunition and message clearing count
        // for neither side. The benchmark's own reported time does include them, so read the
        // counters for the comparison.
        w.NextFrame();
        const auto t0 = std::chrono::steady_clock::now();
        w.Ours();
        // One reading ends the native span and begins the Lua span, which leaves no gap between
        // them.
        const auto t1 = std::chrono::steady_clock::now();
        w.Lua();
        const auto t2 = std::chrono::steady_clock::now();
        ours += std::chrono::duration<double>(t1 - t0).count();
        theirs += std::chrono::duration<double>(t2 - t1).count();
        frames++;
    }
    if (w.luaFailed) state.SkipWithError("a Lua thread stopped");
    // Both sides stepped alike: each pair of weapons ends with the same next attack time (set by
    // each volley and each charge) and status.
    int differing = 0;
    for (int i = 0; i < WEAPONS; i++) {
        const wzWeapon& a = *w.ours[size_t(i)];
        const wzWeapon& b = *w.theirs[size_t(i)];
        // The two tests join into one bool, so a pair that differs in both time and status still
        // adds just 1.
        differing += a.nextAttackTime != b.nextAttackTime || a.status != b.status;
    }
    if (differing != 0) state.SkipWithError("the Lua states stepped otherwise than the state threads");
    // Frames divided by this side's own seconds, where a frame is 32 weapons stepped once: 1000
    // frames in 0.02 s give 50000.
    state.counters["state_frames/s"] = double(frames) / ours;
    state.counters["lua_frames/s"] = double(frames) / theirs;
    // The state threads over Lua's coroutines: at most 1 is the aim.
    state.counters["time_ratio"] = ours / theirs;
    state.counters["differing"] = double(differing);
}
// No iteration count is fixed, so the library chooses it and may call the function several times.
// Each call builds a fresh world and starts again from the raise.
BENCHMARK(BM_WeaponThreadsBesideLuaCoroutines);

}  // namespace
