#pragma once
// A UDP socket on 127.0.0.1 at a port of the system's choosing, standing for a service outside
// the system (a master or message-of-the-day server): it takes what the client sends and answers
// from its own address. Each receive waits at most 300 ms.
#include "baselib/msg/BitMsg.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

class hxLoopbackUdpPeer {
public:
    hxLoopbackUdpPeer() {
        fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof(at));
        socklen_t length = sizeof(at);
        getsockname(fd, reinterpret_cast<sockaddr*>(&at), &length);
        port = ntohs(at.sin_port);
        timeval wait{0, 300000};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
    }
    ~hxLoopbackUdpPeer() { close(fd); }
    hxLoopbackUdpPeer(const hxLoopbackUdpPeer&) = delete;
    hxLoopbackUdpPeer& operator=(const hxLoopbackUdpPeer&) = delete;

    // The next datagram, or the empty text when none came in time.
    std::string Receive() const {
        char buffer[2048];
        const ssize_t got = recv(fd, buffer, sizeof(buffer), 0);
        return got > 0 ? std::string(buffer, size_t(got)) : std::string();
    }
    std::string Address() const { return "127.0.0.1:" + std::to_string(port); }

    int fd = -1;
    int port = 0;
};
