// Arbitrary bytes read as a chain of user commands; what reads back whole is written again and
// must read back the same.
#include "baselib/msg/BitMsg.h"
#include "framework/async/UserCmdCoding.h"
#include "fuzz/support/FuzzServices.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

// Decodes commands until one fails to read, then encodes that list into a fresh buffer and aborts
// if decoding it fails or gives a different command.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    if (size > 4096) return 0;
    std::vector<uint8_t> bytes(data, data + size);
    hxBitMsg in;
    in.Init(bytes.data(), int(bytes.size()));
    in.curSize = int(bytes.size());
    in.BeginReading();
    std::vector<hxUserCmd> cmds;
    for (;;) {
        hxUserCmd cmd;
        // The first command has no predecessor and passes null. The pointer to the last one is
        // used before push_back can move the vector's storage.
        if (!ReadUserCmdDelta(in, cmd, cmds.empty() ? nullptr : &cmds.back())) break;
        cmds.push_back(cmd);
    }
    // Sixteen bytes a command plus sixteen spare: three commands get 64, and none still gets a
    // non-empty buffer.
    std::vector<uint8_t> again(size_t(cmds.size()) * 16 + 16);
    hxBitMsg out;
    out.Init(again.data(), int(again.size()));
    out.BeginWriting();
    for (size_t i = 0; i < cmds.size(); i++) WriteUserCmdDelta(out, cmds[i], i == 0 ? nullptr : &cmds[i - 1]);
    out.BeginReading();
    hxUserCmd previous;
    for (size_t i = 0; i < cmds.size(); i++) {
        hxUserCmd cmd;
        if (!ReadUserCmdDelta(out, cmd, i == 0 ? nullptr : &previous)) std::abort();
        if (UserCmdsDiffer(cmd, cmds[i])) std::abort();
        previous = cmd;
    }
    return 0;
}
