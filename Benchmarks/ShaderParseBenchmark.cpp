// Cost of parsing one shader source of about 200 lines with 8 passes into its parse
// tree (PreParseShader: scanning, grammar, state scopes, tree), against the anchor
// of scanning the same text into tokens alone, the floor of any parse of it.
#include <cstdio>
#include <string>
#include "Benchmarks/BenchmarkSupport.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Shaders/ShaderParser/ParserShader.h"
#include "Runtime/Shaders/ShaderParser/ShaderErrors.h"
#include "Runtime/Shaders/ShaderParser/ShaderLexer.h"
#include "Runtime/Shaders/ShaderParser/ShaderParser.h"
#include "Runtime/Shaders/ShaderParser/ShaderParserContext.h"
#include "Runtime/Shaders/ShaderParser/ShaderGrammar.hpp"

namespace
{
    const int kParses = 2000;

    std::string MakePass(int index)
    {
        const std::string n = std::to_string(index);
        return "        Pass {\n"
               "            Name \"PASS" + n + "\"\n"
               "            Tags { \"LightMode\" = \"ForwardAdd\" }\n"
               "            Blend SrcAlpha OneMinusSrcAlpha\n"
               "            ZWrite Off\n"
               "            ZTest LEqual\n"
               "            Cull Back\n"
               "            Stencil { Ref [_Ref" + n + "] Comp Always Pass Replace }\n"
               "            Program \"vp\" {\n"
               "                SubProgram \"opengl \" {\n"
               "                    Keywords { \"DIRECTIONAL\" \"SHADOWS_SCREEN\" }\n"
               "                    Bind \"vertex\" Vertex\n"
               "                    Bind \"normal\" Normal\n"
               "                    Vector 0 [_Color]\n"
               "                    Matrix 4 [_Object2World]\n"
               "                    \"!!GLSL\n#ifdef VERTEX\nvoid main() { gl_Position = gl_Vertex; }\n#endif\n\"\n"
               "                }\n"
               "                SubProgram \"d3d11 \" { Vector 0 [_Color] \"d3d11 code\" }\n"
               "            }\n"
               "            Program \"fp\" {\n"
               "                SubProgram \"opengl \" { Vector 1 [_Tint] SetTexture 0 [_MainTex] 2D 0 \"!!GLSL fragment\" }\n"
               "            }\n"
               "        }\n";
    }

    std::string MakeShader()
    {
        std::string source = "Shader \"Benchmark/EightPasses\" {\n"
                             "    Properties {\n"
                             "        _Color (\"Color\", Color) = (1, 1, 1, 1)\n"
                             "        _MainTex (\"Base\", 2D) = \"white\" {}\n"
                             "        [HDR] _Tint (\"Tint\", Color) = (1, 0.5, 0.5, 1)\n"
                             "        _Cutoff (\"Cutoff\", Range (0, 1)) = 0.5\n"
                             "    }\n"
                             "    SubShader {\n"
                             "        Tags { \"Queue\" = \"Geometry\" \"RenderType\" = \"Opaque\" }\n"
                             "        LOD 200\n";
        for (int i = 0; i < 8; ++i)
            source += MakePass(i);
        source += "    }\n    Fallback \"Diffuse\"\n}\n";
        return source;
    }

    double TimeParses(const std::string& source)
    {
        BenchmarkClock::time_point start = BenchmarkClock::now();
        for (int i = 0; i < kParses; ++i)
        {
            ShaderErrors errors;
            Techne::ParserShader* shader = Techne::PreParseShader(source.data(), source.size(), 0, errors);
            if (shader == nullptr)
                return -1.0;
            ORLIM_DELETE(shader, kMemShader);
        }
        return NanosecondsPer(start, BenchmarkClock::now(), kParses) / 1000.0;
    }

    double TimeScans(const std::string& source, int* outTokens)
    {
        BenchmarkClock::time_point start = BenchmarkClock::now();
        for (int i = 0; i < kParses; ++i)
        {
            int tokens = 0;
            SetupLexer(source.data(), source.size());
            for (int t = yylex(); t != 0; t = yylex(), ++tokens)
            {
                if (t == IDENTIFIER || t == STRING || t == REFERENCE)
                    Techne::ReleaseParserString(yylval.sval);
            }
            TearDownLexer();
            *outTokens = tokens;
        }
        return NanosecondsPer(start, BenchmarkClock::now(), kParses) / 1000.0;
    }
}

int main()
{
    RuntimeInitialize();
    const std::string source = MakeShader();
    int lines = 0;
    for (char c : source)
        lines += c == '\n';

    int tokens = 0;
    TimeParses(source);
    const double parse = TimeParses(source);
    TimeScans(source, &tokens);
    const double anchor = TimeScans(source, &tokens);

    printf("shader source: %d lines, %zu bytes, 8 passes, %d tokens\n", lines, source.size(), tokens);
    if (parse < 0)
    {
        printf("the benchmark shader did not parse\n");
        return 1;
    }
    // The tree holds what the source gave: its name, four properties, one sub-shader of eight
    // passes and the fallback; the scan met every token.
    ShaderErrors errors;
    Techne::ParserShader* tree = Techne::PreParseShader(source.data(), source.size(), 0, errors);
    RequireWork(tree != nullptr && !errors.HasErrors() && tree->name == "Benchmark/EightPasses" && tree->properties.properties.size() == 4 &&
                    tree->subShaders.size() == 1 && tree->subShaders[0]->passes.size() == 8 && tree->fallback == "Diffuse",
                "the parse tree is not the source's shader of eight passes");
    if (tree != nullptr)
        ORLIM_DELETE(tree, kMemShader);
    RequireWork(tokens > lines, "the scan met %d tokens in %d lines", tokens, lines);
    printf("parse to tree (PreParseShader): %.1f us per parse\n", parse);
    printf("anchor, scanning the same text into tokens: %.1f us per scan\n", anchor);
    printf("ratio parse / anchor: %.2f\n", parse / anchor);
    RuntimeCleanup();
    return BenchmarkExitStatus();
}
