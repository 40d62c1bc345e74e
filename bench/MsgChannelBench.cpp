// The message channel sending and processing 1.4 KB and 16 KB messages over 127.0.0.1, next to
// plain sendto and recvfrom of the same bytes in datagrams of at most 1400 bytes.
#include "bench/LoopbackSockets.h"
#include "framework/async/MsgChannel.h"
#include "sys/Net.h"
#include "tests/support/RealCVars.h"

#include <benchmark/benchmark.h>

#include <poll.h>
#include <sys/socket.h>

#include <memory>
#include <random>
#include <vector>

namespace {

// Snapshot-like bytes: mostly zero, some values.
std::vector<uint8_t> Payload(size_t size) {
    // The fixed seed gives the same bytes on each call, so the channel and the raw sockets carry
    // equal data. About one byte in five gets a second draw as its value; the rest stay zero.
    std::vector<uint8_t> d(size);
    std::mt19937 rng(5);
    for (auto& x : d) x = rng() % 5 == 0 ? uint8_t(rng()) : 0;
    return d;
}

hxNetAddress Loopback(int port) { return hxNetAddress{HX_ADDRESS_LOOPBACK, {127, 0, 0, 1}, uint16_t(port)}; }

void ChannelSendProcess(benchmark::State& state) {
    hxRealCVars::Start();
    hxRealCVars::Set("net_ip", "127.0.0.1");
    {
        hxUdpPort portA, portB;
        if (!portA.Open(-1) || !portB.Open(-1)) {
            state.SkipWithError("no loopback port");
            hxRealCVars::Stop();
            return;
        }
        auto a = std::make_unique<hxMsgChannel>();
        auto b = std::make_unique<hxMsgChannel>();
        // Each channel is given the other's port, read back from the sockets after they are
        // opened.
        a->Init(Loopback(portB.GetPort()), 1);
        b->Init(Loopback(portA.GetPort()), 2);
        a->SetMaxOutgoingRate(0);
        std::vector<uint8_t> payload = Payload(size_t(state.range(0)));
        hxBitMsg msg;
        msg.Init(payload.data(), int(payload.size()));
        // The payload is already in the buffer, so the write position is moved to its end by hand.
        msg.curSize = int(payload.size());
        static uint8_t buffer[MAX_MESSAGE_SIZE];
        int time = 0;
        for (auto _ : state) {
            a->SendMessage(portA, time, msg);
            while (a->UnsentFragmentsLeft()) a->SendNextFragment(portA, time);
            bool done = false;
            // One pass takes one packet, and a message in fragments needs several before Process
            // reports it done. A 100 ms timeout also uses up a try.
            for (int tries = 0; !done && tries < 1000; tries++) {
                hxNetAddress from;
                int size = 0;
                if (!portB.ReceivePacketBlocking(from, buffer, size, sizeof(buffer), 100)) continue;
                hxBitMsg in;
                in.Init(buffer, sizeof(buffer));
                in.curSize = size;
                in.BeginReading();
                // The first 16 bits of the packet are taken off before Process, which reads on
                // from there. Their value isn't needed here.
                in.ReadBits(-16);
                int sequence;
                done = b->Process(from, time, in, sequence);
            }
            if (!done) {
                state.SkipWithError("message lost");
                break;
            }
            // Time moves one unit per message, and both channels see the same value for it.
            time++;
        }
        // Only payload bytes count, without headers, so the rate compares directly with the raw
        // one.
        state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
    }
    hxRealCVars::Stop();
}

void RawSendRecv(benchmark::State& state) {
    const hxLoopbackSockets sockets;
    std::vector<uint8_t> payload = Payload(size_t(state.range(0)));
    static uint8_t buffer[MAX_MESSAGE_SIZE];
    for (auto _ : state) {
        int pieces = 0;
        // 16,000 bytes go out as eleven datagrams of 1400 and one of 600; 1400 bytes need just
        // one. The count of pieces tells the receive loop how many datagrams to expect.
        for (size_t at = 0; at < payload.size(); at += 1400, pieces++) {
            const size_t n = std::min<size_t>(1400, payload.size() - at);
            sockets.Send(payload.data() + at, n);
        }
        for (int i = 0; i < pieces; i++) {
            pollfd entry{sockets.receiver, POLLIN, 0};
            poll(&entry, 1, 100);
            benchmark::DoNotOptimize(recvfrom(sockets.receiver, buffer, sizeof(buffer), 0, nullptr, nullptr));
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

}  // namespace

BENCHMARK(ChannelSendProcess)->Arg(1400)->Arg(16000);
BENCHMARK(RawSendRecv)->Arg(1400)->Arg(16000);
