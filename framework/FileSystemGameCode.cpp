// Game-code paks, the game module's location, download queries and the demo pak state.
// Until these are built they answer as a file system without game-code paks would.
#include "framework/FileSystemLocal.h"

// Answers each query about game-code paks with a fixed "nothing found": an empty path, false, null
// or 0. Output parameters are optional, and those for paths and the pak flag are cleared when
// given, so a caller finds a defined value even after a failure. Com_LoadGameModule relies on
// this, taking an empty path from FindDLL as a missing module.
void hxFileSystemLocal::FindDLL(const char*, char* dllPath, bool) {
    if (dllPath != nullptr) dllPath[0] = '\0';
}

bool hxFileSystemLocal::UpdateGamePakChecksums() { return false; }

// All bits are set in -1, so a test against any single system's bit succeeds.
int hxFileSystemLocal::GetGamePakOSMask() { return -1; }

hxPak* hxFileSystemLocal::FindPakWithFileChecksum(const char*, int32_t, bool) { return nullptr; }

void hxFileSystemLocal::ReadGamePakReferences(hxBitMsg&) {}

bool hxFileSystemLocal::RelativeDownloadPathForPakFile(const char*, char* relativePath) {
    if (relativePath != nullptr) relativePath[0] = '\0';
    return false;
}

bool hxFileSystemLocal::CheckDownloadablePak(hxPak*, bool* isGamePak) {
    if (isGamePak != nullptr) *isGamePak = false;
    return false;
}

int hxFileSystemLocal::GetDownloadPakByName(const char*, char* osPath, bool* isGamePak) {
    if (osPath != nullptr) osPath[0] = '\0';
    if (isGamePak != nullptr) *isGamePak = false;
    return 0;
}

int hxFileSystemLocal::GetPakLengthForChecksum(int32_t, char* relativePath) {
    if (relativePath != nullptr) relativePath[0] = '\0';
    return 0;
}

int hxFileSystemLocal::ValidateDownloadPakForChecksum(int32_t, char* relativePath, bool) {
    if (relativePath != nullptr) relativePath[0] = '\0';
    return 0;
}

void hxFileSystemLocal::WriteDemoPakState(hxFile*) {}

// Reports success without reading, which matches WriteDemoPakState writing nothing: the stream
// position stays in step.
int hxFileSystemLocal::ReadDemoPakState(hxFile*) { return 1; }
