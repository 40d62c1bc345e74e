// View notes: the files of notes taken on a map and the notes GUIs' command words.
#include "framework/SessionLocal.h"

void hxSessionLocal::HandleNoteCommands(const char*) {}
