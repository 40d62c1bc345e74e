// The built server with its default data: spawnServer without a map name runs the default map,
// mp/zvdm1, that "default.cfg" names, with its spots sorted into the general and team lists.
#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace {

// A UDP port on 127.0.0.1 that the system gives out, closed again for the server to take.
int FreePort() {
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    int port = 0;
    if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    close(s);
    return port;
}

TEST(DefaultMapRunTest, SpawnServerRunsTheDefaultMap) {
    hxTestTempFolder data("defaultmap");
    hxProgramRun run;
    // Another test may take the free port before the server does: then once more on another.
    for (int attempt = 0; attempt < 3; attempt++) {
        const int port = FreePort();
        ASSERT_GT(port, 0);
        bool sent = false;
        const auto feed = [&](const std::string& output) -> std::string {
            if (sent || output.find("------------ Processing events --------------\n") == std::string::npos) return "";
            sent = true;
            return "quit\n";
        };
        run = hxRunProgram(ORVAN_PROGRAM,
                           {"+set", "net_ip", "127.0.0.1", "+set", "net_port", std::to_string(port), "+spawnServer"},
                           {"XDG_DATA_HOME=" + data.Folder()}, "", 60, feed);
        if (run.output.find("Unable to open server on port") == std::string::npos) break;
    }
    EXPECT_EQ(run.status, 0) << run.output;
    // Ten deathmatch spots and four team spots a side, all of which are general spawns too.
    const char* const lines[] = {"Map: mp/zvdm1\n",
                                 "-------------- Game Map Init ----------------\n",
                                 "Spawning entities\n",
                                 "...33 entities spawned, 0 inhibited\n",
                                 "18 general spawns\n8 team spawns (4 vornak/4 marine)\n",
                                 "------------ Processing events --------------\n"};
    size_t at = 0;
    for (const char* line : lines) {
        const size_t found = run.output.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << run.output;
        at = found;
    }
    EXPECT_EQ(run.output.find("Couldn't load"), std::string::npos) << run.output;
}

}  // namespace
