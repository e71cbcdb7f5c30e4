/*
 * Composes the sources of the built-in shaders as ShaderLab text around GLSL programs, then makes
 * and writes the whole built-in resources file. Small helpers put a shared vertex stage before a
 * fragment text and a one-pass shader around both, and MakeSources lists the results under their
 * resource names. GetBuiltinShaderSources keeps that list, passed through WithGLCorePrograms, for
 * the life of the process. WriteBuiltinResources runs the steps in order: the shaders come first,
 * because the font and the materials find theirs by its place in the list.
 */
#include "Tools/DataFolderWriter/BuiltinShaders.h"
#include "Tools/DataFolderWriter/CoreGLSLWriter.h"
#include "Tools/DataFolderWriter/BuiltinSkinWriter.h"

#include <cstdio>

#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Tools/DataFolderWriter/BuiltinDeferredShaders.h"
#include "Tools/DataFolderWriter/BuiltinFontWriter.h"
#include "Tools/DataFolderWriter/BuiltinLightVolumes.h"
#include "Tools/DataFolderWriter/BuiltinPrimitiveMeshes.h"
#include "Tools/DataFolderWriter/BuiltinResourcesWriter.h"

namespace
{
    // A shader of one pass whose GLSL program serves both stages; GLSL texts hold no
    // double quotes, so they sit in the source as one string.
    std::string OnePassShader(const char* name, const char* properties, const char* subShaderState, const char* passState,
                              const char* glsl)
    {
        // The pieces are joined as they are. The properties have to end with a line break of their
        // own, and a double quote in the GLSL text would end the program string early.
        std::string text = std::string("Shader \"") + name + "\" {\n";
        if (properties[0] != '\0')
            text += std::string("Properties {\n") + properties + "}\n";
        text += std::string("SubShader {\n") + subShaderState + "\nPass {\n" + passState + "\n";
        text += std::string("Program \"vp\" { SubProgram \"opengl \" { \"!!GLSL\n") + glsl + "\" } }\n";
        text += "}\n}\nFallback Off\n}\n";
        return text;
    }

    // Positions through the fixed-function matrices, the vertex colour and first UV on.
    const char* const kColorUVVertex =
        "#ifdef VERTEX\n"
        "varying vec4 v_Color;\n"
        "varying vec2 v_UV;\n"
        "void main() {\n"
        "  gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;\n"
        "  v_Color = gl_Color;\n"
        "  v_UV = gl_MultiTexCoord0.xy;\n"
        "}\n"
        "#endif\n";

    // Completes a fragment text with the vertex stage and the matching varyings. The text brings
    // its own uniforms and main, and has to end with a line break, because the #endif that follows
    // must start a line.
    std::string WithColorUVVertex(const char* fragment)
    {
        return std::string(kColorUVVertex) + "#ifdef FRAGMENT\nvarying vec4 v_Color;\nvarying vec2 v_UV;\n" + fragment + "#endif\n";
    }

    // The clip rectangle of GUI drawing is a texture looked up in eye space.
    const char* const kGUIClipVertex =
        "#ifdef VERTEX\n"
        "uniform mat4 _GUIClipTextureMatrix;\n"
        "varying vec4 v_Color;\n"
        "varying vec2 v_UV;\n"
        "varying vec2 v_ClipUV;\n"
        "void main() {\n"
        "  gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;\n"
        "  v_Color = gl_Color;\n"
        "  v_UV = gl_MultiTexCoord0.xy;\n"
        "  v_ClipUV = (_GUIClipTextureMatrix * (gl_ModelViewMatrix * gl_Vertex)).xy;\n"
        "}\n"
        "#endif\n";

    // Like WithColorUVVertex, with the clip coordinates and the clip texture declared as well, so
    // a fragment text samples _GUIClipTexture without declaring it. It too has to end with a line
    // break.
    std::string WithGUIClipVertex(const char* fragment)
    {
        return std::string(kGUIClipVertex) +
               "#ifdef FRAGMENT\nvarying vec4 v_Color;\nvarying vec2 v_UV;\nvarying vec2 v_ClipUV;\nuniform sampler2D _GUIClipTexture;\n" +
               fragment + "#endif\n";
    }

    // Depth in [0, 1) in two 8-bit channels and the view normal in two more.
    const char* const kEncodeDepthNormal =
        "vec4 EncodeDepthNormal(float depth, vec3 normal) {\n"
        "  vec2 n = normal.xy / (normal.z + 1.0) / 1.7777 * 0.5 + 0.5;\n"
        "  vec2 d = fract(vec2(1.0, 255.0) * depth);\n"
        "  d.x -= d.y / 255.0;\n"
        "  return vec4(n, d);\n"
        "}\n";

    // Solid magenta. It reads no property, texture or vertex colour, so it draws the same with
    // whatever material or mesh it is given.
    std::string ErrorShader()
    {
        return OnePassShader("Hidden/InternalErrorShader", "", "", "",
                             "#ifdef VERTEX\n"
                             "void main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }\n"
                             "#endif\n"
                             "#ifdef FRAGMENT\n"
                             "void main() { gl_FragColor = vec4(1.0, 0.0, 1.0, 1.0); }\n"
                             "#endif\n");
    }

    // Pass i clears what the clear-flag bits of i name: 1 colour, 2 depth, 4 stencil.
    std::string ClearShader()
    {
        const char* const glsl =
            "#ifdef VERTEX\n"
            "varying vec4 v_Color;\n"
            "void main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; v_Color = gl_Color; }\n"
            "#endif\n"
            "#ifdef FRAGMENT\n"
            "varying vec4 v_Color;\n"
            "void main() { gl_FragColor = v_Color; }\n"
            "#endif\n";
        // All eight passes share this program. The clear colour arrives as the vertex colour, and
        // the cleared depth is that of the drawn geometry.
        const std::string program = std::string("Program \"vp\" { SubProgram \"opengl \" { \"!!GLSL\n") + glsl + "\" } }\n";
        std::string source = "Shader \"Hidden/Internal-Clear\" {\nSubShader {\nZTest Always Cull Off\n";
        // The pass number is the flag set itself, so pass 0, which writes nothing, has to stay in
        // place to keep the others at their numbers.
        for (int flags = 0; flags < 8; ++flags)
        {
            // Flags 3 give "ZWrite On ColorMask RGBA"; flags 4 give "ZWrite Off ColorMask 0" and
            // the stencil block, which replaces the stencil value with 0.
            source += std::string("Pass { ZWrite ") + ((flags & 2) != 0 ? "On" : "Off") + " ColorMask " + ((flags & 1) != 0 ? "RGBA" : "0");
            if ((flags & 4) != 0)
                source += " Stencil { Ref 0 Comp Always Pass Replace }";
            source += "\n" + program + "}\n";
        }
        return source + "}\nFallback Off\n}\n";
    }

    // The names in square brackets make the render state follow the material's properties, so one
    // shader serves different blend, depth and cull settings without a pass for each.
    std::string ColoredShader()
    {
        // The temporary string behind c_str() lives until the whole call has ended, and
        // OnePassShader copies it into its result, so the pointer is not used after its text is
        // gone. The other shaders here rely on the same rule.
        return OnePassShader("Hidden/Internal-Colored",
                             "_Color (\"Color\", Color) = (1, 1, 1, 1)\n"
                             "_SrcBlend (\"SrcBlend\", Int) = 5\n"
                             "_DstBlend (\"DstBlend\", Int) = 10\n"
                             "_ZWrite (\"ZWrite\", Int) = 1\n"
                             "_ZTest (\"ZTest\", Int) = 4\n"
                             "_Cull (\"Cull\", Int) = 0\n",
                             "Tags { \"Queue\" = \"Transparent\" }",
                             "Blend [_SrcBlend] [_DstBlend] ZWrite [_ZWrite] ZTest [_ZTest] Cull [_Cull]",
                             WithColorUVVertex("uniform vec4 _Color;\nvoid main() { gl_FragColor = v_Color * _Color; }\n").c_str());
    }

    // Without a Blend state the source replaces the target, alpha included. The vertex colour is
    // passed on by the shared vertex stage but has no effect here.
    std::string BlitCopyShader()
    {
        return OnePassShader("Hidden/BlitCopy", "_MainTex (\"Texture\", 2D) = \"white\" {}\n", "", "ZTest Always Cull Off ZWrite Off",
                             WithColorUVVertex("uniform sampler2D _MainTex;\nvoid main() { gl_FragColor = texture2D(_MainTex, v_UV); }\n").c_str());
    }

    // The shaders for GUI drawing without a clip texture share this state and differ in their
    // fragment text. ZTest Always draws them over the scene whatever its depth.
    std::string GUITextureShader(const char* name, const char* fragment)
    {
        return OnePassShader(name, "_MainTex (\"Texture\", 2D) = \"white\" {}\n", "Tags { \"Queue\" = \"Overlay\" }",
                             "Blend SrcAlpha OneMinusSrcAlpha Cull Off ZWrite Off ZTest Always", WithColorUVVertex(fragment).c_str());
    }

    // The clipped counterpart of GUITextureShader, with the same state. The fragment text has to
    // multiply its alpha by that of the clip texture, as the state itself clips nothing.
    std::string GUIClipShader(const char* name, const char* fragment, const char* moreProperties = "")
    {
        // Every shader made here has _MainTex; moreProperties adds lines after it, each ending
        // with a line break.
        const std::string properties = std::string("_MainTex (\"Texture\", 2D) = \"white\" {}\n") + moreProperties;
        return OnePassShader(name, properties.c_str(), "Tags { \"Queue\" = \"Overlay\" }",
                             "Blend SrcAlpha OneMinusSrcAlpha Cull Off ZWrite Off ZTest Always", WithGUIClipVertex(fragment).c_str());
    }

    // The texture gives coverage in its alpha alone and the colour comes from the vertex and
    // _Color: a vertex alpha of 0.5 on a texel of 0.5 gives 0.25. No ZTest is named, so the
    // default depth test applies and the scene can hide this text, unlike the GUI variants.
    std::string FontShader()
    {
        return OnePassShader("GUI/Text Shader",
                             "_MainTex (\"Font Texture\", 2D) = \"white\" {}\n"
                             "_Color (\"Text Color\", Color) = (1, 1, 1, 1)\n",
                             "Tags { \"Queue\" = \"Transparent\" \"IgnoreProjector\" = \"True\" }",
                             "Blend SrcAlpha OneMinusSrcAlpha Cull Off ZWrite Off",
                             WithColorUVVertex("uniform sampler2D _MainTex;\nuniform vec4 _Color;\n"
                                               "void main() { vec4 c = v_Color * _Color; c.a *= texture2D(_MainTex, v_UV).a; gl_FragColor = c; }\n")
                                 .c_str());
    }

    // The colour is multiplied by its alpha in the program and the blend state takes it with
    // factor One; the two belong together. White with alpha 0.5 over black gives 0.5, while
    // blending by SrcAlpha as well would give 0.25.
    std::string SpritesDefaultShader()
    {
        return OnePassShader("Sprites/Default",
                             "[PerRendererData] _MainTex (\"Sprite Texture\", 2D) = \"white\" {}\n"
                             "_Color (\"Tint\", Color) = (1, 1, 1, 1)\n",
                             "Tags { \"Queue\" = \"Transparent\" \"IgnoreProjector\" = \"True\" }",
                             "Blend One OneMinusSrcAlpha Cull Off ZWrite Off",
                             WithColorUVVertex("uniform sampler2D _MainTex;\nuniform vec4 _Color;\n"
                                               "void main() { vec4 c = texture2D(_MainTex, v_UV) * v_Color * _Color; c.rgb *= c.a; gl_FragColor = c; }\n")
                                 .c_str());
    }

    // Flares add to the picture, so the black default texture adds nothing where none is set. The
    // vertex colour scales the brightness.
    std::string FlareShader()
    {
        return OnePassShader("Hidden/Internal-Flare", "_FlareTexture (\"Flare\", 2D) = \"black\" {}\n", "Tags { \"Queue\" = \"Overlay\" }",
                             "Blend One One ZTest Always ZWrite Off Cull Off",
                             WithColorUVVertex("uniform sampler2D _FlareTexture;\n"
                                               "void main() { gl_FragColor = texture2D(_FlareTexture, v_UV) * v_Color; }\n")
                                 .c_str());
    }

    // The blend adds the source scaled by what the target still lacks: 0.5 over 0.8 gives 0.5 *
    // 0.2 + 0.8 = 0.9. For values from 0 to 1 the sum does not pass 1, so overlapping halos do not
    // burn out.
    std::string HaloShader()
    {
        // The fall-off is the global the render settings set: a property of the shader's own would
        // give the material a white default that hides it, and the halos would draw as hard squares.
        return OnePassShader("Hidden/Internal-Halo", "", "Tags { \"Queue\" = \"Transparent\" }",
                             "Blend OneMinusDstColor One ZWrite Off Cull Off",
                             WithColorUVVertex("uniform sampler2D _HaloFalloff;\n"
                                               "void main() { gl_FragColor = v_Color * texture2D(_HaloFalloff, v_UV).a; }\n")
                                 .c_str());
    }

    std::string DepthNormalTextureShader()
    {
        // Eye space looks down the negative z axis, hence the minus that makes the depth positive.
        // It has to stay below 1 after the scaling, because fract turns 1 into 0. A depth of 0.5
        // is stored as 0.5 - 0.5 / 255 and 0.5, and the first plus the second over 255 gives 0.5
        // back. The fragment stage normalizes again, since interpolation between vertices shortens
        // the normal.
        const std::string glsl = std::string(
            "#ifdef VERTEX\n"
            "uniform vec4 _ProjectionParams;\n"
            "varying vec4 v_DepthNormal;\n"
            "void main() {\n"
            "  gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;\n"
            "  v_DepthNormal.xyz = normalize(gl_NormalMatrix * gl_Normal);\n"
            "  v_DepthNormal.w = -(gl_ModelViewMatrix * gl_Vertex).z * _ProjectionParams.w;\n"
            "}\n"
            "#endif\n"
            "#ifdef FRAGMENT\n"
            "varying vec4 v_DepthNormal;\n") + kEncodeDepthNormal +
            "void main() { gl_FragColor = EncodeDepthNormal(v_DepthNormal.w, normalize(v_DepthNormal.xyz)); }\n"
            "#endif\n";
        // The RenderType tag marks this as the variant for opaque objects; with no state given,
        // the default depth test and depth writes apply, so the nearest surface is the one kept.
        return OnePassShader("Hidden/Camera-DepthNormalTexture", "", "Tags { \"RenderType\" = \"Opaque\" }", "", glsl.c_str());
    }

    std::string CombineDepthNormalsShader()
    {
        // Makes the same encoding from a depth texture and a texture of world normals. The depth
        // value is made linear first: with _ZBufferParams.x = -9 and y = 10, a value of 0 gives
        // 0.1 and 0.5 gives about 0.18. The normal is transformed with w = 0, so the camera's
        // position does not enter. Its z is then negated to suit EncodeDepthNormal, which divides
        // by z + 1 and so needs normals towards the viewer to have a positive z.
        const std::string glsl = std::string(
            "#ifdef VERTEX\n"
            "varying vec2 v_UV;\n"
            "void main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; v_UV = gl_MultiTexCoord0.xy; }\n"
            "#endif\n"
            "#ifdef FRAGMENT\n"
            "uniform sampler2D _CameraDepthTexture;\n"
            "uniform sampler2D _CameraNormalsTexture;\n"
            "uniform mat4 _WorldToCamera;\n"
            "uniform vec4 _ZBufferParams;\n"
            "varying vec2 v_UV;\n") + kEncodeDepthNormal +
            "void main() {\n"
            "  float z = texture2D(_CameraDepthTexture, v_UV).r;\n"
            "  float depth = 1.0 / (_ZBufferParams.x * z + _ZBufferParams.y);\n"
            "  vec3 world = texture2D(_CameraNormalsTexture, v_UV).xyz * 2.0 - 1.0;\n"
            "  vec3 view = (_WorldToCamera * vec4(world, 0.0)).xyz;\n"
            "  view.z = -view.z;\n"
            "  gl_FragColor = EncodeDepthNormal(depth, normalize(view));\n"
            "}\n"
            "#endif\n";
        return OnePassShader("Hidden/Internal-CombineDepthNormals", "", "", "ZWrite Off ZTest Always Cull Off", glsl.c_str());
    }

    // Screen-space shadows: the view ray to the far plane comes in the normal, scaled by
    // the linear depth; each pixel takes the cascade its sphere (stable fit) or its view
    // distance (close fit) falls in, and is lit past the last one.
    std::string CollectShadowsProgram(bool splitSpheres, bool native)
    {
        // The defines come before both stages and choose the branches. With spheres, the
        // subtractions leave the weight of the first sphere that holds the pixel: inside 1, 2 and
        // 3 but not 0, the tests give (0, 1, 1, 1) and the second line makes it (0, 1, 0, 0). The
        // two lines after it cover spheres that are not nested: (1, 0, 1, 1) becomes (1, 0, 1, 0)
        // and then (1, 0, 0, 0). Without them two cascades would be added into one meaningless
        // coordinate.
        std::string glsl = std::string("!!GLSL\n") + (splitSpheres ? "#define SPLIT_SPHERES\n" : "") + (native ? "#define NATIVE\n" : "") +
            "#ifdef VERTEX\n"
            "varying vec2 v_UV;\n"
            "varying vec3 v_Ray;\n"
            "void main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; v_UV = gl_MultiTexCoord0.xy; v_Ray = gl_Normal; }\n"
            "#endif\n"
            "#ifdef FRAGMENT\n"
            "uniform sampler2D _CameraDepthTexture;\n"
            "#ifdef NATIVE\n"
            "uniform sampler2DShadow _ShadowMapTexture;\n"
            "#else\n"
            "uniform sampler2D _ShadowMapTexture;\n"
            "#endif\n"
            "uniform mat4 _CameraToWorld;\n"
            "uniform mat4 _World2Shadow;\n"
            "uniform mat4 _World2Shadow1;\n"
            "uniform mat4 _World2Shadow2;\n"
            "uniform mat4 _World2Shadow3;\n"
            "uniform vec4 _ZBufferParams;\n"
            "uniform vec4 _LightShadowData;\n"
            "uniform vec4 _LightSplitsNear;\n"
            "uniform vec4 _LightSplitsFar;\n"
            "uniform vec4 orlim_ShadowSplitSpheres0;\n"
            "uniform vec4 orlim_ShadowSplitSpheres1;\n"
            "uniform vec4 orlim_ShadowSplitSpheres2;\n"
            "uniform vec4 orlim_ShadowSplitSpheres3;\n"
            "uniform vec4 orlim_ShadowSplitSqRadii;\n"
            "varying vec2 v_UV;\n"
            "varying vec3 v_Ray;\n"
            "void main() {\n"
            "  float z = texture2D(_CameraDepthTexture, v_UV).r;\n"
            "  float depth = 1.0 / (_ZBufferParams.x * z + _ZBufferParams.y);\n"
            "  vec3 view = v_Ray * depth;\n"
            "  vec4 world = _CameraToWorld * vec4(view, 1.0);\n"
            "#ifdef SPLIT_SPHERES\n"
            "  vec3 d0 = world.xyz - orlim_ShadowSplitSpheres0.xyz;\n"
            "  vec3 d1 = world.xyz - orlim_ShadowSplitSpheres1.xyz;\n"
            "  vec3 d2 = world.xyz - orlim_ShadowSplitSpheres2.xyz;\n"
            "  vec3 d3 = world.xyz - orlim_ShadowSplitSpheres3.xyz;\n"
            "  vec4 weights = vec4(lessThan(vec4(dot(d0, d0), dot(d1, d1), dot(d2, d2), dot(d3, d3)), orlim_ShadowSplitSqRadii));\n"
            "  weights.yzw = clamp(weights.yzw - weights.xyz, 0.0, 1.0);\n"
            "  weights.zw = clamp(weights.zw - weights.xx, 0.0, 1.0);\n"
            "  weights.w = clamp(weights.w - weights.y, 0.0, 1.0);\n"
            "#else\n"
            "  vec4 weights = vec4(greaterThanEqual(vec4(view.z), _LightSplitsNear)) * vec4(lessThan(vec4(view.z), _LightSplitsFar));\n"
            "#endif\n"
            "  vec4 coord = (_World2Shadow * world) * weights.x + (_World2Shadow1 * world) * weights.y +\n"
            "               (_World2Shadow2 * world) * weights.z + (_World2Shadow3 * world) * weights.w;\n"
            "#ifdef NATIVE\n"
            "  float lit = shadow2D(_ShadowMapTexture, coord.xyz).r;\n"
            "#else\n"
            "  float lit = texture2D(_ShadowMapTexture, coord.xy).r < coord.z ? 0.0 : 1.0;\n"
            "#endif\n"
            "  float shadow = mix(_LightShadowData.r, 1.0, lit);\n"
            "  gl_FragColor = vec4(mix(1.0, shadow, clamp(dot(weights, vec4(1.0)), 0.0, 1.0)));\n"
            "}\n"
            "#endif\n";
        // A pixel whose stored depth is less than its own is in shadow and takes
        // _LightShadowData.r: with 0.3 there, shadow is 0.3 and light is 1. Past the last cascade
        // all weights are 0, so the coordinate is meaningless, but the final mix then ignores the
        // lookup and gives 1. The native variant leaves the depth comparison to the shadow
        // sampler.
        return glsl;
    }

    std::string CollectShadowsShader()
    {
        std::string programs;
        // Bit 0 of the variant selects the sphere test and bit 1 the native shadow sampler;
        // variant 3 has both. The keywords and the defines come from the same two flags, so a
        // program is always filed under the keywords it was built for. OnePassShader writes a
        // single SubProgram, so this shader is put together by hand.
        for (int variant = 0; variant < 4; ++variant)
        {
            const bool splitSpheres = (variant & 1) != 0, native = (variant & 2) != 0;
            programs += "SubProgram \"opengl \" { Keywords { \"SHADOWS_DEPTH\"";
            programs += splitSpheres ? " \"SHADOWS_SPLIT_SPHERES\"" : "";
            programs += native ? " \"SHADOWS_NATIVE\"" : "";
            programs += " } \"" + CollectShadowsProgram(splitSpheres, native) + "\" }\n";
        }
        return "Shader \"Hidden/Internal-PrePassCollectShadows\" {\nSubShader {\nPass {\nZWrite Off ZTest Always Cull Off\n"
               "Program \"vp\" {\n" + programs + "}\n}\n}\nFallback Off\n}\n";
    }

    // The GI debug views draw over the finished frame: no depth test, both faces.
    const char* const kDebugOverlayState = "ZTest Always ZWrite Off Cull Off";

    // The lightmap UVs of the second set, placed by the static (baked) or the dynamic
    // (realtime) lightmap scale and offset as _StaticUV1 says.
    const char* const kLightmapUV =
        "uniform vec4 orlim_LightmapST;\n"
        "uniform vec4 orlim_DynamicLightmapST;\n"
        "uniform float _StaticUV1;\n"
        "vec2 LightmapUV() {\n"
        "  vec4 st = _StaticUV1 > 0.5 ? orlim_LightmapST : orlim_DynamicLightmapST;\n"
        "  return gl_MultiTexCoord1.xy * st.xy + st.zw;\n"
        "}\n";

    // A GI texture as the kit holds it: _Decode_HDR.x > 0 reads RGBM texels of that range
    // (rgb times x times alpha to the power y); _ConvertToLinearSpace brings the decoded
    // colour from gamma to linear by the GI rule.
    std::string GIDebugTextureUVShader()
    {
        // The mesh stays where it is and just its texture coordinates come from the lightmap set.
        // With _Decode_HDR = (5, 1), a texel of 0.4 with alpha 0.5 decodes to 0.4 * 5 * 0.5 = 1.
        // The decoding has to come before ToLinear, whose last branch takes the values from 1 up;
        // both upper branches give 1 at 1, so the curve has no step there.
        const std::string glsl = std::string("#ifdef VERTEX\n") + kLightmapUV +
            "varying vec2 v_UV;\n"
            "void main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; v_UV = LightmapUV(); }\n"
            "#endif\n"
            "#ifdef FRAGMENT\n"
            "uniform sampler2D _MainTex;\n"
            "uniform vec4 _Decode_HDR;\n"
            "uniform float _ConvertToLinearSpace;\n"
            "varying vec2 v_UV;\n"
            "float ToLinear(float v) {\n"
            "  if (v <= 0.04045) return v / 12.92;\n"
            "  if (v < 1.0) return pow((v + 0.055) / 1.055, 2.4);\n"
            "  return pow(v, 2.2);\n"
            "}\n"
            "void main() {\n"
            "  vec4 t = texture2D(_MainTex, v_UV);\n"
            "  vec3 c = _Decode_HDR.x > 0.0 ? t.rgb * (_Decode_HDR.x * pow(t.a, _Decode_HDR.y)) : t.rgb;\n"
            "  if (_ConvertToLinearSpace > 0.5) c = vec3(ToLinear(c.r), ToLinear(c.g), ToLinear(c.b));\n"
            "  gl_FragColor = vec4(c, 1.0);\n"
            "}\n"
            "#endif\n";
        // By default the texture is shown as it is: a negative range turns the decoding off and 0
        // the conversion. _StaticUV1 = 0 selects the dynamic lightmap placement.
        return OnePassShader("Hidden/GIDebug/TextureUV",
                             "_MainTex (\"Texture\", 2D) = \"white\" {}\n"
                             "_StaticUV1 (\"Static lightmap UVs\", Float) = 0\n"
                             "_Decode_HDR (\"HDR decode\", Vector) = (-1, 1, 0, 0)\n"
                             "_ConvertToLinearSpace (\"Convert to linear\", Float) = 0\n",
                             "", kDebugOverlayState, glsl.c_str());
    }

    // Each vertex at its lightmap UV: a mesh drawn with it shows its UV layout, see-through
    // by the colour's alpha over the texture beneath.
    std::string GIDebugUVsAsPositionsShader()
    {
        // The mesh's own positions are not used: the matrices have to map the lightmap's 0 to 1
        // square to the screen. A UV of (0.5, 0.5) with scale (0.25, 0.25) and offset (0.5, 0)
        // lands at (0.625, 0.125).
        const std::string glsl = std::string("#ifdef VERTEX\n") + kLightmapUV +
            "void main() { gl_Position = gl_ModelViewProjectionMatrix * vec4(LightmapUV(), 0.0, 1.0); }\n"
            "#endif\n"
            "#ifdef FRAGMENT\n"
            "uniform vec4 _Color;\n"
            "void main() { gl_FragColor = _Color; }\n"
            "#endif\n";
        return OnePassShader("Hidden/GIDebug/UV1sAsPositions",
                             "_Color (\"Color\", Color) = (1, 1, 1, 1)\n"
                             "_StaticUV1 (\"Static lightmap UVs\", Float) = 0\n",
                             "Tags { \"Queue\" = \"Overlay\" }", (std::string("Blend SrcAlpha OneMinusSrcAlpha ") + kDebugOverlayState).c_str(),
                             glsl.c_str());
    }

    // Shows the vertex colours as they are; with no Blend state the alpha is written but does not
    // make the mesh see-through.
    std::string GIDebugVertexColorsShader()
    {
        return OnePassShader("Hidden/GIDebug/VertexColors", "", "", kDebugOverlayState,
                             WithColorUVVertex("void main() { gl_FragColor = v_Color; }\n").c_str());
    }

    // One solid colour, unlit and opaque.
    std::string UnlitColorShader()
    {
        return OnePassShader("Unlit/Color", "_Color (\"Main Color\", Color) = (1, 1, 1, 1)\n", "Tags { \"RenderType\" = \"Opaque\" }",
                             kDebugOverlayState, WithColorUVVertex("uniform vec4 _Color;\nvoid main() { gl_FragColor = _Color; }\n").c_str());
    }

    // The first of each pair is the name in the resource table, with folder and extension; the
    // name inside the source is a different one. AddBuiltinShaders makes the shaders in this order
    // and FindMadeShader counts on it, so a new entry needs a table row of class Shader but no
    // change to the lookup.
    std::vector<BuiltinShaderSource> MakeSources()
    {
        return {
            {"Internal-ErrorShader.shader", ErrorShader()},
            {"Camera-DepthNormalTexture.shader", DepthNormalTextureShader()},
            {"Internal-PrePassCollectShadows.shader", CollectShadowsShader()},
            {"Internal-CombineDepthNormals.shader", CombineDepthNormalsShader()},
            {"Internal-DeferredShading.shader", DeferredShadingLightShader()},
            {"Internal-PrePassLighting.shader", PrePassLightShader()},
            {"CubeBlur.shader", CubeBlurShader()},
            {"CubeCopy.shader", CubeCopyShader()},
            {"CubeBlend.shader", CubeBlendShader()},
            {"Internal-BlitCopy.shader", BlitCopyShader()},
            {"Internal-Clear.shader", ClearShader()},
            {"Internal-Colored.shader", ColoredShader()},
            {"Internal-Flare.shader", FlareShader()},
            {"Internal-Halo.shader", HaloShader()},
            {"Internal-GUITextureClip.shader",
             GUIClipShader("Hidden/Internal-GUITextureClip", "uniform sampler2D _MainTex;\n"
                                                             "void main() { vec4 c = texture2D(_MainTex, v_UV) * v_Color;\n"
                                                             "  c.a *= texture2D(_GUIClipTexture, v_ClipUV).a; gl_FragColor = c; }\n")},
            {"Internal-GUITextureClipText.shader",
             // The text's colour is in its vertex colours; coverage is the glyph texture's alpha.
             GUIClipShader("Hidden/Internal-GUITextureClipText", "uniform sampler2D _MainTex;\nuniform vec4 _Color;\n"
                                                                 "void main() { vec4 c = v_Color * _Color;\n"
                                                                 "  c.a *= texture2D(_MainTex, v_UV).a * texture2D(_GUIClipTexture, v_ClipUV).a;\n"
                                                                 "  gl_FragColor = c; }\n",
                           "_Color (\"Text Color\", Color) = (1, 1, 1, 1)\n")},
            {"Internal-GUITexture.shader",
             GUITextureShader("Hidden/Internal-GUITexture",
                              "uniform sampler2D _MainTex;\nvoid main() { gl_FragColor = texture2D(_MainTex, v_UV) * v_Color; }\n")},
            {"Internal-GUITextureBlit.shader",
             GUITextureShader("Hidden/Internal-GUITextureBlit",
                              "uniform sampler2D _MainTex;\nvoid main() { vec4 c = v_Color; c.a *= texture2D(_MainTex, v_UV).a; gl_FragColor = c; }\n")},
            {"Font.shader", FontShader()},
            {"Sprites-Default.shader", SpritesDefaultShader()},
            {"GIDebug/TextureUV.shader", GIDebugTextureUVShader()},
            {"Unlit-Color.shader", UnlitColorShader()},
            {"GIDebug/UV1sAsPositions.shader", GIDebugUVsAsPositionsShader()},
            {"GIDebug/VertexColors.shader", GIDebugVertexColorsShader()},
        };
    }
}

namespace
{
    // Written once for the legacy device; each program gets its GL core twin.
    std::vector<BuiltinShaderSource> MakeSourcesForEveryDevice()
    {
        // Changes the sources but neither their names nor their order, so a position in this list
        // and in that of MakeSources means the same shader.
        std::vector<BuiltinShaderSource> sources = MakeSources();
        for (BuiltinShaderSource& entry : sources)
            entry.source = WithGLCorePrograms(entry.source);
        return sources;
    }
}

const std::vector<BuiltinShaderSource>& GetBuiltinShaderSources()
{
    // Built on the first call and kept, so later calls and the lookups in FindMadeShader cost no
    // new text.
    static const std::vector<BuiltinShaderSource> s_Sources = MakeSourcesForEveryDevice();
    return s_Sources;
}

// Makes a Shader object for each source and adds it under its resource name. It has to run on an
// empty outMade, because FindMadeShader takes the position in that list as the position among the
// sources. On failure it stops, and the shaders made so far stay in the list for the caller to
// destroy.
bool AddBuiltinShaders(BuiltinResourcesWriter& writer, std::vector<Object*>& outMade, bool legacyProgramsOnly)
{
    // Held in a local so that the list outlives the loop; it stays empty when the shared list is
    // used. Both sides of the choice below are const lvalues of one type, so the loop refers to
    // the chosen list without copying it.
    const std::vector<BuiltinShaderSource> legacyOnly = legacyProgramsOnly ? MakeSources() : std::vector<BuiltinShaderSource>();
    for (const BuiltinShaderSource& entry : legacyProgramsOnly ? legacyOnly : GetBuiltinShaderSources())
    {
        Shader* shader = static_cast<Shader*>(Object::Produce(ClassID(Shader), 0, kMemShader, kObjectCreateRegisterLocked));
        if (shader == nullptr)
            return false;
        outMade.push_back(shader);
        std::string name(entry.resourceName);
        // Cuts at the last dot and keeps the folder: "GIDebug/TextureUV.shader" becomes
        // "GIDebug/TextureUV".
        shader->SetName(name.substr(0, name.rfind('.')).c_str());
        shader->SetScriptDontDirty(entry.source);
        if (!writer.AddResource(*shader, entry.resourceName))
            return false;
    }
    return true;
}

namespace
{
    // A built-in shader by its resource name: a parsed shader takes the name its source
    // declares ("GUI/Text Shader"), which is not the resource's. The shaders were made first,
    // in the order of their sources.
    Shader* FindMadeShader(const std::vector<Object*>& made, const char* shaderResource)
    {
        // This list serves for shaders made from the legacy sources too, since names and order are
        // the same; the source text is not looked at.
        const std::vector<BuiltinShaderSource>& sources = GetBuiltinShaderSources();
        // The second bound stops the search when fewer shaders were made than there are sources.
        // Objects after the shaders, such as the font's, are not reached, which keeps the cast to
        // Shader valid.
        for (size_t i = 0; i < sources.size() && i < made.size(); ++i)
            if (std::string(sources[i].resourceName) == shaderResource)
                return static_cast<Shader*>(made[i]);
        return nullptr;
    }

    // A built-in material on one of the engine's own shaders, named after its resource.
    bool AddBuiltinMaterial(BuiltinResourcesWriter& writer, std::vector<Object*>& made, const char* shaderResource, const char* name)
    {
        // Looked up before the material is made, so a missing shader adds nothing to the list.
        Shader* shader = FindMadeShader(made, shaderResource);
        // A material written without its shader would draw every user with the error shader.
        if (shader == nullptr)
        {
            std::fprintf(stderr, "The built-in material %s has no shader %s\n", name, shaderResource);
            return false;
        }
        Orlim::Material* material =
            static_cast<Orlim::Material*>(Object::Produce(Orlim::Material::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        if (material == nullptr)
            return false;
        // From here on the caller destroys the material, also when its row is not found below.
        made.push_back(material);
        // Reset with its shader: without one, Reset asks for the default shader, which a player
        // that ran before in this process left unloadable.
        material->SetShader(shader);
        material->Reset();
        material->SetName(name);
        // The object is called "Sprites-Default" and its table row "Sprites-Default.mat". False
        // comes back when the table has no such row for a material.
        return writer.AddResource(*material, std::string(name) + ".mat");
    }
}

// Makes all built-in objects, writes them and destroys them again. A failed step skips the later
// ones through the short-circuit of added, so nothing is written unless everything was added, and
// the result is true just when the file was written too.
bool WriteBuiltinResources(const std::string& contentsFolder, bool legacyProgramsOnly, bool withSkin)
{
    BuiltinResourcesWriter writer(contentsFolder);
    std::vector<Object*> made;
    bool added = AddBuiltinShaders(writer, made, legacyProgramsOnly);
    // Taken before the font is added, as AddBuiltinFont accepts a null shader without complaint;
    // the check below turns that case into a failure with a message.
    Shader* fontShader = added ? FindMadeShader(made, "Font.shader") : nullptr;
    if (added && fontShader == nullptr)
    {
        std::fprintf(stderr, "The built-in font material has no shader Font.shader\n");
        added = false;
    }
    // Sprite renderers start with the sprite material; GUI texts without a material take the font one.
    added = added && AddBuiltinFont(writer, fontShader, made) && AddBuiltinMaterial(writer, made, "Sprites-Default.shader", "Sprites-Default") &&
            AddBuiltinMaterial(writer, made, "Font.shader", "Font") && AddBuiltinLightVolumes(writer, made) &&
            AddBuiltinPrimitiveMeshes(writer, made) && AddBuiltinSkin(writer, made, withSkin);
    // The file is written while the objects still exist; the clean-up after it runs on failure as
    // well, so no object stays behind in the process.
    const bool written = added && writer.Write();
    // The objects live on in the file only: a player loads them from there.
    for (Object* object : made)
        DestroySingleObject(object);
    return written;
}
