/*
 * Holds the compiled variants of a shader stage and picks the one that best fits a set of
 * keywords. Variants are added with their keyword sets in two parallel arrays, and
 * GetMatchingSubProgram scores the sets, compiles the winner on demand and remembers the answer. A
 * variant the device can't run is put on an unsupported list, which later searches skip. The cache
 * holds plain pointers to variants, so it must be emptied before any are removed.
 */
#include "Runtime/Shaders/ShaderImpl/ShaderProgram.h"

#include <climits>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/SubProgramDeletion.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderParser/ShaderParserContext.h"

namespace Techne
{
namespace
{
    // One unwanted keyword outweighs up to 15 matching ones.
    const int kUnwantedKeywordCost = 16;
    const int kShadowKeywords[] = {6, 7, 8};

    // A null array counts as empty, so callers can pass no exclusions.
    bool Contains(const ShaderKeywordSetArray* sets, const ShaderKeywordSet& keywords)
    {
        if (sets == nullptr)
            return false;
        for (const ShaderKeywordSet& set : *sets)
            if (set == keywords)
                return true;
        return false;
    }

    bool IsNullRenderer()
    {
        GfxDevice* device = GetUncheckedGfxDevice();
        return device != nullptr && device->GetRenderer() == kGfxRendererNull;
    }

    // With a device, the device does the freeing and can use the deleter registered below; without
    // one, the object is deleted here.
    void DestroyOnDevice(SubProgram* subProgram)
    {
        GfxDevice* device = GetUncheckedGfxDevice();
        if (device != nullptr)
            device->DestroySubProgram(subProgram);
        else
            ORLIM_DELETE(subProgram, kMemShader);
    }

    void DeleteSubProgramObject(SubProgram* subProgram)
    {
        ORLIM_DELETE(subProgram, kMemShader);
    }

    // The devices free the variants handed back to them through this.
    struct SubProgramDeleterRegistration
    {
        SubProgramDeleterRegistration() { SetSubProgramDeleter(&DeleteSubProgramObject); }
    } s_SubProgramDeleterRegistration;
}

// Takes the name of the shader parsed last, so it must be constructed before another parse
// replaces that name. The names set is kept as a pointer and must stay alive until compilation.
SubProgram::SubProgram(const std::string& source, PropertyNamesSet* names)
    : m_Params(nullptr)
    , m_GpuProgram(nullptr)
    , m_Source(source)
    , m_ShaderName(g_LastParsedShaderName)
    , m_PropertyNames(names)
{
}

SubProgram::~SubProgram()
{
    if (m_GpuProgram != nullptr)
        if (GfxDevice* device = GetUncheckedGfxDevice())
            device->DestroyGpuProgram(m_GpuProgram);
    ORLIM_DELETE(m_Params, kMemShader);
}

// Does nothing once a program exists. Without a device, or after a failed creation, the source is
// kept, so a later call tries again.
void SubProgram::EnsureCompiled()
{
    if (m_GpuProgram != nullptr)
        return;
    GfxDevice* device = GetUncheckedGfxDevice();
    if (device == nullptr)
        return;
    CreateGpuProgramOutput output;
    output.SetOutNames(m_PropertyNames);
    output.SetShaderName(&m_ShaderName);
    m_GpuProgram = device->CreateGpuProgram(m_Source, output);
    if (m_GpuProgram != nullptr)
        device->SetGpuProgramName(m_GpuProgram, m_ShaderName.c_str());
    if (output.GetParams() != nullptr)
    {
        // ReleaseParams hands over ownership, so the earlier parameters are freed first to avoid a
        // leak.
        ORLIM_DELETE(m_Params, kMemShader);
        m_Params = output.ReleaseParams();
    }
    if (output.GetChannelAssigns() != nullptr)
        m_Channels = *output.GetChannelAssigns();
    // Swapping with an empty string also gives up the buffer, which clear() need not do.
    if (m_GpuProgram != nullptr)
    {
        // The text is not needed again once the device holds the program.
        std::string().swap(m_Source);
        std::string().swap(m_ShaderName);
    }
}

// Returns an index into candidates, or -1 when the list is empty or all of it is excluded.
int FindBestMatchingShaderKeywordSet(const ShaderKeywordSet& wanted, const ShaderKeywordSetArray& candidates,
                                     const ShaderKeywordSetArray* excluded)
{
    if (candidates.empty())
        return -1;
    const int words = g_SharedPassContext != nullptr ? g_SharedPassContext->keywordWordCount : 1;
    if (words < 1)
    {
        for (size_t i = 0; i < candidates.size(); ++i)
            if (!Contains(excluded, candidates[i]))
                return int(i);
        return -1;
    }
    // Keeps the loop within the m_Bits array.
    const int wordCount = words < kShaderKeywordWords ? words : int(kShaderKeywordWords);
    int best = -1;
    // Lets a candidate with a negative score win when nothing better exists.
    int bestScore = INT_MIN;
    for (size_t i = 0; i < candidates.size(); ++i)
    {
        const ShaderKeywordSet& c = candidates[i];
        // Missing keywords cost nothing, extra ones cost 16 each. With A and B wanted, {A} scores
        // 1, the empty set 0, and {A, B, C} scores 2 - 16 = -14, so {A} wins.
        int score = 0;
        for (int w = 0; w < wordCount; ++w)
            score += __builtin_popcountll(c.m_Bits[w] & wanted.m_Bits[w]) -
                     kUnwantedKeywordCost * __builtin_popcountll(c.m_Bits[w] & ~wanted.m_Bits[w]);
        // The strict comparison keeps the earliest candidate on a tie.
        if (score > bestScore && !Contains(excluded, c))
        {
            best = int(i);
            bestScore = score;
        }
    }
    return best;
}

Program::Program(int reserveCount, int stage)
    : ThreadSharedObject(kMemShader)
    , m_SubPrograms(kMemShader)
    , m_KeywordSets(kMemShader)
    , m_GpuProgramID(-1)
    , m_Stage(stage)
    , m_UnsupportedVariants(kMemShader)
    , m_HasSubPrograms(false)
    , m_SupportsShadows(false)
{
    m_SubPrograms.reserve(size_t(reserveCount > 0 ? reserveCount : 0));
    m_KeywordSets.reserve(size_t(reserveCount > 0 ? reserveCount : 0));
}

Program::~Program()
{
    for (SubProgram* subProgram : m_SubPrograms)
        DestroyOnDevice(subProgram);
}

void Program::AddUnique(ShaderKeywordSetArray& array, const ShaderKeywordSet& keywords)
{
    if (!Contains(&array, keywords))
        array.push_back(keywords);
}

// Takes ownership: an unsupported variant is deleted here, so the caller must not use the pointer
// afterwards. One not yet compiled is kept, and its support is checked when it is first matched.
void Program::AddSubProgram(SubProgram* subProgram)
{
    m_HasSubPrograms = true;
    GpuProgram* gpuProgram = subProgram->GetGpuProgram();
    if (gpuProgram == nullptr || gpuProgram->IsSupported() || IsNullRenderer())
    {
        m_SubPrograms.push_back(subProgram);
        m_KeywordSets.push_back(subProgram->GetKeywords());
        return;
    }
    m_UnsupportedVariants.push_back(subProgram->GetKeywords());
    ORLIM_DELETE(subProgram, kMemShader);
}

// Reflects the variants held at this moment, so it has to run again after they change.
void Program::ComputeSupportsShadows()
{
    m_SupportsShadows = false;
    for (const ShaderKeywordSet& set : m_KeywordSets)
        for (int keyword : kShadowKeywords)
            m_SupportsShadows = m_SupportsShadows || set.IsEnabled(keyword);
}

void Program::MarkVariantAsUnsupported(const ShaderKeywordSet& keywords)
{
    AddUnique(m_UnsupportedVariants, keywords);
    // A remembered choice of that variant would survive the retry and then point at a
    // variant that is about to be removed.
    m_MatchCache.clear();
}

void Program::RemoveVariants(const ShaderKeywordSetArray& variants)
{
    // The cache may point at variants destroyed below.
    m_MatchCache.clear();
    for (const ShaderKeywordSet& variant : variants)
    {
        for (size_t i = 0; i < m_SubPrograms.size();)
        {
            if (m_KeywordSets[i] != variant)
            {
                ++i;
                continue;
            }
            DestroyOnDevice(m_SubPrograms[i]);
            // The last element moves into slot i, so i stays put and that slot is tested next.
            // Both arrays get the same swap, which keeps each variant beside its keywords.
            m_SubPrograms.erase_swap_back(m_SubPrograms.begin() + i);
            m_KeywordSets.erase_swap_back(m_KeywordSets.begin() + i);
        }
    }
}

// Neither compiles nor touches the cache, so the result may have no program yet.
SubProgram* Program::FindBestMatchingSubProgram(const ShaderKeywordSet& wanted) const
{
    const int index = FindBestMatchingShaderKeywordSet(wanted, m_KeywordSets, &m_UnsupportedVariants);
    return index >= 0 ? m_SubPrograms[index] : nullptr;
}

SubProgram* Program::GetMatchingSubProgram(const ShaderKeywordSet& wanted, ShaderKeywordSet& outMatched, ShaderSnippetResult& outResult)
{
    outResult = kSnippetOK;
    outMatched = wanted;
    if (m_GpuProgramID == -1 && m_SubPrograms.empty())
        return nullptr;
    MatchCache::const_iterator cached = m_MatchCache.find(wanted);
    if (cached != m_MatchCache.end())
    {
        // A cached null means that an earlier search found nothing; outMatched then stays equal to
        // wanted.
        if (cached->second != nullptr)
            outMatched = cached->second->GetKeywords();
        return cached->second;
    }
    const int index = FindBestMatchingShaderKeywordSet(wanted, m_KeywordSets, &m_UnsupportedVariants);
    SubProgram* subProgram = index >= 0 ? m_SubPrograms[index] : nullptr;
    if (subProgram != nullptr)
    {
        outMatched = m_KeywordSets[index];
        subProgram->EnsureCompiled();
        const GpuProgram* gpuProgram = subProgram->GetGpuProgram();
        if ((gpuProgram == nullptr || !gpuProgram->IsSupported()) && !IsNullRenderer())
        {
            // This outcome is not cached, so the next call searches again with the failed variant
            // excluded. The variant is still returned, so callers must check outResult and not
            // just the pointer.
            AddUnique(m_UnsupportedVariants, wanted);
            AddUnique(m_UnsupportedVariants, outMatched);
            outResult = kSnippetUnsupported;
            m_HasSubPrograms = true;
            return subProgram;
        }
    }
    m_MatchCache[wanted] = subProgram;
    return subProgram;
}
}
