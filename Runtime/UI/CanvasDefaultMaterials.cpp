#include "Runtime/UI/CanvasDefaultMaterials.h"
#include <string>
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"

namespace UI
{
namespace
{
    // Not saved, not shown, not unloaded with the scene.
    const int kDefaultMaterialHideFlags = 61;

    Orlim::Material* MakeOnce(Orlim::Material*& kept, const char* shaderName, const char* materialName)
    {
        if (kept != nullptr)
            return kept;
        ScriptMapper* mapper = GetScriptMapperPtr();
        Shader* shader = mapper != nullptr ? mapper->FindShader(shaderName) : nullptr;
        if (shader == nullptr)
            return nullptr;
        kept = Orlim::Material::CreateMaterial(*shader, kDefaultMaterialHideFlags);
        kept->SetName(materialName);
        return kept;
    }

    Orlim::Material* s_DefaultMaterial = nullptr;
    Orlim::Material* s_DefaultTextMaterial = nullptr;
}

Orlim::Material* GetDefaultUIMaterial() { return MakeOnce(s_DefaultMaterial, "UI/Default", "Default UI Material"); }
Orlim::Material* GetDefaultUITextMaterial() { return MakeOnce(s_DefaultTextMaterial, "UI/Default Font", "Default Text Material"); }
}
