// GLSL shader programs: the abstract program that material stages bind, its one implementation
// over the ARB shader-object extensions, and the registry that shares programs by name.
#pragma once

#include <cstdint>

class hxImage;

class wzShader {
public:
    // The name field holds 63 characters and the terminator.
    static constexpr int MAX_NAME = 64;

    virtual ~wzShader() = default;
    virtual bool Load() { return false; }
    virtual int UniformLocation(const char*) { return 0; }
    virtual void Bind() {}
    virtual void BindSampler(int, int, hxImage*) {}
    virtual void UnbindSampler(int, int, hxImage*) {}
    virtual void Unbind() {}

    const char* Name() const { return name; }

    int32_t ident = 0;
    int32_t index = 0;
    // Whether its last Load succeeded; a registered program that failed stays listed by name.
    bool loaded = false;

protected:
    // A name of MAX_NAME or more characters is the caller's to refuse (R_NewShaderProgram).
    explicit wzShader(const char* programName);

private:
    char name[MAX_NAME] = {};
};

class wzGLSLShader final : public wzShader {
public:
    explicit wzGLSLShader(const char* programName) : wzShader(programName) {}
    ~wzGLSLShader() override;
    bool Load() override;
    int UniformLocation(const char* uniform) override;
    void Bind() override;
    void BindSampler(int location, int unit, hxImage* image) override;
    void UnbindSampler(int location, int unit, hxImage* image) override;
    void Unbind() override;

    // The driver's handles (GLhandleARB); 0 until made.
    unsigned int vertexShader = 0;
    unsigned int fragmentShader = 0;
    unsigned int program = 0;

private:
    bool Fail(unsigned int object, const char* kind);
    // Deletes the objects a load made and forgets their handles.
    void ReleaseObjects();
};

constexpr int MAX_SHADER_PROGS = 200;

// A new, unregistered GLSL program; null for a name of 64 or more characters.
wzShader* R_NewShaderProgram(const char* name);
// The registered program of that name, ignoring case and extension; null when there is none.
wzShader* R_FindShaderProgram(const char* name);
// Appends and loads the program; the result of its Load.
bool R_RegisterShaderProgram(wzShader* program);
void R_FreeAllShaderPrograms();
int R_NumShaderPrograms();
