// Ed25519 through nettle: the signature is 64 bytes, the key 32.
#include "framework/async/UpdateSignature.h"

#include <nettle/eddsa.h>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

// An update bigger than this is not one this program publishes.
constexpr long MAX_UPDATE_BYTES = 1024L * 1024L * 1024L;

// Gives -1 for a character that is no hexadecimal digit, so the caller can tell it from the values
// 0 to 15 by its sign.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Finds the length by seeking to the end and checks it against limit before the buffer grows, so
// an oversized file is refused without being allocated for.
bool ReadWhole(const char* path, std::vector<uint8_t>& bytes, long limit) {
    FILE* f = std::fopen(path, "rb");
    if (f == nullptr) return false;
    bool ok = std::fseek(f, 0, SEEK_END) == 0;
    const long length = ok ? std::ftell(f) : -1;
    ok = ok && length >= 0 && length <= limit && std::fseek(f, 0, SEEK_SET) == 0;
    if (ok) {
        bytes.resize(size_t(length));
        // An empty file succeeds without a read, since data() of an empty vector may be null.
        ok = length == 0 || std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
    }
    std::fclose(f);
    return ok;
}

}  // namespace

bool hxVerifyUpdateSignature(const char* updatePath, const char* signaturePath, const char* publicKeyHex,
                             std::string& reason) {
    uint8_t key[ED25519_KEY_SIZE];
    // A std::string cannot be built from a null pointer, so a null key becomes an empty one and
    // fails the length test.
    const std::string hex = publicKeyHex != nullptr ? publicKeyHex : "";
    if (hex.size() != 2 * ED25519_KEY_SIZE) {
        reason = "no publisher key (net_updatePublicKey)";
        return false;
    }
    for (size_t i = 0; i < ED25519_KEY_SIZE; i++) {
        const int high = HexDigit(hex[2 * i]);
        const int low = HexDigit(hex[2 * i + 1]);
        if (high < 0 || low < 0) {
            reason = "the publisher key is not 64 hexadecimal digits";
            return false;
        }
        // The first digit is the high half: "a7" gives 10 * 16 + 7 = 167.
        key[i] = uint8_t(high * 16 + low);
    }
    std::vector<uint8_t> signature;
    // The limit refuses a longer file and the size test a shorter one.
    if (!ReadWhole(signaturePath, signature, ED25519_SIGNATURE_SIZE) || signature.size() != ED25519_SIGNATURE_SIZE) {
        reason = "no signature";
        return false;
    }
    std::vector<uint8_t> update;
    if (!ReadWhole(updatePath, update, MAX_UPDATE_BYTES)) {
        reason = "the update cannot be read";
        return false;
    }
    if (ed25519_sha512_verify(key, update.size(), update.data(), signature.data()) == 0) {
        reason = "the signature does not match the publisher key";
        return false;
    }
    return true;
}
