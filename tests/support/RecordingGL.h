// A recording layer under the GL table: every entry logs its name and arguments, the queries
// answer from settable tables, and nothing draws. Install it with hxRecordingGLScope.
#pragma once

#include "sys/QGL.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace recgl {

// Holds the call log and the settable query answers in one shared state that outlives each scope.
// Lookup gives the GL loader a generated function for each listed entry, which turns its arguments
// into a line of text and logs it under the lock. Handwritten versions replace those that must
// return strings, numbers or fresh names. The scope class installs the lookup, binds the table and
// gives tests copies of the log.
struct State {
    std::mutex lock;
    std::vector<std::string> calls;
    std::map<GLenum, std::string> strings;
    std::map<GLenum, GLint> integers;
    std::map<GLenum, GLfloat> floats;
    // The thread that first calls Get counts as the main one, so that call must come from the
    // thread meant to own GL.
    std::thread::id mainThread = std::this_thread::get_id();
    int offThreadCalls = 0;
    // Starts at 1 because 0 means no buffer in GL.
    GLuint nextBuffer = 1;
};
inline State& Get() {
    static State state;
    return state;
}

// Carries a string literal as a template argument, so each GL name yields its own Record function.
// N includes the terminator: "glEnd" gives 6.
template <size_t N>
struct Name {
    char text[N];
    constexpr Name(const char (&s)[N]) {
        for (size_t i = 0; i < N; i++) text[i] = s[i];
    }
};

// Pointers are logged as p or null because addresses differ between runs. Integers and enums
// appear in decimal and floats in short form: 0.5f adds " 0.5".
template <typename T>
void AppendArg(std::string& line, T value) {
    char text[48];
    if constexpr (std::is_pointer_v<T>) {
        std::snprintf(text, sizeof(text), " %s", value != nullptr ? "p" : "null");
    } else if constexpr (std::is_floating_point_v<T>) {
        std::snprintf(text, sizeof(text), " %g", static_cast<double>(value));
    } else {
        std::snprintf(text, sizeof(text), " %lld", static_cast<long long>(value));
    }
    line += text;
}

// Takes the lock itself, and the mutex is not recursive, so a caller must not already hold it.
inline void Log(std::string line) {
    State& state = Get();
    std::lock_guard<std::mutex> guard(state.lock);
    if (std::this_thread::get_id() != state.mainThread) state.offThreadCalls++;
    state.calls.push_back(std::move(line));
}

// glBindTexture(GL_TEXTURE_2D, 7) logs "glBindTexture 3553 7". Calls with a result return its zero
// value.
template <Name name, typename R, typename... A>
R Record(A... args) {
    std::string line = name.text;
    (AppendArg(line, args), ...);
    Log(std::move(line));
    if constexpr (!std::is_void_v<R>) return R{};
}

// The parameter serves only to deduce the signature, so callers pass a null function pointer.
template <Name name, typename R, typename... A>
void* Recorder(R (*)(A...)) {
    return reinterpret_cast<void*>(&Record<name, R, A...>);
}

inline const GLubyte* GetString(GLenum name) {
    Log("glGetString " + std::to_string(name));
    // A name the test has not set gives an empty string, not null. The returned pointer lasts
    // until that entry changes.
    auto found = Get().strings.find(name);
    return reinterpret_cast<const GLubyte*>(found != Get().strings.end() ? found->second.c_str() : "");
}
inline void GetIntegerv(GLenum name, GLint* out) {
    Log("glGetIntegerv " + std::to_string(name));
    auto found = Get().integers.find(name);
    *out = found != Get().integers.end() ? found->second : 0;
}
inline void GetFloatv(GLenum name, GLfloat* out) {
    Log("glGetFloatv " + std::to_string(name));
    auto found = Get().floats.find(name);
    *out = found != Get().floats.end() ? found->second : 0.0f;
}
inline void GenBuffers(GLsizei count, GLuint* names) {
    Log("glGenBuffersARB " + std::to_string(count));
    for (GLsizei i = 0; i < count; i++) names[i] = Get().nextBuffer++;
}

// Display-list names from the same counter, so a recorded base is never 0.
inline GLuint GenLists(GLsizei range) {
    Log("glGenLists " + std::to_string(range));
    // With the counter at 5, a range of 4 returns 5 and leaves it at 9, so the names 5 to 8 are
    // taken.
    const GLuint first = Get().nextBuffer;
    Get().nextBuffer += static_cast<GLuint>(range);
    return first;
}

inline void* Lookup(const char* name) {
    static const std::map<std::string, void*> table = [] {
        std::map<std::string, void*> entries;
// Core functions have declarations to take the type from, while for extensions the list supplies
// the pointer type.
#define RECGL_CORE(n) entries[#n] = Recorder<#n>(decltype(&::n){});
#define RECGL_EXT(n, type) entries[#n] = Recorder<#n>(type{});
        ORVAN_QGL_CORE(RECGL_CORE)
        ORVAN_QGL_EXT(RECGL_EXT)
#undef RECGL_CORE
#undef RECGL_EXT
        entries["glGetString"] = reinterpret_cast<void*>(&GetString);
        // These assignments come after the lists so that they overwrite the generic recorders,
        // which would leave the output arguments unwritten.
        entries["glGetIntegerv"] = reinterpret_cast<void*>(&GetIntegerv);
        entries["glGetFloatv"] = reinterpret_cast<void*>(&GetFloatv);
        entries["glGenBuffersARB"] = reinterpret_cast<void*>(&GenBuffers);
        entries["glGenLists"] = reinterpret_cast<void*>(&GenLists);
        return entries;
    }();
    auto found = table.find(name);
    return found != table.end() ? found->second : nullptr;
}

}  // namespace recgl

// Binds the whole table to the recorder for the scope's lifetime.
class hxRecordingGLScope {
public:
    hxRecordingGLScope() {
        QGL_SetLookup(&recgl::Lookup);
        QGL_Init("");
        QGL_BindExtensions();
        // Drops what was logged while binding, so a test starts with an empty log.
        Clear();
    }
    ~hxRecordingGLScope() {
        QGL_Shutdown();
        QGL_SetLookup(nullptr);
    }
    // Empties only the log and the thread count. Query answers and the name counter carry over,
    // also into later scopes.
    static void Clear() {
        std::lock_guard<std::mutex> guard(recgl::Get().lock);
        recgl::Get().calls.clear();
        recgl::Get().offThreadCalls = 0;
    }
    static std::vector<std::string> Calls() {
        std::lock_guard<std::mutex> guard(recgl::Get().lock);
        return recgl::Get().calls;
    }
    // The calls whose line starts with the prefix.
    static std::vector<std::string> CallsOf(const std::string& prefix) {
        std::vector<std::string> found;
        for (const std::string& call : Calls()) {
            // A prefix can match several functions: "glEnd" also finds "glEndList". A trailing
            // space limits it to one function called with arguments.
            if (call.compare(0, prefix.size(), prefix) == 0) found.push_back(call);
        }
        return found;
    }
    static int OffThreadCalls() {
        std::lock_guard<std::mutex> guard(recgl::Get().lock);
        return recgl::Get().offThreadCalls;
    }
};
