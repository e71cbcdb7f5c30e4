/*
 * Turns fixed-function render state into GLSL, links the result and feeds its uniforms.
 * ComputeFFPState packs device state into a key, BuildVProgSource and BuildFShaderSource write
 * shader text from that key, and FfpGpuProgramGLES links a compiled pair and uploads values on
 * each apply. The comparators order keys by the fields the builders read, so a field newly read by
 * a builder must also enter the matching comparator, or two different shaders would count as
 * equal. The text also depends on the requested version and on gGraphicsCaps, neither of which is
 * part of the key.
 */
#include "Runtime/GfxDevice/opengles/FixedFunctionGLES.h"

#include <cstdio>
#include <cstring>
#include <tuple>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/GpuProgramsGLES.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
    const char* const kTransformBlockGLES = "_ffTransform";
    const char* const kMVPNameGLES = "glstate_matrix_mvp";
    const char* const kModelViewNameGLES = "glstate_matrix_modelview0";

    // A combiner word: operation, three sources and operands, scale.
    struct CombinerGLES
    {
        int operation;
        int source[3];
        int operand[3];
        int scale;
    };

    // Unpacks one 32-bit stage descriptor: bits 16-23 hold the first argument, bits 0-7 the
    // second, bits 24-31 the scale, and bit 15 selects how bits 8-14 are read. For example
    // 0x01010100 gives source 1 and source 0, both with operand 0, operation 1 and scale 1, which
    // is emitted as texture times prev.
    CombinerGLES DecodeCombinerGLES(uint32_t word)
    {
        CombinerGLES c = {};
        c.source[0] = static_cast<int>((word >> 16) & 3u);
        c.operand[0] = static_cast<int>((word >> 18) & 0x3Fu);
        c.source[1] = static_cast<int>(word & 3u);
        c.operand[1] = static_cast<int>((word >> 2) & 0x3Fu);
        if (word & 0x8000u)
        {
            // The lerp form: its third argument is always read as alpha.
            c.source[2] = static_cast<int>((word >> 8) & 3u);
            // Setting the low bit maps field value 0 to operand 1 (alpha) and 1 to operand 3 (one
            // minus alpha), the two codes OperandTermGLES treats as alpha reads.
            c.operand[2] = static_cast<int>(((word >> 11) & 3u) << 1) | 1;
            // Bits 13-14 choose between the two three-argument operations: zero means 5, an
            // interpolation, and anything else means 8, a multiply-add.
            c.operation = ((word >> 13) & 3u) != 0 ? 8 : 5;
        }
        else
            c.operation = static_cast<int>((word >> 8) & 0xFFu);
        c.scale = static_cast<int>((word >> 24) & 0xFFu);
        return c;
    }

    std::string Num(int value) { return std::to_string(value); }

    // GLSL accepts a version directive only ahead of all other code, so both builders start their
    // text with this result. Version 300 gives "#version 300 es"; lower versions get a line only
    // at feature level 1.
    std::string VersionLineGLES(int version)
    {
        if (version > 299)
            return "#version " + Num(version) + " es\n";
        return gGraphicsCaps.gles.featureLevel == 1 ? "#version 100\n" : "";
    }

    // These values index the swizzle, suffix and type tables below, so the order of those tables
    // must follow this enum.
    enum { kChannelsAll = 0, kChannelsColor = 1, kChannelsAlpha = 2 };

    // Builds one combiner argument as text, with the swizzle outside the parentheses so that it
    // applies after the inversion. Source 1 with operand 3 on the colour channels gives
    // "(vec4(1.0) - texture).aaa".
    std::string OperandTermGLES(int source, int operand, int stage, int channels)
    {
        std::string term = "(";
        if (operand == 2 || operand == 3)
            term += "vec4(1.0) - ";
        switch (source)
        {
            case 0: term += "prev"; break;
            case 1: term += "texture"; break;
            case 2: term += "_glesTextureEnvColor" + Num(stage); break;
            case 3: term += "v_color"; break;
            default:
                // Substituting white keeps the generated shader compilable when the source is
                // unknown.
                printf_console("Error: Unsupported combiner source %d\n", source);
                term += "vec4(1.0)";
                break;
        }
        term += ")";
        const bool alphaOperand = operand == 1 || operand == 3;
        static const char* const kColorSwizzles[3] = { ".rgba", ".rgb", ".a" };
        static const char* const kAlphaSwizzles[3] = { ".aaaa", ".aaa", ".a" };
        term += (alphaOperand ? kAlphaSwizzles : kColorSwizzles)[channels];
        return term;
    }

    // Appends one assignment to color, or to its .rgb or .a part. The text refers to the locals
    // color, prev and texture, so it must land inside the per-stage block that BuildFShaderSource
    // opens.
    void AddTextureCombinerBody(std::string& out, uint32_t descriptor, int stage, int channels)
    {
        const CombinerGLES c = DecodeCombinerGLES(descriptor);
        static const char* const kSuffixes[3] = { "", ".rgb", ".a" };
        static const char* const kTypes[3] = { "vec4", "vec3", "float" };
        const std::string a = OperandTermGLES(c.source[0], c.operand[0], stage, channels);
        const std::string b = OperandTermGLES(c.source[1], c.operand[1], stage, channels);
        std::string expression;
        switch (c.operation)
        {
            case 0: expression = a; break;
            case 1: expression = a + " * " + b; break;
            case 2: expression = "(" + a + " + " + b + ")"; break;
            case 4: expression = "(" + a + " - " + b + ")"; break;
            // mix returns its first argument at weight 0, so b comes first and a weight of 1
            // selects a. The weight is requested as a single alpha channel because a float weight
            // fits vec4, vec3 and float operands alike.
            case 5: expression = "mix(" + b + ", " + a + ", " + OperandTermGLES(c.source[2], c.operand[2], stage, kChannelsAlpha) + ")"; break;
            case 8: expression = "(" + a + " * " + OperandTermGLES(c.source[2], c.operand[2], stage, channels) + " + " + b + ")"; break;
            default:
                printf_console("Error: Unknown combiner operation %d\n", c.operation);
                expression = std::string(kTypes[channels]) + "(1.0)";
                break;
        }
        // Sums and differences above carry their own parentheses, so the scale multiplies the
        // whole result. The number is written as a float literal because GLSL ES does not convert
        // int to float implicitly; scale 2 gives "* float(2.0)".
        if (c.scale != 1)
            expression += " * float(" + Num(c.scale) + ".0)";
        out += std::string("        color") + kSuffixes[channels] + " = " + expression + ";\n";
    }

    // True when a spot or point light may need the vertex position in eye space. It controls both
    // the modelview uniform and the eyePosition local, so kFlagAllDirectional may be set only if
    // each active light has type 1; otherwise main would pass an undeclared eyePosition.
    bool NeedsEyePosition(const ffp::State& s)
    {
        return (s.flags & ffp::kFlagLighting) && s.lightCount != 0 && (s.flags & ffp::kFlagAllDirectional) == 0;
    }

    // One bit per stage: a mask of 5 marks stages 0 and 2 as cube maps.
    bool IsCubeStage(const ffp::State& s, int i) { return (s.texUnitCube >> i) & 1; }

    std::string LightName(const char* base, int k) { return std::string(base) + Num(k); }
}

namespace ffp
{
namespace gles
{
// Writes the vertex shader in order: uniforms and attributes, lighting helpers, then main.
// Combiners and the alpha test have no influence here, which is why VertexStateLessGLES leaves
// them out.
std::string BuildVProgSource(const State& s, int version)
{
    const std::string IN = version > 299 ? "in " : "attribute ";
    const std::string OUT = version > 299 ? "out " : "varying ";
    const bool lighting = (s.flags & kFlagLighting) != 0;
    const bool eye = NeedsEyePosition(s);
    // These strings are pasted into the shader as operands. "vertexColor" is both a local in main
    // and a parameter of computeLighting, so the same string resolves in either scope.
    const std::string EMIS = (s.flags & kFlagColorMaterialEmission) ? "vertexColor" : "_glesFrontMaterial.emission";
    const std::string DIFF = (s.flags & kFlagColorMaterialAmbientDiffuse) ? "vertexColor" : "_glesFrontMaterial.diffuse";
    const std::string AMB = (s.flags & kFlagColorMaterialAmbientDiffuse) ? "vertexColor" : "_glesFrontMaterial.ambient";
    const int units = s.texUnitCount > 4 ? 4 : s.texUnitCount;

    std::string o = VersionLineGLES(version);
    // The block has no instance name, so its members stay global and main refers to the matrices
    // the same way with or without it. Uniform blocks need GLSL ES 3.00, so this capability has to
    // go together with a version of 300 or more.
    const bool block = gGraphicsCaps.gles.useUniformBuffer;
    const std::string prefix = block ? " " : "uniform ";
    if (block)
        o += std::string("uniform ") + kTransformBlockGLES + " {\n";
    o += "    " + prefix + "highp mat4 " + kMVPNameGLES + ";\n";
    if (eye)
        o += "    " + prefix + "highp mat4 " + kModelViewNameGLES + ";\n";
    if (block)
        o += "};\n";
    o += IN + "highp vec4 _glesVertex;\n";
    o += IN + "mediump vec3 _glesNormal;\n";
    if (s.flags & kFlagNoVertexColor)
        o += "uniform lowp vec4 _glesFFColor;\n";
    else
        o += IN + "lowp vec4 _glesColor;\n";
    o += OUT + "lowp vec4 v_color;\n";
    if (s.fogMode > 0)
    {
        o += "uniform highp vec4 _glesFogParams;\n";
        o += "uniform lowp vec4 _glesFogColor;\n";
        o += OUT + "lowp vec4 _glesFogColorPreMul;\n";
        o += OUT + "lowp vec4 _glesFogVar;\n";
    }
    // Type and name of each v_texCoord must agree with the declaration in BuildFShaderSource, or
    // the two shaders will not link. Both sides take the choice from IsCubeStage.
    for (int i = 0; i < units; ++i)
    {
        o += IN + "mediump vec4 _glesMultiTexCoord" + Num(i) + ";\n";
        o += "uniform highp vec4 _glesTextureST" + Num(i) + ";\n";
        o += OUT + (IsCubeStage(s, i) ? "highp vec3 v_texCoord" : "mediump vec2 v_texCoord") + Num(i) + ";\n";
    }
    if (lighting)
    {
        o += "struct LightModelParameters {\n    vec4 ambient;\n};\n";
        o += "struct MaterialParameters {\n    vec4 emission;\n    vec4 ambient;\n    vec4 diffuse;\n    vec4 specular;\n    float shininess;\n};\n";
        o += "uniform LightModelParameters _glesLightModel;\n";
        o += "uniform MaterialParameters _glesFrontMaterial;\n";
        if (s.lightCount != 0)
        {
            o += "struct LightSourceParameters {\n    vec4 diffuse;\n    vec4 position;\n    vec3 spotDirection;\n    vec4 atten;\n};\n";
            o += "uniform vec4 glstate_lightmodel_ambient;\n";
            // All eight slots are declared whatever the count; main reads just the active ones.
            for (int k = 0; k < 8; ++k)
            {
                o += "uniform vec4 " + LightName("_glesLightColor", k) + ";\n";
                o += "uniform vec4 " + LightName("orlim_LightPosition", k) + ";\n";
                o += "uniform vec4 " + LightName("orlim_SpotDirection", k) + ";\n";
                o += "uniform vec4 " + LightName("orlim_LightAtten", k) + ";\n";
            }
            o += "uniform mat3 _glesNormalMatrix;\n";
            // Homogeneous difference: with from.w at 1, a light whose w is 1 yields the vector
            // from the vertex to the light, while w of 0 yields the light's xyz unchanged.
            o += "\nvec3 direction(vec4 from, vec4 to)\n{\n    return (to.xyz * from.w - from.xyz * to.w);\n}\n";
            o += "\nvec3 computeLighting(LightSourceParameters light, vec3 dirToLight, vec3 eyeNormal, vec4 vertexColor)\n{\n";
            o += "    float NdotL = max(dot(eyeNormal, dirToLight), 0.0);\n";
            o += "    vec3 color = NdotL * " + DIFF + ".rgb * light.diffuse.rgb;\n";
            if (s.flags & kFlagSpecular)
            {
                // The guard keeps highlights off surfaces facing away from the light. The half
                // vector assumes a viewer along +Z in eye space, so specular works without
                // eyePosition.
                o += "    if (NdotL > 0.0)\n    {\n";
                o += "        vec3 h = normalize(dirToLight + vec3(0.0, 0.0, 1.0));\n";
                o += "\t\tfloat HdotN = max(dot(eyeNormal, h), 0.0);\n";
                o += "        color += pow(HdotN, _glesFrontMaterial.shininess) * _glesFrontMaterial.specular.rgb * light.diffuse.rgb;\n";
                o += "    }\n";
            }
            o += "    return color;\n}\n";
            o += "\nvec3 computeDirLight(LightSourceParameters light, vec3 eyeNormal, vec4 vertexColor)\n{\n";
            // The position is used as the direction without normalizing, so the uniform must
            // already hold a unit vector pointing towards the light, in eye space.
            o += "    vec3 dirToLight = light.position.xyz;\n";
            o += "    return clamp(computeLighting(light, dirToLight, eyeNormal, vertexColor), 0.0, 1.0);\n}\n";
            // Shared by point and spot lights. The squared distance is taken before dirToLight is
            // normalized, since attenuation needs the real length. An offset of (0, 3, 0) gives
            // distSqr 9; with atten.z at 1, att is 0.1 and dirToLight becomes (0, 1, 0).
            const std::string pointBody =
                "    vec3 dirToLight = direction(eyePosition, light.position);\n"
                "    float distSqr = dot(dirToLight, dirToLight);\n"
                "    float att = 1.0 / (1.0 + light.atten.z * distSqr);\n"
                "    dirToLight *= inversesqrt(distSqr);\n";
            o += "\nvec3 computePointLight(LightSourceParameters light, vec4 eyePosition, vec3 eyeNormal, vec4 vertexColor)\n{\n";
            o += pointBody;
            o += "    return clamp(att * computeLighting(light, dirToLight, eyeNormal, vertexColor), 0.0, 1.0);\n}\n";
            o += "\nvec3 computeSpotLight(LightSourceParameters light, vec4 eyePosition, vec3 eyeNormal, vec4 vertexColor)\n{\n";
            o += pointBody;
            o += "    float rho = max(dot(dirToLight, light.spotDirection), 0.0);\n";
            // A linear ramp on the cone cosine: atten.x is where the light starts and atten.y the
            // inverse width. With 0.5 and 4, rho 0.625 gives 0.5 and rho from 0.75 up gives full
            // light. spotDirection must point back towards the light, as it is compared with
            // dirToLight.
            o += "    float spotAtt = (rho - light.atten.x) * light.atten.y;\n";
            o += "    spotAtt = clamp(spotAtt, 0.0, 1.0);\n";
            o += "    return clamp(att * spotAtt * computeLighting(light, dirToLight, eyeNormal, vertexColor), 0.0, 1.0);\n}\n";
        }
    }
    o += "\nvoid main()\n{\n";
    o += std::string("    gl_Position = ") + kMVPNameGLES + " * _glesVertex;\n";
    o += "    gl_PointSize = 1.0;\n";
    o += (s.flags & kFlagNoVertexColor) ? "    vec4 vertexColor = _glesFFColor;\n" : "    vec4 vertexColor = _glesColor;\n";
    if (eye)
        o += std::string("    highp vec4 eyePosition  = ") + kModelViewNameGLES + " * _glesVertex;\n";
    for (int i = 0; i < units; ++i)
    {
        o += "    v_texCoord" + Num(i) + " = _glesMultiTexCoord" + Num(i);
        // Cube lookups take the raw three-component direction, while 2D coordinates are scaled by
        // ST.xy and shifted by ST.zw. For example (0.5, 0.5) with ST (2, 2, 0.25, 0) becomes
        // (1.25, 1).
        if (IsCubeStage(s, i))
            o += ".xyz;\n";
        else
            o += ".xy * _glesTextureST" + Num(i) + ".xy + _glesTextureST" + Num(i) + ".zw;\n";
    }
    // _glesFogVar is the share of surface colour that survives: 1 means no fog. When density times
    // depth is 2, mode 3 squares it and gives 2^-4 = 0.0625, while mode 2 gives 2^-2 = 0.25. Mode
    // 1 is linear in depth. Alpha is forced to 1 so that fog leaves transparency alone.
    if (s.fogMode == 3)
    {
        o += "    float _patchFog = _glesFogParams.x * gl_Position.z;\n";
        o += "    _patchFog = _patchFog * _patchFog;\n";
        o += "    _glesFogVar = vec4(clamp (exp2(-_patchFog), 0.0, 1.0)); _glesFogVar.a = 1.0;\n";
    }
    else if (s.fogMode == 2)
    {
        o += "    float _patchFog = _glesFogParams.y * gl_Position.z;\n";
        o += "    _glesFogVar = vec4(clamp (exp2(-_patchFog), 0.0, 1.0)); _glesFogVar.a = 1.0;\n";
    }
    else if (s.fogMode == 1)
        o += "    _glesFogVar = vec4(clamp (_glesFogParams.z * gl_Position.z + _glesFogParams.w, 0.0, 1.0)); _glesFogVar.a = 1.0;\n";
    // The fog share is weighted per vertex, leaving the fragment shader one multiply and one add.
    // Its alpha comes out as 0 because _glesFogVar.a is 1, so this line must follow the factor.
    if (s.fogMode > 0)
        o += "    _glesFogColorPreMul = _glesFogColor * (vec4(1.0)-_glesFogVar);\n";
    if (lighting)
    {
        // Emission plus ambient is the base that the lights add to. With lighting on and no
        // lights, it is the whole colour.
        o += "    vec3 color        = " + EMIS + ".rgb + " + AMB + ".rgb * _glesLightModel.ambient.rgb;\n";
        if (s.lightCount != 0)
        {
            o += "    vec3 eyeNormal    = normalize(_glesNormalMatrix * _glesNormal);\n";
            // Eight is the number of declared slots and of 4-bit types that fit in lightType, so
            // the clamp also keeps the shift below 32 bits.
            const int lights = s.lightCount > 8 ? 8 : s.lightCount;
            for (int i = 0; i < lights; ++i)
            {
                const std::string light = "light" + Num(i);
                o += "    LightSourceParameters " + light + ";\n";
                o += "    " + light + ".diffuse = " + LightName("_glesLightColor", i) + ";\n";
                o += "    " + light + ".position = " + LightName("orlim_LightPosition", i) + ";\n";
                o += "    " + light + ".spotDirection = " + LightName("orlim_SpotDirection", i) + ".xyz;\n";
                o += "    " + light + ".atten = " + LightName("orlim_LightAtten", i) + ";\n";
                // Light i takes nibble i, so 0x210 makes light 0 a spot, light 1 directional and
                // light 2 a point light. Values above 2 are handled as point lights too.
                const uint32_t type = (s.lightType >> (4 * i)) & 0xFu;
                if (type == 0)
                    o += "    color += computeSpotLight(light" + Num(i) + ", eyePosition, eyeNormal, vertexColor);\n";
                else if (type == 1)
                    o += "    color += computeDirLight(light" + Num(i) + ", eyeNormal, vertexColor);\n";
                else
                    o += "    color += computePointLight(light" + Num(i) + ", eyePosition, eyeNormal, vertexColor);\n";
            }
        }
        // Opacity comes from the diffuse source alone; lights do not change it.
        o += "    float alpha = " + DIFF + ".a;\n";
        o += "    v_color = vec4(color, alpha);\n";
    }
    else
        o += "    v_color = vertexColor;\n";
    o += "}\n";
    return o;
}

// Writes the matching fragment shader: colour starts from v_color, passes through the stages in
// order, then fog and the alpha test. Each float declaration spells out its precision because GLSL
// ES fragment shaders have no default one for floats.
std::string BuildFShaderSource(const State& s, int version)
{
    const std::string VIN = version > 299 ? "in " : "varying ";
    const std::string OUTNAME = version > 299 ? "_glesFragColor" : "gl_FragColor";
    const int units = s.texUnitCount > 4 ? 4 : s.texUnitCount;
    std::string o = VersionLineGLES(version);
    o += VIN + "lowp vec4 v_color;\n";
    if (s.alphaTest != 0)
        o += "uniform lowp float _glesAlphaTestReference;\n";
    if (s.fogMode > 0)
    {
        o += VIN + "lowp vec4 _glesFogColorPreMul;\n";
        o += VIN + "lowp vec4 _glesFogVar;\n";
    }
    for (int i = 0; i < units; ++i)
    {
        o += VIN + (IsCubeStage(s, i) ? "highp vec3 v_texCoord" : "mediump vec2 v_texCoord") + Num(i) + ";\n";
        o += (IsCubeStage(s, i) ? "uniform samplerCube u_sampler" : "uniform sampler2D u_sampler") + Num(i) + ";\n";
        o += "uniform lowp vec4 _glesTextureEnvColor" + Num(i) + ";\n";
    }
    if (version > 299)
        o += "out lowp vec4 _glesFragColor;\n";
    o += "\nvoid main()\n{\n    lowp vec4 color = v_color;\n";
    for (int i = 0; i < units; ++i)
    {
        // Each stage gets its own braces so that texture and prev can be declared again in the
        // next one.
        o += "    {\n        /* Combiner " + Num(i) + " */\n";
        const char* lookup = version > 299 ? "texture" : IsCubeStage(s, i) ? "textureCube" : "texture2D";
        // A GLSL local comes into scope after its initializer, so in version 300 the call still
        // reaches the built-in texture function although the variable has the same name. The
        // enclosing block ends the hiding before the next stage's lookup.
        o += std::string("        lowp vec4 texture = ") + lookup + "(u_sampler" + Num(i) + ", v_texCoord" + Num(i) + ");\n";
        o += std::string("        lowp vec4 prev = ") + (i == 0 ? "v_color" : "color") + ";\n";
        // Equal descriptors collapse into a single vec4 assignment. Otherwise colour and alpha are
        // written separately, each from its own descriptor.
        if (s.colorCombiners[i] != s.alphaCombiners[i])
        {
            AddTextureCombinerBody(o, s.colorCombiners[i], i, kChannelsColor);
            AddTextureCombinerBody(o, s.alphaCombiners[i], i, kChannelsAlpha);
        }
        else
            AddTextureCombinerBody(o, s.colorCombiners[i], i, kChannelsAll);
        o += "    }\n";
    }
    // Fog alpha is 1 and the premultiplied alpha 0, so the written alpha equals color.a, the value
    // tested below.
    o += "    " + OUTNAME + (s.fogMode > 0 ? " = color * _glesFogVar + _glesFogColorPreMul;\n" : " = color;\n");
    if (s.alphaTest != 0)
    {
        // Holds the opposite of each kept comparison, since the shader discards what fails. Mode 5
        // keeps greater values and so emits "if (color.a <= _glesAlphaTestReference)". The blank
        // entries are not read: 0 emits no test and 1 discards unconditionally.
        static const char* const kNegatedCompareGLES[8] = { "", "", ">=", "!=", ">", "<=", "==", "<" };
        if (s.alphaTest == 1)
            o += "        discard;\n";
        else if (s.alphaTest >= 2 && s.alphaTest <= 7)
        {
            o += std::string("    if (color.a ") + kNegatedCompareGLES[s.alphaTest] + "_glesAlphaTestReference)\n";
            o += "        discard;\n";
        }
    }
    o += "}\n";
    return o;
}
}
}

// ---------------------------------------------------------------------------
// Cache keys

namespace
{
    template<class Less>
    bool CompareUnitsGLES(const ffp::State& a, const ffp::State& b, Less)
    {
        // Bounded by a's count alone, so callers must have found the two counts equal first. Both
        // callers do, through their tuples.
        for (int i = 0; i < a.texUnitCount && i < 4; ++i)
        {
            if (a.colorCombiners[i] != b.colorCombiners[i])
                return a.colorCombiners[i] < b.colorCombiners[i];
            if (a.alphaCombiners[i] != b.alphaCombiners[i])
                return a.alphaCombiners[i] < b.alphaCombiners[i];
        }
        return false;
    }
    struct NoLessGLES {};
}

bool FullStateLessGLES::operator()(const ffp::State& a, const ffp::State& b) const
{
    // Covers every field except the padding, with the combiners compared last. Combiners beyond
    // the stage count are ignored.
    const auto ka = std::make_tuple(a.lightType, a.texUnitCube, a.texUnitCount, a.lightCount, a.fogMode, a.alphaTest, a.flags);
    const auto kb = std::make_tuple(b.lightType, b.texUnitCube, b.texUnitCount, b.lightCount, b.fogMode, b.alphaTest, b.flags);
    if (ka != kb)
        return ka < kb;
    return CompareUnitsGLES(a, b, NoLessGLES());
}

bool VertexStateLessGLES::operator()(const ffp::State& a, const ffp::State& b) const
{
    // Leaves out alphaTest and the combiners, so states that differ just there can share one
    // vertex shader.
    return std::make_tuple(a.lightType, a.texUnitCube, a.texUnitCount, a.lightCount, a.fogMode, a.flags) <
           std::make_tuple(b.lightType, b.texUnitCube, b.texUnitCount, b.lightCount, b.fogMode, b.flags);
}

bool FragmentStateLessGLES::operator()(const ffp::State& a, const ffp::State& b) const
{
    // Lights and flags reach the fragment shader only through v_color, so they are left out and
    // differently lit states can share one fragment shader.
    const auto ka = std::make_tuple(a.texUnitCube, a.texUnitCount, a.fogMode, a.alphaTest);
    const auto kb = std::make_tuple(b.texUnitCube, b.texUnitCount, b.fogMode, b.alphaTest);
    if (ka != kb)
        return ka < kb;
    return CompareUnitsGLES(a, b, NoLessGLES());
}

// ---------------------------------------------------------------------------
// Programs

FfpGpuProgramGLES::FfpGpuProgramGLES(uint32_t vertexShader, uint32_t fragmentShader)
    : m_VertexShader(vertexShader), m_FragmentShader(fragmentShader)
{
    ApiGLES& api = *gGL;
    m_Program = api.CreateGraphicsProgram(vertexShader, 0, 0, 0, fragmentShader);
    // Attribute bindings take effect at the next link, so this loop has to run before LinkProgram.
    // Rows outside the device's attribute range are skipped because GL rejects such indices.
    for (const VertexAttributeGLES& row : g_GLSLESAttributes)
        if (row.location >= 0 && row.location < gGraphicsCaps.gles.maxAttributes)
            api.fn.glBindAttribLocation(m_Program, static_cast<GLuint>(row.location), row.name);
    api.LinkProgram(m_Program);
    // A failed link leaves the handle at 0, with no parameters filled and no uniform cache
    // created. GetGLProgram then returns 0.
    if (!api.CheckProgram(m_Program))
    {
        m_Program = 0;
        return;
    }
    // glUniform1i writes to the current program, so this one must be bound before the samplers are
    // set.
    gles::UseGLSLProgram(*g_DeviceStateGLES, m_Program, false, 0);
    FillParamsBaseGLES(m_Program, m_Params, nullptr, false);
    for (int i = 0; i < 4; ++i)
    {
        char name[16];
        snprintf(name, sizeof(name), "u_sampler%d", i);
        const GLint location = api.fn.glGetUniformLocation(m_Program, name);
        // Sampler i reads texture unit i. The location is -1 when the shader has no such active
        // sampler, for example with fewer than four stages.
        if (location >= 0)
            api.fn.glUniform1i(location, i);
    }
    GfxDevice& device = GetRealGfxDevice();
    for (const GpuProgramParameters::ConstantBuffer& cb : m_Params.GetConstantBuffers())
        device.SetConstantBufferInfo(cb.m_Name.index, cb.m_Size);
    m_Params.MakeReady();
    // The cache is built from m_Params, so it has to come after reflection has filled them.
    m_UniformCache.Create(m_Params, -1, -1);
    api.DebugLabel(gl::kProgram, m_Program, "FFP emulation");
}

FfpGpuProgramGLES::~FfpGpuProgramGLES()
{
    // The API object may already be gone at shutdown, and a failed link has nothing to delete
    // here. The two shader objects are not released by this class.
    if (gGL != nullptr && m_Program != 0)
        gGL->DeleteProgram(m_Program);
    m_UniformCache.Destroy();
}

void FfpGpuProgramGLES::ApplyGpuProgramGLES(const BuiltinShaderParamValues& builtins, ConstantBuffersGLES& buffers)
{
    // Binding comes first because the uniform values applied below go to the current program.
    gles::UseGLSLProgram(*g_DeviceStateGLES, m_Program, false, 0);
    if (gGraphicsCaps.gles.hasUniformBuffer)
        buffers.ResetBinds();
    ApplyValuesBaseGLES(m_UniformCache, m_Params, &builtins, nullptr);
}

TextureCombinersGLES* TextureCombinersGLES::Create(int count, const Stage* stages, const Techne::TextureBinding* bindings)
{
    // Three attribute slots are reserved besides one per stage: with a limit of 8, four stages
    // pass and five return null. The test uses the requested count, before it is cut to four.
    if (count + 3 >= gGraphicsCaps.gles.maxAttributes || count < 0)
        return nullptr;
    TextureCombinersGLES* combiners = ORLIM_NEW(TextureCombinersGLES, kMemGfxDevice)();
    combiners->count = count > 4 ? 4 : count;
    combiners->bindings = bindings;
    // Stages are copied, so the caller's array may go away afterwards, whereas bindings is kept as
    // a bare pointer.
    for (int i = 0; i < combiners->count; ++i)
        combiners->stages[i] = stages[i];
    return combiners;
}

// Builds the key from the texture stages and the given modes. lightType and lightCount stay 0
// here, so a caller that wants lights has to set them on the returned key.
ffp::State gles::ComputeFFPState(const DeviceStateGLES& state, int fogMode, bool vertexColor, int alphaTest, uint8_t lightingFlags)
{
    ffp::State key;
    // Clears padding and unused combiner slots too, so keys for equal state are identical byte for
    // byte.
    std::memset(&key, 0, sizeof(key));
    const int units = state.textureUnitsInUse < 4 ? state.textureUnitsInUse : 4;
    // A negative count becomes 0 before the narrowing, which would otherwise turn -1 into 255.
    key.texUnitCount = static_cast<uint8_t>(units < 0 ? 0 : units);
    for (int i = 0; i < key.texUnitCount; ++i)
    {
        key.colorCombiners[i] = static_cast<uint32_t>(state.textures[i].combinerColorDesc);
        key.alphaCombiners[i] = static_cast<uint32_t>(state.textures[i].combinerAlphaDesc);
        // Dimension 4 is the cube case; the bit makes both builders switch to three-component
        // coordinates for that stage.
        if (state.textures[i].dimension == 4)
            key.texUnitCube |= static_cast<uint8_t>(1u << i);
    }
    key.fogMode = static_cast<int8_t>(fogMode);
    // "Always" passes every fragment: no test.
    key.alphaTest = static_cast<int8_t>(alphaTest == 8 ? 0 : alphaTest);
    key.flags = lightingFlags;
    // Without a colour stream, the vertex shader reads the _glesFFColor uniform in place of the
    // attribute.
    if (!vertexColor)
        key.flags |= ffp::kFlagNoVertexColor;
    return key;
}
