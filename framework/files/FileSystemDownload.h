// The limits every background download keeps (tests lower them), and the checksum a downloaded
// pak is checked against before it is added.
#pragma once

#include <cstdint>

// The largest pak that opens.
constexpr int64_t FS_DOWNLOAD_MAX_BYTES = 2147483647;
// Below this many bytes a second for the stall time, a transfer ends.
constexpr int FS_DOWNLOAD_STALL_BYTES_PER_SECOND = 1024;
constexpr int FS_DOWNLOAD_STALL_SECONDS = 30;

void FS_SetDownloadLimits(int64_t maxBytes, int stallSeconds);

// The pure checksum of the pak at the OS path, without adding it to the search path; 0 when it
// does not open as a pak.
int32_t FS_PakChecksumOfOSFile(const char* osPath);
