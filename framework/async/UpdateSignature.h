// The check of a downloaded update: an Ed25519 signature, detached in a file of its own, over the
// whole update file, against the publisher key the client's configuration holds.
#pragma once

#include <string>

// The key as 64 hexadecimal digits. False with the reason when the key is missing or malformed,
// a file cannot be read, or the signature does not verify.
bool hxVerifyUpdateSignature(const char* updatePath, const char* signaturePath, const char* publicKeyHex,
                             std::string& reason);
