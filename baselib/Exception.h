// The exceptions that end the current operation: hxException carries the error text,
// hxAllocError marks allocation failures. Default visibility so they cross the module boundary.
#pragma once

#include <cstring>

class __attribute__((visibility("default"))) hxException {
public:
    static constexpr int kMaxText = 2048;

    explicit hxException(const char* text = "") {
        // Longer texts are cut; the copy always ends in a terminator.
        const char* source = text ? text : "";
        size_t length = std::strlen(source);
        if (length > static_cast<size_t>(kMaxText - 1)) {
            length = kMaxText - 1;
        }
        std::memcpy(error, source, length);
        error[length] = '\0';
    }
    virtual ~hxException() = default;

    const char* GetError() const { return error; }

    char error[kMaxText];
};

class __attribute__((visibility("default"))) hxAllocError : public hxException {
public:
    using hxException::hxException;
};
