/*
 * Turns parsed sub-shaders into a shader this device can draw with. ResolveFallback appends copies
 * of the fallback's sub-shaders, LinkShader drops what the device cannot run and gathers channels
 * and state-block properties, and PostLoad then picks the active sub-shader and one for each
 * render path. The order matters: LinkShader handles only sub-shaders already in the list, and
 * PostLoad stores indices that a later removal would shift. Copied sub-shaders share their Pass
 * objects through reference counts. Tags are compared by integer id, with -1 for an absent tag.
 */
#include "Runtime/Shaders/ShaderImpl/IntShader.h"

#include <cstdlib>
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderParser/ParserShader.h"
#include "Runtime/Shaders/ShaderParser/ShaderParserContext.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace Techne
{
namespace
{
    // These must equal the ids the tag table gives its predefined values, because tags are
    // compared by id and not by text.
    const int kTrueTagValue = 6;
    const int kShadowCasterTagValue = 1;
    const int kShadowCollectorTagValue = 2;
    const int kVertexTagValue = 3;
    const int kVertexLMTagValue = 4;
    const int kVertexLMRGBMTagValue = 5;

    struct QueueName { const char* name; int queue; };
    // Names are upper case because ParseQueueAndOffset upper-cases its input before comparing.
    const QueueName kQueueNames[] = {
        {"BACKGROUND", 1000}, {"GEOMETRY", 2000}, {"ALPHATEST", 2450}, {"TRANSPARENT", 3000}, {"OVERLAY", 4000},
    };

    int TagValue(const ShaderTagMap& tags, int key)
    {
        ShaderTagMap::const_iterator it = tags.find(key);
        return it != tags.end() ? it->second : -1;
    }

    // Leaves queue untouched when it returns false, so callers set their default first. An absent
    // tag is silent; a tag with an unknown name logs an error.
    bool ParseQueueTag(const ShaderTagMap& tags, int& queue)
    {
        const int value = TagValue(tags, shadertag::kQueue);
        if (value < 0)
            return false;
        const char* text = shadertag::GetShaderTagName(value);
        if (text != nullptr && ParseQueueAndOffset(text, queue))
            return true;
        ErrorString(std::string("Undefined Queue: '") + (text != nullptr ? text : "") + "'");
        return false;
    }
}

// Accepts a queue name in any case, alone or followed by a signed number: "Geometry" gives 2000,
// "Geometry+10" gives 2010 and "Transparent-1" gives 2999. A name followed by something that is
// not a number, as in "GeometryX", fails and leaves outQueue unchanged.
bool ParseQueueAndOffset(const char* text, int& outQueue)
{
    std::string upper(text);
    for (char& c : upper)
        c = ToUpper(c);
    for (const QueueName& entry : kQueueNames)
    {
        const size_t length = strlen(entry.name);
        if (upper.compare(0, length, entry.name) != 0)
            continue;
        if (upper.size() == length)
        {
            outQueue = entry.queue;
            return true;
        }
        // Upper-casing keeps the length, so the offset can be read from the original text at the
        // same position.
        const char* after = text + length;
        char* end = nullptr;
        const long offset = strtol(after, &end, 10);
        // strtol leaves end at its start when it finds no digits, which tells a missing number
        // from an offset of 0.
        if (end != after)
        {
            outQueue = entry.queue + int(offset);
            return true;
        }
    }
    return false;
}

SubShader::SubShader()
    : m_Passes(kMemShader)
{
}

// Shares the passes instead of cloning them, so changes made to a pass through one sub-shader show
// in the other. The valid count restarts at the full pass count and the queue at -1, as support
// testing and PostLoad work them out again for the new owner.
SubShader::SubShader(const SubShader& other)
    : m_Passes(other.m_Passes)
    , m_ValidPassCount(int(other.m_Passes.size()))
    , m_Tags(other.m_Tags)
    , m_LOD(other.m_LOD)
    , m_CastsShadows(other.m_CastsShadows)
    , m_ShadowCasterPass(other.m_ShadowCasterPass)
    , m_RenderQueue(-1)
{
    // The destructor releases each pass, so every copied pointer needs a reference of its own.
    for (Pass* pass : m_Passes)
        pass->Retain();
}

SubShader::~SubShader()
{
    for (Pass* pass : m_Passes)
        pass->Release();
}

// The caller owns the result and must free it with ORLIM_DELETE under kMemShader, as the IntShader
// destructor does.
SubShader* SubShader::CreateFromSubShader(const SubShader& other)
{
    return ORLIM_NEW(SubShader, kMemShader)(other);
}

// Takes over the caller's reference without retaining; InsertDefaultPass, by contrast, adds its
// own and leaves the caller's alone.
void SubShader::AddPass(Pass* pass)
{
    m_Passes.push_back(pass);
    ++m_ValidPassCount;
}

// Appends every pass of that name, each with an extra reference the caller must release or hand
// on, for example to AddPass.
void SubShader::FindNamedPasses(const std::string& name, dynamic_array<Pass*>& outPasses) const
{
    for (Pass* pass : m_Passes)
        if (pass->m_Name == name)
        {
            pass->Retain();
            outPasses.push_back(pass);
        }
}

void SubShader::CollectChannels(const PropertySheet* sheet)
{
    for (Pass* pass : m_Passes)
        pass->CollectPassChannels(sheet);
}

void SubShader::InsertDefaultPass(Pass* pass)
{
    pass->Retain();
    m_Passes.insert(m_Passes.begin(), pass);
    ++m_ValidPassCount;
}

// Later passes move down by one, so a loop that removes at i must not advance i. The index is not
// checked.
void SubShader::RemovePass(int index)
{
    m_Passes[index]->Release();
    m_Passes.erase(m_Passes.begin() + index);
    --m_ValidPassCount;
}

// Removes passes the device cannot run and returns whether the sub-shader is still usable. It
// changes the sub-shader even when it returns false. shadowPassSeen carries over from one
// sub-shader to the next, so the result depends on the order in which they are tested.
bool SubShader::IsSubShaderSupported(const PropertySheet* sheet, bool& shadowPassSeen)
{
    bool removedWithWarning = false;
    int removedPaths = 0;
    for (int i = 0; i < int(m_Passes.size());)
    {
        Pass* pass = m_Passes[i];
        pass->SetupPassOptions();
        const int lightModeValue = TagValue(pass->m_Tags, shadertag::kLightMode);
        const bool shadowPass = lightModeValue == kShadowCasterTagValue || lightModeValue == kShadowCollectorTagValue;
        if (pass->IsPassSupported(sheet))
        {
            shadowPassSeen = shadowPassSeen || shadowPass;
            ++i;
            continue;
        }
        if (shadowPass)
        {
            if (shadowPassSeen)
                return false;
            // Kept past the drawn passes: a later sub-shader's caster serves instead.
            --m_ValidPassCount;
            shadowPassSeen = true;
            ++i;
            continue;
        }
        // Dropped silently, and without condemning the other passes of its render path.
        if (lightModeValue == kVertexLMRGBMTagValue)
        {
            RemovePass(i);
            continue;
        }
        if (lightModeValue >= 0 && lightModeValue != kVertexTagValue && lightModeValue != kVertexLMTagValue)
        {
            // Losing one pass spoils its whole render path, so the path is noted here and its
            // other passes go after the loop, including those already accepted. The table is
            // indexed by m_LightMode, which is numbered differently from the tag ids above.
            removedPaths |= 1 << kPassLightModeToRenderPath[pass->m_State.m_LightMode];
            RemovePass(i);
            continue;
        }
        // Only passes with no LightMode tag, or with the Vertex or VertexLM values, get here. With
        // fixed function the whole sub-shader is refused; without it just the pass goes, and the
        // check at the end decides.
        if (DeviceHasFixedFunction())
            return false;
        printf_console("WARNING: Shader ");
        printf_console("Unsupported: '%s' - Pass '%s' removed.\n", g_LastParsedShaderName.c_str(), pass->m_Name.c_str());
        RemovePass(i);
        removedWithWarning = true;
    }
    if (removedPaths != 0)
        for (int i = 0; i < int(m_Passes.size());)
        {
            if (removedPaths & (1 << kPassLightModeToRenderPath[m_Passes[i]->m_State.m_LightMode]))
                RemovePass(i);
            else
                ++i;
        }
    if (m_Passes.empty())
    {
        printf_console("WARNING: Shader ");
        printf_console("Unsupported: '%s' - All passes removed\n", g_LastParsedShaderName.c_str());
        return false;
    }
    if (!removedWithWarning)
        return true;
    // After such a removal the sub-shader survives only if nothing but shadow passes remain. An
    // unsupported untagged pass beside a working caster leaves a shadow-only sub-shader, while a
    // second, working untagged pass causes rejection.
    for (Pass* pass : m_Passes)
    {
        const int value = TagValue(pass->m_Tags, shadertag::kLightMode);
        if (value != kShadowCasterTagValue && value != kShadowCollectorTagValue)
        {
            printf_console("WARNING: Shader ");
            printf_console("Unsupported: '%s' - Has unsupported passes\n", g_LastParsedShaderName.c_str());
            return false;
        }
    }
    m_OnlyShadowPassesLeft = true;
    return true;
}

void SubShader::PostLoad()
{
    m_RenderPathMask = 0;
    m_HasLightingPasses = false;
    m_ForwardAddShadows = false;
    bool alwaysPass = false;
    for (Pass* pass : m_Passes)
    {
        const int mode = pass->m_State.m_LightMode;
        if ((mode >= 1 && mode <= 7) || mode == 10)
            m_RenderPathMask |= 1 << kPassLightModeToRenderPath[mode];
        // 0xD selects render paths 0, 2 and 3; path 1 does not count as lighting.
        m_HasLightingPasses = m_HasLightingPasses || (m_RenderPathMask & 0xD) != 0;
        if (mode == 0)
            alwaysPass = true;
        if (mode == 5)
        {
            m_HasForwardAddPass = true;
            m_ForwardAddShadows = m_ForwardAddShadows || pass->m_State.GetSupportsFullForwardShadows() ||
                                  pass->m_Tags.count(shadertag::kShadowSupport) != 0;
        }
    }
    // A sub-shader with only mode 0 passes serves paths 0 and 2 (mask 5). This is set after the
    // loop, so it does not turn on m_HasLightingPasses.
    if (m_RenderPathMask == 0 && alwaysPass)
        m_RenderPathMask = 5;
    m_ShadowCasterPass = -1;
    // Stops at m_ValidPassCount so that passes outside the valid range are not chosen.
    for (int i = 0; i < m_ValidPassCount && i < int(m_Passes.size()); ++i)
        if (TagValue(m_Passes[i]->m_Tags, shadertag::kLightMode) == kShadowCasterTagValue)
        {
            m_ShadowCasterPass = i;
            break;
        }
    if (TagValue(m_Tags, shadertag::kForceNoShadowCasting) == kTrueTagValue)
        m_CastsShadows = false;
    m_RenderQueue = -1;
    int queue = -1;
    if (ParseQueueTag(m_Tags, queue))
        m_RenderQueue = queue;
}

IntShader::IntShader()
    : m_StateBlockPropertyNames(kMemShader)
{
}

IntShader::~IntShader()
{
    if (m_DefaultProperties != nullptr)
        m_DefaultProperties->Release();
    for (SubShader* subShader : m_SubShaders)
        ORLIM_DELETE(subShader, kMemShader);
}

// Takes over the caller's reference to the new sheet; nothing is retained here.
void IntShader::SetDefaultProperties(PropertySheet* properties)
{
    if (m_DefaultProperties != nullptr)
        m_DefaultProperties->Release();
    m_DefaultProperties = properties;
}

// Returns the tag's value id or -1. Without activeOnly the first sub-shader that has the tag wins,
// even if it is not the active one.
int IntShader::GetTag(int tag, bool activeOnly) const
{
    if (activeOnly)
        return m_ActiveSubShader < int(m_SubShaders.size()) ? TagValue(m_SubShaders[m_ActiveSubShader]->m_Tags, tag) : -1;
    for (const SubShader* subShader : m_SubShaders)
    {
        const int value = TagValue(subShader->m_Tags, tag);
        if (value >= 0)
            return value;
    }
    return -1;
}

const std::string* IntShader::GetDependency(const std::string& name) const
{
    for (const std::pair<std::string, std::string>& dependency : m_Dependencies)
        if (dependency.first == name)
            return &dependency.second;
    return nullptr;
}

// A sub-shader without a queue of its own uses the shader-wide one, which PostLoad takes from the
// active sub-shader. The index must be valid.
int IntShader::GetRenderQueue(int subShaderIndex) const
{
    const int queue = m_SubShaders[subShaderIndex]->m_RenderQueue;
    return queue != -1 ? queue : m_RenderQueue;
}

PropertySheet* IntShader::MakeProperties() const
{
    return m_DefaultProperties != nullptr ? ORLIM_NEW(PropertySheet, kMemShader)(*m_DefaultProperties) : ORLIM_NEW(PropertySheet, kMemShader)();
}

// Every selection depends on the limit, so PostLoad runs again. A changed global limit likewise
// takes effect only at the next PostLoad.
void IntShader::SetMaximumShaderLOD(int lod)
{
    if (lod == m_MaximumShaderLOD)
        return;
    m_MaximumShaderLOD = lod;
    PostLoad();
}

void IntShader::PostLoad()
{
    m_HasLightingPasses = false;
    for (SubShader* subShader : m_SubShaders)
    {
        // Must come before the selection below, which reads the render path masks computed here.
        subShader->PostLoad();
        m_HasLightingPasses = m_HasLightingPasses || subShader->m_HasLightingPasses;
    }
    // -1 means the shader has no limit of its own and follows the global one.
    const int limit = m_MaximumShaderLOD != -1 ? m_MaximumShaderLOD : g_GlobalMaximumShaderLOD;
    const int count = int(m_SubShaders.size());
    // List order decides, not the highest LOD: with LODs 600, 300 and 150 and a limit of 300,
    // index 1 is the first eligible. If none qualifies, the active index stays 0.
    auto eligible = [&](int i) { return m_SubShaders[i]->m_ValidPassCount > 0 && m_SubShaders[i]->m_LOD <= limit; };
    m_ActiveSubShader = 0;
    for (int i = 0; i < count; ++i)
        if (eligible(i))
        {
            m_ActiveSubShader = i;
            break;
        }
    for (int p = 0; p < kRenderPathCount; ++p)
    {
        m_RenderPathSubShaders[p] = -1;
        for (int i = 0; i < count; ++i)
            if (eligible(i) && (m_SubShaders[i]->m_RenderPathMask & (1 << p)))
            {
                m_RenderPathSubShaders[p] = i;
                break;
            }
    }
    // A path keeps its own sub-shader only when no earlier path is served by an earlier one.
    int resolved[kRenderPathCount];
    for (int p = 0; p < kRenderPathCount; ++p)
    {
        resolved[p] = m_RenderPathSubShaders[p];
        // Path 1 always keeps its choice, though it can still displace later paths. For example,
        // path 0 on sub-shader 1 and path 2 on sub-shader 2 clears path 2 to -1; if both use
        // sub-shader 1, both stay.
        if (p == 1 || resolved[p] < 0)
            continue;
        for (int k = 0; k < p; ++k)
            if (m_RenderPathSubShaders[k] >= 0 && m_RenderPathSubShaders[k] < m_RenderPathSubShaders[p])
                resolved[p] = -1;
    }
    for (int p = 0; p < kRenderPathCount; ++p)
        m_RenderPathSubShaders[p] = resolved[p];

    m_RenderQueue = 2000;
    m_IgnoreProjector = false;
    m_BatchingMode = 0;
    // The defaults above stand for an empty shader, which has no active sub-shader to read.
    if (count == 0)
        return;
    const SubShader& active = *m_SubShaders[m_ActiveSubShader];
    int queue = 2000;
    if (ParseQueueTag(active.m_Tags, queue))
        m_RenderQueue = queue;
    m_IgnoreProjector = TagValue(active.m_Tags, shadertag::kIgnoreProjector) == kTrueTagValue;
    // Looked up each time: ids past the predefined ones change when the tag table is rebuilt.
    const int disableBatching = shadertag::GetShaderTagID("DisableBatching");
    const int lodFading = shadertag::GetShaderTagID("LodFading");
    const int batching = TagValue(active.m_Tags, disableBatching);
    if (batching == kTrueTagValue)
        m_BatchingMode = 1;
    else if (batching == lodFading && batching >= 0)
        m_BatchingMode = 2;
}

void IntShader::RemoveUnsupportedSubShaders()
{
    bool shadowPassSeen = false;
    // Running backwards keeps unvisited indices valid across erases, and it lets later
    // sub-shaders, such as those from the fallback, set shadowPassSeen before earlier ones are
    // tested.
    for (int i = int(m_SubShaders.size()) - 1; i >= 0; --i)
    {
        if (m_SubShaders[i]->IsSubShaderSupported(m_DefaultProperties, shadowPassSeen))
            continue;
        ORLIM_DELETE(m_SubShaders[i], kMemShader);
        m_SubShaders.erase(m_SubShaders.begin() + i);
    }
}

void IntShader::ResolveFallback(const ParserShader&, Shader*, ShaderDependencies& dependencies, bool baked, ShaderErrors&)
{
    if (m_FallbackName.empty())
        return;
    Shader* fallback = FindTechneShader(m_FallbackName, dependencies, baked);
    IntShader* parsed = fallback != nullptr ? fallback->GetParsedShader() : nullptr;
    if (parsed != nullptr)
    {
        // Appended after the shader's own sub-shaders, so the first-match selection in PostLoad
        // prefers the shader's own.
        for (SubShader* subShader : parsed->m_SubShaders)
            m_SubShaders.push_back(SubShader::CreateFromSubShader(*subShader));
        return;
    }
    if (fallback == nullptr)
        printf_console("Shader '%s': fallback shader '%s' not found\n", g_LastParsedShaderName.c_str(), m_FallbackName.c_str());
    else
        printf_console("Shader '%s': failed to set fallback shader '%s'\n", g_LastParsedShaderName.c_str(), m_FallbackName.c_str());
}

// A missing dependency is only logged and does not stop linking. Unsupported sub-shaders go first,
// so channels and property names come only from those that remain.
void IntShader::LinkShader(ShaderDependencies& dependencies, bool baked, ShaderErrors&)
{
    for (const std::pair<std::string, std::string>& dependency : m_Dependencies)
        if (FindTechneShader(dependency.second, dependencies, baked) == nullptr)
            printf_console("Shader '%s': dependency '%s' shader '%s' not found\n", g_LastParsedShaderName.c_str(),
                           dependency.first.c_str(), dependency.second.c_str());
    RemoveUnsupportedSubShaders();
    for (SubShader* subShader : m_SubShaders)
    {
        subShader->CollectChannels(m_DefaultProperties);
        for (int i = 0; i < subShader->m_ValidPassCount && i < int(subShader->m_Passes.size()); ++i)
            subShader->m_Passes[i]->m_State.FindPropsAffectingStateBlocks(m_DefaultProperties, m_StateBlockPropertyNames);
    }
}

// Covers every sub-shader, not just the active one, so a LOD change that selects another finds its
// states already built for this key.
void IntShader::CreateStateBlocksForKey(uint32_t key, const PropertySheet* sheet, const ShaderPassContext& context)
{
    for (SubShader* subShader : m_SubShaders)
        for (int i = 0; i < subShader->m_ValidPassCount && i < int(subShader->m_Passes.size()); ++i)
            subShader->m_Passes[i]->m_State.BuildDeviceStates(key, sheet, context);
}
}
