// One snapshot's trip through delta messages, for the physics tests: a writer against an empty
// base, then a reader of what it wrote against another empty base.
#pragma once

#include "baselib/msg/BitMsg.h"
#include "baselib/msg/DeltaBitMsg.h"
#include "matchmod/physics/Physics.h"

#include <cstdint>
#include <vector>

class SnapshotPipe {
public:
    explicit SnapshotPipe(int bytes = 1024)
        : deltaBytes(static_cast<size_t>(bytes)), baseBytes(deltaBytes.size()), readBaseBytes(deltaBytes.size()) {
        delta.Init(deltaBytes.data(), int32_t(deltaBytes.size()));
        newBase.Init(baseBytes.data(), int32_t(baseBytes.size()));
        readBase.Init(readBaseBytes.data(), int32_t(readBaseBytes.size()));
        delta.BeginWriting();
        newBase.BeginWriting();
        writer.Init(nullptr, &newBase, &delta, nullptr);
    }
    SnapshotPipe(const SnapshotPipe&) = delete;
    SnapshotPipe& operator=(const SnapshotPipe&) = delete;

    hxDeltaBitMsg& Writer() { return writer; }
    // Reads from the start of what was written.
    hxDeltaBitMsg& Reader() {
        readBase.BeginWriting();
        delta.BeginReading();
        reader.Init(nullptr, &readBase, nullptr, &delta);
        return reader;
    }
    int BitsWritten() const { return delta.GetNumBitsWritten(); }

private:
    std::vector<uint8_t> deltaBytes;
    std::vector<uint8_t> baseBytes;
    std::vector<uint8_t> readBaseBytes;
    hxBitMsg delta;
    hxBitMsg newBase;
    hxBitMsg readBase;
    hxDeltaBitMsg writer;
    hxDeltaBitMsg reader;
};

// Packs one physics object's snapshot and reads it into another; the number of bits written.
inline int SnapshotRoundTrip(const hxPhysics& from, hxPhysics& to, int bytes = 1024) {
    SnapshotPipe pipe(bytes);
    from.PackSnapshot(pipe.Writer());
    to.UnpackSnapshot(pipe.Reader());
    return pipe.BitsWritten();
}
