#include "Tests/Integration/GeneratedDataFolder.h"
#include "Runtime/Misc/BuildSettings.h"

#include <filesystem>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/EngineInitialization.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/VezeVezozazuv.h"
#include "Runtime/Serialize/ScriptingSerializationHooks.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Testing/GLSLTestPrograms.h"
#include "Tools/DataFolderWriter/BuiltinShaders.h"
#include "Tools/DataFolderWriter/DataFolderWriter.h"

bool WriteGeneratedDataFolder(const std::string& dataFolder, const GeneratedMainData& content)
{
    std::error_code error;
    std::filesystem::create_directories(dataFolder, error);
    // The writer needs the object model and a persistent manager: the same
    // bring-up the player does, torn down again before the player's own.
    InitPathNamePersistentManager();
    InitializeEngineNoGraphics();
    bool written = false;
    {
        DataFolderWriter writer(dataFolder);
        writer.AddScene("Assets/First.scene");
        if (!content.graphicsAPIs.empty())
            writer.GetBuildSettings().m_GraphicsAPIs = content.graphicsAPIs;
        writer.GetPlayerSettings().gpuSkinning = content.gpuSkinning;
        writer.GetPlayerSettings().usePlayerLog = content.usePlayerLog;
        writer.GetPlayerSettings().companyName = content.companyName;
        writer.GetPlayerSettings().productName = content.productName;
        InputManager& input = *static_cast<InputManager*>(writer.Create(InputManager::GetClassIDStatic()));
        input.GetAxes().push_back(InputAxis(content.extraAxis));
        writer.AddGlobalManager(input);
        TimeManager& time = *static_cast<TimeManager*>(writer.Create(TimeManager::GetClassIDStatic()));
        time.SetFixedDeltaTime(content.fixedTimestep);
        time.SetMaximumDeltaTime(content.maximumTimestep);
        writer.AddGlobalManager(time);
        if (!content.assemblyNames.empty())
        {
            MonoManager& scripting = *static_cast<MonoManager*>(writer.Create(MonoManager::GetClassIDStatic()));
            scripting.SetAssemblyNames(content.assemblyNames);
            writer.AddGlobalManager(scripting);
        }
        bool scriptsMade = true;
        std::vector<Orlim::GameObject*> scriptObjects;
        for (const std::string& className : content.scripts)
        {
            MonoScript* script = static_cast<MonoScript*>(writer.Create(MonoScript::GetClassIDStatic()));
            script->SetName(className.c_str());
            script->InitializeAndRegisterScript("", className, "", "Assembly-CSharp.dll", false);
            writer.AddSharedAsset(0, *script);
            Orlim::GameObject& gameObject = writer.CreateGameObject(0, className);
            scriptObjects.push_back(&gameObject);
            Object* behaviour = writer.AddComponent(0, gameObject, VezeVezozazuv::GetClassIDStatic());
            scriptsMade &= behaviour != nullptr;
            if (behaviour != nullptr)
                GetScriptingSerializationHooks().setBehaviourScript(*static_cast<VezeVezozazuv*>(behaviour), script->GetInstanceID());
        }
        Orlim::GameObject& root = writer.CreateGameObject(0, "Scene root");
        for (int i = 0; i < content.sceneObjects; ++i)
            writer.CreateGameObject(0, "Scene object", root.QueryComponent<Transform>());
        if (content.addSceneObjects != nullptr)
            content.addSceneObjects(writer, scriptObjects);
        written = scriptsMade && writer.Write();
    }
    if (written && !content.contentsFolder.empty())
        written = WriteBuiltinResources(content.contentsFolder, content.builtinLegacyProgramsOnly);
    CleanupEngine();
    CleanupPersistentManager();
    return written;
}

Orlim::Material& AddSolidColorMaterial(DataFolderWriter& writer, const char* name, const ColorRGBAf& color, const std::string& shaderText)
{
    Shader* shader = static_cast<Shader*>(writer.Create(Shader::GetClassIDStatic()));
    shader->SetScriptDontDirty(shaderText.empty() ? UniformColorShaderForEitherDevice("Test/Solid") : shaderText);
    writer.AddSharedAsset(0, *shader);
    Orlim::Material* material = static_cast<Orlim::Material*>(writer.Create(Orlim::Material::GetClassIDStatic()));
    material->SetName(name);
    material->SetShader(shader);
    material->GetWritableSavedProperties().m_Colors[Techne::FastPropertyName("_Color")] = color;
    writer.AddSharedAsset(0, *material);
    return *material;
}
