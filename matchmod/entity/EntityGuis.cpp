// The commands a GUI's text gives when a player uses it: activating entities, running script
// functions, playing sounds, setting keys and shader parms, printing and closing. The text comes
// from GUI files, which a pak or a download can bring: it only ever names entities of the map
// and functions of the map's program, and no part of it reaches the console.
#include "matchmod/entity/Entity.h"

#include "baselib/text/Lexer.h"
#include "baselib/text/Token.h"
#include "framework/Common.h"
#include "framework/decl/DeclManager.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/script/Program.h"
#include "matchmod/script/ScriptFuncUtility.h"

#include <cstring>

namespace {

// The command ends at ";" or at the end of the text.
bool NextArgument(hxLexer& lex, hxToken& token) {
    if (!lex.ReadToken(&token)) return false;
    if (token == ";") {
        lex.unreadToken(&token);
        return false;
    }
    return true;
}

}  // namespace

bool hxEntity::HandleGuiCommands(hxEntity* guiEntity, const char* commands) {
    if (guiEntity == nullptr || commands == nullptr || commands[0] == '\0') return false;
    hxLexer lex(LEXF_SUPPRESS_WARNINGS | LEXF_ERRORS_AS_WARNINGS);
    lex.LoadMemory(commands, static_cast<int32_t>(std::strlen(commands)), "guiCommands");
    bool close = false;
    hxToken token;
    while (lex.ReadToken(&token)) {
        if (token == ";") continue;

        if (token.CompareNoCase("activate") == 0) {
            hxToken target;
            if (NextArgument(lex, target)) {
                if (hxEntity* named = gameLocal.FindEntity(target.Text())) {
                    named->RaiseSignal(SIG_TRIGGER);
                    named->PostEventAfterMs(&EV_Activate, 0, this);
                }
            } else {
                guiEntity->FireTargets(this);
            }
            guiEntity->renderEntity.shaderParms[7] = 1.0f;
            continue;
        }

        if (token.CompareNoCase("runScript") == 0) {
            hxToken part;
            if (!NextArgument(lex, part)) continue;
            hxStr function = part;
            bool plainName = part.type == TOKEN_NAME;
            while (lex.TryString("::")) {
                if (!lex.ReadToken(&part) || part == ";") {
                    gameLocal.Error("Expecting function name following '::' in gui for entity '%s'", guiEntity->NameText());
                    return close;
                }
                plainName = plainName && part.type == TOKEN_NAME;
                function.AppendText("::");
                function.AppendText(part.Text());
            }
            // Only a plain name of a function the map's program has: a quoted text could carry
            // the call utility's result key or further words.
            if (!plainName || gameLocal.program.FindFunction(function.Text()) == nullptr) {
                gameLocal.DeveloperPrintf("hxEntity::HandleGuiCommands: no script function '%s'\n", function.Text());
                continue;
            }
            wzScriptFuncUtility call;
            if (call.Init(function.Text()) > 0) {
                call.InsertEntity(guiEntity, 0);
                call.CallFunc(&guiEntity->spawnArgs);
            }
            continue;
        }

        if (token.CompareNoCase("play") == 0) {
            hxToken shader;
            if (NextArgument(lex, shader) && declManager != nullptr) {
                guiEntity->StartSoundShaderOnChannel(declManager->FindSound(shader.Text(), true), 0, 0, false,
                                                     nullptr);
            }
            continue;
        }

        if (token.CompareNoCase("setkeyval") == 0) {
            hxToken entityName;
            hxToken key;
            hxToken value;
            if (!NextArgument(lex, entityName) || !NextArgument(lex, key) || !NextArgument(lex, value)) continue;
            if (hxEntity* named = gameLocal.FindEntity(entityName.Text())) {
                named->spawnArgs.Set(key.Text(), value.Text());
                named->ApplySpawnArgChanges(nullptr);
                named->RefreshVisualsAndSound();
            }
            continue;
        }

        if (token.CompareNoCase("setshaderparm") == 0) {
            const int index = lex.ParseInt();
            const float value = lex.ParseFloat();
            if (index >= 0 && index < MAX_ENTITY_SHADER_PARMS) {
                guiEntity->renderEntity.shaderParms[index] = value;
            } else {
                gameLocal.Warning("shader parm index (%d) out of range", index);
            }
            guiEntity->RefreshVisualsAndSound();
            continue;
        }

        if (token.CompareNoCase("close") == 0) {
            close = true;
            continue;
        }

        if (token.CompareNoCase("print") == 0) {
            hxStr line;
            hxToken word;
            while (NextArgument(lex, word)) line.AppendText(word.Text());
            if (common != nullptr) common->Printf("ent gui 0x%x '%s': %s\n", entityNumber, NameText(), line.Text());
            continue;
        }

        // Words of the user's, the GUI entity's or its targets' own classes.
        lex.unreadToken(&token);
        bool handled = HandleGuiWord(guiEntity, &lex) || guiEntity->HandleGuiWord(guiEntity, &lex);
        for (int i = 0; i < guiEntity->targets.Num() && !handled; i++) {
            if (hxEntity* target = guiEntity->targets[i].GetEntity()) handled = target->HandleGuiWord(guiEntity, &lex);
        }
        if (!handled) {
            lex.ReadToken(&token);
            gameLocal.DeveloperPrintf("hxEntity::HandleGuiCommands: '%s' not handled\n", token.Text());
        }
    }
    return close;
}
