// Arbitrary bytes after a network demo's ident, version and protocol: the user-command offset,
// the server-demo flag, the client's block, the 34 dictionaries, then the message records and
// the user-command stream read as playback reads them, until the stream ends or a record does
// not fit.
#include "baselib/Exception.h"
#include "baselib/containers/Dict.h"
#include "framework/async/AsyncClient.h"
#include "framework/async/Demo.h"
#include "fuzz/support/FuzzServices.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

std::string Word(uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; i++) s[size_t(i)] = char(v >> (8 * i));
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    if (size > 1 << 18) return 0;
    hxTestFileSystem& fs = TestFileSystem();
    fs.Clear();
    TestCommon().Clear();
    std::string file = Word(DEMO_IDENT) + Word(DEMO_VERSION) + Word(0x00020056);
    file.append(reinterpret_cast<const char*>(data), size);
    fs.Put("demos/fuzz.ndmo86", file);
    {
        hxDemo demo;
        try {
            if (demo.StartPlayback("fuzz")) {
                hxFile* in = demo.File();
                const bool serverDemo = demo.IsServerDemo();
                asyncClient.ReadDemoState(in, serverDemo);
                hxDict dict;
                for (int i = 0; i < 34 && hxDemo::ReadDict(in, dict); i++) {
                }
                uint8_t buffer[16384];
                int bytes = 0;
                int now = 0;
                hxUserCmd cmd;
                for (int i = 0; i < 4096 && demo.State() != 0; i++) {
                    now += 16;
                    demo.PlayMessage(now, buffer, bytes, int(sizeof(buffer)), 15);
                    if (demo.State() != 0) demo.GetUserCmd(i, cmd);
                }
            }
        } catch (const hxException&) {
        }
        demo.StopIfActive();
        asyncClient.SetPlayingDemo(false, false, false);
    }
    if (fs.openFiles != 0) __builtin_trap();
    fs.Clear();
    return 0;
}
