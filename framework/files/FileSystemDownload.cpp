// Background reads and downloads: one thread serves a queue of requests, newest first. Reads of
// OS files use pread at the record's position; downloads go through libcurl, over http and https
// only (redirects too), with credentials only for the URL's own host, a size cap and a stall
// limit.
#include "framework/files/FileSystemDownload.h"

#include "baselib/Lib.h"
#include "framework/Common.h"
#include "framework/files/File.h"
#include "framework/files/FileSystemLocal.h"
#include "sys/Platform.h"

#include <curl/curl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

// Serves background requests from a linked queue whose head is in fileSystemLocal.
// QueueBackgroundDownload either finishes a request in the caller or pushes it under
// CRITICAL_SECTION_TWO and signals; BackgroundThread takes it off under the same lock and runs
// ReadBlock or Download outside it. The requester learns of the end through the completed flag,
// which is set after all other fields. StartBackgroundDownloadThread has to run first for
// transfers to work, as without the thread a URL request fails at once.
std::atomic<int64_t> maxDownloadBytes{FS_DOWNLOAD_MAX_BYTES};
std::atomic<int> stallSeconds{FS_DOWNLOAD_STALL_SECONDS};
// A nonzero handle means that the thread exists; the start routine uses it to refuse a second one.
hxThreadRecord backgroundThread;

// The OS descriptor behind a file opened on disk, -1 for any other file.
int DescriptorOf(hxFile* file) {
    // The cast also gives null for a null file, so callers need no test of their own. A permanent
    // file that is not open counts as having no descriptor.
    hxFile_Permanent* permanent = dynamic_cast<hxFile_Permanent*>(file);
    return permanent != nullptr && permanent->handle != nullptr ? fileno(permanent->handle) : -1;
}

// State of one transfer. It lives on Download's stack and libcurl hands its address to both
// callbacks, so it has to outlast curl_easy_perform.
struct Transfer {
    hxBackgroundDownload* request;
    int descriptor;
    int64_t written;
    int64_t limit;
    bool capped;
};

// libcurl takes a return value other than the byte count as a write error and ends the transfer,
// which is how both the cap and a failed disk write stop it.
size_t WriteCallback(char* data, size_t size, size_t count, void* user) {
    Transfer* transfer = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    // Tested before anything is written, so no byte past the limit reaches the file. With a limit
    // of 1000 and 900 written, a block of 100 passes and one of 200 is refused whole.
    if (transfer->written + static_cast<int64_t>(bytes) > transfer->limit) {
        transfer->capped = true;
        return 0;   // ends the transfer with a write error
    }
    transfer->written += static_cast<int64_t>(bytes);
    hxFile* file = transfer->request->file;
    // Without a file the data is counted against the limit and dropped.
    if (file == nullptr) return bytes;
    if (transfer->descriptor < 0) return static_cast<size_t>(file->Write(data, static_cast<int>(bytes)));
    size_t done = 0;
    // write may take only part of a block, so the rest is offered again until all is out or a call
    // makes no progress.
    while (done < bytes) {
        const ssize_t n = write(transfer->descriptor, data + done, bytes - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    return done;
}

// Progress is kept in ints while libcurl counts in 64 bits: 3000000000 is shown as 2147483647
// instead of wrapping to a negative number. The size cap does not depend on this, as it uses the
// 64-bit written count.
int ClampToInt(curl_off_t value) {
    if (value < 0) return 0;
    return value > 2147483647 ? 2147483647 : static_cast<int>(value);
}

int ProgressCallback(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
    hxBackgroundDownload* request = static_cast<Transfer*>(user)->request;
    // A nonzero return makes libcurl abort, after which Download reports the request as DL_FAILED;
    // there is no separate final state for a cancelled one.
    if (request->status == DL_ABORTING) return 1;
    request->total = ClampToInt(total);
    request->received = ClampToInt(now);
    return 0;
}

// Runs one transfer to its end on the calling thread and leaves the outcome in the record. It does
// not set completed; that is left to the caller.
void Download(hxBackgroundDownload* request) {
    request->errorText[0] = '\0';
    CURL* curl = curl_easy_init();
    if (curl == nullptr) {
        request->resultCode = CURLE_FAILED_INIT;
        request->status = DL_FAILED;
        return;
    }
    char errorBuffer[CURL_ERROR_SIZE] = {};
    // A request's own limit (the size a server announced) never lifts the global cap.
    int64_t limit = maxDownloadBytes.load();
    // With a cap of 100, a sizeLimit of 40 gives 40, one of 500 gives 100, and -1 keeps the cap.
    if (request->sizeLimit >= 0 && request->sizeLimit < limit) limit = request->sizeLimit;
    Transfer transfer{request, DescriptorOf(request->file), 0, limit, false};
    request->httpStatus = 0;
    // With no proxy given, the empty string still goes to libcurl, where it switches off any proxy
    // named in the environment.
    const bool proxied = request->proxy.Length() != 0;
    CURLcode code = CURLE_OK;
    // After the first failing option the others are skipped, so code keeps the original error for
    // the test below. curl_easy_setopt is variadic and converts nothing, so numeric options must
    // be passed as exactly long or curl_off_t.
    auto set = [&](CURLoption option, auto value) {
        if (code == CURLE_OK) code = curl_easy_setopt(curl, option, value);
    };
    set(CURLOPT_ERRORBUFFER, errorBuffer);
    set(CURLOPT_URL, request->url.Text());
    // Only web transfers, also after a redirect; the credentials stay with the URL's own host.
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    set(CURLOPT_FOLLOWLOCATION, 1L);
    set(CURLOPT_MAXREDIRS, 10L);
    set(CURLOPT_UNRESTRICTED_AUTH, 0L);
    // 0 would mean no limit to libcurl; the write callback holds a limit of 0 by itself.
    if (limit > 0) set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limit));
    set(CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(FS_DOWNLOAD_STALL_BYTES_PER_SECOND));
    set(CURLOPT_LOW_SPEED_TIME, static_cast<long>(stallSeconds.load()));
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_FAILONERROR, 1L);
    set(CURLOPT_WRITEFUNCTION, WriteCallback);
    set(CURLOPT_WRITEDATA, &transfer);
    set(CURLOPT_NOPROGRESS, 0L);
    set(CURLOPT_XFERINFOFUNCTION, ProgressCallback);
    set(CURLOPT_XFERINFODATA, &transfer);
    if (request->referrer.Length() != 0) set(CURLOPT_REFERER, request->referrer.Text());
    set(CURLOPT_PROXY, request->proxy.Text());
    if (proxied && request->proxyCredentials.Length() != 0) set(CURLOPT_PROXYUSERPWD, request->proxyCredentials.Text());
    if (request->credentials.Length() != 0) set(CURLOPT_USERPWD, request->credentials.Text());
    if (code != CURLE_OK) {
        request->resultCode = code;
        request->status = DL_FAILED;
        curl_easy_cleanup(curl);
        return;
    }
    // Cleared before the status changes, so whoever sees DL_INPROGRESS does not read counts from
    // before this transfer.
    request->total = 0;
    request->received = 0;
    request->status = DL_INPROGRESS;
    code = curl_easy_perform(curl);
    long status = 0;
    // Asked for after failures too: a 404 fails the transfer because of CURLOPT_FAILONERROR, yet
    // httpStatus still tells 404. The handle must still be alive here.
    if (curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK) request->httpStatus = int(status);
    if (code == CURLE_OK) {
        request->status = DL_DONE;
    } else {
        // A message from libcurl takes precedence; this text only fills an empty buffer.
        if (transfer.capped && errorBuffer[0] == '\0')
            std::snprintf(errorBuffer, sizeof(errorBuffer), "download larger than %lld bytes",
                          static_cast<long long>(limit));
        Sys_DebugOutput("curl_easy_perform failed: %s\n", errorBuffer);
        hxStr::Copynz(request->errorText, errorBuffer, sizeof(request->errorText));
        request->resultCode = code;
        request->status = DL_FAILED;
    }
    curl_easy_cleanup(curl);
}

// Fills the buffer from the file's descriptor without moving its offset. An unusable record
// returns with the buffer untouched.
void ReadBlock(hxBackgroundDownload* request) {
    const int descriptor = DescriptorOf(request->file);
    if (descriptor < 0 || request->buffer == nullptr || request->length <= 0 || request->position < 0) return;
    // At the record's position: the stream's buffering may have moved the descriptor's own.
    char* out = static_cast<char*>(request->buffer);
    size_t done = 0;
    const size_t wanted = static_cast<size_t>(request->length);
    while (done < wanted) {
        // Each pass continues where the last one ended: with position 4096 and length 1000, a
        // first read of 600 bytes is followed by one for 400 at 4696. The casts come before the
        // addition, so the sum is not formed in int.
        const ssize_t n = pread(descriptor, out + done, wanted - done, static_cast<off_t>(request->position) + static_cast<off_t>(done));
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
}

unsigned int BackgroundThread(void*) {
    for (;;) {
        Sys_LockSection(CRITICAL_SECTION_TWO);
        hxBackgroundDownload* request = fileSystemLocal.backgroundDownloads;
        // next is read under the lock too, as the queueing side relinks the head there.
        if (request != nullptr) fileSystemLocal.backgroundDownloads = request->next;
        Sys_UnlockSection(CRITICAL_SECTION_TWO);
        if (request == nullptr) {
            Sys_WaitForSignal();
            // Goes back to look at the queue, so waking up with nothing queued does no harm.
            continue;
        }
        if (request->operation == DLTYPE_FILE)
            ReadBlock(request);
        else
            Download(request);
        std::atomic_thread_fence(std::memory_order_release);
        // From here on the requester may free or reuse the record, so the thread must not touch it
        // again. File reads leave status alone, which makes this flag the one to poll.
        request->completed = true;
    }
    return 0;
}

}  // namespace

// Opens the pak just for its checksum and deletes it again. The answer is 0 for a null path or a
// file that does not open as a pak.
int32_t FS_PakChecksumOfOSFile(const char* osPath) {
    if (osPath == nullptr) return 0;
    hxPak* pak = fileSystemLocal.OpenPak(osPath);
    if (pak == nullptr) return 0;
    const int32_t checksum = pak->checksum;
    delete pak;
    return checksum;
}

// May be called while a transfer runs, as both values are atomic. Download reads them once at its
// start, so a change applies from the next transfer on.
void FS_SetDownloadLimits(int64_t maxBytes, int stall) {
    maxDownloadBytes = maxBytes;
    stallSeconds = stall;
}

void hxFileSystemLocal::StartBackgroundDownloadThread() {
    if (backgroundThread.handle != 0) {
        hxLib::commonService->Printf("background thread already running\n");
        return;
    }
    // The static makes this run once per process, even if a failed thread start is tried again. It
    // comes before the thread starts because libcurl's global set-up should not race with its use.
    static bool curlReady = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)curlReady;
    Sys_StartThread(BackgroundThread, nullptr, 0, backgroundThread, "backgroundDownload", threadTable, &threadCount);
    // QueueBackgroundDownload goes by this flag when it decides between the queue and serving the
    // request itself.
    backgroundThreadStarted = backgroundThread.handle != 0;
    if (!backgroundThreadStarted)
        hxLib::commonService->DeveloperWarning("hxFileSystemLocal::StartBackgroundDownloadThread: failed");
}

void hxFileSystemLocal::QueueBackgroundDownload(hxBackgroundDownload* download) {
    if (download == nullptr) return;
    // A file without a descriptor, such as one in memory, cannot be read with pread. It is read
    // through its own Seek and Read in the caller, and the request is complete on return.
    if (download->operation == DLTYPE_FILE && DescriptorOf(download->file) < 0) {
        if (download->file != nullptr) {
            download->file->Seek(download->position, FS_SEEK_SET);
            download->file->Read(download->buffer, download->length);
        }
        download->completed = true;
        return;
    }
    // Without the thread nobody would serve the queue and the requester would wait for ever:
    // an OS file is read here, a download fails at once rather than block the caller.
    if (!backgroundThreadStarted) {
        if (download->operation == DLTYPE_FILE) {
            ReadBlock(download);
        } else {
            hxStr::Copynz(download->errorText, "no background download thread", sizeof(download->errorText));
            download->status = DL_FAILED;
        }
        download->completed = true;
        return;
    }
    Sys_LockSection(CRITICAL_SECTION_TWO);
    // Pushed at the head: if A and then B are queued while the thread is busy, B is served first.
    download->next = backgroundDownloads;
    backgroundDownloads = download;
    Sys_Signal();
    Sys_UnlockSection(CRITICAL_SECTION_TWO);
}
