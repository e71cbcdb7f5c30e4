#include "Tools/DataFolderWriter/BuiltinDeferredShaders.h"

namespace
{
    // The view ray of a light draw: a volume's eye-space position, or the camera-space
    // point the full-screen quad carries in its normal. Scaled to the far plane in the
    // fragment program so that interpolation stays linear.
    const char* const kLightVertex =
        "#ifdef VERTEX\n"
        "uniform float _LightAsQuad;\n"
        "varying vec3 v_Ray;\n"
        "void main() {\n"
        "  gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;\n"
        "  vec4 eye = gl_ModelViewMatrix * gl_Vertex;\n"
        "  v_Ray = mix(vec3(eye.xy, -eye.z), gl_Normal, _LightAsQuad);\n"
        "}\n"
        "#endif\n";

    // The lit surface point and the light reaching it, for one light type.
    const char* const kLightFragmentHead =
        "#ifdef FRAGMENT\n"
        "uniform sampler2D _CameraDepthTexture;\n"
        "uniform vec4 _ZBufferParams;\n"
        "uniform vec4 _ProjectionParams;\n"
        "uniform vec4 _ScreenParams;\n"
        "uniform mat4 _CameraToWorld;\n"
        "uniform mat4 _LightMatrix0;\n"
        "uniform vec4 _LightPos;\n"
        "uniform vec4 _LightDir;\n"
        "uniform vec4 _LightColor;\n"
        "varying vec3 v_Ray;\n"
        "vec2 ScreenUV() { return gl_FragCoord.xy / _ScreenParams.xy; }\n"
        "vec3 WorldPosition(vec2 uv) {\n"
        "  float z = texture2D(_CameraDepthTexture, uv).r;\n"
        "  float depth = 1.0 / (_ZBufferParams.x * z + _ZBufferParams.y);\n"
        "  vec3 ray = v_Ray * (_ProjectionParams.z / v_Ray.z);\n"
        "  return (_CameraToWorld * vec4(ray * depth, 1.0)).xyz;\n"
        "}\n"
        // Light colour by the cosine and the falloff; point and spot fade to zero at range.
        "vec3 LightAt(vec3 world, vec3 normal) {\n"
        "#if defined(DIRECTIONAL) || defined(DIRECTIONAL_COOKIE)\n"
        "  vec3 toLight = -_LightDir.xyz;\n"
        "  float atten = 1.0;\n"
        "#else\n"
        "  vec3 offset = _LightPos.xyz - world;\n"
        "  float d2 = dot(offset, offset);\n"
        "  vec3 toLight = offset * inversesqrt(max(d2, 1e-8));\n"
        "  float fall = clamp(1.0 - d2 * _LightPos.w, 0.0, 1.0);\n"
        "  float atten = fall * fall;\n"
        "#ifdef SPOT\n"
        "  vec4 cone = _LightMatrix0 * vec4(world, 1.0);\n"
        "  vec2 c = cone.xy / cone.w - 0.5;\n"
        "  atten *= cone.w > 0.0 && dot(c, c) < 0.25 ? 1.0 : 0.0;\n"
        "#endif\n"
        "#endif\n"
        "  return _LightColor.rgb * max(0.0, dot(normal, toLight)) * atten;\n"
        "}\n";

    // One variant per light keyword, all from the same text.
    std::string LightPrograms(const std::string& fragment)
    {
        static const char* const kKeywords[] = {"POINT", "SPOT", "DIRECTIONAL", "POINT_COOKIE", "DIRECTIONAL_COOKIE"};
        std::string programs;
        for (const char* keyword : kKeywords)
            programs += std::string("SubProgram \"opengl \" { Keywords { \"") + keyword + "\" } \"!!GLSL\n#define " + keyword + "\n" +
                        kLightVertex + kLightFragmentHead + fragment + "#endif\n\" }\n";
        return "Program \"vp\" {\n" + programs + "}\n";
    }

    // Full-screen drawing of the final pass: the blit's texture coordinates.
    const char* const kBlitVertex =
        "#ifdef VERTEX\n"
        "varying vec2 v_UV;\n"
        "void main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; v_UV = gl_MultiTexCoord0.xy; }\n"
        "#endif\n";
}

std::string DeferredShadingLightShader()
{
    // Lights add up in a high range target (One One); a low range one multiplies the
    // exp2(-light) of every light (DstColor Zero), and the final pass decodes the sum.
    const std::string light = LightPrograms(
        "uniform sampler2D _CameraGBufferTexture0;\n"
        "uniform sampler2D _CameraGBufferTexture2;\n"
        "uniform float _DstBlend;\n"
        "void main() {\n"
        "  vec2 uv = ScreenUV();\n"
        "  vec3 normal = normalize(texture2D(_CameraGBufferTexture2, uv).xyz * 2.0 - 1.0);\n"
        "  vec3 c = texture2D(_CameraGBufferTexture0, uv).rgb * LightAt(WorldPosition(uv), normal);\n"
        "  gl_FragColor = _DstBlend == 0.0 ? vec4(exp2(-c), 1.0) : vec4(c, 1.0);\n"
        "}\n");
    const std::string final = std::string("Program \"vp\" { SubProgram \"opengl \" { \"!!GLSL\n") + kBlitVertex +
        "#ifdef FRAGMENT\n"
        "uniform sampler2D _LightBuffer;\n"
        "varying vec2 v_UV;\n"
        "void main() { gl_FragColor = vec4(-log2(max(texture2D(_LightBuffer, v_UV).rgb, vec3(1e-6))), 1.0); }\n"
        "#endif\n\" } }\n";
    return "Shader \"Hidden/Internal-DeferredShading\" {\n"
           "Properties {\n"
           "_SrcBlend (\"SrcBlend\", Int) = 1\n"
           "_DstBlend (\"DstBlend\", Int) = 1\n"
           "}\n"
           "SubShader {\n"
           "Pass { ZWrite Off Blend [_SrcBlend] [_DstBlend]\n" + light + "}\n"
           "Pass { ZTest Always Cull Off ZWrite Off\n"
           "Stencil { Ref [_StencilNonBackground] ReadMask [_StencilNonBackground] CompBack Equal CompFront Equal }\n" + final + "}\n"
           "}\nFallback Off\n}\n";
}

std::string PrePassLightShader()
{
    // The normals buffer holds the world normal; alpha of the light buffer is unused.
    const char* const fragment =
        "uniform sampler2D _CameraNormalsTexture;\n"
        "void main() {\n"
        "  vec2 uv = ScreenUV();\n"
        "  vec3 normal = normalize(texture2D(_CameraNormalsTexture, uv).xyz * 2.0 - 1.0);\n"
        "  vec3 c = LightAt(WorldPosition(uv), normal);\n"
        "#ifdef ORLIM_LIGHT_BUFFER_LDR\n"
        "  gl_FragColor = vec4(exp2(-c), 1.0);\n"
        "#else\n"
        "  gl_FragColor = vec4(c, 1.0);\n"
        "#endif\n"
        "}\n";
    return "Shader \"Hidden/Internal-PrePassLighting\" {\n"
           "SubShader {\n"
           "Pass { ZWrite Off Blend DstColor Zero\n" + LightPrograms(std::string("#define ORLIM_LIGHT_BUFFER_LDR\n") + fragment) + "}\n"
           "Pass { ZWrite Off Blend One One\n" + LightPrograms(fragment) + "}\n"
           "}\nFallback Off\n}\n";
}
