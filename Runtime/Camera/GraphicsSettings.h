#pragma once

// The graphics settings (context slot 6), one of the settings managers start-up
// requires: the shaders replacing the built-in deferred lighting shaders, the shaders
// every build keeps, and the variant collections warmed up when graphics start.

#include <vector>
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Serialize/SerializeUtility.h"

class Shader;
class ShaderVariantCollection;
namespace Orlim { class Material; }

struct BuiltinShaderSettings
{
    int m_Mode = 1;
    PPtr<Shader> m_Shader;

    // The lighting material of a custom render path: made from the shader, or switched
    // to it, when its active sub-shader has the passes the path needs.
    void CreateMaterialIfNeeded(PPtr<Orlim::Material>& material, int requiredPassCount) const;

    static const char* GetTypeString() { return "BuiltinShaderSettings"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Mode, "m_Mode");
        transfer.Transfer(m_Shader, "m_Shader");
    }
};

class GraphicsSettings : public GlobalGameManager
{
    ORLIM_DECLARE_OBJECT_CLASS(GraphicsSettings, GlobalGameManager, 30)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    GraphicsSettings(MemLabelId label, ObjectCreationMode mode) : Super(label, mode) {}
    ~GraphicsSettings() override { ThreadedCleanup(); }
    void ThreadedCleanup() {}
    void SmartReset() override;

    bool IsAlwaysIncludedShader(PPtr<Shader> shader) const;
    // Warms up the preloaded collections in list order; those that cannot be loaded are skipped.
    void WarmupPreloadedShaders();

    const BuiltinShaderSettings& GetDeferred() const { return m_Deferred; }
    const BuiltinShaderSettings& GetLegacyDeferred() const { return m_LegacyDeferred; }
    void SetDeferred(const BuiltinShaderSettings& settings) { m_Deferred = settings; }
    void SetLegacyDeferred(const BuiltinShaderSettings& settings) { m_LegacyDeferred = settings; }
    const std::vector<PPtr<Shader> >& GetAlwaysIncludedShaders() const { return m_AlwaysIncludedShaders; }
    const std::vector<PPtr<ShaderVariantCollection> >& GetPreloadedShaders() const { return m_PreloadedShaders; }
    void SetAlwaysIncludedShaders(const std::vector<PPtr<Shader> >& shaders) { m_AlwaysIncludedShaders = shaders; }
    void SetPreloadedShaders(const std::vector<PPtr<ShaderVariantCollection> >& collections) { m_PreloadedShaders = collections; }

    template<class TransferFunction> void Transfer(TransferFunction& transfer);

private:
    BuiltinShaderSettings m_Deferred;
    BuiltinShaderSettings m_LegacyDeferred;
    std::vector<PPtr<Shader> > m_AlwaysIncludedShaders;
    std::vector<PPtr<ShaderVariantCollection> > m_PreloadedShaders;
};

GraphicsSettings& GetGraphicsSettings();
GraphicsSettings* GetGraphicsSettingsPtr();
