// hxDownloadServer: the built-in HTTP/1.1 server that lets admitted clients fetch the server's
// downloadable paks. It answers only "GET", only to addresses admitted a short time before, and
// runs inside the network frame on non-blocking sockets polled without waiting.
#pragma once

#include "baselib/text/Str.h"
#include "sys/Net.h"

#include <cstdint>
#include <list>

class hxFile;

class hxDownloadServer {
public:
    static constexpr int REQUEST_SIZE = 4096;
    static constexpr int CHUNK_SIZE = 8192;          // the least credit, and the unit a limit pays in
    // Unlimited, a transfer writes until its socket is full, but no more than this a frame, so
    // one fast peer cannot make a long frame for the rest (8 MB copies in about 2 ms). One chunk
    // a frame would cap every download at half a megabyte a second at 60 frames: a 64 MB pak
    // would take two minutes; 4 MB kept a peer on this host below what its socket takes in.
    static constexpr int FRAME_SEND_LIMIT = 1 << 23;
    static constexpr int MAX_RECORDS_PER_ADDRESS = 4;
    static constexpr int MAX_RECORDS = 256;

    hxDownloadServer() = default;
    hxDownloadServer(const hxDownloadServer&) = delete;
    hxDownloadServer& operator=(const hxDownloadServer&) = delete;

    void Start();
    void Shutdown();
    // Shutdown, then the listening socket closes too.
    void Close();
    bool OpenPort();
    // Admits the address's host for one connection at a time, for a limited window.
    void AllowClient(const hxNetAddress& address);
    // One frame of work; called every network frame, active or not.
    void RunFrame();

    bool IsActive() const { return active; }
    // The base URL a client at that address can reach: a server listening on every interface
    // names the one that client's packets come in on.
    hxStr BaseURLFor(const hxNetAddress& client) const;
    const hxTCPServer& ListenSocket() const { return listenSocket; }
    int AllowedCount() const { return int(lists[ALLOWED].size()); }
    int ReadingCount() const { return int(lists[READING].size()); }
    int SendingCount() const { return int(lists[SENDING].size()); }
    uint32_t GlobalBudget() const { return globalBudget; }

    // The clock the server reads; tests replace it to step time by hand.
    static inline int32_t (*clock)() = nullptr;
    // Peers on this host get their paks by plain reads and writes; tests set this to send to
    // them from the file in the kernel, as to a peer across the network.
    static inline bool kernelSendsToLocalPeers = false;

private:
    struct hxDownloadClient {
        int32_t time = 0;        // expiry base and last activity
        uint32_t budget = 0;     // this transfer's credit in bytes
        hxTCP connection;        // closed while the record is allowed
        hxFile* file = nullptr;  // the pak being sent
        int64_t sent = 0;        // bytes of the pak written so far
        int requestLength = 0;
        bool copies = false;     // the pak goes by reads and writes, not from the file in the kernel
        // Joined its list after this frame's poll: tried once at once, not a frame later.
        bool unpolled = false;
        hxNetAddress address{};  // only the host is compared
        char request[REQUEST_SIZE];
    };
    enum ListId { ALLOWED, READING, SENDING, LIST_COUNT };
    using Records = std::list<hxDownloadClient>;
    using Record = Records::iterator;

    static int32_t Now();
    static bool Expired(int32_t now, int32_t since, int32_t limit);

    void RemoveClient(ListId from, Record record);
    void MoveClient(ListId from, Record record, ListId to, int flags);
    // Back to the allowed list with its connection and file closed.
    void EndConnection(ListId from, Record record);
    void PurgeExpired(int32_t now);
    void AcceptConnections(int32_t now);
    void ReadRequests(int32_t now);
    void AnswerRequest(Record record);
    void BadRequest(Record record);
    void SendChunks(int32_t now, int32_t elapsed);
    // Up to size bytes of the record's pak onto its connection: the count, or -1 when the
    // connection failed or the pak ended early.
    static int SendFromFile(hxDownloadClient& record, int size);
    static int CopyFromFile(hxDownloadClient& record, int size);

    bool active = false;
    int32_t lastTime = 0;
    uint32_t globalBudget = 0;
    hxTCPServer listenSocket;
    Records lists[LIST_COUNT];
    hxSocketWatchList watchList;
};

// The process's one download server.
extern hxDownloadServer downloadServer;
