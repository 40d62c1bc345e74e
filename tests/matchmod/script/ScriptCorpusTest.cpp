// The project's script corpus: it compiles with its definitions file, uses every opcode the
// compiler can emit, and its own checks all hold when it runs, objects chaining init and destroy.
#include "tests/matchmod/script/ScriptFixture.h"
#include "tests/matchmod/module/ModuleSymbols.h"

#include "matchmod/entity/Entity.h"
#include "matchmod/script/Event.h"
#include "matchmod/script/Opcodes.h"
#include "matchmod/script/Program.h"
#include "matchmod/script/Thread.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const hxEventDef EV_CorpusHealth("corpusHealth", nullptr, 'f');
const hxEventDef EV_CorpusTake("corpusTake", "dfsvE");
const hxEventDef EV_CorpusName("corpusName", nullptr, 's');

std::string takenByCorpus;

class CorpusEntity : public hxEntity {
    HX_CLASS_PROTOTYPE(CorpusEntity)

public:
    void Event_Health() { hxThread::ReturnFloat(75.0f); }
    void Event_Take(int d, float f, const char* s, const hxVec3* v, hxEntity* e) {
        takenByCorpus = FormatTemp("%d %g %s %g %s", d, static_cast<double>(f), s, static_cast<double>(v->z),
                                   e != nullptr ? e->NameText() : "null");
    }
    void Event_Name() { hxThread::ReturnString(NameText()); }
};

}  // namespace

HX_CLASS_DECLARATION_EVENTS(hxEntity, CorpusEntity)
HX_EVENT(EV_CorpusHealth, CorpusEntity::Event_Health)
HX_EVENT(EV_CorpusTake, CorpusEntity::Event_Take)
HX_EVENT(EV_CorpusName, CorpusEntity::Event_Name)
HX_END_CLASS

namespace {

class ScriptCorpusTest : public ScriptFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        gameLocal.gameTime = 1000;
        gameLocal.frameMsec = 16;
        TestFileSystem().Put("scripts/defs.script", ReadScriptCorpus("defs.script"));
        TestFileSystem().Put("scripts/main.script", ReadScriptCorpus("corpus.script"));
        takenByCorpus.clear();
    }
};

TEST_F(ScriptCorpusTest, UsesEveryOpcodeTheCompilerEmits) {
    try {
        program().Startup("scripts/main.script");
    } catch (const hxException& e) {
        FAIL() << e.GetError();
    }
    ASSERT_GT(program().NumFunctions(), 20);
    std::set<int> used;
    for (int i = 1; i < program().NumStatements(); i++) used.insert(program().StatementAt(i).op);
    // A field value stored through a pointer has no source form: no expression yields a field.
    for (int op = 0; op <= OP_BITOR; op++) {
        if (op == OP_STOREP_FLD) continue;
        EXPECT_TRUE(used.count(op)) << opcodes[op].name;
    }
    EXPECT_FALSE(used.count(OP_BREAK));
    EXPECT_FALSE(used.count(OP_CONTINUE));
}

// Every event of the module's families that a script can name (no angle brackets) and pass
// arguments to (no trace argument) is declared by the definitions file, and no other.
TEST_F(ScriptCorpusTest, ItsDefinitionsDeclareEveryEventAScriptCanDeclare) {
    ASSERT_NO_THROW(program().Startup("scripts/main.script"));
    std::set<const hxEventDef*> declared;
    for (int i = 0; i < program().NumFunctions(); i++) {
        if (program().FunctionAt(i).eventDef != nullptr) declared.insert(program().FunctionAt(i).eventDef);
    }
    std::set<int> numbers;
    int declarable = 0;
    for (int f = 0; f < eventFamilyCount; f++) {
        for (int i = 0; i < eventFamilyOrder[f]->count; i++) {
            const hxEventDef* def = eventFamilyOrder[f]->defs[i];
            if (!numbers.insert(def->GetEventNum()).second) continue;
            // A repeat shares the first definition's number; that one is what a script finds.
            const hxEventDef* found = hxEventDef::FindEvent(def->GetName());
            const bool canDeclare = def->GetName()[0] != '<' && std::strchr(def->GetArgFormat(), 't') == nullptr;
            EXPECT_EQ(declared.count(found) != 0, canDeclare) << def->GetName();
            if (canDeclare) declarable++;
        }
    }
    EXPECT_EQ(numbers.size(), 532u);
    EXPECT_EQ(declarable, 443);
    // The three test events of the corpus besides.
    EXPECT_EQ(declared.size(), 446u);

    // The game's own definitions file declares the same events, without the corpus's.
    std::ifstream in(std::string(ORVAN_SCRIPT_CORPUS) + "/../../../data/zvbase/scripts/defs.script");
    std::stringstream gameDefs;
    gameDefs << in.rdbuf();
    ASSERT_FALSE(gameDefs.str().empty());
    program().Clear();
    TestFileSystem().Put("scripts/defs.script", gameDefs.str());
    TestFileSystem().Put("scripts/main.script", "");
    ASSERT_NO_THROW(program().Startup("scripts/main.script"));
    std::set<const hxEventDef*> gameDeclared;
    for (int i = 0; i < program().NumFunctions(); i++) {
        if (program().FunctionAt(i).eventDef != nullptr) gameDeclared.insert(program().FunctionAt(i).eventDef);
    }
    for (const hxEventDef* def : {&EV_CorpusHealth, &EV_CorpusTake, &EV_CorpusName}) declared.erase(def);
    EXPECT_EQ(gameDeclared, declared);
}

TEST_F(ScriptCorpusTest, ItsChecksHoldWhenItRuns) {
    program().Startup("scripts/main.script");
    CorpusEntity* hero = Spawn<CorpusEntity>({{"name", "hero"}});
    CorpusEntity* other = Spawn<CorpusEntity>({{"name", "other"}});
    ASSERT_NE(hero, nullptr);
    ASSERT_NE(other, nullptr);
    program().SetEntity("hero", hero);
    program().SetEntity("other", other);
    program().SetEntity("missing", nullptr);
    ASSERT_TRUE(hero->scriptObject.SetType("derived"));

    hxThread* init = new hxThread(hero, hero->scriptObject.GetConstructor());
    init->Execute();
    EXPECT_EQ(Float("initCount"), 1.0f);

    hxThread* main = new hxThread(program().FindFunction("main"));
    main->KeepWhenDone();
    main->Execute();
    for (int i = 0; i < 10 && !main->Interpreter().threadDying; i++) {
        gameLocal.gameTime += 16;
        hxEvent::ServiceEvents();
    }
    EXPECT_TRUE(main->Interpreter().threadDying);
    EXPECT_EQ(String("firstFailure"), "");
    EXPECT_EQ(Float("failures"), 0.0f);
    EXPECT_GT(Float("checks"), 100.0f);
    EXPECT_EQ(takenByCorpus, "2 1.5 text 3 other");

    hxThread* destroy = new hxThread(hero, hero->scriptObject.GetDestructor());
    destroy->Execute();
    EXPECT_EQ(Float("destroyCount"), 1.0f);
    delete main;
}

}  // namespace

namespace {

// The value the function gives, worked out in a child process (with its own heap layout); 0 when
// the child failed.
uint32_t InChildProcess(const std::function<uint32_t()>& work) {
    int fds[2];
    if (pipe(fds) != 0) return 0;
    const pid_t child = fork();
    if (child < 0) return 0;
    if (child == 0) {
        close(fds[0]);
        uint32_t value = 0;
        try {
            value = work();
        } catch (...) {
        }
        const ssize_t written = write(fds[1], &value, sizeof(value));
        _exit(written == sizeof(value) ? 0 : 1);
    }
    close(fds[1]);
    uint32_t value = 0;
    if (read(fds[0], &value, sizeof(value)) != static_cast<ssize_t>(sizeof(value))) value = 0;
    close(fds[0]);
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return 0;
    return value;
}

// The statement checksum depends on nothing that lies in memory: another process, with other
// addresses, compiles the corpus to the same value.
TEST_F(ScriptCorpusTest, TheChecksumOfTheCorpusIsTheSameInAnotherProcess) {
    ASSERT_NO_THROW(program().Startup("scripts/main.script"));
    const uint32_t here = program().StatementChecksum();
    EXPECT_EQ(program().StatementChecksum(), here);
    const uint32_t there = InChildProcess([] {
        // A heap laid out differently before the program is built again.
        std::vector<std::unique_ptr<char[]>> filler;
        for (int i = 0; i < 64; i++) filler.emplace_back(new char[static_cast<size_t>(24 + i * 40)]);
        program().Clear();
        program().Startup("scripts/main.script");
        return program().StatementChecksum();
    });
    EXPECT_EQ(there, here);
    EXPECT_NE(here, 0u);
}

// The corpus without the test events, which only this test program defines; lines keep their
// numbers.
std::string WithoutTestEvents(const std::string& text) {
    std::stringstream in(text);
    std::string out;
    for (std::string line; std::getline(in, line);) out += (line.find("corpus") == std::string::npos ? line : "") + "\n";
    return out;
}

// The corpus as the game module in the file compiles it at its start, checksummed by the module's
// own code; 0 when the module did not load or start.
uint32_t ModuleChecksum(const char* module) {
    // The module registers its variables and commands with fresh engine systems.
    cmdSystem->Shutdown();
    cvarSystem->Shutdown();
    cmdSystem->Init();
    cvarSystem->Init();
    hxEntityDefDeclManager decls;
    decls.DefineEntity("aas_types", {{"type", "aas48"}});
    const uintptr_t gameLocalAt = ModuleSymbolOffset(module, "gameLocal");
    const uintptr_t checksumAt = ModuleSymbolOffset(module, "hxProgram::StatementChecksum() const");
    void* handle = dlopen(module, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr || gameLocalAt == 0 || checksumAt == 0) return 0;
    auto getGameAPI = reinterpret_cast<hxGetGameAPIFn>(dlsym(handle, GAME_API_SYMBOL));
    Dl_info info{};
    if (getGameAPI == nullptr || dladdr(reinterpret_cast<void*>(getGameAPI), &info) == 0) return 0;
    const auto base = reinterpret_cast<uintptr_t>(info.dli_fbase);

    hxGameImport import{};
    import.version = GAME_INTERFACE_VERSION;
    import.sys = hxSysInstance();
    import.common = &TestCommon();
    import.cmdSystem = cmdSystem;
    import.cvarSystem = cvarSystem;
    import.fileSystem = &TestFileSystem();
    import.networkSystem = networkSystem;
    import.declManager = &decls;
    hxGame* game = getGameAPI(&import)->game;
    game->Init(nullptr, nullptr, nullptr);
    // The module's program lies where this program's lies within its game object: one class.
    const uintptr_t programOffset =
        reinterpret_cast<uintptr_t>(&gameLocal.program) - reinterpret_cast<uintptr_t>(&gameLocal);
    using ChecksumFn = uint32_t (*)(const void* program);
    const auto checksum = reinterpret_cast<ChecksumFn>(base + checksumAt);
    const uint32_t value = checksum(reinterpret_cast<const void*>(base + gameLocalAt + programOffset));
    game->Shutdown();
    dlclose(handle);
    return value;
}

// The checksum depends neither on the order the module's sources were linked in nor on the
// process: the built module and its twin linked in reverse order, each started in a process of
// its own, give what this program compiles.
TEST_F(ScriptCorpusTest, TheChecksumOfTheCorpusIsTheSameInTheReversedBuild) {
    TestFileSystem().Put("scripts/defs.script", WithoutTestEvents(ReadScriptCorpus("defs.script")));
    TestFileSystem().Put("scripts/main.script", WithoutTestEvents(ReadScriptCorpus("corpus.script")));
    ASSERT_NO_THROW(program().Startup("scripts/main.script"));
    ASSERT_GT(program().NumStatements(), 500);
    const uint32_t here = program().StatementChecksum();
    const uint32_t built = InChildProcess([] { return ModuleChecksum(ORVAN_GAME_MODULE); });
    const uint32_t reversed = InChildProcess([] { return ModuleChecksum(ORVAN_REVERSED_GAME_MODULE); });
    EXPECT_NE(here, 0u);
    EXPECT_EQ(built, here);
    EXPECT_EQ(reversed, here);
}

}  // namespace
