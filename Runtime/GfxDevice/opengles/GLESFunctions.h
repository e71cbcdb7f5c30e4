/*
 * Declares a table of GL function pointers from lists of names, so each entry point is written
 * once and its type comes from the GL headers. The lists are macros that apply a caller-supplied
 * macro X to every name; the struct at the end uses them to declare its members. The same lists
 * can be expanded with another X, for example to load each slot by name. Grouping by API level
 * lets such code treat one group at a time, since a context of a lower level need not offer the
 * later groups.
 */
#pragma once

// The GL ES / GL core device's table of GL entry points, one slot per GL function,
// named after it without an extension suffix. The lists name the slots in the order
// they are loaded; an extension variant is written into the slot of its core name.

#include "Runtime/GfxDevice/opengles/IncludesGLES.h"

// Every level.
#define ORLIM_GLES_FUNCTIONS_ALL(X) \
    X(glActiveTexture) X(glAttachShader) X(glBindAttribLocation) X(glBindBuffer) X(glBindFramebuffer) \
    X(glBindRenderbuffer) X(glBindTexture) X(glBlendEquation) X(glBlendEquationSeparate) X(glBlendFuncSeparate) \
    X(glBufferData) X(glBufferSubData) X(glCheckFramebufferStatus) X(glClear) X(glClearColor) X(glClearDepthf) \
    X(glClearStencil) X(glColorMask) X(glCompileShader) X(glCompressedTexImage2D) X(glCompressedTexSubImage2D) \
    X(glCopyTexImage2D) X(glCopyTexSubImage2D) X(glCreateProgram) X(glCreateShader) X(glCullFace) \
    X(glDeleteBuffers) X(glDeleteFramebuffers) X(glDeleteProgram) X(glDeleteRenderbuffers) X(glDeleteShader) \
    X(glDeleteTextures) X(glDepthFunc) X(glDepthMask) X(glDisable) X(glDisableVertexAttribArray) X(glDrawArrays) \
    X(glDrawElements) X(glIsEnabled) X(glEnable) X(glEnableVertexAttribArray) X(glFinish) X(glFlush) \
    X(glFramebufferRenderbuffer) X(glFramebufferTexture2D) X(glFrontFace) X(glGenBuffers) X(glGenerateMipmap) \
    X(glGenFramebuffers) X(glGenRenderbuffers) X(glGenTextures) X(glGetActiveAttrib) X(glGetActiveUniform) \
    X(glGetAttribLocation) X(glGetError) X(glGetFramebufferAttachmentParameteriv) X(glGetIntegerv) \
    X(glGetProgramiv) X(glGetProgramInfoLog) X(glValidateProgram) X(glGetShaderiv) X(glGetShaderSource) \
    X(glGetShaderInfoLog) X(glGetString) X(glGetTexParameteriv) X(glGetUniformiv) X(glGetUniformLocation) \
    X(glGetVertexAttribfv) X(glGetVertexAttribiv) X(glGetVertexAttribPointerv) X(glLinkProgram) X(glPixelStorei) \
    X(glPolygonOffset) X(glReadPixels) X(glRenderbufferStorage) X(glScissor) X(glShaderSource) X(glStencilFunc) \
    X(glStencilFuncSeparate) X(glStencilMask) X(glStencilOp) X(glStencilOpSeparate) X(glTexImage2D) \
    X(glTexParameteri) X(glTexSubImage2D) X(glUniform1fv) X(glUniform1i) X(glUniform1iv) X(glUniform2fv) \
    X(glUniform2iv) X(glUniform3fv) X(glUniform3iv) X(glUniform4fv) X(glUniform4iv) X(glUniformMatrix3fv) \
    X(glUniformMatrix4fv) X(glUseProgram) X(glVertexAttrib4f) X(glVertexAttribPointer) X(glViewport)

// OpenGL ES 3.0 and every core level.
#define ORLIM_GLES_FUNCTIONS_ES3(X) \
    X(glGenQueries) X(glDeleteQueries) X(glBeginQuery) X(glEndQuery) X(glGetQueryObjectuiv) X(glBindVertexArray) \
    X(glDeleteVertexArrays) X(glGenVertexArrays) X(glBeginTransformFeedback) X(glEndTransformFeedback) \
    X(glTransformFeedbackVaryings) X(glBindTransformFeedback) X(glDeleteTransformFeedbacks) \
    X(glGenTransformFeedbacks) X(glTexImage3D) X(glTexSubImage3D) X(glTexStorage2D) X(glTexStorage3D) \
    X(glBlitFramebuffer) X(glRenderbufferStorageMultisample) X(glGetStringi) X(glGetIntegeri_v) \
    X(glMapBufferRange) X(glUnmapBuffer) X(glFlushMappedBufferRange) X(glInvalidateFramebuffer) \
    X(glDrawArraysInstanced) X(glDrawElementsInstanced) X(glCopyBufferSubData) X(glDrawBuffers) X(glReadBuffer) \
    X(glBindBufferBase) X(glGetActiveUniformsiv) X(glGetUniformBlockIndex) X(glGetActiveUniformBlockiv) \
    X(glGetActiveUniformBlockName) X(glUniformBlockBinding) X(glVertexAttribIPointer) X(glGetProgramBinary) \
    X(glProgramBinary) X(glGenSamplers) X(glDeleteSamplers) X(glBindSampler) X(glSamplerParameteri) \
    X(glGetInternalformativ)

// OpenGL ES 3.1 and above.
#define ORLIM_GLES_FUNCTIONS_ES31(X) \
    X(glProgramUniform1fv) X(glProgramUniform1iv) X(glProgramUniform2fv) X(glProgramUniform2iv) \
    X(glProgramUniform3fv) X(glProgramUniform3iv) X(glProgramUniform4fv) X(glProgramUniform4iv) \
    X(glProgramUniformMatrix2fv) X(glProgramUniformMatrix3fv) X(glProgramUniformMatrix4fv) \
    X(glProgramUniformMatrix2x3fv) X(glProgramUniformMatrix3x2fv) X(glProgramUniformMatrix2x4fv) \
    X(glProgramUniformMatrix4x2fv) X(glProgramUniformMatrix3x4fv) X(glProgramUniformMatrix4x3fv) \
    X(glProgramUniform1uiv) X(glProgramUniform2uiv) X(glProgramUniform3uiv) X(glProgramUniform4uiv) \
    X(glBindImageTexture) X(glDispatchCompute) X(glGetProgramInterfaceiv) X(glGetProgramResourceName) \
    X(glGetProgramResourceiv) X(glDrawArraysIndirect)

// Loaded by the steps of their own (extension variants, conditional slots).
#define ORLIM_GLES_FUNCTIONS_OTHER(X) \
    X(glTexStorage2DMultisample) X(glPatchParameteri) X(glPatchParameterfv) X(glMemoryBarrier) \
    X(glCreateBuffers) X(glNamedBufferData) X(glNamedBufferSubData) X(glCopyNamedBufferSubData) \
    X(glFlushMappedNamedBufferRange) X(glMapNamedBufferRange) X(glUnmapNamedBuffer) X(glBlitNamedFramebuffer) \
    X(glCheckNamedFramebufferStatus) X(glGetNamedFramebufferParameteriv) \
    X(glGetNamedFramebufferAttachmentParameteriv) X(glCreateRenderbuffers) X(glNamedRenderbufferStorage) \
    X(glNamedRenderbufferStorageMultisample) X(glDrawBuffer) X(glPolygonMode) \
    X(glDrawElementsInstancedBaseVertex) X(glFramebufferTexture2DMultisampleEXT) \
    X(glResolveMultisampleFramebufferAPPLE) X(glAlphaFuncQCOM) X(glDebugMessageControl) \
    X(glDebugMessageCallback) X(glDebugMessageInsert) X(glObjectLabel) X(glGetObjectLabel) \
    X(glPushDebugGroup) X(glPopDebugGroup) X(glPushGroupMarkerEXT) X(glPopGroupMarkerEXT) \
    X(glLabelObjectEXT) X(glGetObjectLabelEXT) X(glQueryCounter) X(glGetQueryObjectui64v) X(glBlendBarrier) \
    X(glMapBufferOES)

// Joins the four groups into one list for uses that need every slot. A name added to any group
// reaches the struct through this macro. It should stand in just one group, because a second
// appearance would declare the same member twice and fail to compile.
#define ORLIM_GLES_FUNCTIONS(X) \
    ORLIM_GLES_FUNCTIONS_ALL(X) ORLIM_GLES_FUNCTIONS_ES3(X) ORLIM_GLES_FUNCTIONS_ES31(X) ORLIM_GLES_FUNCTIONS_OTHER(X)

// A slot stays null until something is loaded into it, and calling a null slot is undefined
// behaviour. Code that uses an optional function must therefore test it first, as GfxContextGLES
// does with glGenVertexArrays and glBindVertexArray.
struct GLESFunctions
{
// For glClear this expands to a member named glClear with the type of a pointer to the global
// glClear, set to nullptr. The leading :: makes the type refer to the global function and not to
// the member being declared. decltype does not evaluate its operand, so the function needs a
// declaration in the GL headers but creates no link dependency here.
#define ORLIM_GLES_SLOT(name) decltype(&::name) name = nullptr;
    // The semicolon is part of the slot macro, since the lists separate names only by spaces. The
    // macro is undefined right afterwards so that it does not leak into files that include this
    // header.
    ORLIM_GLES_FUNCTIONS(ORLIM_GLES_SLOT)
#undef ORLIM_GLES_SLOT
};
