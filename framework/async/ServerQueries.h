// The server's out-of-band side that needs no client slots: "print" answers, the server
// information block, info queries and the remote console, with the limits that keep a server
// from answering floods (answers per address and in all, remote-console failures per address).
#pragma once

#include "baselib/containers/Dict.h"
#include "baselib/text/ConstantTime.h"
#include "sys/NetAddress.h"
#include "sys/PrintLimit.h"

#include <cstdint>

class hxBitMsg;
class hxUdpPort;

// Kinds of the "print" packet.
enum hxPrintKind : int32_t {
    PRINT_REFUSAL = 0,
    PRINT_PROTOCOL = 1,
    PRINT_REMOTE_CONSOLE = 2,
    PRINT_GAME_REFUSAL = 3,
    PRINT_BAD_CHALLENGE = 4,
};

// Answers to queries: at most perAddress per address and total in all within each second.
class hxAnswerLimiter {
public:
    static constexpr int PER_ADDRESS = 8;
    static constexpr int TOTAL = 256;
    static constexpr int WINDOW_MS = 1000;

    hxAnswerLimiter() = default;
    // Tighter limits; total is at most TOTAL, the size of the address table.
    hxAnswerLimiter(int perAddress, int total)
        : perAddress(perAddress), total(total < TOTAL ? total : TOTAL) {}

    // True when an answer to this address may go out now; counts it.
    bool Allow(const hxNetAddress& from, int now);
    void Clear();

private:
    struct Entry {
        uint32_t ip;
        int windowStart;
        int count;
    };
    int perAddress = PER_ADDRESS;
    int total = TOTAL;
    Entry entries[TOTAL] = {};
    int used = 0;
    int windowStart = 0;
    int count = 0;
};

// Remote-console failures: three within ten seconds shut an address out for a minute. A full
// table forgets only entries that no longer count, and until one does, strangers wait. The
// source of a datagram can be forged, so failures are laid only on senders that never proved
// themselves: an exact address (with its port) that gave the right password is trusted while
// the password stays the same, and neither its own failures nor anyone's forged in its name
// shut it out. A guesser gains nothing from that: it had the password. A connected player's
// failures count against its exact address as well as its host's, and only the first shuts that
// player out: guesses forged from another port of its host lock out neither it nor the admin
// playing there, while its own guesses are limited as anyone's.
class hxRemoteConsoleGuard {
public:
    static constexpr int MAX_FAILURES = 3;
    static constexpr int FAILURE_WINDOW_MS = 10000;
    static constexpr int LOCKOUT_MS = 60000;
    static constexpr int MAX_ADDRESSES = 256;
    static constexpr int MAX_TRUSTED = 16;

    // connected: the address holds a client slot, and only its exact address counts.
    bool Blocked(const hxNetAddress& from, int now, bool connected = false) const;
    // True when this failure starts a lock-out.
    bool Failed(const hxNetAddress& from, int now, bool connected = false);
    // The right password came from this address.
    void Passed(const hxNetAddress& from);
    bool Trusted(const hxNetAddress& from) const;
    // A new password ends every trust given under the old one.
    void SetPassword(const char* password);
    void Clear();

private:
    struct Entry {
        uint32_t ip;
        int firstFailure;
        int failures;
        int blockedUntil;
        uint32_t port;   // PORT_ANY: every port of the host
    };
    static constexpr uint32_t PORT_ANY = 0x10000;
    Entry* Find(uint32_t ip, uint32_t port);
    const Entry* Find(uint32_t ip, uint32_t port) const;
    bool BlockedKey(uint32_t ip, uint32_t port, int now) const;
    bool FailedKey(uint32_t ip, uint32_t port, int now);
    Entry* FindStale(int now);
    Entry entries[MAX_ADDRESSES] = {};
    int used = 0;
    hxNetAddress trusted[MAX_TRUSTED] = {};
    int nextTrusted = 0;
    uint32_t passwordHash = 0;
};

// Lines a peer's packets print (a message of unknown type, a reconnect too soon): a hostile
// peer sends them as fast as it likes, so a few show in each window and the rest are counted.
constexpr int PEER_REPORT_BURST = 8;
constexpr int PEER_REPORT_WINDOW_MS = 10000;

constexpr int MAX_CHALLENGES = 1024;

enum hxChallengeState : int32_t {
    CHALLENGE_NEW = 0,
    CHALLENGE_OK = 1,
    CHALLENGE_LAN_ONLY = 2,
    CHALLENGE_PURE_WAIT = 3,
    CHALLENGE_PURE_OK = 4,
};

struct hxServerChallenge {
    hxNetAddress address;
    int clientId;
    int challenge;
    int time;
    int pingTime;
    bool connected;
    int state;
    int OS;
    char guid[12];
    bool isRelay;
};

// The handshake steps that need client slots, and the slots' part of the server information.
class hxHandshakeHandler {
public:
    virtual ~hxHandshakeHandler() = default;
    virtual void ProcessConnect(const hxNetAddress& from, hxBitMsg& msg) = 0;
    virtual void ProcessPureMessage(const hxNetAddress& from, hxBitMsg& msg) = 0;
    virtual void ProcessDownloadRequest(const hxNetAddress& from, hxBitMsg& msg) = 0;
    // The connected slots' entries and the end value 32.
    virtual void WriteClientList(hxBitMsg& msg) = 0;
    // Whether a connected slot's channel goes to exactly this address: its handshake proved
    // that the sender receives there, which a forged source cannot.
    virtual bool IsConnectedAddress(const hxNetAddress&) const { return false; }
};

// Starts an out-of-band packet in buffer: the out-of-band mark and the command.
void StartOutOfBand(hxBitMsg& msg, uint8_t* buffer, int size, const char* command);

// The command text as the remote console prints it: whatever follows a name holding the word
// "password" (any case; every password variable's), up to the end of the command, stands as
// "********" (never on screen or in the log). out holds size bytes and is always terminated.
void HideRemoteConsolePassword(const char* command, char* out, int size);

// Opens the port the variable names, or else the first free one of count from firstPort.
bool OpenServerPort(hxUdpPort& port, const char* portVariable, int firstPort, int count);

class hxServerQueries {
public:
    explicit hxServerQueries(hxUdpPort& port) : port(port) {}

    // At most this many "sending challenge" lines in each window; then how many were held back.
    static constexpr int CHALLENGE_REPORT_BURST = 32;
    static constexpr int CHALLENGE_REPORT_WINDOW_MS = 10000;
    // Commands the remote console runs in each second, per address and in all: the password
    // grants commands, not all of the server's time, and each one ends the server frame.
    static constexpr int REMOTE_COMMANDS_PER_ADDRESS = 8;
    static constexpr int REMOTE_COMMANDS_TOTAL = 32;
    // At most this many "rcon from ... refused" lines in each window; then how many were held back.
    static constexpr int REMOTE_REFUSAL_REPORT_BURST = 4;
    static constexpr int REMOTE_REFUSAL_REPORT_WINDOW_MS = 10000;

    // True only when a remote-console command ran: the server frame then ends at once.
    bool ProcessConnectionlessMessage(const hxNetAddress& from, hxBitMsg& msg, int now);
    // What waits on the port, with only its out-of-band packets answered (1024 at the most).
    void ProcessConnectionlessOnly(int now);
    void PrintOOB(const hxNetAddress& to, int kind, const char* text);
    // An out-of-band packet of the command alone, such as "disconnect".
    void SendOutOfBand(const hxNetAddress& to, const char* command);
    // "disconnect" to the sender of a channel packet that belongs to no slot, a few times a
    // second per address at most: the notice is longer than the smallest such packet, so
    // unanswered forged floods cannot turn the port into an amplifier.
    void SendDisconnectNotice(const hxNetAddress& to, int now);
    // The game's refusal of a connect: its code and the reason it gave.
    void SendGameRefusal(const hxNetAddress& to, int code, const char* reason);
    // A connect taken: the number the peer is, the game's initialisation and the information.
    void SendConnectResponse(const hxNetAddress& to, int clientNum, int gameInitId, int gameFrame, int gameTime,
                             const hxDict& info);
    // Tells the master servers about the server, at most every 300 s unless forced.
    void Heartbeat(bool force);
    int nextHeartbeatTime = 0;
    void WriteServerInfo(hxBitMsg& msg);

    // Set by the server's (or the relay's) map start, cleared when the map goes down.
    bool mapRunning = false;
    // Set while the map starts: the game holds no server information yet, so its admission would
    // refuse a connect with a wrong reason ("takes no players").
    bool mapLoading = false;
    // The session's server information.
    hxDict serverInfo;
    // Set by the server: its channel number and its clock.
    int serverId = 0;
    int serverTime = 0;

    // Takes "connect", "pureClient" and "downloadRequest"; without one they go unanswered.
    hxHandshakeHandler* handshake = nullptr;
    // The relay's port: challenges may come from relays, and the relay's variables apply.
    bool relay = false;

    void ClearChallenges();
    // The record of this address's challenge, or -1 with the bad-challenge answer sent.
    int FindChallenge(const hxNetAddress& from, int challenge);
    // False, with the answer that names the protocol spoken here, for any other protocol.
    bool CheckProtocol(const hxNetAddress& from, uint32_t protocol);
    // Whether this address (with its port) last gave the right password with "verifyRconPass".
    bool PassedRemoteConsoleCheck(const hxNetAddress& address) const;
    const hxServerChallenge& Challenge(int index) const { return challenges[index]; }
    hxServerChallenge& ChallengeRecord(int index) { return challenges[index]; }

private:
    void ProcessGetInfo(const hxNetAddress& from, hxBitMsg& msg, bool verbose);
    bool ProcessRemoteConsole(const hxNetAddress& from, hxBitMsg& msg, int now);
    static void FlushRemoteConsole(const char* text);
    void ProcessChallenge(const hxNetAddress& from, hxBitMsg& msg);

    hxUdpPort& port;
    hxAnswerLimiter answers;
    hxAnswerLimiter notices;
    // The handshake's refusals (no map, another protocol, no such challenge) need no valid
    // challenge, and the protocol's is four times as long as the shortest "connect".
    hxAnswerLimiter refusals;
    // The clock of the out-of-band packet being handled.
    int packetTime = 0;
    // The console's "sending challenge" lines: a flood of challenges from many sources would
    // otherwise fill the log at the rate the answers go out.
    hxPrintLimit challengeReports{CHALLENGE_REPORT_BURST, CHALLENGE_REPORT_WINDOW_MS};
    hxRemoteConsoleGuard remoteConsole;
    hxAnswerLimiter remoteCommands{REMOTE_COMMANDS_PER_ADDRESS, REMOTE_COMMANDS_TOTAL};
    hxPrintLimit remoteRefusalReports{REMOTE_REFUSAL_REPORT_BURST, REMOTE_REFUSAL_REPORT_WINDOW_MS};
    hxNetAddress remoteConsoleAddress{};
    bool remoteConsoleSilent = false;
    hxServerChallenge challenges[MAX_CHALLENGES] = {};
    // The addresses that passed "verifyRconPass", oldest overwritten first.
    static constexpr int MAX_VERIFIED_ADDRESSES = 8;
    hxNetAddress verifiedAddresses[MAX_VERIFIED_ADDRESSES] = {};
    int nextVerifiedAddress = 0;
    void ForgetVerifiedAddress(const hxNetAddress& address);
};
