// The game fixture of the script tests: the program, its threads and its pending events cleared
// after each test, the program's globals read by name, and game frames run for waiting threads.
#pragma once

#include "tests/matchmod/game/GameFixture.h"

#include "matchmod/script/Event.h"
#include "matchmod/script/Program.h"
#include "matchmod/script/Thread.h"

#include <fstream>
#include <sstream>
#include <string>

// A file of the project's script corpus, by its name there; empty when it is missing.
inline std::string ReadScriptCorpus(const char* name) {
    std::ifstream in(std::string(ORVAN_SCRIPT_CORPUS) + "/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Game frames with time passing, for waiting threads and pending events.
inline void RunScriptFrames(int count) {
    for (int i = 0; i < count; i++) {
        gameLocal.gameTime += gameLocal.frameMsec;
        hxEvent::ServiceEvents();
    }
}

class ScriptFixture : public GameFixture {
protected:
    void TearDown() override {
        hxThread::Restart();
        hxEvent::ClearEventList();
        program().Clear();
        GameFixture::TearDown();
    }
    static hxProgram& program() { return gameLocal.program; }
    static float Float(const char* name) { return program().LookupDef(nullptr, name, &defNamespace)->ReadFloat(); }
    static std::string String(const char* name) {
        return program().LookupDef(nullptr, name, &defNamespace)->ReadString();
    }
    static void Frames(int count) { RunScriptFrames(count); }
};
