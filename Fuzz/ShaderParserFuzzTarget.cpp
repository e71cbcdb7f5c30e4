/*
 * Parses one shader text per call, for a renderer kind picked by the first input byte, and writes
 * seed files in that same byte-plus-text form. The process-wide start-up happens on the first call
 * only, while the name, keyword and tag registries are set up again before each parse. The parsed
 * tree is thrown away, so a run passes as long as parsing and freeing it do not crash. Syntax
 * errors are collected in a local object and not looked at.
 */
#include "Fuzz/ShaderParserFuzzTarget.h"

#include <cstdio>
#include <iterator>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderImpl/ShaderTags.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderParser/ParserShader.h"
#include "Runtime/Shaders/ShaderParser/ShaderErrors.h"
#include "Runtime/Shaders/ShaderParser/ShaderParser.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

namespace
{
    // The legacy OpenGL device, Direct3D 11, the null device and the GL ES and GL core kinds.
    const int kRendererKinds[] = {0, 2, 4, 8, 11, 17};

    // The position in this array counts: it gives both the file name and the selector byte. The
    // text at index 1 becomes "seed-1" and is parsed for kRendererKinds[1], which is 2, so
    // reordering the texts changes the renderer each is tried with.
    const char* const kSeeds[] = {
        R"SHADER(Shader "Seed/Full" {
Properties {
    _Color ("Color", Color) = (1, 0.5, 0.25, 1)
    [HDR] [Toggle] _Emit ("Emission", Color) = (1, 1, 1)
    _Scale ("Scale", Float) = 2.5
    _Shininess ("Shininess", Range (0.01, 1)) = 0.078125
    [NoScaleOffset] _MainTex ("Base", 2D) = "white" { TexGen SphereMap }
    _Cube ("Cube", Cube) = "" {}
}
Category {
    Tags { "Queue" = "Transparent" RenderType = Opaque }
    SubShader {
        LOD 200
        Pass {
            Name "ForwardBase"
            Blend SrcAlpha OneMinusSrcAlpha, One Zero
            Cull [_Cull] ZTest [_ZTest] ColorMask RGB Offset -1, [_Units]
            Material { Diffuse [_Color] Shininess 0.5 }
            Fog { Mode Exp2 Density 0.1 Range 1, 100 Color (0.5, 0.5, 0.5, 1) }
            Stencil { Ref 2 Comp Equal PassFront Replace ZFailBack IncrWrap }
            AlphaTest Greater 0.5 ColorMaterial AmbientAndDiffuse BlendOp Max, RevSub
            BindChannels { Bind "vertex", vertex Bind "texcoord", texcoord0 }
            SetTexture [_MainTex] { constantColor (1, 1, 1, 0.5) combine texture * previous Double, texture }
            SetTexture [_Detail] { combine previous lerp (texture) constant, one - texture alpha Quad }
        }
        GrabPass { Name "grab" "_Grabbed" }
        UsePass "Other/PASS"
    }
}
Fallback "Diffuse"
Dependency "Base" = "Seed/Base"
}
)SHADER",
        R"SHADER(Shader "Seed/Programs" { SubShader { Pass {
Program "vp" {
  SubProgram "opengl glcore gles " {
    Keywords { "FOG_EXP2" "MY_VARIANT" }
    Bind "vertex" Vertex
    Vector 0 [_Color] VectorInt 16 [_Ints] 2 Matrix 8 [_Matrix] 3
    ConstBuffer "PerDraw" 64 Vector 0 [_InBuffer] BindCB "PerDraw" 1 SetBuffer 2 [_Data]
    SetTexture 0 [_MainTex] 2D 1
    "!!GLSL void main() {}"
  }
  SubProgram "d3d11 " { Vector 1 [_Skipped] "d3d" }
}
Program "fp" { SubProgram { "code" } }
} } Fallback Off }
)SHADER",
        "/* nested /* comment */ */\n#line 40\n#warning careful\nShader \"Seed/Small\" { SubShader { Pass { ZWrite Off } } }\n",
    };
}

void FuzzShaderParserOnce(const uint8_t* bytes, size_t size)
{
    static bool started = false;
    if (!started)
    {
        started = true;
        RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
        SetLogEntryHandler([](LogType, const char*, va_list) { return false; });
    }
    // The selector byte must exist before it is read below. One byte alone is enough and parses an
    // empty source of length 0.
    if (size < 1)
        return;
    // The old property names are dropped before the new ones are made, and all of this comes
    // before the parse, which fills these registries.
    Techne::CommonPropertyNames::StaticCleanup(nullptr);
    Techne::CommonPropertyNames::StaticInitialize(nullptr);
    keywords::Initialize();
    shadertag::Initialize();

    // The modulo makes any byte a valid index: with six kinds, byte 8 gives index 2, kind 4.
    const int renderer = kRendererKinds[bytes[0] % std::size(kRendererKinds)];
    ShaderErrors errors;
    // The text has no terminating zero, since it points straight into the input, so its length
    // goes along with it.
    Techne::ParserShader* shader = Techne::PreParseShader(reinterpret_cast<const char*>(bytes + 1), size - 1, renderer, errors);
    ORLIM_DELETE(shader, kMemShader);
}

bool WriteShaderParserSeeds(const std::string& folder)
{
    for (size_t i = 0; i < std::size(kSeeds); ++i)
    {
        const std::string path = folder + "/seed-" + std::to_string(i);
        FILE* file = fopen(path.c_str(), "wb");
        if (file == nullptr)
            return false;
        const char selector = static_cast<char>(i);
        bool written = fwrite(&selector, 1, 1, file) == 1;
        // The call stands left of && so that it runs whatever came before; the same order below
        // makes sure the file is closed even after a failed write. fputs leaves out the
        // terminating zero, so the file ends with the last character of the source.
        written = fputs(kSeeds[i], file) >= 0 && written;
        written = fclose(file) == 0 && written;
        if (!written)
            return false;
    }
    return true;
}
