#include "Tools/DataFolderWriter/BuiltinDeferredShaders.h"
#include <vector>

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
        // A cookie's alpha scales the light it lets through.
        "#if defined(DIRECTIONAL_COOKIE) || defined(SPOT)\n"
        "uniform sampler2D _LightTexture0;\n"
        "#elif defined(POINT_COOKIE)\n"
        "uniform samplerCube _LightTexture0;\n"
        "#endif\n"
        "#if defined(POINT) || defined(POINT_COOKIE) || defined(SPOT)\n"
        "uniform sampler2D _LightTextureB0;\n"
        "#endif\n"
        "varying vec3 v_Ray;\n"
        "vec2 ScreenUV() { return gl_FragCoord.xy / _ScreenParams.xy; }\n"
        // The share of the light a surface point gets past the casters: a spot light's
        // perspective map, a directional light's map collected into screen space, a point
        // light's cube of distances over its range.
        "#if defined(SHADOWS_DEPTH) && defined(SPOT)\n"
        "uniform mat4 _World2Shadow;\n"
        "#ifdef SHADOWS_NATIVE\n"
        "uniform sampler2DShadow _ShadowMapTexture;\n"
        "#else\n"
        "uniform sampler2D _ShadowMapTexture;\n"
        "#endif\n"
        "#elif defined(SHADOWS_DEPTH)\n"
        "uniform sampler2D _ShadowMapTexture;\n"
        "#elif defined(SHADOWS_CUBE)\n"
        "uniform samplerCube _ShadowMapTexture;\n"
        "#endif\n"
        "uniform vec4 _LightShadowData;\n"
        "float ShadowAt(vec3 world) {\n"
        "#if defined(SHADOWS_DEPTH) && defined(SPOT)\n"
        "  vec4 coord = _World2Shadow * vec4(world, 1.0);\n"
        "#ifdef SHADOWS_NATIVE\n"
        "  float lit = shadow2DProj(_ShadowMapTexture, coord).r;\n"
        "#else\n"
        "  float lit = texture2DProj(_ShadowMapTexture, coord).r < coord.z / coord.w ? 0.0 : 1.0;\n"
        "#endif\n"
        "  return mix(_LightShadowData.x, 1.0, lit);\n"
        "#elif defined(SHADOWS_DEPTH)\n"
        "  return texture2D(_ShadowMapTexture, ScreenUV()).r;\n"
        "#elif defined(SHADOWS_CUBE)\n"
        "  vec3 fromLight = world - _LightPos.xyz;\n"
        "  float stored = textureCube(_ShadowMapTexture, fromLight).r;\n"
        "  float lit = stored < length(fromLight) * sqrt(_LightPos.w) - 0.01 ? 0.0 : 1.0;\n"
        "  return mix(_LightShadowData.x, 1.0, lit);\n"
        "#else\n"
        "  return 1.0;\n"
        "#endif\n"
        "}\n"
        "vec3 WorldPosition(vec2 uv) {\n"
        "  float z = texture2D(_CameraDepthTexture, uv).r;\n"
        "  float depth = 1.0 / (_ZBufferParams.x * z + _ZBufferParams.y);\n"
        "  vec3 ray = v_Ray * (_ProjectionParams.z / v_Ray.z);\n"
        "  return (_CameraToWorld * vec4(ray * depth, 1.0)).xyz;\n"
        "}\n"
        // Light colour by the cosine and the falloff; point and spot fall off along the
        // attenuation texture by d^2 / range^2 and end at the range.
        "vec3 LightAt(vec3 world, vec3 normal) {\n"
        "#if defined(DIRECTIONAL) || defined(DIRECTIONAL_COOKIE)\n"
        "  vec3 toLight = -_LightDir.xyz;\n"
        "  float atten = 1.0;\n"
        "#ifdef DIRECTIONAL_COOKIE\n"
        "  atten *= texture2D(_LightTexture0, (_LightMatrix0 * vec4(world, 1.0)).xy).w;\n"
        "#endif\n"
        "#else\n"
        "  vec3 offset = _LightPos.xyz - world;\n"
        "  float d2 = dot(offset, offset);\n"
        "  vec3 toLight = offset * inversesqrt(max(d2, 1e-8));\n"
        "  float along = d2 * _LightPos.w;\n"
        "  float atten = along < 1.0 ? texture2D(_LightTextureB0, vec2(along, 0.5)).w : 0.0;\n"
        "#ifdef POINT_COOKIE\n"
        "  atten *= textureCube(_LightTexture0, (_LightMatrix0 * vec4(world, 1.0)).xyz).w;\n"
        "#endif\n"
        "#ifdef SPOT\n"
        "  vec4 cone = _LightMatrix0 * vec4(world, 1.0);\n"
        "  vec2 c = cone.xy / cone.w - 0.5;\n"
        // The cone's projection looks down the light's +Z: w is negative in front of it.
        // The cookie shapes the light within the cone; the cone's rim still bounds it.
        "  atten *= cone.w < 0.0 && dot(c, c) < 0.25 ? texture2D(_LightTexture0, c + 0.5).w : 0.0;\n"
        "#endif\n"
        "#endif\n"
        "  return _LightColor.rgb * max(0.0, dot(normal, toLight)) * atten * ShadowAt(world);\n"
        "}\n";

    // One variant per light keyword and way of shadowing it, all from the same text; the
    // unshadowed one comes first so that it wins when no shadow keyword is asked for.
    std::string LightPrograms(const std::string& fragment)
    {
        struct Variant
        {
            const char* light;
            std::vector<const char*> shadows;
        };
        static const Variant kVariants[] = {
            {"POINT", {"", "SHADOWS_CUBE"}},
            {"SPOT", {"", "SHADOWS_DEPTH", "SHADOWS_DEPTH SHADOWS_NATIVE"}},
            {"DIRECTIONAL", {"", "SHADOWS_DEPTH"}},
            {"POINT_COOKIE", {"", "SHADOWS_CUBE"}},
            {"DIRECTIONAL_COOKIE", {"", "SHADOWS_DEPTH"}},
        };
        std::string programs;
        for (const Variant& variant : kVariants)
            for (const char* shadows : variant.shadows)
            {
                std::string keywords = std::string("\"") + variant.light + "\"";
                std::string defines = std::string("#define ") + variant.light + "\n";
                std::string rest = shadows;
                while (!rest.empty())
                {
                    const size_t space = rest.find(' ');
                    const std::string word = rest.substr(0, space);
                    keywords += " \"" + word + "\"";
                    defines += "#define " + word + "\n";
                    rest = space == std::string::npos ? std::string() : rest.substr(space + 1);
                }
                programs += "SubProgram \"opengl \" { Keywords { " + keywords + " } \"!!GLSL\n" + defines + kLightVertex + kLightFragmentHead +
                            fragment + "#endif\n\" }\n";
            }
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
           "_LightTextureB0 (\"\", 2D) = \"white\" {}\n"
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
           "Properties {\n_LightTextureB0 (\"\", 2D) = \"white\" {}\n}\n"
           "SubShader {\n"
           "Pass { ZWrite Off Blend DstColor Zero\n" + LightPrograms(std::string("#define ORLIM_LIGHT_BUFFER_LDR\n") + fragment) + "}\n"
           "Pass { ZWrite Off Blend One One\n" + LightPrograms(fragment) + "}\n"
           "}\nFallback Off\n}\n";
}

namespace
{
    std::string CubeShader(const char* name, const char* fragment)
    {
        return std::string("Shader \"") + name + "\" {\nSubShader {\nPass { ZTest Always Cull Off ZWrite Off\n"
               "Program \"vp\" { SubProgram \"opengl \" { \"!!GLSL\n"
               "#extension GL_ARB_shader_texture_lod : require\n"
               "varying vec3 v_Direction;\n"
               "#ifdef VERTEX\n"
               "void main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; v_Direction = gl_MultiTexCoord0.xyz; }\n"
               "#endif\n"
               "#ifdef FRAGMENT\n" + fragment + "#endif\n\" } }\n}\n}\nFallback Off\n}\n";
    }
}

std::string CubeCopyShader()
{
    return CubeShader("Hidden/CubeCopy",
                      "uniform samplerCube _MainTex;\nuniform float _Level;\n"
                      "void main() { gl_FragColor = textureCubeLod(_MainTex, v_Direction, _Level); }\n");
}

std::string CubeBlurShader()
{
    // A 3x3 tap pattern across the face around the direction, _Radius texels apart.
    return CubeShader("Hidden/CubeBlur",
                      "uniform samplerCube _MainTex;\nuniform float _Level;\nuniform float _Texel;\nuniform float _Scale;\nuniform float _Radius;\n"
                      "void main() {\n"
                      "  vec3 d = normalize(v_Direction);\n"
                      "  vec3 u = normalize(cross(abs(d.y) < 0.99 ? vec3(0.0, 1.0, 0.0) : vec3(1.0, 0.0, 0.0), d));\n"
                      "  vec3 v = cross(d, u);\n"
                      "  float step = _Texel * _Scale * _Radius * 0.5;\n"
                      "  vec4 sum = vec4(0.0);\n"
                      "  for (int i = -1; i <= 1; ++i)\n"
                      "    for (int j = -1; j <= 1; ++j)\n"
                      "      sum += textureCubeLod(_MainTex, d + (u * float(i) + v * float(j)) * step, _Level);\n"
                      "  gl_FragColor = sum / 9.0;\n"
                      "}\n");
}

std::string CubeBlendShader()
{
    return CubeShader("Hidden/CubeBlend",
                      "uniform samplerCube _TexA;\nuniform samplerCube _TexB;\nuniform float _Level;\nuniform float _value;\n"
                      "void main() { gl_FragColor = mix(textureCubeLod(_TexB, v_Direction, _Level), textureCubeLod(_TexA, v_Direction, _Level), _value); }\n");
}
