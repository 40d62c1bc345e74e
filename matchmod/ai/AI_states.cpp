// hxAI's state table: every state the AI's threads run, by name. The states themselves live by
// concern: AI_statesChannel.cpp, AI_statesCombat.cpp, AI_scripted.cpp and AI_statesLife.cpp.
#include "matchmod/game/GameLocal.h"
#include "matchmod/ai/AI.h"

namespace {

// Builds one table row: the name a thread asks for, and the hxAI member that runs for it. The
// static_cast brings the members to the single type hxStateFunc and is checked at build time, so a
// function whose parameters or result don't fit is refused by the compiler instead of being called
// wrongly later.
#define AI_STATE(name, function) {name, static_cast<hxStateFunc>(&hxAI::function)}

}  // namespace

// States are asked for by the text on the left, as in PostChannelState(ANIMCHANNEL_LEGS,
// "Legs_Move", 2), so the compiler doesn't notice a misspelt or renamed entry; change the name
// here and at its callers together. The text isn't always the function's name: "Torso_Idle" runs
// State_Torso_Idle, while "State_Combat" keeps its prefix. Two names may share a function, as both
// leg turns do. The null pair closes the list, so new rows go above it.
const hxStateCallback hxAI::aiStateTable[] = {
    AI_STATE("Wait_Activated", State_Wait_Activated),
    AI_STATE("Wait_ScriptedDone", State_Wait_ScriptedDone),
    AI_STATE("Wait_Action", State_Wait_Action),
    AI_STATE("Wait_ActionNoPain", State_Wait_ActionNoPain),
    AI_STATE("State_WakeUp", State_WakeUp),
    AI_STATE("State_TriggerAnim", State_TriggerAnim),
    AI_STATE("State_Passive", State_Passive),
    AI_STATE("State_Combat", State_Combat),
    AI_STATE("State_CombatCover", State_CombatCover),
    AI_STATE("State_CombatMelee", State_CombatMelee),
    AI_STATE("State_CombatRanged", State_CombatRanged),
    AI_STATE("State_CombatTurret", State_CombatTurret),
    // A pointer to the virtual member: a subclass's hiding replaces this one.
    AI_STATE("State_CombatHide", State_CombatHide),
    AI_STATE("State_Wander", State_Wander),
    AI_STATE("State_MoveTether", State_MoveTether),
    AI_STATE("State_MoveFollow", State_MoveFollow),
    AI_STATE("State_MovePlayerPush", State_MovePlayerPush),
    AI_STATE("State_Killed", State_Killed),
    AI_STATE("State_Dead", State_Dead),
    AI_STATE("State_LightningDeath", State_LightningDeath),
    AI_STATE("State_Burn", State_Burn),
    AI_STATE("State_Remove", State_Remove),
    AI_STATE("State_ScriptedMove", State_ScriptedMove),
    AI_STATE("State_ScriptedFace", State_ScriptedFace),
    AI_STATE("State_ScriptedStop", State_ScriptedStop),
    AI_STATE("State_ScriptedPlaybackMove", State_ScriptedPlaybackMove),
    AI_STATE("State_ScriptedPlaybackAim", State_ScriptedPlaybackAim),
    AI_STATE("State_ScriptedJumpDown", State_ScriptedJumpDown),
    AI_STATE("Torso_Idle", State_Torso_Idle),
    AI_STATE("Torso_Sight", State_Torso_Sight),
    AI_STATE("Torso_CustomCycle", State_Torso_CustomCycle),
    AI_STATE("Torso_Action", State_Torso_Action),
    AI_STATE("Torso_FinishAction", State_Torso_FinishAction),
    AI_STATE("Torso_Pain", State_Torso_Pain),
    AI_STATE("Torso_ScriptedAnim", State_Torso_ScriptedAnim),
    AI_STATE("Torso_PassiveIdle", State_Torso_PassiveIdle),
    AI_STATE("Torso_PassiveFidget", State_Torso_PassiveFidget),
    AI_STATE("Legs_Idle", State_Legs_Idle),
    AI_STATE("Legs_Move", State_Legs_Move),
    AI_STATE("Legs_MoveThink", State_Legs_MoveThink),
    AI_STATE("Legs_TurnLeft", State_Legs_Turn),
    AI_STATE("Legs_TurnRight", State_Legs_Turn),
    AI_STATE("Legs_ChangeDirection", State_Legs_ChangeDirection),
    AI_STATE("Head_Idle", State_Head_Idle),
    {nullptr, nullptr},
};

