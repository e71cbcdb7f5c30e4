#pragma once

// The writers' shaders are written once, in the GLSL of the legacy GL device; these
// give each of their programs the twin the GL core device runs.

#include <string>

// The GL core device's program text ("!!GL3x", GLSL 1.50) for a legacy GLSL program,
// given the text after its "!!GLSL".
std::string CoreGLSLProgram(const std::string& legacyGLSL);

// The shader source with a "glcore " sub-program, of the same keywords, after each of
// its "opengl " ones.
std::string WithGLCorePrograms(const std::string& shaderSource);
