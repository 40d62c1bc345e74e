// Arbitrary bytes sent as a request on a connection to the built-in HTTP download server, which
// runs its frames until it closes the connection; the reply is read and dropped.
#include "baselib/Exception.h"
#include "framework/GameBinding.h"
#include "framework/async/AsyncNetwork.h"
#include "framework/async/DownloadServer.h"
#include "fuzz/support/FuzzServices.h"
#include "tests/support/NullGame.h"
#include "tests/support/RealCVars.h"
#include "tests/support/TestFileSystem.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

// Plays both ends of an HTTP exchange in one thread: a loopback client socket sends the input,
// then a loop alternates one server frame with draining the reply. The server, its stub game and
// the stored pak are set up once and shared by all inputs, while each input gets its own
// connection. The stub game allows every download it is asked about.
class hxFuzzGame final : public hxNullGame {
public:
    void Init(hxGameAllocFn, hxGameFreeFn, hxGameBlockSizeFn) override {}
    void Shutdown() override {}
    bool AllowHttpDownload(const char*, const char*) override { return true; }
};

hxDownloadServer* StartServer() {
    static hxFuzzGame fuzzGame;
    static hxDownloadServer server;
    hxRealCVars::Start();
    hxRealCVars::Set("net_ip", "127.0.0.1");
    hxRealCVars::Set("net_httpServerPort", "65535");
    TestFileSystem().Put("/base/zvbase/maps_fuzz.pk4", std::string(20000, 'p'));
    game = &fuzzGame;
    hxAsyncNetwork::serverActive = true;
    server.Start();
    return &server;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    static hxDownloadServer* server = StartServer();
    if (!server->IsActive()) return 0;
    if (size > 8192) size = 8192;   // within the socket buffers, so the send never blocks
    server->AllowClient(hxNetAddress{HX_ADDRESS_LOOPBACK, {127, 0, 0, 1}, 0});

    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(server->ListenSocket().address.port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The kernel completes the handshake from the listen queue, so connect can succeed before the
    // server runs a frame.
    if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof(to)) == 0) {
        if (size > 0) send(fd, data, size, MSG_NOSIGNAL);
        // Only the sending half closes: the server sees the end of the request and can still
        // reply.
        shutdown(fd, SHUT_WR);
        // Server and client share this thread, so a blocking recv would stop the frames that
        // produce the data.
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        char reply[65536];
        bool closed = false;
        for (int frame = 0; frame < 200 && !closed; frame++) {
            try {
                server->RunFrame();
            } catch (const hxException&) {
            }
            for (;;) {
                const ssize_t got = recv(fd, reply, sizeof(reply), 0);
                if (got > 0) continue;
                // Zero means the server closed the connection; EAGAIN means only that nothing is
                // waiting yet, so another frame runs, up to 200.
                closed = got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
                break;
            }
        }
    }
    close(fd);
    return 0;
}
