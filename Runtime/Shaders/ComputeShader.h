#pragma once

// An asset of precompiled compute programs: one variant per target renderer (and GL
// level), each with kernels and shared constant buffers. At load the variant of the
// running device gets its runtime data: fixed binding tables per kernel and one block
// for all constant buffers with a dirty bit each, so a dispatch hands the device
// pointers into them and uploads only what changed.

#include <vector>
#include "Runtime/BaseClasses/LabelledAllocator.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/GfxDevice/ComputeShaderTypes.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/TextureTypes.h"

class ComputeShader : public NamedObject
{
    ORLIM_DECLARE_OBJECT_CLASS(ComputeShader, NamedObject, 72)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    // The renderer value that stands for the running device.
    enum { kRunningDeviceRenderer = 19 };

    ComputeShader(MemLabelId label, ObjectCreationMode mode);
    ~ComputeShader() override;
    void ThreadedCleanup() { DestroyRuntimeDataWorkerThread(); }
    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    // Appends an empty variant when none fits, so later lookups find no kernels quietly.
    ComputeShaderVariant& GetCompatibleVariant(int renderer, int level);
    const std::vector<ComputeShaderKernel>& GetKernels(int renderer, int level) { return GetCompatibleVariant(renderer, level).kernels; }
    const std::vector<ComputeShaderCB>& GetConstantBuffers(int renderer, int level) { return GetCompatibleVariant(renderer, level).constantBuffers; }
    bool HasStaticallyResolvedResources(int renderer, int level) { return GetCompatibleVariant(renderer, level).resourcesResolved; }
    int FindKernel(Techne::FastPropertyName name);

    void CreateRuntimeData();
    void DestroyRuntimeData();
    void DestroyRuntimeDataMainThread();
    void DestroyRuntimeDataWorkerThread();

    void SetValueParam(Techne::FastPropertyName name, int byteSize, const void* data);
    void SetTextureParam(unsigned kernel, Techne::FastPropertyName name, TextureID texture, TextureDimension dimension);
    void SetBufferParam(unsigned kernel, Techne::FastPropertyName name, ComputeBufferID buffer);
    void DispatchComputeShader(unsigned kernel, int threadGroupsX, int threadGroupsY, int threadGroupsZ);

    std::vector<ComputeShaderVariant>& GetVariants() { return m_Variants; }
    int GetKernelCount() const { return m_KernelCount; }
    uint32_t GetDirtyMask() const { return m_CBDirty; }
    const uint8_t* GetConstantBufferData() const { return m_CBData; }

    // Every loaded compute shader: around device loss.
    static void DestroyAllRuntimeData();
    static void CreateAllRuntimeData();

    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    struct KernelRuntime
    {
        ComputeProgramHandle program;
        int cbBindPoints[kMaxComputeResources];
        int texBindPoints[kMaxComputeResources];
        TextureID textures[kMaxComputeResources];
        TextureDimension texDims[kMaxComputeResources];
        uint32_t builtinSamplers[kMaxComputeResources];
        int inBindPoints[kMaxComputeResources];
        int inCounterBindPoints[kMaxComputeResources];
        ComputeBufferID inBuffers[kMaxComputeResources];
        // Bit 31 set while a texture is bound to the slot, clear while a buffer is.
        uint32_t outBindPoints[kMaxComputeResources];
        int outCounterBindPoints[kMaxComputeResources];
        ComputeBufferID outBuffers[kMaxComputeResources];
        TextureID outTextures[kMaxComputeResources];
        TextureDimension outTexDims[kMaxComputeResources];
        std::vector<ComputeShaderParam> uniforms;
    };
    const KernelRuntime* GetKernelRuntime(int kernel) const { return kernel >= 0 && kernel < m_KernelCount ? &m_Kernels[kernel] : nullptr; }

private:
    ComputeShaderVariant& RunningVariant() { return GetCompatibleVariant(kRunningDeviceRenderer, 0); }
    // False, with an error, when a table would overflow.
    bool CheckVariantFitsTables(const ComputeShaderVariant& variant) const;

    std::vector<ComputeShaderVariant> m_Variants;
    std::vector<KernelRuntime, LabelledAllocator<KernelRuntime, kMemShaderId> > m_Kernels;
    int m_KernelCount;
    uint8_t* m_CBData;
    int m_CBTotalSize;
    uint32_t m_CBOffsets[kMaxComputeResources];
    uint32_t m_CBSizes[kMaxComputeResources];
    uint32_t m_CBDirty;
    unsigned m_CBCount;
    ConstantBufferHandle m_CBHandles[kMaxComputeResources];
};
