#pragma once

// What renderers draw with: a shader, the values of its properties, keywords, an
// optional render queue and tag overrides. Values are kept twice: the saved set the
// file stores (and that survives a change of shader), and the runtime sheet drawing
// reads, built lazily from the shader's defaults and the saved values. Each pass
// set-up is recorded into a display list and replayed while nothing it read changed.
// Main thread only.

#include <map>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Shaders/OrlimPropertySheet.h"
#include "Runtime/Shaders/ShaderKeywordSet.h"
#include "Runtime/Utilities/LinkedList.h"
#include "Runtime/Utilities/dynamic_array.h"

class ChannelAssigns;
class GfxDisplayList;
class Shader;
class Texture;

namespace Techne
{
class PropertySheet;
struct ShaderPassContext;
}

// Emission flags read by global illumination.
typedef uint32_t MaterialGlobalIlluminationFlags;
enum
{
    kMaterialRealtimeEmissive = 1,
    kMaterialBakedEmissive = 2,
    kMaterialEmissiveIsBlack = 4,
};

namespace Orlim
{
class Material : public NamedObject
{
    ORLIM_DECLARE_OBJECT_CLASS(Material, NamedObject, 21)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    // One recorded pass set-up and the key it was recorded under.
    struct CachedShaderPass
    {
        GfxDisplayList* displayList = nullptr;
        const ChannelAssigns* channels = nullptr;
        uint64_t keywords[kShaderKeywordWords] = {0, 0};
        int fogMode = 0;
    };
    struct CachedSubShader
    {
        dynamic_array<CachedShaderPass> passes;
        CachedShaderPass shadowCasterPass;
    };
    typedef std::map<int, int, std::less<int>, LabelledAllocator<std::pair<const int, int>, kMemShaderId> > OverrideTags;

    Material(MemLabelId label, ObjectCreationMode mode);
    ~Material() override;
    void ThreadedCleanup();
    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    int GetRuntimeMemorySize() const override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    static void InitializeClass();
    static void CleanupClass();

    // Creation and identity.
    static Material* CreateMaterial(Shader& shader, int hideFlags, bool scriptObjectWrapper = false);
    static Material* CreateMaterial(const Material& material, int hideFlags, bool scriptObjectWrapper = false);
    static Material* CreateMaterialFromString(const char* source, int hideFlags, bool scriptObjectWrapper = false);
    // The engine's own helper material kept in `kept`: made once with the hide flags, and
    // following the shader it is asked for when that asset is replaced. Held by instance ID,
    // so a material destroyed by other means is made again, never used freed.
    static Material* GetHiddenMaterialForShader(PPtr<Material>& kept, Shader& shader, int hideFlags);
    static Material* GetDefault();
    static Material* GetDefaultDiffuseMaterial();
    static Material* GetInstantiatedMaterial(Material* material, const Object& owner, bool allowOutsidePlay);
    // A material of a derived kind that copies itself its own way (procedural materials,
    // class 185) is instantiated through the copier its module sets at start-up.
    typedef Material* (*DerivedCopier)(Material& material);
    static void SetDerivedCopier(int classID, DerivedCopier copier);
    void CopyPropertiesFromMaterial(Material& other);
    int GetOwnerInstanceID() const { return m_OwnerInstanceID; }

    // Shader and runtime sheet.
    Shader* GetShader() const;
    PPtr<Shader> GetShaderPPtr() const { return m_Shader; }
    void SetShader(Shader* shader);
    void BuildProperties();
    void ClearProperties();
    void BuildShaderKeywordSet();
    void ResetWithShader(Shader* shader);
    bool ShaderHasErrors() const { return false; }
    void ApplyMaterialPropertyDrawers() {}
    static void ReleaseAllMaterialsPropertySheets();
    const Techne::PropertySheet& GetProperties();
    const Techne::PropertySheet* GetPropertiesPtr() const { return m_Properties; }
    // The sheet for a caller that writes it directly; recorded pass set-ups are dropped.
    Techne::PropertySheet& GetWritableProperties() { return BeginPropertyChange(); }
    const OrlimPropertySheet& GetSavedProperties() const { return m_SavedProperties; }
    OrlimPropertySheet& GetWritableSavedProperties() { return m_SavedProperties; }
    void AddDefaultShaderPropertiesToSavedProperties();
    uint32_t ComputeCRC() const;

    // Pass set-up.
    const ChannelAssigns* SetPass(int passIndex, Techne::ShaderPassContext& context, int subShaderIndex = 0, bool allowRecording = true);
    const ChannelAssigns* SetPassWithShader(int passIndex, Shader* shader, Techne::ShaderPassContext& context, int subShaderIndex = 0);
    const ChannelAssigns* SetShadowCasterPass(int subShaderIndex, Techne::ShaderPassContext& context);
    const ChannelAssigns* SetShadowCasterPassWithShader(Shader* shader, Techne::ShaderPassContext& context, int subShaderIndex = 0);
    void UpdateHashes();
    void InvalidateDisplayLists();
    static void ResetAllMaterialsCachedPasses();
    void AddToAllCachedMaterials();
    void SetHashesDirty() { m_HashesDirty = true; }
    uint32_t GetStateKeyHash() const { return m_StateKeyHash; }
    uint32_t GetShadowCasterHash() const { return m_ShadowCasterHash; }
    bool GetHashesDirty() const { return m_HashesDirty; }
    bool GetDisplayListsDirty() const { return m_DisplayListsDirty; }
    void SetDisplayListsDirty() { m_DisplayListsDirty = true; }
    const std::vector<CachedSubShader>& GetCachedSubShaders() const { return m_CachedSubShaders; }

    // Properties by name.
    void SetFloat(Techne::FastPropertyName name, float value);
    float GetFloat(Techne::FastPropertyName name);
    void SetColor(Techne::FastPropertyName name, const ColorRGBAf& color);
    void SetColorIndexed(Techne::FastPropertyName name, int component, float value);
    ColorRGBAf GetColor(Techne::FastPropertyName name);
    void SetMatrix(Techne::FastPropertyName name, const Matrix4x4f& matrix);
    Matrix4x4f GetMatrix(Techne::FastPropertyName name);
    void SetTexture(Techne::FastPropertyName name, Texture* texture);
    Texture* GetTexture(Techne::FastPropertyName name) const;
    void SetTextureOffset(Techne::FastPropertyName name, const Vector2f& offset);
    void SetTextureScale(Techne::FastPropertyName name, const Vector2f& scale);
    void SetTextureScaleAndOffsetIndexed(Techne::FastPropertyName name, int index, float value);
    Vector2f GetTextureOffset(Techne::FastPropertyName name);
    Vector2f GetTextureScale(Techne::FastPropertyName name);
    void SetComputeBuffer(Techne::FastPropertyName name, ComputeBufferID buffer);
    bool HasProperty(Techne::FastPropertyName name);
    void UpdateHashesOnPropertyChange(Techne::FastPropertyName name);

    // Keywords.
    void EnableKeyword(const std::string& name);
    void DisableKeyword(const std::string& name);
    bool IsKeywordEnabled(const std::string& name);
    void SetShaderKeywords(const ShaderKeywordSet& keywords);
    void SetShaderKeywords(const std::string& text);
    void SetShaderKeywordNames(const std::vector<std::string>& names);
    std::vector<std::string> GetShaderKeywordNames() const;
    const std::string& GetShaderKeywords() const { return m_ShaderKeywords; }
    const ShaderKeywordSet& GetShaderKeywordSet() const { return m_ShaderKeywordSet; }
    ShaderKeywordSet& GetWritableShaderKeywordSet() { return m_ShaderKeywordSet; }
    void DidModifyShaderKeywordSet();

    // Tags, queue, flags.
    int GetTag(int tag, bool activeSubShaderOnly) const;
    std::string GetTag(const std::string& tag, bool activeSubShaderOnly, const std::string& defaultValue) const;
    int GetOverrideTag(int tag) const;
    void SetOverrideTag(const std::string& tag, const std::string& value);
    const OverrideTags& GetOverrideTags() const { return m_OverrideTags; }
    int GetActualRenderQueue() const;
    int GetCustomRenderQueue() const { return m_CustomRenderQueue; }
    void SetCustomRenderQueue(int queue) { m_CustomRenderQueue = queue; }
    MaterialGlobalIlluminationFlags GetGlobalIlluminationFlags() const { return m_LightmapFlags; }
    void SetGlobalIlluminationFlags(MaterialGlobalIlluminationFlags flags) { m_LightmapFlags = flags; }
    int GetPassCount() const;
    // The sub-shader GetPassCount counts: the one drawn at the current shader level of detail.
    int GetActiveSubShaderIndex() const;

private:
    Shader* ResolveShaderForDrawing() const;
    Techne::PropertySheet& EnsurePropertiesForWrite();
    // The sheet a setter writes to; whatever was recorded may read the old value.
    Techne::PropertySheet& BeginPropertyChange();
    void ReleaseProperties();
    void AdoptProperties(Techne::PropertySheet* sheet);
    void StoreKeywordSet(const ShaderKeywordSet& keywords);
    CachedShaderPass& GetCachedPass(int subShaderIndex, int passIndex);
    CachedShaderPass& GetCachedShadowCasterPass(int subShaderIndex);

    PPtr<Shader> m_Shader;
    Techne::PropertySheet* m_Properties;
    bool m_DisplayListsDirty;
    std::vector<CachedSubShader> m_CachedSubShaders;
    ListNode<Material> m_CachedMaterialsNode;
    int m_CustomRenderQueue;
    int m_OwnerInstanceID;
    OrlimPropertySheet m_SavedProperties;
    std::string m_ShaderKeywords;
    ShaderKeywordSet m_ShaderKeywordSet;
    uint32_t m_ShadowCasterHash;
    uint32_t m_StateKeyHash;
    MaterialGlobalIlluminationFlags m_LightmapFlags;
    bool m_HashesDirty;
    OverrideTags m_OverrideTags;
};
}

// Every loaded material of the shader recomputes its hashes before its next pass set-up.
void InvalidateStateHashesOnMaterialsWithShader(const Shader* shader);
// The same for every loaded material, after shaders were parsed anew.
void InvalidateStateHashesOnAllMaterials();
