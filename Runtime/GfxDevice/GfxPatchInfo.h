#pragma once

// The values of a recorded display list that must be read again at every call: those
// found among the global shader properties or the built-ins, and those not found at all
// (a global may appear later). Each patch names its property, where its current value
// lives (null: look the name up in the pass context's globals) and where it sits in the
// recorded bytes. Values from the material's own sheet are frozen into the recording.

#include <cstddef>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/TextureTypes.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Utilities/dynamic_array.h"

class Vector4f;
struct TexEnvData;
namespace Techne { class PropertySheet; struct ShaderPassContext; struct FloatVal; struct VectorVal; class TexEnv; }

struct GfxPatch
{
    Techne::FastPropertyName name;
    const void* source;
    ptrdiff_t offset;
};

struct GfxTexEnvPatch
{
    const Techne::TexEnv* texEnv;
    TextureDimension dimension;
    ptrdiff_t offset;
};

class GfxPatchInfo
{
public:
    enum PatchKind
    {
        kFloat = 0,
        kVector = 1,
        kMatrix = 2,
        kBuffer = 3,
        kKindCount = 4,
    };

    GfxPatchInfo();
    GfxPatchInfo(const GfxPatchInfo& other);
    GfxPatchInfo& operator=(const GfxPatchInfo& other);

    // Write the value's current contents into dest (inside the recording that starts at
    // bufferStart) and register a patch when it is not the material's own.
    void AddPatchableFloat(const Techne::FloatVal& value, float& dest, const void* bufferStart, const Techne::PropertySheet* sheet,
                           const Techne::ShaderPassContext& context);
    void AddPatchableVector(const Techne::VectorVal& value, Vector4f& dest, const void* bufferStart, const Techne::PropertySheet* sheet,
                            const Techne::ShaderPassContext& context);
    // False when the texture property was found nowhere: the recording cannot be kept.
    bool AddPatchableTexEnv(const Techne::FastPropertyName& name, TextureDimension dim, TexEnvData* dest, Vector4f* scaleOffsetDest,
                            const void* bufferStart, const Techne::PropertySheet* sheet, const Techne::ShaderPassContext& context);
    // The same, with the binding filled into data and patched at offset.
    bool AddPatchableTexEnvAt(const Techne::FastPropertyName& name, TextureDimension dim, TexEnvData* data, Vector4f* scaleOffsetDest,
                              ptrdiff_t offset, const Techne::PropertySheet* sheet, const Techne::ShaderPassContext& context);
    // A value already written at dest by a lookup that reported location; patched when it
    // was global, built-in or missing.
    void AddPatchIfNeeded(PatchKind kind, Techne::FastPropertyName name, int location, const void* source, const void* dest,
                          const void* bufferStart);

    void Reset();
    bool IsEmpty() const;
    size_t GetPatchCount() const;

    const dynamic_array<GfxPatch>& GetPatches(PatchKind kind) const { return m_Patches[kind]; }
    dynamic_array<GfxPatch>& GetPatches(PatchKind kind) { return m_Patches[kind]; }
    const dynamic_array<GfxTexEnvPatch>& GetTexEnvPatches() const { return m_TexEnvPatches; }
    dynamic_array<GfxTexEnvPatch>& GetTexEnvPatches() { return m_TexEnvPatches; }

private:
    dynamic_array<GfxPatch> m_Patches[kKindCount];
    dynamic_array<GfxTexEnvPatch> m_TexEnvPatches;
};
