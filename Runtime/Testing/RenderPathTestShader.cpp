/*
 * Assembles the source of a test shader as text, from the inside out: a fragment body is joined to
 * the shared vertex stage as a sub-program, sub-programs are wrapped in a pass tagged with its
 * light mode, and the passes are set inside one sub-shader. The forward pass is present whatever
 * the arguments; the deferred and shadow passes are appended on request.
 */
#include "Runtime/Testing/RenderPathTestShader.h"

namespace
{
    // The normal is transformed with w = 0, so the object's translation does not reach it. Its
    // length is not kept, so the fragments that store it normalise it first.
    const char* const kVertex =
        "#ifdef VERTEX\n"
        "uniform mat4 _Object2World;\n"
        "varying vec3 v_Normal;\n"
        "void main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; v_Normal = (_Object2World * vec4(gl_Normal, 0.0)).xyz; }\n"
        "#endif\n";

    // The keywords text goes straight before the quoted program, so it is either empty or a whole
    // Keywords block. The fragment must end in a newline, since the closing #endif is appended
    // directly to it.
    std::string SubProgram(const char* keywords, const char* fragment)
    {
        return std::string("SubProgram \"opengl \" { ") + keywords + "\"!!GLSL\n" + kVertex +
               "#ifdef FRAGMENT\nuniform vec4 _Color;\nuniform vec4 _ScreenParams;\nuniform sampler2D _LightBuffer;\nvarying vec3 v_Normal;\n" +
               fragment + "#endif\n\" }\n";
    }

    std::string Pass(const char* lightMode, const std::string& programs)
    {
        return std::string("Pass { Cull Off Tags { \"LightMode\"=\"") + lightMode + "\" }\nProgram \"vp\" {\n" + programs + "}\n}\n";
    }

    std::string Pass(const char* lightMode, const char* fragment) { return Pass(lightMode, SubProgram("", fragment)); }

    // The emission target holds the encoded colour, which the final pass decodes; with HDR
    // the camera's own float target is the emission target and holds it as it is.
    std::string DeferredEmission(const char* value)
    {
        // The value is pasted in as a GLSL expression and must yield three components, as the
        // alpha is added after it.
        return std::string("void main() {\n"
                           "  gl_FragData[0] = vec4(_Color.rgb, 1.0);\n"
                           "  gl_FragData[1] = vec4(0.0);\n"
                           "  gl_FragData[2] = vec4(normalize(v_Normal) * 0.5 + 0.5, 1.0);\n"
                           "  gl_FragData[3] = vec4(") + value + ", 1.0);\n}\n";
    }
}

std::string RenderPathSurfaceShader(bool deferredPasses, bool casts)
{
    std::string passes = Pass("ForwardBase", "void main() { gl_FragColor = vec4(_Color.rgb * 0.1, 1.0); }\n");
    if (deferredPasses)
    {
        // For a white albedo the plain variant writes exp2(-0.1), about 0.933, and -log2 of that
        // gives back the 0.1 the HDR variant writes directly.
        passes += Pass("Deferred", SubProgram("", DeferredEmission("exp2(-_Color.rgb * 0.1)").c_str()) +
                                       SubProgram("Keywords { \"ORLIM_HDR_ON\" } ", DeferredEmission("_Color.rgb * 0.1").c_str()));
        passes += Pass("PrePassBase", "void main() { gl_FragColor = vec4(normalize(v_Normal) * 0.5 + 0.5, 0.0); }\n");
        // The light buffer is decoded with -log2: a texel of 1 means no light and 0.5 means 1,
        // which gives a white surface 1.1. The floor of 1e-6 keeps a black texel finite, at about
        // 20.
        passes += Pass("PrePassFinal",
                       "void main() {\n"
                       "  vec3 light = -log2(max(texture2D(_LightBuffer, gl_FragCoord.xy / _ScreenParams.xy).rgb, vec3(1e-6)));\n"
                       "  gl_FragColor = vec4(_Color.rgb * (0.1 + light), 1.0);\n"
                       "}\n");
    }
    // Depth alone for a spot or directional map; a point light's cube holds the distance
    // from the light over its range.
    if (casts)
        passes += "Pass { Cull Off Tags { \"LightMode\"=\"ShadowCaster\" }\nProgram \"vp\" {\n"
                  "SubProgram \"opengl \" { Keywords { \"SHADOWS_DEPTH\" } \"!!GLSL\n"
                  "#ifdef VERTEX\nvoid main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }\n#endif\n"
                  "#ifdef FRAGMENT\nvoid main() { gl_FragColor = vec4(0.0); }\n#endif\n\" }\n"
                  "SubProgram \"opengl \" { Keywords { \"SHADOWS_CUBE\" } \"!!GLSL\n"
                  "varying vec3 v_FromLight;\nuniform vec4 _LightPositionRange;\n"
                  "#ifdef VERTEX\nuniform mat4 _Object2World;\n"
                  "void main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; v_FromLight = (_Object2World * gl_Vertex).xyz - _LightPositionRange.xyz; }\n"
                  "#endif\n"
                  "#ifdef FRAGMENT\nvoid main() { gl_FragColor = vec4(length(v_FromLight) * _LightPositionRange.w); }\n#endif\n\" }\n"
                  "}\n}\n";
    return std::string("Shader \"Test/Surface\" {\nProperties { _Color (\"Color\", Color) = (1, 1, 1, 1) }\nSubShader {\n") + passes +
           "}\n}\n";
}
