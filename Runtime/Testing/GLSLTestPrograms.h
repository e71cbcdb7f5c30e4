#pragma once

// GLSL program texts the legacy device's tests and benchmarks draw with.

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
