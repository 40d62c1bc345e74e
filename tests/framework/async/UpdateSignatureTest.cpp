// The update check: an Ed25519 detached signature over the whole file, against the publisher key.
#include "framework/async/UpdateSignature.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <nettle/eddsa.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

// Writes two lowercase digits per byte, padding with a zero, so 9 becomes "09" and a 32-byte key
// always gives 64 digits.
std::string Hex(const uint8_t* bytes, size_t n) {
    std::string out;
    // Two digits plus the terminating zero that snprintf writes.
    char two[3];
    for (size_t i = 0; i < n; i++) {
        std::snprintf(two, sizeof(two), "%02x", bytes[i]);
        out += two;
    }
    return out;
}

// Replaces the whole file, since "wb" truncates. The ASSERT needs a void function and returns only
// from this helper, so the calling test runs on after a failed open.
void Put(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// Each test starts with a valid pair on disk, update.dat and its signature update.sig, then spoils
// one input and calls Verify, which passes the current paths.
class UpdateSignatureTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fixed pattern keeps runs repeatable. The last of the 32 bytes is 31 * 7 + 1 = 218, so
        // no value wraps.
        for (size_t i = 0; i < sizeof(secret); i++) secret[i] = uint8_t(i * 7 + 1);
        // Must come before Sign, which passes both the public and the secret key.
        ed25519_sha512_public_key(key, secret);
        update = "the new program, byte for byte";
        Put(folder.Path("update.dat"), update);
        Put(folder.Path("update.sig"), Sign(update));
    }
    std::string Sign(const std::string& bytes) const {
        uint8_t signature[ED25519_SIGNATURE_SIZE];
        ed25519_sha512_sign(key, secret, bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data()), signature);
        return std::string(reinterpret_cast<const char*>(signature), sizeof(signature));
    }
    bool Verify(const std::string& keyHex, std::string& reason) {
        return hxVerifyUpdateSignature(folder.Path("update.dat").c_str(), folder.Path("update.sig").c_str(),
                                       keyHex.c_str(), reason);
    }

    hxTestTempFolder folder{"update-signature"};
    uint8_t secret[ED25519_KEY_SIZE];
    uint8_t key[ED25519_KEY_SIZE];
    std::string update;
};

TEST_F(UpdateSignatureTest, TheSignedFileVerifiesAgainstThePublishersKey) {
    std::string reason;
    EXPECT_TRUE(Verify(Hex(key, sizeof(key)), reason)) << reason;
}

TEST_F(UpdateSignatureTest, AChangedFileOrAnotherKeyIsRefused) {
    std::string reason;
    // update.sig still covers the text without the "!", so one appended byte has to break the
    // match.
    Put(folder.Path("update.dat"), update + "!");
    EXPECT_FALSE(Verify(Hex(key, sizeof(key)), reason));
    EXPECT_EQ(reason, "the signature does not match the publisher key");

    // Restores the signed content, leaving the key as the only thing that is wrong below.
    Put(folder.Path("update.dat"), update);
    uint8_t other[ED25519_KEY_SIZE] = {9};
    uint8_t otherKey[ED25519_KEY_SIZE];
    ed25519_sha512_public_key(otherKey, other);
    EXPECT_FALSE(Verify(Hex(otherKey, sizeof(otherKey)), reason));
    EXPECT_EQ(reason, "the signature does not match the publisher key");
}

TEST_F(UpdateSignatureTest, AnUnsignedUpdateOrAMissingKeyIsRefusedWithItsReason) {
    const std::string good = Hex(key, sizeof(key));
    const struct {
        const char* signature;   // null: no signature file
        std::string key;
        const char* reason;
    } cases[] = {
        {nullptr, good, "no signature"},
        {"short", good, "no signature"},
        {"", "", "no publisher key (net_updatePublicKey)"},
        {"", good.substr(2), "no publisher key (net_updatePublicKey)"},
        {"", "zz" + good.substr(2), "the publisher key is not 64 hexadecimal digits"},
    };
    // A key of 62 digits gets the same reason as an empty one, while "zz" plus 62 digits has the
    // right length and fails on its characters.
    for (const auto& c : cases) {
        std::remove(folder.Path("update.sig").c_str());
        // An empty string in the table stands for a genuine signature, so those rows can fail only
        // on the key.
        if (c.signature != nullptr) Put(folder.Path("update.sig"), c.signature[0] != '\0' ? c.signature : Sign(update));
        std::string reason;
        EXPECT_FALSE(Verify(c.key, reason)) << c.reason;
        EXPECT_EQ(reason, c.reason);
    }
}

}  // namespace
