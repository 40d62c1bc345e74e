// The table of OpenGL entry points every render call goes through, so a build or a test can
// redirect or record all of them in one place. Filled by name from the loaded GL library.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

// The GL 1.1 entry points the renderer calls: name, then the type of its pointer.
#define ORVAN_QGL_CORE(X)                                                                              \
    X(glAlphaFunc) X(glBegin) X(glBindTexture) X(glBlendFunc) X(glClear) X(glClearColor) X(glClearDepth) \
    X(glClearStencil) X(glColor4f) X(glColor4fv) X(glColorMask) X(glCopyTexImage2D) X(glCopyTexSubImage2D) \
    X(glCullFace) X(glDeleteTextures) X(glDepthFunc) X(glDepthMask) X(glDepthRange) X(glDisable)         \
    X(glDisableClientState) X(glDrawBuffer) X(glDrawElements) X(glEnable) X(glEnableClientState) X(glEnd) \
    X(glFinish) X(glFlush) X(glGenTextures) X(glGetError) X(glGetFloatv) X(glGetIntegerv) X(glGetString)  \
    X(glLineWidth) X(glLoadIdentity) X(glLoadMatrixf) X(glMatrixMode) X(glOrtho) X(glPixelStorei)         \
    X(glPolygonMode) X(glPolygonOffset) X(glPopAttrib) X(glPopMatrix) X(glPushAttrib) X(glPushMatrix)     \
    X(glReadBuffer) X(glReadPixels) X(glScissor) X(glShadeModel) X(glStencilFunc) X(glStencilMask)        \
    X(glStencilOp) X(glTexCoord2f) X(glTexCoordPointer) X(glTexEnvi) X(glTexGenf) X(glTexImage2D)          \
    X(glTexParameterf) X(glTexParameterfv) X(glTexParameteri) X(glTexSubImage2D) X(glVertex2f) X(glVertex3f)                 \
    X(glVertexPointer) X(glViewport) X(glNormalPointer)                                                \
    X(glTexGenfv) X(glTexEnvf) X(glTexEnvfv) X(glClipPlane) X(glColorPointer) X(glColor3f)                \
    X(glDrawPixels) X(glIsEnabled) X(glPointSize) X(glColor3fv) X(glColor4ubv) X(glRasterPos2f)         \
    X(glGenLists) X(glNewList) X(glEndList) X(glCallList) X(glDeleteLists) X(glArrayElement)   \
    X(glGetTexImage) X(glPrioritizeTextures)

// Extension entry points, looked up by the start-up's extension checks: name, pointer type.
#define ORVAN_QGL_EXT(X)                                                                                  \
    X(glActiveTextureARB, PFNGLACTIVETEXTUREARBPROC)                                                     \
    X(glClientActiveTextureARB, PFNGLCLIENTACTIVETEXTUREARBPROC)                                         \
    X(glMultiTexCoord2fARB, PFNGLMULTITEXCOORD2FARBPROC)                                                 \
    X(glMultiTexCoord2fvARB, PFNGLMULTITEXCOORD2FVARBPROC)                                               \
    X(glCompressedTexImage2DARB, PFNGLCOMPRESSEDTEXIMAGE2DARBPROC)                                       \
    X(glGetCompressedTexImageARB, PFNGLGETCOMPRESSEDTEXIMAGEARBPROC)                                     \
    X(glColorTableEXT, PFNGLCOLORTABLEEXTPROC)                                                           \
    X(glDrawRangeElementsEXT, PFNGLDRAWRANGEELEMENTSEXTPROC)                                             \
    X(glBlendEquationEXT, PFNGLBLENDEQUATIONEXTPROC)                                                     \
    X(glTexImage3D, PFNGLTEXIMAGE3DPROC)                                                                 \
    X(glCombinerParameterfvNV, PFNGLCOMBINERPARAMETERFVNVPROC)                                           \
    X(glCombinerParameterivNV, PFNGLCOMBINERPARAMETERIVNVPROC)                                           \
    X(glCombinerParameterfNV, PFNGLCOMBINERPARAMETERFNVPROC)                                             \
    X(glCombinerParameteriNV, PFNGLCOMBINERPARAMETERINVPROC)                                             \
    X(glCombinerInputNV, PFNGLCOMBINERINPUTNVPROC)                                                       \
    X(glCombinerOutputNV, PFNGLCOMBINEROUTPUTNVPROC)                                                     \
    X(glFinalCombinerInputNV, PFNGLFINALCOMBINERINPUTNVPROC)                                             \
    X(glBindProgramNV, PFNGLBINDPROGRAMNVPROC)                                                           \
    X(glLoadProgramNV, PFNGLLOADPROGRAMNVPROC)                                                           \
    X(glProgramParameter4fvNV, PFNGLPROGRAMPARAMETER4FVNVPROC)                                           \
    X(glActiveStencilFaceEXT, PFNGLACTIVESTENCILFACEEXTPROC)                                             \
    X(glStencilFuncSeparateATI, PFNGLSTENCILFUNCSEPARATEATIPROC)                                         \
    X(glStencilOpSeparateATI, PFNGLSTENCILOPSEPARATEATIPROC)                                             \
    X(glGenFragmentShadersATI, PFNGLGENFRAGMENTSHADERSATIPROC)                                           \
    X(glBindFragmentShaderATI, PFNGLBINDFRAGMENTSHADERATIPROC)                                           \
    X(glDeleteFragmentShaderATI, PFNGLDELETEFRAGMENTSHADERATIPROC)                                       \
    X(glBeginFragmentShaderATI, PFNGLBEGINFRAGMENTSHADERATIPROC)                                         \
    X(glEndFragmentShaderATI, PFNGLENDFRAGMENTSHADERATIPROC)                                             \
    X(glPassTexCoordATI, PFNGLPASSTEXCOORDATIPROC)                                                       \
    X(glSampleMapATI, PFNGLSAMPLEMAPATIPROC)                                                             \
    X(glColorFragmentOp1ATI, PFNGLCOLORFRAGMENTOP1ATIPROC)                                               \
    X(glColorFragmentOp2ATI, PFNGLCOLORFRAGMENTOP2ATIPROC)                                               \
    X(glColorFragmentOp3ATI, PFNGLCOLORFRAGMENTOP3ATIPROC)                                               \
    X(glAlphaFragmentOp1ATI, PFNGLALPHAFRAGMENTOP1ATIPROC)                                               \
    X(glAlphaFragmentOp2ATI, PFNGLALPHAFRAGMENTOP2ATIPROC)                                               \
    X(glAlphaFragmentOp3ATI, PFNGLALPHAFRAGMENTOP3ATIPROC)                                               \
    X(glSetFragmentShaderConstantATI, PFNGLSETFRAGMENTSHADERCONSTANTATIPROC)                             \
    X(glBindBufferARB, PFNGLBINDBUFFERARBPROC)                                                           \
    X(glDeleteBuffersARB, PFNGLDELETEBUFFERSARBPROC)                                                     \
    X(glGenBuffersARB, PFNGLGENBUFFERSARBPROC)                                                           \
    X(glIsBufferARB, PFNGLISBUFFERARBPROC)                                                               \
    X(glBufferDataARB, PFNGLBUFFERDATAARBPROC)                                                           \
    X(glBufferSubDataARB, PFNGLBUFFERSUBDATAARBPROC)                                                     \
    X(glGetBufferSubDataARB, PFNGLGETBUFFERSUBDATAARBPROC)                                               \
    X(glMapBufferARB, PFNGLMAPBUFFERARBPROC)                                                             \
    X(glUnmapBufferARB, PFNGLUNMAPBUFFERARBPROC)                                                         \
    X(glGetBufferParameterivARB, PFNGLGETBUFFERPARAMETERIVARBPROC)                                       \
    X(glGetBufferPointervARB, PFNGLGETBUFFERPOINTERVARBPROC)                                             \
    X(glVertexAttribPointerARB, PFNGLVERTEXATTRIBPOINTERARBPROC)                                         \
    X(glEnableVertexAttribArrayARB, PFNGLENABLEVERTEXATTRIBARRAYARBPROC)                                 \
    X(glDisableVertexAttribArrayARB, PFNGLDISABLEVERTEXATTRIBARRAYARBPROC)                               \
    X(glProgramStringARB, PFNGLPROGRAMSTRINGARBPROC)                                                     \
    X(glBindProgramARB, PFNGLBINDPROGRAMARBPROC)                                                         \
    X(glGenProgramsARB, PFNGLGENPROGRAMSARBPROC)                                                         \
    X(glProgramEnvParameter4fvARB, PFNGLPROGRAMENVPARAMETER4FVARBPROC)                                   \
    X(glProgramLocalParameter4fvARB, PFNGLPROGRAMLOCALPARAMETER4FVARBPROC)                               \
    X(glCreateShaderObjectARB, PFNGLCREATESHADEROBJECTARBPROC)                                           \
    X(glDeleteObjectARB, PFNGLDELETEOBJECTARBPROC)                                                       \
    X(glShaderSourceARB, PFNGLSHADERSOURCEARBPROC)                                                       \
    X(glCompileShaderARB, PFNGLCOMPILESHADERARBPROC)                                                     \
    X(glGetObjectParameterivARB, PFNGLGETOBJECTPARAMETERIVARBPROC)                                       \
    X(glCreateProgramObjectARB, PFNGLCREATEPROGRAMOBJECTARBPROC)                                         \
    X(glAttachObjectARB, PFNGLATTACHOBJECTARBPROC)                                                       \
    X(glDetachObjectARB, PFNGLDETACHOBJECTARBPROC)                                                       \
    X(glLinkProgramARB, PFNGLLINKPROGRAMARBPROC)                                                         \
    X(glUseProgramObjectARB, PFNGLUSEPROGRAMOBJECTARBPROC)                                               \
    X(glGetUniformLocationARB, PFNGLGETUNIFORMLOCATIONARBPROC)                                           \
    X(glUniform1fARB, PFNGLUNIFORM1FARBPROC)                                                             \
    X(glUniform1iARB, PFNGLUNIFORM1IARBPROC)                                                             \
    X(glUniform1fvARB, PFNGLUNIFORM1FVARBPROC)                                                           \
    X(glUniform2fvARB, PFNGLUNIFORM2FVARBPROC)                                                           \
    X(glUniform3fvARB, PFNGLUNIFORM3FVARBPROC)                                                           \
    X(glUniform4fvARB, PFNGLUNIFORM4FVARBPROC)                                                           \
    X(glGetInfoLogARB, PFNGLGETINFOLOGARBPROC)                                                           \
    X(glDepthBoundsEXT, PFNGLDEPTHBOUNDSEXTPROC)                                                         \
    X(glGenFramebuffersEXT, PFNGLGENFRAMEBUFFERSEXTPROC)                                                 \
    X(glDeleteFramebuffersEXT, PFNGLDELETEFRAMEBUFFERSEXTPROC)                                           \
    X(glBindFramebufferEXT, PFNGLBINDFRAMEBUFFEREXTPROC)                                                 \
    X(glFramebufferTexture2DEXT, PFNGLFRAMEBUFFERTEXTURE2DEXTPROC)                                       \
    X(glCheckFramebufferStatusEXT, PFNGLCHECKFRAMEBUFFERSTATUSEXTPROC)                                   \
    X(glGenRenderbuffersEXT, PFNGLGENRENDERBUFFERSEXTPROC)                                               \
    X(glDeleteRenderbuffersEXT, PFNGLDELETERENDERBUFFERSEXTPROC)                                         \
    X(glBindRenderbufferEXT, PFNGLBINDRENDERBUFFEREXTPROC)                                               \
    X(glRenderbufferStorageEXT, PFNGLRENDERBUFFERSTORAGEEXTPROC)                                         \
    X(glFramebufferRenderbufferEXT, PFNGLFRAMEBUFFERRENDERBUFFEREXTPROC)

// One pointer per entry point, named with the "q" prefix (qglClear, qglActiveTextureARB, ...).
struct hxQGLTable {
// For glClear this gives "decltype(&::glClear) qglClear = nullptr;", so the pointer takes its
// exact type from the prototype in gl.h and cannot drift from it. The operand of decltype is not
// evaluated, so naming the function here does not make the program link against the GL library. A
// core name without a global declaration stops the build at this field. The null default is what
// makes hxQGLTable{} an empty table, which QGL_Shutdown relies on when it assigns one.
#define ORVAN_QGL_CORE_FIELD(name) decltype(&::name) q##name = nullptr;
// Extension entries name their pointer type, because glext.h declares its prototypes only when
// GL_GLEXT_PROTOTYPES is defined but gives the PFN types regardless. X(glBindBufferARB,
// PFNGLBINDBUFFERARBPROC) becomes "PFNGLBINDBUFFERARBPROC qglBindBufferARB = nullptr;". Name and
// type must be paired by hand: BindEntry casts the address it finds to whatever type the field
// has, so a wrong pair still compiles and binds, and shows up only as a call with the wrong
// arguments.
#define ORVAN_QGL_EXT_FIELD(name, type) type q##name = nullptr;
    // The two lists generate the fields here, the lookups in QGL_Init and QGL_BindExtensions, and
    // the checks in QGL_AllNull. A new entry point therefore needs one line in the right list and
    // no change elsewhere to be declared, bound and checked. The list also decides when it is
    // bound: a core entry during QGL_Init, an extension entry not before QGL_BindExtensions. The
    // field macros end in their own semicolon, so the lists carry none. Adding or moving an entry
    // shifts the fields after it, so all code that includes this header has to be rebuilt
    // together.
    ORVAN_QGL_CORE(ORVAN_QGL_CORE_FIELD)
    ORVAN_QGL_EXT(ORVAN_QGL_EXT_FIELD)
#undef ORVAN_QGL_CORE_FIELD
#undef ORVAN_QGL_EXT_FIELD
};

// The one table, defined in sys/QGL.cpp. Its entries start null and are plain pointers with no
// check or lock around them, so a call such as qgl.qglClear(mask) is valid only between a
// successful QGL_Init and QGL_Shutdown, and only if the lookup found that name. For extension
// entries a pointer that is not null is still no proof of support, since SDL may return an address
// for a function the driver does not offer; the extension string has to be checked too. The table
// is writable, so a single entry can be redirected after binding, until the next bind or shutdown
// overwrites it.
extern hxQGLTable qgl;

// Loads the named GL library (empty: the system's libGL) and binds every core entry by name.
// A library that does not load prints "failed" and leaves the table empty.
bool QGL_Init(const char* libraryName);
// Looks up every extension entry by name; the start-up's checks decide which ones count.
void QGL_BindExtensions();
// Unloads the library; every entry is null afterwards.
void QGL_Shutdown();
// Whether the core entries are bound.
bool QGL_IsBound();
// The number of entries and whether each is null, for checks of the table as a whole.
bool QGL_AllNull();

// The entry-point lookup the table is bound through: the window layer's by default, a test's
// own (a recording layer) when set.
using hxGLProcLookup = void* (*)(const char* name);
// Stores the pointer and binds nothing, so entries already in the table keep their old targets.
// Set it before QGL_Init: from then on no library is loaded and each name is passed to the lookup.
// Set between QGL_Init and QGL_BindExtensions, it would leave core entries from the library beside
// extension entries from the lookup. The lookup must return a function with the signature of the
// field it is for, as the result is cast unchecked, or null to leave that entry empty. Passing
// null here brings back SDL's lookup for later binds.
void QGL_SetLookup(hxGLProcLookup lookup);
// The test's lookup of a name; null when none is set.
void* QGL_TestLookup(const char* name);
