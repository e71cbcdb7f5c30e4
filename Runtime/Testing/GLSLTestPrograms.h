#pragma once

// GLSL program texts the GL devices' tests and benchmarks draw with.

// Positions through the fixed-function matrices; every pixel the uniform _Color.
inline const char* const kUniformColorGLSLProgram =
    "!!GLSL\n"
    "#ifdef VERTEX\n"
    "void main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "uniform vec4 _Color;\n"
    "void main() { gl_FragColor = _Color; }\n"
    "#endif\n";

// The same for the GL core device: positions through the per-object MVP matrix.
inline const char* const kUniformColorCoreGLSLProgram =
    "!!GL3x#version 330\n"
    "#ifdef VERTEX\n"
    "in vec4 _glesVertex;\n"
    "uniform mat4 glstate_matrix_mvp;\n"
    "void main() { gl_Position = glstate_matrix_mvp * _glesVertex; }\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "uniform vec4 _Color;\n"
    "out vec4 fragColor;\n"
    "void main() { fragColor = _Color; }\n"
    "#endif\n";
