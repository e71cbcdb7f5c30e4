/*
 * Prepares, checks and applies a single shader pass. Tags are first turned into a light mode, then
 * the support check tests the device and creates the texture combiners, and channel collection
 * settles which vertex data feeds which target. At draw time ApplyPass sets the render state, or
 * for a grab pass copies the screen into a temporary texture. The grab textures are shared by all
 * passes through one static record, which has to be cleared after each render loop.
 */
#include "Runtime/Shaders/ShaderImpl/ShaderPass.h"

#include <cstring>
#include <utility>
#include <vector>
#include "External/MurmurHash/MurmurHash2.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderParser/ShaderParserContext.h"
#include "Runtime/Shaders/ShaderTextures.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace Techne
{
// The position is the light mode number kept in the state and the index into
// kPassLightModeToRenderPath, so both tables must change together. Names are upper case, but tags
// are compared without regard to case.
const char* const kPassLightModeTypeNames[12] = {
    "ALWAYS", "VERTEX", "VERTEXLM", "VERTEXLMRGBM", "FORWARDBASE", "FORWARDADD",
    "PREPASSBASE", "PREPASSFINAL", "SHADOWCASTER", "SHADOWCOLLECTOR", "DEFERRED", "META",
};
// Values 0 to 4 are render paths. 5 equals kRenderPathCount and so stands for no path of its own:
// FORWARDADD, mode 5, gives path 2, while SHADOWCASTER, mode 8, gives 5.
const int kPassLightModeToRenderPath[12] = {5, 0, 1, 1, 2, 2, 3, 3, 5, 5, 4, 5};

// With no device yet the answer is true, so passes are not rejected for lacking programs.
bool DeviceHasFixedFunction()
{
    GfxDevice* device = GetUncheckedGfxDevice();
    return device == nullptr || (device->GetRenderer() != kGfxRendererOpenGLES20 && device->GetRenderer() != kGfxRendererOpenGLES3x);
}

Pass::Pass(PassType type)
    : m_Type(type)
{
}

// The combiners belong to the device, so they can only be deleted while one still exists.
Pass::~Pass()
{
    ORLIM_FREE(kMemShader, m_TexEnvs);
    if (m_Combiners.IsValid())
        if (GfxDevice* device = GetUncheckedGfxDevice())
            device->DeleteTextureCombiners(m_Combiners);
}

// The count starts at 1 for the creator, so each Retain needs one Release. It is a plain int, so
// callers on different threads must not change it at once.
void Pass::Release()
{
    if (--m_RefCount == 0)
    {
        Pass* self = this;
        ORLIM_DELETE(self, kMemShader);
    }
}

void Pass::SetTextureBindings(TextureBinding* bindings, int count)
{
    // Combiners made for the old stages read them: the next support check makes new ones.
    if (m_Combiners.IsValid())
        if (GfxDevice* device = GetUncheckedGfxDevice())
            device->DeleteTextureCombiners(m_Combiners);
    ORLIM_FREE(kMemShader, m_TexEnvs);
    m_TexEnvs = bindings;
    m_TexEnvCount = count;
}

void Pass::SetupPassOptions()
{
    ShaderTagMap::const_iterator lightMode = m_Tags.find(shadertag::kLightMode);
    // Without a LightMode tag the lighting state decides: a lit pass becomes VERTEX (1), any other
    // ALWAYS (0).
    if (lightMode == m_Tags.end())
        m_State.m_LightMode = m_State.m_Lighting ? 1 : 0;
    else
    {
        const char* text = shadertag::GetShaderTagName(lightMode->second);
        int mode = -1;
        for (int i = 0; i < 12 && mode < 0; ++i)
            if (text != nullptr && StrICmp(text, kPassLightModeTypeNames[i]) == 0)
                mode = i;
        // An unknown name is reported and treated as ALWAYS, so the mode is a valid index into
        // both tables.
        if (mode < 0)
        {
            ErrorString(std::string("Invalid lightMode: ") + (text != nullptr ? text : ""));
            mode = 0;
        }
        m_State.m_LightMode = mode;
    }
    ShaderTagMap::const_iterator options = m_Tags.find(shadertag::kRequireOptions);
    m_RequiresSoftVegetation = false;
    if (options != m_Tags.end())
    {
        const char* text = shadertag::GetShaderTagName(options->second);
        // A substring test on the upper-cased text, so the option is found in any case and among
        // other options.
        m_RequiresSoftVegetation = text != nullptr && ToUpper(std::string(text)).find("SOFTVEGETATION") != std::string::npos;
    }
}

// Goes beyond a test: for a normal pass it also creates the combiners that ApplyPass uses later,
// so it has to run before drawing. The cheap rejections come first, so no combiners are made for a
// pass that fails them.
bool Pass::IsPassSupported(const PropertySheet* sheet)
{
    if (m_Type == kPassUse)
        return false;
    if (m_Type == kPassGrab)
        return GetShaderTextures().IsRenderTextureEnabled() && gGraphicsCaps.hasRenderToTexture && gGraphicsCaps.hasGrabIntoRenderTexture;
    // A device without fixed function cannot fill in for a missing stage, so both the vertex and
    // the fragment program are required.
    if (!DeviceHasFixedFunction() && (m_State.m_Programs[kShaderVertex] == nullptr || m_State.m_Programs[kShaderFragment] == nullptr))
    {
        printf_console("WARNING: Shader ");
        printf_console("Unsupported: '%s' - Pass '%s' has no shader programs (Fixed-Function not supported)\n",
                       g_LastParsedShaderName.c_str(), m_Name.c_str());
        return false;
    }
    if (!m_State.IsShaderStateSupported())
        return false;
    // Four stages pass and five fail, whatever the device could do.
    if (m_TexEnvCount > kMaxTextureCombinerStages)
    {
        printf_console("WARNING: Shader ");
        printf_console("Unsupported: '%s' - Too many SetTexture combiners used (maximum is %d)\n", g_LastParsedShaderName.c_str(),
                       int(kMaxTextureCombinerStages));
        return false;
    }
    // A repeated check keeps the combiners it made before; SetTextureBindings discards them when
    // the stages change.
    if (m_Combiners.IsValid())
        return true;
    GfxDevice* device = GetUncheckedGfxDevice();
    const bool vertexColorOrLighting = m_State.m_Lighting || m_State.m_Programs[kShaderVertex] != nullptr ||
                                       m_Channels.GetSourceForTarget(kVertexCompColor) != kShaderChannelNone ||
                                       m_State.m_ColorMaterial != 0;
    if (device != nullptr)
        m_Combiners = device->CreateTextureCombiners(m_TexEnvCount, m_TexEnvs, sheet, vertexColorOrLighting, m_State.m_SeparateSpecular);
    if (m_Combiners.IsValid())
        return true;
    printf_console("WARNING: Shader ");
    printf_console("Unsupported: '%s' - Invalid texture combiner\n", g_LastParsedShaderName.c_str());
    return false;
}

// Binds what fixed-function drawing needs: position, then normals and colour only if the state
// uses them. Every texture stage reads the first texture coordinate set.
void Pass::BuildDefaultChannels(const PropertySheet*)
{
    m_Channels.Bind(kShaderChannelVertex, kVertexCompVertex);
    if (m_State.m_Lighting)
        m_Channels.Bind(kShaderChannelNormal, kVertexCompNormal);
    if (m_State.m_ColorMaterial != 0)
        m_Channels.Bind(kShaderChannelColor, kVertexCompColor);
    for (int i = 0; i < m_TexEnvCount; ++i)
        m_Channels.Bind(kShaderChannelTexCoord0, VertexComponent(kVertexCompTexCoord0 + i));
}

// Completes the bindings declared by the shader, or builds defaults if there are none. The generic
// texture coordinate target is resolved here and does not survive for declared bindings.
void Pass::CollectPassChannels(const PropertySheet* sheet)
{
    if (m_Channels.IsEmpty())
    {
        BuildDefaultChannels(sheet);
        return;
    }
    if (m_State.m_Programs[kShaderVertex] != nullptr)
    {
        // A vertex program generates its own coordinates for the stages, so the generic target is
        // dropped without being spread.
        m_Channels.Unbind(kVertexCompTexCoord);
        return;
    }
    const ShaderChannel every = m_Channels.GetSourceForTarget(kVertexCompTexCoord);
    if (every != kShaderChannelNone)
    {
        // Spreads the generic source over the stages whose texture the sheet knows. With two
        // stages and only the second found, just kVertexCompTexCoord0 + 1 is bound.
        for (int i = 0; i < m_TexEnvCount; ++i)
            if (sheet != nullptr && sheet->FindTextureProperty(m_TexEnvs[i].texName) != nullptr)
                m_Channels.Bind(every, VertexComponent(kVertexCompTexCoord0 + i));
        m_Channels.Unbind(kVertexCompTexCoord);
    }
    m_Channels.Bind(kShaderChannelVertex, kVertexCompVertex);
}

namespace
{
    // The grab textures of the render loop under way, by instance ID: the unnamed grab's,
    // and one per named grab, which later grab passes of that name reuse.
    struct GrabPassFrameState
    {
        // Zero means no texture is held. In the list below, first is the index of the grab name
        // and second the texture's instance ID.
        int unnamed = 0;
        std::vector<std::pair<int, int>> named;
    };
    GrabPassFrameState s_GrabState;
}

void ClearGrabPassFrameState()
{
    IShaderTextures& textures = GetShaderTextures();
    if (s_GrabState.unnamed != 0)
        textures.ReleaseTemporaryTexture(s_GrabState.unnamed);
    for (const std::pair<int, int>& grab : s_GrabState.named)
        textures.ReleaseTemporaryTexture(grab.second);
    // Forgetting the IDs after the release keeps the next call from releasing them twice.
    s_GrabState.unnamed = 0;
    s_GrabState.named.clear();
}

void Pass::DidClearAllTempRenderTextures()
{
    s_GrabState.unnamed = 0;
    s_GrabState.named.clear();
}

// An unnamed grab copies the screen each time it runs. A named one copies it only the first time
// in a render loop, and later passes of that name publish the same texture again, so they do not
// see what was drawn in between.
void Pass::ApplyGrabPass()
{
    IShaderTextures& textures = GetShaderTextures();
    int texture = 0;
    bool grabbed = false;
    if (!m_GrabTextureName.IsValid())
    {
        // The previous unnamed texture goes back first, so at most one is held at a time.
        if (s_GrabState.unnamed != 0)
            textures.ReleaseTemporaryTexture(s_GrabState.unnamed);
        s_GrabState.unnamed = texture = textures.GetGrabPassTexture();
    }
    else
    {
        for (const std::pair<int, int>& grab : s_GrabState.named)
            if (grab.first == m_GrabTextureName.index && grab.second != 0)
            {
                texture = grab.second;
                grabbed = true;
                break;
            }
        if (!grabbed)
        {
            texture = textures.GetGrabPassTexture();
            // A failed request is not recorded, so the next pass of this name tries again.
            if (texture != 0)
                s_GrabState.named.emplace_back(m_GrabTextureName.index, texture);
        }
    }
    if (texture == 0)
        return;
    if (!grabbed)
        textures.GrabScreenInto(texture);
    textures.PublishGrabTexture(texture, m_GrabTextureName.IsValid() ? m_GrabTextureName.GetName() : "_GrabTexture");
}

// Grab passes do their copy and return null, as there is nothing to draw with. For normal passes,
// bindings returned by the state take precedence over the pass's own.
const ChannelAssigns* Pass::ApplyPass(uint32_t key, const PropertySheet* sheet, const ShaderPassContext& context, Shader* shader)
{
    if (m_Type == kPassGrab)
        ApplyGrabPass();
    if (m_Type != kPassNormal)
        return nullptr;
    const ChannelAssigns* channels = m_State.ApplyShaderState(key, sheet, context, shader);
    GfxDevice& device = GetGfxDevice();
    // Must follow ApplyShaderState, which settles whether a fragment program is active; the
    // combiners stand in only when none is.
    if (!device.IsShaderActive(kShaderFragment))
        device.SetTextureCombiners(m_Combiners, sheet, context);
    return channels != nullptr ? channels : &m_Channels;
}

// Works in two rounds: the first finds each stage's parameters and adds up their sizes, the second
// writes the values into one block that is then hashed. The block starts with the pass address and
// the keyword bits, so equal values in different passes give different input. The address also
// means a hash has no meaning beyond the current run.
uint32_t Pass::ComputePassValuesHash(const ShaderKeywordSet& keywords, const PropertySheet* sheet, const ShaderPassContext& context)
{
    GpuProgramParameters* params[kShaderTypeCount] = {};
    size_t total = 0;
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
    {
        Program* program = m_State.m_Programs[stage];
        if (program == nullptr)
            continue;
        ShaderKeywordSet matched;
        ShaderSnippetResult result;
        SubProgram* sub = program->GetMatchingSubProgram(keywords, matched, result);
        params[stage] = sub != nullptr ? sub->GetParams() : nullptr;
        if (params[stage] != nullptr)
        {
            // Parameters must be ready before their size is read, or the block could be too small
            // for what PrepareValues writes.
            if (params[stage]->GetStatus() != GpuProgramParameters::kStatusReady)
                params[stage]->MakeReady();
            total += size_t(params[stage]->GetValuesSize());
        }
    }
    const size_t kStackBlock = 1984;
    // 24 is 8 bytes of identity plus 16 of keywords. Up to 1960 bytes of values fit in the stack
    // block; more goes to the heap.
    const size_t size = 24 + total;
    uint8_t stackBlock[kStackBlock];
    uint8_t* block = size <= kStackBlock ? stackBlock : static_cast<uint8_t*>(ORLIM_MALLOC(kMemTempAlloc, size));
    // Zeroing matters for the hash: bytes that PrepareValues leaves unwritten would otherwise hold
    // leftovers and make equal inputs differ.
    std::memset(block, 0, size);
    const uint64_t identity = uint64_t(reinterpret_cast<uintptr_t>(this));
    std::memcpy(block, &identity, 8);
    std::memcpy(block + 8, keywords.m_Bits, 16);
    uint8_t* cursor = block + 24;
    for (GpuProgramParameters* stageParams : params)
        if (stageParams != nullptr)
            cursor = stageParams->PrepareValues(sheet, context, cursor);
    const uint32_t hash = MurmurHash2A(block, int(size), 0x9747B28C);
    if (block != stackBlock)
        ORLIM_FREE(kMemTempAlloc, block);
    return hash;
}

// Accepts a texture of any dimension and discards the location the lookup reports.
const TexEnv* GetTexEnvForBinding(const TextureBinding& binding, const PropertySheet* sheet, const ShaderPassContext& context)
{
    shaderprops::PropertyLocation location;
    return shaderprops::GetTexEnv(sheet, context, binding.texName, kTexDimAny, location);
}

namespace combiner
{
// Unpacks three arguments, an operation and a scale from one word. Bit 15 chooses the layout of
// the middle bits: clear, they hold the operation and the third argument is zeroed; set, they hold
// the third argument and one bit pair picks operation 8 or 5. For example 0x01040004 gives
// operation 0, sources 0 and 0, operands 1 and 1, and scale 1.
void DecodeTextureCombinerDescriptor(uint32_t d, int& operation, int source[3], int operand[3], int& scale)
{
    source[1] = int(d & 0x3);
    operand[1] = int((d >> 2) & 0x3F);
    if ((d & 0x8000) == 0)
    {
        operation = int((d >> 8) & 0xFF);
        source[2] = 0;
        operand[2] = 0;
    }
    else
    {
        source[2] = int((d >> 8) & 0x3);
        // The result is always odd, from 1 to 7. For the middle bits 0xA900 the source is 1, the
        // operand is 3 and the operation is 8.
        operand[2] = int(((d >> 11) & 0x3) << 1) | 1;
        operation = ((d >> 13) & 0x3) != 0 ? 8 : 5;
    }
    source[0] = int((d >> 16) & 0x3);
    operand[0] = int((d >> 18) & 0x3F);
    scale = int((d >> 24) & 0xFF);
}
}
}
