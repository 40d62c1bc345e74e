// wzIndexBuffer: storage, locks kept in step with the GL element-array buffer, copy-ins with a
// base vertex number, and the "IndexBuffer" text block.
#include "renderer/model/IndexBuffer.h"

#include "baselib/Lib.h"
#include "baselib/heap/Heap.h"
#include "baselib/text/BinaryLexer.h"
#include "baselib/text/Lexer.h"
#include "framework/Common.h"
#include "framework/files/File.h"
#include "renderer/model/BufferObjects.h"
#include "sys/QGL.h"

#include <cstring>
#include <string>

namespace {

constexpr int kRenderMeshTag = 17;

// Without a loaded qglGetError this answers GL_NO_ERROR, so the storage check in CreateStorage
// then passes.
GLenum GLError() { return qgl.qglGetError != nullptr ? qgl.qglGetError() : GL_NO_ERROR; }

}  // namespace

// Here i counts from the pointer Lock handed out, not from the start of the buffer, and nothing
// checks it. A 16-bit buffer keeps only the low half of the value: 65537 is stored as 1.
void wzIndexBuffer::StoreIndex(void* at, int32_t i, uint32_t value) const {
    if ((flags & Bits16) != 0) {
        const uint16_t low = static_cast<uint16_t>(value);
        std::memcpy(static_cast<uint8_t*>(at) + 2 * static_cast<size_t>(i), &low, 2);
    } else {
        std::memcpy(static_cast<uint8_t*>(at) + 4 * static_cast<size_t>(i), &value, 4);
    }
}

// Reads the system copy alone. A buffer that lives only in video memory answers 0, which a caller
// cannot tell from a stored index 0.
uint32_t wzIndexBuffer::GetIndex(int32_t i) const {
    if (systemIndexes == nullptr || i < 0 || i >= indexCount) return 0;
    if ((flags & Bits16) != 0) {
        uint16_t value;
        std::memcpy(&value, static_cast<const uint8_t*>(systemIndexes) + 2 * static_cast<size_t>(i), 2);
        return value;
    }
    uint32_t value;
    std::memcpy(&value, static_cast<const uint8_t*>(systemIndexes) + 4 * static_cast<size_t>(i), 4);
    return value;
}

// IsEmpty looks at the flags, not the count, so a buffer made with zero indexes is still released
// before it is set up again.
void wzIndexBuffer::Init(int32_t count, uint32_t storageFlags) {
    if (!IsEmpty()) Release();
    indexCount = count;
    flags = storageFlags;
    CreateStorage();
}

// Works from flags and indexCount, which Init and Parse set beforehand. It overwrites
// systemIndexes and glBuffer without freeing them, so the old storage must already be released.
void wzIndexBuffer::CreateStorage() {
    const size_t bytes = static_cast<size_t>(indexCount > 0 ? indexCount : 0) * IndexSize();
    if ((flags & SystemMemory) != 0) {
        // A zero-length buffer still asks for one byte, so a null pointer here can be read as a
        // failed allocation.
        systemIndexes = MemoryAlloc(bytes > 0 ? bytes : 1, kRenderMeshTag);
        if (systemIndexes == nullptr) {
            hxLib::commonService->FatalError("Ran out of memory trying to allocate system memory index storage");
        }
    }
    if ((flags & VideoMemory) != 0) {
        R_BindCpuBufferObjects();
        GLuint name = 0;
        qgl.qglGenBuffersARB(1, &name);
        if (name == 0) hxLib::commonService->FatalError("wzIndexBuffer: Unable to gen index buffer id");
        glBuffer = name;
        // A Dynamic buffer gets only its name here. In a video-only buffer each write lock creates
        // the data store, at the size being locked.
        if ((flags & Dynamic) != 0) return;
        qgl.qglBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, glBuffer);
        qgl.qglBufferDataARB(GL_ELEMENT_ARRAY_BUFFER_ARB, static_cast<GLsizeiptrARB>(bytes), nullptr,
                             GL_STATIC_DRAW_ARB);
        if (GLError() != GL_NO_ERROR) hxLib::commonService->FatalError("Unable to allocate index storage");
        // While an element-array buffer is bound, GL reads index pointers as offsets into it, so
        // the binding goes back to 0 for code that draws from client memory.
        qgl.qglBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    }
}

void wzIndexBuffer::Release() {
    // Unlock comes first because it needs flags, glBuffer and lockPointer to unmap the buffer, and
    // all three are cleared below.
    if (lockFlags != 0 || lockPointer != nullptr) Unlock();
    if (systemIndexes != nullptr) MemoryFree(systemIndexes);
    if (glBuffer != 0 && qgl.qglDeleteBuffersARB != nullptr) {
        const GLuint name = glBuffer;
        qgl.qglDeleteBuffersARB(1, &name);
    }
    // With every field back at its default, a second Release, such as the destructor's, finds
    // nothing to free.
    flags = 0;
    lockFlags = 0;
    indexCount = 0;
    glBuffer = 0;
    lockOffset = 0;
    lockCount = 0;
    lockPointer = nullptr;
    systemIndexes = nullptr;
    usedCount = 0;
}

bool wzIndexBuffer::Lock(int32_t first, int32_t count, uint32_t lock, void** out) {
    // With 300 indexes, first 100 and count 0 lock the last 200. A first past the end makes count
    // negative, which the next test refuses.
    if (count == 0) count = indexCount - first;
    // The sum is made in 64 bits so that a large first and count cannot overflow and slip under
    // indexCount.
    if (first < 0 || count < 0 || static_cast<int64_t>(first) + count > indexCount) return false;
    lockOffset = first;
    lockCount = count;
    // A buffer with both storages hands out its system copy; Unlock then sends the written range
    // to GL.
    if ((flags & SystemMemory) != 0) {
        lockPointer = systemIndexes;
    } else {
        if (glBuffer == 0) return false;
        // After a successful map the buffer stays bound until Unlock; only the failure path below
        // unbinds it here.
        qgl.qglBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, glBuffer);
        GLenum access = GL_READ_ONLY_ARB;
        if ((lock & LockRead) != 0) {
            access = (lock & LockWrite) != 0 ? GL_READ_WRITE_ARB : GL_READ_ONLY_ARB;
        } else if ((lock & LockWrite) != 0) {
            access = GL_WRITE_ONLY_ARB;
            if ((flags & Dynamic) != 0) lock |= LockDiscard;
            if ((lock & LockDiscard) != 0) {
                // Discarding replaces the store with one just count indexes long, so the range
                // starts at 0 whatever first was, and the old contents are gone.
                lockOffset = 0;
                qgl.qglBufferDataARB(GL_ELEMENT_ARRAY_BUFFER_ARB,
                                     static_cast<GLsizeiptrARB>(static_cast<size_t>(count) * IndexSize()), nullptr,
                                     (flags & Dynamic) != 0 ? GL_STREAM_DRAW_ARB : GL_STATIC_DRAW_ARB);
            }
        }
        lockPointer = qgl.qglMapBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, access);
        if (lockPointer == nullptr) {
            qgl.qglBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
            lockOffset = 0;
            lockCount = 0;
            return false;
        }
    }
    // The flags are kept with any LockDiscard added above, since Unlock uses them to decide how
    // usedCount changes.
    lockFlags = lock;
    *out = static_cast<uint8_t*>(lockPointer) + static_cast<size_t>(lockOffset) * IndexSize();
    return true;
}

void wzIndexBuffer::Unlock() {
    // A plain write lock counts as an append: copy-ins of 300 and 200 indexes give 500, and
    // writing the same range twice counts it twice. A discarding lock starts the count afresh, and
    // a read lock leaves it alone.
    if ((lockFlags & LockWrite) != 0) usedCount = (lockFlags & LockDiscard) != 0 ? lockCount : usedCount + lockCount;
    if ((flags & SystemMemory) != 0) {
        if ((lockFlags & LockWrite) != 0 && (flags & VideoMemory) != 0 && glBuffer != 0) {
            // Only the locked range is uploaded. In a 16-bit buffer, a lock at index 100 starts at
            // byte 200 in both copies.
            const size_t offset = static_cast<size_t>(lockOffset) * IndexSize();
            qgl.qglBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, glBuffer);
            qgl.qglBufferSubDataARB(GL_ELEMENT_ARRAY_BUFFER_ARB, static_cast<GLintptrARB>(offset),
                                    static_cast<GLsizeiptrARB>(static_cast<size_t>(lockCount) * IndexSize()),
                                    static_cast<uint8_t*>(systemIndexes) + offset);
            qgl.qglBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
        }
    } else if ((flags & VideoMemory) != 0 && lockPointer != nullptr) {
        qgl.qglBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, glBuffer);
        qgl.qglUnmapBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB);
        qgl.qglBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    }
    // With these cleared, a second Unlock neither changes usedCount nor touches GL.
    lockFlags = 0;
    lockOffset = 0;
    lockCount = 0;
    lockPointer = nullptr;
}

void wzIndexBuffer::CopyIndexes(int32_t first, int32_t count, const int32_t* source, int32_t base) {
    CopyRemappedIndexes(first, count, source, nullptr, base);
}

// Without a list the entries come straight from the table; with one, each list value picks a table
// entry. Table {5, 7, 9}, list {2, 0} and base 100 store 109 and 105.
void wzIndexBuffer::CopyRemappedIndexes(int32_t first, int32_t count, const int32_t* table, const int32_t* list,
                                        int32_t base) {
    if (first < 0 || count < 0 || static_cast<int64_t>(indexCount) < static_cast<int64_t>(first) + count) {
        hxLib::commonService->Error("wzIndexBuffer: attempt to copy index data out-of-bounds");
        return;
    }
    void* out = nullptr;
    if (!Lock(first, count, LockWrite, &out)) return;
    for (int32_t i = 0; i < count; i++) {
        const int32_t entry = list != nullptr ? table[list[i]] : table[i];
        // Adding as unsigned gives a defined wrap where a signed sum could overflow, and a
        // negative base still works as a subtraction.
        StoreIndex(out, i, static_cast<uint32_t>(base) + static_cast<uint32_t>(entry));
    }
    Unlock();
}

// The contents are carried over from the system copy, so a video-only buffer is left as it is.
// Don't call this during a lock: the locked pointer would refer to freed memory.
void wzIndexBuffer::Resize(int32_t newCount) {
    if (newCount == indexCount || (flags & SystemMemory) == 0 || newCount < 0) return;
    const size_t bytes = static_cast<size_t>(newCount) * IndexSize();
    void* copy = MemoryAlloc(bytes > 0 ? bytes : 1, kRenderMeshTag);
    if (copy == nullptr) {
        hxLib::commonService->FatalError("Ran out of memory trying to allocate system memory index storage");
        return;
    }
    // Growing keeps every old index and leaves the added ones unset; shrinking cuts off the tail.
    const int32_t kept = newCount < indexCount ? newCount : indexCount;
    if (kept > 0) std::memcpy(copy, systemIndexes, static_cast<size_t>(kept) * IndexSize());
    MemoryFree(systemIndexes);
    systemIndexes = copy;
    if ((flags & VideoMemory) != 0 && glBuffer != 0) {
        qgl.qglBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, glBuffer);
        // The GL store is replaced whole at the new size and filled from the new system copy, so
        // the two stay equal.
        qgl.qglBufferDataARB(GL_ELEMENT_ARRAY_BUFFER_ARB, static_cast<GLsizeiptrARB>(bytes), copy, GL_STATIC_DRAW_ARB);
        qgl.qglBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    }
    indexCount = newCount;
    if (usedCount > newCount) usedCount = newCount;
}

// 8388608 indexes, which take at most 33554432 bytes at four bytes each.
constexpr int32_t MAX_PARSED_INDEXES = 1 << 23;

// Everything up to the count is checked before flags is set, so a failure there leaves the buffer
// empty. A bad index value or closing brace comes later and leaves the storage allocated.
template <class Lexer>
bool wzIndexBuffer::Parse(Lexer& lexer) {
    if (!IsEmpty()) Release();
    if (!lexer.RequireString("{")) return false;
    uint32_t storage = 0;
    hxToken token;
    // The loop ends on the first word that is not a storage name. That token is kept and tested
    // below as BitDepth or Index.
    for (;;) {
        if (!lexer.ExpectAnyToken(&token)) return false;
        if (token.CompareNoCase("SystemMemory") == 0) storage |= SystemMemory;
        else if (token.CompareNoCase("VideoMemory") == 0) storage |= VideoMemory;
        else break;
    }
    // A block that names no storage is put in video memory.
    if (storage == 0) storage = VideoMemory;
    if (token == "BitDepth") {
        // Any depth other than 16 leaves the indexes at 32 bits.
        if (lexer.ParseInt() == 16) storage |= Bits16;
        if (lexer.HadError() || !lexer.ExpectAnyToken(&token)) return false;
    }
    if (token != "Index") {
        lexer.Error("Expected index header");
        return false;
    }
    if (!lexer.RequireString("[")) return false;
    const int32_t count = lexer.ParseInt();
    if (lexer.HadError() || !lexer.RequireString("]") || !lexer.RequireString("{")) return false;
    // A count past the biggest mesh a file holds is refused before its storage is made.
    if (count < 1 || count > MAX_PARSED_INDEXES) {
        lexer.Error("Invalid index count");
        return false;
    }
    flags = storage;
    indexCount = count;
    CreateStorage();
    void* out = nullptr;
    if (!Lock(0, count, LockWrite | LockDiscard, &out)) {
        // The error may not return: the buffer is released first.
        Release();
        lexer.Error("Index buffer cannot be mapped for access");
        return false;
    }
    for (int32_t i = 0; i < count; i++) {
        const int32_t value = lexer.ParseInt();
        if (lexer.HadError()) {
            // The lock is ended on this path too, so a mapped GL buffer is not left mapped.
            Unlock();
            return false;
        }
        StoreIndex(out, i, static_cast<uint32_t>(value));
    }
    Unlock();
    // The first brace closes the index list, the second the whole block.
    return lexer.RequireString("}") && lexer.RequireString("}");
}

void wzIndexBuffer::Write(hxFile* file, const char* indent) {
    const std::string inner = std::string(indent) + "\t";
    const std::string rows = inner + "\t";
    file->WriteFloatString("%sIndexBuffer\n", indent);
    file->WriteFloatString("%s{\n", indent);
    if ((flags & SystemMemory) != 0) file->WriteFloatString("%sSystemMemory\n", inner.c_str());
    if ((flags & VideoMemory) != 0) file->WriteFloatString("%sVideoMemory\n", inner.c_str());
    file->WriteFloatString("%sIndex[ %d ]\n", inner.c_str(), usedCount);
    file->WriteFloatString("%s{\n", inner.c_str());
    void* in = nullptr;
    // The usedCount test matters because Lock takes a count of 0 as "to the end".
    if (usedCount > 0 && !Lock(0, usedCount, LockRead, &in)) {
        hxLib::commonService->FatalError("Index buffer cannot be mapped for access");
        return;
    }
    file->WriteFloatString("%s", rows.c_str());
    for (int32_t i = 0; i < usedCount; i++) {
        if ((flags & Bits16) != 0) {
            uint16_t value;
            std::memcpy(&value, static_cast<const uint8_t*>(in) + 2 * static_cast<size_t>(i), 2);
            file->WriteFloatString("%d ", static_cast<int>(value));
        } else {
            // Read as signed, so an index of 2^31 or more prints as a negative number, which Parse
            // casts back to the same bits.
            int32_t value;
            std::memcpy(&value, static_cast<const uint8_t*>(in) + 4 * static_cast<size_t>(i), 4);
            file->WriteFloatString("%d ", value);
        }
        // Starts a new indented row after every sixteenth index.
        if ((i + 1) % 16 == 0) file->WriteFloatString("\n%s", rows.c_str());
    }
    file->WriteFloatString("\n");
    if (usedCount > 0) Unlock();
    file->WriteFloatString("%s}\n", inner.c_str());
    file->WriteFloatString("%s}\n", indent);
}

// The text and its binary token form are read alike.
template bool wzIndexBuffer::Parse(hxLexer&);
template bool wzIndexBuffer::Parse(hxBinaryLexer&);
