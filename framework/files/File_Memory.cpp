// hxFile_Memory: a file in a growing heap buffer, or a read-only view of the caller's bytes.
#include "framework/files/File.h"

#include "baselib/Lib.h"
#include "baselib/heap/Heap.h"
#include "baselib/simd/Simd.h"
#include "framework/Common.h"

#include <climits>
#include <cstring>

namespace {

constexpr int kFileMemoryTag = 9;   // the heap tag of memory-file buffers

// Short copies (typed values, strings, vectors) skip the processor object's indirect call.
void CopyBytes(void* dst, const void* src, int count) {
    if (count <= 0) return;
    if (activeSIMD && count >= 256) {
        activeSIMD->Memcpy(dst, src, count);
    } else {
        std::memcpy(dst, src, static_cast<size_t>(count));
    }
}

}  // namespace

hxFile_Memory::hxFile_Memory() : name("*unknown*") {}

hxFile_Memory::hxFile_Memory(const char* name_) : name(name_) {}

hxFile_Memory::~hxFile_Memory() { FreeOwnedBuffer(); }

void hxFile_Memory::FreeOwnedBuffer() {
    if (allocated > 0) MemoryFree(filePtr);
    allocated = 0;
}

int hxFile_Memory::Read(void* buffer, int len) {
    if (!(mode & FS_READ)) {
        hxLib::commonService->FatalError("hxFile_Memory::Read: %s not opened in read mode", name.Text());
        return 0;
    }
    int64_t left = static_cast<int64_t>(fileSize) - (curPtr - filePtr);
    int count = len < left ? len : static_cast<int>(left);
    if (count <= 0) return 0;
    CopyBytes(buffer, curPtr, count);
    curPtr += count;
    return count;
}

int hxFile_Memory::Write(const void* buffer, int len) {
    if (!(mode & FS_WRITE)) {
        hxLib::commonService->FatalError("hxFile_Memory::Write: %s not opened in write mode", name.Text());
        return 0;
    }
    if (len < 0) return 0;
    const int64_t offset = curPtr - filePtr;
    // One byte more than the content for the terminating zero.
    const int64_t needed = offset + len - allocated + 1;
    if (needed > 0) {
        const int64_t size = allocated + static_cast<int64_t>(granularity) * (needed / granularity + 1);
        if (size > INT_MAX) {
            hxLib::commonService->FatalError("hxFile_Memory::Write: %s cannot grow beyond 2 GB", name.Text());
            return 0;
        }
        char* block = static_cast<char*>(MemoryAlloc(static_cast<size_t>(size), kFileMemoryTag));
        // An owned buffer copies all it holds; a view (never written in this class) its content.
        CopyBytes(block, filePtr, allocated > 0 ? allocated : fileSize);
        FreeOwnedBuffer();
        filePtr = block;
        curPtr = block + offset;
        allocated = static_cast<int>(size);
        TrackReadEnd();
    }
    CopyBytes(curPtr, buffer, len);
    curPtr += len;
    // Overwriting after a seek back keeps the content's end where it was.
    if (offset + len > fileSize) fileSize = static_cast<int>(offset + len);
    filePtr[fileSize] = '\0';
    return len;
}

int hxFile_Memory::Seek(int32_t offset, int origin) {
    int64_t position;
    switch (origin) {
        case FS_SEEK_CUR: position = (curPtr - filePtr) + static_cast<int64_t>(offset); break;
        case FS_SEEK_END: position = static_cast<int64_t>(fileSize) - offset; break;
        case FS_SEEK_SET: position = offset; break;
        default:
            hxLib::commonService->FatalError("hxFile_Memory::Seek: bad origin for %s\n", name.Text());
            return -1;
    }
    if (position < 0) {
        curPtr = filePtr;
        return -1;
    }
    if (position > fileSize) {
        curPtr = filePtr + fileSize;
        return -1;
    }
    curPtr = filePtr + position;
    return 0;
}

int hxFile_Memory::Rewind() {
    mode = FS_READ;
    TrackReadEnd();
    return Seek(0, FS_SEEK_SET);
}

void hxFile_Memory::MakeReadOnly() {
    mode = FS_READ;
    TrackReadEnd();
    Rewind();
}

void hxFile_Memory::Clear(bool freeMemory) {
    fileSize = 0;
    granularity = kGranularity;
    if (freeMemory) {
        FreeOwnedBuffer();
        filePtr = nullptr;
        curPtr = nullptr;
        TrackReadEnd();
        return;
    }
    curPtr = filePtr;
    TrackReadEnd();
    // A kept buffer still reads as the empty text.
    if (allocated > 0) filePtr[0] = '\0';
}

void hxFile_Memory::SetData(const char* data, int length) {
    // A buffer of our own would be lost once the view replaces it.
    FreeOwnedBuffer();
    if (!data || length < 0) length = 0;
    mode = FS_READ;
    fileSize = length;
    // The view is only read: Write refuses a file in read mode.
    filePtr = const_cast<char*>(data);
    curPtr = filePtr;
    TrackReadEnd();
}
