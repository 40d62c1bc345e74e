// The game's console commands: registration of the whole list, and the handlers of the game
// core. Handlers of commands whose subsystem is still a least form do what that form allows
// (argument checks, gates, messages) and say so where they stop.
#include "matchmod/anim/Anim.h"
#include "matchmod/anim/AnimManager.h"
#include "matchmod/anim/Animator.h"
#include "matchmod/anim/ModelExport.h"
#include "matchmod/game/GameCommands.h"

#include "baselib/containers/CmdArgs.h"
#include "baselib/map/MapFile.h"
#include "baselib/msg/BitMsg.h"
#include "baselib/text/Str.h"
#include "collision/CollisionModel.h"
#include "framework/console/CVarSystem.h"
#include "framework/Common.h"
#include "framework/decl/DeclManager.h"
#include "framework/files/File.h"
#include "framework/files/FileSystem.h"
#include "gui/UserInterface.h"
#include "framework/files/PathValidator.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/IconManager.h"
#include "matchmod/af/AFEntity.h"
#include "matchmod/mapents/Item.h"
#include "matchmod/mapents/Light.h"
#include "matchmod/mapents/Moveable.h"
#include "matchmod/mp/CTFAssaultPoint.h"
#include "matchmod/ai/AAS.h"
#include "matchmod/game/GameMessages.h"
#include "matchmod/player/Player.h"
#include "matchmod/player/PlayerRules.h"
#include "matchmod/PrintableText.h"
#include "matchmod/script/Event.h"
#include "matchmod/script/ScriptFuncUtility.h"
#include "matchmod/script/Thread.h"
#include "matchmod/edit/DebugHud.h"
#include "matchmod/edit/TestModel.h"
#include "matchmod/weapon/Weapon.h"
#include "renderer/RenderDefs.h"
#include "renderer/image/Material.h"
#include "renderer/model/Model.h"
#include "renderer/world/TriSurface.h"
#include "sound/SoundSystem.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The AI characters' listing (ai/AI_listMonsters.cpp).
void AI_ListMonsters_f(const hxCmdArgs& args);

namespace {

constexpr int32_t GAME = CMDFLAG_GAME;
// A cheat command carries the game bit as well. ShutdownConsoleCommands removes commands by that
// bit, so a set of flags without it would leave its command registered after the game shuts its
// console down.
constexpr int32_t CHEAT = CMDFLAG_GAME | CMDFLAG_CHEAT;

// These numbers go to CompleteDeclName as the declaration type and must agree with the declaration
// system's numbering. A wrong one would complete names of another kind of declaration.
constexpr int DECL_TYPE_SKIN = 2;
constexpr int DECL_TYPE_ENTITYDEF = 4;
constexpr int DECL_TYPE_MODELDEF = 5;

// Instance identifiers a client can be moved to.
constexpr int MAX_INSTANCE_IDS = 8;

// Fixed pool of lines: an entry is taken while its used flag is set, and removing a line just
// clears the flag. The numbers shown to the user are ranks among the used entries, not positions
// in this array; UsedLine turns one into the other.
hxDebugLine debugLines[MAX_DEBUG_LINES];
// Makes the function name of a console script unique. It advances for each "script" command that
// passes the cheat check, even when the text then fails to compile.
int consoleFunctionCount = 0;

// The class of that name, or null while no such class exists in the module.
const hxClassType* ClassNamed(const char* name) { return hxClass::GetClass(name); }

// Looks the class up by name, so a command can ask for a class the module may not have. An unknown
// class gives false and needs no handling by the caller.
bool IsOfClass(const hxEntity* entity, const char* className) {
    const hxClassType* type = ClassNamed(className);
    return type != nullptr && entity->IsType(*type);
}

// Arguments first to the last joined by blanks.
hxStr JoinArgs(const hxCmdArgs& args, int first) {
    // With the arguments "say", "hi", "there" and first 1, the result is "hi there". Blanks inside
    // one argument are kept, and a first index past the last argument gives the empty text.
    hxStr text;
    for (int i = first; i < args.Argc(); i++) {
        if (i > first) text.AppendChar(' ');
        text.AppendText(args.Argv(i));
    }
    return text;
}

// Every occurrence of what replaced by with.
hxStr ReplaceAll(const char* text, const char* what, const char* with) {
    hxStr out;
    // The text sought must not be empty: a length of 0 would match at once and move the position
    // by nothing, so the loop would not end.
    const size_t whatLength = std::strlen(what);
    for (const char* p = text; *p != '\0';) {
        if (std::strncmp(p, what, whatLength) == 0) {
            // The replacement goes to the output and is not scanned again, so a replacement that
            // contains the text sought cannot cause further replacing.
            out.AppendText(with);
            p += whatLength;
        } else {
            out.AppendChar(*p++);
        }
    }
    return out;
}

// A player name in the server's announcements: no quote, separator or line break of its own,
// so that a line copied into a console can neither end a command nor begin another.
hxStr CommandSafeName(const char* name) {
    hxStr out;
    for (const char* p = name; *p != '\0'; p++) {
        // Four characters are dropped and the others are copied, colour codes included: the name
        // a";b becomes ab.
        if (*p == '"' || *p == ';' || *p == '\n' || *p == '\r') continue;
        out.AppendChar(*p);
    }
    return out;
}

// A client's number is the number of its player entity, which is why code here can use a client
// number as an index into gameLocal.entities.
int ClientNumberOf(const hxEntity* entity) { return entity->entityNumber; }

const char* UserName(int clientNum) {
    // A number outside the client range gives the empty text and not null, so the result can go
    // straight to a formatter.
    if (clientNum < 0 || clientNum >= MAX_CLIENTS) return "";
    return gameLocal.userInfo[clientNum].GetString("ui_name");
}

// Announces on the server, through its own "say", what happens to a client.
// The server speaks as itself, a listen server too: said through "say" the host's line would
// read as the host's own words.
void AnnounceClient(const char* words, int clientNum) {
    char line[1024];
    // The ^0 after the name ends a colour the name may have switched on, so the closing quote and
    // what follows are not tinted. A line longer than the buffer is cut.
    hxStr::snPrintf(line, sizeof(line), "%s %d '%s^0'", words, clientNum,
                    CommandSafeName(UserName(clientNum)).Text());
    // Client number -1 stands for the server as the speaker, as it does for a dedicated server's
    // chat in SayWorker.
    gameLocal.multiplayerGame.ProcessChatMessage(-1, false, "server", line, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Completions
// ---------------------------------------------------------------------------------------------

void CompleteEntityDef(const hxCmdArgs& args, hxCompletionCallback callback) {
    cmdSystem->CompleteDeclName(args, callback, DECL_TYPE_ENTITYDEF);
}
void CompleteModelDef(const hxCmdArgs& args, hxCompletionCallback callback) {
    cmdSystem->CompleteDeclName(args, callback, DECL_TYPE_MODELDEF);
}
void CompleteSkin(const hxCmdArgs& args, hxCompletionCallback callback) {
    cmdSystem->CompleteDeclName(args, callback, DECL_TYPE_SKIN);
}
void CompleteDefFileName(const hxCmdArgs& args, hxCompletionCallback callback) {
    // The cast gives the end marker of the variable argument list the pointer type its reader
    // expects. The names completed lie under "def/", the folder ExportModelsOf puts in front of
    // its argument.
    cmdSystem->CompleteFileName(args, callback, "def/", 1, ".def", static_cast<const char*>(nullptr));
}
void CompleteAIName(const hxCmdArgs& args, hxCompletionCallback callback) {
    // While the class is unknown there is nothing to offer. The entities are gone through
    // directly, and what is offered is the command word followed by the entity name, since a
    // completion replaces the whole console line.
    const hxClassType* ai = ClassNamed("hxAI");
    if (ai == nullptr) return;
    for (int i = 0; i < gameLocal.numEntities && i < MAX_GENTITIES; i++) {
        const hxEntity* entity = gameLocal.entities[i];
        if (entity == nullptr || !entity->IsType(*ai)) continue;
        callback(FormatTemp("%s %s", args.Argv(0), entity->NameText()));
    }
}
// The test models' own completions: the model definitions a test model may show, and the
// animations of the current test model.
// What "testModel" can place: entity definitions, model definitions and model files.
void CompleteTestModel(const hxCmdArgs& args, hxCompletionCallback callback) {
    cmdSystem->CompleteDeclName(args, callback, DECL_TYPE_ENTITYDEF);
    cmdSystem->CompleteDeclName(args, callback, DECL_TYPE_MODELDEF);
    cmdSystem->CompleteFileName(args, callback, "models/", 0, ".lwo", ".ase", ".md5mesh", ".ma", ".mb",
                                static_cast<const char*>(nullptr));
}
void CompleteTestAnim(const hxCmdArgs& args, hxCompletionCallback callback) {
    hxTestModel* model = hxTestModel::Current();
    if (model == nullptr) return;
    const hxAnimator* animator = model->AnimatorConst();
    // Slot 0 is left out of the completion, and an empty slot is passed over by the null test.
    // Without a current test model nothing is offered.
    for (int i = 1; i < animator->AnimSlotCount(); i++) {
        if (const hxAnim* anim = animator->AnimAt(i)) callback(FormatTemp("%s %s", args.Argv(0), anim->FullName()));
    }
}

void ListSpawnIds_f(const hxCmdArgs&) {
    for (int i = 0; i < MAX_GENTITIES; i++) {
        if (gameLocal.entities[i] != nullptr) {
            gameLocal.Printf("Spawn id %d: %d\n", i, gameLocal.GetSpawnId(gameLocal.entities[i]));
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Player commands
// ---------------------------------------------------------------------------------------------

// A client's game is the server's copy: a cheat that changes it there would report success and be
// undone by the next snapshot, so a client is told where the cheat works instead.
bool RefusedOnClient() {
    // True means the caller must stop, and the message is already printed. Commands test this
    // last, so a client reads the message just when the cheat would otherwise have been allowed.
    if (!gameLocal.isClient) return false;
    gameLocal.Printf("This cheat changes the server's game: use it on the server's console.\n");
    return true;
}

// Common entry test of the player cheats: a local player must exist, cheats must be allowed, and
// the game must be the one that decides. Null means stop. Passing false for changesGame lets a
// client use the command on its own copy, as weaponSplat and nextGUI do.
hxPlayer* GatedPlayer(bool requirePlayer, bool changesGame = true) {
    hxPlayer* player = gameLocal.GetLocalPlayer();
    if (player == nullptr || !gameLocal.CheatsAllowed(requirePlayer)) return nullptr;
    if (changesGame && RefusedOnClient()) return nullptr;
    return player;
}

void Give_f(const hxCmdArgs& args) {
    hxPlayer* player = GatedPlayer(true);
    if (player == nullptr) return;
    // The value matters just for names that GiveItemsToPlayer does not know itself and hands to
    // hxPlayer::Give with it. For "health" or "ammo" it has no effect.
    GiveItemsToPlayer(player, args.Argv(1), args.Argc() > 2 ? args.Argv(2) : "");
}

void God_f(const hxCmdArgs&) {
    hxPlayer* player = GatedPlayer(true);
    if (player == nullptr) return;
    player->godmode = !player->godmode;
    gameLocal.Printf("%s", player->godmode ? "godmode ON\n" : "godmode OFF\n");
}

void Undying_f(const hxCmdArgs&) {
    hxPlayer* player = GatedPlayer(true);
    if (player == nullptr) return;
    player->undying = !player->undying;
    gameLocal.Printf("%s", player->undying ? "undying ON\n" : "undying OFF\n");
}

void Notarget_f(const hxCmdArgs&) {
    hxPlayer* player = GatedPlayer(true);
    if (player == nullptr) return;
    // The entity's own flag: the AI, security cameras and triggers skip an entity by it.
    player->SetFlag(EF_NOTARGET, !player->HasFlag(EF_NOTARGET));
    gameLocal.Printf("%s", player->HasFlag(EF_NOTARGET) ? "notarget ON\n" : "notarget OFF\n");
}

void Noclip_f(const hxCmdArgs&) {
    hxPlayer* player = GatedPlayer(true);
    if (player == nullptr) return;
    player->noclip = !player->noclip;
    gameLocal.Printf("%s", player->noclip ? "noclip ON\n" : "noclip OFF\n");
}

void Kill_f(const hxCmdArgs& args) {
    // There are four ways through: single player kills the local player, a client asks the server,
    // a playing host without an argument kills itself, and otherwise the server kills the client
    // named. The order matters, since a client must have returned before the server's part runs.
    if (!gameLocal.isMultiplayer) {
        if (hxPlayer* player = gameLocal.GetLocalPlayer()) player->KillSelf();
        return;
    }
    if (gameLocal.isClient) {
        uint8_t buffer[256];
        hxBitMsg out;
        out.Init(buffer, sizeof(buffer));
        out.BeginWriting();
        // The request is one message number and no client number. The player is not killed locally
        // here, as the server's copy of the game decides.
        out.WriteBits(GAMEMSG_KILL_SELF, 8);
        if (networkSystem != nullptr) networkSystem->ClientSendReliableMessage(out);
        return;
    }
    // The host of a listen server plays too: its "kill" alone is its own suicide, as a client's
    // is, where it had only printed the usage for a client to name.
    const bool dedicated = cvarSystem != nullptr && cvarSystem->GetCVarInteger("net_serverDedicated") != 0;
    // A host without a local player falls through to the lookup by argument, which then prints the
    // usage when it finds nobody.
    if (args.Argc() < 2 && !dedicated) {
        if (const hxPlayer* host = gameLocal.GetLocalPlayer()) {
            gameLocal.multiplayerGame.KillPlayer(host->entityNumber);
            return;
        }
    }
    hxPlayer* player = gameLocal.GetClientByCmdArgs(args);
    if (player == nullptr) {
        gameLocal.Printf("kill <client nickname> or kill <client index>\n");
        return;
    }
    player->KillSelf();
    // The announcement covers a kill ordered by the server for a named client. A host that kills
    // itself has returned above and is not announced from here.
    AnnounceClient(common->GetLocalizedString("#str_108022"), ClientNumberOf(player));
}

// The render view of this frame when the player has one, else its eyes.
void Where_f(const hxCmdArgs&) {
    const hxPlayer* player = gameLocal.GetLocalPlayer();
    if (player == nullptr) return;
    hxVec3 origin;
    hxMat3 axis;
    const hxRenderViewParms* view = player->renderView.get();
    // The stored view counts just when it was made for the current game time. An older one would
    // report where the player looked from before, so the eye position is worked out instead.
    if (view != nullptr && view->time == gameLocal.gameTime) {
        origin = view->viewOrigin;
        axis = view->viewAxis;
    } else {
        player->EyePositionAndAxis(origin, axis);
    }
    char text[128];
    hxStr::snPrintf(text, sizeof(text), "%.2f %.2f %.2f", origin.x, origin.y, origin.z);
    // The yaw is taken from the forward row of the axis; pitch and roll are not printed. The
    // numbers stand in the order that setviewpos reads them: x, y, z, yaw.
    gameLocal.Printf("(%s) %.1f\n", text, axis[0].ToYaw());
}

void SetViewPos_f(const hxCmdArgs& args) {
    hxPlayer* player = GatedPlayer(true);
    if (player == nullptr) return;
    // The count includes the command word, so 4 means a position without a yaw, which then becomes
    // 0, and 5 means a position with one.
    if (args.Argc() != 4 && args.Argc() != 5) {
        gameLocal.Printf("usage: setviewpos <x> <y> <z> <yaw>\n");
        return;
    }
    // The eyes end at the height given.
    hxVec3 origin(static_cast<float>(std::atof(args.Argv(1))), static_cast<float>(std::atof(args.Argv(2))),
                  static_cast<float>(std::atof(args.Argv(3))));
    // RelocateTo takes the position of the feet, so the view height comes off the z typed. With a
    // view height of 68, a z of 100 gives 100 - 67.75 = 32.25.
    origin.z -= pm_normalviewheight.FloatValue() - 0.25f;
    const float yaw = args.Argc() == 5 ? static_cast<float>(std::atof(args.Argv(4))) : 0.0f;
    player->RelocateTo(origin, hxAngles(0.0f, yaw, 0.0f), nullptr);
}

void Teleport_f(const hxCmdArgs& args) {
    hxPlayer* player = GatedPlayer(true);
    if (player == nullptr) return;
    if (args.Argc() != 2) {
        gameLocal.Printf("usage: teleport <name of entity to teleport to>\n");
        return;
    }
    hxEntity* entity = gameLocal.FindEntity(args.Argv(1));
    if (entity == nullptr) {
        gameLocal.Printf("entity not found\n");
        return;
    }
    // Just the yaw of the target's forward direction is taken over. Pitch and roll are set to 0,
    // so the player stays upright even when the target entity is tilted.
    const float yaw = entity->physics->AxisOf(0)[0].ToYaw();
    player->RelocateTo(entity->physics->OriginOf(0), hxAngles(0.0f, yaw, 0.0f), entity);
}

void CenterView_f(const hxCmdArgs&) {
    hxPlayer* player = gameLocal.GetLocalPlayer();
    if (player == nullptr) return;
    // Levels the pitch and keeps yaw and roll, so the player goes on facing the same way.
    player->ForceViewAngles(hxAngles(0.0f, player->viewAngles.yaw, player->viewAngles.roll));
}

void PlayerModel_f(const hxCmdArgs& args) {
    hxPlayer* player = GatedPlayer(true);
    if (player == nullptr) return;
    if (args.Argc() < 2) {
        gameLocal.Printf("usage: playerModel <modelname>\n");
        return;
    }
    // The key has to be set before the spawn: SpawnAt then runs with the new model name, at the
    // place and angles the player already has.
    player->spawnArgs.Set("model", args.Argv(1));
    player->SpawnAt(player->physicsObj.OriginOf(), player->viewAngles);
}

void SetPlayerGravity_f(const hxCmdArgs& args) {
    if (args.Argc() < 2) {
        gameLocal.Printf("usage: setPlayerGravity 'x_magnitude y_magnitude z_magnitude\n");
        return;
    }
    hxPlayer* player = gameLocal.GetLocalPlayer();
    if (player == nullptr) return;
    // The three numbers come in one quoted argument; those it lacks are 0.
    float v[3] = {0.0f, 0.0f, 0.0f};
    // Reading stops at the first text that is no number, and the values after it keep their 0.
    // Without quotes, "0 0 -400" arrives as three arguments and just the first is read, which
    // gives no gravity.
    std::sscanf(args.Argv(1), "%f %f %f", &v[0], &v[1], &v[2]);
    player->physicsObj.AssignGravity(hxVec3(v[0], v[1], v[2]));
}

void TestDeath_f(const hxCmdArgs& args) {
    hxPlayer* player = GatedPlayer(true);
    if (player == nullptr) return;
    // The cvar is switched on before the damage, so that code run by the death already finds it
    // set. It is not switched off again here.
    if (cvarSystem != nullptr) cvarSystem->SetCVarString("g_testDeath", "1");
    // 0.7071 for x and y makes a direction of length 1, since 0.5 + 0.5 = 1. A further argument
    // adds the gib effects along the same direction.
    const float c = std::sqrt(0.5f);   // cos and sin of 45 degrees
    const hxVec3 direction(c, c, 0.0f);
    player->ReceiveDamage(nullptr, nullptr, direction, "damage_triggerhurt_1000", 1.0f, -1);
    if (args.Argc() > 1) player->GibEffects(direction, "damage_triggerhurt_1000");
}

void TestDamage_f(const hxCmdArgs& args) {
    hxPlayer* player = GatedPlayer(true);
    if (player == nullptr) return;
    if (args.Argc() != 2 && args.Argc() != 3) {
        gameLocal.Printf("usage: testDamage <damageDefName> [angle]\n");
        return;
    }
    // Without an angle the direction stays the zero vector. An angle is given in degrees and lies
    // in the horizontal plane: 0 gives (1, 0, 0) and 90 gives about (0, 1, 0).
    hxVec3 direction(0.0f, 0.0f, 0.0f);
    if (args.Argc() == 3) {
        const float a = static_cast<float>(std::atof(args.Argv(2))) * (3.14159265358979323846f / 180.0f);
        direction.Set(std::cos(a), std::sin(a), 0.0f);
    }
    // The test never kills: health is at its maximum before and after.
    player->health = player->inventory.maxHealth;
    player->ReceiveDamage(nullptr, nullptr, direction, args.Argv(1), 1.0f, -1);
    player->health = player->inventory.maxHealth;
}

void WeaponSplat_f(const hxCmdArgs&) {
    hxPlayer* player = GatedPlayer(true, false);
    if (player != nullptr && player->weapon != nullptr) player->weapon->BloodSplat(2.0f);
}

// A material counts when it has a GUI of its own or shows one of the entity's GUIs. Null surfaces
// and surfaces without a material give false, so the callers can pass on what the model returns.
bool IsGuiSurface(const hxModelSurface* surface) {
    return surface != nullptr && surface->material != nullptr &&
           (surface->material->HasGui() || surface->material->GetEntityGui() != 0);
}

int CountGuiSurfaces(const hxRenderModel* model) {
    int count = 0;
    // The null test sits in the loop condition, so a missing model simply counts as 0. NextGUI_f
    // relies on that for entities without a render model.
    for (int i = 0; model != nullptr && i < model->SurfaceCount(); i++) count += IsGuiSurface(model->SurfaceAt(i)) ? 1 : 0;
    return count;
}

const hxModelSurface* GuiSurfaceAt(const hxRenderModel* model, int index) {
    for (int i = 0; model != nullptr && i < model->SurfaceCount(); i++) {
        const hxModelSurface* surface = model->SurfaceAt(i);
        // The index counts GUI surfaces, not model surfaces, since it is lowered just after
        // IsGuiSurface has passed. For the surfaces plain, GUI, plain, GUI, index 1 gives the
        // fourth. An index past the last GUI surface gives null.
        if (IsGuiSurface(surface) && index-- == 0) return surface;
    }
    return nullptr;
}

// Tells whether the entity was given a GUI by its spawn arguments. That says nothing about the
// model, so NextGUI_f still has to count the surfaces that can show one.
bool HasGuiKeys(const hxEntity* entity) {
    for (const char* key : {"gui", "gui2", "gui3"}) {
        if (entity->spawnArgs.GetString(key)[0] != '\0') return true;
    }
    return false;
}

// Kept between calls: the GUI entity visited last and its next surface.
hxEntityHandle nextGuiEntity;
// Belongs to nextGuiEntity and must be set back to 0 whenever that changes, or the new entity's
// first surfaces would be skipped.
int nextGuiSurface = 0;

void NextGUI_f(const hxCmdArgs& args) {
    hxPlayer* player = GatedPlayer(true, false);
    if (player == nullptr || player->health <= 0) return;
    if (args.Argc() > 1) {
        gameLocal.Printf("usage: nextgui\n");
        return;
    }
    // The handle gives null once the entity visited last has been removed, and the search then
    // starts from the first spawned entity instead of following a dead pointer.
    hxEntity* entity = nextGuiEntity.GetEntity();
    // Moves on when the surfaces are used up. An entity with two GUI surfaces is visited with 0
    // and 1; at 2 the count is no longer greater and the next entity is sought.
    if (entity == nullptr || CountGuiSurfaces(entity->renderEntity.model) <= nextGuiSurface) {
        hxEntity* next = entity != nullptr ? entity->spawnNode.NextOwner() : gameLocal.spawnedEntities.First();
        while (next != nullptr && !HasGuiKeys(next)) next = next->spawnNode.NextOwner();
        if (next == nullptr) {
            gameLocal.Printf("No more gui entities. Starting over...\n");
            // The end of the list resets both stored values and teleports nobody. The command has
            // to be given once more to reach the first GUI again.
            nextGuiEntity = hxEntityHandle();
            nextGuiSurface = 0;
            return;
        }
        entity = next;
        nextGuiEntity.Set(entity);
        nextGuiSurface = 0;
    }

    const hxRenderModel* model = entity->renderEntity.model;
    // This entity stays stored with surface 0. On the next call its count of 0 is not above 0, so
    // the search goes past it and does not stick here.
    if (CountGuiSurfaces(model) == 0) {
        gameLocal.Printf("Entity \"%s\" has gui properties but no gui surfaces.\n", entity->name.Text());
        gameLocal.Printf("Entity \"%s\" has gui properties but no gui surfaces!\n", entity->name.Text());
        return;
    }
    // The stored number moves on before the geometry is checked, so a surface without geometry is
    // reported once and the next call tries the one after it.
    const int index = nextGuiSurface++;
    gameLocal.Printf("Teleporting to gui entity \"%s\", gui #%d.\n", entity->name.Text(), index);
    const hxModelSurface* surface = GuiSurfaceAt(model, index);
    const hxTriangleSurface* geometry = surface != nullptr ? surface->geometry : nullptr;
    if (geometry == nullptr || geometry->numVerts <= 0 || geometry->verts == nullptr) {
        gameLocal.Printf("Entity \"%s\" has gui surface %d without geometry!\n", entity->name.Text(), index);
        return;
    }
    const hxMat3& axis = entity->renderEntity.axis;
    // The surface bounds are in the model's own space. Turning the centre by the entity's axis and
    // adding its origin gives the point in the world.
    const hxVec3 centre = entity->renderEntity.origin + geometry->bounds.GetCenter() * axis;
    hxVec3 facing = geometry->verts[0].normal * axis;
    // The first vertex's normal says which way the GUI faces. If it has no length, the entity's
    // forward direction stands in, so the offset below still has a direction.
    if (facing.Normalize() == 0.0f) facing = axis[0];
    hxVec3 origin = centre + facing * 32.0f;
    // The player is put 32 units in front of the surface, and the eye height is taken off so that
    // the eyes, not the feet, are level with its centre. With the centre at 100 and eyes at 68,
    // the feet go to 32.
    origin.z -= player->EyeHeight();
    const hxAngles angles = (-facing).ToAngles();
    // The spot was not tested for room, so collision is turned off before the move. It stays off
    // afterwards; the noclip command turns it on again.
    player->noclip = true;
    player->RelocateTo(origin, angles, nullptr);
}

void Jump_f(const hxCmdArgs& args) {
    if (args.Argc() > 1) {
        debugHud.JumpToNamed(args.Argv(1));
    } else {
        debugHud.JumpToNext();
    }
}
void NextJumpPoint_f(const hxCmdArgs&) { debugHud.JumpToNext(); }
void PrevJumpPoint_f(const hxCmdArgs&) { debugHud.JumpToPrevious(); }
void ExtractTactical_f(const hxCmdArgs&) {
    // The cover around the local player, which the sensor's debug display then shows.
    hxPlayer* player = gameLocal.GetLocalPlayer();
    if (player != nullptr && player->tacticalSensor != nullptr) player->tacticalSensor->SearchCover();
}
void SetPMCVars_f(const hxCmdArgs&) {
    // In multiplayer the movement values are left as they are, so local cvars do not change one
    // player's movement there.
    if (gameLocal.isMultiplayer) return;
    if (hxPlayer* player = gameLocal.GetLocalPlayer()) player->ApplyMovementCvars();
}
void TestClientModel_f(const hxCmdArgs&) {
    const hxDict* def = gameLocal.FindEntityDefDict("player_marine_client", false);
    if (def != nullptr) gameLocal.SpawnClassDef(*def);
}

void Emote_f(const hxCmdArgs& args) {
    if (gameLocal.GetLocalPlayer() == nullptr) {
        gameLocal.Warning("Cmd_Emote_f() - local player is NULL");
        return;
    }
    if (args.Argc() < 2) {
        gameLocal.Printf("usage: emote <emote>\n");
        gameLocal.Printf("\ttry 'taunt', 'salute', 'grab_a'\n");
        return;
    }
    // The position in this table plus 1 is the emote number given to StartEmote, so "grab_a" is 1
    // and "taunt" is 5. Reordering the names would change which emote is played. Upper and lower
    // case are treated alike.
    static const char* const names[] = {"grab_a", "grab_b", "salute", "cheer", "taunt"};
    for (int i = 0; i < 5; i++) {
        if (hxStr::CompareNoCase(args.Argv(1), names[i]) == 0) {
            gameLocal.GetLocalPlayer()->StartEmote(i + 1);
            return;
        }
    }
    gameLocal.Printf("Invalid emote '%s'\n", args.Argv(1));
    gameLocal.Printf("\ttry 'taunt', 'salute', 'grab'\n");
}

// ---------------------------------------------------------------------------------------------
// Entity, light and map-editing commands
// ---------------------------------------------------------------------------------------------

// The joined arguments without blanks; empty matches every name.
hxStr EntityFilter(const hxCmdArgs& args) {
    // Blanks are dropped inside arguments as well as between them, so "light _1" filters as
    // "light_1". An entity name that contains a blank can therefore be matched just through a
    // wildcard.
    hxStr joined = JoinArgs(args, 1);
    hxStr out;
    for (int i = 0; i < joined.Length(); i++) {
        if (joined[i] != ' ') out.AppendChar(joined[i]);
    }
    return out;
}

// The list commands call this for every entry that exists. The empty filter is tested first, since
// it means no restriction and not a search for an empty name.
bool PassesFilter(const hxStr& filter, const char* name) {
    return filter.Length() == 0 || hxStr::MatchWildcard(filter.Text(), name, true);
}

constexpr const char* kDashLine = "--------------------------------------------------------------------\n";

void ListEntities_f(const hxCmdArgs& args) {
    const hxStr filter = EntityFilter(args);
    gameLocal.Printf("%-4s  %-20s %-20s %s\n", " Num", "EntityDef", "Class", "Name");
    gameLocal.Printf("%s", kDashLine);
    int count = 0;
    size_t bytes = 0;
    for (int i = 0; i < MAX_GENTITIES; i++) {
        const hxEntity* entity = gameLocal.entities[i];
        // The count and the bytes printed at the end cover the entities that passed the filter,
        // not the whole game. The number in front is the entity's slot.
        if (entity == nullptr || !PassesFilter(filter, entity->NameText())) continue;
        gameLocal.Printf("%4i: %-20s %-20s %s\n", i, entity->DefNameOf(), entity->GetClassname(), entity->NameText());
        bytes += entity->spawnArgs.Allocated();
        count++;
    }
    gameLocal.Printf("...%d entities\n...%d bytes of spawnargs\n", count, static_cast<int>(bytes));
}

void ListClientEntities_f(const hxCmdArgs& args) {
    const hxStr filter = EntityFilter(args);
    gameLocal.Printf("%-4s  %-20s\n", " Num", "Classname");
    gameLocal.Printf("%s", kDashLine);
    int count = 0;
    for (int i = 0; i < MAX_GENTITIES; i++) {
        const wzClientEntity* entity = gameLocal.clientEntities[i];
        // Client entities are filtered by class name, where listEntities filters by entity name.
        if (entity == nullptr || !PassesFilter(filter, entity->GetClassname())) continue;
        gameLocal.Printf("%4i: %-20s\n", i, entity->GetClassname());
        count++;
    }
    gameLocal.Printf("...%d entities\n", count);
}

void ListActiveEntities_f(const hxCmdArgs&) {
    gameLocal.Printf("%-4s  %-20s %-20s %s\n", " Num", "EntityDef", "Class", "Name");
    gameLocal.Printf("%s", kDashLine);
    int count = 0;
    for (const hxEntity* entity = gameLocal.activeEntities.First(); entity != nullptr;
         entity = entity->activeNode.NextOwner()) {
        // A dash after the number marks a dormant entity, one that is in the active list but has
        // the dormant flag set.
        gameLocal.Printf("%4i:%c%-20s %-20s %s\n", entity->entityNumber, entity->HasFlag(EF_IS_DORMANT) ? '-' : ' ',
                         entity->DefNameOf(), entity->GetClassname(), entity->NameText());
        count++;
    }
    gameLocal.Printf("...%d active entities\n", count);
}

void ListSpawnArgs_f(const hxCmdArgs& args) {
    const hxEntity* entity = gameLocal.FindEntity(args.Argv(1));
    if (entity == nullptr) {
        gameLocal.Printf("entity not found\n");
        return;
    }
    for (int i = 0; i < entity->spawnArgs.Count(); i++) {
        const hxKeyValue* kv = entity->spawnArgs.PairAt(i);
        gameLocal.Printf("\"%s\"  ^7\"%s\"\n", kv->Key().Text(), kv->Value().Text());
    }
}

void Spawn_f(const hxCmdArgs& args) {
    // The tests run from left to right: a player must exist, cheats must be allowed, and the
    // refusal on a client comes last because it prints a message. Remove_f, Damage_f and others
    // use the same order.
    if (gameLocal.GetLocalPlayer() == nullptr || !gameLocal.CheatsAllowed(false) || RefusedOnClient()) return;
    // The command word counts too, so a correct line has an even number: "spawn light" is 2, and
    // one key with its value makes 4. An odd number means a missing class name or a key without a
    // value.
    if ((args.Argc() & 1) != 0) {
        gameLocal.Printf("usage: spawn classname [key/value pairs]\n");
        return;
    }
    const hxPlayer* player = gameLocal.GetLocalPlayer();
    const float yaw = player->viewAngles.yaw;
    hxDict dict;
    dict.Set("classname", args.Argv(1));
    // Half a turn is added so that the new entity faces the player.
    dict.Set("angle", FormatTemp("%f", yaw + 180.0f));
    const float radians = yaw * (3.14159265358979323846f / 180.0f);
    // The place is 80 units ahead of the player along the yaw and 1 unit up. With a yaw of 90 the
    // offset is about (0, 80, 1). The view's pitch is ignored, so looking up or down does not move
    // it.
    const hxVec3 at = player->physicsObj.OriginOf() + hxVec3(80.0f * std::cos(radians), 80.0f * std::sin(radians), 1.0f);
    dict.Set("origin", FormatTemp("%.2f %.2f %.2f", at.x, at.y, at.z));
    // The typed pairs are set after the defaults, so they can replace the angle, the origin and
    // even the class name.
    for (int i = 2; i + 1 < args.Argc(); i += 2) dict.Set(args.Argv(i), args.Argv(i + 1));
    hxEntity* entity = nullptr;
    gameLocal.SpawnEntityDef(dict, &entity);
    // The pointer stays null when no entity was made, and this command then adds no message of its
    // own.
    if (entity != nullptr) gameLocal.Printf("spawned entity '%s'\n", entity->NameText());
}

void Remove_f(const hxCmdArgs& args) {
    if (gameLocal.GetLocalPlayer() == nullptr || !gameLocal.CheatsAllowed(false) || RefusedOnClient()) return;
    if (args.Argc() != 2) {
        gameLocal.Printf("usage: remove <name of entity to remove>\n");
        return;
    }
    hxEntity* entity = gameLocal.FindEntity(args.Argv(1));
    if (entity == nullptr) {
        gameLocal.Printf("entity not found\n");
        return;
    }
    // The entity is destroyed at once, where KillEntities posts an event for it. Nothing may use
    // the pointer after this.
    delete entity;
}

void Trigger_f(const hxCmdArgs& args) {
    if (gameLocal.GetLocalPlayer() == nullptr || !gameLocal.CheatsAllowed(true) || RefusedOnClient()) return;
    if (args.Argc() != 2) {
        gameLocal.Printf("usage: trigger <name of entity to trigger>\n");
        return;
    }
    hxEntity* entity = gameLocal.FindEntity(args.Argv(1));
    if (entity == nullptr) {
        gameLocal.Printf("entity not found\n");
        return;
    }
    // The signal is raised before the activation event, which names the local player as the
    // activator. The GUIs are told last, so they see the state after the trigger.
    entity->RaiseSignal(SIG_TRIGGER);
    entity->ProcessEvent(&EV_Activate, static_cast<const hxEntity*>(gameLocal.GetLocalPlayer()));
    entity->NotifyGuisChanged();
}

void Damage_f(const hxCmdArgs& args) {
    if (gameLocal.GetLocalPlayer() == nullptr || !gameLocal.CheatsAllowed(false) || RefusedOnClient()) return;
    if (args.Argc() != 3) {
        gameLocal.Printf("usage: damage <name of entity to damage> <damage>\n");
        return;
    }
    hxEntity* entity = gameLocal.FindEntity(args.Argv(1));
    if (entity == nullptr) {
        gameLocal.Printf("entity not found\n");
        return;
    }
    // The world stands as both causes of the damage, so no player is credited with it. The typed
    // number is read as a whole number: 2.9 becomes 2, and text that is no number becomes 0.
    entity->ReceiveDamage(gameLocal.world, gameLocal.world, hxVec3(0.0f, 0.0f, 1.0f), "damage_moverCrush",
                          static_cast<float>(atoi(args.Argv(2))), -1);
}

// Checks the gate once for the whole list of classes, so a refusal is printed once. A class name
// the module does not know is passed over. The command's arguments go on to KillEntities as the
// names of entities to keep.
void KillClasses(const hxCmdArgs& args, std::initializer_list<const char*> classNames) {
    if (gameLocal.GetLocalPlayer() == nullptr || !gameLocal.CheatsAllowed(false) || RefusedOnClient()) return;
    for (const char* name : classNames) {
        const hxClassType* type = ClassNamed(name);
        if (type != nullptr) KillEntities(args, type);
    }
}

void KillMonsters_f(const hxCmdArgs& args) { KillClasses(args, {"hxAI", "wzSpawner", "hxProjectile"}); }
void KillMoveables_f(const hxCmdArgs& args) { KillClasses(args, {"hxMoveable"}); }
void KillRagdolls_f(const hxCmdArgs& args) { KillClasses(args, {"hxAFEntity_Generic", "hxAFEntity_WithAttachedHead"}); }
void KillVehicles_f(const hxCmdArgs&) {
    // An argument list with just the command word, so names typed after killVehicles are not taken
    // as vehicles to keep, as they would be with killMonsters.
    const hxCmdArgs keepNone("killVehicles", false);
    KillClasses(keepNone, {"wzVehicle"});
}

void Flashlight_f(const hxCmdArgs& args) {
    if (gameLocal.isMultiplayer) return;
    if (gameLocal.GetLocalPlayer() == nullptr || !gameLocal.CheatsAllowed(false)) return;
    if (args.Argc() != 3) {
        gameLocal.Printf("usage: flashight <name of entity to damage> <0 = off, 1 = on>\n");
        return;
    }
    hxEntity* entity = gameLocal.FindEntity(args.Argv(1));
    if (entity == nullptr || !IsOfClass(entity, "hxActor")) {
        gameLocal.Printf("entity not found or not an actor\n");
        return;
    }
    // The event is looked up by name, and without it the command does nothing. The actor test
    // above comes first so that entities of other classes are refused with a message.
    if (const hxEventDef* event = hxEventDef::FindEvent("flashlight")) entity->ProcessEvent(event, std::atoi(args.Argv(2)));
}

void AIDebugFilter_f(const hxCmdArgs& args) {
    if (gameLocal.GetLocalPlayer() == nullptr) return;
    if (args.Argc() == 2) {
        // The name is checked before it is stored, so a mistyped one leaves the former filter in
        // place.
        if (gameLocal.FindEntity(args.Argv(1)) == nullptr) {
            gameLocal.Printf("entity not found\n");
            return;
        }
        if (cvarSystem != nullptr) cvarSystem->SetCVarString("ai_debugFilterString", args.Argv(1));
        return;
    }
    // Otherwise the AI the player looks at, or none.
    const hxPlayer* player = gameLocal.GetLocalPlayer();
    const hxVec3 start = player->EyePoint();
    const hxVec3 end = start + player->viewAngles.ToForward() * 2048.0f;
    constexpr int LOOK_CONTENT_MASK = 0x801;   // as the weapons aim
    hxTrace trace;
    gameLocal.TracePoint(player, trace, start, end, LOOK_CONTENT_MASK, player);
    // GetTraceEntity gives the owner of an attached entity, so looking at something attached to an
    // AI still finds the AI.
    const hxEntity* hit = trace.fraction < 1.0f ? gameLocal.GetTraceEntity(trace) : nullptr;
    const bool ai = hit != nullptr && IsOfClass(hit, "hxAI");
    // Looking at nothing, or at something that is no AI, stores the empty text and so removes the
    // filter.
    if (cvarSystem != nullptr) cvarSystem->SetCVarString("ai_debugFilterString", ai ? hit->NameText() : "");
}

void APState_f(const hxCmdArgs&) {
    if (gameLocal.GetLocalPlayer() == nullptr || !gameLocal.CheatsAllowed(false) || RefusedOnClient()) return;
    const hxList<int>& points = gameLocal.multiplayerGame.assaultPoints;
    for (int i = 0; i < points.Num(); i++) {
        hxEntityHandle handle;
        handle.SetSpawnId(points[i]);
        // The list holds spawn ids, and 0 marks an empty place. The handle gives null for a point
        // that has been removed since, so a stale id is skipped.
        const hxEntity* entity = points[i] != 0 ? handle.GetEntity() : nullptr;
        // The type test makes the cast below valid; an id that leads to an entity of another class
        // is passed over.
        if (entity == nullptr || !entity->IsType(wzCTF_AssaultPoint::Type)) continue;
        const auto* point = static_cast<const wzCTF_AssaultPoint*>(entity);
        gameLocal.Printf("Assault point #%d: owner: %d\n", point->chainIndex, point->owner);
    }
}

void EvaluateMPPerformance_f(const hxCmdArgs& args) {
    if (gameLocal.GetLocalPlayer() == nullptr || !gameLocal.CheatsAllowed(false) || RefusedOnClient()) return;
    // Without an argument 15 are spawned. A count of 0 or less, or text that is no number, spawns
    // none: the loop does not run, so the division by the count is not reached either.
    const int n = args.Argc() > 1 ? std::atoi(args.Argv(1)) : 15;
    const hxPlayer* player = gameLocal.GetLocalPlayer();
    const float yaw = player->viewAngles.yaw;
    const hxVec3 centre = player->physicsObj.OriginOf();
    for (int i = 0; i < n; i++) {
        // Spreads the entities evenly on a circle of radius 120 around the player, beginning in
        // the view direction. With 15 of them the step is 24 degrees.
        const float a = (yaw + static_cast<float>(i) * 360.0f / static_cast<float>(n)) * (3.14159265358979323846f / 180.0f);
        hxDict dict;
        dict.Set("classname", "char_marine");
        dict.Set("angle", FormatTemp("%f", yaw + 180.0f));
        const hxVec3 at = centre + hxVec3(120.0f * std::cos(a), 120.0f * std::sin(a), 1.0f);
        dict.Set("origin", FormatTemp("%.2f %.2f %.2f", at.x, at.y, at.z));
        hxEntity* entity = nullptr;
        gameLocal.SpawnEntityDef(dict, &entity);
        if (entity != nullptr) gameLocal.Printf("spawned entity '%s'\n", entity->NameText());
    }
}

// The first free name of the pattern below 4096, or the empty text.
hxStr FreeName(const char* pattern) {
    for (int i = 0; i < MAX_GENTITIES; i++) {
        // The pattern is used as a format, so it must contain exactly one place for a whole
        // number. "light_%d" gives light_0 first, then light_1 when that name is taken.
        hxStr name = FormatTemp(pattern, i);
        if (gameLocal.FindEntity(name.Text()) == nullptr) return name;
    }
    return hxStr();
}

void SpawnLight(const hxCmdArgs& args, hxDict& dict, const char* namePattern, const char* message) {
    dict.Set("classname", "light");
    // The pairs begin at argument 2 because the callers have used argument 1 already, as a texture
    // or as a light size. They are set after the caller's own keys and can replace them.
    for (int i = 2; i + 1 < args.Argc(); i += 2) dict.Set(args.Argv(i), args.Argv(i + 1));
    // The name is set last, so a name among the typed pairs is overwritten by the free one found
    // here.
    dict.Set("name", FreeName(namePattern).Text());
    gameLocal.SpawnEntityDef(dict);
    gameLocal.Printf("%s", message);
}

// The text lies in storage that belongs to FormatTemp. Use it at once, as the callers do, and do
// not keep the pointer across further formatting.
const char* VectorText(const hxVec3& v) { return FormatTemp("%.2f %.2f %.2f", v.x, v.y, v.z); }

// A projected light along the player's render view.
void TestLight_f(const hxCmdArgs& args) {
    hxPlayer* player = gameLocal.GetLocalPlayer();
    if (player == nullptr || !gameLocal.CheatsAllowed(false)) return;
    const hxRenderViewParms* view = player->CameraViewOf();
    if (view == nullptr) return;
    // Half the horizontal field of view sets the width of the beam. At 90 degrees the factor is
    // tan 45 = 1, so the side vectors are as long as the target vector; at 60 degrees it is about
    // 0.58.
    const float f = std::tan(view->fovX * 0.5f * (3.14159265358979323846f / 180.0f));
    hxDict dict;
    dict.Set("rotation", "1.00 0.00 0.00 0.00 1.00 0.00 0.00 0.00 1.00");
    dict.Set("origin", VectorText(view->viewOrigin));
    dict.Set("light_target", VectorText(view->viewAxis[0]));
    // The view's second axis points left, so it is negated to give the light's right. Right and up
    // use the same factor, which makes the beam as high as it is wide.
    dict.Set("light_right", VectorText(view->viewAxis[1] * -f));
    dict.Set("light_up", VectorText(view->viewAxis[2] * f));
    dict.Set("light_start", VectorText(view->viewAxis[0] * 16.0f));
    dict.Set("light_end", VectorText(view->viewAxis[0] * 1000.0f));
    if (args.Argc() > 1) dict.Set("texture", FormatTemp("%s.tga", args.Argv(1)));
    SpawnLight(args, dict, "spawned_light_%d", "Created new light\n");
}

void TestPointLight_f(const hxCmdArgs& args) {
    hxPlayer* player = gameLocal.GetLocalPlayer();
    if (player == nullptr || !gameLocal.CheatsAllowed(false)) return;
    const hxRenderViewParms* view = player->CameraViewOf();
    if (view == nullptr) return;
    hxDict dict;
    dict.Set("origin", VectorText(view->viewOrigin));
    // The first argument is the value of the "light" key, with 300 when it is missing. Further
    // pairs start at argument 2, in SpawnLight.
    dict.Set("light", args.Argc() > 1 ? args.Argv(1) : "300");
    SpawnLight(args, dict, "light_%d", "Created new point light\n");
}

// The map as its file holds it: the one the map was spawned from is resolved (groups merged
// into the world, removed classes gone), and written back it would lose them for good.
void RemoveFromLevelMap(const hxEntity* entity) {
    hxMapFile* map = gameLocal.GetLevelMap();
    if (map == nullptr) return;
    // Just the map held in memory changes here. The file keeps the light until one of the save
    // commands writes the map. An entity that has no entry in the map is left alone.
    if (hxMapEntity* mapEntity = map->FindEntity(entity->NameText())) map->RemoveEntity(mapEntity);
}

void PopLight_f(const hxCmdArgs& args) {
    if (!gameLocal.CheatsAllowed(true)) return;
    const hxClassType* lightType = ClassNamed("hxLight");
    hxEntity* last = nullptr;
    if (lightType != nullptr) {
        for (hxEntity* entity = gameLocal.spawnedEntities.First(); entity != nullptr;
             entity = entity->spawnNode.NextOwner()) {
            if (!entity->IsType(*lightType)) continue;
            // The light with the highest spawn id is taken as the newest. Position in the list is
            // not relied on, so the whole list is searched.
            if (last == nullptr || gameLocal.GetSpawnId(entity) > gameLocal.GetSpawnId(last)) last = entity;
        }
    }
    if (last == nullptr) {
        gameLocal.Printf("No lights to clear.\n");
        return;
    }
    // An additional argument of whatever value also takes the light out of the level map. That
    // must happen before the delete, since the map entry is found by the entity's name.
    if (args.Argc() > 1) RemoveFromLevelMap(last);
    gameLocal.Printf("Removing light %i\n", static_cast<const hxLight*>(last)->lightDefHandle);
    delete last;
}

void ClearLights_f(const hxCmdArgs& args) {
    gameLocal.Printf("Clearing all lights.\n");
    const hxClassType* lightType = ClassNamed("hxLight");
    if (lightType == nullptr) return;
    hxEntity* entity = gameLocal.spawnedEntities.First();
    while (entity != nullptr) {
        // The successor is read first: once the entity is deleted, its list node can no longer be
        // asked for the next one.
        hxEntity* next = entity->spawnNode.NextOwner();
        if (entity->IsType(*lightType)) {
            if (args.Argc() > 1) RemoveFromLevelMap(entity);
            delete entity;
        }
        entity = next;
    }
}

// Writes the level map back: to "maps/<argument>.map", else to the current map's file. An
// argument that would lead outside the game's folders writes nothing.
void WriteLevelMap(const hxCmdArgs& args) {
    hxStr name;
    if (args.Argc() >= 2) {
        name = "maps/";
        name.AppendText(args.Argv(1));
        hxStr withExtension = name;
        withExtension.AppendText(".map");
        // The path is checked with the extension already added, since that is the name the file
        // will have. The argument "test" is checked as "maps/test.map", while the name passed to
        // Write has no extension yet.
        if (!hxIsSafeRelativePath(withExtension.Text())) {
            gameLocal.Warning("map not saved: invalid map name '%s'", args.Argv(1));
            return;
        }
    }
    hxMapFile* map = gameLocal.GetLevelMap();
    if (map == nullptr) return;
    // Without an argument the map's own name is used and its file is overwritten.
    if (name.Length() == 0) name = map->GetName();
    map->Write(name.Text(), ".map");
}

// The map entity of a game entity; a new one, under a new free name, when there is none.
hxMapEntity* MapEntityFor(hxEntity* entity) {
    hxMapFile* map = gameLocal.GetLevelMap();
    // Callers must have made sure that the level map exists, since it is used here without a test.
    // When an entry is found, neither its name nor the entity's is changed.
    if (hxMapEntity* found = map->FindEntity(entity->NameText())) return found;
    auto* created = new hxMapEntity;
    // The new entry is handed to the map and not deleted here; the pointer returned is for filling
    // in its keys.
    map->AddEntity(created);
    const char* defName = entity->DefNameOf();
    hxStr name;
    for (int i = 0; i < 9999; i++) {
        name = FormatTemp("%s_%d", defName, i);
        // The number goes up until no entity in the running game has the name: with barrel_0
        // taken, the result is barrel_1.
        if (gameLocal.FindEntity(name.Text()) == nullptr) break;
    }
    // The game entity gets the same name as its new map entry. Without this the next save would
    // not find the entry by name and would add another.
    entity->SetName(name.Text());
    created->epairs.Set("classname", defName);
    created->epairs.Set("name", name.Text());
    return created;
}

void SaveSelected_f(const hxCmdArgs& args) {
    hxPlayer* player = gameLocal.GetLocalPlayer();
    if (player == nullptr || !gameLocal.CheatsAllowed(true)) return;
    hxEntity* entity = player->entityDragger.Selected();
    if (entity == nullptr) {
        gameLocal.Printf("no entity selected, set g_dragShowSelection 1 to show the current selection\n");
        return;
    }
    if (gameLocal.GetLevelMap() == nullptr) return;
    hxDict pairs;
    if (player->entityDragger.StateForMapFile(pairs)) {
        // The map entry is looked up or created just when the dragger has a state to store.
        // Otherwise the map is still written below, with its present contents.
        hxMapEntity* mapEntity = MapEntityFor(entity);
        for (int i = 0; i < pairs.Count(); i++) {
            mapEntity->epairs.Set(pairs.PairAt(i)->Key().Text(), pairs.PairAt(i)->Value().Text());
        }
    }
    WriteLevelMap(args);
}

void DeleteSelected_f(const hxCmdArgs&) {
    hxPlayer* player = gameLocal.GetLocalPlayer();
    if (player == nullptr || !gameLocal.CheatsAllowed(true)) return;
    player->entityDragger.DeleteSelected();
}

// Merges the pairs into the entity's map entry, which is created if needed. Keys that are not
// among the pairs keep their values, so hand-made settings in the map survive a save.
void CopyIntoMapEntity(hxEntity* entity, const hxDict& pairs) {
    hxMapEntity* mapEntity = MapEntityFor(entity);
    for (int i = 0; i < pairs.Count(); i++) {
        mapEntity->epairs.Set(pairs.PairAt(i)->Key().Text(), pairs.PairAt(i)->Value().Text());
    }
}

void SaveMoveables_f(const hxCmdArgs& args) {
    if (!gameLocal.CheatsAllowed(true)) return;
    if (gameLocal.GetLevelMap() == nullptr) return;
    // A moveable still in motion would be saved where it happens to be: nothing is written.
    for (hxEntity* entity = gameLocal.spawnedEntities.First(); entity != nullptr; entity = entity->spawnNode.NextOwner()) {
        if (!entity->IsType(hxMoveable::Type) || entity->IsAttached()) continue;
        // This pass runs to its end before the second one changes the map, so a moving object
        // leaves the map in memory untouched too. Attached moveables are skipped in both passes,
        // and moveable items are not tested for rest.
        if (!entity->physics->IsResting()) {
            gameLocal.Warning("map not saved because the moveable entity %s is not at rest", entity->NameText());
            return;
        }
    }
    for (hxEntity* entity = gameLocal.spawnedEntities.First(); entity != nullptr; entity = entity->spawnNode.NextOwner()) {
        if (entity->IsAttached()) continue;
        if (!entity->IsType(hxMoveable::Type) && !entity->IsType(hxMoveableItem::Type)) continue;
        hxDict pairs;
        // Position and rotation are the two keys replaced; the rest of the entry stays as it is in
        // the map.
        pairs.Set("origin", entity->physics->OriginOf(0).ToString(8));
        pairs.Set("rotation", entity->physics->AxisOf(0).ToString(8));
        CopyIntoMapEntity(entity, pairs);
    }
    WriteLevelMap(args);
}

void SaveRagdolls_f(const hxCmdArgs& args) {
    if (!gameLocal.CheatsAllowed(true)) return;
    if (gameLocal.GetLevelMap() == nullptr) return;
    for (hxEntity* entity = gameLocal.spawnedEntities.First(); entity != nullptr; entity = entity->spawnNode.NextOwner()) {
        if (entity->IsAttached()) continue;
        if (!entity->IsType(hxAFEntity_WithAttachedHead::Type) && !entity->IsType(hxAFEntity_Generic::Type)) continue;
        // Unlike SaveMoveables_f, a figure in motion gives just a warning. The pose it has at this
        // moment is then saved.
        if (!entity->physics->IsResting()) {
            gameLocal.Warning("the articulated figure for entity %s is not at rest", entity->NameText());
        }
        hxDict pairs;
        // The type test above allows the cast: both accepted classes derive from hxAFEntity_Base,
        // which writes the pose as key and value pairs.
        static_cast<const hxAFEntity_Base*>(entity)->WriteStateToDict(pairs);
        CopyIntoMapEntity(entity, pairs);
    }
    WriteLevelMap(args);
}

void SaveLights_f(const hxCmdArgs& args) {
    if (!gameLocal.CheatsAllowed(true)) return;
    if (gameLocal.GetLevelMap() != nullptr) {
        for (hxEntity* entity = gameLocal.spawnedEntities.First(); entity != nullptr;
             entity = entity->spawnNode.NextOwner()) {
            if (!entity->IsType(hxLight::Type)) continue;
            hxDict pairs;
            static_cast<const hxLight*>(entity)->ExportSpawnArgs(pairs);
            // A light spawned during play has no map entry yet, so it gets one here together with
            // a new name. That is how lights made with testLight end up in the map.
            hxMapEntity* mapEntity = MapEntityFor(entity);
            for (int i = 0; i < pairs.Count(); i++) {
                mapEntity->epairs.Set(pairs.PairAt(i)->Key().Text(), pairs.PairAt(i)->Value().Text());
            }
        }
    }
    WriteLevelMap(args);
}

void SaveParticles_f(const hxCmdArgs& args) {
    if (!gameLocal.CheatsAllowed(true)) return;
    if (gameLocal.GetLevelMap() != nullptr) {
        for (hxEntity* entity = gameLocal.spawnedEntities.First(); entity != nullptr;
             entity = entity->spawnNode.NextOwner()) {
            const char* model = entity->spawnArgs.GetString("model");
            // Particle entities are known by ".prt" somewhere in their model name, whatever their
            // class is. An entity without a model key has the empty text and is skipped.
            if (std::strstr(model, ".prt") == nullptr) continue;
            hxMapEntity* mapEntity = gameLocal.GetLevelMap()->FindEntity(entity->NameText());
            // Entities that the map does not hold are passed over, where the other save commands
            // would add them.
            if (mapEntity == nullptr) continue;
            mapEntity->epairs.Set("model", model);
            const hxVec3 origin = entity->physics->OriginOf(0);
            mapEntity->epairs.Set("origin", FormatTemp("%.2f %.2f %.2f", origin.x, origin.y, origin.z));
        }
    }
    WriteLevelMap(args);
}

void BindRagdoll_f(const hxCmdArgs&) {
    hxPlayer* player = gameLocal.GetLocalPlayer();
    if (player == nullptr || !gameLocal.CheatsAllowed(true)) return;
    player->entityDragger.BindSelected();
}

void UnbindRagdoll_f(const hxCmdArgs&) {
    hxPlayer* player = gameLocal.GetLocalPlayer();
    if (player == nullptr || !gameLocal.CheatsAllowed(true)) return;
    player->entityDragger.UnbindSelected();
}

// ---------------------------------------------------------------------------------------------
// Chat, kick, match and instance commands
// ---------------------------------------------------------------------------------------------

bool IsTeamGameType(int gameType) { return (gameType >= 3 && gameType <= 6) || gameType == 8; }

// Shared by say and sayTeam. The text is joined and decoded, then a name is chosen, and last the
// line is either sent to the server by a client or processed directly. The command word is kept
// apart from the team flag, which may be dropped on the way.
void SayWorker(const hxCmdArgs& args, bool team) {
    const char* word = team ? "sayTeam" : "say";
    if (!gameLocal.isMultiplayer) {
        gameLocal.Printf("%s can only be used in a multiplayer game\n", word);
        return;
    }
    hxStr text = JoinArgs(args, 1);
    // Both tests are needed: an empty quoted argument raises the count to 2 but leaves no text to
    // send.
    if (args.Argc() < 2 || text.Length() == 0) {
        gameLocal.Printf("usage: %s <text>\n", word);
        return;
    }
    // The backslash code is decoded before the ampersand code. That way a typed "&amp;bsl;" ends
    // as the plain text "&bsl;"; in the other order it would turn into a backslash.
    text = ReplaceAll(text.Text(), "&bsl;", "\\");
    text = ReplaceAll(text.Text(), "&amp;", "&");
    // In a game type without teams, sayTeam becomes ordinary chat and the line is still delivered.
    team = team && IsTeamGameType(gameLocal.gameType);
    // One line break at the end is cut off; breaks elsewhere in the text stay.
    if (text.Length() > 0 && text[text.Length() - 1] == '\n') {
        hxStr cut;
        cut.AppendCounted(text.Text(), text.Length() - 1);
        text = cut;
    }

    hxStr name;
    // A dedicated server speaks as itself: no client, so its chat names no player.
    const bool dedicated =
        gameLocal.isServer && cvarSystem != nullptr && cvarSystem->GetCVarInteger("net_serverDedicated") != 0;
    if (dedicated) {
        name = "server";
    } else {
        const hxPlayer* player = gameLocal.GetLocalPlayer();
        // This is the name when there is no local player or its number is no client's. A player
        // not yet given an entity number uses the name from the local cvar, and a numbered client
        // the one in its user info.
        name = "player";
        if (player != nullptr) {
            if (player->hud != nullptr) player->hud->Activate(true, gameLocal.gameTime);
            const int client = player->entityNumber;
            if (client == NO_ENTITY_NUM) {
                name = cvarSystem != nullptr ? cvarSystem->GetCVarString("ui_name") : "";
            } else if (client >= 0 && client < MAX_CLIENTS) {
                name = gameLocal.userInfo[client].GetString("ui_name", "player");
            }
        }
    }

    if (gameLocal.isClient) {
        // The server names a player's line by its own copy of the name; the one sent is cut to what
        // a server keeps, so that a long local name cannot make every line too long to send.
        name = LimitPlayerName(name.Text(), PLAYER_NAME_BUFFER - 1);
        uint8_t buffer[256];
        // The identifier and three strings with their zeros: a line the buffer cannot hold is
        // refused here, where an overflow would end the program. The server reads a text of at
        // most CHAT_TEXT_LIMIT characters and cuts the rest without a word, so a longer one is
        // refused here too, where the player sees why.
        const int bytes = 1 + name.Length() + 1 + text.Length() + 1 + 1;
        // The size comes to name plus text plus 4. A name of 10 and a text of 100 characters need
        // 114 bytes; together they may have up to 252. The text limit is a separate test and can
        // refuse a line that would still fit.
        if (bytes > int(sizeof(buffer)) || text.Length() > hxMultiplayerGame::CHAT_TEXT_LIMIT) {
            gameLocal.Printf("%s: the text is too long to send\n", word);
            return;
        }
        hxBitMsg out;
        out.Init(buffer, sizeof(buffer));
        out.BeginWriting();
        // The message number comes first, then the name, the text and an empty third string. The
        // reader must take them in the same order and size, and the byte count above must change
        // with them.
        out.WriteBits(team ? GAMEMSG_TEAM_CHAT_LINE : GAMEMSG_CHAT_LINE, 8);
        out.WriteString(name.Text());
        out.WriteString(text.Text());
        out.WriteString("");
        if (networkSystem != nullptr) networkSystem->ClientSendReliableMessage(out);
        // The client stops here and does not show the line itself, so it is not passed through
        // ProcessChatMessage on this side.
        return;
    }
    gameLocal.multiplayerGame.ProcessChatMessage(dedicated ? -1 : gameLocal.localClientNum, team, name.Text(),
                                                 text.Text(), nullptr);
}

void Say_f(const hxCmdArgs& args) { SayWorker(args, false); }
void SayTeam_f(const hxCmdArgs& args) { SayWorker(args, true); }

void AddChatLine_f(const hxCmdArgs& args) { gameLocal.multiplayerGame.PrintChatLine(args.Argv(1)); }

void ServerForceReady_f(const hxCmdArgs&) { gameLocal.multiplayerGame.ServerForceReady(); }

void CheckTeamBalance_f(const hxCmdArgs& args) { gameLocal.multiplayerGame.CheckTeamBalance(args); }

void GameKick_f(const hxCmdArgs& args) {
    if (!gameLocal.isMultiplayer) {
        gameLocal.Printf("kick can only be used in a multiplayer game\n");
        return;
    }
    if (gameLocal.isClient) {
        gameLocal.Printf("You have no such power. This is a server command\n");
        return;
    }
    const hxPlayer* player = gameLocal.GetClientByCmdArgs(args);
    if (player == nullptr) {
        gameLocal.Printf("usage: kick <client nickname> or kick <client index>\n");
        return;
    }
    // The number is taken before the kick, since the player may no longer exist once the command
    // has run.
    const int client = ClientNumberOf(player);
    // Announced first, while the client is still connected and its name can still be read from the
    // user info.
    AnnounceClient("kicking out client", client);
    // The name typed has been resolved to a number by now, so the engine's own kick command gets a
    // number it can use directly. It runs at once and does not wait in the command buffer.
    cmdSystem->BufferCommandText(CMDMODE_NOW, FormatTemp("kick %d\n", client));
}

void ShuffleTeams_f(const hxCmdArgs&) {
    if (gameLocal.isMultiplayer && gameLocal.isServer) gameLocal.multiplayerGame.ShuffleTeams();
}

void KillMessage_f(const hxCmdArgs&) {
    hxPlayer* player = gameLocal.GetLocalPlayer();
    if (player == nullptr || !gameLocal.CheatsAllowed(false) || gameLocal.isClient) return;
    gameLocal.multiplayerGame.SendKillLine(player, player, 2, false);
}

void SetInstance_f(const hxCmdArgs& args) {
    if (!gameLocal.isServer) {
        gameLocal.Warning("Cmd_SetInstance_f(): setInstance can only be run on a server");
        return;
    }
    if (args.Argc() < 3) {
        common->Printf("usage: setInstance <client> <instance id>\n");
        return;
    }
    const int client = std::atoi(args.Argv(1));
    const int instance = std::atoi(args.Argv(2));
    // The range is tested before the number is used as an index. Text that is no number reads as 0
    // and so means client 0. The type test below then makes the cast to hxPlayer valid.
    hxEntity* entity = client >= 0 && client < MAX_CLIENTS ? gameLocal.entities[client] : nullptr;
    if (entity == nullptr || !entity->IsType(hxPlayer::Type)) {
        gameLocal.Warning("Cmd_SetInstance_f(): Invalid clientnum %d", client);
        return;
    }
    // Instances are numbered 0-7; another number would make one that cannot be sent.
    if (instance < 0 || instance >= MAX_INSTANCE_IDS) {
        gameLocal.Warning("Cmd_SetInstance_f(): Invalid instance %d", instance);
        return;
    }
    const char* name = gameLocal.userInfo[client].GetString("ui_name", "unknown");
    gameLocal.Printf("Cmd_SetInstance_f(): Switching %d: %s to instance %d\n", client, name, instance);
    static_cast<hxPlayer*>(entity)->JoinInstance(instance);
}

void ListInstances_f(const hxCmdArgs&) {
    if (!gameLocal.isServer) {
        gameLocal.Warning("Cmd_ListInstances_f(): listInstances can only be run on a server");
        return;
    }
    for (int i = 0; i < gameLocal.NumInstances(); i++) {
        gameLocal.Printf("Instance %d:\n", i);
        for (int client = 0; client < MAX_CLIENTS; client++) {
            const hxEntity* entity = gameLocal.entities[client];
            // Player entities lie in the first MAX_CLIENTS slots, so these are searched again for
            // each instance. An instance without players prints just its heading.
            if (entity == nullptr || !entity->IsType(hxPlayer::Type) || entity->CurrentInstance() != i) continue;
            gameLocal.Printf("\t%d: %s\n", client, UserName(client));
        }
    }
}

void BuyMenu_f(const hxCmdArgs&) {
    hxPlayer* local = gameLocal.GetLocalPlayer();
    // Outside a place or game type where buying is possible the command does nothing and prints
    // nothing.
    if (local != nullptr && local->CanBuy()) gameLocal.multiplayerGame.OpenBuyMenu();
}

void Buy_f(const hxCmdArgs& args) {
    hxPlayer* player = gameLocal.GetLocalPlayer();
    if (player == nullptr) {
        common->Printf("ERROR: Cmd_BuyItem_f() failed, since GetLocalPlayer() was NULL.\n");
        return;
    }
    player->BuyItemByName(args.Argc() > 1 ? args.Argv(1) : "");
}

void AddIcon_f(const hxCmdArgs& args) {
    const int client = std::atoi(args.Argv(1));
    if (args.Argc() < 2 || client < 0 || client >= MAX_CLIENTS) {
        common->Printf("usage: addIcon <client>\n");
        return;
    }
    iconManagerLocal.AddIcon(client, "textures/mp/awards/capture");
}

void TestId_f(const hxCmdArgs& args) {
    if (args.Argc() == 1) {
        common->Printf("usage: testid <string id>\n");
        return;
    }
    hxStr id;
    // The arguments are joined without blanks, so an id that the console split into parts is put
    // together again. A bare number gets the prefix: 107018 is looked up as "#str_107018".
    for (int i = 1; i < args.Argc(); i++) id.AppendText(args.Argv(i));
    if (std::strncmp(id.Text(), "#str_", 5) != 0) id = hxStr("#str_") + id;
    // The text came from a language file: its first three "%s" are filled in by hand, never by
    // handing it to a formatter as its format.
    const char* localized = common->GetLocalizedString(id.Text());
    hxStr line;
    int filled = 0;
    for (const char* p = localized; *p != '\0'; p++) {
        if (filled < 3 && p[0] == '%' && p[1] == 's') {
            line.AppendText("<nothing>");
            filled++;
            // Skips the "s"; the loop's own step skips the percent sign. After three replacements
            // a further "%s" is copied as it stands.
            p++;
        } else {
            line.AppendChar(*p);
        }
    }
    gameLocal.multiplayerGame.PrintChatLine(line.Text());
}

// ---------------------------------------------------------------------------------------------
// Script, debug-drawing, tool and memory commands
// ---------------------------------------------------------------------------------------------

void ReloadScript_f(const hxCmdArgs&) {
    // The map goes down before the scripts are loaded again, since its entities and threads use
    // the program that is being replaced. The closing error is what leaves the map.
    gameLocal.ShutdownMap();
    gameLocal.program.Startup("scripts/main.script");
    gameLocal.Error("Exiting map to reload scripts");
}

void Script_f(const hxCmdArgs& args) {
    if (!gameLocal.CheatsAllowed(true)) return;
    char name[64];
    hxStr::snPrintf(name, sizeof(name), "ConsoleFunction_%d", consoleFunctionCount++);
    // The line becomes the body of a function without parameters: "foo()" turns into "void
    // ConsoleFunction_0() {foo();}". The added semicolon lets the user leave out the last one.
    hxStr text = FormatTemp("void %s() {%s;}\n", name, JoinArgs(args, 1).Text());
    if (!gameLocal.program.CompileText("console", text.Text(), true)) return;
    hxScriptFunction* function = gameLocal.program.FindFunction(name);
    if (function == nullptr) return;
    for (hxEntity* entity = gameLocal.spawnedEntities.First(); entity != nullptr;
         entity = entity->spawnNode.NextOwner()) {
        // The names of the entities now spawned are bound to the program before the thread runs,
        // so the typed line can refer to them, including those spawned since the scripts were
        // loaded.
        gameLocal.program.SetEntity(entity->NameText(), entity);
    }
    hxThread* thread = new hxThread(function);
    thread->Execute();
}

void Call_f(const hxCmdArgs& args) {
    if (args.Argc() < 2) {
        gameLocal.Printf("usage: call <retKey> FuncName <parm1> <Parm2>...\n");
        return;
    }
    wzScriptFuncUtility func;
    // A line that cannot be set up as a call ends the command without a further message from here.
    if (!func.InitFromArgs(args)) return;
    hxDict returned;
    func.CallFunc(&returned);
    // The result is printed under the key the user named. A function that returns nothing, or an
    // empty key, prints nothing although the call has been made.
    if (func.ReturnsValue() && func.ResultKey()[0] != '\0') {
        gameLocal.Printf("%s: %s\n", func.ResultKey(), returned.GetString(func.ResultKey()));
    }
}

void DisasmScript_f(const hxCmdArgs&) { gameLocal.program.WriteDisassembly(); }

void GameError_f(const hxCmdArgs&) { gameLocal.Error("game error"); }

void TestSave_f(const hxCmdArgs&) {
    if (fileSystem == nullptr) return;
    hxFile* file = fileSystem->OpenFileWrite("test.sav", "fs_savepath", false);
    if (file == nullptr) {
        gameLocal.Printf("Couldn't write test.sav\n");
        return;
    }
    gameLocal.WriteSaveGame(file);
    // Where it went: the save path's game folder, which the player has to find.
    const hxStr where(file->GetFullPath());
    fileSystem->CloseFile(file);
    gameLocal.Printf("Wrote %s\n", where.Text());
}

void ListCollisionModels_f(const hxCmdArgs&) {
    if (!gameLocal.CheatsAllowed(true)) return;
    if (collisionModelManager != nullptr) collisionModelManager->ListModels();
}

void CollisionModelInfo_f(const hxCmdArgs& args) {
    if (!gameLocal.CheatsAllowed(true)) return;
    if (args.Argc() < 2) {
        gameLocal.Printf("usage: collisionModelInfo <modelNum>\n"
                         "use 'all' instead of the model number for accumulated info\n");
        return;
    }
    if (collisionModelManager == nullptr) return;
    if (hxStr::CompareNoCase(args.Argv(1), "all") == 0) {
        // The number -1 asks for the totals. Other text is read as a number, so text that is none
        // asks for model 0.
        collisionModelManager->ModelInfo(-1);
    } else {
        collisionModelManager->ModelInfo(std::atoi(args.Argv(1)));
    }
}

// The tools run on a dedicated server, or where the gate without a living player passes.
bool ToolAllowed() { return gameLocal.GetLocalPlayer() == nullptr || gameLocal.CheatsAllowed(false); }

// The declarations of "def/<argument>" (".def" added without an extension); none exports all.
void ExportModelsOf(const hxCmdArgs& args) {
    hxModelExport exporter;
    if (args.Argc() < 2) {
        hxModelExport::ExportAllModels();
        return;
    }
    hxStr path = "def/";
    path.AppendText(args.Argv(1));
    hxStr extension;
    // The extension is added just when the argument has none: "marine" gives "def/marine.def", and
    // "marine.def" stays as typed.
    path.ExtensionOf(extension);
    if (extension.Length() == 0) path.AppendText(".def");
    exporter.ExportDefFile(path.Text());
}

void ExportModels_f(const hxCmdArgs& args) {
    if (ToolAllowed()) ExportModelsOf(args);
}

void ReexportModels_f(const hxCmdArgs& args) {
    if (!ToolAllowed()) return;
    // The switch is shared by the exporter as a whole, so it has to be turned off again after the
    // run. Left on, a later exportmodels would export in the same forced way.
    hxModelExport::SetReexport(true);
    ExportModelsOf(args);
    hxModelExport::SetReexport(false);
}

void ReloadAnims_f(const hxCmdArgs&) {
    if (!ToolAllowed() || fileSystem == nullptr) return;
    // File loading is opened just for the reload and closed again after it. Closing it matters
    // even though the command is finished, as the setting belongs to the file system and not to
    // this call.
    fileSystem->SetLoadingAllowed(true);
    animationLib.ReloadAll();
    fileSystem->SetLoadingAllowed(false);
}

void ListAnims_f(const hxCmdArgs& args) {
    // Without an argument the command reports the loaded animations and the memory of the
    // animators in use. With an entity definition it lists that definition's animations and their
    // files.
    if (args.Argc() < 2) {
        animationLib.ListClips();
        int bytes = 0;
        int animators = 0;
        for (hxEntity* entity = gameLocal.spawnedEntities.First(); entity != nullptr;
             entity = entity->spawnNode.NextOwner()) {
            const hxAnimator* animator = entity->AnimatorConst();
            if (animator == nullptr) continue;
            bytes += animator->AllocatedBytes();
            animators++;
        }
        gameLocal.Printf("%d memory used in %d entity animators\n", bytes, animators);
        return;
    }
    const hxDict* def = gameLocal.FindEntityDefDict(args.Argv(1), false);
    if (def == nullptr) {
        gameLocal.Printf("Entitydef '%s' not found\n", args.Argv(1));
        return;
    }
    hxAnimator animator;
    animator.BindModelDef(def->GetString("model"));
    gameLocal.Printf("----------------\n");
    // The listing is also appended to a text file, so repeated calls add to what is there. If the
    // file cannot be opened, the console output still appears.
    hxFile* file = fileSystem != nullptr ? fileSystem->OpenFileAppend("animations.txt", false, "fs_basepath") : nullptr;
    const int count = animator.AnimSlotCount();
    // Slots are counted from 0 and clips with an empty file name are skipped. The number printed
    // at the end is the number of slots, so it can be higher than that of the animations listed.
    for (int anim = 0; anim < count; anim++) {
        for (int part = 0; part < animator.AnimClipCount(anim); part++) {
            const char* partName = animator.AnimClipFileName(anim, part);
            if (partName[0] == '\0') continue;
            gameLocal.Printf("%s\t%s\n", animator.AnimFullName(anim), partName);
            if (file != nullptr) file->Printf("%s\t%s\n", animator.AnimFullName(anim), partName);
        }
    }
    gameLocal.Printf("%d anims\n", count);
    if (file != nullptr) fileSystem->CloseFile(file);
    // The animator is local to this command and belongs to no entity, so its data is released
    // here.
    animator.ReleaseData();
}

void AASStats_f(const hxCmdArgs&) {
    if (!gameLocal.CheatsAllowed(true)) return;
    // The cvar chooses which navigation data is reported; without a cvar system it is number 0.
    const int index = cvarSystem != nullptr ? cvarSystem->GetCVarInteger("aas_test") : 0;
    const hxAAS* aas = gameLocal.GetAAS(index);
    if (aas == nullptr) {
        gameLocal.Printf("No aas #%d loaded\n", index);
        return;
    }
    aas->PrintStats();
}

void ListEntityStats_f(const hxCmdArgs& args) { gameLocal.ListEntityStats(args); }

void AddDebugLine_f(const hxCmdArgs& args) {
    if (!gameLocal.CheatsAllowed(true)) return;
    if (args.Argc() < 7) {
        gameLocal.Printf("usage: addline <x y z> <x y z> <color>\n");
        return;
    }
    // Takes the first free entry, so a line added after a removal can appear in the middle of the
    // list. With no free entry nothing is replaced and the message at the end is printed.
    for (hxDebugLine& line : debugLines) {
        if (line.used) continue;
        line.used = true;
        // Both addline and addarrow are registered with this handler; the command word decides
        // which kind is drawn.
        line.arrow = hxStr::Compare(args.Argv(0), "addarrow") == 0;
        line.blink = false;
        line.start = hxVec3(static_cast<float>(std::atof(args.Argv(1))), static_cast<float>(std::atof(args.Argv(2))),
                            static_cast<float>(std::atof(args.Argv(3))));
        line.end = hxVec3(static_cast<float>(std::atof(args.Argv(4))), static_cast<float>(std::atof(args.Argv(5))),
                          static_cast<float>(std::atof(args.Argv(6))));
        const double color = std::atof(args.Argv(7));
        // A number outside the range of int must not be converted directly, as the result would be
        // undefined. It is read as a double, which holds both limits exactly, and then held to
        // them: 3000000000 becomes 2147483647.
        line.color = color >= 2147483647.0 ? 2147483647 : color <= -2147483648.0 ? INT32_MIN : static_cast<int>(color);
        return;
    }
    gameLocal.Printf("no free debug lines\n");
}

// The used entry reached after skipping that many used ones, or null.
hxDebugLine* UsedLine(int number) {
    for (hxDebugLine& line : debugLines) {
        if (!line.used) continue;
        // With entries 0, 3 and 5 in use, number 1 gives entry 3. This is the numbering
        // ListDebugLines_f prints, so removing a line lowers the numbers of those after it. A
        // number too high or below 0 finds none.
        if (number-- == 0) return &line;
    }
    return nullptr;
}

void RemoveDebugLine_f(const hxCmdArgs& args) {
    if (!gameLocal.CheatsAllowed(true)) return;
    if (args.Argc() < 2) {
        gameLocal.Printf("usage: removeline <num>\n");
        return;
    }
    hxDebugLine* line = UsedLine(std::atoi(args.Argv(1)));
    if (line == nullptr) {
        gameLocal.Printf("line not found\n");
        return;
    }
    // Clearing the flag is enough to free the entry: AddDebugLine_f sets the other fields again
    // when it reuses it.
    line->used = false;
}

void BlinkDebugLine_f(const hxCmdArgs& args) {
    if (!gameLocal.CheatsAllowed(true)) return;
    if (args.Argc() < 2) {
        gameLocal.Printf("usage: blinkline <num>\n");
        return;
    }
    hxDebugLine* line = UsedLine(std::atoi(args.Argv(1)));
    if (line == nullptr) {
        gameLocal.Printf("line not found\n");
        return;
    }
    line->blink = !line->blink;
}

void AppendCoordinate(hxStr& text, float value) {
    char number[64];
    hxStr::snPrintf(number, sizeof(number), "%3.2f", value);
    text.AppendText(number);
    // Fills the number up to seven characters to keep the columns in line: "12.50" gets two
    // blanks. A longer number is kept whole and pushes the later columns to the right.
    for (int i = static_cast<int>(std::strlen(number)); i < 7; i++) text.AppendChar(' ');
}

void ListDebugLines_f(const hxCmdArgs&) {
    if (!gameLocal.CheatsAllowed(true)) return;
    gameLocal.Printf("line num: x1     y1     z1     x2     y2     z2     c  b  a\n");
    int number = 0;
    for (const hxDebugLine& line : debugLines) {
        if (!line.used) continue;
        // The number counts used entries from 0, so it can be typed as it stands into removeline
        // and blinkline.
        hxStr text = FormatTemp("line %3d: ", number++);
        for (int i = 0; i < 3; i++) AppendCoordinate(text, line.start[i]);
        for (int i = 0; i < 3; i++) AppendCoordinate(text, line.end[i]);
        text.AppendText(FormatTemp("%d  %d  %d\n", line.color, line.blink ? 1 : 0, line.arrow ? 1 : 0));
        gameLocal.Printf("%s", text.Text());
    }
    if (number == 0) gameLocal.Printf("no debug lines\n");
}

void FadeSound_f(const hxCmdArgs& args) {
    if (args.Argc() < 2 || soundSystem == nullptr) return;
    const float decibels = static_cast<float>(std::atof(args.Argv(1)));
    const float seconds = static_cast<float>(std::atof(args.Argv(2)));
    // The user types by how much to lower the sound, so the sign is turned: 20 is passed on as -20
    // decibels, to be reached over the given seconds.
    soundSystem->FadeSoundClasses(1, 3, -decibels, seconds);
}

// ---------------------------------------------------------------------------------------------
// The list
// ---------------------------------------------------------------------------------------------

const hxGameCommand gameCommands[] = {
    {"game_memory", hxClass::DisplayInfoCommand, GAME, "displays game class info", nullptr},
    {"listClasses", hxClass::ListClassesCommand, GAME, "lists game classes", nullptr},
    {"listThreads", hxThread::ListThreadsCommand, CHEAT, "lists script threads", nullptr},
    {"listEntities", ListEntities_f, CHEAT, "lists game entities", nullptr},
    {"listClientEntities", ListClientEntities_f, CHEAT, "lists client entities", nullptr},
    {"listActiveEntities", ListActiveEntities_f, CHEAT, "lists active game entities", nullptr},
    {"listMonsters", AI_ListMonsters_f, CHEAT, "lists monsters", nullptr},
    {"listSpawnArgs", ListSpawnArgs_f, CHEAT, "list the spawn args of an entity", hxGameLocal::EntityNameCompletion},
    {"listMaps", hxMultiplayerGame::ListMaps_f, GAME, "list the available maps", nullptr},
    {"say", Say_f, GAME, "text chat", nullptr},
    {"sayTeam", SayTeam_f, GAME, "team text chat", nullptr},
    {"addChatLine", AddChatLine_f, GAME, "internal use - core to game chat lines", nullptr},
    {"gameKick", GameKick_f, GAME, "same as kick, but recognizes player names", nullptr},
    {"give", Give_f, CHEAT, "gives one or more items", nullptr},
    {"centerview", CenterView_f, GAME, "centers the view", nullptr},
    {"god", God_f, CHEAT, "enables god mode", nullptr},
    {"undying", Undying_f, CHEAT, "enables undying mode (take damage down to 1 health, but do not die)", nullptr},
    {"notarget", Notarget_f, CHEAT, "disables the player as a target", nullptr},
    {"noclip", Noclip_f, CHEAT, "disables collision detection for the player", nullptr},
    {"kill", Kill_f, GAME, "kills the player", nullptr},
    {"where", Where_f, CHEAT, "prints the current view position", nullptr},
    {"getviewpos", Where_f, CHEAT, "prints the current view position", nullptr},
    {"setviewpos", SetViewPos_f, CHEAT, "sets the current view position", nullptr},
    {"teleport", Teleport_f, CHEAT, "teleports the player to an entity location", hxGameLocal::EntityNameCompletion},
    {"trigger", Trigger_f, CHEAT, "triggers an entity", hxGameLocal::EntityNameCompletion},
    {"spawn", Spawn_f, CHEAT, "spawns a game entity", CompleteEntityDef},
    {"damage", Damage_f, CHEAT, "apply damage to an entity", hxGameLocal::EntityNameCompletion},
    {"remove", Remove_f, CHEAT, "removes an entity", hxGameLocal::EntityNameCompletion},
    {"killMonsters", KillMonsters_f, CHEAT, "removes all monsters", nullptr},
    {"killMoveables", KillMoveables_f, CHEAT, "removes all moveables", nullptr},
    {"killRagdolls", KillRagdolls_f, CHEAT, "removes all ragdolls", nullptr},
    {"addline", AddDebugLine_f, CHEAT, "adds a debug line", nullptr},
    {"addarrow", AddDebugLine_f, CHEAT, "adds a debug arrow", nullptr},
    {"removeline", RemoveDebugLine_f, CHEAT, "removes a debug line", nullptr},
    {"blinkline", BlinkDebugLine_f, CHEAT, "blinks a debug line", nullptr},
    {"listLines", ListDebugLines_f, CHEAT, "lists all debug lines", nullptr},
    {"playerModel", PlayerModel_f, CHEAT, "sets the given model on the player", CompleteModelDef},
    {"flashlight", Flashlight_f, CHEAT, "toggle actor's flashlight", CompleteAIName},
    {"shuffleTeams", ShuffleTeams_f, GAME, "shuffle teams", nullptr},
    {"testLight", TestLight_f, CHEAT, "tests a light", nullptr},
    {"testPointLight", TestPointLight_f, CHEAT, "tests a point light", nullptr},
    {"popLight", PopLight_f, CHEAT, "removes the last created light", nullptr},
    {"testDeath", TestDeath_f, CHEAT, "tests death", nullptr},
    {"testSave", TestSave_f, CHEAT, "writes out a test savegame", nullptr},
    {"testModel", TestModel_f, CHEAT, "tests a model", CompleteTestModel},
    {"testSkin", TestSkin_f, CHEAT, "tests a skin on an existing testModel", CompleteSkin},
    {"testShaderParm", TestShaderParm_f, CHEAT, "sets a shaderParm on an existing testModel", nullptr},
    {"keepTestModel", KeepTestModel_f, CHEAT, "keeps the last test model in the game", nullptr},
    {"testAnim", TestAnim_f, CHEAT, "tests an animation", CompleteTestAnim},
    {"testParticleStopTime", TestParticleStopTime_f, CHEAT, "tests particle stop time on a test model", nullptr},
    {"nextAnim", NextAnim_f, CHEAT, "shows next animation on test model", nullptr},
    {"prevAnim", PrevAnim_f, CHEAT, "shows previous animation on test model", nullptr},
    {"nextFrame", NextFrame_f, CHEAT, "shows next animation frame on test model", nullptr},
    {"prevFrame", PrevFrame_f, CHEAT, "shows previous animation frame on test model", nullptr},
    {"testBlend", TestBlend_f, CHEAT, "tests animation blending", nullptr},
    {"reloadScript", ReloadScript_f, CHEAT, "reloads scripts", nullptr},
    {"script", Script_f, CHEAT, "executes a line of script", nullptr},
    {"listCollisionModels", ListCollisionModels_f, GAME, "lists collision models", nullptr},
    {"collisionModelInfo", CollisionModelInfo_f, GAME, "shows collision model info", nullptr},
    {"reexportmodels", ReexportModels_f, CHEAT, "reexports models", CompleteDefFileName},
    {"reloadanims", ReloadAnims_f, CHEAT, "reloads animations", nullptr},
    {"listAnims", ListAnims_f, GAME, "lists all animations", nullptr},
    {"aasStats", AASStats_f, GAME, "shows AAS stats", nullptr},
    {"testDamage", TestDamage_f, CHEAT, "tests a damage def", CompleteEntityDef},
    {"weaponSplat", WeaponSplat_f, CHEAT, "projects a blood splat on the player weapon", nullptr},
    {"saveSelected", SaveSelected_f, CHEAT, "saves the selected entity to the .map file", nullptr},
    {"deleteSelected", DeleteSelected_f, CHEAT, "deletes selected entity", nullptr},
    {"saveMoveables", SaveMoveables_f, CHEAT, "save all moveables to the .map file", nullptr},
    {"saveRagdolls", SaveRagdolls_f, CHEAT, "save all ragdoll poses to the .map file", nullptr},
    {"bindRagdoll", BindRagdoll_f, CHEAT, "binds ragdoll at the current drag position", nullptr},
    {"unbindRagdoll", UnbindRagdoll_f, CHEAT, "unbinds the selected ragdoll", nullptr},
    {"saveLights", SaveLights_f, CHEAT, "saves all lights to the .map file", nullptr},
    {"saveParticles", SaveParticles_f, CHEAT, "saves all lights to the .map file", nullptr},
    {"clearLights", ClearLights_f, CHEAT, "clears all lights", nullptr},
    {"gameError", GameError_f, CHEAT, "causes a game error", nullptr},
    {"listEntityStats", ListEntityStats_f, CHEAT, "lists global entity stats", nullptr},
    {"evaluateMPPerformance", EvaluateMPPerformance_f, CHEAT, "spawns serveral player models", CompleteEntityDef},
    {"listMapEntities", hxGameLocal::ListMapEntities_f, CHEAT, "lists map entity numbers", nullptr},
    {"listSpawnIds", ListSpawnIds_f, CHEAT, "lists map entity numbers", nullptr},
    {"disasmScript", DisasmScript_f, CHEAT, "disassembles script", nullptr},
    {"exportmodels", ExportModels_f, CHEAT, "exports models", CompleteDefFileName},
    {"clientMessageMode", hxMultiplayerGame::ClientMessageMode_f, GAME, "ingame gui message mode", nullptr},
    {"clientDropWeapon", hxMultiplayerGame::ClientDropWeapon_f, GAME, "drops the weapon in hand", nullptr},
    {"clientVote", hxMultiplayerGame::ClientVote_f, GAME, "cast your vote: clientVote yes | no", nullptr},
    {"clientCallVote", hxMultiplayerGame::ClientCallVote_f, GAME, "call a vote: clientCallVote si_.. proposed_value", nullptr},
    {"clientVoiceChat", hxMultiplayerGame::ClientVoiceChat_f, GAME, "voice chats: clientVoiceChat <sound shader>", nullptr},
    {"clientVoiceChatTeam", hxMultiplayerGame::ClientVoiceChatTeam_f, GAME, "team voice chats: clientVoiceChat <sound shader>", nullptr},
    {"forceTeamChange", hxMultiplayerGame::ForceTeamChange_f, GAME, "force team change: forceTeamChange <id>", nullptr},
    {"removeClientFromBanList", hxMultiplayerGame::RemoveClientFromBanList_f, GAME,
     "removes a client id from the ban list: removeClientFromBanList <client number or GUID>", nullptr},
    {"clientvoicemute", hxMultiplayerGame::ClientVoiceMute_f, GAME, "mute the specified player's incoming voicechat", nullptr},
    {"clientvoiceunmute", hxMultiplayerGame::ClientVoiceMute_f, GAME, "unmute the specified player's incoming voicechat", nullptr},
    {"verifyServerSettings", hxGameLocal::VerifyServerSettings_f, GAME, "verifies the game type can be played on the map",
     nullptr},
    {"serverMapRestart", hxGameLocal::MapRestart_f, GAME, "restart the current game", nullptr},
    {"serverForceReady", ServerForceReady_f, GAME, "force all players ready", nullptr},
    {"serverNextMap", hxGameLocal::NextMap_f, GAME, "change to the next map", nullptr},
    {"CheckTeamBalance", CheckTeamBalance_f, GAME,
     "helper for team switching in the guis - <team to switch to> <named event for yes> <named event for no> "
     "<named event for same team>",
     nullptr},
    {"nextGUI", NextGUI_f, CHEAT, "teleport the player to the next func_static with a gui", nullptr},
    {"testid", TestId_f, CHEAT, "output the string for the specified id.", nullptr},
    {"killVehicles", KillVehicles_f, CHEAT, "kills all vehicles", nullptr},
    {"killMessage", KillMessage_f, CHEAT, "prints a fake death message", nullptr},
    {"apState", APState_f, CHEAT, "prints AP state", nullptr},
    {"jump", Jump_f, CHEAT, "jumps to a specific debug jump point", nullptr},
    {"nextjumppoint", NextJumpPoint_f, CHEAT, "jumps to the next debug jump point ", nullptr},
    {"prevjumppoint", PrevJumpPoint_f, CHEAT, "jumps to the previous debug jump point", nullptr},
    {"extract_tactical", ExtractTactical_f, GAME, "pulls tactical information for the current position.", nullptr},
    {"call", Call_f, CHEAT, "calls script function and prints out return val", nullptr},
    {"setPlayerGravity", SetPlayerGravity_f, CHEAT, "sets players local gravity", nullptr},
    {"ai_debugFilter", AIDebugFilter_f, GAME,
     "ai_debugMove and ai_debugTactical only work on the specified entity (if none, does one you're looking at)",
     CompleteAIName},
    {"setInstance", SetInstance_f, GAME, "sets a player's world instance", nullptr},
    {"addIcon", AddIcon_f, CHEAT, "adds a test icon", nullptr},
    {"listInstances", ListInstances_f, GAME, "lists instances", nullptr},
    {"emote", Emote_f, GAME, "plays an emote", nullptr},
    {"checkSave", [](const hxCmdArgs&) { gameLocal.CheckSave(); }, GAME, "tests save system", nullptr},
    {"fadeSound", FadeSound_f, CHEAT, "fades all sound by X decibles over Y seconds", nullptr},
    {"setPMCVars", SetPMCVars_f, GAME, "Resets player movement cvars", nullptr},
    {"testClientModel", TestClientModel_f, GAME, "", nullptr},
    {"buyMenu", BuyMenu_f, GAME, "Toggle buy menu (if in a buy zone and the game type supports it)", nullptr},
    {"buy", Buy_f, GAME, "Buy an item (if in a buy zone and the game type supports it)", nullptr},
};

}  // namespace

// The number is worked out from the table itself, so a new entry needs no second change here.
int NumGameCommands() { return static_cast<int>(sizeof(gameCommands) / sizeof(gameCommands[0])); }
// The index is not checked; it must lie from 0 to NumGameCommands() - 1.
const hxGameCommand& GameCommandAt(int index) { return gameCommands[index]; }

// Gives out the pool itself, not a copy. It has MAX_DEBUG_LINES entries, and a reader must skip
// those whose used flag is not set.
hxDebugLine* DebugLines() { return debugLines; }
// Shows the number the next console script will get, without using it up.
int NextConsoleFunctionNumber() { return consoleFunctionCount; }

// Works down a chain of names. A single name returns at its first match, while "all" runs through
// health, weapons, ammo and armor in turn and then stops. The order of the blocks therefore
// decides what "all" includes and which test sees a name first.
void GiveItemsToPlayer(hxPlayer* player, const char* name, const char* value) {
    if (player == nullptr || name == nullptr) return;
    if (value == nullptr) value = "";
    const bool giveAll = hxStr::CompareNoCase(name, "all") == 0;
    if (giveAll || std::strncmp(name, "weapon", 6) == 0) {
        hxEntity* world = gameLocal.world;
        if (world != nullptr && world->spawnArgs.GetInt("no_Weapons", "0") != 0) {
            // A world that forbids weapons has the ban lifted before weapons are given. This
            // happens for "all" and for names that begin with "weapon", so for "weapons" as well
            // as for a single one.
            world->spawnArgs.Set("no_Weapons", "0");
            const hxEventDef* select = hxEventDef::FindEvent("selectWeapon");
            for (int i = 0; select != nullptr && i < gameLocal.numClients && i < MAX_CLIENTS; i++) {
                hxEntity* client = gameLocal.entities[i];
                if (client == nullptr) continue;
                const hxStr weapon = client->spawnArgs.GetString("def_weapon1", "");
                // The clients select their first weapon half a second later, after the rest of
                // this function has given out the weapons.
                client->PostEventAfterSec(select, 0.5f, weapon.Text());
            }
        }
    }
    // Full item names are handed to GiveItemByName. "weapons" does not match here, since its
    // seventh character is no underscore, and goes on to the block below.
    if (std::strncmp(name, "weapon_", 7) == 0 || std::strncmp(name, "item_", 5) == 0 ||
        std::strncmp(name, "ammo_", 5) == 0 || hxStr::CompareNoCase(name, "ammorefill") == 0) {
        player->GiveItemByName(name);
        return;
    }
    hxInventory& inventory = player->inventory;
    if (giveAll || hxStr::CompareNoCase(name, "health") == 0) {
        player->health = inventory.maxHealth;
        // A player in a vehicle has the vehicle's health raised as well, since that is what takes
        // part in the fight while the player sits inside.
        if (player->vehicleSeat.IsInVehicle()) player->vehicleSeat.GiveToVehicle("health", "9999");
        if (!giveAll) return;
    }
    if (giveAll || hxStr::CompareNoCase(name, "weapons") == 0) {
        // Sets the sixteen lowest bits, one for each weapon. CacheWeapons comes after it so that
        // it works from the new set.
        inventory.weapons = 0xFFFF;
        player->CacheWeapons();
        if (!giveAll) return;
    }
    if (giveAll || hxStr::CompareNoCase(name, "ammo") == 0) {
        for (int type = 0; type < MAX_AMMO; type++) {
            const char* ammoName = wzWeapon::AmmoNameForType(type);
            // Each type is set to the maximum the player's spawn arguments allow, not added to. A
            // type without a name has no maximum to look up and is set to 0.
            inventory.ammo[type] = ammoName != nullptr ? hxInventory::MaxAmmo(player->spawnArgs, ammoName) : 0;
        }
        if (!giveAll) return;
    }
    if (giveAll || hxStr::CompareNoCase(name, "armor") == 0) {
        inventory.armor = inventory.maxArmor;
        if (!giveAll) return;
    }
    // Timed ones last 30 s; the rest have no end.
    struct PowerupName {
        const char* name;
        int kind;
        // Duration in milliseconds, with -1 for a powerup that does not run out.
        int time;
    };
    static const PowerupName powerups[] = {
        {"quad", POWERUP_KIND_QUAD, 30 * 1000},      {"invis", POWERUP_KIND_INVISIBILITY, 30 * 1000},
        {"regen", POWERUP_KIND_REGENERATION, 30 * 1000}, {"haste", POWERUP_KIND_HASTE, 30 * 1000},
        {"ammoregen", POWERUP_KIND_AMMO_REGEN, -1},   {"scout", POWERUP_KIND_SCOUT, -1},
        {"doubler", POWERUP_KIND_DOUBLER, -1},       {"guard", POWERUP_KIND_GUARD, -1},
    };
    // "all" equals none of these names, so giving everything does not include powerups.
    for (const PowerupName& powerup : powerups) {
        if (hxStr::CompareNoCase(name, powerup.name) == 0) {
            player->GrantPowerup(powerup.kind, powerup.time);
            return;
        }
    }
    // This test must stay above the one for the prefix: "wpmod_all" begins with "wpmod_" too and
    // would otherwise be taken for the name of a single modification.
    if (hxStr::CompareNoCase(name, "wpmod_all") == 0) {
        player->GiveWeaponModsToCurrent(-1);
        return;
    }
    if (std::strncmp(name, "wpmod_", 6) == 0) {
        player->GiveWeaponMod(name);
        return;
    }
    if (std::strncmp(name, "vornakmod_", 10) == 0) {
        player->Give(name, "");
        return;
    }
    // By now "all" has been served. Going on would ask the player for an item of that name and
    // could report it as unknown.
    if (giveAll) return;
    if (!player->Give(name, value)) gameLocal.Printf("unknown item\n");
}

void KillEntities(const hxCmdArgs& args, const hxClassType* type) {
    if (type == nullptr) return;
    hxList<hxStr> keep;
    keep.SetGranularity(16);
    // Arguments from 1 on are the names of entities to spare. They are compared whole, so a
    // wildcard has no effect here.
    for (int i = 1; i < args.Argc(); i++) keep.Append(hxStr(args.Argv(i)));
    for (hxEntity* entity = gameLocal.spawnedEntities.First(); entity != nullptr;
         entity = entity->spawnNode.NextOwner()) {
        if (!entity->IsType(*type)) continue;
        bool kept = false;
        for (int i = 0; i < keep.Num(); i++) {
            if (hxStr::Compare(keep[i].Text(), entity->NameText()) == 0) kept = true;
        }
        // Removal is posted as an event and not done by a delete, so the entity is still in the
        // list when the loop asks it for its successor.
        if (!kept) entity->PostEventAfterMs(&EV_Remove, 0);
    }
}

void hxGameLocal::InitConsoleCommands() {
    // Registers the table above, one console command for each entry. The command system must exist
    // by then; without it the game simply has no console commands.
    if (cmdSystem == nullptr) return;
    for (const hxGameCommand& command : gameCommands) {
        cmdSystem->AddCommand(command.name, command.function, command.flags, command.help, command.completion);
    }
}

void hxGameLocal::ShutdownConsoleCommands() {
    // Commands are removed by flag and not by name, so this also takes those with the game bit
    // that were registered elsewhere.
    if (cmdSystem != nullptr) cmdSystem->RemoveFlaggedCommands(CMDFLAG_GAME);
}
