#pragma once

// GLSL program texts the GL devices' tests and benchmarks draw with.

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

// A shader of one pass, both faces, filling with _Color.
inline std::string UniformColorShader(const char* name)
{
    return std::string("Shader \"") + name + "\" { Properties { _Color (\"Color\", Color) = (0, 1, 0, 1) }\n"
           "SubShader { Pass { Cull Off Program \"vp\" { SubProgram \"opengl \" { \"" + kUniformColorGLSLProgram + "\" } } } } }\n";
}

// The same with a program for either GL device, so a game runs whichever its build settings list.
inline std::string UniformColorShaderForEitherDevice(const char* name)
{
    return std::string("Shader \"") + name + "\" { Properties { _Color (\"Color\", Color) = (0, 1, 0, 1) }\n"
           "SubShader { Pass { Cull Off Program \"vp\" { SubProgram \"opengl \" { \"" + kUniformColorGLSLProgram +
           "\" } SubProgram \"glcore \" { \"" + kUniformColorCoreGLSLProgram + "\" } } } } }\n";
}

// _MainTex as it is along the first texture coordinate, for either GL device.
inline const char* const kMainTexGLSLProgram =
    "!!GLSL\n"
    "varying vec2 v_UV;\n"
    "#ifdef VERTEX\n"
    "void main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; v_UV = gl_MultiTexCoord0.xy; }\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "uniform sampler2D _MainTex;\n"
    "void main() { gl_FragColor = texture2D(_MainTex, v_UV); }\n"
    "#endif\n";

inline const char* const kMainTexCoreGLSLProgram =
    "!!GL3x#version 330\n"
    "#ifdef VERTEX\n"
    "in vec4 _glesVertex;\n"
    "in vec4 _glesMultiTexCoord0;\n"
    "uniform mat4 glstate_matrix_mvp;\n"
    "out vec2 v_UV;\n"
    "void main() { gl_Position = glstate_matrix_mvp * _glesVertex; v_UV = _glesMultiTexCoord0.xy; }\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "uniform sampler2D _MainTex;\n"
    "in vec2 v_UV;\n"
    "out vec4 fragColor;\n"
    "void main() { fragColor = texture(_MainTex, v_UV); }\n"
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
