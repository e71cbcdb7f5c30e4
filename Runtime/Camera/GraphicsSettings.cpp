/*
 * Stores the project-wide shader choices and acts on them. BuiltinShaderSettings turns a
 * replacement lighting shader into a hidden material, after checking that it has enough passes.
 * GraphicsSettings serializes two such settings and two lists, answers whether a shader is always
 * included, and warms up the preloaded variant collections. It lives in a manager context slot and
 * is reached through the two getters at the end.
 */
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderImpl/IntShader.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/Shaders/ShaderVariantCollection.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(GraphicsSettings, false)

template<class TransferFunction>
void GraphicsSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_Deferred, "m_Deferred");
    transfer.Transfer(m_LegacyDeferred, "m_LegacyDeferred");
    transfer.Transfer(m_AlwaysIncludedShaders, "m_AlwaysIncludedShaders");
    transfer.Transfer(m_PreloadedShaders, "m_PreloadedShaders");
}

ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(GraphicsSettings)
ORLIM_INSTANTIATE_TEMPLATE_TRANSFER(GraphicsSettings)

void BuiltinShaderSettings::CreateMaterialIfNeeded(PPtr<Orlim::Material>& material, int requiredPassCount) const
{
    // ID 0 means no shader was chosen. Here, as on each other early return, the caller's material
    // is left as it was.
    if (m_Shader.GetInstanceID() == 0)
        return;
    Shader* shader = m_Shader;
    if (shader == nullptr)
        return;
    const Techne::IntShader* parsed = shader->GetParsedShader();
    // Only the active sub-shader counts. A shader that was not parsed or has no sub-shaders has 0
    // passes, so it fails for any requirement of 1 or more.
    const int passCount = parsed != nullptr && !parsed->m_SubShaders.empty()
        ? int(parsed->m_SubShaders[parsed->m_ActiveSubShader]->m_Passes.size()) : 0;
    if (passCount < requiredPassCount)
    {
        ErrorStringWithInstanceID(Format("This custom render path shader needs to have at least %i passes.", requiredPassCount),
                                  shader->GetInstanceID());
        return;
    }
    // Hidden in every view, never saved or unloaded.
    const int kHideAndDontSave = 61;
    Orlim::Material::GetHiddenMaterialForShader(material, *shader, kHideAndDontSave);
}

// Puts both modes back to 1, the value a new BuiltinShaderSettings starts with; the chosen shaders
// and the lists are not touched here.
void GraphicsSettings::SmartReset()
{
    Super::SmartReset();
    m_Deferred.m_Mode = 1;
    m_LegacyDeferred.m_Mode = 1;
}

bool GraphicsSettings::IsAlwaysIncludedShader(PPtr<Shader> shader) const
{
    // Compares instance IDs only, so no listed shader has to be loaded to get the answer.
    for (const PPtr<Shader>& included : m_AlwaysIncludedShaders)
        if (included.GetInstanceID() == shader.GetInstanceID())
            return true;
    return false;
}

void GraphicsSettings::WarmupPreloadedShaders()
{
    for (const PPtr<ShaderVariantCollection>& preloaded : m_PreloadedShaders)
    {
        if (preloaded.GetInstanceID() == 0)
            continue;
        if (ShaderVariantCollection* collection = preloaded)
            collection->WarmupShaders();
    }
}

void RegisterClass_GraphicsSettings()
{
    RegisterInitializeClassCallback(GraphicsSettings::GetClassIDStatic(), &GraphicsSettings::RegisterClass, nullptr, nullptr, nullptr);
}

// Dereferences the slot without a check, so the manager must already be there; use
// GetGraphicsSettingsPtr where it may be null.
GraphicsSettings& GetGraphicsSettings()
{
    return *static_cast<GraphicsSettings*>(GetManagerFromContext(kGraphicsSettingsSlot));
}

GraphicsSettings* GetGraphicsSettingsPtr()
{
    return static_cast<GraphicsSettings*>(GetManagerFromContext(kGraphicsSettingsSlot));
}
