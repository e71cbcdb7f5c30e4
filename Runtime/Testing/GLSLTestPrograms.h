#pragma once

// GLSL program texts the legacy device's tests and benchmarks draw with.

#include <initializer_list>
#include <string>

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

// A shader of one pass whose program has one variant per keyword, each filling with _Color.
inline std::string KeywordVariantsShader(const char* name, std::initializer_list<const char*> keywords)
{
    std::string source = std::string("Shader \"") + name + "\" {\nProperties { _Color (\"Color\", Color) = (0, 1, 0, 1) }\n"
                         "SubShader { Pass { Cull Off ZTest Always\nProgram \"vp\" {\n";
    for (const char* keyword : keywords)
        source += std::string("SubProgram \"opengl \" { Keywords { \"") + keyword + "\" } \"" + kUniformColorGLSLProgram + "\" }\n";
    return source + "} } } }\n";
}
