// CPU storage behind the ARB buffer-object entry points: buffers by name, one binding per
// target, mapping hands out the bytes themselves.
#include "renderer/model/BufferObjects.h"

#include "sys/QGL.h"

#include <cstring>
#include <map>
#include <vector>

namespace {

// Emulates the buffer-object calls in ordinary memory, so code that goes through the GL table
// works without a driver behind it. Install writes the functions into the table; from then on
// GenBuffers and BindBuffer choose a buffer by name, and the data, map and unmap calls reach it
// through its target's binding. One function-local state holds the buffers and both bindings, with
// no locking. A call that finds no bound buffer does nothing, or returns null or GL_FALSE, and
// records no GL error.
struct CpuBuffer {
    std::vector<uint8_t> bytes;
    GLenum usage = 0;
    bool mapped = false;
};

struct CpuBuffers {
    std::map<GLuint, CpuBuffer> buffers;
    GLuint nextName = 1;
    GLuint arrayBinding = 0;
    GLuint elementBinding = 0;
};

CpuBuffers& State() {
    static CpuBuffers state;
    return state;
}

// Returns the binding slot itself, so BindBuffer can write through it and Bound can read it. Null
// marks a target other than the two handled here.
GLuint* Binding(GLenum target) {
    if (target == GL_ARRAY_BUFFER_ARB) return &State().arrayBinding;
    if (target == GL_ELEMENT_ARRAY_BUFFER_ARB) return &State().elementBinding;
    return nullptr;
}

CpuBuffer* Bound(GLenum target) {
    GLuint* binding = Binding(target);
    if (binding == nullptr || *binding == 0) return nullptr;
    auto found = State().buffers.find(*binding);
    return found != State().buffers.end() ? &found->second : nullptr;
}

void APIENTRY GenBuffers(GLsizei n, GLuint* names) {
    for (GLsizei i = 0; i < n; i++) {
        // Names count up from 1, since 0 means that nothing is bound. R_FreeCpuBufferObjects
        // leaves the counter alone, so later names carry on from it.
        names[i] = State().nextName++;
        State().buffers[names[i]] = CpuBuffer{};
    }
}

void APIENTRY BindBuffer(GLenum target, GLuint name) {
    GLuint* binding = Binding(target);
    if (binding == nullptr) return;
    // Binding a name that GenBuffers never gave out creates an empty buffer for it, so Bound finds
    // an entry afterwards.
    if (name != 0 && State().buffers.find(name) == State().buffers.end()) State().buffers[name] = CpuBuffer{};
    *binding = name;
}

void APIENTRY DeleteBuffers(GLsizei n, const GLuint* names) {
    for (GLsizei i = 0; i < n; i++) {
        if (names[i] == 0) continue;
        State().buffers.erase(names[i]);
        // Deleting a bound buffer unbinds it from both targets, so neither binding keeps naming an
        // erased entry.
        if (State().arrayBinding == names[i]) State().arrayBinding = 0;
        if (State().elementBinding == names[i]) State().elementBinding = 0;
    }
}

GLboolean APIENTRY IsBuffer(GLuint name) {
    return State().buffers.find(name) != State().buffers.end() ? GL_TRUE : GL_FALSE;
}

void APIENTRY BufferData(GLenum target, GLsizeiptrARB size, const void* data, GLenum usage) {
    CpuBuffer* buffer = Bound(target);
    if (buffer == nullptr || size < 0) return;
    // Zero-fills first, so a null data pointer leaves size bytes of zeros. The storage may move
    // here, which ends the life of a pointer MapBuffer gave out earlier.
    buffer->bytes.assign(static_cast<size_t>(size), 0);
    if (data != nullptr && size > 0) std::memcpy(buffer->bytes.data(), data, static_cast<size_t>(size));
    buffer->usage = usage;
    buffer->mapped = false;
}

void APIENTRY BufferSubData(GLenum target, GLintptrARB offset, GLsizeiptrARB size, const void* data) {
    CpuBuffer* buffer = Bound(target);
    if (buffer == nullptr || offset < 0 || size < 0 || data == nullptr) return;
    // The range must fit whole: with 16 bytes stored, offset 12 and size 4 pass, while offset 12
    // and size 5 change nothing.
    if (static_cast<size_t>(offset) + static_cast<size_t>(size) > buffer->bytes.size()) return;
    if (size > 0) std::memcpy(buffer->bytes.data() + offset, data, static_cast<size_t>(size));
}

void APIENTRY GetBufferSubData(GLenum target, GLintptrARB offset, GLsizeiptrARB size, void* data) {
    CpuBuffer* buffer = Bound(target);
    if (buffer == nullptr || offset < 0 || size < 0 || data == nullptr) return;
    if (static_cast<size_t>(offset) + static_cast<size_t>(size) > buffer->bytes.size()) return;
    if (size > 0) std::memcpy(data, buffer->bytes.data() + offset, static_cast<size_t>(size));
}

void* APIENTRY MapBuffer(GLenum target, GLenum) {
    CpuBuffer* buffer = Bound(target);
    // A buffer maps once; it can map again after UnmapBuffer or a new BufferData clears the flag.
    if (buffer == nullptr || buffer->mapped) return nullptr;
    buffer->mapped = true;
    // An empty buffer still maps: it hands out a valid pointer to no bytes.
    static uint8_t empty[4];
    return buffer->bytes.empty() ? empty : buffer->bytes.data();
}

GLboolean APIENTRY UnmapBuffer(GLenum target) {
    CpuBuffer* buffer = Bound(target);
    if (buffer == nullptr || !buffer->mapped) return GL_FALSE;
    buffer->mapped = false;
    return GL_TRUE;
}

template <typename T, typename F>
void Put(T& entry, F function, bool always) {
    // With always false only null entries are filled, so functions bound earlier stay in place.
    if (always || entry == nullptr) entry = function;
}

void Install(bool always) {
    Put(qgl.qglGenBuffersARB, &GenBuffers, always);
    Put(qgl.qglBindBufferARB, &BindBuffer, always);
    Put(qgl.qglDeleteBuffersARB, &DeleteBuffers, always);
    Put(qgl.qglIsBufferARB, &IsBuffer, always);
    Put(qgl.qglBufferDataARB, &BufferData, always);
    Put(qgl.qglBufferSubDataARB, &BufferSubData, always);
    Put(qgl.qglGetBufferSubDataARB, &GetBufferSubData, always);
    Put(qgl.qglMapBufferARB, &MapBuffer, always);
    Put(qgl.qglUnmapBufferARB, &UnmapBuffer, always);
}

}  // namespace

void R_BindCpuBufferObjects() { Install(false); }
void R_UseCpuBufferObjects() { Install(true); }

void R_FreeCpuBufferObjects() {
    State().buffers.clear();
    State().arrayBinding = 0;
    State().elementBinding = 0;
}

size_t R_CpuBufferSize(uint32_t name) {
    auto found = State().buffers.find(name);
    return found != State().buffers.end() ? found->second.bytes.size() : 0;
}

uint32_t R_CpuBufferUsage(uint32_t name) {
    auto found = State().buffers.find(name);
    return found != State().buffers.end() ? found->second.usage : 0;
}

const uint8_t* R_CpuBufferData(uint32_t name) {
    auto found = State().buffers.find(name);
    return found != State().buffers.end() && !found->second.bytes.empty() ? found->second.bytes.data() : nullptr;
}

