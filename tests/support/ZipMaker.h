// A small zip writer for tests and benchmarks: stored or raw-deflated entries, extra fields,
// comments and bytes in front, with the offsets of every record kept so tests can damage them.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

struct hxZipMakerEntry {
    std::string name;
    std::vector<uint8_t> data;
    int method = 8;             // 0 stored, 8 deflated
    std::string extra;          // the same in the local and the central header
    std::string comment;
    uint32_t dosDate = 0x4eee6dbd;   // 2019-07-14 13:45:58
};

struct hxZipImage {
    std::vector<uint8_t> bytes;
    std::vector<size_t> localOffsets;     // file positions of the local headers
    std::vector<size_t> centralOffsets;   // file positions of the central headers
    size_t directoryStart = 0;            // file position of the central directory
    size_t endOffset = 0;                 // file position of the end record

    void Put16(size_t at, uint32_t v) {
        bytes.at(at) = uint8_t(v);
        bytes.at(at + 1) = uint8_t(v >> 8);
    }
    void Put32(size_t at, uint32_t v) {
        Put16(at, v & 0xffff);
        Put16(at + 2, v >> 16);
    }
    uint32_t Get32(size_t at) const {
        return uint32_t(bytes.at(at)) | uint32_t(bytes.at(at + 1)) << 8 | uint32_t(bytes.at(at + 2)) << 16 |
               uint32_t(bytes.at(at + 3)) << 24;
    }
};

inline std::vector<uint8_t> hxRawDeflate(const std::vector<uint8_t>& data, int level = Z_DEFAULT_COMPRESSION) {
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2");
    }
    std::vector<uint8_t> out(deflateBound(&z, uLong(data.size())));
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = uInt(data.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

inline uint32_t hxZipCrc(const std::vector<uint8_t>& data) {
    return uint32_t(crc32(0, data.data(), uInt(data.size())));
}

// Offsets inside the archive count from its first local header, so bytes in front of it
// are what the reader must find as the bytes before the archive.
inline hxZipImage hxMakeZip(const std::vector<hxZipMakerEntry>& entries, const std::string& archiveComment = "",
                            const std::vector<uint8_t>& front = {}) {
    hxZipImage image;
    std::vector<uint8_t>& b = image.bytes;
    b = front;
    auto u16 = [&](uint32_t v) { b.push_back(uint8_t(v)); b.push_back(uint8_t(v >> 8)); };
    auto u32 = [&](uint32_t v) { u16(v & 0xffff); u16(v >> 16); };
    auto text = [&](const std::string& s) { b.insert(b.end(), s.begin(), s.end()); };
    const size_t base = front.size();

    std::vector<std::vector<uint8_t>> packed;
    for (const hxZipMakerEntry& e : entries) {
        packed.push_back(e.method == 8 ? hxRawDeflate(e.data) : e.data);
        const std::vector<uint8_t>& p = packed.back();
        image.localOffsets.push_back(b.size());
        u32(0x04034b50);
        u16(20); u16(0); u16(uint32_t(e.method)); u32(e.dosDate);
        u32(hxZipCrc(e.data)); u32(uint32_t(p.size())); u32(uint32_t(e.data.size()));
        u16(uint32_t(e.name.size())); u16(uint32_t(e.extra.size()));
        text(e.name);
        text(e.extra);
        b.insert(b.end(), p.begin(), p.end());
    }
    image.directoryStart = b.size();
    for (size_t i = 0; i < entries.size(); i++) {
        const hxZipMakerEntry& e = entries[i];
        image.centralOffsets.push_back(b.size());
        u32(0x02014b50);
        u16(0x031e); u16(20); u16(0); u16(uint32_t(e.method)); u32(e.dosDate);
        u32(hxZipCrc(e.data)); u32(uint32_t(packed[i].size())); u32(uint32_t(e.data.size()));
        u16(uint32_t(e.name.size())); u16(uint32_t(e.extra.size())); u16(uint32_t(e.comment.size()));
        u16(0); u16(1); u32(0x81a40000);
        u32(uint32_t(image.localOffsets[i] - base));
        text(e.name);
        text(e.extra);
        text(e.comment);
    }
    image.endOffset = b.size();
    u32(0x06054b50);
    u16(0); u16(0); u16(uint32_t(entries.size())); u16(uint32_t(entries.size()));
    u32(uint32_t(image.endOffset - image.directoryStart));
    u32(uint32_t(image.directoryStart - base));
    u16(uint32_t(archiveComment.size()));
    text(archiveComment);
    return image;
}

inline bool hxWriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = bytes.empty() || std::fwrite(bytes.data(), bytes.size(), 1, f) == 1;
    return std::fclose(f) == 0 && ok;
}
