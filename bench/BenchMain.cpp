// The benchmark main: starts the library with quiet services, then runs every benchmark.
#include "baselib/Lib.h"
#include "collision/CollisionModel.h"
#include "framework/CVarSystem.h"
#include "framework/CmdSystem.h"
#include "framework/Common.h"
#include "framework/async/NetworkSystem.h"
#include "framework/decl/DeclManager.h"
#include "framework/files/FileSystem.h"
#include "gui/UserInterface.h"
#include "renderer/RenderSystem.h"
#include "renderer/model/ModelManager.h"
#include "sound/SoundSystem.h"
#include "sys/Sys.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

// The engine's service pointers as the program starts. A benchmark that installs a service of
// its own and forgets to give the old one back would leave the next benchmark calling into an
// object that died with it; after each benchmark's runs they are put back.
struct Services {
    hxCommon* common;
    hxCVarSystem* cvarSystem;
    hxCmdSystem* cmdSystem;
    hxFileSystem* fileSystem;
    hxDeclManager* declManager;
    hxNetworkSystem* networkSystem;
    hxCollisionModelManager* collisionModelManager;
    hxRenderSystem* renderSystem;
    hxRenderModelManager* renderModelManager;
    hxSoundSystem* soundSystem;
    hxUserInterfaceManager* uiManager;
    hxSys* libSystem;
    hxCommon* libCommon;
    hxCVarSystem* libCVars;
    hxFileSystem* libFiles;

    static Services Now() {
        return {::common,        ::cvarSystem,          ::cmdSystem,           ::fileSystem,
                ::declManager,   ::networkSystem,       ::collisionModelManager, ::renderSystem,
                ::renderModelManager, ::soundSystem,    ::uiManager,           hxLib::systemService,
                hxLib::commonService, hxLib::cvarService, hxLib::fileService};
    }
    void Restore() const {
        ::common = common;
        ::cvarSystem = cvarSystem;
        ::cmdSystem = cmdSystem;
        ::fileSystem = fileSystem;
        ::declManager = declManager;
        ::networkSystem = networkSystem;
        ::collisionModelManager = collisionModelManager;
        ::renderSystem = renderSystem;
        ::renderModelManager = renderModelManager;
        ::soundSystem = soundSystem;
        ::uiManager = uiManager;
        hxLib::systemService = libSystem;
        hxLib::commonService = libCommon;
        hxLib::cvarService = libCVars;
        hxLib::fileService = libFiles;
    }
};

// The chosen display, which puts the services back after each benchmark's runs.
class RestoringReporter final : public benchmark::BenchmarkReporter {
public:
    RestoringReporter(std::unique_ptr<benchmark::BenchmarkReporter> display, const Services& services)
        : display(std::move(display)), services(services) {}
    bool ReportContext(const Context& context) override { return display->ReportContext(context); }
    void ReportRuns(const std::vector<Run>& runs) override {
        display->ReportRuns(runs);
        services.Restore();
    }
    void Finalize() override { display->Finalize(); }

private:
    std::unique_ptr<benchmark::BenchmarkReporter> display;
    Services services;
};

bool AskedForJson(int argc, char** argv) {
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--benchmark_format=json") == 0) return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    hxLib::systemService = hxSysInstance();
    hxLib::commonService = &TestCommon();
    hxLib::cvarService = &TestCVars();
    hxLib::fileService = &TestFileSystem();
    hxLib::Init();
    const bool json = AskedForJson(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    std::unique_ptr<benchmark::BenchmarkReporter> display;
    if (json) {
        display = std::make_unique<benchmark::JSONReporter>();
    } else {
        display = std::make_unique<benchmark::ConsoleReporter>(isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_Color
                                                                                    : benchmark::ConsoleReporter::OO_None);
    }
    RestoringReporter reporter(std::move(display), Services::Now());
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    hxLib::ShutDown();
    return 0;
}
