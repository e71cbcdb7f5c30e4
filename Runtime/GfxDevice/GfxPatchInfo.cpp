/*
 * Builds the patch lists of a display list while it is being recorded. Each Add call looks a
 * property up, writes its present value into the recording, and then uses the reported location to
 * decide whether a patch is needed. Floats and vectors go through AddPatchIfNeeded into the list
 * of their kind; texture bindings have a list of their own. Reset, copying and counting must cover
 * both sorts of list.
 */
#include "Runtime/GfxDevice/GfxPatchInfo.h"

#include <cstring>
#include "Runtime/GfxDevice/ShaderPropertyLookup.h"
#include "Runtime/GfxDevice/TexEnvData.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Shaders/ShaderImpl/ShaderValues.h"

namespace
{
    bool IsPatchedLocation(int location)
    {
        return location == kShaderPropertyGlobal || location == kShaderPropertyBuiltin || location == kShaderPropertyNotFound;
    }

    // Patches hold byte distances from the start of the recording, not addresses, so they stay
    // right when the bytes are copied elsewhere. Both pointers must lie in the same buffer.
    ptrdiff_t OffsetIn(const void* dest, const void* bufferStart)
    {
        return static_cast<const uint8_t*>(dest) - static_cast<const uint8_t*>(bufferStart);
    }
}

GfxPatchInfo::GfxPatchInfo() {}

GfxPatchInfo::GfxPatchInfo(const GfxPatchInfo& other)
{
    *this = other;
}

GfxPatchInfo& GfxPatchInfo::operator=(const GfxPatchInfo& other)
{
    for (int kind = 0; kind < kKindCount; ++kind)
        m_Patches[kind] = other.m_Patches[kind];
    m_TexEnvPatches = other.m_TexEnvPatches;
    return *this;
}

void GfxPatchInfo::Reset()
{
    for (dynamic_array<GfxPatch>& patches : m_Patches)
        patches.resize_uninitialized(0);
    m_TexEnvPatches.resize_uninitialized(0);
}

size_t GfxPatchInfo::GetPatchCount() const
{
    size_t count = m_TexEnvPatches.size();
    for (const dynamic_array<GfxPatch>& patches : m_Patches)
        count += patches.size();
    return count;
}

bool GfxPatchInfo::IsEmpty() const
{
    return GetPatchCount() == 0;
}

void GfxPatchInfo::AddPatchIfNeeded(PatchKind kind, Techne::FastPropertyName name, int location, const void* source, const void* dest,
                                    const void* bufferStart)
{
    // Any other location means the value came from the material's own sheet, and the bytes already
    // written are final.
    if (!IsPatchedLocation(location))
        return;
    GfxPatch patch;
    patch.name = name;
    // Only built-ins keep their address: a global property may be removed later, so its
    // value is looked up by name at each call like a missing one.
    patch.source = location == kShaderPropertyBuiltin ? source : nullptr;
    patch.offset = OffsetIn(dest, bufferStart);
    m_Patches[kind].push_back(patch);
}

void GfxPatchInfo::AddPatchableFloat(const Techne::FloatVal& value, float& dest, const void* bufferStart, const Techne::PropertySheet* sheet,
                                     const Techne::ShaderPassContext& context)
{
    // A value without a valid name is a literal: it cannot change between calls, so it is written
    // once and gets no patch.
    if (!value.name.IsValid())
    {
        dest = value.val;
        return;
    }
    ShaderPropertyLocation location = kShaderPropertyNotFound;
    const float* found = GetShaderPropertyLookup().getFloat(sheet, context, value.name, &location);
    // Read before the location is examined, so the lookup must return a readable value even for a
    // name it did not find.
    dest = *found;
    AddPatchIfNeeded(kFloat, value.name, location, found, &dest, bufferStart);
}

void GfxPatchInfo::AddPatchableVector(const Techne::VectorVal& value, Vector4f& dest, const void* bufferStart, const Techne::PropertySheet* sheet,
                                      const Techne::ShaderPassContext& context)
{
    // An unnamed vector may still have named components, so it can yield up to four float patches
    // and no vector patch. With the vector at offset 32 and only y named, the one patch is a float
    // at 36.
    if (!value.name.IsValid())
    {
        // Each component has its own literal or name.
        AddPatchableFloat(value.x, dest.x, bufferStart, sheet, context);
        AddPatchableFloat(value.y, dest.y, bufferStart, sheet, context);
        AddPatchableFloat(value.z, dest.z, bufferStart, sheet, context);
        AddPatchableFloat(value.w, dest.w, bufferStart, sheet, context);
        return;
    }
    ShaderPropertyLocation location = kShaderPropertyNotFound;
    const Vector4f* found = GetShaderPropertyLookup().getVector(sheet, context, value.name, &location);
    std::memcpy(&dest, found, sizeof(Vector4f));
    AddPatchIfNeeded(kVector, value.name, location, found, &dest, bufferStart);
}

bool GfxPatchInfo::AddPatchableTexEnv(const Techne::FastPropertyName& name, TextureDimension dim, TexEnvData* dest, Vector4f* scaleOffsetDest,
                                      const void* bufferStart, const Techne::PropertySheet* sheet, const Techne::ShaderPassContext& context)
{
    return AddPatchableTexEnvAt(name, dim, dest, scaleOffsetDest, OffsetIn(dest, bufferStart), sheet, context);
}

// Takes the offset from the caller, so dest may be a temporary outside the recording;
// AddPatchableTexEnv derives it from dest instead.
bool GfxPatchInfo::AddPatchableTexEnvAt(const Techne::FastPropertyName& name, TextureDimension dim, TexEnvData* dest, Vector4f* scaleOffsetDest,
                                        ptrdiff_t offset, const Techne::PropertySheet* sheet, const Techne::ShaderPassContext& context)
{
    const ShaderPropertyLookup& lookup = GetShaderPropertyLookup();
    ShaderPropertyLocation location = kShaderPropertyNotFound;
    const Techne::TexEnv* env = lookup.getTexEnv(sheet, context, name, dim, &location);
    lookup.prepareTexEnv(env, dest);
    if (scaleOffsetDest != nullptr)
        *scaleOffsetDest = lookup.getTexEnvScaleOffset(env);
    // Unlike a missing float or vector, a missing texture gets no patch. The lookup's results have
    // already been passed on by then, so the return value, not the contents of dest, tells whether
    // the recording can be used.
    if (location == kShaderPropertyNotFound)
        return false;
    // A binding found on the material's sheet skips this block and still returns true.
    if (location == kShaderPropertyGlobal || location == kShaderPropertyBuiltin)
    {
        GfxTexEnvPatch patch;
        patch.texEnv = env;
        patch.dimension = dim;
        patch.offset = offset;
        m_TexEnvPatches.push_back(patch);
    }
    return true;
}
