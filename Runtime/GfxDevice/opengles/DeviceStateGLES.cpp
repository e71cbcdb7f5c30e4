/*
 * Keeps blend, depth, stencil and raster states as shared objects and sends GL the differences
 * from the state applied last. The Create functions translate a description and insert it into a
 * set for its kind, so equal descriptions give the same pointer and comparing pointers is enough
 * to detect a change. The Update and Add functions derive variants through the same sets, and the
 * Apply functions compare against the current pointers in DeviceStateGLES. InitCommonState has to
 * run first, because it creates the depthOff and noColorWrite objects the other paths read. The
 * Invalidate functions reset these records when they can no longer be relied on.
 */
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"

#include <cmath>
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/Graphics/TextureTypes.h"

DeviceStateGLES* g_DeviceStateGLES = nullptr;

namespace
{
    bool IsMinMaxOpGLES(int op) { return op == kBlendOpMin || op == kBlendOpMax; }
    // A range test, so the advanced operations must stay contiguous in the enum, between the first
    // and last markers.
    bool IsAdvancedOpGLES(int op) { return op >= kBlendOpFirstAdvanced && op <= kBlendOpLastAdvanced; }

    // With factors one and zero the result is src * 1 + dst * 0, the source itself, so blending
    // can stay off. A different pair for alpha alone is enough to need it.
    bool BlendsGLES(const DeviceBlendStateGLES* s)
    {
        return !(s->srcColor == GL_ONE && s->dstColor == GL_ZERO && s->srcAlpha == GL_ONE && s->dstAlpha == GL_ZERO);
    }
}

const DeviceBlendStateGLES* gles::CreateBlendState(DeviceStateGLES& state, const GfxBlendState& desc)
{
    DeviceBlendStateGLES object{};
    object.sourceState = desc;
    const TranslateGLES& t = *state.api->translate;
    object.srcColor = static_cast<uint16_t>(t.BlendFactor(desc.srcBlend));
    object.dstColor = static_cast<uint16_t>(t.BlendFactor(desc.dstBlend));
    object.srcAlpha = static_cast<uint16_t>(t.BlendFactor(desc.srcBlendAlpha));
    object.dstAlpha = static_cast<uint16_t>(t.BlendFactor(desc.dstBlendAlpha));
    object.colorEquation = static_cast<uint16_t>(t.BlendEquation(desc.blendOp));
    object.alphaEquation = static_cast<uint16_t>(t.BlendEquation(desc.blendOpAlpha));
    // A negative alphaTest is translated as function 0. The description keeps the original value,
    // and that is what ApplyBlendState tests.
    object.alphaFunc = static_cast<uint16_t>(t.Func(desc.alphaTest < 0 ? 0 : desc.alphaTest));
    // Bit 1 marks a min/max operation and bit 2 an advanced one, in either color or alpha;
    // ApplyBlendState uses them to check capabilities. Add for color with max for alpha gives 1.
    object.kind = static_cast<uint16_t>(((IsMinMaxOpGLES(desc.blendOp) || IsMinMaxOpGLES(desc.blendOpAlpha)) ? 1 : 0) |
                                        ((IsAdvancedOpGLES(desc.blendOp) || IsAdvancedOpGLES(desc.blendOpAlpha)) ? 2 : 0));
    // When an equal object is already in the set, insert returns that one and the new copy is
    // dropped. Callers hold on to the pointer, so the container must not move or erase its
    // elements.
    return &*state.blendStates.insert(object).first;
}

const DeviceDepthStateGLES* gles::CreateDepthState(DeviceStateGLES& state, const GfxDepthState& desc)
{
    DeviceDepthStateGLES object{};
    object.sourceState = desc;
    object.depthFunc = static_cast<uint16_t>(state.api->translate->Func(desc.depthFunc < 0 ? 0 : desc.depthFunc));
    return &*state.depthStates.insert(object).first;
}

const DeviceStencilStateGLES* gles::CreateStencilState(DeviceStateGLES& state, const GfxStencilState& desc)
{
    DeviceStencilStateGLES object{};
    object.sourceState = desc;
    const TranslateGLES& t = *state.api->translate;
    const uint8_t fields[8] = { desc.stencilFuncFront, desc.stencilPassOpFront, desc.stencilFailOpFront, desc.stencilZFailOpFront,
                                desc.stencilFuncBack, desc.stencilPassOpBack, desc.stencilFailOpBack, desc.stencilZFailOpBack };
    // The fields come in two groups of four, front then back, each led by its compare function. So
    // indices 0 and 4 go through Func and the other six through StencilOperation.
    for (int i = 0; i < 8; ++i)
        object.values[i] = static_cast<uint16_t>((i % 4) == 0 ? t.Func(fields[i]) : t.StencilOperation(fields[i]));
    return &*state.stencilStates.insert(object).first;
}

const DeviceRasterStateGLES* gles::CreateRasterState(DeviceStateGLES& state, const GfxRasterState& desc)
{
    DeviceRasterStateGLES object{};
    object.sourceState = desc;
    return &*state.rasterStates.insert(object).first;
}

namespace
{
    // The interned object whose description differs from `object`'s (null: the current
    // one) only in one field; `object` itself when it already holds the value.
    template<class Object, class Value, class Field, class Creator>
    const Object* VariantGLES(DeviceStateGLES& state, const Object* object, const Object* current, Field field, Value value, Creator create)
    {
        // A null object means the state applied last, so `current` must be set by then;
        // InvalidatePipelineStates sees to that.
        object = object != nullptr ? object : current;
        if (object->sourceState.*field == value)
            return object;
        // Works on a copy, because the original is shared by everyone holding its pointer and its
        // description is what the set finds it by.
        auto desc = object->sourceState;
        desc.*field = value;
        return create(state, desc);
    }
}

const DeviceBlendStateGLES* gles::UpdateColorMask(DeviceStateGLES& state, const DeviceBlendStateGLES* object, uint32_t mask)
{
    return VariantGLES(state, object, state.blendState, &GfxBlendState::renderTargetWriteMask, mask, &gles::CreateBlendState);
}

const DeviceBlendStateGLES* gles::UpdateAlphaTest(DeviceStateGLES& state, const DeviceBlendStateGLES* object, int function)
{
    return VariantGLES(state, object, state.blendState, &GfxBlendState::alphaTest, static_cast<int8_t>(function), &gles::CreateBlendState);
}

const DeviceDepthStateGLES* gles::UpdateDepthTest(DeviceStateGLES& state, const DeviceDepthStateGLES* object, bool write)
{
    return VariantGLES(state, object, state.depthState, &GfxDepthState::depthWrite, static_cast<uint8_t>(write ? 1 : 0), &gles::CreateDepthState);
}

const DeviceStencilStateGLES* gles::UpdateStencilMask(DeviceStateGLES& state, const DeviceStencilStateGLES* object, uint8_t mask)
{
    return VariantGLES(state, object, state.stencilState, &GfxStencilState::writeMask, mask, &gles::CreateStencilState);
}

// Changes two fields at once, so it does not go through VariantGLES. The values add to what the
// object already has: a stored bias of 1 plus 0.6 gives trunc(1.6) = 1, while the slope keeps its
// fraction. Passing a result back in adds the bias again.
const DeviceRasterStateGLES* gles::AddDepthBias(DeviceStateGLES& state, const DeviceRasterStateGLES* object, float bias, float slope)
{
    object = object != nullptr ? object : state.rasterState;
    GfxRasterState desc = object->sourceState;
    // The bias reaches GL as an integer: the sum is truncated, as the stored states expect.
    desc.depthBias = std::trunc(desc.depthBias + bias);
    desc.slopeScaledDepthBias += slope;
    return CreateRasterState(state, desc);
}

const DeviceRasterStateGLES* gles::AddForceCullMode(DeviceStateGLES& state, const DeviceRasterStateGLES* object, int cull)
{
    return VariantGLES(state, object, state.rasterState, &GfxRasterState::cullMode, static_cast<int32_t>(cull), &gles::CreateRasterState);
}

void gles::ApplyBlendState(DeviceStateGLES& state, const DeviceBlendStateGLES* object, float alphaRef, bool colorDummy)
{
    ApiGLES& gl = *state.api;
    const GraphicsCapsGLES& caps = gGraphicsCaps.gles;
    if (object == nullptr)
        object = state.blendState;
    // A dummy color target masks out all channels but keeps the rest of the state. A state that
    // writes no color anyway is replaced by the shared noColorWrite object, with its alpha test
    // carried over, so states differing just in blend factors cause no GL calls.
    if (colorDummy)
        object = UpdateColorMask(state, object, 0);
    else if (object->sourceState.renderTargetWriteMask == 0)
        object = object->sourceState.alphaTest != kFuncDisabled ? UpdateAlphaTest(state, state.noColorWrite, object->sourceState.alphaTest) : state.noColorWrite;
    // Greater than a reference of at most 0.01 rejects hardly any visible fragments, while alpha
    // testing costs these GPUs early depth rejection. A reference of 0.5 keeps the test.
    if (caps.isPowerVROrAdreno && object->sourceState.alphaTest == kFuncGreater && alphaRef <= 0.01f)
        object = UpdateAlphaTest(state, object, kFuncDisabled);

    // Kept for the whole function: state.blendState is replaced below, and the alpha test part
    // still has to know whether the object changed.
    const DeviceBlendStateGLES* previous = state.blendState;
    if (object != previous)
    {
        state.blendState = object;
        const uint32_t mask = object->sourceState.renderTargetWriteMask;
        if (previous == nullptr || mask != previous->sourceState.renderTargetWriteMask)
            gl.fn.glColorMask((mask & kColorWriteR) != 0, (mask & kColorWriteG) != 0, (mask & kColorWriteB) != 0, (mask & kColorWriteA) != 0);
        const bool blends = BlendsGLES(object);
        const bool blended = previous != nullptr && BlendsGLES(previous);
        if (blends)
        {
            if (!blended)
                gl.Enable(gl::kBlend);
            // Factors and equations are not sent while blending is off, so GL may still hold those
            // of an older state. Coming from a non-blending state, both are therefore sent without
            // comparing.
            if (!blended || object->srcColor != previous->srcColor || object->dstColor != previous->dstColor ||
                object->srcAlpha != previous->srcAlpha || object->dstAlpha != previous->dstAlpha)
                gl.fn.glBlendFuncSeparate(object->srcColor, object->dstColor, object->srcAlpha, object->dstAlpha);
            if (!blended || object->colorEquation != previous->colorEquation || object->alphaEquation != previous->alphaEquation)
            {
                // GL accepts advanced equations through glBlendEquation alone, not the separate
                // form, so the color equation serves for alpha too. Without the capability, here
                // or for min/max below, GL keeps its previous equation.
                if (object->kind & 2)
                {
                    if (caps.hasBlendAdvanced)
                        gl.fn.glBlendEquation(object->colorEquation);
                }
                else if ((object->kind & 1) == 0 || caps.hasBlendMinMax)
                    gl.fn.glBlendEquationSeparate(object->colorEquation, object->alphaEquation);
            }
        }
        else if (blended)
            gl.Disable(gl::kBlend);
    }
    // The reference value is not part of the blend object, so a new reference must trigger this
    // even when the object is the same.
    if (caps.hasAlphaTestQCOM && gl.fn.glAlphaFuncQCOM != nullptr &&
        (object != previous || alphaRef != state.alphaReference))
    {
        if (object->sourceState.alphaTest != kFuncDisabled)
        {
            gl.fn.glAlphaFuncQCOM(object->alphaFunc, alphaRef);
            gl.Enable(gl::kAlphaTestQCOM);
        }
        else
            gl.Disable(gl::kAlphaTestQCOM);
    }
    state.alphaReference = alphaRef;
}

void gles::ApplyDepthState(DeviceStateGLES& state, const DeviceDepthStateGLES* object, bool depthDummy)
{
    if (depthDummy)
        object = state.depthOff;
    const DeviceDepthStateGLES* previous = state.depthState;
    if (object == previous)
        return;
    ApiGLES& gl = *state.api;
    state.depthState = object;
    // kFuncDisabled turns the depth test off instead of setting a function. Since the comparison
    // is on the function, turning the test on again always sends the function as well.
    if (previous == nullptr || object->sourceState.depthFunc != previous->sourceState.depthFunc)
    {
        if (object->sourceState.depthFunc == kFuncDisabled)
            gl.Disable(gl::kDepthTest);
        else
        {
            gl.Enable(gl::kDepthTest);
            gl.fn.glDepthFunc(object->depthFunc);
        }
    }
    if (previous == nullptr || object->sourceState.depthWrite != previous->sourceState.depthWrite)
        gl.fn.glDepthMask(object->sourceState.depthWrite ? GL_TRUE : GL_FALSE);
}

// The reference is stored apart from the object, so both must match before the call can be
// skipped. The same object with reference 1 and then 2 is bound twice.
void gles::ApplyStencilState(DeviceStateGLES& state, const DeviceStencilStateGLES* object, int reference)
{
    if (object == state.stencilState && reference == state.stencilReference)
        return;
    state.api->BindStencilState(&object->sourceState, reference);
    state.stencilState = object;
    state.stencilReference = reference;
}

// A forceCull of -1 means no override. The variants are derived before the comparison, and equal
// inputs lead to the same shared object, so repeating a call with the same object and bias ends at
// the pointer test.
void gles::ApplyRasterState(DeviceStateGLES& state, const DeviceRasterStateGLES* object, float globalBias, float globalSlope, int forceCull)
{
    if (globalBias != 0.0f || globalSlope != 0.0f)
        object = AddDepthBias(state, object, globalBias, globalSlope);
    if (forceCull != -1)
        object = AddForceCullMode(state, object, forceCull);
    const DeviceRasterStateGLES* previous = state.rasterState;
    if (object == previous)
        return;
    ApiGLES& gl = *state.api;
    state.rasterState = object;
    const GfxRasterState& now = object->sourceState;
    if (previous == nullptr || now.cullMode != previous->sourceState.cullMode)
        gl.SetCullMode(now.cullMode);
    if (previous == nullptr || now.depthBias != previous->sourceState.depthBias || now.slopeScaledDepthBias != previous->sourceState.slopeScaledDepthBias)
    {
        if (now.depthBias != 0.0f || now.slopeScaledDepthBias != 0.0f)
        {
            // glPolygonOffset takes the slope factor first and the constant units second, the
            // reverse of the order in the raster description.
            gl.fn.glPolygonOffset(now.slopeScaledDepthBias, now.depthBias);
            gl.Enable(gl::kPolygonOffsetFill);
        }
        else
            gl.Disable(gl::kPolygonOffsetFill);
    }
}

// The unit indexes state.textures without a range check, so callers must pass a valid one. The
// unit is made active even when the texture turns out to be bound already.
void gles::SetTexture(DeviceStateGLES& state, uint32_t texture, int dimension, int unit, int sampler)
{
    ApiGLES& gl = *state.api;
    if (unit != state.activeTextureUnit)
    {
        gl.ActiveTextureUnit(unit);
        state.activeTextureUnit = unit;
    }
    TextureUnitStateGLES& record = state.textures[unit];
    if (sampler != record.sampler && gGraphicsCaps.hasComputeShaders && gGraphicsCaps.gles.hasSamplerObjects)
    {
        // Bit 0 of the index selects the filter mode and bit 1 the wrap mode: index 3 gives filter
        // 1 and wrap 0, index 0 gives filter 0 and wrap 1. Each is created on first use, with 0
        // meaning not yet created. Other indices unbind the sampler, so the texture's own
        // parameters apply.
        if (sampler >= 0 && sampler < 4)
        {
            if (state.builtinSamplers[sampler] == 0)
                state.builtinSamplers[sampler] = gl.CreateSampler(static_cast<TextureFilterMode>(sampler & 1), static_cast<TextureWrapMode>((sampler & 2) ? 0 : 1), 0);
            gl.BindSampler(unit, state.builtinSamplers[sampler]);
        }
        else
            gl.BindSampler(unit, 0);
        record.sampler = sampler;
    }
    // A unit beyond the count in use raises the count and binds without comparing. With one unit
    // in use, setting unit 3 makes it 4, so units 1 and 2 count as well.
    if (unit >= state.textureUnitsInUse)
        state.textureUnitsInUse = unit + 1;
    else if (record.texture == texture)
        return;
    gl.BindTexture(unit, texture, static_cast<TextureDimension>(dimension));
    record.texture = texture;
    record.dimension = dimension;
}

void gles::BindTextureForUpload(DeviceStateGLES& state, uint32_t texture, int dimension)
{
    // A fixed-function draw takes every unit in use for a stage: a texture written on its
    // way, a light's falloff or a font's glyphs, is not one it asked to sample.
    const int inUse = state.textureUnitsInUse;
    // Goes through SetTexture so that the record of unit 0 names the uploaded texture, and a later
    // draw wanting a different one binds it again. If no unit was in use, the call raises the
    // count to 1 and the next line returns it to 0.
    SetTexture(state, texture, dimension, 0, DeviceStateGLES::kNoBuiltinSampler);
    state.textureUnitsInUse = inUse;
}

// Fills the record with values no real setting would have, such as a color of -1, so that the next
// comparison finds a difference.
void gles::Invalidate(TextureUnitStateGLES& unit)
{
    for (float& c : unit.combinerColor)
        c = -1.0f;
    unit.bias = 1000000.0f;
    unit.texture = kGLInvalidName;
    unit.sampler = DeviceStateGLES::kNoBuiltinSampler;
    unit.combinerColorDesc = unit.combinerAlphaDesc = -1;
    unit.dimension = 0;
}

// Apart from the optional API reset this changes the records alone and sends nothing. The Apply
// functions compare against these objects, so GL must really be in the state they describe, or a
// needed change would be skipped.
void gles::InvalidatePipelineStates(const GfxContextGLES& context, DeviceStateGLES& state, bool resetApi)
{
    if (resetApi)
        state.api->Invalidate(context);
    state.depthState = state.depthOff;
    GfxBlendState blend;
    blend.renderTargetWriteMask = kColorWriteAll;
    state.blendState = CreateBlendState(state, blend);
    GfxStencilState stencil;
    state.stencilState = CreateStencilState(state, stencil);
    GfxRasterState raster;
    state.rasterState = CreateRasterState(state, raster);
    state.scissorEnabled = false;
}

void gles::Invalidate(const GfxContextGLES& context, DeviceStateGLES& state, bool resetApi)
{
    for (TextureUnitStateGLES& unit : state.textures)
        Invalidate(unit);
    // No unit is -1, so the next SetTexture selects its unit explicitly. The alpha and stencil
    // references below are set to -1 for the same reason: the next real value differs and gets
    // sent.
    state.activeTextureUnit = -1;
    state.textureUnitsInUse = 0;
    state.alphaReference = -1.0f;
    state.stencilReference = -1;
    state.backface = false;
    InvalidatePipelineStates(context, state, resetApi);
}

void gles::InitCommonState(const GfxContextGLES& context, DeviceStateGLES& state)
{
    GfxDepthState depthOff;
    depthOff.depthWrite = 0;
    depthOff.depthFunc = kFuncDisabled;
    // Must come before InvalidatePipelineStates, which makes depthOff the current depth state.
    state.depthOff = CreateDepthState(state, depthOff);
    GfxBlendState noColor;
    noColor.renderTargetWriteMask = 0;
    state.noColorWrite = CreateBlendState(state, noColor);
    InvalidatePipelineStates(context, state, true);
    // Forgets the sampler names without deleting them; SetTexture creates each again when it is
    // next asked for.
    for (uint32_t& sampler : state.builtinSamplers)
        sampler = 0;
}
