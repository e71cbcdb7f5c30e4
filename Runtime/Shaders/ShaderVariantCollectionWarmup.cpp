// Shader warm-up: every wanted program variant is created and compiled by drawing one
// zero-sized primitive with it, at a moment the game chooses instead of mid-frame.
#include "Runtime/Shaders/ShaderVariantCollection.h"

#include <cstring>
#include <set>
#include <vector>
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/GfxDevice/DeviceMatricesState.h"
#include "Runtime/GfxDevice/GfxBuffers.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceUtilities.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Input/TimeSinceStartup.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderImpl/IntShader.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderImpl/ShaderProgram.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
    // Position, normal, colour, two texture coordinates and tangent: every channel a
    // warm-up pass may read, 60 bytes a vertex.
    const uint32_t kWarmupChannelMask = 0x9F;
    // Must match the layout behind the mask: 12 bytes of position, 12 of normal, 4 of colour, 2 x
    // 8 of texture coordinates and 16 of tangent make 60. A change to the mask needs a change
    // here.
    const uint32_t kWarmupVertexSize = 60;
    const uint32_t kWarmupVertexCount = 3;

    // Looked up on first use and then kept for every later warm-up, whichever entry point started
    // it.
    MeshVertexFormat* gWarmupShaderVertexFormat = nullptr;

    // The format is shared, but the declaration depends on the channels a pass reads, so it is
    // asked for on each draw. Null when no format could be had.
    VertexDeclaration* GetWarmupDeclaration(const ChannelAssigns& channels)
    {
        if (gWarmupShaderVertexFormat == nullptr)
            gWarmupShaderVertexFormat = GetMeshVertexFormatManager().GetDefault(kWarmupChannelMask);
        return gWarmupShaderVertexFormat != nullptr ? gWarmupShaderVertexFormat->GetVertexDeclaration(channels.GetSourceMap(), nullptr)
                                                    : nullptr;
    }

    // Lets a pass be applied without a material. The parsed shader is dereferenced unchecked, so
    // callers must have skipped shaders that have none.
    Techne::PropertySheet* DefaultSheet(Shader& shader)
    {
        return shader.GetParsedShader()->m_DefaultProperties;
    }

    // The keywords are read from the shared pass context, so they must be set there before this is
    // called, and the chunk must already be filled. When applying the pass yields no channels
    // there is nothing to draw with, and the pass is skipped.
    void ApplyAndDraw(Shader& shader, Techne::Pass& pass, DynamicVBO& vbo)
    {
        const ChannelAssigns* channels = pass.ApplyPass(0, DefaultSheet(shader), *Techne::g_SharedPassContext, &shader);
        if (channels != nullptr)
            vbo.DrawChunk(*channels, GetWarmupDeclaration(*channels));
    }

    void ShaderWarmupFuncImpl(Shader& shader, int, Techne::Pass& pass, const ShaderKeywordSet& keywords, DynamicVBO& vbo, void*)
    {
        // Overwrites the shared keywords and leaves them so; WarmupShaders puts the old set back
        // once, after the last variant.
        Techne::g_SharedPassContext->keywords = keywords;
        ApplyAndDraw(shader, pass, vbo);
    }

    // Begins a frame when none is open, prepares the zeroed chunk every warm-up draw
    // draws, and loads a full-screen projection around the work. False when the work
    // did not run: the device cannot render, is the null device, or refused the chunk.
    template<class Work> bool RunInWarmupBracket(Work work)
    {
        GfxDevice& device = GetGfxDevice();
        bool begunHere = false;
        if (!BeginFrameIfNoneIsOpen(device, begunHere))
            return false;
        bool ran = false;
        if (device.GetRenderer() != kGfxRendererNull)
        {
            DynamicVBO& vbo = device.GetDynamicVBO();
            void* vertices = nullptr;
            void* indices = nullptr;
            if (vbo.GetChunk(kWarmupVertexSize, kWarmupVertexCount, 0, kPrimitiveTriangleStrip, &vertices, &indices))
            {
                // All three vertices land on the same point, so the triangle covers no pixels. The
                // 180 bytes are cleared because every channel a pass reads comes from them.
                std::memset(vertices, 0, kWarmupVertexSize * kWarmupVertexCount);
                vbo.ReleaseChunk(kWarmupVertexCount, 0);
                // Must be constructed before the projection is loaded and live until the work is
                // done, as it holds the matrices that were current before.
                DeviceMVPMatricesState saved(device);
                LoadFullScreenOrthoMatrix(-1.0f, 100.0f, true, device);
                work(vbo);
                ran = true;
            }
        }
        // A frame that was already open belongs to the caller and stays open.
        if (begunHere)
            device.EndFrame();
        return ran;
    }

    bool IsOrdinaryPass(const Techne::Pass& pass)
    {
        return pass.m_Type == Techne::Pass::kPassNormal;
    }
}

void ShaderVariantCollection::WarmupShaders()
{
    if (m_WarmedUp)
        return;
    // Set ahead of the empty check, so a collection without shaders counts as warmed too.
    m_WarmedUp = true;
    if (m_Shaders.empty())
        return;
    RunInWarmupBracket([this](DynamicVBO& vbo) {
        const ShaderKeywordSet saved = Techne::g_SharedPassContext->keywords;
        WarmupShadersImpl(&ShaderWarmupFuncImpl, vbo, nullptr);
        Techne::g_SharedPassContext->keywords = saved;
    });
}

void ShaderVariantCollection::WarmupShadersImpl(ShaderWarmupFunc* func, DynamicVBO& vbo, void* userData)
{
    for (ShaderMap::const_iterator entry = m_Shaders.begin(); entry != m_Shaders.end(); ++entry)
    {
        // An ID of 0 is an empty reference, skipped before the pointer is resolved. The check
        // below covers an ID whose shader cannot be found or was not parsed.
        if (entry->first.GetInstanceID() == 0)
            continue;
        Shader* shader = entry->first;
        if (shader == nullptr || shader->GetParsedShader() == nullptr)
            continue;
        const Techne::IntShader& parsed = *shader->GetParsedShader();
        for (const VariantInfo& variant : entry->second.variants)
        {
            // The unsigned cast lets one comparison reject both ends: -1 becomes a huge number and
            // fails just as 12 does.
            if (static_cast<unsigned>(variant.passType) >= static_cast<unsigned>(kPassTypeCount))
                continue;
            const int maximumLOD = Shader::GetGlobalMaximumShaderLOD();
            bool found = false;
            // Sub-shaders are tried in order until one within the limit has a pass of the wanted
            // type. With a limit of 300, one of LOD 600 is passed over while one of exactly 300
            // still counts.
            for (int s = 0; s < int(parsed.m_SubShaders.size()) && !found; ++s)
            {
                const Techne::SubShader& subShader = *parsed.m_SubShaders[s];
                if (subShader.m_LOD > maximumLOD)
                    continue;
                for (Techne::Pass* pass : subShader.m_Passes)
                {
                    if (pass->m_State.m_LightMode != variant.passType)
                        continue;
                    // The first pass of the type decides, even when it cannot be warmed.
                    found = true;
                    if (IsOrdinaryPass(*pass))
                        func(*shader, s, *pass, variant.keywords, vbo, userData);
                    break;
                }
            }
        }
    }
}

void ShaderVariantCollection::WarmupAllShaders()
{
    const double start = GetTimeSinceStartup();
    int shaderCount = 0;
    int combinations = 0;
    const bool ran = RunInWarmupBracket([&](DynamicVBO& vbo) {
        std::vector<Object*> shaders;
        Object::FindObjectsOfType(ClassID(Shader), &shaders);
        std::set<const Techne::Pass*> seenPasses;
        std::set<const Techne::Program*> seenPrograms;
        Techne::ShaderPassContext& context = *Techne::g_SharedPassContext;
        for (Object* object : shaders)
        {
            Shader& shader = *static_cast<Shader*>(object);
            if (shader.GetParsedShader() == nullptr)
                continue;
            ++shaderCount;
            // Saved per shader, because the sub-program loop below replaces the shared keywords on
            // every turn.
            const ShaderKeywordSet saved = context.keywords;
            for (Techne::SubShader* subShader : shader.GetParsedShader()->m_SubShaders)
                for (Techne::Pass* pass : subShader->m_Passes)
                {
                    // A pass shared by several shaders is warmed once.
                    if (!IsOrdinaryPass(*pass) || !seenPasses.insert(pass).second)
                        continue;
                    const Techne::Program* vertex = pass->m_State.m_Programs[kShaderVertex];
                    const Techne::Program* fragment = pass->m_State.m_Programs[kShaderFragment];
                    if (vertex == nullptr && fragment == nullptr)
                    {
                        // Without a program there are no variants to go through, so one draw with
                        // the current keywords is enough.
                        ApplyAndDraw(shader, *pass, vbo);
                        ++combinations;
                        continue;
                    }
                    const Techne::Program* program = fragment;
                    // One program stands for the pass: the one with more sub-programs, and the
                    // fragment program on a tie. With 6 vertex and 2 fragment sub-programs the
                    // vertex program's six keyword sets are drawn; with 3 and 3, the fragment
                    // program's.
                    if (fragment == nullptr || (vertex != nullptr && vertex->GetSubProgramCount() > fragment->GetSubProgramCount()))
                        program = vertex;
                    // Different passes can share a program; its keyword sets are drawn only for
                    // the first pass that chose it.
                    if (!seenPrograms.insert(program).second)
                        continue;
                    for (int i = 0; i < program->GetSubProgramCount(); ++i)
                    {
                        // Setting the keywords a sub-program is listed under makes the next
                        // ApplyPass ask for that variant. A program with 8 sub-programs adds 8 to
                        // the combinations.
                        context.keywords = program->GetSubProgram(i)->GetKeywords();
                        ApplyAndDraw(shader, *pass, vbo);
                        ++combinations;
                    }
                }
            context.keywords = saved;
        }
    });
    if (ran)
        printf_console("Shader warmup: %i shaders %i combinations %.3fs\n", shaderCount, combinations, GetTimeSinceStartup() - start);
}
