// The socket layer: address texts and comparisons, the local interface table, non-blocking UDP
// sockets and hxUdpPort with its loss and latency simulator, and the TCP classes of the download
// server with their watch list. BSD sockets; readiness waits use poll.
#pragma once

#include "sys/NetAddress.h"

#include <cstdint>
#include <memory>

struct sockaddr_in;

constexpr int MAX_INTERFACES = 32;

// The symbolic name of an error number (errno, or a negative address-lookup code), in the names
// the protocol's diagnostics have always used; "NO ERROR" for anything else.
const char* Net_ErrorText(int code);
// The name of the current errno.
const char* Net_ErrorText();

void Net_AddressToSockaddr(const hxNetAddress& address, sockaddr_in& out);
// Only for an IPv4 record; false (out untouched) otherwise.
bool Net_SockaddrToAddress(const sockaddr_in& in, hxNetAddress& out);
bool Net_TextToSockaddr(const char* text, sockaddr_in& out, bool resolve);
bool Sys_TextToAddress(const char* text, hxNetAddress& address, bool resolve);
// One of four rotating buffers.
const char* Sys_AddressToText(const hxNetAddress& address);
bool Sys_CompareNetAdrBase(const hxNetAddress& a, const hxNetAddress& b);
bool Sys_IsLocalNetworkAddress(const hxNetAddress& address);
hxNetAddress Sys_LocalAddress(int index);
// The address of this machine's interface that packets to `to` leave from (and so arrive on).
bool Sys_LocalAddressFacing(const hxNetAddress& to, hxNetAddress& out);
int Sys_LocalAddressCount();
// Replaces the interface table (host-order values); tests use it to pin the table.
void Sys_SetLocalInterfaces(const uint32_t* ips, const uint32_t* masks, int count);
// The proxy from "http_proxy" (or "HTTP_PROXY") as host:port, at most size - 1 characters.
bool Sys_GetProxyServer(char* out, int size);

// Sockets are file descriptors; 0 means closed (a descriptor that lands on 0 is moved up).
int UDP_OpenSocket(const char* interfaceName, int port);
bool Net_WaitForUPDPacket(int socket, int timeoutMs);
// An oversized datagram is reported at most OVERSIZE_REPORT_BURST times in each window; the next
// report first names how many were not shown.
constexpr int OVERSIZE_REPORT_BURST = 5;
constexpr int32_t OVERSIZE_REPORT_WINDOW_MS = 5000;
bool Net_GetUDPPacket(int socket, hxNetAddress& from, void* data, int& size, int maxSize);
void Net_SendUDPPacket(int socket, int length, const void* data, const hxNetAddress& to);

class hxUdpPort {
public:
    hxUdpPort();
    ~hxUdpPort();
    hxUdpPort(const hxUdpPort&) = delete;
    hxUdpPort& operator=(const hxUdpPort&) = delete;

    // -1 lets the system choose the port.
    bool Open(int portNumber);
    void Close();
    bool ReceivePacket(hxNetAddress& from, void* data, int& size, int maxSize);
    bool ReceivePacketBlocking(hxNetAddress& from, void* data, int& size, int maxSize, int timeoutMs);
    void SendPacket(const hxNetAddress& to, const void* data, int size);

    int GetPort() const { return boundPort; }
    int GetSocket() const { return socket; }
    void SetMuted(bool mute) { muted = mute; }

    int32_t receivedPackets = 0;
    int32_t receivedBytes = 0;
    int32_t sentPackets = 0;
    int32_t sentBytes = 0;

private:
    struct Queues;

    int32_t boundPort = 0;
    int socket = 0;
    bool muted = false;
    std::unique_ptr<Queues> queues;   // the latency simulator's state, while open
};

class hxTCP {
public:
    hxTCP() = default;
    virtual ~hxTCP();
    hxTCP(const hxTCP&) = delete;
    // Takes its own handle of the other connection's socket.
    hxTCP& operator=(const hxTCP& other);

    // Bytes read, 0 when nothing is waiting, -1 on an error or a closed peer.
    int Read(void* data, int size);
    // Bytes written (perhaps fewer than size, 0 while the socket is full), or -1.
    int Write(const void* data, int size);
    // Up to size bytes of an open file from offset, sent by the kernel without passing through
    // the process; offset moves past what went. Bytes sent, 0 while the socket is full, -1 on
    // an error or when the file ends before offset + size, and FILE_NOT_SENDABLE when the
    // kernel cannot send from that descriptor (a pipe, a file system without the support):
    // the caller reads and writes it instead.
    int WriteFile(int descriptor, int64_t& offset, int size);
    static constexpr int FILE_NOT_SENDABLE = -2;
    // Sends each write at once: the tail of a transfer must not wait for the peer's
    // acknowledgement of what went before.
    void SetNoDelay();
    void Close();

    hxNetAddress address{};
    int socket = 0;

private:
    friend class hxTCPServer;
};

class hxTCPServer {
public:
    hxTCPServer() = default;
    virtual ~hxTCPServer();
    hxTCPServer(const hxTCPServer&) = delete;
    hxTCPServer& operator=(const hxTCPServer&) = delete;

    // An empty or "localhost" host binds every interface; port 65535 lets the system choose.
    bool Listen(const char* host, uint16_t port);
    bool Accept(hxTCP& client);
    void Close();

    hxNetAddress address{};
    int socket = 0;
};

// Up to 64 sockets per condition: 1 read, 2 write, 4 exception.
class hxSocketWatchList {
public:
    static constexpr int MAX_SOCKETS = 64;

    void Change(int socket, int flags);
    void Change(const hxTCP& connection, int flags) { Change(connection.socket, flags); }
    void Change(const hxTCPServer& server, int flags) { Change(server.socket, flags); }
    // 0 does not wait, negative waits without limit; the ready count, negative on an error.
    int Poll(int timeoutMs);
    int Status(int socket) const;
    int Status(const hxTCP& connection) const { return Status(connection.socket); }
    int Status(const hxTCPServer& server) const { return Status(server.socket); }

    int MaxSocket() const { return maxSocket; }
    int Count(int set) const { return sets[set].count; }

private:
    struct Set {
        int count = 0;
        int sockets[MAX_SOCKETS];
        bool Has(int s) const;
    };
    int maxSocket = -1;
    Set sets[3];    // read, write, exception
    Set ready[3];
};
