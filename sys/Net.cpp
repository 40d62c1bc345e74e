// The socket layer over BSD sockets: addresses, interfaces, UDP ports with the loss and latency
// simulator, and the download server's TCP sockets.
#include "sys/Net.h"

#include "baselib/Lib.h"
#include "baselib/LibPrint.h"
#include "framework/console/CVar.h"
#include "framework/Common.h"
#include "sys/Platform.h"
#include "sys/PrintLimit.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {

// Wraps BSD sockets for the game's UDP traffic and the download server's TCP connections.
// Descriptor 0 stands for "no socket" throughout, so descriptors that are kept are moved off 0 and
// set non-blocking. hxUdpPort passes packets through Net_GetUDPPacket and Net_SendUDPPacket and
// can drop or delay them in its queues; hxTCPServer hands accepted connections to hxTCP objects,
// and hxSocketWatchList waits on many sockets at once. The interface table, filled by
// Sys_InitNetworking or Sys_SetLocalInterfaces, is what the local-network test relies on.
hxCVar net_ip("net_ip", "localhost", CVF_SYSTEM | CVF_NOT_CHEAT, "local IP address");
hxCVar net_port("net_port", "0", CVF_SYSTEM | CVF_INTEGER | CVF_NOT_CHEAT, "local IP port number");
hxCVar net_forceLatency("net_forceLatency", "0", CVF_SYSTEM | CVF_INTEGER, "milliseconds latency");
hxCVar net_forceDrop("net_forceDrop", "0", CVF_SYSTEM | CVF_INTEGER, "percentage packet loss");
// Settings of a SOCKS relay that this build keeps but never uses.
hxCVar net_socksEnabled("net_socksEnabled", "0", CVF_SYSTEM | CVF_ARCHIVE | CVF_BOOL, "");
hxCVar net_socksServer("net_socksServer", "", CVF_SYSTEM | CVF_ARCHIVE, "");
hxCVar net_socksPort("net_socksPort", "1080", CVF_SYSTEM | CVF_ARCHIVE | CVF_INTEGER, "");
hxCVar net_socksUsername("net_socksUsername", "", CVF_SYSTEM | CVF_ARCHIVE, "");
hxCVar net_socksPassword("net_socksPassword", "", CVF_SYSTEM | CVF_ARCHIVE, "");

// Both values are in host byte order, the first number of the address in the top byte, so they can
// be masked and compared as plain integers.
struct Interface {
    uint32_t ip;
    uint32_t mask;
};
Interface interfaces[MAX_INTERFACES];
int interfaceCount = 0;

// Keeps descriptor 0 free, as 0 means "no socket".
int KeepOffZero(int fd) {
    if (fd != 0) return fd;
    // Duplicates to the lowest free descriptor from 1 up and then closes 0. The result is -1 when
    // no descriptor is left, so callers test it again.
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, 1);
    close(fd);
    return moved;
}

// Reads the flags first so that the others set on the descriptor survive.
bool SetNonBlocking(int fd) {
    int flags = fcntl(fd, F_GETFL, 0);
    return flags != -1 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) != -1;
}

uint32_t HostOrder(const uint8_t ip[4]) {
    return (uint32_t(ip[0]) << 24) | (uint32_t(ip[1]) << 16) | (uint32_t(ip[2]) << 8) | uint32_t(ip[3]);
}

// Accepts digits only, with no sign, blank or trailing text. The limit is tested after each digit,
// so a long number is refused before it can overflow: 65536 fails on its last digit. `port` is
// written on success alone.
bool ParsePort(const char* text, uint16_t& port) {
    if (*text == '\0') return false;
    unsigned long value = 0;
    for (const char* p = text; *p != '\0'; p++) {
        if (*p < '0' || *p > '9') return false;
        value = value * 10 + unsigned(*p - '0');
        if (value > 65535) return false;
    }
    port = uint16_t(value);
    return true;
}

bool ParseDotted(const char* text, in_addr& out) { return inet_pton(AF_INET, text, &out) == 1; }

// The loss test both directions share.
bool LosePacket() {
    const int drop = net_forceDrop.IntegerValue();
    if (drop <= 0) return false;
    static std::minstd_rand random(std::random_device{}());
    // Keeps 15 bits, 0 to 32767, to match the scale of the threshold: a drop of 50 gives 16383,
    // about half of the values.
    const int r = int(random() & 0x7FFF);
    return r < drop * 32767 / 100;
}

}  // namespace

// ---- errors ----

const char* Net_ErrorText(int code) {
    // Translates errno values to the Winsock names printed in messages. The address-lookup codes
    // are negative in the GNU C library, so they share the switch with the positive errno values
    // without a clash.
    switch (code) {
        case EINTR: return "WSAEINTR";
        case EBADF: return "WSAEBADF";
        case EACCES: return "WSAEACCES";
        case EFAULT: return "WSAEFAULT";
        case EINVAL: return "WSAEINVAL";
        case EMFILE: return "WSAEMFILE";
        case EWOULDBLOCK: return "WSAEWOULDBLOCK";
        case EINPROGRESS: return "WSAEINPROGRESS";
        case EALREADY: return "WSAEALREADY";
        case ENOTSOCK: return "WSAENOTSOCK";
        case EDESTADDRREQ: return "WSAEDESTADDRREQ";
        case EMSGSIZE: return "WSAEMSGSIZE";
        case EPROTOTYPE: return "WSAEPROTOTYPE";
        case ENOPROTOOPT: return "WSAENOPROTOOPT";
        case EPROTONOSUPPORT: return "WSAEPROTONOSUPPORT";
        case ESOCKTNOSUPPORT: return "WSAESOCKTNOSUPPORT";
        case EOPNOTSUPP: return "WSAEOPNOTSUPP";
        case EPFNOSUPPORT: return "WSAEPFNOSUPPORT";
        case EAFNOSUPPORT: return "WSAEAFNOSUPPORT";
        case EADDRINUSE: return "WSAEADDRINUSE";
        case EADDRNOTAVAIL: return "WSAEADDRNOTAVAIL";
        case ENETDOWN: return "WSAENETDOWN";
        case ENETUNREACH: return "WSAENETUNREACH";
        case ENETRESET: return "WSAENETRESET";
        case ECONNABORTED: return "WSAECONNABORTED";
        case ECONNRESET: return "WSAECONNRESET";
        case ENOBUFS: return "WSAENOBUFS";
        case EISCONN: return "WSAEISCONN";
        case ENOTCONN: return "WSAENOTCONN";
        case ESHUTDOWN: return "WSAESHUTDOWN";
        case ETOOMANYREFS: return "WSAETOOMANYREFS";
        case ETIMEDOUT: return "WSAETIMEDOUT";
        case ECONNREFUSED: return "WSAECONNREFUSED";
        case ELOOP: return "WSAELOOP";
        case ENAMETOOLONG: return "WSAENAMETOOLONG";
        case EHOSTDOWN: return "WSAEHOSTDOWN";
        // Address lookups report their own codes.
        case EAI_NONAME: return "WSAHOST_NOT_FOUND";
        case EAI_AGAIN: return "WSATRY_AGAIN";
        case EAI_FAIL: return "WSANO_RECOVERY";
        case EAI_NODATA: return "WSANO_DATA";
        default: return "NO ERROR";
    }
}

// Reads errno as it stands, so it has to be called before anything else can change it.
const char* Net_ErrorText() { return Net_ErrorText(errno); }

// ---- addresses ----

void Net_AddressToSockaddr(const hxNetAddress& address, sockaddr_in& out) {
    // Address types that match neither branch leave the family and address at zero; the port is
    // filled in for each type.
    std::memset(&out, 0, sizeof(out));
    if (address.type == HX_ADDRESS_BROADCAST) {
        out.sin_family = AF_INET;
        out.sin_addr.s_addr = INADDR_BROADCAST;
    } else if (address.type == HX_ADDRESS_IP || address.type == HX_ADDRESS_LOOPBACK) {
        out.sin_family = AF_INET;
        std::memcpy(&out.sin_addr.s_addr, address.ip, 4);
    }
    out.sin_port = htons(address.port);
}

bool Net_SockaddrToAddress(const sockaddr_in& in, hxNetAddress& out) {
    if (in.sin_family != AF_INET) return false;
    std::memcpy(out.ip, &in.sin_addr.s_addr, 4);
    out.port = ntohs(in.sin_port);
    const bool loopback = out.ip[0] == 127 && out.ip[1] == 0 && out.ip[2] == 0 && out.ip[3] == 1;
    out.type = loopback ? HX_ADDRESS_LOOPBACK : HX_ADDRESS_IP;
    return true;
}

bool Net_TextToSockaddr(const char* text, sockaddr_in& out, bool resolve) {
    std::memset(&out, 0, sizeof(out));
    out.sin_family = AF_INET;
    if (text == nullptr) return false;
    const char* colon = std::strchr(text, ':');
    if (*text >= '0' && *text <= '9') {
        if (ParseDotted(text, out.sin_addr)) return true;
        // At most 63 characters before the colon, so that the copy and its terminator fit
        // host[64].
        if (colon == nullptr || colon - text > 63) return false;
        char host[64];
        std::memcpy(host, text, size_t(colon - text));
        host[colon - text] = '\0';
        uint16_t port;
        if (!ParseDotted(host, out.sin_addr) || !ParsePort(colon + 1, port)) return false;
        out.sin_port = htons(port);
        return true;
    }
    // Without resolve a name is not looked up: the result is true with address and port still
    // zero.
    if (!resolve) return true;
    char host[256];
    size_t hostLength = colon != nullptr ? size_t(colon - text) : std::strlen(text);
    if (hostLength > 255) hostLength = 255;
    std::memcpy(host, text, hostLength);
    host[hostLength] = '\0';
    uint16_t port = 0;
    // The port is checked before the lookup, so a malformed one does not cost a wait on the name
    // server.
    if (colon != nullptr && !ParsePort(colon + 1, port)) return false;
    addrinfo hints{};
    // Restricts the answers to IPv4, which makes the cast to sockaddr_in below valid. The first
    // answer is taken.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &found) != 0 || found == nullptr) return false;
    std::memcpy(&out.sin_addr, &reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr, sizeof(in_addr));
    freeaddrinfo(found);
    out.sin_port = htons(port);
    return true;
}

bool Sys_TextToAddress(const char* text, hxNetAddress& address, bool resolve) {
    sockaddr_in sa;
    if (!Net_TextToSockaddr(text, sa, resolve)) return false;
    return Net_SockaddrToAddress(sa, address);
}

const char* Sys_AddressToText(const hxNetAddress& address) {
    // Four buffers are used in turn, so up to four results can stand in one print call; the fifth
    // call overwrites the first. Text that must last longer has to be copied.
    static char buffers[4][64];
    static int index = 0;
    char* out = buffers[index];
    index = (index + 1) & 3;
    switch (address.type) {
        case HX_ADDRESS_LOOPBACK:
            if (address.port == 0) std::snprintf(out, 64, "localhost");
            else std::snprintf(out, 64, "localhost:%i", address.port);
            break;
        case HX_ADDRESS_IP:
            std::snprintf(out, 64, "%i.%i.%i.%i:%i", address.ip[0], address.ip[1], address.ip[2], address.ip[3],
                          address.port);
            break;
        case HX_ADDRESS_BROADCAST: std::snprintf(out, 64, "broadcast"); break;
        case HX_ADDRESS_BOT: std::snprintf(out, 64, "bot"); break;
        default: std::snprintf(out, 64, "bad address"); break;
    }
    return out;
}

// Ignores the port. Two loopback addresses are equal without a look at their bytes; types other
// than loopback and IP are reported on the console and count as different.
bool Sys_CompareNetAdrBase(const hxNetAddress& a, const hxNetAddress& b) {
    if (a.type != b.type) return false;
    if (a.type == HX_ADDRESS_LOOPBACK) return true;
    if (a.type == HX_ADDRESS_IP) return std::memcmp(a.ip, b.ip, 4) == 0;
    hxLibPrint("Sys_CompareNetAdrBase: bad address type\n");
    return false;
}

bool Sys_IsLocalNetworkAddress(const hxNetAddress& address) {
    if (address.type == HX_ADDRESS_LOOPBACK) return true;
    // With an empty interface table even the private ranges count as not local, so
    // Sys_InitNetworking has to have run first.
    if (address.type != HX_ADDRESS_IP || interfaceCount == 0) return false;
    const uint32_t ip = HostOrder(address.ip);
    if ((ip & 0xFF000000u) == 0x0A000000u) return true;
    if ((ip & 0xFFF00000u) == 0xAC100000u) return true;
    if ((ip & 0xFFFF0000u) == 0xC0A80000u) return true;
    for (int i = 0; i < interfaceCount; i++) {
        if ((ip & interfaces[i].mask) == (interfaces[i].ip & interfaces[i].mask)) return true;
    }
    return false;
}

hxNetAddress Sys_LocalAddress(int index) {
    // An index out of range returns this zeroed address; a valid one returns it with port 0, as an
    // interface has none.
    hxNetAddress address{};
    if (index < 0 || index >= interfaceCount) return address;
    const uint32_t ip = interfaces[index].ip;
    address.ip[0] = uint8_t(ip >> 24);
    address.ip[1] = uint8_t(ip >> 16);
    address.ip[2] = uint8_t(ip >> 8);
    address.ip[3] = uint8_t(ip);
    address.type = ip == 0x7F000001u ? HX_ADDRESS_LOOPBACK : HX_ADDRESS_IP;
    return address;
}

int Sys_LocalAddressCount() { return interfaceCount; }

// Replaces the whole table; pairs past MAX_INTERFACES are left out.
void Sys_SetLocalInterfaces(const uint32_t* ips, const uint32_t* masks, int count) {
    interfaceCount = 0;
    for (int i = 0; i < count && i < MAX_INTERFACES; i++) interfaces[interfaceCount++] = {ips[i], masks[i]};
}

void Sys_InitNetworking() {
    interfaceCount = 0;
    bool foundLoopback = false;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        hxLibPrint("Sys_InitNetworking: getifaddrs failed (%s).\n", Net_ErrorText());
        // After a failure the loop runs over nothing and the loopback entry below is still added.
        list = nullptr;
    }
    for (ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        // An interface can be listed without an address or with one of another family; both are
        // passed over before the cast.
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
        const auto* addr = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        const auto* mask = reinterpret_cast<const sockaddr_in*>(entry->ifa_netmask);
        char addrText[INET_ADDRSTRLEN] = "";
        char maskText[INET_ADDRSTRLEN] = "";
        inet_ntop(AF_INET, &addr->sin_addr, addrText, sizeof(addrText));
        hxLibPrint("Found interface: %s %s - ", entry->ifa_name, (entry->ifa_flags & IFF_LOOPBACK) ? "loopback" : "");
        const uint32_t ip = ntohl(addr->sin_addr.s_addr);
        if (ip == 0x7F000001u) foundLoopback = true;
        const uint32_t maskValue = mask != nullptr ? ntohl(mask->sin_addr.s_addr) : 0;
        // A zero mask would make every address match in Sys_IsLocalNetworkAddress, so such an
        // interface is not stored. Past this point `mask` is known not to be null.
        if (maskValue == 0) {
            hxLibPrint("%s NULL netmask - skipped\n", addrText);
            continue;
        }
        inet_ntop(AF_INET, &mask->sin_addr, maskText, sizeof(maskText));
        hxLibPrint("%s/%s\n", addrText, maskText);
        interfaces[interfaceCount++] = {ip, maskValue};
        if (interfaceCount == MAX_INTERFACES) {
            hxLibPrint("Sys_InitNetworking: MAX_INTERFACES(%d) hit.\n", MAX_INTERFACES);
            break;
        }
    }
    if (list != nullptr) freeifaddrs(list);
    // Guarantees a usable table on a machine that lists no interface, unless the table is already
    // full.
    if (!foundLoopback && interfaceCount < MAX_INTERFACES) {
        hxLibPrint("Sys_InitNetworking: adding loopback interface\n");
        interfaces[interfaceCount++] = {0x7F000001u, 0xFF000000u};
    }
}

bool Sys_GetProxyServer(char* out, int size) {
    const char* proxy = std::getenv("http_proxy");
    // The lower-case variable is preferred; an empty one counts as unset.
    if (proxy == nullptr || *proxy == '\0') proxy = std::getenv("HTTP_PROXY");
    if (proxy == nullptr || *proxy == '\0' || size <= 0) return false;
    if (strncasecmp(proxy, "http://", 7) == 0) proxy += 7;
    // Keep host and port; credentials and a path are not part of the proxy text.
    const char* at = std::strchr(proxy, '@');
    const char* slash = std::strchr(proxy, '/');
    if (at != nullptr && (slash == nullptr || at < slash)) proxy = at + 1;
    size_t length = std::strcspn(proxy, "/");
    if (length == 0) return false;
    // Longer text is cut to leave room for the terminator.
    if (length > size_t(size - 1)) length = size_t(size - 1);
    std::memcpy(out, proxy, length);
    out[length] = '\0';
    return true;
}

// ---- UDP ----

int UDP_OpenSocket(const char* interfaceName, int port) {
    // An empty name and "localhost" both mean all interfaces here, not the loopback.
    const bool named = interfaceName != nullptr && *interfaceName != '\0' && strcasecmp(interfaceName, "localhost") != 0;
    if (named) hxLibDevPrint("Opening IP socket: %s:%i\n", interfaceName, port);
    else hxLibDevPrint("Opening IP socket: localhost:%i\n", port);

    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (fd >= 0) fd = KeepOffZero(fd);
    if (fd < 0) {
        // A system without IPv4 support fails quietly; other errors are printed.
        if (errno != EAFNOSUPPORT) hxLibPrint("WARNING: UDP_OpenSocket: socket: %s\n", Net_ErrorText());
        return 0;
    }
    if (!SetNonBlocking(fd)) {
        hxLibPrint("WARNING: UDP_OpenSocket: ioctl FIONBIO: %s\n", Net_ErrorText());
        close(fd);
        return 0;
    }
    int one = 1;
    // Sending to a broadcast address is refused by the system unless the socket has this option.
    if (setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof(one)) != 0) {
        hxLibPrint("WARNING: UDP_OpenSocket: setsockopt SO_BROADCAST: %s\n", Net_ErrorText());
        close(fd);
        return 0;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    if (named) {
        if (!Net_TextToSockaddr(interfaceName, address, true)) {
            hxLibPrint("WARNING: UDP_OpenSocket: bind: %s\n", "WSAEADDRNOTAVAIL");
            close(fd);
            return 0;
        }
    } else {
        address.sin_addr.s_addr = INADDR_ANY;
    }
    // Set after the name has been read, so a port inside the interface text is overridden. A port
    // of -1 binds 0, which lets the system pick a free one.
    address.sin_port = port == -1 ? 0 : htons(uint16_t(port));
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        hxLibPrint("WARNING: UDP_OpenSocket: bind: %s\n", Net_ErrorText());
        close(fd);
        return 0;
    }
    return fd;
}

bool Net_WaitForUPDPacket(int socket, int timeoutMs) {
    if (socket == 0) return false;
    // Without a timeout it answers true unseen; the socket is non-blocking, so the read that
    // follows finds out at no cost.
    if (timeoutMs <= 0) return true;
    pollfd entry{socket, POLLIN, 0};
    int result = poll(&entry, 1, timeoutMs);
    if (result < 0) {
        hxLibDevPrint("Net_WaitForUPDPacket select(): %s\n", std::strerror(errno));
        return false;
    }
    return result > 0;
}

// Anyone can send oversized datagrams: a flood must not flood the console too.
static hxPrintLimit oversizeReports(OVERSIZE_REPORT_BURST, OVERSIZE_REPORT_WINDOW_MS);

bool Net_GetUDPPacket(int socket, hxNetAddress& from, void* data, int& size, int maxSize) {
    // Returns true for a packet taken and false for none, an error or an oversize one; `size` is
    // written on success alone, `from` also for an oversize packet.
    if (socket == 0 || maxSize <= 0) return false;
    sockaddr_in sender{};
    socklen_t senderLength = sizeof(sender);
    ssize_t got = recvfrom(socket, data, size_t(maxSize), 0, reinterpret_cast<sockaddr*>(&sender), &senderLength);
    if (got < 0) {
        // An empty queue is the normal end of reading. The two connection errors echo an earlier
        // send that the far side refused, and are not reported.
        if (errno != EWOULDBLOCK && errno != EAGAIN && errno != ECONNRESET && errno != ECONNREFUSED)
            Sys_DebugPrintf("Net_GetUDPPacket: %s\n", Net_ErrorText());
        return false;
    }
    if (!Net_SockaddrToAddress(sender, from)) return false;
    // A datagram that fills the buffer cannot be told from one that was cut, so it counts as
    // oversize: with maxSize 1024 the largest accepted packet has 1023 bytes.
    if (got >= maxSize) {
        int suppressed = 0;
        if (oversizeReports.Allow(Sys_ElapsedMs(), suppressed)) {
            if (suppressed > 0) Sys_DebugPrintf("Net_GetUDPPacket: %d oversize packets not shown\n", suppressed);
            Sys_DebugPrintf("Net_GetUDPPacket: oversize packet from %s\n", Sys_AddressToText(from));
        }
        return false;
    }
    size = int(got);
    return true;
}

// A socket bound to the loopback reaches only this machine: its broadcast goes to 127.0.0.1.
static bool BoundToLoopback(int socket) {
    sockaddr_in bound{};
    socklen_t length = sizeof(bound);
    // When the bound address cannot be read, the socket counts as not on the loopback and the
    // broadcast goes out unchanged.
    if (getsockname(socket, reinterpret_cast<sockaddr*>(&bound), &length) != 0) return false;
    return (ntohl(bound.sin_addr.s_addr) >> 24) == 127;
}

void Net_SendUDPPacket(int socket, int length, const void* data, const hxNetAddress& to) {
    if (socket == 0) return;
    sockaddr_in address;
    Net_AddressToSockaddr(to, address);
    if (to.type == HX_ADDRESS_BROADCAST && BoundToLoopback(socket)) address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (sendto(socket, data, size_t(length), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&address),
               sizeof(address)) < 0) {
        // A full send buffer drops the packet silently, as UDP may lose packets anyway.
        if (errno == EWOULDBLOCK || errno == EAGAIN) return;
        // A broadcast with no suitable address to send from is not reported either.
        if (errno == EADDRNOTAVAIL && to.type == HX_ADDRESS_BROADCAST) return;
        Sys_DebugPrintf("Net_SendUDPPacket: %s\n", Net_ErrorText());
    }
}

// Packets held back by net_forceLatency, in a pool of nodes that grows in blocks of 64 and is
// reused. A node keeps the whole packet, however long.
struct hxUdpPort::Queues {
    struct Node {
        // A vector keeps its capacity when the node goes back to the pool, so later packets of
        // similar size need no new allocation.
        std::vector<uint8_t> data;
        hxNetAddress address;
        int32_t size;
        // When the packet was queued, in Sys_ElapsedMs time; it is due once this lies the latency
        // or more in the past.
        int32_t time;
        Node* next;
    };
    // Holds nodes in order of arrival, which is also order of time, so looking at the head is
    // enough to know whether anything is due.
    struct Fifo {
        Node* head = nullptr;
        Node* tail = nullptr;
        void Push(Node* node) {
            node->next = nullptr;
            if (tail != nullptr) tail->next = node;
            else head = node;
            tail = node;
        }
        Node* Pop() {
            // The list must not be empty: the head is used unchecked, so callers test it first.
            Node* node = head;
            head = node->next;
            if (head == nullptr) tail = nullptr;
            return node;
        }
    };
    Fifo send;
    Fifo receive;
    // Owns the nodes; the lists just point into these blocks, which stay put until the port
    // closes.
    std::vector<std::unique_ptr<Node[]>> blocks;
    Node* freeNodes = nullptr;

    Node* Alloc(const hxNetAddress& address, const void* data, int size) {
        if (freeNodes == nullptr) {
            blocks.emplace_back(new Node[64]);
            Node* block = blocks.back().get();
            // Chains the fresh block into the free list, so the node with the highest index is
            // handed out first.
            for (int i = 0; i < 64; i++) {
                block[i].next = freeNodes;
                freeNodes = &block[i];
            }
        }
        Node* node = freeNodes;
        freeNodes = node->next;
        node->data.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
        node->address = address;
        node->size = size;
        node->time = Sys_ElapsedMs();
        return node;
    }
    void Free(Node* node) {
        node->next = freeNodes;
        freeNodes = node;
    }
};

hxUdpPort::hxUdpPort() = default;

hxUdpPort::~hxUdpPort() { Close(); }

bool hxUdpPort::Open(int portNumber) {
    // Reopening starts from a closed port, and a refused number leaves the port closed as well.
    Close();
    // A number past 16 bits would bind some other port than the one asked for.
    if (portNumber < -1 || portNumber > 65535) return false;
    socket = UDP_OpenSocket(net_ip.StringValue(), portNumber);
    if (socket == 0) {
        boundPort = 0;
        return false;
    }
    sockaddr_in bound{};
    socklen_t length = sizeof(bound);
    // Asks the system for the number, since with -1 or 0 it chose the port itself.
    if (getsockname(socket, reinterpret_cast<sockaddr*>(&bound), &length) == 0) boundPort = ntohs(bound.sin_port);
    else boundPort = portNumber == -1 ? 0 : portNumber;
    queues = std::make_unique<Queues>();
    return true;
}

void hxUdpPort::Close() {
    if (socket == 0) return;
    // Frees the packets still held back; they are neither sent nor delivered.
    queues.reset();
    close(socket);
    socket = 0;
    boundPort = 0;
}

bool hxUdpPort::ReceivePacket(hxNetAddress& from, void* data, int& size, int maxSize) {
    if (socket == 0) return false;
    const int latency = net_forceLatency.IntegerValue();
    bool got = false;
    for (;;) {
        got = Net_GetUDPPacket(socket, from, data, size, maxSize);
        if (!got) break;
        // A lost packet is not counted, and the loop goes straight on to the next one waiting.
        if (LosePacket()) continue;
        receivedPackets++;
        receivedBytes += size;
        if (latency <= 0) break;
        // With a latency set, the loop drains the socket into the queue before anything is
        // delivered, so each packet is stamped close to its arrival.
        queues->receive.Push(queues->Alloc(from, data, size));
    }
    if (latency <= 0 && queues->receive.head == nullptr) return got;

    Queues::Node* oldest = queues->receive.head;
    // Only the head is tested, so one call delivers at most one held packet: at a latency of 100,
    // one queued at 1000 is released from 1100 on.
    if (oldest == nullptr || oldest->time > Sys_ElapsedMs() - latency) return false;
    queues->receive.Pop();
    // A held packet larger than the caller can take is dropped rather than cut.
    const bool fits = oldest->size < maxSize;
    if (fits) {
        std::memcpy(data, oldest->data.data(), size_t(oldest->size));
        size = oldest->size;
        from = oldest->address;
    }
    queues->Free(oldest);
    return fits;
}

bool hxUdpPort::ReceivePacketBlocking(hxNetAddress& from, void* data, int& size, int maxSize, int timeoutMs) {
    // The result is ignored on purpose: even when nothing new arrived, a packet held back earlier
    // may be due by now.
    Net_WaitForUPDPacket(socket, timeoutMs);
    return ReceivePacket(from, data, size, maxSize);
}

void hxUdpPort::SendPacket(const hxNetAddress& to, const void* data, int size) {
    // Counted before the tests for muting and loss, so the totals show what was asked for, not
    // what left the machine.
    sentPackets++;
    sentBytes += size;
    if (muted || LosePacket()) return;
    const int latency = net_forceLatency.IntegerValue();
    // With no latency but packets still queued, the new one lines up behind them; the loop below
    // then sends all of them in order. Without queues the port is closed, and the send does
    // nothing on socket 0.
    if (queues == nullptr || (latency <= 0 && queues->send.head == nullptr)) {
        Net_SendUDPPacket(socket, size, data, to);
        return;
    }
    queues->send.Push(queues->Alloc(to, data, size));
    const int now = Sys_ElapsedMs();
    // Each send also flushes the held packets that have come due, oldest first.
    while (queues->send.head != nullptr && queues->send.head->time <= now - latency) {
        Queues::Node* node = queues->send.Pop();
        Net_SendUDPPacket(socket, node->size, node->data.data(), node->address);
        queues->Free(node);
    }
}

// ---- TCP ----

hxTCP::~hxTCP() { Close(); }

// Makes a second descriptor for the same connection, so each object closes its own and the
// connection lives until both are closed. The duplicate shares the non-blocking mode and starts
// from 1 to stay off 0.
hxTCP& hxTCP::operator=(const hxTCP& other) {
    if (this == &other) return *this;
    Close();
    address = other.address;
    if (other.socket == 0) return *this;
    int fd = fcntl(other.socket, F_DUPFD_CLOEXEC, 1);
    if (fd < 0) {
        hxLibPrint("ERROR: hxTCP::=: WSADuplicateSocket: %s\n", Net_ErrorText());
        socket = 0;
        return *this;
    }
    socket = fd;
    return *this;
}

// Returns the bytes read, 0 when nothing is waiting and -1 on an error or a closed connection.
// `size` has to be positive, as a zero-byte receive looks like a close. The socket stays open
// after -1; closing it is the caller's part.
int hxTCP::Read(void* data, int size) {
    if (socket == 0) {
        hxLibPrint("hxTCP::Read: not initialized\n");
        return -1;
    }
    ssize_t got = recv(socket, data, size_t(size), 0);
    if (got < 0) {
        if (errno == EWOULDBLOCK || errno == EAGAIN) return 0;
        hxLibPrint("ERROR: hxTCP::Read: %s\n", Net_ErrorText());
        return -1;
    }
    if (got == 0) {
        hxLibDevPrint("hxTCP::Read: read 0 bytes - assume connection closed\n");
        return -1;
    }
    return int(got);
}

// Can send less than asked: the return value is the count taken, and the caller goes on from
// there.
int hxTCP::Write(const void* data, int size) {
    if (socket == 0) {
        hxLibPrint("hxTCP::Write: not initialized\n");
        return -1;
    }
    // A peer that went away must not end the server with SIGPIPE.
    ssize_t sent = send(socket, data, size_t(size), MSG_NOSIGNAL);
    if (sent < 0) {
        // A full non-blocking socket is no failure: the caller writes the rest later.
        if (errno == EWOULDBLOCK || errno == EAGAIN) return 0;
        hxLibPrint("ERROR: hxTCP::Write: %s\n", Net_ErrorText());
        return -1;
    }
    return int(sent);
}

// Sends from `offset` without moving the descriptor's own position, and advances `offset` by what
// was sent: if 20000 of 65536 bytes go out from 0, it returns 20000 and the next call starts
// there. On 0, -1 or FILE_NOT_SENDABLE the offset is unchanged.
int hxTCP::WriteFile(int descriptor, int64_t& offset, int size) {
    if (socket == 0) {
        hxLibPrint("hxTCP::WriteFile: not initialized\n");
        return -1;
    }
    if (size <= 0) return 0;
    off_t at = off_t(offset);
    // A peer that went away must not end the server with SIGPIPE; sendfile takes no flags, so
    // the signal is held off for the call.
    sigset_t pipe, saved;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    // Blocks the signal for this thread only and saves the old mask, which is restored on every
    // path below.
    pthread_sigmask(SIG_BLOCK, &pipe, &saved);
    const ssize_t sent = sendfile(socket, descriptor, &at, size_t(size));
    // Kept at once, as the signal calls below can change errno.
    const int error = errno;
    if (sent < 0 && error == EPIPE) {
        // The raised signal is pending while blocked: take it, so it never reaches the process.
        const timespec none{0, 0};
        sigtimedwait(&pipe, nullptr, &none);
    }
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    if (sent < 0) {
        if (error == EWOULDBLOCK || error == EAGAIN) return 0;
        // Nothing went: the descriptor, not the connection, is what the kernel refused.
        if (error == EINVAL || error == ENOSYS || error == ESPIPE || error == EOPNOTSUPP) return FILE_NOT_SENDABLE;
        errno = error;
        hxLibPrint("ERROR: hxTCP::WriteFile: %s\n", Net_ErrorText());
        return -1;
    }
    // Nothing sent for a non-empty request means the file ended: what the caller counts on is gone.
    if (sent == 0) return -1;
    offset = int64_t(at);
    return int(sent);
}

// Turns off the delay that collects small writes into larger segments; without a socket it does
// nothing.
void hxTCP::SetNoDelay() {
    int one = 1;
    if (socket != 0) setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
}

// Can be called repeatedly, since the descriptor is zeroed after closing; the address is cleared
// as well.
void hxTCP::Close() {
    if (socket != 0) close(socket);
    socket = 0;
    address = hxNetAddress{};
}

hxTCPServer::~hxTCPServer() { Close(); }

bool Sys_LocalAddressFacing(const hxNetAddress& to, hxNetAddress& out) {
    sockaddr_in target{};
    Net_AddressToSockaddr(to, target);
    if (target.sin_port == 0) target.sin_port = htons(9);   // connect wants a port; nothing is sent
    // Not moved off descriptor 0, because it is tested against -1 and closed again within this
    // function.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in local{};
    socklen_t length = sizeof(local);
    // A datagram socket's connect only picks the route: the kernel names the interface it uses.
    const bool found = connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof(target)) == 0 &&
                       getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0 &&
                       local.sin_addr.s_addr != htonl(INADDR_ANY);
    close(fd);
    return found && Net_SockaddrToAddress(local, out);
}

bool hxTCPServer::Listen(const char* host, uint16_t port) {
    sockaddr_in bindAddress{};
    bindAddress.sin_family = AF_INET;
    if (host != nullptr && *host != '\0' && strcasecmp(host, "localhost") != 0) {
        // The host is resolved before the old socket is touched, so a bad name leaves a running
        // listener as it was. Failures after Close below leave the server closed.
        if (!Net_TextToSockaddr(host, bindAddress, true)) {
            hxLibPrint("ERROR: hxTCPServer::Listen: bind: %s\n", "WSAEADDRNOTAVAIL");
            return false;
        }
    } else {
        bindAddress.sin_addr.s_addr = INADDR_ANY;
    }
    // 65535 asks the system for any free port and replaces a port given in the host text; the real
    // number is read back into `address` further down.
    bindAddress.sin_port = port == 65535 ? 0 : htons(port);

    if (socket != 0 && hxLib::commonService != nullptr)
        hxLib::commonService->DeveloperWarning("hxTCPServer::Listen: already initialized?");

    Close();
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd >= 0) fd = KeepOffZero(fd);
    if (fd < 0) {
        hxLibPrint("ERROR: hxTCPServer::Listen: socket: %s\n", Net_ErrorText());
        return false;
    }
    int one = 1;
    // Allows binding again soon after a restart, while connections of the previous run are still
    // winding down.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    if (bind(fd, reinterpret_cast<const sockaddr*>(&bindAddress), sizeof(bindAddress)) != 0) {
        hxLibPrint("ERROR: hxTCPServer::Listen: bind: %s\n", Net_ErrorText());
        close(fd);
        return false;
    }
    if (listen(fd, 10) != 0) {
        hxLibPrint("ERROR: hxTCPServer::Listen: listen: %s\n", Net_ErrorText());
        close(fd);
        return false;
    }
    // A listening socket that would block the server frame is of no use: close it.
    if (!SetNonBlocking(fd)) {
        hxLibPrint("WARNING: UDP_OpenSocket: ioctl FIONBIO: %s\n", Net_ErrorText());
        close(fd);
        return false;
    }
    socket = fd;
    sockaddr_in bound{};
    socklen_t length = sizeof(bound);
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length) == 0) {
        Net_SockaddrToAddress(bound, address);
    } else {
        Net_SockaddrToAddress(bindAddress, address);
    }
    hxLibDevPrint("Opened TCP connection (listen)\n");
    return true;
}

// False covers both nobody waiting and a failure; `client` keeps its old connection unless a new
// one is ready to be handed over.
bool hxTCPServer::Accept(hxTCP& client) {
    if (socket == 0) {
        hxLibPrint("hxTCPServer::Accept: not initialized\n");
        return false;
    }
    sockaddr_in peer{};
    socklen_t length = sizeof(peer);
    int fd = accept4(socket, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
    if (fd < 0) return false;
    fd = KeepOffZero(fd);
    if (fd < 0) return false;
    // Connections are read and written without blocking; one that cannot be is closed.
    if (!SetNonBlocking(fd)) {
        hxLibPrint("WARNING: UDP_OpenSocket: ioctl FIONBIO: %s\n", Net_ErrorText());
        close(fd);
        return false;
    }
    hxTCP accepted;
    Net_SockaddrToAddress(peer, accepted.address);
    accepted.socket = fd;
    client = accepted;   // takes its own handle; ours closes with `accepted`
    // The assignment can fail to duplicate the handle, which leaves the client without a socket.
    return client.socket != 0;
}

void hxTCPServer::Close() {
    if (socket != 0) close(socket);
    socket = 0;
    address = hxNetAddress{};
}

// ---- the watch list ----

bool hxSocketWatchList::Set::Has(int s) const {
    for (int i = 0; i < count; i++) {
        if (sockets[i] == s) return true;
    }
    return false;
}

// `flags` is the complete new interest of the socket, not an addition: 1 read, 2 write, 4
// exceptional data. Changing from 3 to 1 takes it out of the write set, and 0 takes it out of all
// three.
void hxSocketWatchList::Change(int socket, int flags) {
    static const int bits[3] = {1, 2, 4};
    for (int k = 0; k < 3; k++) {
        Set& set = sets[k];
        if (flags & bits[k]) {
            // No socket is listed twice, which bounds the sets and lets the removal below stop at
            // the first match.
            if (!set.Has(socket) && set.count < MAX_SOCKETS) set.sockets[set.count++] = socket;
        } else {
            for (int i = 0; i < set.count; i++) {
                if (set.sockets[i] != socket) continue;
                std::memmove(&set.sockets[i], &set.sockets[i + 1], sizeof(int) * size_t(set.count - i - 1));
                set.count--;
                break;
            }
        }
    }
    if (flags == 0) {
        if (socket == maxSocket) {
            // Walks down to the next socket still listed: with 5, 7 and 9 watched, removing 9 ends
            // at 7. With nothing left it ends at -1.
            while (maxSocket >= 0 && !sets[0].Has(maxSocket) && !sets[1].Has(maxSocket) && !sets[2].Has(maxSocket))
                maxSocket--;
        }
    } else if (socket > maxSocket) {
        maxSocket = socket;
    }
}

int hxSocketWatchList::Poll(int timeoutMs) {
    // Room for the worst case, in which the three sets are full and have no socket in common.
    pollfd entries[3 * MAX_SOCKETS];
    int count = 0;
    // Finds or adds the entry of a socket, so one listed in several sets is polled once with its
    // events combined.
    auto entryFor = [&](int s) -> pollfd& {
        for (int i = 0; i < count; i++) {
            if (entries[i].fd == s) return entries[i];
        }
        entries[count] = pollfd{s, 0, 0};
        return entries[count++];
    };
    for (int i = 0; i < sets[0].count; i++) entryFor(sets[0].sockets[i]).events |= POLLIN;
    for (int i = 0; i < sets[1].count; i++) entryFor(sets[1].sockets[i]).events |= POLLOUT;
    for (int i = 0; i < sets[2].count; i++) entryFor(sets[2].sockets[i]).events |= POLLPRI;
    // Cleared before the wait, so after a timeout or an error Status reports nothing from an
    // earlier round.
    for (auto& r : ready) r.count = 0;
    int result = poll(entries, nfds_t(count), timeoutMs < 0 ? -1 : timeoutMs);
    if (result < 0) {
        hxLibPrint("POLL:%s\n", std::strerror(errno));
        return result;
    }
    int readyCount = 0;
    for (int i = 0; i < count; i++) {
        const pollfd& e = entries[i];
        bool any = false;
        // Hang-ups and errors count as readable, so the owner reads and learns that the connection
        // is gone.
        if ((e.events & POLLIN) && (e.revents & (POLLIN | POLLHUP | POLLERR))) {
            ready[0].sockets[ready[0].count++] = e.fd;
            any = true;
        }
        if ((e.events & POLLOUT) && (e.revents & (POLLOUT | POLLERR))) {
            ready[1].sockets[ready[1].count++] = e.fd;
            any = true;
        }
        if ((e.events & POLLPRI) && (e.revents & (POLLPRI | POLLERR | POLLNVAL))) {
            ready[2].sockets[ready[2].count++] = e.fd;
            any = true;
        }
        // Counts sockets, not events: one that is both readable and writable adds 1. A timeout
        // gives 0.
        if (any) readyCount++;
    }
    return readyCount;
}

// Answers from the latest Poll with the same bits that Change takes: 3 means readable and
// writable.
int hxSocketWatchList::Status(int socket) const {
    return (ready[0].Has(socket) ? 1 : 0) | (ready[1].Has(socket) ? 2 : 0) | (ready[2].Has(socket) ? 4 : 0);
}
