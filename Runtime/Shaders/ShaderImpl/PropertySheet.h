/*
 * Values sit in one ordered map per kind, keyed by property name, and each texture entry also
 * caches pointers to its companion vectors. Setting a companion by name with SetVector and setting
 * it through the texture methods therefore reach the same storage when it lives in the sheet. This
 * rests on map nodes keeping their address, and no method of the sheet removes an entry. The
 * texture setters create missing entries, while the const lookups never do.
 */
#pragma once

// The run-time store of shader property values: a material's values, a parsed
// shader's defaults or the global values. Floats, vectors (colours too), matrices,
// textures with their companion vectors (name_ST, name_TexelSize, name_HDR), compute
// buffers, and the names whose vectors are gamma-space colours. Reference counted so
// commands queued for the render thread keep it alive.

#include <map>
#include <set>
#include "Runtime/BaseClasses/LabelledAllocator.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Threads/ThreadSharedObject.h"

class Texture;
namespace Orlim { class Material; }

namespace Techne
{
class TexEnv;

class PropertySheet : public ThreadSharedObject
{
public:
    // The sheet owns texEnv and deletes it. The other three are borrowed pointers, null only until
    // SetupTextureProperties has run for the entry.
    struct TextureProperty
    {
        TexEnv* texEnv = nullptr;
        Vector4f* scaleOffsetValue = nullptr;
        Vector4f* texelSizeValue = nullptr;
        Vector4f* hdrDecodeValue = nullptr;
    };

    // Must stay a node-based map: a container that moves its elements when it grows would leave
    // the cached companion pointers dangling.
    template<class T> using Map = std::map<FastPropertyName, T, std::less<FastPropertyName>,
                                           LabelledAllocator<std::pair<const FastPropertyName, T>, kMemShaderId> >;
    typedef Map<float> Floats;
    typedef Map<Vector4f> Vectors;
    typedef Map<Matrix4x4f> Matrices;
    typedef Map<TextureProperty> TexEnvs;
    typedef Map<ComputeBufferID> ComputeBuffers;
    typedef std::set<FastPropertyName, std::less<FastPropertyName>, LabelledAllocator<FastPropertyName, kMemShaderId> > GammaTags;

    PropertySheet();
    PropertySheet(const PropertySheet& other);
    // Assignment would have to replace environments and companion pointers that are already in
    // use; copying is left to the constructor.
    PropertySheet& operator=(const PropertySheet&) = delete;
    ~PropertySheet() override;
    void MainThreadCleanup();

    void SetFloat(FastPropertyName name, float value) { m_Floats[name] = value; }
    // Overwrites in place, so a companion pointer to this vector sees the new value.
    void SetVector(FastPropertyName name, const Vector4f& value) { m_Vectors[name] = value; }
    void SetVectorIndexed(FastPropertyName name, int component, float value);
    void SetMatrix(FastPropertyName name, const Matrix4x4f& value) { m_Matrices[name] = value; }
    void SetComputeBuffer(FastPropertyName name, ComputeBufferID buffer) { m_ComputeBuffers[name] = buffer; }
    // Only marks the name. The stored vector is not converted, so readers have to ask GetGammaTag.
    void SetGammaTag(FastPropertyName name) { m_GammaTags.insert(name); }
    bool GetGammaTag(FastPropertyName name) const { return m_GammaTags.count(name) != 0; }

    void SetTexture(FastPropertyName name, Texture* texture);
    void SetTextureWithPlacement(FastPropertyName name, Texture* texture, const Vector2f& scale, const Vector2f& offset);
    void SetRectTextureID(FastPropertyName name, TextureID id, int width, int height, float texelSizeX, float texelSizeY,
                          float uvScaleX, float uvScaleY);
    void SetTextureOffset(FastPropertyName name, float x, float y);
    void SetTextureScale(FastPropertyName name, float x, float y);
    void SetTextureScaleAndOffsetIndexed(FastPropertyName name, int component, float value);

    // The result is never null and stays valid for the life of the sheet.
    TextureProperty* GetOrCreateTextureProperty(FastPropertyName name);
    void SetupTextureProperties(FastPropertyName name, TextureProperty& property);
    void InitTextureProperty(FastPropertyName name, TextureProperty& target, const TextureProperty* source);
    // Null when the name has no entry. An entry with no texture bound is still returned.
    const TextureProperty* FindTextureProperty(FastPropertyName name) const;

    // Looks through the five value maps; a name that has only a gamma tag does not count.
    bool HasProperty(FastPropertyName name) const;
    void LerpProperties(const PropertySheet& a, const PropertySheet& b, float t);
    size_t GetMemoryUsage() const;

    const Floats& GetFloatsMap() const { return m_Floats; }
    const Vectors& GetVectorMap() const { return m_Vectors; }
    const Matrices& GetMatrixMap() const { return m_Matrices; }
    const TexEnvs& GetTexEnvsMap() const { return m_TexEnvs; }
    const GammaTags& GetGammaTags() const { return m_GammaTags; }
    const ComputeBuffers& GetComputeBuffersMap() const { return m_ComputeBuffers; }

    Orlim::Material* GetOwner() const { return m_Owner; }
    // The sheet only stores this pointer and does not own the material. It has to be cleared or
    // replaced before the material goes away, since SetOwnerDisplayListsDirty passes it to the
    // hook.
    void SetOwner(Orlim::Material* owner) { m_Owner = owner; }
    // A texture of one of the sheet's environments changed: the owning material drops its
    // recorded pass set-ups. The material code installs the hook.
    void SetOwnerDisplayListsDirty();
    typedef void (*OwnerDirtyFunction)(Orlim::Material* owner);
    // There is one hook for all sheets; a later call replaces it and null turns it off.
    static void SetOwnerDirtyFunction(OwnerDirtyFunction function);

private:
    // Binds the texture (or nothing) to the entry's environment with its companions.
    void BindTexture(FastPropertyName name, TextureProperty& property, Texture* texture);
    void UpdateTexelSizeAndDecode(TextureProperty& property, Texture* texture);
    void CheckDimension(FastPropertyName name, const TextureProperty& property, Texture* texture) const;
    // Static because all it needs is in the entry: the environment and the _ST pointer.
    static void UpdateScaleOffset(TextureProperty& property);

    Floats m_Floats;
    // Also holds the companions that are not device built-ins, so walking this map meets them
    // among the ordinary vectors.
    Vectors m_Vectors;
    Matrices m_Matrices;
    TexEnvs m_TexEnvs;
    GammaTags m_GammaTags;
    ComputeBuffers m_ComputeBuffers;
    Orlim::Material* m_Owner;
};
}
