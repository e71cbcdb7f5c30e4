/*
 * Supplies small GLSL shaders for terrain as pairs of name and source text. SplatShader and
 * TexturedShader wrap shared program bodies in shader text under a given name, while the billboard
 * shader is one complete literal. The getters build their lists on the first call and keep them in
 * local statics, so the references they return stay valid; GetTerrainEngineShaderSources joins
 * them all into a new vector.
 */
#include "Tools/DataFolderWriter/TerrainShaders.h"

// These names serve both as list entries and inside the shader text, and two of them also as
// dependencies, so one constant keeps all uses equal.
const char* const kTerrainFirstPassShaderName = "Nature/Terrain/Standard";
const char* const kTerrainAddPassShaderName = "Hidden/TerrainEngine/Splatmap/Standard-AddPass";
const char* const kTerrainBaseMapShaderName = "Hidden/TerrainEngine/Splatmap/Standard-Base";
const char* const kTerrainGrassShaderName = "Hidden/TerrainEngine/Details/WavingDoublePass";

namespace
{
    // The layers weighted by the control map, each tiled by its scale-offset; no light.
    const char* const kSplatProgram =
        "varying vec2 v_UV;\n"
        "#ifdef VERTEX\n"
        "void main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; v_UV = gl_MultiTexCoord0.xy; }\n"
        "#endif\n"
        "#ifdef FRAGMENT\n"
        "uniform sampler2D _Control;\n"
        "uniform sampler2D _Splat0;\n"
        "uniform sampler2D _Splat1;\n"
        "uniform vec4 _Splat0_ST;\n"
        "uniform vec4 _Splat1_ST;\n"
        "void main() { vec4 w = texture2D(_Control, v_UV);\n"
        "  gl_FragColor = vec4((w.r * texture2D(_Splat0, v_UV * _Splat0_ST.xy + _Splat0_ST.zw) +\n"
        "                       w.g * texture2D(_Splat1, v_UV * _Splat1_ST.xy + _Splat1_ST.zw)).rgb, 1.0); }\n"
        "#endif\n";

    // The base map far away, where the layers are no longer drawn; the same for the details.
    const char* const kTexturedProgram =
        "varying vec2 v_UV;\n"
        "#ifdef VERTEX\n"
        "void main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; v_UV = gl_MultiTexCoord0.xy; }\n"
        "#endif\n"
        "#ifdef FRAGMENT\n"
        "uniform sampler2D _MainTex;\n"
        "void main() { gl_FragColor = vec4(texture2D(_MainTex, v_UV).rgb, 1.0); }\n"
        "#endif\n";

    // The first pass draws up to four layers; the add pass adds each further four over it.
    std::string SplatShader(const char* name, const char* passState, const std::string& dependencies)
    {
        // Starting from a std::string makes each + join text; two plain literals could not be
        // added. The GLSL lands inside a quoted string, so it must hold no double quotes, and it
        // needs its line breaks because #ifdef and #endif must stand on lines of their own.
        return std::string("Shader \"") + name + "\" { Properties { _MainTex (\"Base\", 2D) = \"white\" {} "
               "_Control (\"Control\", 2D) = \"red\" {} _Splat0 (\"Layer 0\", 2D) = \"white\" {} _Splat1 (\"Layer 1\", 2D) = \"white\" {} "
               "_Splat2 (\"Layer 2\", 2D) = \"white\" {} _Splat3 (\"Layer 3\", 2D) = \"white\" {} } "
               "SubShader { Tags { \"SplatCount\" = \"4\" } Pass { " + passState + "\nProgram \"vp\" { SubProgram \"opengl \" { \"!!GLSL\n" +
               kSplatProgram + "\" } }\n} } " + dependencies + "}";
    }

    // Has no pass state or dependencies to fill in, so shaders made here differ in nothing but
    // their name.
    std::string TexturedShader(const char* name)
    {
        return std::string("Shader \"") + name + "\" { Properties { _MainTex (\"Base\", 2D) = \"white\" {} } SubShader { Pass {\n"
               "Program \"vp\" { SubProgram \"opengl \" { \"!!GLSL\n" + kTexturedProgram + "\" } }\n} } }";
    }

    // The quads grow from the pivot along the imposter camera's axes; the texture height is
    // the sign of the second coordinate; texels the tree left clear are cut.
    const char* const kBillboardTreeShader =
        "Shader \"Hidden/TerrainEngine/BillboardTree\" { Properties { _MainTex (\"Imposters\", 2D) = \"white\" {} } SubShader { Pass { Cull Off\n"
        "Program \"vp\" { SubProgram \"opengl \" { \"!!GLSL\n"
        "varying vec2 v_UV;\n"
        "#ifdef VERTEX\n"
        "uniform vec4 _TreeBillboardCameraRight;\n"
        "uniform vec4 _TreeBillboardCameraUp;\n"
        "void main() {\n"
        "  vec3 p = gl_Vertex.xyz + _TreeBillboardCameraRight.xyz * gl_MultiTexCoord1.x + _TreeBillboardCameraUp.xyz * gl_MultiTexCoord1.y;\n"
        "  gl_Position = gl_ModelViewProjectionMatrix * vec4(p, 1.0);\n"
        "  v_UV = vec2(gl_MultiTexCoord0.x, gl_MultiTexCoord0.y > 0.0 ? 1.0 : 0.0); }\n"
        "#endif\n"
        "#ifdef FRAGMENT\n"
        "uniform sampler2D _MainTex;\n"
        "void main() { vec4 c = texture2D(_MainTex, v_UV); if (c.a < 0.5) discard; gl_FragColor = vec4(c.rgb, 1.0); }\n"
        "#endif\n"
        "\" } } } } }";
}

// The add pass and the base map are listed ahead of the first pass, which names both in its
// Dependency entries.
const std::vector<TerrainShaderSource>& GetTerrainSplatShaderSources()
{
    // Built once, on the first call. The add pass uses Blend One One to sum its layers onto the
    // colour already drawn, and ZWrite Off to leave the depth as it is; the first pass gets an
    // empty state and so keeps the defaults.
    static const std::vector<TerrainShaderSource> sources = {
        {kTerrainAddPassShaderName, SplatShader(kTerrainAddPassShaderName, "Blend One One ZWrite Off", "")},
        {kTerrainBaseMapShaderName, TexturedShader(kTerrainBaseMapShaderName)},
        {kTerrainFirstPassShaderName, SplatShader(kTerrainFirstPassShaderName, "",
                                                  std::string("Dependency \"AddPassShader\" = \"") + kTerrainAddPassShaderName +
                                                      "\" Dependency \"BaseMapShader\" = \"" + kTerrainBaseMapShaderName + "\" ")},
    };
    return sources;
}

const std::vector<TerrainShaderSource>& GetTerrainDetailShaderSources()
{
    // All three share the textured program, which writes an alpha of 1 and discards nothing, so
    // clear texels of a detail texture are drawn as well.
    static const std::vector<TerrainShaderSource> sources = {
        {"Hidden/TerrainEngine/Details/BillboardWavingDoublePass", TexturedShader("Hidden/TerrainEngine/Details/BillboardWavingDoublePass")},
        {"Hidden/TerrainEngine/Details/Vertexlit", TexturedShader("Hidden/TerrainEngine/Details/Vertexlit")},
        {kTerrainGrassShaderName, TexturedShader(kTerrainGrassShaderName)},
    };
    return sources;
}

const TerrainShaderSource& GetTerrainBillboardTreeShaderSource()
{
    // The shader literal spells out this name itself, so a change here has to be made there too.
    static const TerrainShaderSource source = {"Hidden/TerrainEngine/BillboardTree", kBillboardTreeShader};
    return source;
}

// Returns a copy, so a caller can add to the list or reorder it without touching the shared ones.
// It holds the three splat shaders, the three detail shaders and then the billboard one, seven in
// all.
std::vector<TerrainShaderSource> GetTerrainEngineShaderSources()
{
    std::vector<TerrainShaderSource> sources = GetTerrainSplatShaderSources();
    // Both calls return the same static vector, which is what makes the two iterators a valid
    // range.
    sources.insert(sources.end(), GetTerrainDetailShaderSources().begin(), GetTerrainDetailShaderSources().end());
    sources.push_back(GetTerrainBillboardTreeShaderSource());
    return sources;
}
