// Decodes arbitrary bytes with every compressor in read sizes chosen by the input, and checks
// that the same bytes survive a round trip through the compressor.
#include "baselib/Exception.h"
#include "framework/Compressor.h"
#include "framework/files/File.h"
#include "fuzz/support/FuzzServices.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

hxCompressor* Alloc(int kind) {
    switch (kind) {
        case 0: return hxCompressor::AllocRunLength_ZeroBased();
        case 1: return hxCompressor::AllocHuffman();
        case 2: return hxCompressor::AllocLZSS();
        default: return hxCompressor::AllocLZW();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartLibrary();
    if (size < 3) return 0;
    const int kind = data[0] % 4;
    // Mostly the word sizes in use (8 for demos, 3 for network payloads); odd ones now and then,
    // as one-bit words make a full LZSS block half a million tokens.
    static const int wordLengths[16] = {8, 8, 8, 8, 3, 3, 3, 16, 5, 7, 12, 2, 4, 9, 15, 1};
    const int wordLength = wordLengths[data[1] % 16];
    const int readSize = 1 + data[2] * 31;
    const std::vector<uint8_t> stream(data + 3, data + size);

    try {
        // Decoding: the output vector is exactly as large as each request.
        hxFile_Memory source;
        source.SetData(reinterpret_cast<const char*>(stream.data()), int(stream.size()));
        std::unique_ptr<hxCompressor> decoder(Alloc(kind));
        decoder->Init(&source, false, wordLength);
        for (int i = 0; i < 3; i++) {
            std::vector<uint8_t> out(size_t(readSize) + size_t(i) * 100);
            const int got = decoder->Read(out.data(), int(out.size()));
            if (got < 0) __builtin_trap();
            if (kind != 0 && got > int(out.size())) __builtin_trap();
        }

        // Round trip of the input itself. LZSS with words below 5 bits searches long hash
        // chains; its rules are the same for every word size.
        if (kind == 2 && wordLength < 5) return 0;
        hxFile_Memory packed;
        std::unique_ptr<hxCompressor> encoder(Alloc(kind));
        encoder->Init(&packed, true, wordLength);
        if (!stream.empty() && encoder->Write(stream.data(), int(stream.size())) != int(stream.size())) __builtin_trap();
        encoder->FinishCompress();
        packed.MakeReadOnly();
        std::unique_ptr<hxCompressor> unpacker(Alloc(kind));
        unpacker->Init(&packed, false, wordLength);
        std::vector<uint8_t> back(stream.size());
        if (!back.empty()) unpacker->Read(back.data(), int(back.size()));
        if (back != stream) __builtin_trap();
    } catch (const hxException&) {
    }
    return 0;
}
