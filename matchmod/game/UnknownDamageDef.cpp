// The once-per-name warning for damage definitions that do not exist.
#include "matchmod/game/UnknownDamageDef.h"

#include "matchmod/game/GameLocal.h"

#include <cctype>
#include <string>
#include <unordered_set>

void WarnUnknownDamageDef(const char* name) {
    static std::unordered_set<std::string> warned;
    // Declaration names are found without regard to case, so they are told apart the same way.
    std::string key = name != nullptr ? name : "";
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!warned.insert(key).second) return;
    gameLocal.Warning("Unknown damageDef '%s'", name != nullptr ? name : "");
}
