/*
 * Turns the values and properties of one pass into device state objects, chooses a program variant
 * per stage and binds both for a draw. Descriptions resolve each value against the property sheet
 * and context, force it into range and fill plain structs, from which BuildDeviceStates creates
 * device objects stored under a key. FindPropsAffectingStateBlocks has to run before drawing,
 * because it decides whether ApplyShaderState trusts the caller's key or hashes the current values
 * itself. Programs come in through SetProgram; RemoveUnsupportedPrograms then strips the variants
 * that some stage cannot run from the other stages too. At draw time ApplyShaderState selects
 * variants, binds them, sets fixed-function state if there is no vertex program, and finally sets
 * the device states.
 */
#include "Runtime/Shaders/ShaderImpl/ShaderState.h"

#include <cstring>
#include "External/MurmurHash/MurmurHash2.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Shaders/GraphicsHelper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderImpl/IntShader.h"

namespace Techne
{
namespace
{
    const uint32_t kStateHashSeed = 0x9747B28C;
    // Failures one through nine restart the stage selection in FindSubProgramsToUse; the tenth
    // gives up and falls back to the error shader.
    const int kMaxVariantRetries = 10;

    int ToInt(const FloatVal& v, const PropertySheet* sheet, const ShaderPassContext& context)
    {
        // Out-of-range floats (and NaN) would make the conversion undefined.
        const float f = v.Get(sheet, context);
        // The negated test also catches NaN, for which every ordered comparison is false; NaN
        // becomes 0 and anything at or below the lower limit becomes INT32_MIN.
        if (!(f > -2147483648.0f))
            return f != f ? 0 : INT32_MIN;
        // As a float this constant rounds up to 2147483648, so what passes is at most 2147483520,
        // which fits an int.
        if (f >= 2147483647.0f)
            return INT32_MAX;
        // Truncates toward zero: 2.9 gives 2 and -0.5 gives 0.
        return int(f);
    }
    // Keeps a property value from a material inside the range the device structs expect, which
    // also makes the callers' narrowing casts lossless. With the range 0 to 35, 40 becomes 35 and
    // -3 becomes 0.
    int Clamped(const FloatVal& v, const PropertySheet* sheet, const ShaderPassContext& context, int lo, int hi)
    {
        const int i = ToInt(v, sheet, context);
        return i < lo ? lo : (i > hi ? hi : i);
    }
    // Tests the float itself, not its integer part, so 0.5 counts as on although ToInt would make
    // it 0.
    bool NonZero(const FloatVal& v, const PropertySheet* sheet, const ShaderPassContext& context)
    {
        return v.Get(sheet, context) != 0.0f;
    }

    // A literal value carries no valid name, so it is filtered out here together with the built-in
    // properties.
    bool IsOrdinaryName(FastPropertyName name) { return name.IsValid() && !name.IsBuiltin(); }

    void ToFace(const ShaderStencilOpDesc& op, const PropertySheet* sheet, const ShaderPassContext& context, uint8_t& func,
                uint8_t& pass, uint8_t& fail, uint8_t& zFail)
    {
        func = uint8_t(Clamped(op.comp, sheet, context, 0, 8));
        pass = uint8_t(Clamped(op.pass, sheet, context, 0, 7));
        fail = uint8_t(Clamped(op.fail, sheet, context, 0, 7));
        zFail = uint8_t(Clamped(op.zFail, sheet, context, 0, 7));
    }
}

void SetShaders(GfxDevice& device, SubProgram* const programs[kShaderTypeCount], const PropertySheet* sheet, const ShaderPassContext& context)
{
    // The flag is asked first to spare other devices the cast; a null result from either step
    // leads to the path that hands over the variants themselves.
    GfxThreadableDevice* threadable = device.IsThreadable() ? dynamic_cast<GfxThreadableDevice*>(&device) : nullptr;
    if (threadable == nullptr)
    {
        device.SetShadersMainThread(const_cast<SubProgram**>(programs), sheet, context);
        return;
    }
    // Zeroed, so a stage without a variant, parameters or values reaches the device as null.
    GpuProgram* gpuPrograms[kShaderTypeCount] = {};
    const GpuProgramParameters* params[kShaderTypeCount] = {};
    uint8_t* buffers[kShaderTypeCount] = {};
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
    {
        SubProgram* sub = programs[stage];
        if (sub == nullptr)
            continue;
        gpuPrograms[stage] = sub->GetGpuProgram();
        GpuProgramParameters* stageParams = sub->GetParams();
        params[stage] = stageParams;
        if (stageParams == nullptr)
            continue;
        // Parameters must be ready before their value size is read, since that size decides the
        // buffer allocated below.
        if (stageParams->GetStatus() != GpuProgramParameters::kStatusReady)
            stageParams->MakeReady();
        if (stageParams->GetValuesSize() > 0)
        {
            // One temporary buffer per stage, filled with the values resolved for this sheet and
            // context.
            buffers[stage] = static_cast<uint8_t*>(ORLIM_MALLOC(kMemTempAlloc, size_t(stageParams->GetValuesSize())));
            stageParams->PrepareValues(sheet, context, buffers[stage]);
        }
    }
    threadable->SetShadersThreadable(gpuPrograms, params, buffers);
    // The buffers end here, so the device may not hold on to these pointers after the call above
    // returns.
    for (uint8_t* buffer : buffers)
        if (buffer != nullptr)
            ORLIM_FREE(kMemTempAlloc, buffer);
}

void ShaderBlendStateDesc::ToGfxBlendState(const PropertySheet* sheet, const ShaderPassContext& context, GfxBlendState& out) const
{
    out.srcBlend = uint8_t(Clamped(srcBlend, sheet, context, 0, 10));
    out.dstBlend = uint8_t(Clamped(destBlend, sheet, context, 0, 10));
    out.srcBlendAlpha = uint8_t(Clamped(srcBlendAlpha, sheet, context, 0, 10));
    out.dstBlendAlpha = uint8_t(Clamped(destBlendAlpha, sheet, context, 0, 10));
    out.blendOp = uint8_t(Clamped(blendOp, sheet, context, 0, 35));
    out.blendOpAlpha = uint8_t(Clamped(blendOpAlpha, sheet, context, 0, 35));
    out.renderTargetWriteMask = uint32_t(Clamped(renderTargetWriteMask, sheet, context, 0, 15));
    out.alphaTest = int8_t(Clamped(alphaTest, sheet, context, 0, 8));
    out.alphaToMask = NonZero(alphaToMask, sheet, context) ? 1 : 0;
}

void ShaderDepthStateDesc::ToGfxDepthState(const PropertySheet* sheet, const ShaderPassContext& context, GfxDepthState& out) const
{
    out.depthWrite = NonZero(depthWrite, sheet, context) ? 1 : 0;
    out.depthFunc = int8_t(Clamped(depthFunc, sheet, context, 0, 8));
}

// The constant bias is cut to a whole number, 1.7 becoming 1, while the slope-scaled bias keeps
// its fraction.
void ShaderRasterStateDesc::ToGfxRasterState(const PropertySheet* sheet, const ShaderPassContext& context, GfxRasterState& out) const
{
    out.cullMode = Clamped(cullMode, sheet, context, 0, 2);
    out.depthBias = float(ToInt(depthBias, sheet, context));
    out.slopeScaledDepthBias = slopeScaledDepthBias.Get(sheet, context);
}

// A property name in any of the four fields counts as set, whatever the property currently holds,
// because the value is only known once a sheet and context are given.
bool ShaderStencilOpDesc::IsSet() const
{
    const bool literal = !comp.name.IsValid() && !pass.name.IsValid() && !fail.name.IsValid() && !zFail.name.IsValid();
    return !(literal && comp.val == 8.0f && pass.val == 0.0f && fail.val == 0.0f && zFail.val == 0.0f);
}

// Needs a raster state that has already been converted, as its cull mode decides which faces take
// the shared operations. The enable flag is only ever raised here, so with neither face set it
// keeps the value the caller's struct had.
void ShaderStencilStateDesc::ToGfxStencilState(const PropertySheet* sheet, const ShaderPassContext& context, const GfxRasterState& raster,
                                               GfxStencilState& out) const
{
    // Masks keep their low eight bits instead of being clamped: 255 stays 255, and -1 also gives
    // 255.
    out.readMask = uint8_t(ToInt(readMask, sheet, context));
    out.writeMask = uint8_t(ToInt(writeMask, sheet, context));
    const ShaderStencilOpDesc* front = &opFront;
    const ShaderStencilOpDesc* back = &opBack;
    // Shared operations replace the per-face ones: with cull mode 0 for both faces, with 1 for the
    // back only and with 2 for the front only. With mode 1, the front therefore still uses
    // opFront.
    if (opBoth.IsSet())
    {
        if (raster.cullMode == 1 || raster.cullMode == 0)
            back = &opBoth;
        if (raster.cullMode == 2 || raster.cullMode == 0)
            front = &opBoth;
    }
    if (front->IsSet())
    {
        ToFace(*front, sheet, context, out.stencilFuncFront, out.stencilPassOpFront, out.stencilFailOpFront, out.stencilZFailOpFront);
        out.stencilEnable = 1;
    }
    if (back->IsSet())
    {
        ToFace(*back, sheet, context, out.stencilFuncBack, out.stencilPassOpBack, out.stencilFailOpBack, out.stencilZFailOpBack);
        out.stencilEnable = 1;
    }
}

ShaderState::ShaderState()
    : m_DeviceStates(kMemShader)
    , m_UnsupportedVariants(kMemShader)
    , m_PropsAffectingState(kMemShader)
{
}

// Gives back the reference SetProgram took for each stage; a program lives on if someone else
// still holds one.
ShaderState::~ShaderState()
{
    for (Program*& program : m_Programs)
        if (program != nullptr)
        {
            program->Release();
            program = nullptr;
        }
}

// The result points into m_DeviceStates, so do not keep it across a BuildDeviceStates call, which
// may grow and move the array.
const ShaderState::DeviceStates* ShaderState::FindDeviceStates(uint32_t key) const
{
    for (const DeviceStates& states : m_DeviceStates)
        if (states.key == key)
            return &states;
    return nullptr;
}

// Does nothing for a known key, which makes it cheap to call on each draw. The key must therefore
// cover the values that differ between calls, or the states built first are reused.
void ShaderState::BuildDeviceStates(uint32_t key, const PropertySheet* sheet, const ShaderPassContext& context)
{
    if (FindDeviceStates(key) != nullptr)
        return;
    GfxBlendState blend;
    m_Blend.ToGfxBlendState(sheet, context, blend);
    GfxDepthState depth;
    ShaderDepthStateDesc{m_DepthWrite, m_DepthTest}.ToGfxDepthState(sheet, context, depth);
    GfxRasterState raster;
    m_Raster.ToGfxRasterState(sheet, context, raster);
    GfxStencilState stencil;
    // Comes after the raster conversion because it reads the resolved cull mode.
    m_Stencil.ToGfxStencilState(sheet, context, raster, stencil);

    // Without a device the entry is still stored with null objects, so the key counts as built;
    // IsShaderStateSupported accepts such an entry.
    DeviceStates states = {key, nullptr, nullptr, nullptr, nullptr};
    if (GfxDevice* device = GetUncheckedGfxDevice())
    {
        states.blend = device->CreateBlendState(blend);
        states.depth = device->CreateDepthState(depth);
        states.raster = device->CreateRasterState(raster);
        states.stencil = device->CreateStencilState(stencil);
    }
    m_DeviceStates.push_back(states);
}

// Rebuilds this state's own name list without duplicates and adds the new names to outNames,
// keeping what the caller already gathered there. A name missing from the default floats, or
// missing defaults, sets m_DependsOnProperties, and the key is then computed at each draw.
void ShaderState::FindPropsAffectingStateBlocks(const PropertySheet* defaults, dynamic_array<FastPropertyName>& outNames)
{
    m_PropsAffectingState.clear();
    m_DependsOnProperties = false;
    // Has to list each value the ToGfx conversions read. If one were left out, a change of its
    // property would not change the key and the old device state would be used. The stencil and
    // alpha test references are absent because they are passed when the states are set.
    const FloatVal* const values[] = {
        &m_Blend.alphaTest, &m_Blend.srcBlend, &m_Blend.destBlend, &m_Blend.srcBlendAlpha, &m_Blend.destBlendAlpha,
        &m_Blend.renderTargetWriteMask, &m_Blend.alphaToMask, &m_Blend.blendOp, &m_Blend.blendOpAlpha,
        &m_DepthWrite, &m_DepthTest, &m_Raster.cullMode, &m_Raster.depthBias, &m_Raster.slopeScaledDepthBias,
        &m_Stencil.readMask, &m_Stencil.writeMask,
        &m_Stencil.opBoth.comp, &m_Stencil.opBoth.pass, &m_Stencil.opBoth.fail, &m_Stencil.opBoth.zFail,
        &m_Stencil.opFront.comp, &m_Stencil.opFront.pass, &m_Stencil.opFront.fail, &m_Stencil.opFront.zFail,
        &m_Stencil.opBack.comp, &m_Stencil.opBack.pass, &m_Stencil.opBack.fail, &m_Stencil.opBack.zFail,
    };
    for (const FloatVal* value : values)
    {
        const FastPropertyName name = value->name;
        if (!IsOrdinaryName(name))
            continue;
        bool listed = false;
        for (FastPropertyName known : m_PropsAffectingState)
            listed = listed || known == name;
        if (!listed)
            m_PropsAffectingState.push_back(name);
        if (defaults == nullptr || defaults->GetFloatsMap().count(name) == 0)
            m_DependsOnProperties = true;
    }
    for (FastPropertyName name : m_PropsAffectingState)
    {
        bool listed = false;
        for (FastPropertyName known : outNames)
            listed = listed || known == name;
        if (!listed)
            outNames.push_back(name);
    }
}

// Stores a program for a stage and takes a reference of its own, leaving the caller's untouched.
// Null programs and stages outside 1 to kShaderTypeCount - 1 are ignored, so slot 0 is not filled
// here. A program without variants is not stored, but marks the whole state unsupported.
void ShaderState::SetProgram(int stage, Program* program)
{
    if (program == nullptr || stage <= 0 || stage >= kShaderTypeCount)
        return;
    if (!program->IsSupported())
    {
        m_ProgramsUnsupported = true;
        return;
    }
    // Collected across stages so that RemoveUnsupportedPrograms can drop the same keyword sets
    // everywhere.
    for (const ShaderKeywordSet& set : program->GetUnsupportedVariants())
        m_UnsupportedVariants.push_back(set);
    // Added before the old program is released, so setting the program already in the slot cannot
    // destroy it.
    program->AddRef();
    if (m_Programs[stage] != nullptr)
        m_Programs[stage]->Release();
    m_Programs[stage] = program;
    program->ComputeSupportsShadows();
}

// The stages of a draw have to agree on a keyword set, so one that fails in a single stage is
// removed from the others as well. Call it after the stages have been set. A program that loses
// its last variant makes the state unsupported.
void ShaderState::RemoveUnsupportedPrograms()
{
    if (m_UnsupportedVariants.empty())
        return;
    for (Program* program : m_Programs)
    {
        if (program == nullptr)
            continue;
        program->RemoveVariants(m_UnsupportedVariants);
        if (!program->IsSupported())
            m_ProgramsUnsupported = true;
    }
}

bool ShaderState::GetSupportsFullForwardShadows() const
{
    for (const Program* program : m_Programs)
        if (program != nullptr && program->GetSupportsShadows())
            return true;
    return false;
}

// Judges the first device state built, so for property-driven blending the verdict rests on the
// values used for that entry. With no entry or no blend object there is nothing to check and only
// the program flag counts.
bool ShaderState::IsShaderStateSupported() const
{
    if (m_ProgramsUnsupported)
        return false;
    if (m_DeviceStates.empty() || m_DeviceStates[0].blend == nullptr)
        return true;
    const GfxBlendState& blend = m_DeviceStates[0].blend->sourceState;
    // The position matters: 3 and 6 need the capability only as source factors, 2 and 4 only as
    // destination factors.
    const bool colorFactors = blend.srcBlend == 3 || blend.srcBlend == 6 || blend.dstBlend == 2 || blend.dstBlend == 4;
    if (colorFactors && !gGraphicsCaps.gl.hasBlendSquare)
        return false;
    // Without separate alpha blending, the alpha factors and operation must equal the colour ones.
    if (!gGraphicsCaps.gl.hasSeparateAlphaBlend &&
        (blend.srcBlendAlpha != blend.srcBlend || blend.dstBlendAlpha != blend.dstBlend || blend.blendOpAlpha != blend.blendOp))
        return false;
    const int ops[2] = {blend.blendOp, blend.blendOpAlpha};
    for (int op : ops)
    {
        if ((op == 1 || op == 2) && !gGraphicsCaps.gl.hasBlendSub)
            return false;
        if ((op == 3 || op == 4) && !gGraphicsCaps.gl.hasBlendMinMax)
            return false;
    }
    // No device of this player offers logical operations; the GL core device may offer the advanced modes.
    if (blend.blendOp >= 5 && blend.blendOp <= 20)
        return false;
    if (blend.blendOp >= 21 && !gGraphicsCaps.gles.hasBlendAdvanced)
        return false;
    // Advanced modes must be the same for colour and alpha: 21 with 21 passes, 21 with 0 is
    // refused.
    const bool advanced = blend.blendOp >= 21 || blend.blendOpAlpha >= 21;
    if (advanced && blend.blendOp != blend.blendOpAlpha)
        return false;
    return true;
}

namespace
{
    // The error shader's first pass of its active sub-shader, each stage's first variant.
    void TakeErrorShaderPrograms(SubProgram* out[kShaderTypeCount])
    {
        // Each early return leaves the outputs as they were, so the caller clears them first.
        Shader* errorShader = Shader::GetDefault();
        IntShader* parsed = errorShader != nullptr ? errorShader->GetParsedShader() : nullptr;
        if (parsed == nullptr || parsed->m_SubShaders.empty())
            return;
        const int active = parsed->m_ActiveSubShader < int(parsed->m_SubShaders.size()) ? parsed->m_ActiveSubShader : 0;
        const SubShader& subShader = *parsed->m_SubShaders[active];
        if (subShader.m_Passes.empty())
            return;
        const ShaderState& state = subShader.m_Passes[0]->m_State;
        for (int stage = 0; stage < kShaderTypeCount; ++stage)
        {
            Program* program = state.m_Programs[stage];
            if (program == nullptr || program->GetSubProgramCount() == 0)
                continue;
            // Taken without keyword matching, which is why it has to be compiled explicitly here.
            out[stage] = program->GetSubProgram(0);
            out[stage]->EnsureCompiled();
        }
    }
}

// A state without programs succeeds with null outputs, which ApplyShaderState takes as
// fixed-function processing.
bool ShaderState::FindSubProgramsToUse(SubProgram* out[kShaderTypeCount], const ShaderPassContext& context, Shader* shader)
{
    const ShaderKeywordSet wanted = context.keywords;
    int retries = 0;
    bool removed = false;
    bool error = false;
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
    {
        out[stage] = nullptr;
        if (m_Programs[stage] == nullptr)
            continue;
        ShaderKeywordSet matched;
        ShaderSnippetResult result;
        out[stage] = m_Programs[stage]->GetMatchingSubProgram(wanted, matched, result);
        if (result != kSnippetUnsupported)
            continue;
        // Both the requested and the matched set are marked in each stage's program, so the next
        // round picks another variant in step across the stages.
        for (Program* program : m_Programs)
            if (program != nullptr)
            {
                program->MarkVariantAsUnsupported(wanted);
                program->MarkVariantAsUnsupported(matched);
            }
        // Stages chosen earlier in this round may have used the set just excluded, so the
        // selection starts over; the loop increment turns -1 into stage 0.
        for (int i = 0; i < kShaderTypeCount; ++i)
            out[i] = nullptr;
        ++retries;
        removed = true;
        if (retries < kMaxVariantRetries)
            stage = -1;
        else
            error = true;
    }
    if (removed)
    {
        // Done once after the loop, so variants are not stripped from the programs while stages
        // are still being chosen. If that leaves a program empty, the draw fails even though a
        // selection was found.
        for (Program* program : m_Programs)
            if (program != nullptr)
                for (const ShaderKeywordSet& set : program->GetUnsupportedVariants())
                    m_UnsupportedVariants.push_back(set);
        RemoveUnsupportedPrograms();
        error = error || m_ProgramsUnsupported;
    }
    // A one-source GLSL fragment program cannot run without its vertex half.
    if (!error && out[kShaderVertex] == nullptr && out[kShaderFragment] != nullptr &&
        out[kShaderFragment]->GetGpuProgram() != nullptr && out[kShaderFragment]->GetGpuProgram()->GetProgramType() == 6)
        error = true;
    if (!error)
        return true;
    // The error shader may lack some stages, and a leftover variant of this shader must not be
    // mixed with its programs.
    for (int i = 0; i < kShaderTypeCount; ++i)
        out[i] = nullptr;
    // The error shader's own state is never the one failing here, or it would draw itself.
    TakeErrorShaderPrograms(out);
    if (removed)
        Shader::MarkShaderStateNotSupported(shader);
    else
        Shader::MarkShaderHasErrors(shader);
    return false;
}

// The result of the variant search can be ignored, because on failure the array already holds the
// error shader's programs.
const ChannelAssigns* ShaderState::ApplyShaderState(uint32_t key, const PropertySheet* sheet, const ShaderPassContext& context, Shader* shader)
{
    GfxDevice& device = GetGfxDevice();
    SubProgram* programs[kShaderTypeCount];
    FindSubProgramsToUse(programs, context, shader);
    SetShaders(device, programs, sheet, context);

    const ChannelAssigns* channels = nullptr;
    if (programs[kShaderVertex] != nullptr)
        channels = &programs[kShaderVertex]->GetChannels();
    else
    {
        // A fog mode of -1 defers to the global mode; 0 from either source turns fog off.
        const int fogMode = m_FogMode == -1 ? g_GlobalFogMode : m_FogMode;
        if (fogMode != 0)
            GraphicsHelper::EnableFFFog(device, FogMode(fogMode), m_FogStart, m_FogEnd, m_FogDensity, m_FogColor, sheet, context);
        else
            device.DisableFFFog();
        device.SetFFLighting(m_Lighting, m_SeparateSpecular, ColorMaterialMode(m_ColorMaterial));
        if (m_Lighting)
            GraphicsHelper::SetFFMaterial(device, m_Ambient, m_Diffuse, m_Specular, m_Emission, m_Shininess, sheet, context);
        GraphicsHelper::SetFFColor(device, m_Color, sheet, context);
    }

    // The caller's key does not cover these properties, so it is replaced by a hash of their
    // current values, and missing states are built on the spot.
    if (m_DependsOnProperties)
    {
        key = ComputeStateBlockValuesHash(m_PropsAffectingState, sheet, context);
        BuildDeviceStates(key, sheet, context);
    }
    const DeviceStates* states = FindDeviceStates(key);
    // An unknown key falls back to the first entry built; with no entries, the device keeps its
    // current blend, depth, raster and stencil states.
    if (states == nullptr && !m_DeviceStates.empty())
        states = &m_DeviceStates[0];
    if (states != nullptr)
    {
        GraphicsHelper::SetBlendState(device, states->blend, m_AlphaTestRef, sheet, context);
        device.SetDepthState(states->depth);
        device.SetRasterState(states->raster);
        // The reference travels beside the state object, so changing it needs no new object; the
        // device is told it even when stencil is globally disallowed.
        const int stencilRef = ToInt(m_StencilRef, sheet, context);
        if (g_GlobalAllowShaderStencil)
            device.SetStencilState(states->stencil, stencilRef);
        else
            device.SetStencilRefWhenStencilWasSkipped(stencilRef);
    }
    return channels;
}

// No names give key 0. Otherwise the result depends on the order of the names as well as their
// values, so keys are comparable only for the same list.
uint32_t ComputeStateBlockValuesHash(const dynamic_array<FastPropertyName>& names, const PropertySheet* sheet,
                                     const ShaderPassContext& context)
{
    if (names.empty())
        return 0;
    dynamic_array<uint32_t> bits(names.size(), kMemTempAlloc);
    for (size_t i = 0; i < names.size(); ++i)
    {
        shaderprops::PropertyLocation location;
        const float value = *shaderprops::GetFloat(sheet, context, names[i], location);
        // Hashes the exact bit pattern, so 0.0 and -0.0 give different keys though they compare
        // equal. Two names make 8 bytes of input.
        std::memcpy(&bits[i], &value, sizeof(value));
    }
    return MurmurHash2A(bits.data(), int(bits.size() * sizeof(uint32_t)), kStateHashSeed);
}
}
