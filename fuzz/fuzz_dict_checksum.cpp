// Builds a dictionary from arbitrary input (NUL- or newline-separated key, value, key, value ...)
// and checks its checksum against a plain oracle, through copies, deletions and pool release.
#include "baselib/Checksum.h"
#include "baselib/Exception.h"
#include "baselib/containers/Dict.h"
#include "fuzz/support/FuzzServices.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

// Adds 32 to the bytes A to Z only, so bytes above 0x7F keep their values whatever the locale.
std::string FoldAZ(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return s;
}

// The library orders characters by their signed values, the terminating NUL included, so
// "a" orders after "a\xB7".
bool SignedLess(const std::string& a, const std::string& b) {
    // Needs no bound: past its end a string reads as 0, and equal strings stop there. For "a" and
    // "a\xB7", index 1 compares 0 with -73, so "a" is not less.
    for (size_t i = 0;; i++) {
        const int x = i < a.size() ? static_cast<signed char>(a[i]) : 0;
        const int y = i < b.size() ? static_cast<signed char>(b[i]) : 0;
        if (x != y) return x < y;
        if (x == 0) return false;
    }
}

// Takes the pairs by value, so sorting leaves the caller's insertion order alone. Keys and values
// run together without separators: ("ab", "c") and ("a", "bc") give the same sum.
uint32_t OracleChecksum(std::vector<std::pair<std::string, std::string>> pairs) {
    std::sort(pairs.begin(), pairs.end(), [](auto& a, auto& b) { return SignedLess(a.first, b.first); });
    uint32_t crc;
    Crc32Init(crc);
    for (auto& [k, v] : pairs) {
        Crc32Update(crc, k.data(), static_cast<uint32_t>(k.size()));
        Crc32Update(crc, v.data(), static_cast<uint32_t>(v.size()));
    }
    Crc32Final(crc);
    return crc;
}

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    std::vector<std::string> fields(1);
    for (size_t i = 0; i < size; i++) {
        const char c = static_cast<char>(data[i]);
        if (c == '\0' || c == '\n') fields.emplace_back();
        else fields.back() += c;
    }
    try {
        std::vector<std::pair<std::string, std::string>> oracle;  // first key form, last value
        {
            hxDict d;
            // A last key without a value is dropped: three fields make one pair.
            for (size_t i = 0; i + 1 < fields.size(); i += 2) {
                const std::string& k = fields[i];
                const std::string& v = fields[i + 1];
                d.Set(k.c_str(), v.c_str());
                // The oracle skips empty keys, so the count below holds only if Set ignores them
                // too.
                if (k.empty()) continue;
                // Keys differing only in case are one entry that keeps its first spelling: "Ab"=1
                // then "aB"=2 leaves "Ab"=2.
                auto it = std::find_if(oracle.begin(), oracle.end(), [&](auto& p) { return FoldAZ(p.first) == FoldAZ(k); });
                if (it == oracle.end()) oracle.emplace_back(k, v);
                else it->second = v;
            }
            Check(d.Count() == static_cast<int>(oracle.size()));
            const uint32_t sum = d.Checksum();
            Check(sum == OracleChecksum(oracle));
            Check(!oracle.empty() || sum == 0);

            hxDict copy = d;
            Check(copy.Checksum() == sum);
            hxDict moved;
            moved.TransferKeyValues(copy);
            Check(moved.Checksum() == sum && copy.Count() == 0);
            if (!oracle.empty()) {
                // Removes the oldest pair, so the oracle is rebuilt from the second one on.
                moved.Delete(oracle.front().first.c_str());
                Check(moved.Count() == static_cast<int>(oracle.size()) - 1);
                Check(moved.Checksum() == OracleChecksum({oracle.begin() + 1, oracle.end()}));
            }
        }
        // Checked after the inner block, once the dictionaries are destroyed; while they live,
        // their strings still occupy the pools.
        Check(hxDict::keyPool.Num() == 0 && hxDict::valuePool.Num() == 0);
    } catch (const hxException&) {
    }
    return 0;
}
