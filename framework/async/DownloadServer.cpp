// The built-in HTTP download server: admission records, the request reader and the paced,
// round-robin sender. One request per connection, a fixed header, no other status than 200/400.
#include "framework/async/DownloadServer.h"

#include "baselib/Lib.h"
#include "baselib/text/Str.h"
#include "framework/console/CVar.h"
#include "framework/Common.h"
#include "framework/files/File.h"
#include "framework/files/FileSystem.h"
#include "framework/GameBinding.h"
#include "framework/files/PathValidator.h"
#include "framework/async/AsyncNetwork.h"
#include "framework/async/AsyncRelay.h"
#include "matchmod/Game.h"
#include "sys/Platform.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

hxDownloadServer downloadServer;

namespace {

hxCVar net_httpServerPort("net_httpServerPort", "", CVF_SYSTEM | CVF_INTEGER | CVF_ARCHIVE,
                          "TCP Port for simple built-in HTTP server");
hxCVar net_httpServerGlobalBW("net_httpServerGlobalBW", "0", CVF_SYSTEM | CVF_INTEGER | CVF_ARCHIVE,
                              "Global bandwidth limit for built-in HTTP server (kilobytes/second, 0=inf)", 0.0f,
                              2000000.0f);
hxCVar net_httpServerPlayerBW("net_httpServerPlayerBW", "0", CVF_SYSTEM | CVF_INTEGER | CVF_ARCHIVE,
                              "Per-player bandwidth limit for built-in HTTP server (kilobytes/second, 0=inf)", 0.0f,
                              2000000.0f);
hxCVar net_httpServerBaseURL("net_httpServerBaseURL", "", CVF_SYSTEM | CVF_READ_ONLY, "");

constexpr int FIRST_PORT = 28004;
constexpr int PORT_COUNT = 4;
// A new record's window: now + 570000 expires 30000 ms past that, 600000 ms after admission.
constexpr int32_t ADMISSION_LEAD = 570000;
constexpr int32_t ALLOWED_IDLE = 30000;
constexpr int32_t STALL_LIMIT = 60000;

constexpr char BAD_REQUEST[] = "HTTP/1.1 400 Bad Request\r\nServer: hxDownloadServer/1.0\r\nConnection: close\r\n\r\n";
static_assert(sizeof(BAD_REQUEST) - 1 == 77);
constexpr char SUCCESS_HEADER[] =
    "HTTP/1.1 200 OK\r\nServer: hxDownloadServer/1.0\r\nContent-Encoding: application/octet-stream\r\n"
    "Content-Length: %d\r\nConnection: close\r\n\r\n";

hxCommon* Common() { return hxLib::commonService; }

// Credit in bytes for a limit in kilobytes per second (a byte per millisecond) over elapsed ms,
// worked in 64 bits: 2000000 kB/s over a long stall overflows 32.
uint64_t Credit(int limit, int32_t elapsed) { return uint64_t(std::max(limit, 0)) * uint64_t(std::max(elapsed, 0)); }

// One second's worth, but never under one chunk: a lower cap would never let a chunk go.
uint64_t CreditCap(int limit) { return std::max<uint64_t>(Credit(limit, 1000), hxDownloadServer::CHUNK_SIZE); }

uint32_t SubtractFloor(uint32_t credit, uint64_t amount) { return amount >= credit ? 0 : credit - uint32_t(amount); }

// A limited transfer spends its credit in whole chunks, so its pace stays a chunk at a time.
uint32_t WholeChunks(uint32_t credit) { return credit - credit % uint32_t(hxDownloadServer::CHUNK_SIZE); }

// Reads of a file sent by copies: large blocks make few calls a frame; of 64 KB to 2 MB, 512 KB
// brought a 64 MB pak to a peer on this host soonest.
constexpr int STREAM_BLOCK = 1 << 19;

// The OS descriptor behind a pak opened on disk, -1 for any other file.
int DescriptorOf(hxFile* file) {
    hxFile_Permanent* permanent = dynamic_cast<hxFile_Permanent*>(file);
    return permanent != nullptr && permanent->handle != nullptr ? fileno(permanent->handle) : -1;
}

// The pak that the request path names: the path begins with '/' and must end a pak's OS path.
int FindDownloadPak(const char* path, char* osPath) {
    osPath[0] = '\0';
    if (path[0] != '/' || hxLib::fileService == nullptr) return 0;
    return hxLib::fileService->GetDownloadPakByName(path + 1, osPath, nullptr);
}

// A peer on this host copies the bytes out of its socket itself, so sending from the file in the
// kernel spares no copy there, and its page-by-page work costs the frame more than two plain
// copies; across the network it spares the copy.
bool OnThisHost(const hxNetAddress& address) {
    return address.type == HX_ADDRESS_LOOPBACK || (address.type == HX_ADDRESS_IP && address.ip[0] == 127);
}

// Position of the first space, carriage return or line feed at or after from, or length.
int FindSeparator(const char* text, int from, int length) {
    for (int i = from; i < length; i++) {
        if (text[i] == ' ' || text[i] == '\r' || text[i] == '\n') return i;
    }
    return length;
}

// Closing a socket with unread bytes resets the connection, and a reset can cost the peer the
// reply it was sent (a refusal shows as "connection reset" rather than as an empty reply), so
// what is already waiting is read away first.
void CloseConnection(hxTCP& connection) {
    if (connection.socket != 0) {
        char scratch[hxDownloadServer::REQUEST_SIZE];
        for (int i = 0; i < 16 && connection.Read(scratch, int(sizeof(scratch))) > 0; i++) {
        }
    }
    connection.Close();
}

}  // namespace

int32_t hxDownloadServer::Now() { return clock != nullptr ? clock() : Sys_ElapsedMs(); }

// Clock differences wrap in 32 bits, so an expiry base ahead of now never overflows.
bool hxDownloadServer::Expired(int32_t now, int32_t since, int32_t limit) {
    return Sys_MsBetween(since, now) >= limit;
}

// =============================================================================================
// Start and stop
// =============================================================================================

bool hxDownloadServer::OpenPort() {
    if (listenSocket.socket == 0) {
        const char* ip = hxLib::cvarService->GetCVarString("net_ip");
        const int port = net_httpServerPort.IntegerValue();
        if (port != 0) {
            if (port < 0 || port > 65535 || !listenSocket.Listen(ip, uint16_t(port))) {
                Common()->Printf("Unable to open built-in HTTP server on port %d (net_httpPort)\n", port);
                return false;
            }
        } else {
            bool opened = false;
            for (int i = 0; i < PORT_COUNT && !opened; i++) opened = listenSocket.Listen(ip, uint16_t(FIRST_PORT + i));
            if (!opened) {
                Common()->Printf("Unable to open built-in HTTP server network port.\n");
                return false;
            }
        }
    }
    Common()->DeveloperPrintf("Built-in HTTP server opened on %s\n", Sys_AddressToText(listenSocket.address));
    return true;
}

void hxDownloadServer::Start() {
    if (active || !OpenPort()) return;
    char url[1024];
    std::snprintf(url, sizeof(url), "http://%s/", Sys_AddressToText(listenSocket.address));
    net_httpServerBaseURL.SetString(url);
    watchList.Change(listenSocket, 1);
    lastTime = Now();
    globalBudget = 0;
    active = true;
}

hxStr hxDownloadServer::BaseURLFor(const hxNetAddress& client) const {
    hxNetAddress where = listenSocket.address;
    const bool everyInterface =
        where.type == HX_ADDRESS_IP && where.ip[0] == 0 && where.ip[1] == 0 && where.ip[2] == 0 && where.ip[3] == 0;
    hxNetAddress local{};
    if (!everyInterface || !Sys_LocalAddressFacing(client, local)) {
        return hxStr(net_httpServerBaseURL.StringValue());
    }
    char url[128];
    // Digits, not "localhost": the URL goes to a client that reads it as given.
    const uint8_t loopback[4] = {127, 0, 0, 1};
    const uint8_t* ip = local.type == HX_ADDRESS_LOOPBACK ? loopback : local.ip;
    std::snprintf(url, sizeof(url), "http://%d.%d.%d.%d:%d/", ip[0], ip[1], ip[2], ip[3], int(where.port));
    return hxStr(url);
}

void hxDownloadServer::Shutdown() {
    if (!active) return;
    while (!lists[READING].empty()) RemoveClient(READING, lists[READING].begin());
    while (!lists[SENDING].empty()) RemoveClient(SENDING, lists[SENDING].begin());
    watchList.Change(listenSocket, 0);   // it stays open for the next Start
    active = false;
    net_httpServerBaseURL.SetString("");
    Common()->DeveloperPrintf("Built-in HTTP server shut down\n");
}

void hxDownloadServer::Close() {
    Shutdown();
    listenSocket.Close();
}

// =============================================================================================
// Records
// =============================================================================================

// Every call adds a record, but at most 4 per address and 256 in all: an address asking again
// replaces its oldest idle record, so repeated requests cannot grow the lists without bound.
void hxDownloadServer::AllowClient(const hxNetAddress& address) {
    const int32_t now = Now();
    PurgeExpired(now);
    int sameAddress = 0;
    for (int l = 0; l < LIST_COUNT; l++) {
        for (const hxDownloadClient& c : lists[l]) {
            if (Sys_CompareNetAdrBase(c.address, address)) sameAddress++;
        }
    }
    if (sameAddress >= MAX_RECORDS_PER_ADDRESS) {
        Records& allowed = lists[ALLOWED];
        auto oldest = std::find_if(allowed.begin(), allowed.end(), [&](const hxDownloadClient& c) {
            return Sys_CompareNetAdrBase(c.address, address);
        });
        if (oldest == allowed.end()) return;   // all of them busy: the address holds enough
        RemoveClient(ALLOWED, oldest);
    }
    if (AllowedCount() + ReadingCount() + SendingCount() >= MAX_RECORDS) {
        if (lists[ALLOWED].empty()) return;
        RemoveClient(ALLOWED, lists[ALLOWED].begin());
    }
    hxDownloadClient& record = lists[ALLOWED].emplace_back();
    record.time = Sys_MsAfter(now, ADMISSION_LEAD);
    record.address = address;
    record.request[0] = '\0';
}

void hxDownloadServer::RemoveClient(ListId from, Record record) {
    watchList.Change(record->connection, 0);
    record->connection.Close();
    if (record->file != nullptr) hxLib::fileService->CloseFile(record->file);
    lists[from].erase(record);
}

void hxDownloadServer::MoveClient(ListId from, Record record, ListId to, int flags) {
    watchList.Change(record->connection, flags);
    lists[to].splice(lists[to].end(), lists[from], record);
}

void hxDownloadServer::EndConnection(ListId from, Record record) {
    MoveClient(from, record, ALLOWED, 0);
    CloseConnection(record->connection);
    if (record->file != nullptr) {
        hxLib::fileService->CloseFile(record->file);
        record->file = nullptr;
    }
}

void hxDownloadServer::PurgeExpired(int32_t now) {
    Records& allowed = lists[ALLOWED];
    for (Record it = allowed.begin(); it != allowed.end();) {
        Record next = std::next(it);
        if (Expired(now, it->time, ALLOWED_IDLE)) RemoveClient(ALLOWED, it);
        it = next;
    }
}

// =============================================================================================
// The frame
// =============================================================================================

void hxDownloadServer::RunFrame() {
    if (!active) return;
    if (!hxAsyncNetwork::serverActive && !asyncRepeater.IsActive()) {
        Shutdown();
        return;
    }
    // A failed poll (a signal, a descriptor limit) costs one frame, not the server.
    if (watchList.Poll(0) < 0) {
        Common()->Printf("hxDownloadServer::RunFrame: Poll returned < 0\n");
        return;
    }
    const int32_t now = Now();
    const int32_t elapsed = Sys_MsBetween(lastTime, now);
    lastTime = now;

    PurgeExpired(now);
    if (watchList.Status(listenSocket) & 1) AcceptConnections(now);
    ReadRequests(now);
    SendChunks(now, elapsed);
}

void hxDownloadServer::AcceptConnections(int32_t now) {
    hxTCP accepted;
    while (listenSocket.Accept(accepted)) {
        Records& allowed = lists[ALLOWED];
        Record chosen = allowed.end();
        for (Record it = allowed.begin(); it != allowed.end(); ++it) {
            if (Sys_CompareNetAdrBase(it->address, accepted.address)) chosen = it;
        }
        // The watch list holds the listening socket and one socket per connection: a connection
        // beyond it would never be polled and would hold its record until it stalled out.
        const bool watchable = 1 + ReadingCount() + SendingCount() < hxSocketWatchList::MAX_SOCKETS;
        if (chosen == allowed.end() || !watchable) {
            if (!watchable) Common()->DeveloperPrintf("HTTP: no room to watch %s\n", Sys_AddressToText(accepted.address));
            CloseConnection(accepted);
            continue;
        }
        chosen->connection = accepted;
        accepted.Close();
        if (chosen->connection.socket == 0) continue;
        chosen->time = now;
        chosen->file = nullptr;
        chosen->requestLength = 0;
        chosen->budget = 0;
        // The request is often there with the connection: read it this frame.
        chosen->unpolled = true;
        MoveClient(ALLOWED, chosen, READING, 1);
    }
}

void hxDownloadServer::ReadRequests(int32_t now) {
    Records& reading = lists[READING];
    for (Record it = reading.begin(); it != reading.end();) {
        Record record = it++;
        const bool unpolled = record->unpolled;
        record->unpolled = false;
        if (!unpolled && (watchList.Status(record->connection) & 1) == 0) {
            if (Expired(now, record->time, STALL_LIMIT)) RemoveClient(READING, record);
            continue;
        }
        const int got = record->connection.Read(record->request + record->requestLength,
                                                REQUEST_SIZE - record->requestLength);
        if (got < 0 || record->requestLength + got >= REQUEST_SIZE) {
            EndConnection(READING, record);
            continue;
        }
        record->requestLength += got;
        record->request[record->requestLength] = '\0';
        const size_t length = size_t(record->requestLength);
        if (memmem(record->request, length, "\r\n\r\n", 4) == nullptr &&
            memmem(record->request, length, "\n\n", 2) == nullptr)
            continue;
        AnswerRequest(record);
    }
}

void hxDownloadServer::BadRequest(Record record) {
    Common()->Printf("HTTP: Bad request from %s\n", Sys_AddressToText(record->connection.address));
    record->connection.Write(BAD_REQUEST, int(sizeof(BAD_REQUEST) - 1));
    EndConnection(READING, record);
}

void hxDownloadServer::AnswerRequest(Record record) {
    const char* request = record->request;
    const int length = record->requestLength;

    const int methodEnd = FindSeparator(request, 0, length);
    if (methodEnd >= length || request[methodEnd] != ' ' || methodEnd != 3 || std::strncmp(request, "GET", 3) != 0) {
        BadRequest(record);
        return;
    }
    const int pathStart = methodEnd + 1;
    const int pathEnd = FindSeparator(request, pathStart, length);
    if (pathEnd >= length || request[pathEnd] != ' ') {
        BadRequest(record);
        return;
    }
    const int versionStart = pathEnd + 1;
    const int versionEnd = FindSeparator(request, versionStart, length);
    if (versionEnd >= length || request[versionEnd] == ' ') {
        BadRequest(record);
        return;
    }
    const std::string version(request + versionStart, size_t(versionEnd - versionStart));

    // The decoder reports the decoded length, so a "%00" shows as a NUL inside the path.
    int decodedLength = 0;
    char* decoded = curl_easy_unescape(nullptr, request + pathStart, pathEnd - pathStart, &decodedLength);
    if (decoded == nullptr) {
        BadRequest(record);
        return;
    }
    const std::string path(decoded);
    curl_free(decoded);
    Common()->DeveloperPrintf("Got %s %s request refered from %s for %s\n", version.c_str(), "GET", "(null)",
                              path.c_str());
    // A NUL, "..", a second leading slash or a drive in the decoded path is refused before any
    // look-up: the path names a pak below the game folders and nothing else.
    if (size_t(decodedLength) != path.size() || path.empty() || path[0] != '/' ||
        !hxIsSafeRelativePath(path.c_str() + 1)) {
        BadRequest(record);
        return;
    }

    char osPath[FS_MAX_DOWNLOAD_PATH];
    const int size = FindDownloadPak(path.c_str(), osPath);
    if (size == 0) {
        BadRequest(record);
        return;
    }
    char ip[128];
    hxStr::Copynz(ip, Sys_AddressToText(record->connection.address), int(sizeof(ip)));
    if (char* colon = std::strchr(ip, ':')) *colon = '\0';
    if (game == nullptr || !game->AllowHttpDownload(ip, path.c_str())) {
        BadRequest(record);
        return;
    }
    record->file = hxLib::fileService->OpenExplicitFileRead(osPath);
    if (record->file == nullptr) {
        BadRequest(record);
        return;
    }
    Common()->DeveloperPrintf("HTTP: Sending fs_game%s to %s\n", path.c_str(),
                              Sys_AddressToText(record->connection.address));
    record->sent = 0;
    record->copies = DescriptorOf(record->file) < 0 ||
                     (!kernelSendsToLocalPeers && OnThisHost(record->connection.address));
    record->connection.SetNoDelay();
    char header[1024];
    const int headerLength = std::snprintf(header, sizeof(header), SUCCESS_HEADER, size);
    // A header cut short would leave the body unframed: only a whole header counts as written.
    if (record->connection.Write(header, headerLength) != headerLength) {
        EndConnection(READING, record);
        return;
    }
    // The socket that just took the whole header has room: the body starts this frame.
    record->unpolled = true;
    MoveClient(READING, record, SENDING, 2);
}

// A pak on disk goes from the page cache to the socket in the kernel where that pays; a file the
// kernel cannot send from goes on by copies from where it stopped.
int hxDownloadServer::SendFromFile(hxDownloadClient& record, int size) {
    if (record.copies) return CopyFromFile(record, size);
    const int descriptor = DescriptorOf(record.file);
    int total = 0;
    while (total < size) {
        const int written = record.connection.WriteFile(descriptor, record.sent, size - total);
        if (written == hxTCP::FILE_NOT_SENDABLE) {
            record.copies = true;
            // Sending from the file left the file's own position at its start.
            if (record.sent != 0 && record.file->Seek(int32_t(record.sent), FS_SEEK_SET) != 0) return -1;
            const int copied = CopyFromFile(record, size - total);
            if (copied < 0) return total > 0 ? total : -1;
            return total + copied;
        }
        if (written < 0) return -1;
        if (written == 0) break;
        total += written;
    }
    return total;
}

// The file is read in large blocks, and what the socket did not take is read again next time
// (the file is moved back).
int hxDownloadServer::CopyFromFile(hxDownloadClient& record, int size) {
    static char block[STREAM_BLOCK];
    int total = 0;
    while (total < size) {
        const int read = record.file->Read(block, std::min(size - total, STREAM_BLOCK));
        if (read <= 0) return total > 0 ? total : -1;
        const int written = record.connection.Write(block, read);
        if (written < 0) return -1;
        total += written;
        record.sent += written;
        if (written < read) {
            record.file->Seek(-(read - written), FS_SEEK_CUR);
            break;
        }
    }
    return total;
}

// Each writable transfer sends what its socket takes, up to its own and the global credit in
// whole chunks; a transfer that sent moves behind the rest, and the walk visits each transfer once.
void hxDownloadServer::SendChunks(int32_t now, int32_t elapsed) {
    const int globalLimit = net_httpServerGlobalBW.IntegerValue();
    const int playerLimit = net_httpServerPlayerBW.IntegerValue();
    Records& sending = lists[SENDING];
    if (sending.empty()) {
        globalBudget = 0;
        return;
    }
    globalBudget = uint32_t(std::min(uint64_t(globalBudget) + Credit(globalLimit, elapsed), CreditCap(globalLimit)));

    const hxDownloadClient* firstMoved = nullptr;
    for (Record it = sending.begin(); it != sending.end() && &*it != firstMoved;) {
        Record record = it++;
        const bool unpolled = record->unpolled;
        record->unpolled = false;
        if (!unpolled && (watchList.Status(record->connection) & 2) == 0) {
            if (Expired(now, record->time, STALL_LIMIT)) RemoveClient(SENDING, record);
            continue;
        }
        // A transfer answered this frame earns credit from the next one: the time elapsed went
        // before it, and a limit must not pay for it.
        if (!unpolled) {
            record->budget =
                uint32_t(std::min(uint64_t(record->budget) + Credit(playerLimit, elapsed), CreditCap(playerLimit)));
        }
        record->time = now;
        if (playerLimit != 0 && record->budget < uint32_t(CHUNK_SIZE)) continue;
        if (globalLimit != 0 && globalBudget < uint32_t(CHUNK_SIZE)) continue;

        uint32_t allowed = FRAME_SEND_LIMIT;
        if (playerLimit != 0) allowed = std::min(allowed, WholeChunks(record->budget));
        if (globalLimit != 0) allowed = std::min(allowed, WholeChunks(globalBudget));
        const int64_t left = int64_t(record->file->Length()) - record->sent;
        const int written = left > 0 ? SendFromFile(*record, int(std::min<int64_t>(allowed, left))) : -1;
        if (written < 0) {
            EndConnection(SENDING, record);
            continue;
        }
        record->budget = SubtractFloor(record->budget, uint64_t(written));
        globalBudget = SubtractFloor(globalBudget, uint64_t(written));
        // The last byte written ends the transfer now, not a frame later: a client that fetches
        // its next pak as soon as this one is whole finds the record admitted again.
        if (record->sent >= record->file->Length()) {
            EndConnection(SENDING, record);
            continue;
        }
        MoveClient(SENDING, record, SENDING, 2);
        if (firstMoved == nullptr) firstMoved = &*record;
    }
    // No further charge for the transfers that waited: taking a chunk's credit for each of them
    // every frame kept any global limit below about 800 kB/s at zero, so it never sent. The
    // credit only ever pays for bytes written, and stops at zero.
}
