// The console lines a refused connect prints, shared by the player and the viewer admission: a
// flood of connects could set them off, so each goes through its rate limit.
#pragma once

class hxGameLocal;
class hxPrintLimit;

// An empty password setting: the warning on the console and the line said to every player,
// at most as often as the limit lets them.
void ReportEmptyPasswordSetting(const hxGameLocal& game, hxPrintLimit& limit, const char* warning,
                                const char* sayLine);

// A refused client (a wrong password, a ban): the count held back before it (notShown formats
// it) and the refusal (rejecting formats the GUID and the address), as far as the limit lets them.
void ReportWrongPassword(const hxGameLocal& game, hxPrintLimit& limit, const char* notShown, const char* rejecting,
                         const char* guid, const char* address);
