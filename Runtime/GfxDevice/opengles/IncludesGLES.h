/*
 * Gives the GL device code one set of names covering both ES and the desktop core profile. The
 * prototype macro has to be defined ahead of the includes, since the extension header hides its
 * function declarations without it. The hand-written declarations come last because they use the
 * types and calling-convention macros of those headers. A declaration is enough to take a
 * function's type from, so none of them needs a definition.
 */
#pragma once

// The GL ES headers give this device its enumerants and the prototypes its function
// table takes its slot types from; it never links a GL function directly. The few
// desktop core-profile names the ES headers lack follow.

#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GLES3/gl32.h>
#include <GLES2/gl2ext.h>

// The values are those of the GL registry. These defines have no guards, so a header that gives
// one of the names a different value would clash.
#define GL_LINE 0x1B01
#define GL_FILL 0x1B02
#define GL_POLYGON_OFFSET_POINT 0x2A01
#define GL_POLYGON_OFFSET_LINE 0x2A02
#define GL_LINE_SMOOTH 0x0B20
#define GL_POLYGON_SMOOTH 0x0B41
#define GL_COLOR_LOGIC_OP 0x0BF2
#define GL_MULTISAMPLE 0x809D
#define GL_DEPTH_CLAMP 0x864F
#define GL_PROGRAM_POINT_SIZE 0x8642
// Unlike the fixed-index restart of ES, this desktop switch works with an index the application
// chooses.
#define GL_PRIMITIVE_RESTART 0x8F9D
#define GL_TEXTURE_CUBE_MAP_SEAMLESS 0x884F
#define GL_FRAMEBUFFER_SRGB 0x8DB9
#define GL_ALPHA8 0x803C
#define GL_LUMINANCE8_ALPHA8 0x8045
#define GL_BGRA 0x80E1
#define GL_PARAMETER_BUFFER 0x80EE
#define GL_QUERY_BUFFER 0x9192
#define GL_MAX_TRANSFORM_FEEDBACK_BUFFERS 0x8E70
#define GL_SCALED_RESOLVE_FASTEST_EXT 0x90BA

// Desktop core functions the ES headers do not declare.
extern "C"
{
// Selects a single buffer; ES has just the plural glDrawBuffers, which takes a list.
GL_APICALL void GL_APIENTRY glDrawBuffer(GLenum buf);
GL_APICALL void GL_APIENTRY glPolygonMode(GLenum face, GLenum mode);
// Sets the default tessellation levels, used when a program has an evaluation shader but no
// control shader.
GL_APICALL void GL_APIENTRY glPatchParameterfv(GLenum pname, const GLfloat* values);
GL_APICALL void GL_APIENTRY glQueryCounter(GLuint id, GLenum target);
GL_APICALL void GL_APIENTRY glGetQueryObjectui64v(GLuint id, GLenum pname, GLuint64* params);
// From here on the functions take the object's name and leave the current bindings alone. The
// glCreate calls make complete objects, while glGen names become objects at their first bind.
GL_APICALL void GL_APIENTRY glCreateBuffers(GLsizei n, GLuint* buffers);
GL_APICALL void GL_APIENTRY glNamedBufferData(GLuint buffer, GLsizeiptr size, const void* data, GLenum usage);
GL_APICALL void GL_APIENTRY glNamedBufferSubData(GLuint buffer, GLintptr offset, GLsizeiptr size, const void* data);
GL_APICALL void GL_APIENTRY glCopyNamedBufferSubData(GLuint readBuffer, GLuint writeBuffer, GLintptr readOffset, GLintptr writeOffset, GLsizeiptr size);
GL_APICALL void GL_APIENTRY glFlushMappedNamedBufferRange(GLuint buffer, GLintptr offset, GLsizeiptr length);
GL_APICALL void* GL_APIENTRY glMapNamedBufferRange(GLuint buffer, GLintptr offset, GLsizeiptr length, GLbitfield access);
GL_APICALL GLboolean GL_APIENTRY glUnmapNamedBuffer(GLuint buffer);
GL_APICALL void GL_APIENTRY glBlitNamedFramebuffer(GLuint readFramebuffer, GLuint drawFramebuffer, GLint srcX0, GLint srcY0, GLint srcX1, GLint srcY1, GLint dstX0, GLint dstY0, GLint dstX1, GLint dstY1, GLbitfield mask, GLenum filter);
GL_APICALL GLenum GL_APIENTRY glCheckNamedFramebufferStatus(GLuint framebuffer, GLenum target);
GL_APICALL void GL_APIENTRY glGetNamedFramebufferParameteriv(GLuint framebuffer, GLenum pname, GLint* param);
GL_APICALL void GL_APIENTRY glGetNamedFramebufferAttachmentParameteriv(GLuint framebuffer, GLenum attachment, GLenum pname, GLint* params);
GL_APICALL void GL_APIENTRY glCreateRenderbuffers(GLsizei n, GLuint* renderbuffers);
GL_APICALL void GL_APIENTRY glNamedRenderbufferStorage(GLuint renderbuffer, GLenum internalformat, GLsizei width, GLsizei height);
GL_APICALL void GL_APIENTRY glNamedRenderbufferStorageMultisample(GLuint renderbuffer, GLsizei samples, GLenum internalformat, GLsizei width, GLsizei height);
}
