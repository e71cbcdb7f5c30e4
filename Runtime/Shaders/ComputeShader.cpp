/*
 * Holds the stored variants of a compute shader and turns the running one into device programs,
 * constant buffers and binding tables for its kernels. AwakeFromLoad builds this runtime state
 * from m_Variants once they are loaded. The setters then change a CPU copy of the constants or the
 * tables, and DispatchComputeShader hands both to the device before it runs a kernel. A kernel
 * index names the same entry in the running variant and in m_Kernels. Release has a device half
 * and a memory half, which must run in that order.
 */
#include "Runtime/Shaders/ComputeShader.h"

#include <cstring>
#include <string>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

using Techne::FastPropertyName;

ORLIM_IMPLEMENT_OBJECT_CLASS(ComputeShader, false)

void RegisterClass_ComputeShader()
{
    RegisterInitializeClassCallback(ComputeShader::GetClassIDStatic(), &ComputeShader::RegisterClass, nullptr, nullptr, nullptr);
}

namespace
{
    // A property name as files hold it: its text, interned again when read.
    struct StoredComputeName
    {
        FastPropertyName* target;
        static const char* GetTypeString() { return "FastPropertyName"; }
        template<class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            // One function serves both directions: the text is filled before the transfer when
            // writing and turned back into a name after it when reading. A name that is not valid
            // is written as empty text and read back as a default name.
            std::string text;
            if constexpr (!TransferFunction::IsReading())
                text = target->IsValid() ? target->GetName() : "";
            transfer.Transfer(text, "name");
            if constexpr (TransferFunction::IsReading())
                *target = text.empty() ? FastPropertyName() : FastPropertyName(text.c_str());
        }
    };

    template<class TransferFunction> void TransferComputeName(TransferFunction& transfer, FastPropertyName& name, const char* field)
    {
        StoredComputeName stored{&name};
        transfer.Transfer(stored, field);
    }

    bool IsGLRenderer(int renderer)
    {
        return renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x || renderer == kGfxRendererOpenGLCore;
    }

    // Top bit of an entry in outBindPoints: set while the slot holds a texture, clear while it
    // holds a buffer. The remaining bits are the bind point itself.
    const uint32_t kOutputIsTexture = 0x80000000u;

    // The pointer leads into the variant's own vector, so it must not be kept across a change to
    // the variants.
    const ComputeShaderKernel* KernelOf(const ComputeShaderVariant& variant, unsigned kernel)
    {
        return kernel < variant.kernels.size() ? &variant.kernels[kernel] : nullptr;
    }

    // The runtime tables have a fixed size while the stored lists do not, so loops and device
    // calls limit their counts here.
    unsigned TableCount(size_t count)
    {
        return count < size_t(kMaxComputeResources) ? unsigned(count) : unsigned(kMaxComputeResources);
    }
}

// The same code reads and writes, so the order and names of the fields in these functions are the
// stored layout. The secondary bind point is used for the counters of input and output buffers.
template<class TransferFunction> void ComputeShaderResource::Transfer(TransferFunction& transfer)
{
    TransferComputeName(transfer, name, "name");
    TransferComputeName(transfer, generatedName, "generatedName");
    transfer.Transfer(bindPoint, "bindPoint");
    transfer.Transfer(secondaryBindPoint, "secondaryBindPoint");
}

template<class TransferFunction> void ComputeShaderBuiltinSampler::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(sampler, "sampler");
    transfer.Transfer(bindPoint, "bindPoint");
}

template<class TransferFunction> void ComputeShaderParam::Transfer(TransferFunction& transfer)
{
    TransferComputeName(transfer, name, "name");
    transfer.Transfer(type, "type");
    transfer.Transfer(offset, "offset");
    transfer.Transfer(arraySize, "arraySize");
    transfer.Transfer(rowCount, "rowCount");
    transfer.Transfer(colCount, "colCount");
}

template<class TransferFunction> void ComputeShaderCB::Transfer(TransferFunction& transfer)
{
    TransferComputeName(transfer, name, "name");
    transfer.Transfer(byteSize, "byteSize");
    transfer.Transfer(params, "params");
}

template<class TransferFunction> void ComputeShaderKernel::Transfer(TransferFunction& transfer)
{
    TransferComputeName(transfer, name, "name");
    transfer.Transfer(cbs, "cbs");
    transfer.Transfer(textures, "textures");
    transfer.Transfer(builtinSamplers, "builtinSamplers");
    transfer.Transfer(inBuffers, "inBuffers");
    transfer.Transfer(outBuffers, "outBuffers");
    transfer.Transfer(code, "code");
    // The code can have any length, so the stream is aligned again before whatever follows the
    // kernel.
    transfer.Align();
}

template<class TransferFunction> void ComputeShaderVariant::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(targetRenderer, "targetRenderer");
    transfer.Transfer(targetLevel, "targetLevel");
    transfer.Transfer(kernels, "kernels");
    transfer.Transfer(constantBuffers, "constantBuffers");
    transfer.Transfer(resourcesResolved, "resourcesResolved");
    transfer.Align();
}

// Starts in the state DestroyRuntimeDataWorkerThread leaves behind: with no kernels and no
// constant buffers, the setters and the dispatch find nothing to act on.
ComputeShader::ComputeShader(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode)
    , m_KernelCount(0)
    , m_CBData(nullptr)
    , m_CBTotalSize(0)
    , m_CBOffsets()
    , m_CBSizes()
    , m_CBDirty(0)
    , m_CBCount(0)
{
}

// Frees memory only. Device objects must already have been released by MainThreadCleanup, because
// the handles are lost with m_Kernels.
ComputeShader::~ComputeShader()
{
    DestroyRuntimeDataWorkerThread();
}

void ComputeShader::MainThreadCleanup()
{
    DestroyRuntimeDataMainThread();
    Super::MainThreadCleanup();
}

void ComputeShader::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // CreateRuntimeData does not release what it replaces, so the state from an earlier load has
    // to go first.
    DestroyRuntimeData();
    CreateRuntimeData();
}

// Gives the stored variant for a renderer, or adds an empty one when none fits, so the caller gets
// a usable reference either way. Adding can move the vector's storage, which ends the life of
// references and kernel pointers taken earlier. For renderers outside the GL group the level plays
// no part in the match.
ComputeShaderVariant& ComputeShader::GetCompatibleVariant(int renderer, int level)
{
    const bool runningDevice = renderer == kRunningDeviceRenderer;
    if (runningDevice)
    {
        GfxDevice* device = GetUncheckedGfxDevice();
        renderer = device != nullptr ? int(device->GetRenderer()) : int(kGfxRendererNull);
        if (IsGLRenderer(renderer))
            level = gGraphicsCaps.gles.featureLevel;
    }
    if (!IsGLRenderer(renderer))
    {
        for (ComputeShaderVariant& variant : m_Variants)
            if (variant.targetRenderer == renderer)
                return variant;
    }
    else if (!runningDevice)
    {
        // For a renderer named by the caller only the exact level will do; the fallback to a lower
        // level is kept for the running device.
        for (ComputeShaderVariant& variant : m_Variants)
            if (variant.targetRenderer == renderer && variant.targetLevel == level)
                return variant;
    }
    else
    {
        // Levels 1 to 5 form one family and 7 to 15 the other, and a fallback stays inside its
        // family. With a device level of 4 and stored levels 1, 3 and 5, level 1 becomes the
        // candidate, 3 replaces it and 5 is too high, so 3 is used. A device level of 9 with only
        // level 5 stored finds nothing.
        const bool esFamily = level >= 1 && level <= 5;
        const int familyFirst = esFamily ? 1 : 7;
        const int familyLast = esFamily ? 5 : 15;
        int candidate = -1;
        for (size_t i = 0; i < m_Variants.size(); ++i)
        {
            const ComputeShaderVariant& variant = m_Variants[i];
            if (variant.targetRenderer != renderer)
                continue;
            if (variant.targetLevel == level)
                return m_Variants[i];
            // The best lower level of the family; an earlier variant of a level wins over a later one.
            if (variant.targetLevel >= familyFirst && variant.targetLevel <= familyLast && variant.targetLevel < level &&
                (candidate < 0 || variant.targetLevel > m_Variants[size_t(candidate)].targetLevel))
                candidate = int(i);
        }
        if (candidate >= 0)
            return m_Variants[size_t(candidate)];
    }
    // The empty variant stays in m_Variants, so the next request with the same renderer and level
    // finds it instead of adding another. It has no kernels, which makes FindKernel return -1.
    ComputeShaderVariant empty;
    empty.targetRenderer = renderer;
    empty.targetLevel = level;
    m_Variants.push_back(empty);
    return m_Variants.back();
}

int ComputeShader::FindKernel(FastPropertyName name)
{
    const std::vector<ComputeShaderKernel>& kernels = RunningVariant().kernels;
    for (size_t i = 0; i < kernels.size(); ++i)
        if (kernels[i].name == name)
            return int(i);
    return -1;
}

// Guards the fixed-size tables that CreateRuntimeData fills without further checks. A list of
// exactly kMaxComputeResources entries still fits. The first list found to be too long is the one
// named in the error.
bool ComputeShader::CheckVariantFitsTables(const ComputeShaderVariant& variant) const
{
    const char* what = nullptr;
    if (variant.constantBuffers.size() > size_t(kMaxComputeResources))
        what = "constant buffers";
    for (const ComputeShaderKernel& kernel : variant.kernels)
    {
        if (what != nullptr)
            break;
        if (kernel.cbs.size() > size_t(kMaxComputeResources))
            what = "bound constant buffers in a kernel";
        else if (kernel.textures.size() > size_t(kMaxComputeResources))
            what = "textures in a kernel";
        else if (kernel.builtinSamplers.size() > size_t(kMaxComputeResources))
            what = "samplers in a kernel";
        else if (kernel.inBuffers.size() > size_t(kMaxComputeResources))
            what = "input buffers in a kernel";
        else if (kernel.outBuffers.size() > size_t(kMaxComputeResources))
            what = "output buffers in a kernel";
    }
    if (what == nullptr)
        return true;
    ErrorStringWithInstanceID(Format("Compute shader '%s' is not used on this device: its variant has more than %d %s.", GetName(),
                                     int(kMaxComputeResources), what),
                              GetInstanceID());
    return false;
}

// Expects the old runtime state to be gone already. If there is no device or the variant does not
// fit, it returns with the kernel count still zero, so later dispatches do nothing.
void ComputeShader::CreateRuntimeData()
{
    GfxDevice* devicePointer = GetUncheckedGfxDevice();
    if (devicePointer == nullptr)
        return;
    GfxDevice& device = *devicePointer;
    ComputeShaderVariant& variant = RunningVariant();
    if (!CheckVariantFitsTables(variant))
        return;
    m_Kernels.assign(variant.kernels.size(), KernelRuntime());
    m_KernelCount = int(variant.kernels.size());
    for (size_t k = 0; k < variant.kernels.size(); ++k)
    {
        ComputeShaderKernel& kernel = variant.kernels[k];
        KernelRuntime& runtime = m_Kernels[k];
        runtime.program = device.CreateComputeProgram(kernel.code.data(), kernel.code.size());
        // Runs before the tables are filled because they copy names and bind points from the lists
        // this call may complete.
        device.ResolveComputeProgramResources(runtime.program, kernel, variant.constantBuffers, runtime.uniforms, variant.resourcesResolved);
        // The device may have filled the lists: they must still fit the tables.
        if (!CheckVariantFitsTables(variant))
        {
            // Also releases the programs made for earlier kernels; the entries not reached yet
            // have invalid handles and are skipped.
            DestroyRuntimeData();
            return;
        }
        // A bind point of -1 means that this kernel does not use the constant buffer; the dispatch
        // relies on it when it clears dirty bits.
        for (int& bindPoint : runtime.cbBindPoints)
            bindPoint = -1;
        // Turns the kernel's own list into a table indexed like variant.constantBuffers. If the
        // variant has buffers A and B and the kernel lists only B at bind point 3, the table
        // starts with -1, 3.
        for (const ComputeShaderResource& cb : kernel.cbs)
            for (size_t i = 0; i < variant.constantBuffers.size(); ++i)
                if (variant.constantBuffers[i].name == cb.name)
                {
                    runtime.cbBindPoints[i] = cb.bindPoint;
                    break;
                }
        for (size_t i = 0; i < kernel.textures.size(); ++i)
        {
            runtime.texBindPoints[i] = kernel.textures[i].bindPoint;
            runtime.textures[i] = TextureID();
            runtime.texDims[i] = kTexDim2D;
        }
        // Packs the sampler into the high 16 bits and the bind point into the low 16: sampler 2 at
        // bind point 5 gives 0x00020005. The mask keeps a negative bind point from spilling into
        // the sampler half.
        for (size_t i = 0; i < kernel.builtinSamplers.size(); ++i)
            runtime.builtinSamplers[i] = (uint32_t(kernel.builtinSamplers[i].sampler) << 16) | (uint32_t(kernel.builtinSamplers[i].bindPoint) & 0xFFFFu);
        for (size_t i = 0; i < kernel.inBuffers.size(); ++i)
        {
            runtime.inBindPoints[i] = kernel.inBuffers[i].bindPoint;
            runtime.inCounterBindPoints[i] = kernel.inBuffers[i].secondaryBindPoint;
            runtime.inBuffers[i] = ComputeBufferID();
        }
        for (size_t i = 0; i < kernel.outBuffers.size(); ++i)
        {
            // The top bit is cleared so that each output starts out as a buffer slot until
            // SetTextureParam claims it.
            runtime.outBindPoints[i] = uint32_t(kernel.outBuffers[i].bindPoint) & ~kOutputIsTexture;
            runtime.outCounterBindPoints[i] = kernel.outBuffers[i].secondaryBindPoint;
            runtime.outBuffers[i] = ComputeBufferID();
            runtime.outTextures[i] = TextureID();
            runtime.outTexDims[i] = kTexDim2D;
        }
    }

    // Counted after the kernel loop, since resolving a kernel may have added constant buffers.
    m_CBCount = unsigned(variant.constantBuffers.size());
    uint32_t total = 0;
    // All constant buffers share one block, laid end to end. Sizes of 64 and 32 give offsets 0 and
    // 64 and a total of 96; a negative size counts as 0.
    for (unsigned i = 0; i < m_CBCount; ++i)
    {
        const int byteSize = variant.constantBuffers[i].byteSize;
        m_CBOffsets[i] = total;
        m_CBSizes[i] = byteSize > 0 ? uint32_t(byteSize) : 0u;
        total += m_CBSizes[i];
    }
    m_CBTotalSize = int(total);
    // At least one byte is allocated, even when there are no constants, so the request is never
    // for zero bytes. Clearing the block makes parameters that were never set read as zero.
    m_CBData = static_cast<uint8_t*>(ORLIM_MALLOC(kMemShader, total != 0 ? total : 1));
    std::memset(m_CBData, 0, total != 0 ? total : 1);
    m_CBDirty = 0;
    device.CreateComputeConstantBuffers(m_CBCount, m_CBSizes, m_CBHandles);
}

// Releases what belongs to the device and leaves the tables and m_CBData to the worker half. Each
// program handle is reset, so a second call does not destroy the same program twice.
void ComputeShader::DestroyRuntimeDataMainThread()
{
    GfxDevice* device = GetUncheckedGfxDevice();
    for (KernelRuntime& runtime : m_Kernels)
    {
        if (device != nullptr && runtime.program.IsValid())
            device->DestroyComputeProgram(runtime.program);
        runtime.program = ComputeProgramHandle();
        runtime.uniforms.clear();
    }
    if (device != nullptr && m_CBCount != 0)
        device->DestroyComputeConstantBuffers(m_CBCount, m_CBHandles);
    for (ConstantBufferHandle& handle : m_CBHandles)
        handle = ConstantBufferHandle();
}

// Touches no device. It must come second, because it drops the program handles and the constant
// buffer count that the main thread half needs.
void ComputeShader::DestroyRuntimeDataWorkerThread()
{
    m_Kernels.clear();
    m_Kernels.shrink_to_fit();
    if (m_CBData != nullptr)
        ORLIM_FREE(kMemShader, m_CBData);
    m_CBData = nullptr;
    m_KernelCount = 0;
    m_CBTotalSize = 0;
    m_CBDirty = 0;
    m_CBCount = 0;
}

void ComputeShader::DestroyRuntimeData()
{
    DestroyRuntimeDataMainThread();
    DestroyRuntimeDataWorkerThread();
}

// Looks for the name in the constant buffers first, where a write changes only the CPU copy and
// waits for a dispatch. A name found in none of them is treated as a loose uniform and sent to the
// device at once.
void ComputeShader::SetValueParam(FastPropertyName name, int byteSize, const void* data)
{
    ComputeShaderVariant& variant = RunningVariant();
    for (size_t i = 0; i < variant.constantBuffers.size(); ++i)
        for (const ComputeShaderParam& param : variant.constantBuffers[i].params)
        {
            if (param.name != name)
                continue;
            // Only the first buffer that declares the name is written.
            if (i >= m_CBCount || m_CBData == nullptr || byteSize < 0 || param.offset < 0 || uint32_t(param.offset) >= m_CBSizes[i] ||
                uint64_t(param.offset) + uint64_t(byteSize) > m_CBSizes[i])
                return;
            m_CBDirty |= 1u << i;
            std::memcpy(m_CBData + m_CBOffsets[i] + param.offset, data, size_t(byteSize));
            return;
        }
    GfxDevice* device = GetUncheckedGfxDevice();
    if (device == nullptr)
        return;
    // Uniforms belong to a program rather than to the shader, so the value goes to each kernel
    // that declares the name.
    for (KernelRuntime& runtime : m_Kernels)
        for (ComputeShaderParam& uniform : runtime.uniforms)
            if (uniform.name == name)
                device->SetComputeUniform(runtime.program, uniform, size_t(byteSize), data);
}

// Fills the slots that carry the name and leaves the device alone until the dispatch. Each
// matching texture slot is set, but only the first matching output.
void ComputeShader::SetTextureParam(unsigned kernel, FastPropertyName name, TextureID texture, TextureDimension dimension)
{
    if (kernel >= unsigned(m_KernelCount))
        return;
    const ComputeShaderKernel* stored = KernelOf(RunningVariant(), kernel);
    if (stored == nullptr)
        return;
    KernelRuntime& runtime = m_Kernels[kernel];
    for (unsigned i = 0; i < TableCount(stored->textures.size()); ++i)
        if (stored->textures[i].name == name)
        {
            runtime.textures[i] = texture;
            runtime.texDims[i] = dimension;
        }
    for (unsigned i = 0; i < TableCount(stored->outBuffers.size()); ++i)
        if (stored->outBuffers[i].name == name)
        {
            runtime.outTextures[i] = texture;
            runtime.outTexDims[i] = dimension;
            // Marks the slot as a texture: bind point 2 becomes 0x80000002. SetBufferParam clears
            // the bit and gives 2 again.
            runtime.outBindPoints[i] |= kOutputIsTexture;
            break;
        }
}

// The same name can stand in both the input and the output list, so both are searched and the
// first match in each is set.
void ComputeShader::SetBufferParam(unsigned kernel, FastPropertyName name, ComputeBufferID buffer)
{
    if (kernel >= unsigned(m_KernelCount))
        return;
    const ComputeShaderKernel* stored = KernelOf(RunningVariant(), kernel);
    if (stored == nullptr)
        return;
    KernelRuntime& runtime = m_Kernels[kernel];
    for (unsigned i = 0; i < TableCount(stored->inBuffers.size()); ++i)
        if (stored->inBuffers[i].name == name)
        {
            runtime.inBuffers[i] = buffer;
            break;
        }
    // A slot keeps its last texture id when a buffer takes it over.
    for (unsigned i = 0; i < TableCount(stored->outBuffers.size()); ++i)
        if (stored->outBuffers[i].name == name)
        {
            runtime.outBuffers[i] = buffer;
            runtime.outBindPoints[i] &= ~kOutputIsTexture;
            break;
        }
}

void ComputeShader::DispatchComputeShader(unsigned kernel, int threadGroupsX, int threadGroupsY, int threadGroupsZ)
{
    if (!gGraphicsCaps.hasComputeShaders)
    {
        ErrorString("Platform does not support compute shaders");
        return;
    }
    // This bound protects m_Kernels, and the null test below protects the stored list, which is
    // looked up again on each call.
    if (kernel >= unsigned(m_KernelCount))
        return;
    const ComputeShaderKernel* stored = KernelOf(RunningVariant(), kernel);
    if (stored == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    KernelRuntime& runtime = m_Kernels[kernel];
    // Constants and resources go to the device before the program runs, so the kernel sees the
    // values set up to this call. Counts come from the stored kernel and the bound objects from
    // its runtime tables.
    device.UpdateComputeConstantBuffers(m_CBCount, m_CBHandles, m_CBDirty, size_t(m_CBTotalSize), m_CBData, m_CBSizes, m_CBOffsets,
                                        runtime.cbBindPoints);
    device.UpdateComputeResources(TableCount(stored->textures.size()), runtime.textures, runtime.texDims, runtime.texBindPoints,
                                  TableCount(stored->builtinSamplers.size()), runtime.builtinSamplers,
                                  TableCount(stored->inBuffers.size()), runtime.inBuffers, runtime.inBindPoints, runtime.inCounterBindPoints,
                                  TableCount(stored->outBuffers.size()), runtime.outBuffers, runtime.outTextures, runtime.outTexDims,
                                  runtime.outBindPoints, runtime.outCounterBindPoints);
    device.DispatchComputeProgram(runtime.program, unsigned(threadGroupsX), unsigned(threadGroupsY), unsigned(threadGroupsZ));
    // Only buffers this kernel binds lose their dirty bit. With buffers 0 and 1 dirty and only 0
    // bound, the mask goes from 3 to 2, so a later kernel that binds buffer 1 still has its change
    // reported.
    for (unsigned i = 0; i < m_CBCount; ++i)
        if (runtime.cbBindPoints[i] >= 0)
            m_CBDirty &= ~(1u << i);
}

// The stored variants are kept, so CreateAllRuntimeData can rebuild the shaders from them
// afterwards.
void ComputeShader::DestroyAllRuntimeData()
{
    std::vector<Object*> shaders;
    Object::FindObjectsOfType(ClassID(ComputeShader), &shaders);
    for (Object* shader : shaders)
        static_cast<ComputeShader*>(shader)->DestroyRuntimeData();
}

// To be called after DestroyAllRuntimeData, since creation overwrites the handles and the constant
// block without freeing them.
void ComputeShader::CreateAllRuntimeData()
{
    std::vector<Object*> shaders;
    Object::FindObjectsOfType(ClassID(ComputeShader), &shaders);
    for (Object* shader : shaders)
        static_cast<ComputeShader*>(shader)->CreateRuntimeData();
}

template<class TransferFunction>
void ComputeShader::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Only the variants are stored; programs, tables and constant values are rebuilt or set again
    // after a load.
    transfer.Transfer(m_Variants, "variants");
    if constexpr (TransferFunction::IsReading())
        m_Variants.shrink_to_fit();
}

ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(ComputeShader)
ORLIM_INSTANTIATE_TEMPLATE_TRANSFER(ComputeShader)
