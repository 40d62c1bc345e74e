// The exceptions that end the current operation: hxException carries the error text,
// hxAllocError marks allocation failures. Default visibility so they cross the module boundary.
#pragma once

#include <cstring>

class __attribute__((visibility("default"))) hxException {
public:
    static constexpr int kMaxText = 2048;

    explicit hxException(const char* text = "") {
        std::strncpy(error, text ? text : "", kMaxText - 1);
        error[kMaxText - 1] = '\0';
    }
    virtual ~hxException() = default;

    const char* GetError() const { return error; }

    char error[kMaxText];
};

class __attribute__((visibility("default"))) hxAllocError : public hxException {
public:
    using hxException::hxException;
};
