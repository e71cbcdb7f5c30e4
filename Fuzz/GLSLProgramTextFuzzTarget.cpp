/*
 * Cuts the input into an option byte, a fixed-function key and a program text, then checks both
 * text paths of the GL ES device. The text is split into five stages, and each is patched and
 * compared with its source; the key goes through the two source generators, whose results are
 * checked for a proper ending. The outcomes fold into one bool. The capabilities and the log
 * handler are shared by the process, so they are changed just around the generators. The seed
 * maker writes the same byte layout that the reader takes apart, so the two must change together.
 */
#include "Fuzz/GLSLProgramTextFuzzTarget.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/FixedFunctionGLES.h"
#include "Runtime/GfxDevice/opengles/GpuProgramsGLES.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
    // Indexed by two option bits, so it needs four entries; 100 stands twice to fill the last one.
    const int kShadingVersionsGLSLFuzz[4] = { 100, 300, 310, 100 };

    // Unknown combiner words are reported on the console: millions of lines in a run.
    bool QuietGLSLProgramTextConsole(LogType, const char*, va_list) { return false; }

    bool EndsWith(const std::string& text, const std::string& tail)
    {
        return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
    }

    // The patched stage: the precision line between the source's directives and its body.
    bool PatchedStageHolds(const std::string& stage, bool fragment, bool nonES2)
    {
        const char* line = gles::PrecisionLineGLES(stage, fragment, nonES2);
        const std::string patched = gles::InsertPrecisionGLES(stage, line);
        const size_t body = gles::FindDirectiveBodyGLES(stage);
        // A body offset past the end would make substr throw. An offset equal to the size is fine
        // and gives an empty tail.
        if (body > stage.size())
            return false;
        // The stage must survive as two untouched pieces: the directives up to the body at the
        // front, and the body at the end. New text may stand only between them.
        if (!EndsWith(patched, stage.substr(body)) || patched.compare(0, body, stage, 0, body) != 0)
            return false;
        // An empty precision line means the stage gets none, so there is nothing to look for.
        if (*line != '\0' && patched.find(line) == std::string::npos)
            return false;
        // Here the whole stage must remain as the tail, so whatever is added has to go in front of
        // it.
        const std::string versioned = gles::AddVersionLineGLES(stage);
        if (versioned.find("#version") == std::string::npos || !EndsWith(versioned, stage))
            return false;
        // The answer is dropped; the call just runs the attribute scan over arbitrary text.
        gles::UsesTooManyAttributesGLES(stage, 11);
        return true;
    }
}

bool FuzzGLSLProgramTextOnce(const uint8_t* bytes, size_t size)
{
    // Empty input counts as held, because the fuzzer aborts on false. The check also keeps size -
    // 1 from wrapping below.
    if (size < 1)
        return true;
    const uint8_t options = bytes[0];
    ffp::State key;
    // A short input fills just the front of the key, so the rest must already be zero.
    std::memset(&key, 0, sizeof(key));
    const size_t keyBytes = size - 1 < sizeof(key) ? size - 1 : sizeof(key);
    std::memcpy(&key, bytes + 1, keyBytes);
    // Text begins after the key bytes: with a 44-byte key, 50 bytes of input leave 5 of text, and
    // 45 or fewer leave none.
    const std::string text(reinterpret_cast<const char*>(bytes + 1 + keyBytes), size - 1 - keyBytes);

    std::string stages[5];
    gles::SplitProgramStagesGLES(text, stages);
    bool held = true;
    for (int i = 0; i < 5; ++i)
        held = PatchedStageHolds(stages[i], i == 1, (options & 1) != 0) && held;

    // The generated sources read the capabilities; the fuzz run sets them and puts them back.
    const GraphicsCapsGLES saved = gGraphicsCaps.gles;
    gGraphicsCaps.gles.useUniformBuffer = (options & 8) != 0;
    // The upper four bits give a level from 1 to 15; 15 wraps round to 1. Options 0x33 give 1 + 3
    // = 4.
    gGraphicsCaps.gles.featureLevel = 1 + (options >> 4) % 15;
    // For options 0x33, the shifted value 0x19 keeps its low bits 01, which picks version 300.
    const int version = kShadingVersionsGLSLFuzz[(options >> 1) & 3];
    const bool quiet = getenv("ORLIM_FUZZ_VERBOSE") == nullptr;
    if (quiet)
        SetLogEntryHandler(&QuietGLSLProgramTextConsole);
    const std::string vertex = ffp::gles::BuildVProgSource(key, version);
    const std::string fragment = ffp::gles::BuildFShaderSource(key, version);
    if (quiet)
        SetLogEntryHandler(nullptr);
    // No return may be put between the save and this line, or later inputs would run with this
    // input's capabilities.
    gGraphicsCaps.gles = saved;
    held = held && EndsWith(vertex, "}\n") && EndsWith(fragment, "}\n") && vertex.find("void main()") != std::string::npos;
    return held;
}

std::vector<std::vector<uint8_t> > MakeGLSLProgramTextSeeds()
{
    // The last two are the broken ones: one ends in a directive without a newline, the other opens
    // two blocks and closes one.
    const char* const kTexts[] = {
        "#version 330\n#ifdef VERTEX\nin vec4 _glesVertex;\nuniform mat4 glstate_matrix_mvp;\nvoid main() { gl_Position = glstate_matrix_mvp * _glesVertex; }\n"
        "#endif\n#ifdef FRAGMENT\nuniform vec4 _Color;\nout vec4 fragColor;\nvoid main() { fragColor = _Color; }\n#endif\n",
        "#ifdef VERTEX\nattribute vec4 _glesVertex;\nattribute vec4 _glesMultiTexCoord0;\nvarying vec2 uv;\nvoid main() { uv = _glesMultiTexCoord0.xy; gl_Position = _glesVertex; }\n"
        "#endif\n#ifdef FRAGMENT\n#extension GL_OES_standard_derivatives : enable\nprecision mediump float;\nvarying vec2 uv;\nuniform sampler2D _MainTex;\n"
        "void main() { gl_FragColor = texture2D(_MainTex, uv); }\n#endif\n",
        "#version 410\nuniform vec4 shared;\n#ifdef VERTEX\nin vec4 in_POSITION0;\nin vec4 in_TANGENT0;\nvoid main() { gl_Position = in_POSITION0 + in_TANGENT0; }\n#endif\n"
        "#ifdef HULL\nlayout(vertices = 3) out;\nvoid main() {}\n#endif\n#ifdef DOMAIN\nlayout(triangles) in;\nvoid main() {}\n#endif\n"
        "#ifdef GEOMETRY\nprecision highp float;\nprecision mediump float;\nlayout(triangles) in;\nvoid main() {}\n#endif\n"
        "#ifdef FRAGMENT\nout vec4 c;\nvoid main() { c = shared; }\n#endif\n",
        "#version 100\n#define A 1",
        "#ifdef VERTEX\n#ifdef FRAGMENT\n#endif\n",
    };
    std::vector<std::vector<uint8_t> > seeds;
    uint8_t options = 0;
    // Options step through 0x00, 0x33, 0x66, 0x99 and 0xCC, which pick versions 100, 300, 100, 100
    // and 310 and turn uniform blocks on for the last two.
    for (const char* text : kTexts)
    {
        ffp::State key;
        // The key is copied out as raw memory, so padding is cleared too and the seeds come out
        // the same each time.
        std::memset(&key, 0, sizeof(key));
        key.texUnitCount = static_cast<uint8_t>(options % 3);
        key.colorCombiners[0] = key.alphaCombiners[0] = (1u << 24) | (1u << 16) | (1u << 8);
        key.colorCombiners[1] = (1u << 24) | 0x8000u | (2u << 8) | 1u;
        key.lightCount = static_cast<uint8_t>(options);
        key.lightType = 0x210u;
        // Over the five seeds the fog mode runs 0, 3, 2, 1, 0 and the alpha test 0, 3, 6, 1, 4.
        key.fogMode = static_cast<int8_t>(options % 4);
        key.alphaTest = static_cast<int8_t>(options % 8);
        key.flags = static_cast<uint8_t>(options * 7);
        const size_t length = std::strlen(text);
        // The text goes in without its terminating zero, since the reader takes its length from
        // the input size.
        std::vector<uint8_t> seed(1 + sizeof(key) + length);
        seed[0] = options;
        std::memcpy(seed.data() + 1, &key, sizeof(key));
        std::memcpy(seed.data() + 1 + sizeof(key), text, length);
        seeds.push_back(seed);
        options = static_cast<uint8_t>(options + 0x33);
    }
    return seeds;
}
