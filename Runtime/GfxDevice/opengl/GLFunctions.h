#pragma once

// The GL entry points the legacy device calls, as one table: OpenGL 1.x functions as
// linked, the rest from GLEW after it has looked them up for the current context. An
// entry point that the context lacks (its extension or version is missing) is a null
// slot; callers check the capability first. Tests install a table of their own.

#include <GL/glew.h>

// Functions every OpenGL 1.1 library exports: name in the table, GL symbol.
#define ORLIM_GL_LINKED_FUNCTIONS(X) \
    X(AlphaFunc, glAlphaFunc) X(BindTexture, glBindTexture) X(Clear, glClear) X(ClearColor, glClearColor) \
    X(ClearDepth, glClearDepth) X(ClearStencil, glClearStencil) X(ColorMask, glColorMask) X(CullFace, glCullFace) \
    X(DeleteTextures, glDeleteTextures) X(DepthFunc, glDepthFunc) X(DepthMask, glDepthMask) X(Disable, glDisable) \
    X(DisableClientState, glDisableClientState) X(Enable, glEnable) X(Finish, glFinish) X(Flush, glFlush) \
    X(Fogf, glFogf) X(FrontFace, glFrontFace) X(GenTextures, glGenTextures) X(GetError, glGetError) \
    X(GetFloatv, glGetFloatv) X(GetIntegerv, glGetIntegerv) X(GetString, glGetString) X(Hint, glHint) \
    X(LightModelf, glLightModelf) X(LoadIdentity, glLoadIdentity) X(LoadMatrixf, glLoadMatrixf) \
    X(MatrixMode, glMatrixMode) X(MultMatrixf, glMultMatrixf) X(PolygonMode, glPolygonMode) \
    X(PolygonOffset, glPolygonOffset) X(ReadPixels, glReadPixels) X(Scissor, glScissor) X(StencilMask, glStencilMask) \
    X(TexGenfv, glTexGenfv) X(TexImage2D, glTexImage2D) X(TexParameteri, glTexParameteri) X(Viewport, glViewport) \
    X(BlendFunc, glBlendFunc)

// Functions of later versions and extensions: name in the table, GLEW's pointer.
#define ORLIM_GL_LOOKED_UP_FUNCTIONS(X) \
    X(ActiveTextureARB, __glewActiveTextureARB) X(BindBufferARB, __glewBindBufferARB) \
    X(BindFramebufferEXT, __glewBindFramebufferEXT) X(BindRenderbufferEXT, __glewBindRenderbufferEXT) \
    X(BlendEquation, __glewBlendEquation) X(BlendEquationSeparateEXT, __glewBlendEquationSeparateEXT) \
    X(BlendFuncSeparateEXT, __glewBlendFuncSeparateEXT) X(BlitFramebufferEXT, __glewBlitFramebufferEXT) \
    X(DeleteFencesAPPLE, __glewDeleteFencesAPPLE) X(DeleteFramebuffersEXT, __glewDeleteFramebuffersEXT) \
    X(DeleteRenderbuffersEXT, __glewDeleteRenderbuffersEXT) X(DeleteSync, __glewDeleteSync) \
    X(FinishFenceAPPLE, __glewFinishFenceAPPLE) X(FramebufferRenderbufferEXT, __glewFramebufferRenderbufferEXT) \
    X(FramebufferTexture2DEXT, __glewFramebufferTexture2DEXT) X(GenFencesAPPLE, __glewGenFencesAPPLE) \
    X(GenFramebuffersEXT, __glewGenFramebuffersEXT) X(GenRenderbuffersEXT, __glewGenRenderbuffersEXT) \
    X(GetQueryiv, __glewGetQueryiv) X(RenderbufferStorageEXT, __glewRenderbufferStorageEXT) \
    X(RenderbufferStorageMultisampleEXT, __glewRenderbufferStorageMultisampleEXT) X(SetFenceAPPLE, __glewSetFenceAPPLE) \
    X(StencilFuncSeparate, __glewStencilFuncSeparate) X(StencilOpSeparate, __glewStencilOpSeparate) \
    X(UseProgramObjectARB, __glewUseProgramObjectARB)

struct GLFunctions
{
#define ORLIM_GL_LINKED_SLOT(name, symbol) decltype(&symbol) name;
#define ORLIM_GL_LOOKED_UP_SLOT(name, symbol) decltype(symbol) name;
    ORLIM_GL_LINKED_FUNCTIONS(ORLIM_GL_LINKED_SLOT)
    ORLIM_GL_LOOKED_UP_FUNCTIONS(ORLIM_GL_LOOKED_UP_SLOT)
#undef ORLIM_GL_LINKED_SLOT
#undef ORLIM_GL_LOOKED_UP_SLOT
};

// The table the device calls through; it points at the context's own after
// LoadGLFunctions.
extern GLFunctions* g_GL;

// Looks the entry points up for the current context; false when GL cannot be used.
bool LoadGLFunctions();
// Replaces the table (null restores the context's); returns the previous one.
GLFunctions* SetGLFunctions(GLFunctions* functions);
