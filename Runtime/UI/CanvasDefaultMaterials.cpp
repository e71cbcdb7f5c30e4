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

    // Kept by instance ID: a script that destroys the material it was handed must not leave
    // every later canvas drawing through a freed pointer; the next call makes it again.
    Orlim::Material* MakeOnce(int& keptID, const char* shaderName, const char* materialName)
    {
        if (keptID != 0)
        {
            Object* kept = Object::IDToPointer(keptID);
            if (kept != nullptr && kept->Is<Orlim::Material>())
                return static_cast<Orlim::Material*>(kept);
            keptID = 0;
        }
        ScriptMapper* mapper = GetScriptMapperPtr();
        Shader* shader = mapper != nullptr ? mapper->FindShader(shaderName) : nullptr;
        if (shader == nullptr)
            return nullptr;
        Orlim::Material* made = Orlim::Material::CreateMaterial(*shader, kDefaultMaterialHideFlags);
        made->SetName(materialName);
        keptID = made->GetInstanceID();
        return made;
    }

    int s_DefaultMaterialID = 0;
    int s_DefaultTextMaterialID = 0;
}

Orlim::Material* GetDefaultUIMaterial() { return MakeOnce(s_DefaultMaterialID, "UI/Default", "Default UI Material"); }
Orlim::Material* GetDefaultUITextMaterial() { return MakeOnce(s_DefaultTextMaterialID, "UI/Default Font", "Default Text Material"); }
}
