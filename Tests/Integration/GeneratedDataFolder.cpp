/*
 * Writes a small player data folder from a GeneratedMainData description, and offers helpers that
 * scene callbacks can use to add a solid-colour material or motionless particles.
 * WriteGeneratedDataFolder is the entry point and picks the process: content with a
 * storeScriptFields callback is written in a forked child, other content in the caller's own
 * process. Both ways run WriteInThisProcess, which brings the engine up, fills a DataFolderWriter
 * with managers, scripts and scene objects, and writes at the end. The engine state is global, so
 * the bring-up must come before the first object is created.
 */
#include "Tests/Integration/GeneratedDataFolder.h"
#include "Runtime/Misc/BuildSettings.h"

#include <cstdio>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/EngineInitialization.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Mono/MonoInitialization.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/VezeVezozazuv.h"
#include "Runtime/ParticlesLegacy/EllipsoidParticleEmitter.h"
#include "Runtime/ParticlesLegacy/ParticleAnimator.h"
#include "Runtime/ParticlesLegacy/ParticleRenderer.h"
#include "Runtime/Serialize/ScriptingSerializationHooks.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Testing/GLSLTestPrograms.h"
#include "Runtime/Utilities/FileVFS.h"
#include "Tools/DataFolderWriter/BuiltinShaders.h"
#include "Tools/DataFolderWriter/DataFolderWriter.h"

namespace
{
// Returns true when the scripts were set up, the folder was written and, if contentsFolder is set,
// the built-in resources were written too. With storeScriptFields set it leaves the engine and
// scripting runtime up on return, so that case belongs in a process about to exit.
bool WriteInThisProcess(const std::string& dataFolder, const GeneratedMainData& content)
{
    // The writer needs the object model and a persistent manager: the same
    // bring-up the player does, torn down again before the player's own.
    InitPathNamePersistentManager();
    InitializeEngineNoGraphics();
    const bool scripted = content.storeScriptFields != nullptr;
    if (scripted)
    {
        // The scripting manager finds its assemblies from the current folder, as the player does.
        const std::string folder = std::filesystem::absolute(dataFolder).string();
        File::SetCurrentDirectory(folder);
        if (!InitializeMonoFromMain({folder + "/Managed"}, folder + "/Managed/etc", 0, nullptr))
            return false;
    }
    bool written = false;
    {
        // The inner block destroys the writer before CleanupEngine runs below, while the managers
        // it was built on still exist.
        SerializedFileWriterOptions options;
        options.fieldAddedAtEnd = content.fieldAddedAtEnd;
        DataFolderWriter writer(dataFolder, options);
        writer.AddScene("Assets/First.scene");
        // An empty list keeps the graphics APIs the writer's build settings already hold.
        if (!content.graphicsAPIs.empty())
            writer.GetBuildSettings().m_GraphicsAPIs = content.graphicsAPIs;
        writer.GetBuildSettings().preloadedPlugins = content.preloadedPlugins;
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
            if (scripted)
                scripting.AwakeFromLoad(kDefaultAwakeFromLoad);
            writer.AddGlobalManager(scripting);
        }
        // Gathers failures across the loop: one bad script does not stop the others from being
        // created, but it prevents the Write at the end.
        bool scriptsMade = true;
        std::vector<Orlim::GameObject*> scriptObjects;
        std::vector<VezeVezozazuv*> behaviours;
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
            // A behaviour is tied to its script in one of two ways. With the scripting runtime up,
            // the real class is looked up and set, then checked to lead back to this same script.
            // Without it there is no class to find, so the hook below stores just the script's
            // instance ID.
            if (behaviour != nullptr && scripted)
            {
                script->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
                VezeVezozazuv& component = *static_cast<VezeVezozazuv*>(behaviour);
                component.SetClass(script->GetClass());
                scriptsMade &= script->GetClass() != nullptr && component.GetScript().GetInstanceID() == script->GetInstanceID();
                behaviours.push_back(&component);
            }
            else if (behaviour != nullptr)
                GetScriptingSerializationHooks().setBehaviourScript(*static_cast<VezeVezozazuv*>(behaviour), script->GetInstanceID());
        }
        // The callback is skipped if any script failed. When it does run, behaviours has one entry
        // per name in content.scripts, in the same order, so it can be indexed alike.
        if (scripted)
            scriptsMade = scriptsMade && content.storeScriptFields(behaviours);
        Orlim::GameObject& root = writer.CreateGameObject(0, "Scene root");
        // The objects are children of the root: sceneObjects = 3 gives four objects in all, and 0
        // gives the root alone.
        for (int i = 0; i < content.sceneObjects; ++i)
            writer.CreateGameObject(0, "Scene object", root.QueryComponent<Transform>());
        // Runs before Write so that what the callback adds reaches the files. It receives one game
        // object per script name, in order.
        if (content.addSceneObjects != nullptr)
            content.addSceneObjects(writer, scriptObjects);
        written = scriptsMade && writer.Write();
        // While the writer's scripting manager lives: the GUI skin's class is found through it.
        if (written && !content.contentsFolder.empty())
            written = WriteBuiltinResources(content.contentsFolder, content.builtinLegacyProgramsOnly, scripted);
    }
    // The managed runtime starts once per process: its writing process ends with it.
    if (scripted)
        return written;
    // Teardown reverses the bring-up: the engine goes first, then the persistent manager it was
    // started on.
    CleanupEngine();
    CleanupPersistentManager();
    return written;
}
}

bool WriteGeneratedDataFolder(const std::string& dataFolder, const GeneratedMainData& content)
{
    std::error_code error;
    // The error_code overload does not throw, and a folder that already exists is no error.
    std::filesystem::create_directories(dataFolder, error);
    if (content.storeScriptFields == nullptr)
        return WriteInThisProcess(dataFolder, content);
    // Empties the stdio buffers before the fork; otherwise the child would inherit pending text
    // and could print it a second time.
    fflush(nullptr);
    const pid_t child = fork();
    // _exit skips the exit handlers and static destructors copied from the parent. Memory changed
    // by the callbacks stays in the child; the parent gets back only the files and this status.
    if (child == 0)
        _exit(WriteInThisProcess(dataFolder, content) ? 0 : 1);
    int status = 0;
    // A failed fork gives -1 and stops at the first test. A child killed by a signal fails
    // WIFEXITED, and a write that returned false exits with 1, so these all come back as false.
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Adds a shader and a material using it to the shared assets at index 0, and returns the material
// for renderers to refer to. Empty shaderText selects the generated uniform-colour shader; a
// custom text needs a _Color property for the colour to show.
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

// Makes particles that stay put: a zero ellipsoid and zero velocities leave them at the emitter,
// and equal minimum and maximum values take the randomness out of size, energy and emission.
Orlim::GameObject& AddStillSparks(DataFolderWriter& writer, Orlim::Material& material, const char* name, const Vector3f& position)
{
    Orlim::GameObject& sparks = writer.CreateGameObject(0, name);
    sparks.QueryComponent<Transform>()->SetLocalPosition(position);
    EllipsoidParticleEmitter* emitter =
        static_cast<EllipsoidParticleEmitter*>(writer.AddComponent(0, sparks, EllipsoidParticleEmitter::GetClassIDStatic()));
    emitter->SetEllipsoid(Vector3f(0, 0, 0));
    emitter->SetMinSize(0.2f);
    emitter->SetMaxSize(0.2f);
    emitter->SetMinEnergy(20);
    emitter->SetMaxEnergy(20);
    emitter->SetMinEmission(200);
    emitter->SetMaxEmission(200);
    emitter->SetWorldVelocity(Vector3f(0, 0, 0));
    emitter->SetLocalVelocity(Vector3f(0, 0, 0));
    emitter->SetRndVelocity(Vector3f(0, 0, 0));
    writer.AddComponent(0, sparks, ParticleAnimator::GetClassIDStatic());
    ParticleRenderer* renderer = static_cast<ParticleRenderer*>(writer.AddComponent(0, sparks, ParticleRenderer::GetClassIDStatic()));
    // The slot must exist before a material can be put at index 0.
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(&material, 0);
    return sparks;
}
