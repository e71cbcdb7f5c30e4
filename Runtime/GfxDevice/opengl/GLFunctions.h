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
    X(BlendFunc, glBlendFunc) X(ColorPointer, glColorPointer) X(NormalPointer, glNormalPointer) \
    X(VertexPointer, glVertexPointer) X(TexCoordPointer, glTexCoordPointer) X(EnableClientState, glEnableClientState) \
    X(DrawArrays, glDrawArrays) X(DrawElements, glDrawElements) X(Color4f, glColor4f) X(Color4fv, glColor4fv) \
    X(TexEnvi, glTexEnvi) X(TexEnvf, glTexEnvf) X(TexEnvfv, glTexEnvfv) X(TexSubImage2D, glTexSubImage2D) \
    X(CopyTexSubImage2D, glCopyTexSubImage2D) X(PixelStorei, glPixelStorei) X(Lightfv, glLightfv) X(Lightf, glLightf) \
    X(LightModelfv, glLightModelfv) X(LightModeli, glLightModeli) X(Materialfv, glMaterialfv) X(Materialf, glMaterialf) \
    X(ColorMaterial, glColorMaterial) X(Fogi, glFogi) X(Fogfv, glFogfv) X(DrawBuffer, glDrawBuffer) \
    X(ReadBuffer, glReadBuffer) X(TexParameterf, glTexParameterf)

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
    X(UseProgramObjectARB, __glewUseProgramObjectARB) X(UseProgram, __glewUseProgram) \
    X(ClientActiveTextureARB, __glewClientActiveTextureARB) X(VertexAttribPointerARB, __glewVertexAttribPointerARB) \
    X(EnableVertexAttribArrayARB, __glewEnableVertexAttribArrayARB) \
    X(DisableVertexAttribArrayARB, __glewDisableVertexAttribArrayARB) X(GenBuffersARB, __glewGenBuffersARB) \
    X(DeleteBuffersARB, __glewDeleteBuffersARB) X(BufferDataARB, __glewBufferDataARB) X(MapBufferARB, __glewMapBufferARB) \
    X(UnmapBufferARB, __glewUnmapBufferARB) X(MapBufferRange, __glewMapBufferRange) \
    X(FlushMappedBufferRange, __glewFlushMappedBufferRange) X(InvalidateBufferData, __glewInvalidateBufferData) \
    X(InvalidateBufferSubData, __glewInvalidateBufferSubData) X(CreateShaderObjectARB, __glewCreateShaderObjectARB) \
    X(ShaderSourceARB, __glewShaderSourceARB) X(CompileShaderARB, __glewCompileShaderARB) \
    X(CreateProgramObjectARB, __glewCreateProgramObjectARB) X(AttachObjectARB, __glewAttachObjectARB) \
    X(LinkProgramARB, __glewLinkProgramARB) X(GetObjectParameterivARB, __glewGetObjectParameterivARB) \
    X(GetInfoLogARB, __glewGetInfoLogARB) X(DeleteObjectARB, __glewDeleteObjectARB) \
    X(GetActiveUniformARB, __glewGetActiveUniformARB) X(GetUniformLocationARB, __glewGetUniformLocationARB) \
    X(GetActiveAttribARB, __glewGetActiveAttribARB) X(GetAttribLocationARB, __glewGetAttribLocationARB) \
    X(Uniform1fvARB, __glewUniform1fvARB) X(Uniform2fvARB, __glewUniform2fvARB) X(Uniform3fvARB, __glewUniform3fvARB) \
    X(Uniform4fvARB, __glewUniform4fvARB) X(Uniform1ivARB, __glewUniform1ivARB) X(Uniform2ivARB, __glewUniform2ivARB) \
    X(Uniform3ivARB, __glewUniform3ivARB) X(Uniform4ivARB, __glewUniform4ivARB) \
    X(UniformMatrix4fvARB, __glewUniformMatrix4fvARB) X(CompressedTexImage2DARB, __glewCompressedTexImage2DARB) \
    X(CompressedTexSubImage2DARB, __glewCompressedTexSubImage2DARB) X(TexImage3D, __glewTexImage3D) \
    X(GenerateMipmapEXT, __glewGenerateMipmapEXT) X(DrawBuffersARB, __glewDrawBuffersARB) \
    X(CheckFramebufferStatusEXT, __glewCheckFramebufferStatusEXT) X(GetInternalformativ, __glewGetInternalformativ) \
    X(TexStorage2D, __glewTexStorage2D) X(TexPageCommitmentARB, __glewTexPageCommitmentARB) \
    X(DebugMessageControlARB, __glewDebugMessageControlARB) X(DebugMessageCallbackARB, __glewDebugMessageCallbackARB) \
    X(DrawElementsBaseVertex, __glewDrawElementsBaseVertex)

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
