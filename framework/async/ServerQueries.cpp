// Out-of-band queries and the remote console on the server.
#include "framework/async/ServerQueries.h"

#include "baselib/Exception.h"
#include "baselib/Lib.h"
#include "baselib/msg/BitMsg.h"
#include "baselib/text/PrintableText.h"
#include "framework/console/CVar.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/Common.h"
#include "framework/files/FileSystem.h"
#include "framework/async/AsyncNetwork.h"
#include "framework/async/MsgChannel.h"
#include "sys/Net.h"
#include "sys/Platform.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <sys/random.h>

namespace {

constexpr int COMMAND_BUFFER = 2048;
constexpr int REMOTE_CONSOLE_TEXT = 1024;
// A flush of the remote console's output goes out as one "print": the -1, the command and its
// kind before the text, and the byte PrintOOB keeps free after it. A capture of the whole 16384
// bytes lost the last characters of every full flush.
constexpr int PRINT_HEADER_BYTES = 2 + int(sizeof("print")) + 4;
constexpr int CAPTURE_SIZE = MAX_MESSAGE_SIZE - PRINT_HEADER_BYTES - 1;
constexpr int HEARTBEAT_INTERVAL = 300000;
constexpr const char* REMOTE_COMMANDS_REFUSED = "too many remote console commands, wait a moment and send again\n";

hxServerQueries* capturing = nullptr;

uint32_t AddressKey(const hxNetAddress& address) {
    // Every loopback address is one sender.
    if (address.type == HX_ADDRESS_LOOPBACK) return 0x7F000001u;
    return (uint32_t(address.ip[0]) << 24) | (uint32_t(address.ip[1]) << 16) | (uint32_t(address.ip[2]) << 8) |
           uint32_t(address.ip[3]);
}

}  // namespace

void HideRemoteConsolePassword(const char* command, char* out, int size) {
    // Every password variable has the word in its name: the remote console's own, the join and
    // viewer passwords, the proxy's and the download server's.
    static const char word[] = "password";
    constexpr size_t wordLength = sizeof(word) - 1;
    if (size <= 0) return;
    int used = 0;
    auto put = [&](char c) {
        if (used < size - 1) out[used++] = c;
    };
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    const char* at = command;
    while (*at != '\0') {
        if (strncasecmp(at, word, wordLength) != 0) {
            put(*at++);
            continue;
        }
        // The rest of the name that holds the word; anything else begins the value, as the
        // tokenizer splits "name=x" too.
        while (*at == '_' || std::isalnum(static_cast<unsigned char>(*at))) put(*at++);
        // A remote command runs as one line, split neither at a ';' nor at a line end: all the
        // rest is the value ("set <name> a; b" sets "a ; b").
        bool value = false;
        for (; *at != '\0'; at++) {
            if (!blank(*at)) value = true;
        }
        if (value) {
            for (const char* mask = " ********"; *mask != '\0'; mask++) put(*mask);
        }
    }
    out[used] = '\0';
}

// ---- limits ----

bool hxAnswerLimiter::Allow(const hxNetAddress& from, int now) {
    // Times are the process clock's, which wraps after 24.8 days: differences, never comparisons.
    const int32_t gone = Sys_MsBetween(windowStart, now);
    if (gone >= WINDOW_MS || gone < 0) {
        windowStart = now;
        count = 0;
        used = 0;   // every address starts its second afresh with the whole table
    }
    if (count >= total) return false;
    const uint32_t ip = AddressKey(from);
    Entry* entry = nullptr;
    for (int i = 0; i < used; i++) {
        if (entries[i].ip == ip) {
            entry = &entries[i];
            break;
        }
    }
    if (entry == nullptr) {
        entry = &entries[used++];   // used <= count < total <= TOTAL
        *entry = {ip, now, 0};
    }
    if (entry->count >= perAddress) return false;
    entry->count++;
    count++;
    return true;
}

void hxAnswerLimiter::Clear() {
    used = 0;
    count = 0;
    windowStart = 0;
}

hxRemoteConsoleGuard::Entry* hxRemoteConsoleGuard::Find(uint32_t ip, uint32_t port) {
    for (int i = 0; i < used; i++) {
        if (entries[i].ip == ip && entries[i].port == port) return &entries[i];
    }
    return nullptr;
}

const hxRemoteConsoleGuard::Entry* hxRemoteConsoleGuard::Find(uint32_t ip, uint32_t port) const {
    return const_cast<hxRemoteConsoleGuard*>(this)->Find(ip, port);
}

namespace {

bool SameAddressAndPort(const hxNetAddress& a, const hxNetAddress& b) {
    return a.type != hxNetAddressType(0) && a.type == b.type && Sys_CompareNetAdrBase(a, b) && a.port == b.port;
}

}  // namespace

bool hxRemoteConsoleGuard::Trusted(const hxNetAddress& from) const {
    for (const hxNetAddress& known : trusted) {
        if (SameAddressAndPort(known, from)) return true;
    }
    return false;
}

void hxRemoteConsoleGuard::Passed(const hxNetAddress& from) {
    if (Trusted(from)) return;
    trusted[nextTrusted] = from;
    nextTrusted = (nextTrusted + 1) % MAX_TRUSTED;
}

void hxRemoteConsoleGuard::SetPassword(const char* password) {
    uint32_t hash = 2166136261u;
    for (const char* p = password != nullptr ? password : ""; *p != '\0'; p++) hash = (hash ^ uint8_t(*p)) * 16777619u;
    if (hash == passwordHash) return;
    passwordHash = hash;
    for (hxNetAddress& known : trusted) known = hxNetAddress{};
    nextTrusted = 0;
}

// Only an entry that is neither shut out nor inside its failure window may make room: were any
// other forgotten, forged failures from many sources would wipe a guesser's count or lockout.
hxRemoteConsoleGuard::Entry* hxRemoteConsoleGuard::FindStale(int now) {
    for (int i = 0; i < used; i++) {
        if (Sys_MsBetween(entries[i].blockedUntil, now) >= 0 &&
            Sys_MsBetween(entries[i].firstFailure, now) >= FAILURE_WINDOW_MS) {
            return &entries[i];
        }
    }
    return nullptr;
}

bool hxRemoteConsoleGuard::Blocked(const hxNetAddress& from, int now, bool connected) const {
    if (Trusted(from)) return false;
    return BlockedKey(AddressKey(from), connected ? from.port : PORT_ANY, now);
}

bool hxRemoteConsoleGuard::BlockedKey(uint32_t ip, uint32_t port, int now) const {
    const Entry* entry = Find(ip, port);
    if (entry != nullptr) return Sys_MsBetween(entry->blockedUntil, now) < 0;
    // A table full of live entries means a flood of failures: strangers wait until it thins.
    return used == MAX_ADDRESSES && const_cast<hxRemoteConsoleGuard*>(this)->FindStale(now) == nullptr;
}

bool hxRemoteConsoleGuard::Failed(const hxNetAddress& from, int now, bool connected) {
    if (Trusted(from)) return false;
    const uint32_t ip = AddressKey(from);
    // The host's count too: a player cannot take more guesses from a second port.
    const bool hostLocked = FailedKey(ip, PORT_ANY, now);
    return connected ? FailedKey(ip, from.port, now) : hostLocked;
}

bool hxRemoteConsoleGuard::FailedKey(uint32_t ip, uint32_t port, int now) {
    Entry* entry = Find(ip, port);
    if (entry == nullptr) {
        entry = used < MAX_ADDRESSES ? &entries[used++] : FindStale(now);
        // No room: the stranger is shut out by Blocked until an entry goes stale.
        if (entry == nullptr) return false;
        *entry = {ip, now, 0, now, port};
    }
    if (Sys_MsBetween(entry->firstFailure, now) >= FAILURE_WINDOW_MS) {
        entry->firstFailure = now;
        entry->failures = 0;
    }
    if (++entry->failures >= MAX_FAILURES) {
        entry->blockedUntil = Sys_MsAfter(now, LOCKOUT_MS);
        entry->failures = 0;
        entry->firstFailure = entry->blockedUntil;
        return true;
    }
    return false;
}

void hxRemoteConsoleGuard::Clear() {
    used = 0;
    for (hxNetAddress& known : trusted) known = hxNetAddress{};
    nextTrusted = 0;
}

// ---- answers ----

void hxServerQueries::PrintOOB(const hxNetAddress& to, int kind, const char* text) {
    uint8_t buffer[MAX_MESSAGE_SIZE];
    hxBitMsg msg;
    msg.Init(buffer, sizeof(buffer));
    msg.BeginWriting();
    msg.WriteBits(-1, -16);
    msg.WriteString("print");
    msg.WriteBits(kind, 32);
    // One byte stays free: a datagram that fills a receiver's whole buffer counts as oversize.
    const int room = msg.GetRemainingWriteBits() / 8 - 1;
    const int length = int(std::strlen(text)) + 1;
    if (length > room) Sys_DebugOutput("PrintOOB: truncated reply at %d out of %d\n", room, length);
    msg.WriteString(text, room);
    port.SendPacket(to, buffer, msg.curSize);
}

void hxServerQueries::WriteServerInfo(hxBitMsg& msg) {
    msg.WriteBits(int32_t(ASYNC_PROTOCOL_VERSION), 32);
    msg.WriteDictDelta(serverInfo, nullptr);
    if (handshake != nullptr) handshake->WriteClientList(msg);
    else msg.WriteBits(32, 8);
    msg.WriteBits(fileSystem != nullptr ? fileSystem->GetGamePakOSMask() : -1, 32);
    const char* portVariable = relay ? "net_repeaterPort" : "net_port";
    msg.WriteBits(hxLib::cvarService != nullptr ? hxLib::cvarService->GetCVarInteger(portVariable) : 0, 32);
    // 1 until the master server's game-code pak list has been read.
    msg.WriteBits(fileSystem != nullptr && fileSystem->HasGamePakReferences() ? 0 : 1, 8);
}

void hxServerQueries::Heartbeat(bool force) {
    const char* lanVariable = relay ? "net_LANRepeater" : "net_LANServer";
    if (hxLib::cvarService->GetCVarBool(lanVariable)) {
        if (force) hxLib::commonService->Printf("%s is enabled. Not sending heartbeats\n", lanVariable);
        return;
    }
    if (force) nextHeartbeatTime = 0;
    // A relay's clock is the process clock, which wraps; 0 stays "at once" on either side of it.
    if (nextHeartbeatTime != 0 && Sys_MsBetween(nextHeartbeatTime, serverTime) < 0) return;
    nextHeartbeatTime = Sys_MsBetween(-HEARTBEAT_INTERVAL, serverTime);
    if (nextHeartbeatTime == 0) nextHeartbeatTime = 1;
    for (int i = 0; i < MAX_MASTER_SERVERS; i++) {
        hxNetAddress master{};
        if (!hxAsyncNetwork::GetMasterAddress(i, master)) continue;
        hxLib::commonService->Printf("Sending heartbeat to %s\n", Sys_AddressToText(master));
        uint8_t buffer[MAX_MESSAGE_SIZE];
        hxBitMsg out;
        out.Init(buffer, sizeof(buffer));
        out.BeginWriting();
        out.WriteBits(-1, -16);
        out.WriteString("heartbeat");
        WriteServerInfo(out);
        port.SendPacket(master, buffer, out.curSize);
    }
}

void hxServerQueries::ProcessGetInfo(const hxNetAddress& from, hxBitMsg& msg, bool verbose) {
    if (!mapRunning) return;
    hxLib::commonService->DeveloperPrintf("Sending info response to %s\n", Sys_AddressToText(from));
    const int challenge = msg.ReadBits(32);
    // Only master server 0 appends the game-code pak list; from anyone else the rest is ignored.
    if (fileSystem != nullptr && msg.GetRemainingReadBits() >= 8) {
        hxNetAddress master{};
        if (hxAsyncNetwork::GetMasterAddress(0, master) && Sys_CompareNetAdrBase(master, from)) {
            fileSystem->ReadGamePakReferences(msg);
        }
    }
    uint8_t buffer[MAX_MESSAGE_SIZE];
    hxBitMsg out;
    out.Init(buffer, sizeof(buffer));
    out.BeginWriting();
    out.WriteBits(-1, -16);
    out.WriteString(verbose ? "infoResponseVerbose" : "infoResponse");
    out.WriteBits(challenge, 32);
    WriteServerInfo(out);
    port.SendPacket(from, buffer, out.curSize);
}

void hxServerQueries::FlushRemoteConsole(const char* text) {
    if (capturing == nullptr) return;
    capturing->PrintOOB(capturing->remoteConsoleAddress, PRINT_REMOTE_CONSOLE, text);
    capturing->remoteConsoleSilent = false;
}

// True only once a command ran, which ends the server's frame before its game frames. A refused,
// blocked or unanswered request is false and the frame goes on: anyone may send one each frame,
// and ending the frame for it would let a guesser without the password hold the game still.
bool hxServerQueries::ProcessRemoteConsole(const hxNetAddress& from, hxBitMsg& msg, int now) {
    const char* password = hxLib::cvarService->GetCVarString("net_serverRemoteConsolePassword");
    remoteConsole.SetPassword(password);
    // An address that kept guessing is not answered at all for a while, a connected player's as
    // anyone's; for a connected one only its own guesses count, as forged guesses from another
    // port of its host would shut the admin out.
    const bool connected = handshake != nullptr && handshake->IsConnectedAddress(from);
    if (remoteConsole.Blocked(from, now, connected)) return false;
    if (password == nullptr || *password == '\0') {
        PrintOOB(from, PRINT_REMOTE_CONSOLE, "#str_104846");
        return false;
    }
    char given[REMOTE_CONSOLE_TEXT];
    msg.ReadString(given, sizeof(given));
    // Exact and in constant time: a case-blind or early-out test would make guessing cheaper.
    if (!ConstantTimeEquals(given, password)) {
        ForgetVerifiedAddress(from);
        // Told once, when it starts: the locked-out address gets no answer from then on.
        if (remoteConsole.Failed(from, now, connected)) {
            hxLib::commonService->Printf("rcon from %s: %d wrong passwords, not answered for %d seconds\n",
                                         Sys_AddressToText(from), hxRemoteConsoleGuard::MAX_FAILURES,
                                         hxRemoteConsoleGuard::LOCKOUT_MS / 1000);
        }
        // A guesser sends as fast as it likes: the log takes a burst, then a count.
        int suppressed = 0;
        if (remoteRefusalReports.Allow(now, suppressed)) {
            if (suppressed > 0) hxLib::commonService->Printf("%d more refused rcon commands not shown\n", suppressed);
            hxLib::commonService->Printf("rcon from %s refused: bad password\n", Sys_AddressToText(from));
        }
        PrintOOB(from, PRINT_REMOTE_CONSOLE, "#str_104847");
        return false;
    }
    remoteConsole.Passed(from);
    char command[REMOTE_CONSOLE_TEXT];
    const int commandStart = msg.GetNumBitsRead();
    const int kept = msg.ReadString(command, sizeof(command));
    // Bytes read past the kept text (its end mark aside) were dropped: the operator must know the
    // command that runs is not the one sent.
    if ((msg.GetNumBitsRead() - commandStart) / 8 > kept + 1) {
        hxLib::commonService->Printf("rcon from %s: command cut to its first %d characters\n", Sys_AddressToText(from),
                                     kept);
        char cut[64];
        std::snprintf(cut, sizeof(cut), "command cut to its first %d characters\n", kept);
        PrintOOB(from, PRINT_REMOTE_CONSOLE, cut);
    }
    if (strcasecmp(command, "verifyRconPass") == 0) {
        if (!PassedRemoteConsoleCheck(from)) {
            verifiedAddresses[nextVerifiedAddress] = from;
            nextVerifiedAddress = (nextVerifiedAddress + 1) % MAX_VERIFIED_ADDRESSES;
        }
        PrintOOB(from, PRINT_REMOTE_CONSOLE, "#str_107250");
        return false;
    }
    char hidden[REMOTE_CONSOLE_TEXT + 16];
    HideRemoteConsolePassword(command, hidden, sizeof(hidden));
    // The command may hold a line end or an escape: in the log it would forge a line of its own.
    const hxStr printable = StripControlCharacters(hidden);
    const char* shown = printable.Text();
    if (!remoteCommands.Allow(from, now)) {
        int suppressed = 0;
        if (remoteRefusalReports.Allow(now, suppressed)) {
            if (suppressed > 0) hxLib::commonService->Printf("%d more refused rcon commands not shown\n", suppressed);
            hxLib::commonService->Printf("rcon from %s refused, too many commands: %s\n", Sys_AddressToText(from),
                                         shown);
        }
        if (refusals.Allow(from, now)) PrintOOB(from, PRINT_REMOTE_CONSOLE, REMOTE_COMMANDS_REFUSED);
        return false;
    }
    hxLib::commonService->Printf("rcon from %s: %s\n", Sys_AddressToText(from), shown);
    remoteConsoleAddress = from;
    remoteConsoleSilent = true;
    static char capture[CAPTURE_SIZE];
    capturing = this;
    hxLib::commonService->StartPrintCapture(capture, sizeof(capture), FlushRemoteConsole, 1);
    try {
        cmdSystem->BufferCommandText(CMDMODE_NOW, command);
    } catch (const hxException&) {
        // A drop error unwinds past here: the operator still gets what the command printed, the
        // error included, and the console its prints back.
        hxLib::commonService->EndPrintCapture();
        capturing = nullptr;
        throw;
    }
    hxLib::commonService->EndPrintCapture();
    capturing = nullptr;
    if (remoteConsoleSilent) PrintOOB(from, PRINT_REMOTE_CONSOLE, "#str_104848");
    return true;
}

bool hxServerQueries::PassedRemoteConsoleCheck(const hxNetAddress& address) const {
    if (address.type == hxNetAddressType(0)) return false;
    for (const hxNetAddress& known : verifiedAddresses) {
        if (known.type == address.type && Sys_CompareNetAdrBase(known, address) && known.port == address.port) return true;
    }
    return false;
}

void hxServerQueries::ForgetVerifiedAddress(const hxNetAddress& address) {
    for (hxNetAddress& known : verifiedAddresses) {
        if (known.type == address.type && Sys_CompareNetAdrBase(known, address) && known.port == address.port) {
            known = hxNetAddress{};
        }
    }
}

void hxServerQueries::ClearChallenges() { std::memset(challenges, 0, sizeof(challenges)); }

void hxServerQueries::ProcessChallenge(const hxNetAddress& from, hxBitMsg& msg) {
    const int clientId = msg.ReadBits(32);
    const bool fromRelay = msg.ReadBits(8) == 1;
    if (fromRelay && !relay) {
        hxLib::commonService->DeveloperPrintf(
            "server denied connection for %s; repeater not allowed on match server\n", Sys_AddressToText(from));
        uint8_t buffer[64];
        hxBitMsg out;
        out.Init(buffer, sizeof(buffer));
        out.BeginWriting();
        out.WriteBits(-1, -16);
        out.WriteString("print");
        out.WriteBits(PRINT_GAME_REFUSAL, 32);
        out.WriteBits(3, 32);
        out.WriteString("#str_123003");
        port.SendPacket(from, buffer, out.curSize);
        return;
    }
    hxServerChallenge* found = nullptr;
    hxServerChallenge* oldest = &challenges[0];
    // The port must match too: the connect is checked against the port that asked, so a client
    // that asks again from a new port needs a record (and a number) of that port.
    for (hxServerChallenge& record : challenges) {
        if (!record.connected && SameAddressAndPort(record.address, from) && record.clientId == clientId &&
            record.isRelay == fromRelay) {
            found = &record;
            break;
        }
        if (record.time < oldest->time) oldest = &record;
    }
    if (found == nullptr) {
        found = oldest;
        *found = hxServerChallenge{};
        found->address = from;
        found->clientId = clientId;
        // From the system's generator: a guessable number would let a spoofed sender connect.
        uint32_t number = 0;
        if (getrandom(&number, sizeof(number), 0) != ssize_t(sizeof(number))) number = uint32_t(Sys_ElapsedMs()) * 2654435761u;
        found->challenge = int(number);
        found->time = serverTime;
        found->state = CHALLENGE_NEW;
        found->isRelay = fromRelay;
    }
    found->pingTime = serverTime;
    int suppressed = 0;
    if (challengeReports.Allow(packetTime, suppressed)) {
        if (suppressed > 0) hxLib::commonService->Printf("%d more challenges not shown\n", suppressed);
        hxLib::commonService->Printf(relay ? "sending viewer challenge 0x%x to %s\n" : "sending challenge 0x%x to %s\n",
                                     unsigned(found->challenge), Sys_AddressToText(from));
    }
    uint8_t buffer[1024];
    hxBitMsg out;
    out.Init(buffer, sizeof(buffer));
    out.BeginWriting();
    out.WriteBits(-1, -16);
    out.WriteString("challengeResponse");
    out.WriteBits(found->challenge, 32);
    out.WriteBits(int16_t(serverId), -16);
    out.WriteString(hxLib::cvarService->GetCVarString("fs_game_base"), 256);
    out.WriteString(hxLib::cvarService->GetCVarString("fs_game"), 256);
    port.SendPacket(from, buffer, out.curSize);

    const char* lanVariable = relay ? "net_LANRepeater" : "net_LANServer";
    if ((Sys_IsLocalNetworkAddress(from) && hxLib::cvarService->GetCVarInteger("net_forceInternet") == 0) ||
        found->isRelay) {
        found->state = CHALLENGE_OK;
    } else if (hxLib::cvarService->GetCVarBool(lanVariable)) {
        hxLib::commonService->Printf("%s is enabled. Client %s is not a LAN address, will be rejected\n", lanVariable,
                                     Sys_AddressToText(from));
        found->state = CHALLENGE_LAN_ONLY;
    } else {
        found->state = CHALLENGE_OK;
    }
}

bool hxServerQueries::ProcessConnectionlessMessage(const hxNetAddress& from, hxBitMsg& msg, int now) {
    packetTime = now;
    char command[COMMAND_BUFFER];
    msg.ReadString(command, sizeof(command));
    const bool getInfo = strcasecmp(command, "getInfo") == 0;
    const bool getInfoVerbose = strcasecmp(command, "getInfoVerbose") == 0;
    const bool challenge = strcasecmp(command, "challenge") == 0;
    if (getInfo || getInfoVerbose) {
        if (mapRunning && answers.Allow(from, now)) ProcessGetInfo(from, msg, getInfoVerbose);
        return false;
    }
    if (strcasecmp(command, "rcon") == 0) return ProcessRemoteConsole(from, msg, now);
    if (challenge || strcasecmp(command, "connect") == 0 || strcasecmp(command, "pureClient") == 0 ||
        strcasecmp(command, "downloadRequest") == 0) {
        if (challenge && !answers.Allow(from, now)) return false;
        const bool connect = strcasecmp(command, "connect") == 0;
        // A client asks again each second, so one that came during the map's start gets in after.
        if (!mapRunning || (mapLoading && connect)) {
            if (refusals.Allow(from, now)) PrintOOB(from, PRINT_REFUSAL, "#str_104849");
        } else if (challenge) {
            ProcessChallenge(from, msg);
        } else if (handshake != nullptr) {
            if (connect) handshake->ProcessConnect(from, msg);
            else if (strcasecmp(command, "pureClient") == 0) handshake->ProcessPureMessage(from, msg);
            else handshake->ProcessDownloadRequest(from, msg);
        }
        return false;
    }
    return false;
}

void hxServerQueries::ProcessConnectionlessOnly(int now) {
    uint8_t buffer[MAX_MESSAGE_SIZE];
    hxNetAddress from;
    int size = 0;
    for (int i = 0; i < 1024 && port.ReceivePacket(from, buffer, size, sizeof(buffer)); i++) {
        hxBitMsg msg;
        msg.Init(buffer, sizeof(buffer));
        msg.curSize = size;
        msg.BeginReading();
        if (size >= 2 && msg.ReadBits(-16) == -1) ProcessConnectionlessMessage(from, msg, now);
    }
}

int hxServerQueries::FindChallenge(const hxNetAddress& from, int challenge) {
    for (int i = 0; i < MAX_CHALLENGES; i++) {
        const hxServerChallenge& record = challenges[i];
        if (Sys_CompareNetAdrBase(record.address, from) && record.address.port == from.port &&
            record.challenge == challenge && record.address.type != HX_ADDRESS_BAD) {
            return i;
        }
    }
    if (refusals.Allow(from, packetTime)) PrintOOB(from, PRINT_BAD_CHALLENGE, "#str_104840");
    return -1;
}

bool hxServerQueries::CheckProtocol(const hxNetAddress& from, uint32_t protocol) {
    if (protocol == ASYNC_PROTOCOL_VERSION) return true;
    char text[64];
    std::snprintf(text, sizeof(text), "server uses protocol %d.%d\n", int(ASYNC_PROTOCOL_VERSION >> 16),
                  int(ASYNC_PROTOCOL_VERSION & 0xFFFF));
    if (refusals.Allow(from, packetTime)) PrintOOB(from, PRINT_PROTOCOL, text);
    return false;
}

bool OpenServerPort(hxUdpPort& port, const char* portVariable, int firstPort, int count) {
    const int wanted = hxLib::cvarService->GetCVarInteger(portVariable);
    if (wanted != 0) {
        if (!port.Open(wanted)) {
            hxLib::commonService->Printf("Unable to open server on port %d (%s)\n", wanted, portVariable);
            return false;
        }
        return true;
    }
    for (int i = 0; i < count; i++) {
        if (port.Open(firstPort + i)) return true;
    }
    hxLib::commonService->Printf("Unable to open server network port.\n");
    return false;
}

void StartOutOfBand(hxBitMsg& msg, uint8_t* buffer, int size, const char* command) {
    msg.Init(buffer, size);
    msg.BeginWriting();
    msg.WriteBits(-1, -16);
    msg.WriteString(command);
}

void hxServerQueries::SendOutOfBand(const hxNetAddress& to, const char* command) {
    uint8_t buffer[64];
    hxBitMsg msg;
    StartOutOfBand(msg, buffer, sizeof(buffer), command);
    port.SendPacket(to, buffer, msg.curSize);
}

void hxServerQueries::SendDisconnectNotice(const hxNetAddress& to, int now) {
    if (notices.Allow(to, now)) SendOutOfBand(to, "disconnect");
}

void hxServerQueries::SendGameRefusal(const hxNetAddress& to, int code, const char* reason) {
    uint8_t buffer[MAX_MESSAGE_SIZE];
    hxBitMsg msg;
    StartOutOfBand(msg, buffer, sizeof(buffer), "print");
    msg.WriteBits(PRINT_GAME_REFUSAL, 32);
    msg.WriteBits(code, 32);
    msg.WriteString(reason, 1024);
    port.SendPacket(to, buffer, msg.curSize);
}

void hxServerQueries::SendConnectResponse(const hxNetAddress& to, int clientNum, int gameInitId, int gameFrame,
                                          int gameTime, const hxDict& info) {
    hxLib::commonService->Printf("sending connect response to %s\n", Sys_AddressToText(to));
    uint8_t buffer[MAX_MESSAGE_SIZE];
    hxBitMsg msg;
    StartOutOfBand(msg, buffer, sizeof(buffer), "connectResponse");
    msg.WriteBits(clientNum, 32);
    msg.WriteBits(gameInitId, 32);
    msg.WriteBits(gameFrame, 32);
    msg.WriteBits(gameTime, 32);
    msg.WriteDictDelta(info, nullptr);
    port.SendPacket(to, buffer, msg.curSize);
}
