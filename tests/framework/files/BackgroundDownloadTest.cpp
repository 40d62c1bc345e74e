// Background reads and downloads beside a small Python HTTP peer on 127.0.0.1: whole files,
// HTTP errors, cancelling, refused protocols and redirects, credentials, the size cap, the
// stall limit, reads at the record's position and the newest-first queue.
#include "framework/files/File.h"
#include "framework/files/FileSystemDownload.h"
#include "framework/files/FileSystemLocal.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

namespace {

// The bytes repeat after 251, which is prime, so data shifted by a power-of-two block size would
// not match.
std::string Pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; i++) s[i] = static_cast<char>(i % 251);
    return s;
}

// Reads in binary so that no byte is changed. A file that cannot be opened gives an empty string.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Waits at most 30 seconds for the record.
bool WaitFor(const hxBackgroundDownload& d, int seconds = 30) {
    // The steady clock is not moved by changes to the system time.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!d.completed && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Reads the flag once more, so a record that completes just at the deadline still counts.
    return d.completed;
}

// One server process, one temporary folder and one download thread serve all tests of the suite;
// the open target file and the limits belong to a single test.
class BackgroundDownloadTest : public testing::Test {
protected:
    static inline FILE* server = nullptr;
    static inline int port = 0;
    static inline std::unique_ptr<hxTestTempFolder> temp;

    static void SetUpTestSuite() {
        temp = std::make_unique<hxTestTempFolder>("download");
        // The data path is joined to the script name as adjacent literals, so the macro has to be
        // a string literal.
        const std::string command =
            std::string("python3 ") + ORVAN_TEST_DATA "/download_server.py " + temp->Path("auth.log");
        server = popen(command.c_str(), "r");
        ASSERT_NE(server, nullptr);
        // The server prints the port it uses. This read blocks until it has done so, so no test
        // runs with an unknown port.
        ASSERT_EQ(std::fscanf(server, "%d", &port), 1);
        fileSystemLocal.StartBackgroundDownloadThread();
    }
    static void TearDownTestSuite() {
        // The server is asked to stop through the downloader itself. That has to come first,
        // because pclose waits for the process to exit. The folder goes last, since the server's
        // log lies in it.
        hxBackgroundDownload quit;
        quit.operation = DLTYPE_URL;
        quit.url = Url("/quit").c_str();
        fileSystemLocal.QueueBackgroundDownload(&quit);
        WaitFor(quit);
        if (server != nullptr) pclose(server);
        temp.reset();
    }
    // The limits outlive a test, so they are put back after each one, also after a failed
    // assertion.
    void TearDown() override { FS_SetDownloadLimits(FS_DOWNLOAD_MAX_BYTES, FS_DOWNLOAD_STALL_SECONDS); }

    static std::string Url(const std::string& path) { return "http://127.0.0.1:" + std::to_string(port) + path; }

    // Builds the file record by hand around a stdio handle, without going through the file system.
    // For reading, the size is measured by seeking to the end and back, so the stream is at its
    // start again.
    static std::unique_ptr<hxFile_Permanent> OpenOS(const std::string& path, const char* mode) {
        auto file = std::make_unique<hxFile_Permanent>();
        file->handle = std::fopen(path.c_str(), mode);
        file->fullPath = path.c_str();
        file->mode = mode[0] == 'r' ? FS_READ : FS_WRITE;
        if (file->mode == FS_READ && file->handle != nullptr) {
            std::fseek(file->handle, 0, SEEK_END);
            file->fileSize = static_cast<int>(std::ftell(file->handle));
            std::fseek(file->handle, 0, SEEK_SET);
        }
        return file;
    }
    // A download into a fresh file; returns the record, completed or not.
    std::unique_ptr<hxBackgroundDownload> Get(const std::string& url, const std::string& into = "",
                                              const char* credentials = "") {
        auto d = std::make_unique<hxBackgroundDownload>();
        d->operation = DLTYPE_URL;
        d->url = url.c_str();
        d->credentials = credentials;
        if (!into.empty()) {
            // This closes out the file of an earlier call in the same test, whose transfer Get has
            // waited for.
            file = OpenOS(into, "wb");
            d->file = file.get();
        }
        fileSystemLocal.QueueBackgroundDownload(d.get());
        EXPECT_TRUE(WaitFor(*d)) << url;
        // The file stays open after the download, so the buffered bytes must be flushed before a
        // test reads it by its path.
        if (file) std::fflush(file->handle);
        return d;
    }
    // Owned by the fixture, so the file outlives the record that points to it.
    std::unique_ptr<hxFile_Permanent> file;
};

TEST_F(BackgroundDownloadTest, WholeFilesAndHttpErrors) {
    const std::string path = temp->Path("ten.bin");
    auto d = Get(Url("/big/10485760"), path);
    EXPECT_EQ(d->status, DL_DONE);
    EXPECT_EQ(d->received, 10485760);
    EXPECT_EQ(d->total, 10485760);
    // Compared with == inside EXPECT_TRUE, so a mismatch does not print ten megabytes.
    EXPECT_TRUE(ReadAll(path) == Pattern(10485760));

    auto missing = Get(Url("/404"));
    // The server did answer, but an HTTP error status counts as a failed download and its code is
    // in the error text.
    EXPECT_EQ(missing->status, DL_FAILED);
    EXPECT_NE(missing->resultCode, 0);
    EXPECT_NE(std::string(missing->errorText).find("404"), std::string::npos) << missing->errorText;

    // No file: the data go nowhere and the transfer succeeds.
    auto dropped = Get(Url("/big/5000"));
    EXPECT_EQ(dropped->status, DL_DONE);
    EXPECT_EQ(dropped->received, 5000);
}

TEST_F(BackgroundDownloadTest, OnlyHttpAndHttpsEvenAfterRedirects) {
    const std::string secret = temp->Path("secret.txt");
    {
        // The temporary stream closes at the end of the statement, so the text is on disk before a
        // request could read it.
        std::ofstream(secret) << "local secret";
    }
    // Each refused protocol is tried directly and as the target of an http redirect, where the
    // first address alone would pass.
    const std::string urls[] = {
        "file://" + secret,
        "ftp://127.0.0.1:" + std::to_string(port) + "/x",
        Url("/redirect?to=file://" + secret),
        Url("/redirect?to=ftp://127.0.0.1/x"),
    };
    for (const std::string& url : urls) {
        const std::string out = temp->Path("refused.bin");
        auto d = Get(url, out);
        EXPECT_EQ(d->status, DL_FAILED) << url;
        EXPECT_NE(d->resultCode, 0) << url;
        // A failed status is not enough: none of the local file's text may have reached the output
        // either.
        EXPECT_EQ(ReadAll(out).find("secret"), std::string::npos) << url;
    }
    // An http redirect is followed.
    auto followed = Get(Url("/redirect?to=" + Url("/big/300")));
    EXPECT_EQ(followed->status, DL_DONE);
    EXPECT_EQ(followed->received, 300);
}

TEST_F(BackgroundDownloadTest, CredentialsStayWithTheirHost) {
    const std::string log = temp->Path("auth.log");
    // Removes what other tests may have logged, so the lines found below come from these two
    // requests.
    std::remove(log.c_str());
    auto direct = Get(Url("/auth"), "", "user:pass");
    EXPECT_EQ(direct->status, DL_DONE);
    // The same peer under another host name, reached through a redirect.
    const std::string other = "http://localhost:" + std::to_string(port) + "/auth";
    auto redirected = Get(Url("/redirect?to=" + other), "", "user:pass");
    EXPECT_EQ(redirected->status, DL_DONE);
    const std::string seen = ReadAll(log);
    EXPECT_NE(seen.find("127.0.0.1:" + std::to_string(port) + " Basic dXNlcjpwYXNz\n"), std::string::npos) << seen;
    // The dash stands where the first line has its header: the redirected request arrived without
    // credentials.
    EXPECT_NE(seen.find("localhost:" + std::to_string(port) + " -\n"), std::string::npos) << seen;
}

TEST_F(BackgroundDownloadTest, CapAndStallEndInFailure) {
    FS_SetDownloadLimits(100000, FS_DOWNLOAD_STALL_SECONDS);
    // The first is a single byte over the cap, the second far over it. Together with the 100000
    // below, which passes, this fixes the cap as the largest size allowed.
    for (const char* path : {"/big/100001", "/stream/300000"}) {
        auto d = Get(Url(path), temp->Path("capped.bin"));
        EXPECT_EQ(d->status, DL_FAILED) << path;
        EXPECT_NE(d->resultCode, 0) << path;
    }
    auto fits = Get(Url("/stream/100000"));
    EXPECT_EQ(fits->status, DL_DONE);

    // One second without progress now ends a transfer. The check for ten seconds leaves room for a
    // busy machine while still showing that the limit took effect.
    FS_SetDownloadLimits(FS_DOWNLOAD_MAX_BYTES, 1);
    const auto start = std::chrono::steady_clock::now();
    auto stalled = Get(Url("/slow"));
    EXPECT_EQ(stalled->status, DL_FAILED);
    EXPECT_NE(stalled->resultCode, 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST_F(BackgroundDownloadTest, CancelAndNewestFirst) {
    // The worker writes into these records on the stack, so each one has to be waited for before
    // the test ends.
    hxBackgroundDownload slow, older, newer;
    for (hxBackgroundDownload* d : {&slow, &older, &newer}) d->operation = DLTYPE_URL;
    slow.url = Url("/slow").c_str();
    older.url = Url("/delay/300").c_str();
    newer.url = Url("/delay/300").c_str();
    fileSystemLocal.QueueBackgroundDownload(&slow);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Once bytes have arrived the worker is surely busy with slow, so the next two requests queue
    // up together. Without this wait older could be started before newer is even there.
    while (!(slow.status == DL_INPROGRESS && slow.received > 0) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    fileSystemLocal.QueueBackgroundDownload(&older);
    fileSystemLocal.QueueBackgroundDownload(&newer);
    // Cancelling means setting the status from this side; the worker notices it, ends the transfer
    // and marks the record as failed.
    slow.status = DL_ABORTING;
    ASSERT_TRUE(WaitFor(slow));
    EXPECT_EQ(slow.status, DL_FAILED);
    EXPECT_NE(slow.resultCode, 0);
    // newer was queued last but is served first. older then still has its own delay of 300 ms to
    // wait out.
    ASSERT_TRUE(WaitFor(newer));
    EXPECT_FALSE(older.completed);   // still 300 ms away
    ASSERT_TRUE(WaitFor(older));
    EXPECT_EQ(older.status, DL_DONE);
}

TEST_F(BackgroundDownloadTest, ReadsAtTheRecordsPosition) {
    const std::string path = temp->Path("block.bin");
    {
        std::ofstream(path, std::ios::binary) << Pattern(20000);
    }
    auto osFile = OpenOS(path, "rb");
    char first;
    ASSERT_EQ(osFile->Read(&first, 1), 1);   // the stream reads ahead and moves the descriptor
    char block[100] = {};
    hxBackgroundDownload read;
    read.operation = DLTYPE_FILE;
    read.file = osFile.get();
    // The stream now stands elsewhere, so the expected bytes arrive only if the read goes by this
    // position.
    read.position = 10000;
    read.length = sizeof(block);
    read.buffer = block;
    fileSystemLocal.QueueBackgroundDownload(&read);
    ASSERT_TRUE(WaitFor(read));
    EXPECT_EQ(std::string(block, sizeof(block)), Pattern(20000).substr(10000, 100));

    // A file that is not on disk (in a pak, in memory) is read before the call returns.
    hxFile_Memory memory("inpak");
    const std::string bytes = "0123456789";
    memory.SetData(bytes.data(), static_cast<int>(bytes.size()));
    char two[2] = {};
    hxBackgroundDownload inPak;
    inPak.operation = DLTYPE_FILE;
    inPak.file = &memory;
    inPak.position = 4;
    inPak.length = 2;
    inPak.buffer = two;
    fileSystemLocal.QueueBackgroundDownload(&inPak);
    // There is no wait before this check: the request must be complete when the queue call
    // returns. Position 4 and length 2 of the digits give "45".
    EXPECT_TRUE(inPak.completed);
    EXPECT_EQ(std::string(two, 2), "45");
}

}  // namespace

namespace {

// A file system whose thread never started serves requests at once: nobody would serve a queue.
TEST(BackgroundDownloadNoThread, RequestsCompleteInTheCaller) {
    hxTestTempFolder temp("nothread");
    const std::string path = temp.Path("block.bin");
    {
        std::ofstream(path, std::ios::binary) << Pattern(5000);
    }
    hxFileSystemLocal local;
    // The case depends on this: with a running thread the read could still be pending at the
    // checks below.
    ASSERT_FALSE(local.backgroundThreadStarted);

    hxFile_Permanent osFile;
    osFile.handle = std::fopen(path.c_str(), "rb");
    ASSERT_NE(osFile.handle, nullptr);
    osFile.fullPath = path.c_str();
    osFile.mode = FS_READ;
    osFile.fileSize = 5000;
    char block[10] = {};
    hxBackgroundDownload read;
    read.operation = DLTYPE_FILE;
    read.file = &osFile;
    read.position = 1000;
    read.length = sizeof(block);
    read.buffer = block;
    local.QueueBackgroundDownload(&read);
    // Checked without a wait, since no other thread could complete the record later.
    EXPECT_TRUE(read.completed);
    EXPECT_EQ(std::string(block, sizeof(block)), Pattern(5000).substr(1000, 10));

    hxBackgroundDownload get;
    get.operation = DLTYPE_URL;
    get.url = "http://127.0.0.1:1/never";
    local.QueueBackgroundDownload(&get);
    // A download without the thread fails at once but still counts as completed; otherwise a
    // caller polling that flag would wait for ever.
    EXPECT_TRUE(get.completed);
    EXPECT_EQ(get.status, DL_FAILED);
    EXPECT_NE(get.errorText[0], '\0');
}

}  // namespace
