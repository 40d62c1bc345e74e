// Two plain UDP sockets on the loopback for the benchmarks' socket baselines: the first sends to
// the second, bound to a port the system gives out. Both close with the pair.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>

struct hxLoopbackSockets {
    hxLoopbackSockets() {
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(receiver, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        socklen_t length = sizeof(address);
        getsockname(receiver, reinterpret_cast<sockaddr*>(&address), &length);
    }
    ~hxLoopbackSockets() {
        close(sender);
        close(receiver);
    }
    hxLoopbackSockets(const hxLoopbackSockets&) = delete;
    hxLoopbackSockets& operator=(const hxLoopbackSockets&) = delete;

    void Send(const void* data, size_t size) const {
        sendto(sender, data, size, 0, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    }

    int sender = socket(AF_INET, SOCK_DGRAM, 0);
    int receiver = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
};
