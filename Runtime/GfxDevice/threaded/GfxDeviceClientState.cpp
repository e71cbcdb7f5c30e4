// The client's render state: state objects, fixed-function state, texture combiners,
// shaders and their values, material properties, and the recording of display lists.

#include <atomic>
#include <cstring>
#include <new>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxPatchInfo.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderPropertyLookup.h"
#include "Runtime/GfxDevice/TexEnvData.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClientStateCaches.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Graphics/TextureTypes.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Shaders/ShaderImpl/ShaderValues.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
    // Stage indices run from 0 to 5, so the program type 6 below can never equal one. The test for
    // a stage's own type and the test for a combined program therefore exclude each other.
    const int kShaderStageCount = 6;
    // A program serving both the vertex and the fragment stage.
    const int kProgramTypeVertexAndFragment = 6;

    // The map's values are owning pointers. Clearing the map after the loop leaves no entry
    // pointing at a deleted record.
    template<class Map> void DeleteRecords(Map& map)
    {
        for (auto& entry : map)
            ORLIM_DELETE(entry.second, kMemGfxThread);
        map.clear();
    }

    template<class Record> const Record* ClientRecordOf(const void* state) { return static_cast<const Record*>(state); }
}

// Must be paired with DestroyClientStateCaches, which deletes under the same memory label.
ClientStateCaches* CreateClientStateCaches()
{
    return ORLIM_NEW(ClientStateCaches, kMemGfxThread)();
}

// Frees the client's records before the object that holds their maps, since deleting the maps
// alone would leak what they point to. No call goes to the real device from here. Null is accepted
// and does nothing.
void DestroyClientStateCaches(ClientStateCaches* caches)
{
    if (caches == nullptr)
        return;
    DeleteRecords(caches->blend);
    DeleteRecords(caches->depth);
    DeleteRecords(caches->stencil);
    DeleteRecords(caches->raster);
    ORLIM_DELETE(caches, kMemGfxThread);
}

// The bindings are a separate raw allocation, so they go back through ORLIM_FREE and before the
// record that holds their pointer. A record made for zero stages has no such block. The real
// object is not touched: it has to be deleted first, because its handle lives in the record.
void FreeClientTextureCombiners(ClientDeviceTextureCombiners* record)
{
    if (record == nullptr)
        return;
    if (record->bindings != nullptr)
        ORLIM_FREE(kMemGfxThread, record->bindings);
    ORLIM_DELETE(record, kMemGfxThread);
}

// ---------------------------------------------------------------------------
// State objects: a new description costs one command, an old one a look-up

#define GFX_COMMAND_CACHED_RECORD(Result, Name, Id, Rule, After, Parameters, Arguments, Wires)                                              \
    Result GfxDeviceClient::Name Parameters { return FindOrMakeStateRecord<kWorkerCmd_##Name> Arguments; }
#include "Runtime/GfxDevice/threaded/GfxCommandExpansion.h"

// Queues the state pointer followed by one float for the alpha reference. The float is registered
// as patchable, so its slot must lie in the stream itself and not in a local.
void GfxDeviceClient::RecordSetBlendState(const DeviceBlendState* state, const Techne::FloatVal& alphaRef, const Techne::PropertySheet* props,
                                          const Techne::ShaderPassContext& context)
{
    WriteCommand(kWorkerCmd_SetBlendState);
    Write<const void*>(state);
    // The slot is reserved before the buffer start is asked for. Both addresses then belong to the
    // same storage, and their difference is the slot's offset even if reserving space moved the
    // buffer.
    float* slot = static_cast<float*>(m_CommandQueue->GetWriteDataPointer(sizeof(float), 4));
    m_CurrentContext->patchInfo.AddPatchableFloat(alphaRef, *slot, m_CommandQueue->GetBuffer(), props, context);
}

// The value is kept twice: once for the device as a whole, and once in the current context, whose
// copy BeginRecording sets back to 0 for a new list.
void GfxDeviceClient::SetStencilRefWhenStencilWasSkipped(int stencilRef)
{
    m_StencilRefWhenSkipped = stencilRef;
    m_CurrentContext->stencilRef = stencilRef;
}

// ---------------------------------------------------------------------------
// Fixed-function state

void GfxDeviceClient::RecordSetFFMaterial(const Techne::VectorVal& ambient, const Techne::VectorVal& diffuse, const Techne::VectorVal& specular,
                                          const Techne::VectorVal& emissive, const Techne::FloatVal& shininess, const Techne::PropertySheet* props,
                                          const Techne::ShaderPassContext& context)
{
    WriteCommand(kWorkerCmd_SetFFMaterial);
    // The block is filled by byte offset: the four vectors lie at 0, 16, 32 and 48 and the
    // shininess at 64. GfxMaterialParams must keep that layout and be at least 68 bytes, or the
    // patches land on the wrong member.
    uint8_t* slots = static_cast<uint8_t*>(m_CommandQueue->GetWriteDataPointer(sizeof(GfxMaterialParams), 4));
    const void* start = m_CommandQueue->GetBuffer();
    GfxPatchInfo& patches = m_CurrentContext->patchInfo;
    // The order of this array is the order in memory, so swapping two entries would swap two
    // material colours for whoever reads the block.
    const Techne::VectorVal* vectors[4] = {&ambient, &diffuse, &specular, &emissive};
    for (int i = 0; i < 4; ++i)
        patches.AddPatchableVector(*vectors[i], *reinterpret_cast<Vector4f*>(slots + 16 * i), start, props, context);
    patches.AddPatchableFloat(shininess, *reinterpret_cast<float*>(slots + 64), start, props, context);
}

void GfxDeviceClient::RecordSetFFColor(const Techne::VectorVal& color, const Techne::PropertySheet* props, const Techne::ShaderPassContext& context)
{
    WriteCommand(kWorkerCmd_SetFFColor);
    Vector4f* slot = static_cast<Vector4f*>(m_CommandQueue->GetWriteDataPointer(sizeof(Vector4f), 4));
    m_CurrentContext->patchInfo.AddPatchableVector(color, *slot, m_CommandQueue->GetBuffer(), props, context);
}

void GfxDeviceClient::RecordEnableFFFog(FogMode mode, const Techne::FloatVal& start, const Techne::FloatVal& end, const Techne::FloatVal& density,
                                        const Techne::VectorVal& color, const Techne::PropertySheet* props, const Techne::ShaderPassContext& context)
{
    WriteCommand(kWorkerCmd_EnableFFFog);
    // Taken after the command is written and before the parameters are reserved, so it marks where
    // the fog block begins in this context's stream. Moving it past the next line would make it
    // point behind the block.
    m_CurrentContext->fogParamsOffset = int(m_CommandQueue->GetCurrentSize());
    GfxFogParams* fog = static_cast<GfxFogParams*>(m_CommandQueue->GetWriteDataPointer(sizeof(GfxFogParams), 4));
    const void* buffer = m_CommandQueue->GetBuffer();
    GfxPatchInfo& patches = m_CurrentContext->patchInfo;
    fog->mode = int(mode);
    // The colour is handled as one Vector4f, so the member must be four consecutive floats.
    patches.AddPatchableVector(color, *reinterpret_cast<Vector4f*>(fog->color), buffer, props, context);
    patches.AddPatchableFloat(start, fog->start, buffer, props, context);
    patches.AddPatchableFloat(end, fog->end, buffer, props, context);
    patches.AddPatchableFloat(density, fog->density, buffer, props, context);
    // The device's own copy is taken from the stream block after the lines above have worked on
    // it, so this has to stay last.
    m_FogParams = *fog;
}

// Only the mode is cleared. The distances, density and colour keep their last values, so the mode
// must be looked at before any of them is used.
void GfxDeviceClient::UpdateFogDisabled()
{
    m_FogParams.mode = 0;
}

void GfxDeviceClient::UpdateFogEnabled(const GfxFogParams& fog)
{
    m_FogParams = fog;
}

// Takes over the flags without knowing which programs stand behind them, so the program pointers
// are set to null. ForgetActiveProgram compares pointers and will therefore leave a flag set here
// alone.
void GfxDeviceClient::UpdateShadersActive(const bool active[6])
{
    for (int stage = 0; stage < kShaderStageCount; ++stage)
    {
        m_CurrentContext->shadersActive[stage] = active[stage];
        m_CurrentContext->activePrograms[stage] = nullptr;
    }
}

// ---------------------------------------------------------------------------
// Texture combiners

// Not made from its line: checked on the client against the caps and the pass's textures; the record keeps the bindings.
TextureCombinersHandle GfxDeviceClient::CreateTextureCombiners(int count, const Techne::TextureBinding* bindings,
                                                               const Techne::PropertySheet* props, bool hasVertexColorOrLighting,
                                                               bool usesAddSpecular)
{
    // The tests come before any allocation or command, so an empty handle means that nothing was
    // created and nothing needs deleting. A count of zero is valid and gives a record without
    // bindings.
    if (count < 0 || count > gGraphicsCaps.maxTexUnits || m_RealDevice == nullptr)
        return TextureCombinersHandle();
    for (int i = 0; i < count; ++i)
        if (!m_RealDevice->IsCombineModeSupported(bindings[i].combColor))
            return TextureCombinersHandle();
    const ShaderPropertyLookup& lookup = GetShaderPropertyLookup();
    // The shared pass context is optional. Without it the textures cannot be looked up, and the
    // check of their dimensions is skipped rather than failed.
    const Techne::ShaderPassContext* shared = lookup.getSharedPassContext != nullptr ? lookup.getSharedPassContext() : nullptr;
    if (shared != nullptr)
        for (int i = 0; i < count; ++i)
        {
            // The lookup fills in the dimension. Creation is refused only if the texture was found
            // and its dimension is unsupported; a name that the lookup cannot resolve passes.
            TextureDimension dimension = TextureDimension(-1);
            if (lookup.getTexEnvInfo(props, *shared, bindings[i].texName, &dimension) &&
                !lookup.isTexEnvSupported(bindings[i].texName, dimension))
                return TextureCombinersHandle();
        }

    ClientDeviceTextureCombiners* record = ORLIM_NEW_ALIGNED(ClientDeviceTextureCombiners, kMemGfxThread, 16)();
    record->count = count;
    if (count > 0)
    {
        record->bindings =
            static_cast<Techne::TextureBinding*>(ORLIM_MALLOC_ALIGNED(kMemGfxThread, sizeof(Techne::TextureBinding) * size_t(count), 16));
        // The memory is raw, so each binding is copy-constructed in place. The record has its own
        // array from here on, and the caller's may go away before the command is carried out.
        for (int i = 0; i < count; ++i)
            new (&record->bindings[i]) Techne::TextureBinding(bindings[i]);
    }
    // When queued, the handle is returned before a real object exists. That works because later
    // commands name the record, and the stream keeps the creation ahead of them. Code on this side
    // must not rely on the record's real handle in that case.
    if (!CallsRealDevice<kWorkerCmd_CreateTextureCombiners>())
    {
        // Each replay would create another real object for the same record, so a list containing
        // this command is run once by EndRecording and then released.
        m_CurrentContext->notRecordable = true;
        WriteCommand(kWorkerCmd_CreateTextureCombiners);
        Write<void*>(record);
        Write<int32_t>(count);
        // The two flags share one four-byte item. The spare bytes are zeroed so that no leftover
        // stream contents travel with them.
        uint8_t* flags = static_cast<uint8_t*>(m_CommandQueue->GetWriteDataPointer(4, 4));
        flags[0] = hasVertexColorOrLighting ? 1 : 0;
        flags[1] = usesAddSpecular ? 1 : 0;
        flags[2] = flags[3] = 0;
    }
    else
        record->real = m_RealDevice->CreateTextureCombiners(count, record->bindings, props, hasVertexColorOrLighting, usesAddSpecular);
    return TextureCombinersHandle(record);
}

// Not made from its line: the record and its bindings are freed after the real object, on the side that deletes it.
void GfxDeviceClient::DeleteTextureCombiners(TextureCombinersHandle& combiners)
{
    ClientDeviceTextureCombiners* record = static_cast<ClientDeviceTextureCombiners*>(combiners.object);
    if (record == nullptr)
        return;
    // The caller's handle is emptied first, so it can't be used for a second delete whichever path
    // follows.
    combiners.Reset();
    if (!CallsRealDevice<kWorkerCmd_DeleteTextureCombiners>())
    {
        WriteCommand(kWorkerCmd_DeleteTextureCombiners);
        // Once this is written the record belongs to the reader of the stream and must not be
        // touched here, as it may be freed at any moment.
        Write<void*>(record);
        return;
    }
    m_RealDevice->DeleteTextureCombiners(record->real);
    FreeClientTextureCombiners(record);
}

// Not made from its line: each stage is read from the sheet into the stream, patched while recording.
void GfxDeviceClient::SetTextureCombiners(TextureCombinersHandle combiners, const Techne::PropertySheet* props,
                                          const Techne::ShaderPassContext& context)
{
    ClientDeviceTextureCombiners* record = static_cast<ClientDeviceTextureCombiners*>(combiners.object);
    if (record == nullptr)
        return;
    if (CallsRealDevice<kWorkerCmd_SetTextureCombiners>())
        return m_RealDevice->SetTextureCombiners(record->real, props, context);
    // The count comes from the record and not from the real object, which the render thread may
    // not have created yet.
    const int count = record->count;
    WriteCommand(kWorkerCmd_SetTextureCombiners);
    Write<void*>(record);
    // Each stage takes 32 bytes: 16 for its TexEnvData and 16 for its scale and offset. All the
    // TexEnvData come first. With two stages the block is 64 bytes, the TexEnvData lie at 0 and
    // 16, and the vectors at 32 and 48. A TexEnvData of another size would break this sum.
    uint8_t* block = static_cast<uint8_t*>(m_CommandQueue->GetWriteDataPointer(uint32_t(count) * 32, 16));
    const ShaderPropertyLookup& lookup = GetShaderPropertyLookup();
    for (int i = 0; i < count; ++i)
    {
        const Techne::TextureBinding& binding = record->bindings[i];
        TexEnvData data;
        Vector4f scaleOffset;
        if (m_RecordDepth != 0)
        {
            // The lookup fills locals that are copied into the block below, so their own addresses
            // say nothing about the stream. The patch is given the final place instead, as an
            // offset from the buffer start: for stage 1 it is the block's offset plus 16.
            const ptrdiff_t offset = block + i * sizeof(TexEnvData) - reinterpret_cast<const uint8_t*>(m_CommandQueue->GetBuffer());
            // If no patch can be made for this texture, the values could not follow the properties
            // at a later call, so the list is marked as one not to keep.
            if (!m_CurrentContext->patchInfo.AddPatchableTexEnvAt(binding.texName, kTexDimAny, &data, &scaleOffset, offset, props, context))
                m_CurrentContext->notRecordable = true;
        }
        else
        {
            // Outside a recording the texture is resolved at once from the current properties, and
            // no patch is left behind. The location is required by the call but not used here.
            ShaderPropertyLocation location;
            const Techne::TexEnv* env = lookup.getTexEnv(props, context, binding.texName, kTexDimAny, &location);
            lookup.prepareTexEnv(env, &data);
            scaleOffset = lookup.getTexEnvScaleOffset(env);
        }
        std::memcpy(block + i * sizeof(TexEnvData), &data, sizeof(TexEnvData));
        std::memcpy(block + count * sizeof(TexEnvData) + i * sizeof(Vector4f), &scaleOffset, sizeof(Vector4f));
    }
    // The colours are one item, as the worker reads them: at the ring's end both wrap alike.
    ColorRGBAf* colors = static_cast<ColorRGBAf*>(m_CommandQueue->GetWriteDataPointer(uint32_t(count) * sizeof(ColorRGBAf), 4));
    for (int i = 0; i < count; ++i)
    {
        const Vector4f color = lookup.evaluateVector(record->bindings[i].constantColor, props, context);
        colors[i] = ColorRGBAf(color.x, color.y, color.z, color.w);
    }
    SubmitCommands();
}

// Takes values that are already resolved, so there is no property sheet to read and no patch to
// register. A list replays exactly the values passed in.
void GfxDeviceClient::SetTextureCombinersThreadable(TextureCombinersHandle combiners, const TexEnvData* texEnvData, const Vector4f* texColors,
                                                    const ColorRGBAf* fixedColors)
{
    ClientDeviceTextureCombiners* record = static_cast<ClientDeviceTextureCombiners*>(combiners.object);
    if (record == nullptr)
        return;
    if (CallsRealDevice<kWorkerCmd_SetTextureCombiners>())
        return m_RealDevice->SetTextureCombinersThreadable(record->real, texEnvData, texColors, fixedColors);
    // The same command as the resolving entry, with the caller's values copied in.
    const int count = record->count;
    WriteCommand(kWorkerCmd_SetTextureCombiners);
    Write<void*>(record);
    // Same layout as in SetTextureCombiners, because the same command reads it. The count is the
    // record's, so each of the three arrays passed in must hold at least that many entries.
    uint8_t* block = static_cast<uint8_t*>(m_CommandQueue->GetWriteDataPointer(uint32_t(count) * 32, 16));
    std::memcpy(block, texEnvData, size_t(count) * sizeof(TexEnvData));
    std::memcpy(block + count * sizeof(TexEnvData), texColors, size_t(count) * sizeof(Vector4f));
    std::memcpy(m_CommandQueue->GetWriteDataPointer(uint32_t(count) * sizeof(ColorRGBAf), 4), fixedColors, size_t(count) * sizeof(ColorRGBAf));
    SubmitCommands();
}

// Answers from the real device directly, without a command. With no device every mode counts as
// unsupported.
bool GfxDeviceClient::IsCombineModeSupported(unsigned combiner)
{
    return m_RealDevice != nullptr && m_RealDevice->IsCombineModeSupported(combiner);
}

// ---------------------------------------------------------------------------
// Programs, shaders and their values

// Not made from its line: it resolves the programs and their parameters from the sheet into
// each stage's values, patched while recording.
void GfxDeviceClient::SetShadersMainThread(Techne::SubProgram** programs, const Techne::PropertySheet* props,
                                           const Techne::ShaderPassContext& context)
{
    DisplayListContext& current = *m_CurrentContext;
    GpuProgram* gpuPrograms[kShaderStageCount] = {};
    GpuProgramParameters* params[kShaderStageCount] = {};
    int32_t sizes[kShaderStageCount] = {};
    const ShaderPropertyLookup& lookup = GetShaderPropertyLookup();
    // A stage without a program keeps its null pointers and a size of 0, and the later loops take
    // that size as the sign to skip it.
    for (int stage = 0; stage < kShaderStageCount; ++stage)
    {
        if (programs[stage] == nullptr)
            continue;
        lookup.getSubProgramParts(programs[stage], &gpuPrograms[stage], &params[stage]);
        if (params[stage] != nullptr)
        {
            // Ready before the render thread reads them.
            if (params[stage]->GetStatus() != GpuProgramParameters::kStatusReady)
                params[stage]->MakeReady();
            sizes[stage] = params[stage]->GetValuesSize();
        }
    }
    // Done before the paths split, so IsShaderActive gives the same answer whether the device is
    // called directly or through the stream.
    MirrorActiveShaders(gpuPrograms);

    if (CallsRealDevice<kWorkerCmd_SetShaders>())
    {
        // The values the real device would have prepared itself, from the same lookups.
        uint8_t* buffers[kShaderStageCount] = {};
        for (int stage = 0; stage < kShaderStageCount; ++stage)
            if (sizes[stage] > 0)
            {
                // These buffers live only for the call below. A stage without values keeps a null
                // pointer, which the freeing loop tests for.
                buffers[stage] = static_cast<uint8_t*>(ORLIM_MALLOC(kMemTempAlloc, size_t(sizes[stage])));
                params[stage]->PrepareValues(props, context, buffers[stage]);
            }
        m_RealDevice->SetShadersThreadable(gpuPrograms, const_cast<const GpuProgramParameters**>(params), buffers);
        for (uint8_t* buffer : buffers)
            if (buffer != nullptr)
                ORLIM_FREE(kMemTempAlloc, buffer);
        return;
    }

    WriteCommand(kWorkerCmd_SetShaders);
    GfxCmdSetShaders command;
    // The fixed part carries the size of each stage's values, and the values follow in stage
    // order. Sizes of 64, 32 and four zeros mean the command is followed by one item of 64 bytes
    // and one of 32, with nothing for the other stages. Writer and reader must skip the same
    // stages or everything after is misread.
    for (int stage = 0; stage < kShaderStageCount; ++stage)
    {
        command.programs[stage] = gpuPrograms[stage];
        command.params[stage] = params[stage];
        command.valueSizes[stage] = sizes[stage];
    }
    Write(command);
    const bool recording = m_RecordDepth != 0;
    for (int stage = 0; stage < kShaderStageCount; ++stage)
    {
        if (sizes[stage] <= 0)
            continue;
        uint8_t* values = static_cast<uint8_t*>(m_CommandQueue->GetWriteDataPointer(uint32_t(sizes[stage]), 4));
        // The values are prepared straight into the stream. Only a recording passes the buffer
        // start and the patch list; a live command passes null for both and gets plain values. The
        // buffer start is read after the slot was reserved, so that the two match.
        params[stage]->PrepareValues(props, context, values, recording ? reinterpret_cast<const uint8_t*>(m_CommandQueue->GetBuffer()) : nullptr,
                                     recording ? &current.patchInfo : nullptr, &current.notRecordable);
    }
}

// Works in two passes, because a combined program sets the flag of a stage other than its own. In
// a single pass, one bound at a lower stage would set the fragment flag and the loop would clear
// it again on reaching that stage.
void GfxDeviceClient::MirrorActiveShaders(GpuProgram* const* programs)
{
    DisplayListContext& current = *m_CurrentContext;
    for (int stage = 0; stage < kShaderStageCount; ++stage)
    {
        current.shadersActive[stage] = false;
        current.activePrograms[stage] = programs[stage];
    }
    for (int stage = 0; stage < kShaderStageCount; ++stage)
    {
        if (programs[stage] == nullptr)
            continue;
        // A program is active for a stage only if its type is that stage's index or the combined
        // type. Any other program is still remembered in activePrograms, but sets no flag.
        const int type = programs[stage]->GetProgramType();
        if (type == stage)
            current.shadersActive[stage] = true;
        if (type == kProgramTypeVertexAndFragment)
            current.shadersActive[kShaderVertex] = current.shadersActive[kShaderFragment] = true;
    }
    // BeginRecording clears this, so in a recording it tells whether the list itself has set
    // shaders or merely inherited the flags.
    current.hasShaderState = true;
}

void GfxDeviceClient::SetShadersThreadable(GpuProgram** programs, const GpuProgramParameters** params, const uint8_t* const* paramsBuffer)
{
    MirrorActiveShaders(programs);
    if (CallsRealDevice<kWorkerCmd_SetShaders>())
        return m_RealDevice->SetShadersThreadable(programs, params, paramsBuffer);
    // The caller's prepared values travel inline, as the resolving entry's do: the caller
    // may reuse its buffers as soon as this returns.
    GfxCmdSetShaders command;
    for (int stage = 0; stage < kShaderStageCount; ++stage)
    {
        command.programs[stage] = programs[stage];
        command.params[stage] = params[stage];
        // Without a program, parameters or a prepared buffer the size is 0 and no bytes follow.
        // Otherwise the buffer must hold at least GetValuesSize bytes, since that many are copied
        // below.
        const bool hasValues = programs[stage] != nullptr && params[stage] != nullptr && paramsBuffer != nullptr && paramsBuffer[stage] != nullptr;
        command.valueSizes[stage] = hasValues ? int32_t(params[stage]->GetValuesSize()) : 0;
    }
    WriteCommand(kWorkerCmd_SetShaders);
    Write(command);
    for (int stage = 0; stage < kShaderStageCount; ++stage)
        if (command.valueSizes[stage] > 0)
            std::memcpy(m_CommandQueue->GetWriteDataPointer(uint32_t(command.valueSizes[stage]), 4), paramsBuffer[stage], size_t(command.valueSizes[stage]));
}

// The range is tested before the array is indexed, so a stage outside 0 to 5 is simply reported as
// inactive.
bool GfxDeviceClient::IsShaderActive(ShaderType stage) const
{
    return stage >= 0 && stage < kShaderStageCount && m_CurrentContext->shadersActive[stage];
}

// Goes through every context, not just the current one. The null test in the loop condition is
// needed because empty stages hold null too and would otherwise match.
void GfxDeviceClient::ForgetActiveProgram(const GpuProgram* program)
{
    // The stages the destroyed program was bound to are no longer active, in the live
    // stream's mirror as in an open recording's: its address may come back for another.
    for (DisplayListContext& context : m_Contexts)
        for (int stage = 0; program != nullptr && stage < kShaderStageCount; ++stage)
        {
            if (context.activePrograms[stage] != program)
                continue;
            context.activePrograms[stage] = nullptr;
            // The type is read from the program itself, so this must run while the program is
            // still alive. The destroy methods call it before they hand the program on.
            const int type = program->GetProgramType();
            if (type == stage)
                context.shadersActive[stage] = false;
            if (type == kProgramTypeVertexAndFragment)
                context.shadersActive[kShaderVertex] = context.shadersActive[kShaderFragment] = false;
        }
}

// Takes one of three routes: a thread that neither writes the stream nor owns the device leaves
// the pointer for WritePendingDestroys, a direct call goes to the real device, and otherwise a
// command is queued behind those that may still use the sub-program.
void GfxDeviceClient::DestroySubProgram(Techne::SubProgram* subprogram)
{
    if (!IsStreamWriter() && !IsRealGfxDeviceThreadOwner())
    {
        // Another thread would be a second writer of the stream: its writer sends it, in order.
        Mutex::AutoLock lock(m_PendingDestroysMutex);
        m_PendingSubPrograms.push_back(subprogram);
        m_DestroysPending.store(true, std::memory_order_release);
        return;
    }
    GpuProgram* program = nullptr;
    GpuProgramParameters* params = nullptr;
    const ShaderPropertyLookup& lookup = GetShaderPropertyLookup();
    if (subprogram != nullptr && lookup.getSubProgramParts != nullptr)
        lookup.getSubProgramParts(subprogram, &program, &params);
    // The mirrored state belongs to the stream's writer, so a device thread that isn't the writer
    // leaves it alone.
    if (IsStreamWriter())
        ForgetActiveProgram(program);
    // A caller that isn't the writer can only be the device's owner here, as any other has already
    // returned above. It may call the device but must not write a command.
    if (CallsRealDevice<kWorkerCmd_DestroySubProgram>() || !IsStreamWriter())
        return m_RealDevice->DestroySubProgram(subprogram);
    // A second call of the list would destroy the same sub-program again.
    m_CurrentContext->notRecordable = true;
    WriteCall<kWorkerCmd_DestroySubProgram>(subprogram);
}

void GfxDeviceClient::DestroyGpuProgram(const GpuProgram* program)
{
    if (program == nullptr)
        return;
    const bool writer = IsStreamWriter();
    // A sub-program the render thread frees takes its program with it there, after every
    // command before; so does the writer while it holds the device, unless a recording open
    // may name the program.
    if (IsRealGfxDeviceThreadOwner() && !(writer && m_RecordDepth != 0))
    {
        if (writer)
            ForgetActiveProgram(program);
        return m_RealDevice->DestroyGpuProgram(program);
    }
    if (!writer)
    {
        // Another thread would be a second writer of the stream: its writer sends it, in order.
        Mutex::AutoLock lock(m_PendingDestroysMutex);
        m_PendingPrograms.push_back(program);
        m_DestroysPending.store(true, std::memory_order_release);
        return;
    }
    ForgetActiveProgram(program);
    // While a list is being recorded the destroy goes into the stream, because commands recorded
    // earlier may name the program and have not run yet.
    if (CallsRealDevice<kWorkerCmd_DestroyGpuProgram>() && m_RecordDepth == 0)
        return m_RealDevice->DestroyGpuProgram(program);
    // Commands naming it may still be in the stream: the render thread frees it after them.
    // A list would free it at each call.
    m_CurrentContext->notRecordable = true;
    WriteCall<kWorkerCmd_DestroyGpuProgram>(program);
}

// Sends what other threads have left behind. The flag lets the writer skip the lock when nothing
// waits, and its acquire load pairs with the release store of the thread that queued an item.
void GfxDeviceClient::WritePendingDestroys()
{
    if (!m_DestroysPending.load(std::memory_order_acquire) || !IsStreamWriter())
        return;
    dynamic_array<const GpuProgram*> programs(kMemGfxThread);
    dynamic_array<Techne::SubProgram*> subprograms(kMemGfxThread);
    {
        Mutex::AutoLock lock(m_PendingDestroysMutex);
        // Swapping keeps the lock short: the destroys below then work on arrays that no other
        // thread can reach. As the caller is the writer, none of them is put back on the pending
        // lists.
        programs.swap(m_PendingPrograms);
        subprograms.swap(m_PendingSubPrograms);
        // Cleared under the lock that also covers adding an item and setting the flag. An item
        // added later sets it again, so none is left waiting unnoticed; the lock gives the
        // ordering, and relaxed is enough.
        m_DestroysPending.store(false, std::memory_order_relaxed);
    }
    for (Techne::SubProgram* subprogram : subprograms)
        DestroySubProgram(subprogram);
    for (const GpuProgram* program : programs)
        DestroyGpuProgram(program);
}

// Not made from its line: it lays a property sheet, two arrays from one object joined into one
// block (two streamed above half the ring), which the worker rebuilds into a sheet.
void GfxDeviceClient::SetMaterialProperties(const MaterialPropertyBlock& block)
{
    if (CallsRealDevice<kWorkerCmd_SetMaterialProperties>())
        return m_RealDevice->SetMaterialProperties(block);
    ThreadedStreamBuffer& stream = *m_CommandQueue;
    // The second count is in floats, not bytes: a value of 20 means 80 bytes of data.
    const GfxCmdMaterialProperties counts = {int32_t(block.GetPropertyCount()), int32_t(block.GetBufferSize())};
    WriteCommand(kWorkerCmd_SetMaterialProperties);
    stream.WriteValueType(counts);
    // Sized from the counts written: the reader steps over exactly these bytes.
    const size_t recordBytes = size_t(counts.propertyCount) * sizeof(MaterialPropertyBlock::Property);
    const size_t valueBytes = size_t(counts.valueCount) * sizeof(float);
    const size_t total = recordBytes + valueBytes;
    // While recording, the data is requested as a kept block, since the list may be called long
    // after the property block has changed or gone. A live command has no such need.
    if (GetGfxDataBlockForm(stream, total, false, m_RecordDepth == 0 ? kGfxBlockLive : kGfxBlockKept) == kGfxBlockStreamed)
    {
        stream.WriteStreamingData(block.GetPropertiesBegin(), uint32_t(recordBytes), 4, kGfxStreamChunkSize);
        stream.WriteStreamingData(block.GetBufferBegin(), uint32_t(valueBytes), 4, kGfxStreamChunkSize);
        return;
    }
    // A large block may need room only the reader can free: let it see what precedes.
    if (total > kGfxStreamChunkSize)
        stream.WriteSubmitData();
    // An empty block has no arrays to copy from (null).
    uint8_t* bytes = static_cast<uint8_t*>(stream.GetWriteDataPointer(uint32_t(total), 4));
    // The records come first and the floats directly after them, so 20 floats fill the last 80
    // bytes of the block. The reader finds them by the same sum from the property count.
    if (recordBytes > 0)
        std::memcpy(bytes, block.GetPropertiesBegin(), recordBytes);
    if (valueBytes > 0)
        std::memcpy(bytes + recordBytes, block.GetBufferBegin(), valueBytes);
}

// ---------------------------------------------------------------------------
// Recording

bool GfxDeviceClient::BeginRecording()
{
    // The context stack has two levels: recordings do not nest.
    if (m_RecordDepth != 0)
    {
        ErrorString("BeginRecording called while a display list is being recorded");
        return false;
    }
    // The old context is held before the switch, because its shader state is copied into the new
    // one below.
    DisplayListContext& previous = *m_CurrentContext;
    m_RecordingThread.store(Thread::GetCurrentThreadID(), std::memory_order_release);
    m_RecordDepth = 1;
    m_IsRecording = true;
    m_CurrentContext = &m_Contexts[1];
    // The list starts with the shaders active at this moment, so IsShaderActive answers sensibly
    // before the recording sets any of its own. The stencil reference is not carried over and
    // starts at 0.
    for (int stage = 0; stage < kShaderStageCount; ++stage)
    {
        m_CurrentContext->shadersActive[stage] = previous.shadersActive[stage];
        m_CurrentContext->activePrograms[stage] = previous.activePrograms[stage];
    }
    m_CurrentContext->hasShaderState = false;
    m_CurrentContext->stencilRef = 0;
    m_CommandQueue = m_CurrentContext->stream;
    // Sends commands into the recording stream even if this thread holds the device and would
    // otherwise call it directly. EndRecording works the value out anew.
    m_Serialize = true;
    return true;
}

// Closes the recording, switches back to the live stream and runs the list once. False means
// either that no recording was open or that the list could not be kept; in the second case its
// commands have still been carried out.
bool GfxDeviceClient::EndRecording(GfxDisplayList** outDisplayList, const Techne::ShaderPassContext& context)
{
    // Set to null first, so that each failing return leaves the caller without a list.
    if (outDisplayList != nullptr)
        *outDisplayList = nullptr;
    if (m_RecordDepth == 0)
    {
        ErrorString("EndRecording called without a display list being recorded");
        return false;
    }
    // The end marker has to be in the stream before the size is read for the list, or a replay
    // would have nothing to stop at.
    WriteCommand(kWorkerCmd_DisplayListEnd);
    DisplayListContext& recorded = *m_CurrentContext;
    // Read before the context is reset, as it is needed twice further down. The list too must be
    // built from the buffer and the patches before that reset.
    const bool notRecordable = recorded.notRecordable;
    ThreadedDisplayList* list = ORLIM_NEW(ThreadedDisplayList, kMemGfxThread)(*this, m_CommandQueue->GetBuffer(),
                                                                              m_CommandQueue->GetCurrentSize(), recorded);
    recorded.Reset();
    m_RecordDepth = 0;
    m_IsRecording = false;
    // A main thread that holds the device keeps calling it directly.
    m_Serialize = m_Threaded && m_OwnershipCount == 0;
    // The live context and stream must be current again before the list is called, or its commands
    // would go back into the recording just closed.
    m_CurrentContext = &m_Contexts[0];
    m_CommandQueue = m_CurrentContext->stream;
    // A present recorded runs with the list now, and is waited for as any other.
    m_PresentRecorded = false;

    // What was recorded takes effect now, kept or not.
    list->Call(context);
    // A fence or a present it made is waited for from now on: the render thread must be able
    // to reach the call.
    if (notRecordable && m_Threaded)
    {
        // The data is submitted before the fence is published. In the other order a thread could
        // see the fence as submitted and wait for work the render thread cannot reach yet.
        m_LiveStream.WriteSubmitData();
        m_SubmittedFence.store(m_CPUFence.load(std::memory_order_relaxed), std::memory_order_release);
    }
    m_RecordingThread.store(Thread::ThreadID{}, std::memory_order_release);
    if (notRecordable)
    {
        // The list has already run once, so releasing it loses only the chance to repeat it.
        list->Release();
        return false;
    }
    // The caller takes over the reference and must release it. If no list was asked for, it is
    // given up here.
    if (outDisplayList != nullptr)
        *outDisplayList = list;
    else
        list->Release();
    return true;
}
