/*
 * Replaces the graphics device while the engine runs. CleanupAllGfxDeviceResources first copies
 * the global shader state into s_Saved, then has each kind of resource drop its device data while
 * the old device still exists, and only then destroys the device and the shared shader context.
 * RecreateAllGfxDeviceResources is the second half: it makes a device and a fresh context, fills
 * the context from s_Saved and reloads the resources. Both halves reach meshes, skins and compute
 * shaders through ForEachObject, which visits the objects of a class by instance ID.
 */
#include "Runtime/Camera/GfxDeviceRecreation.h"

#include <cstring>
#include <utility>
#include <vector>
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Interfaces/IAudio.h"
#include "Runtime/Interfaces/ITerrainManager.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/Mesh/SkinnedMeshRenderer.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Shaders/ComputeBuffer.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderImpl/TexEnv.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
    // What the teardown keeps of the global shader state for the rebuild.
    struct SavedGlobalPropertiesInfo
    {
        int keywordWordCount = 0;
        ShaderKeywordSet keywords;
        // Textures are held by instance ID rather than by pointer, so one that is destroyed
        // between teardown and rebuild is simply not found again instead of leaving a dangling
        // pointer.
        std::vector<std::pair<int, int> > textures;  // property name, texture instance ID
    };
    SavedGlobalPropertiesInfo s_Saved;

    // T must be the C++ type that classID stands for, because the cast to T is unchecked.
    template<class T> void ForEachObject(int classID, void (*action)(T&))
    {
        // The IDs are collected before the first action runs, so an action may create or destroy
        // objects without disturbing the loop. An ID with no object in memory is read from
        // storage, and is skipped if that fails too.
        std::vector<int> instanceIDs;
        Object::FindAllDerivedObjects(classID, &instanceIDs);
        for (int instanceID : instanceIDs)
        {
            Object* object = Object::IDToPointer(instanceID);
            if (object == nullptr)
                object = ReadObjectFromPersistentManager(instanceID);
            if (object != nullptr)
                action(*static_cast<T*>(object));
        }
    }

    void SaveGlobalProperties()
    {
        // Emptied before anything is gathered, so the list never mixes the textures of two
        // teardowns.
        s_Saved.textures.clear();
        const Techne::ShaderPassContext* context = Techne::g_SharedPassContext;
        if (context == nullptr)
            return;
        s_Saved.keywordWordCount = context->keywordWordCount;
        s_Saved.keywords = context->keywords;
        for (const auto& entry : context->properties.GetTexEnvsMap())
        {
            const Techne::TexEnv* env = entry.second.texEnv;
            Texture* texture = env != nullptr ? env->GetTexture() : nullptr;
            // Only properties with a texture bound come back.
            if (texture != nullptr)
                s_Saved.textures.push_back(std::make_pair(entry.first.index, texture->GetInstanceID()));
        }
    }

    void RestoreGlobalProperties()
    {
        Techne::ShaderPassContext* context = Techne::g_SharedPassContext;
        if (context != nullptr)
        {
            // The new context starts without the old keywords, so the word count and the set go
            // back together, as they were saved.
            context->keywordWordCount = s_Saved.keywordWordCount;
            context->keywords = s_Saved.keywords;
            for (const std::pair<int, int>& saved : s_Saved.textures)
            {
                // The ID is looked up afresh and the type checked, so a property whose texture is
                // gone stays unset in the new context.
                Texture* texture = saved.second != 0 ? dynamic_cast<Texture*>(Object::IDToPointer(saved.second)) : nullptr;
                if (texture != nullptr)
                    context->properties.SetTexture(Techne::FastPropertyName(saved.first), texture);
            }
        }
        s_Saved.textures.clear();
    }

    // Runs the callbacks in slot order. The array is taken by reference with its full size, so the
    // loop covers every slot, and unused slots hold null.
    void RunCallbacks(GfxDevice::GfxDeviceResourcesCallback (&callbacks)[GfxDevice::kCallbackSlotCount])
    {
        for (GfxDevice::GfxDeviceResourcesCallback callback : callbacks)
            if (callback != nullptr)
                callback();
    }

    void UnloadSkin(SkinnedMeshRenderer& renderer) { renderer.UnloadFromGfxDevice(); }
    void ReloadSkin(SkinnedMeshRenderer& renderer) { renderer.ReloadToGfxDevice(); }
    void DestroyComputeData(ComputeShader& shader) { shader.DestroyRuntimeData(); }
    void CreateComputeData(ComputeShader& shader) { shader.CreateRuntimeData(); }
    void UnloadMesh(Mesh& mesh) { mesh.UnloadFromGfxDevice(); }
    void ReloadMesh(Mesh& mesh) { mesh.ReloadToGfxDevice(); }

    // A camera whose render texture went with the old device draws to the screen.
    void ForgetDeadTargetTexture(Camera& camera)
    {
        // ID 0 means the camera had no target and needs no change. A target that can still be
        // found is kept; only a nonzero ID without an object behind it is cleared.
        const int target = camera.GetTargetTexturePPtr().GetInstanceID();
        if (target != 0 && Object::IDToPointer(target) == nullptr)
            camera.SetTargetTexture(nullptr);
    }
}

void UnloadAllSkins()
{
    ForEachObject<SkinnedMeshRenderer>(ClassID(SkinnedMeshRenderer), &UnloadSkin);
}

void LoadAllSkins()
{
    ForEachObject<SkinnedMeshRenderer>(ClassID(SkinnedMeshRenderer), &ReloadSkin);
}

// Rebuilds only the skinning data, on the device that is already there.
void RecreateSkinnedMeshResources()
{
    UnloadAllSkins();
    LoadAllSkins();
}

void CleanupAllGfxDeviceResources()
{
    // Must come first: the shared context it reads is destroyed at the end of this function.
    SaveGlobalProperties();
    RenderTexture::ReleaseAll();
    ComputeBuffer::UnloadAllFromGfxDevice();
    ForEachObject<ComputeShader>(ClassID(ComputeShader), &DestroyComputeData);
    UnloadAllSkins();
    // DeleteAllShaders marks each deleted shader for parsing again.
    std::vector<int> shaders;
    Shader::DeleteAllShaders(shaders);
    Shader::UnloadDefaultTechneShader();
    // Movie textures let go of their device textures before the textures are unloaded.
    if (IAudio* audio = GetIAudio())
        audio->SuspendVideoTextures();
    // One function serves both halves, told apart by its flags: the teardown sets the first and
    // third, the rebuild only the second.
    Texture::ReloadAll(true, false, true, false);
    ForEachObject<Mesh>(ClassID(Mesh), &UnloadMesh);
    GetMeshVertexFormatManager().ReleaseAll();
    SkyboxGenerator::ReleaseSkyboxVertexBuffers();
    Orlim::Material::ReleaseAllMaterialsPropertySheets();
    if (ITerrainManager* terrains = GetITerrainManager())
        terrains->UnloadTerrainsFromGfxDevice();
    // Modules with their own device data are called while the device still exists, so they can
    // release that data through it.
    RunCallbacks(GfxDevice::CleanupGfxDeviceResourcesCallbacks);
    // There may be no device at this point, for example after a rebuild that failed, so finishing
    // the rendering is guarded.
    if (IsGfxDevice())
        GetGfxDevice().FinishRendering();
    DestroyGfxDevice();
    Techne::ShaderPassContextStaticDestroy();
}

bool RecreateAllGfxDeviceResources()
{
    // Resets the capabilities to their defaults, so nothing found out about the old device carries
    // over to the new one.
    gGraphicsCaps = GraphicsCaps();
    if (!InitializeGfxDevice())
    {
        // Nothing can be rebuilt without a device: the saved state waits for another try.
        ErrorString("Recreating the graphics device failed: no renderer could be created");
        return false;
    }
    Techne::ShaderPassContextStaticInitialize();
    // Needs the context made in the line above; with a null context the saved values would be
    // dropped without being applied.
    RestoreGlobalProperties();
    ForEachObject<Mesh>(ClassID(Mesh), &ReloadMesh);
    Texture::ReloadAll(false, true, false, false);
    if (IAudio* audio = GetIAudio())
        audio->ResumeVideoTextures();
    // Mirrors the teardown: the default shader went last there and comes back first here, before
    // the other shaders are recreated.
    Shader::LoadDefaultTechneShader();
    std::vector<int> shaders;
    Object::FindAllDerivedObjects(ClassID(Shader), &shaders);
    Shader::RecreateAllShaders(shaders);
    // Skins follow the meshes, which were reloaded above; the teardown released them in the
    // opposite order, skins before meshes.
    LoadAllSkins();
    ForEachObject<ComputeShader>(ClassID(ComputeShader), &CreateComputeData);
    ComputeBuffer::ReloadAllToGfxDevice();
    if (ITerrainManager* terrains = GetITerrainManager())
        terrains->ReloadTerrainsToGfxDevice();
    builtintex::ReinitBuiltinTextures();
    if (RenderSettings* settings = GetRenderSettingsPtr())
        settings->AwakeFromLoad(AwakeFromLoadMode(0));
    ForEachObject<Camera>(ClassID(Camera), &ForgetDeadTargetTexture);
    // Runs last, so a module's callback finds the device, shaders, textures and meshes already
    // rebuilt.
    RunCallbacks(GfxDevice::InitializeGfxDeviceResourcesCallbacks);
    return true;
}

// Returns nothing, so a caller that must know whether a new device was made calls the two halves
// itself and checks the second.
void RecreateGfxDevice()
{
    CleanupAllGfxDeviceResources();
    RecreateAllGfxDeviceResources();
}
