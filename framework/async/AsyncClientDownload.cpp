// The client's two background transfers: the version check with its update download, and the
// pak downloads a pure server offers, fetched one by one on the file system's download thread,
// checked against the announced size and the requested checksum, saved and added.
#include "framework/async/AsyncClient.h"
#include "framework/async/UpdateSignature.h"

#include "baselib/Lib.h"
#include "baselib/containers/CmdArgs.h"
#include "baselib/msg/BitMsg.h"
#include "framework/console/CVar.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/Common.h"
#include "framework/files/FileSystem.h"
#include "framework/files/FileSystemDownload.h"
#include "framework/files/PathValidator.h"
#include "framework/session/SessionLocal.h"
#include "framework/async/AsyncNetwork.h"
#include "framework/async/ServerQueries.h"
#include "sys/Platform.h"
#include "sys/Sys.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <sys/stat.h>

namespace {

// Credentials are never archived: a password would sit in the clear in the configuration file.
hxCVar net_httpProxyUser("net_httpProxyUser", "", CVF_SYSTEM | CVF_STATIC | CVF_NOT_CHEAT, "http proxy user name");
hxCVar net_httpProxyPassword("net_httpProxyPassword", "", CVF_SYSTEM | CVF_STATIC | CVF_NOT_CHEAT, "http proxy password");
hxCVar net_httpUser("net_httpUser", "", CVF_SYSTEM | CVF_STATIC | CVF_NOT_CHEAT, "http download user name");
hxCVar net_httpPassword("net_httpPassword", "", CVF_SYSTEM | CVF_STATIC | CVF_NOT_CHEAT, "http download password");

constexpr int VERSION_CHECK_WAIT_MS = 2000;
constexpr int COPY_CHUNK = 1024 * 1024;
// The one name an update is saved under: an address from the network never names a file.
constexpr char UPDATE_FILE_NAME[] = "orvan_update.dat";
constexpr char ZERO_HOST_PREFIX[] = "http://0.0.0.0:";
// What a saved pak is written as until it has passed its checks.
constexpr char STAGING_SUFFIX[] = ".download";

enum { REPORT_STARTED = 0, REPORT_FINISHED = 1, REPORT_FAILED = 2 };

int CVarInteger(const char* name) { return hxLib::cvarService->GetCVarInteger(name); }
const char* CVarString(const char* name) { return hxLib::cvarService->GetCVarString(name); }
const char* Localized(const char* key) { return hxLib::commonService->GetLocalizedString(key); }
hxCommon* Common() { return hxLib::commonService; }

void RunNow(const char* text) {
    if (cmdSystem != nullptr) cmdSystem->BufferCommandText(CMDMODE_NOW, text);
}

void Append(const char* text) {
    if (cmdSystem != nullptr) cmdSystem->BufferCommandText(CMDMODE_APPEND, text);
}

// A localized text with its one "%s" replaced by the argument. Language texts come from paks, so
// they are never used as a format.
std::string LocalizedWith(const char* key, const char* argument) {
    std::string text = Localized(key);
    const size_t mark = text.find("%s");
    if (mark == std::string::npos) return text + " " + argument;
    return text.replace(mark, 2, argument);
}

bool Answered(const char* answer) { return answer != nullptr && answer[0] != '\0'; }

// A dedicated server, and any process running a server, never checks for, fetches or starts
// an update.
bool RunsAsServer() { return CVarInteger("net_serverDedicated") != 0 || hxAsyncNetwork::serverActive; }

// The publisher's key. A server cannot set it: only the player's configuration or command line.
hxCVar net_updatePublicKey("net_updatePublicKey", "", CVF_SYSTEM | CVF_ARCHIVE,
                           "the update publisher's Ed25519 public key, 64 hexadecimal digits");

// The detached signature is fetched beside the update and is no bigger than one.
constexpr int UPDATE_SIGNATURE_LIMIT = 64;
constexpr char UPDATE_SIGNATURE_NAME[] = "orvan_update.dat.sig";

// Only an update the publisher signed is ever offered to start.
bool IsAuthenticUpdate(const char* path, const char* signaturePath) {
    std::string reason;
    if (hxVerifyUpdateSignature(path, signaturePath, net_updatePublicKey.StringValue(), reason)) return true;
    Common()->Printf("update refused: %s\n", reason.c_str());
    return false;
}

// A pak name from a server is taken only as "<game folder>/<name>.pk4": one plain folder and
// a pak file in it, so it can name no other file and land nowhere else.
bool IsPakNameInGameFolder(const char* name) {
    if (name == nullptr || !hxIsSafeRelativePath(name)) return false;
    const char* slash = std::strchr(name, '/');
    if (slash == nullptr || slash == name || std::strchr(slash + 1, '/') != nullptr) return false;
    if (std::strchr(name, '\\') != nullptr) return false;
    const std::string folder(name, size_t(slash - name));
    if (!hxIsPlainGameFolder(folder.c_str())) return false;
    const size_t length = std::strlen(slash + 1);
    return length > 4 && strcasecmp(slash + 1 + length - 4, ".pk4") == 0;
}

bool OSFileExists(const char* path) {
    struct stat info {};
    return stat(path, &info) == 0;
}

// The paks just added hold what a start reads (declarations, guides, materials, scripts): until
// it is read the client's declaration checksum is not the server's, and the server refuses the
// connect. Declarations are numbered in the order a start scans their folders, the game module's
// among them, and the numbers go over the network, so they are loaded again as a start loads
// them: by an engine reload, which also takes the paks as loaded ones rather than new ones. The
// reconnect is replayed once the reload is done.
void ReloadAndReconnect() {
    if (cmdSystem == nullptr) return;
    Common()->Printf("reloading the engine for the downloaded paks\n");
    cmdSystem->QueueEngineReload(hxCmdArgs("reconnect", false));
}

// How far the update's transfer got, as the wait box's text.
void ShowUpdateProgress(const hxBackgroundDownload& r, bool fetched) {
    const int percent = r.total > 0 ? int(std::clamp<int64_t>(int64_t(r.received) * 100 / r.total, 0, 100))
                                    : (fetched ? 100 : 0);
    char text[1200];
    std::snprintf(text, sizeof(text), "%s %s %d%%", Localized("#str_107213"), UPDATE_FILE_NAME, percent);
    SessionLocal().MessageBox(MSGBOX_WAIT, text);
}

}  // namespace

// =============================================================================================
// Version check and update
// =============================================================================================

void hxAsyncClient::CheckForUpdate(bool userRequested) {
    hxClientDownloads& d = Downloads();
    if (RunsAsServer()) {
        Common()->DeveloperPrintf("a server does not check for updates\n");
        return;
    }
    if (d.updateState != UPDATE_NONE && !userRequested) {
        Common()->DeveloperPrintf("up-to-date check was already performed\n");
        return;
    }
    hxNetAddress master{};
    if (!InitPort() || !hxAsyncNetwork::GetMasterAddress(0, master)) return;
    uint8_t buffer[MAX_PACKET_SIZE];
    hxBitMsg msg;
    StartOutOfBand(msg, buffer, sizeof(buffer), "versionCheck");
    msg.WriteBits(int32_t(ASYNC_PROTOCOL_VERSION), 32);
    msg.WriteBits(0, -16);
    msg.WriteString(CVarString("si_version"));
    msg.WriteString(CVarString("com_guid"));
    port.SendPacket(master, buffer, msg.curSize);
    Common()->DeveloperPrintf("sent a version check request\n");
    d.updateState = UPDATE_SENT;
    d.updateSentTime = realTime;
    d.updateUserRequested = userRequested;
    SessionLocal().MessageBox(MSGBOX_WAIT, Localized("#str_107683"));
}

void hxAsyncClient::ResetUpdateCheckForTests() {
    if (downloads == nullptr || downloads->updateState == UPDATE_DLING) return;
    downloads->updateState = UPDATE_NONE;
    downloads->updateUserRequested = false;
}

void hxAsyncClient::ProcessVersionMessage(const hxNetAddress&, hxBitMsg& msg) {
    hxClientDownloads& d = Downloads();
    if (d.updateState != UPDATE_SENT) {
        Common()->Printf("ProcessVersionMessage: version reply, != UPDATE_SENT\n");
        return;
    }
    Common()->Printf("A new version is available\n");
    char text[1024];
    msg.ReadString(text, sizeof(text));
    d.updateMessage = text;
    d.updateDownloadable = msg.ReadBits(8) != 0;
    msg.ReadString(text, sizeof(text));
    d.updateUrl = text;
    d.updateOpensAsUrl = msg.ReadBits(8);
    msg.ReadString(text, sizeof(text));
    d.updateFallbackUrl = text;
    d.updateState = UPDATE_READY;
}

void hxAsyncClient::SendVersionDownloadReport(int code) {
    hxNetAddress master{};
    if (!hxAsyncNetwork::GetMasterAddress(0, master)) return;
    uint8_t buffer[MAX_PACKET_SIZE];
    hxBitMsg msg;
    StartOutOfBand(msg, buffer, sizeof(buffer), "versionDL");
    msg.WriteBits(int32_t(ASYNC_PROTOCOL_VERSION), 32);
    msg.WriteBits(code, -16);
    port.SendPacket(master, buffer, msg.curSize);
}

void hxAsyncClient::EndUpdateDownload() {
    hxClientDownloads& d = Downloads();
    d.updateState = UPDATE_DONE;
    d.idle = true;
    const hxStr path = fileSystem->RelativePathToOSPath(UPDATE_FILE_NAME, "fs_savepath");
    const hxStr signaturePath = fileSystem->RelativePathToOSPath(UPDATE_SIGNATURE_NAME, "fs_savepath");
    bool fetched = d.record.status == DL_DONE;
    if (!d.fetchingSignature) {
        ShowUpdateProgress(d.record, fetched);
        if (fetched) {
            SendVersionDownloadReport(REPORT_FINISHED);
            fileSystem->CloseFile(d.updateFile);
            d.updateFile = nullptr;
            // The signature comes from beside the update's address.
            d.updateFile = fileSystem->OpenExplicitFileWrite(signaturePath.Text());
            if (d.updateFile != nullptr) {
                hxBackgroundDownload& r = PrepareUrlDownload(d.updateFile, d.updateUrl + ".sig", "", UPDATE_SIGNATURE_LIMIT);
                d.fetchingSignature = true;
                d.idle = false;
                d.updateState = UPDATE_DLING;
                fileSystem->QueueBackgroundDownload(&r);
                return;
            }
            fetched = false;
        }
    } else {
        d.fetchingSignature = false;
        fileSystem->CloseFile(d.updateFile);
        d.updateFile = nullptr;
        // A missing signature is an unsigned update: refused like a wrong one.
        const bool authentic = IsAuthenticUpdate(path.Text(), signaturePath.Text());
        fileSystem->RemoveOSFile(signaturePath.Text());
        fetched = authentic;
    }
    // The progress box would refuse the question and the failure's box.
    SessionLocal().CloseMessageBox();
    if (fetched) {
        const char* answer = SessionLocal().MessageBox(MSGBOX_PAIR_B, Localized("#str_104331"), "#str_104332", true, "yes");
        if (!Answered(answer)) {
            SessionLocal().MessageBox(MSGBOX_SINGLE_A, Localized("#str_104333"), "#str_104334");
        } else if (d.updateOpensAsUrl != 0) {
            char url[1100];
            std::snprintf(url, sizeof(url), "file://%s", path.Text());
            hxLib::systemService->OpenURL(url, true);
        } else {
            hxLib::systemService->LaunchProcess(path.Text(), true);
        }
        return;
    }
    if (d.record.errorText[0] != '\0') Common()->DeveloperWarning("update download failed. curl error: %s", d.record.errorText);
    SendVersionDownloadReport(REPORT_FAILED);
    if (d.updateFile != nullptr) fileSystem->CloseFile(d.updateFile);
    d.updateFile = nullptr;
    fileSystem->RemoveOSFile(path.Text());
    SessionLocal().MessageBox(MSGBOX_SINGLE_A, Localized("#str_104335"), "#str_104336");
    if (d.updateFallbackUrl.Length() > 0) {
        hxLib::systemService->OpenURL(d.updateFallbackUrl.Text(), true);
    } else {
        Common()->Printf("no fallback URL\n");
    }
}

// =============================================================================================
// The download list
// =============================================================================================

hxBackgroundDownload& hxAsyncClient::PrepareUrlDownload(hxFile* file, const hxStr& url, const hxStr& referrer,
                                                       int sizeLimit) {
    hxBackgroundDownload& r = Downloads().record;
    r.next = nullptr;
    r.operation = DLTYPE_URL;
    r.file = file;
    r.url = url;
    r.referrer = referrer;
    SetDownloadCredentials(r);
    r.errorText[0] = '\0';
    r.total = r.received = r.resultCode = r.httpStatus = 0;
    r.sizeLimit = sizeLimit;
    r.status = DL_WAIT;
    r.completed = false;
    return r;
}

void hxAsyncClient::SetDownloadCredentials(hxBackgroundDownload& record) {
    record.proxy = CVarString("net_httpProxy");
    record.proxyCredentials = "";
    record.credentials = "";
    char text[1024];
    if (CVarString("net_httpProxyUser")[0] != '\0') {
        std::snprintf(text, sizeof(text), "%s:%s", CVarString("net_httpProxyUser"), CVarString("net_httpProxyPassword"));
        record.proxyCredentials = text;
    }
    if (CVarString("net_httpUser")[0] != '\0') {
        std::snprintf(text, sizeof(text), "%s:%s", CVarString("net_httpUser"), CVarString("net_httpPassword"));
        record.credentials = text;
    }
}

void hxAsyncClient::ProcessDownloadInfoMessage(const hxNetAddress& from, hxBitMsg& msg) {
    hxClientDownloads& d = Downloads();
    const int request = msg.ReadBits(32);
    const int type = msg.ReadBits(8);
    if (downloadRequestId == -1 || request != downloadRequestId) {
        Common()->DeveloperWarning("bad download id from server, ignored");
        return;
    }
    downloadRequestId = -1;

    if (type == 1) {
        char url[1024];
        msg.ReadString(url, sizeof(url));
        RunNow("disconnect");
        const std::string question = LocalizedWith("#str_107217", url);
        // Only shown: the address came from the server.
        if (Answered(SessionLocal().MessageBox(MSGBOX_PAIR_B, question.c_str(), "#str_107218", true, "yes")))
            hxLib::systemService->OpenURL(url, true);
        return;
    }
    if (type != 2) {
        RunNow("disconnect");
        SessionLocal().MessageBox(MSGBOX_SINGLE_A, Localized("#str_107223"), "#str_107218");
        return;
    }

    RunNow("disconnect");
    if (!d.list.empty()) {
        Common()->DeveloperWarning("tried to process a download list while already busy downloading things");
        return;
    }
    d.totalSize = 0;
    d.index = 0;
    d.doneBytes = 0;
    int64_t total = 0;
    bool complete = true;
    int place = 0;   // the place in the request: the game pak's first, then the missing paks
    char serverHost[128];
    hxStr::Copynz(serverHost, Sys_AddressToText(from), int(sizeof(serverHost)));
    if (char* colon = std::strchr(serverHost, ':')) *colon = '\0';
    while (msg.GetRemainingReadBits() >= 8 && place <= CLIENT_MAX_PURE_PAKS) {
        const int code = msg.ReadBits(8);
        if (code == 2) break;
        if (code != 0 && code != 1) continue;
        const int32_t checksum = place == 0 ? downloadRequestGamePak : downloadRequestList[place - 1];
        hxPakDownload entry;
        entry.checksum = checksum;
        char name[1024];
        msg.ReadString(name, sizeof(name));
        entry.fileName = name;
        if (code == 1) {
            char url[1024];
            msg.ReadString(url, sizeof(url));
            entry.size = msg.ReadBits(32);
            total += std::max(entry.size, 0);
            if (strncasecmp(url, ZERO_HOST_PREFIX, sizeof(ZERO_HOST_PREFIX) - 1) == 0) {
                // The server's own address in place of the unspecified one; port and path stay.
                std::string rewritten = std::string("http://") + serverHost + (url + sizeof("http://0.0.0.0") - 1);
                entry.url = rewritten.c_str();
            } else {
                entry.url = url;
            }
            Common()->Printf("download %s from %s ( 0x%x )\n", name, entry.url.Text(), unsigned(checksum));
        } else if (!(place == 0 && downloadRequestGamePak == 0)) {
            Common()->Printf("no download offered for %s ( 0x%x )\n", name, unsigned(checksum));
            complete = false;
        }
        d.list.push_back(entry);
        place++;
    }
    // The answer has a place for the game pak even when none was asked for, so a request of n
    // paks without one needs n + 1 entries: counting only n would let one missing pak pass.
    const int places = downloadRequestCount + (downloadRequestGamePak == 0 ? 1 : 0);
    if (int(d.list.size()) < places) {
        Common()->Printf("%d files were ignored by the server\n", places - int(d.list.size()));
        complete = false;
    }
    d.totalSize = int(std::min<int64_t>(total, 0x7FFFFFFF));
    const hxStr sizeText = hxStr::FormatSize(d.totalSize);
    if (d.totalSize == 0) {
        d.list.clear();
        SessionLocal().MessageBox(MSGBOX_SINGLE_A, Localized("#str_107219"), "#str_107218");
        return;
    }
    bool asked = false;
    if (!d.list.empty() && d.list[0].url.Length() > 0) {
        asked = true;
        if (!Answered(SessionLocal().MessageBox(MSGBOX_PAIR_B, Localized("#str_107220"), "#str_107221", true, "yes"))) {
            d.list.clear();
            return;
        }
    }
    if (!complete) {
        const std::string question = LocalizedWith("#str_107222", sizeText.Text());
        if (!Answered(SessionLocal().MessageBox(MSGBOX_PAIR_B, question.c_str(), "#str_107218", true, "yes"))) d.list.clear();
    } else if (!asked && CVarInteger("net_clientDownload") == 1) {
        const std::string question = LocalizedWith("#str_107224", sizeText.Text());
        if (!Answered(SessionLocal().MessageBox(MSGBOX_PAIR_B, question.c_str(), "#str_107218", true, "yes"))) d.list.clear();
    }
}

// A reset forgets the list; a transfer still running is asked to stop and is discarded when the
// download thread hands its record back.
void hxAsyncClient::ResetDownloads() {
    if (downloads == nullptr) return;
    hxClientDownloads& d = *downloads;
    d.list.clear();
    d.index = 0;
    d.totalSize = 0;
    d.doneBytes = 0;
    if (d.updateState == UPDATE_DLING) return;   // an update download is not the connection's
    if (!d.idle && !d.record.completed) {
        d.record.status = DL_ABORTING;
        return;
    }
    if (d.pakFile != nullptr) fileSystem->CloseFile(d.pakFile);
    d.pakFile = nullptr;
    d.idle = true;
}

void hxAsyncClient::StartPakDownload() {
    hxClientDownloads& d = Downloads();
    d.list.erase(std::remove_if(d.list.begin(), d.list.end(), [](const hxPakDownload& e) { return e.url.Length() == 0; }),
                 d.list.end());
    if (d.list.empty()) return;
    const hxPakDownload& entry = d.list.front();
    Common()->Printf("start download for %s\n", entry.url.Text());
    d.pakFile = fileSystem != nullptr ? fileSystem->MakeTemporaryFile() : nullptr;
    if (d.pakFile == nullptr) {
        Common()->DeveloperWarning("could not create temporary file");
        d.list.clear();
        return;
    }
    // The transfer stops at the size the server announced.
    hxBackgroundDownload& r =
        PrepareUrlDownload(d.pakFile, entry.url, Sys_AddressToText(serverAddress), std::max(entry.size, 0));
    d.shownPercent = -1;
    d.progressBoxTried = false;
    d.idle = false;
    fileSystem->QueueBackgroundDownload(&r);
}

// The running pak's share of the whole list, as the box's progress from and to.
void hxAsyncClient::ShowPakProgressBox() {
    hxClientDownloads& d = Downloads();
    const hxPakDownload& entry = d.list.front();
    const int64_t total = std::max(d.totalSize, 1);
    const int from = int(std::clamp<int64_t>(d.doneBytes * 100 / total, 0, 100));
    const int to = int(std::clamp<int64_t>((d.doneBytes + std::max(entry.size, 0)) * 100 / total, 0, 100));
    char title[1400];
    std::snprintf(title, sizeof(title), "%s %s (%d/%d)", Localized("#str_107213"), entry.fileName.Text(), d.index + 1,
                  d.index + int(d.list.size()));
    hxSessionLocal& session = SessionLocal();
    session.CloseMessageBox();   // a wait box left open would refuse the progress box
    session.DownloadProgressBox(&d.record, title, from, to);
}

void hxAsyncClient::EndPakDownload() {
    hxClientDownloads& d = Downloads();
    d.idle = true;
    hxFile* temporary = d.pakFile;
    d.pakFile = nullptr;
    if (d.list.empty()) {   // reset while the transfer ran
        if (temporary != nullptr) fileSystem->CloseFile(temporary);
        return;
    }
    const hxPakDownload entry = d.list.front();
    const hxBackgroundDownload& r = d.record;
    std::string refusal;
    if (r.status == DL_DONE) {
        Common()->Printf("file downloaded\n");
        if (!IsPakNameInGameFolder(entry.fileName.Text())) {
            refusal = "the name is not a pak in a game folder";
        } else {
            // The download thread writes past the file object, so its length is asked of the OS.
            temporary->Seek(0, FS_SEEK_END);
            const int length = temporary->Tell();
            if (length != entry.size) refusal = "got " + std::to_string(length) + " bytes of " + std::to_string(entry.size);
        }
        // The name begins with its game folder and is taken under the save path, as the file
        // system adds it.
        hxStr destination = CVarString("fs_savepath");
        destination.AppendPath(entry.fileName.Text());
        if (refusal.empty() && OSFileExists(destination.Text())) refusal = "a file of that name is already there";
        if (refusal.empty()) {
            const std::string staging = std::string(destination.Text()) + STAGING_SUFFIX;
            fileSystem->CreateOSFolders(staging.c_str());
            hxFile* out = fileSystem->OpenExplicitFileWrite(staging.c_str());
            if (out == nullptr) {
                refusal = "cannot write " + staging;
            } else {
                static char chunk[COPY_CHUNK];
                temporary->Seek(0, FS_SEEK_SET);
                for (int left = entry.size; left > 0;) {
                    const int want = std::min(left, COPY_CHUNK);
                    const int got = temporary->Read(chunk, want);
                    if (got != want) Common()->FatalError("short read %d of %d in hxFileSystem::HandleDownload", got, want);
                    const int put = out->Write(chunk, got);
                    if (put != got) Common()->FatalError("short write %d of %d in hxFileSystem::HandleDownload", put, got);
                    left -= got;
                }
                fileSystem->CloseFile(out);
                const int32_t checksum = FS_PakChecksumOfOSFile(staging.c_str());
                // 0 is no pak at all, and the checksum of a place the request never had.
                if (checksum == 0 || checksum != entry.checksum) {
                    char text[96];
                    std::snprintf(text, sizeof(text), "checksum 0x%x, asked for 0x%x", unsigned(checksum), unsigned(entry.checksum));
                    refusal = text;
                    fileSystem->RemoveOSFile(staging.c_str());
                } else if (std::rename(staging.c_str(), destination.Text()) != 0) {
                    refusal = "cannot rename " + staging;
                    fileSystem->RemoveOSFile(staging.c_str());
                }
            }
        }
        if (refusal.empty()) {
            fileSystem->CloseFile(temporary);
            Common()->Printf("saved as %s\n", destination.Text());
            fileSystem->AddZipFile(entry.fileName.Text());
            d.list.erase(d.list.begin());
            d.index++;
            d.doneBytes += entry.size;
            if (d.list.empty()) ReloadAndReconnect();
            return;
        }
    }

    fileSystem->CloseFile(temporary);
    SessionLocal().MessageBox(MSGBOX_SINGLE_A, LocalizedWith("#str_107214", entry.fileName.Text()).c_str(), "#str_107216");
    Common()->DeveloperWarning("download failed: %s", entry.url.Text());
    if (r.errorText[0] != '\0') Common()->DeveloperWarning("curl error: %s", r.errorText);
    if (!refusal.empty()) Common()->Printf("download of %s refused: %s\n", entry.fileName.Text(), refusal.c_str());
    d.list.clear();
    const bool proxy = r.status == DL_FAILED && r.httpStatus == 407;
    const bool server = r.status == DL_FAILED && r.httpStatus == 401;
    if (!proxy && !server) {
        SessionLocal().MessageBox(MSGBOX_SINGLE_A, Localized("#str_107215"), "#str_107216");
        return;
    }
    const char* who = proxy ? "HTTP proxy" : "server download";
    char prompt[256];
    std::snprintf(prompt, sizeof(prompt), "The %s you are accessing requires authentication, please enter your username", who);
    const char* user = SessionLocal().MessageBox(MSGBOX_PROMPT, prompt, "Authentication", true, "usernameprompt_ok");
    if (!Answered(user)) return;
    const std::string userName = user;
    std::snprintf(prompt, sizeof(prompt), "The %s you are accessing requires authentication, please enter your password", who);
    const char* password = SessionLocal().MessageBox(MSGBOX_PROMPT, prompt, "Authentication", true, "passwordprompt_ok");
    if (!Answered(password)) return;
    cvarSystem->SetCVarString(proxy ? "net_httpProxyUser" : "net_httpUser", userName.c_str());
    cvarSystem->SetCVarString(proxy ? "net_httpProxyPassword" : "net_httpPassword", password);
    Append("reconnect\n");
}

// =============================================================================================
// The frame
// =============================================================================================

void hxAsyncClient::HandleDownloads() {
    hxClientDownloads& d = Downloads();
    if (d.updateState == UPDATE_SENT && realTime - d.updateSentTime > VERSION_CHECK_WAIT_MS) {
        d.updateState = UPDATE_DONE;
        // The check's wait box would refuse the answer's box.
        SessionLocal().CloseMessageBox();
        if (d.updateUserRequested) {
            SessionLocal().MessageBox(MSGBOX_SINGLE_A, Localized("#str_104839"), "#str_104837");
        } else {
            Common()->DeveloperPrintf("No update available\n");
        }
        return;
    }
    if (fileSystem == nullptr) return;

    if (!d.idle) {
        if (!d.record.completed) {
            if (d.updateState == UPDATE_DLING || d.list.empty() || d.totalSize <= 0) return;
            if (!d.progressBoxTried) {
                d.progressBoxTried = true;
                ShowPakProgressBox();
                // The box returns once the transfer ends; a session that shows no box (a
                // dedicated server, another box open) returns at once and the wait box below
                // carries the progress.
                if (d.record.completed) {
                    EndPakDownload();
                    return;
                }
            }
            // Progress as a printed wait box, at every tenth of the whole.
            const int64_t done = d.doneBytes + d.record.received;
            const int percent = int(std::clamp<int64_t>(done * 100 / d.totalSize, 0, 100));
            if (percent / 10 != d.shownPercent / 10) {
                d.shownPercent = percent;
                char text[1400];
                std::snprintf(text, sizeof(text), "%s %s (%d/%d) %d%%", Localized("#str_107213"),
                              d.list.front().fileName.Text(), d.index + 1, d.index + int(d.list.size()), percent);
                SessionLocal().MessageBox(MSGBOX_WAIT, text);
            }
            return;
        }
        if (d.updateState == UPDATE_DLING) {
            EndUpdateDownload();
        } else {
            EndPakDownload();
        }
        return;
    }

    if (d.updateState == UPDATE_READY) {
        SessionLocal().CloseMessageBox();   // the check's wait box, which would refuse the question
        const char* answer = SessionLocal().MessageBox(MSGBOX_PAIR_B, d.updateMessage.Text(), Localized("#str_104330"), true, "yes");
        if (!Answered(answer) || RunsAsServer()) {
            d.updateState = UPDATE_DONE;
            return;
        }
        if (!d.updateDownloadable) {
            hxLib::systemService->OpenURL(d.updateUrl.Text(), true);
            d.updateState = UPDATE_DONE;
            return;
        }
        const hxStr path = fileSystem->RelativePathToOSPath(UPDATE_FILE_NAME, "fs_savepath");
        d.updateFile = fileSystem->OpenExplicitFileWrite(path.Text());
        if (d.updateFile == nullptr) {
            d.updateState = UPDATE_DONE;
            return;
        }
        hxBackgroundDownload& r = PrepareUrlDownload(d.updateFile, d.updateUrl, "", -1);
        d.idle = false;
        d.updateState = UPDATE_DLING;
        SendVersionDownloadReport(REPORT_STARTED);
        fileSystem->QueueBackgroundDownload(&r);
        return;
    }
    if (!d.list.empty()) StartPakDownload();
}
