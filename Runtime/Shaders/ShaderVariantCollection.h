#pragma once

// An asset listing shader variants to prepare ahead of use: for each shader, the
// (pass type, keyword set) pairs, kept in order so lookups bisect.

#include <map>
#include <vector>
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Shaders/ShaderKeywordSet.h"

class Shader;
class DynamicVBO;
namespace Techne { class Pass; }

// Prepares one pass of a shader for a keyword set on the device.
typedef void ShaderWarmupFunc(Shader& shader, int subShaderIndex, Techne::Pass& pass, const ShaderKeywordSet& keywords,
                              DynamicVBO& vbo, void* userData);

class ShaderVariantCollection : public NamedObject
{
    ORLIM_DECLARE_OBJECT_CLASS(ShaderVariantCollection, NamedObject, 200)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    enum { kPassTypeCount = 12 };

    struct VariantInfo
    {
        ShaderKeywordSet keywords;
        int passType = 0;
        bool operator<(const VariantInfo& other) const;
        bool operator==(const VariantInfo& other) const { return passType == other.passType && keywords == other.keywords; }
    };
    struct ShaderInfo
    {
        std::vector<VariantInfo> variants;
    };
    typedef std::map<PPtr<Shader>, ShaderInfo> ShaderMap;

    ShaderVariantCollection(MemLabelId label, ObjectCreationMode mode);
    ~ShaderVariantCollection() override;
    void ThreadedCleanup() {}
    void AwakeFromLoad(AwakeFromLoadMode) override {}

    // False for a pass type outside 0 to 11, a null shader, or a variant already listed.
    bool AddVariant(Shader* shader, int passType, const ShaderKeywordSet& keywords);
    bool RemoveVariant(Shader* shader, int passType, const ShaderKeywordSet& keywords);
    bool ContainsVariant(Shader* shader, int passType, const ShaderKeywordSet& keywords) const;
    void ClearVariants();
    int GetVariantCount() const;
    int GetShaderCount() const { return int(m_Shaders.size()); }
    bool IsWarmedUp() const { return m_WarmedUp; }
    const ShaderMap& GetShaders() const { return m_Shaders; }

    // Compiles every listed variant by drawing one degenerate triangle with it; once
    // until the collection changes.
    void WarmupShaders();
    // Calls the function for the first pass of each listed variant's pass type, in
    // the sub-shaders within the LOD limit.
    void WarmupShadersImpl(ShaderWarmupFunc* func, DynamicVBO& vbo, void* userData);
    // Every variant of every pass of every loaded shader, whatever its LOD.
    static void WarmupAllShaders();

    template<class TransferFunction> void Transfer(TransferFunction& transfer);

private:
    ShaderMap m_Shaders;
    bool m_WarmedUp;
};

// A new empty collection with an instance ID, hidden and not saved.
ShaderVariantCollection* CreateShaderVariantCollection();
