/*
 * Builds a small prefab in memory, a box with its own material and shader, and saves it as an
 * uncompressed asset bundle file. The live objects are linked first, then listed in an AssetBundle
 * object, serialized together with it into one member file, destroyed, and the resulting bytes
 * wrapped and written. Serialization has to come before the destruction, since it reads the live
 * objects.
 */
#include "Tools/DataFolderWriter/CoreGLSLWriter.h"
#include "Tools/MakeSampleGame/SampleParts.h"

#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/AssetBundle.h"
#include "Runtime/Misc/GOCreation.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Tools/BundleWriter/AssetBundleWriter.h"
#include "Tools/DataFolderWriter/SerializedFileWriter.h"
#include "Tools/MakeSampleGame/SampleView.h"

namespace
{
    // Makes an object by its class ID. The caller has to destroy it, as the function below does
    // once the bytes are written.
    template<class T>
    T* Produce()
    {
        return static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    }
}

bool WriteBeaconBundle(const std::string& folder)
{
    using namespace SampleView;
    const std::string member = "CAB-beacon";
    Shader* shader = Produce<Shader>();
    shader->SetScriptDontDirty(WithGLCorePrograms(UnlitShaderSource()));
    Orlim::Material* material = Produce<Orlim::Material>();
    material->SetName("Beacon");
    material->SetShader(shader);
    material->GetWritableSavedProperties().m_Colors[Techne::FastPropertyName("_Color")] = ColorRGBAf(kBeaconColor[0], kBeaconColor[1], kBeaconColor[2], 1.0f);
    Mesh* mesh = CreateMeshFromDescription(SampleBox("Beacon", kBeaconHalfSize));
    Orlim::GameObject& beacon = CreateGameObject("Beacon", "Transform", "MeshFilter", "MeshRenderer", nullptr);
    beacon.QueryComponent<MeshFilter>()->SetSharedMesh(mesh);
    MeshRenderer* renderer = beacon.QueryComponent<MeshRenderer>();
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(material, 0);

    // The prefab's objects, each in the preload table so that loading the prefab brings them all.
    std::vector<Object*> objects = {&beacon, beacon.QueryComponent<Transform>(), beacon.QueryComponent<MeshFilter>(), renderer, mesh, material, shader};
    AssetBundle* bundle = Produce<AssetBundle>();
    bundle->m_AssetBundleName = "beacon";
    AssetBundle::AssetInfo info;
    // The asset's range in the preload table: it starts at 0 and covers all seven objects, so the
    // table must hold exactly this list in the loop below.
    info.preloadIndex = 0;
    info.preloadSize = int(objects.size());
    info.asset = PPtr<Object>(beacon.GetInstanceID());
    for (Object* object : objects)
        bundle->m_PreloadTable.push_back(PPtr<Object>(object->GetInstanceID()));
    bundle->m_Container.insert(std::make_pair("assets/sample/beacon.prefab", info));
    // The same entry serves as the main asset, so the prefab is reached by its path or as the
    // bundle's main asset.
    bundle->m_MainAsset = info;

    // The member name appears twice, as folder and as file: the root path is followed by
    // "CAB-beacon/CAB-beacon".
    SerializedFileWriter file(AssetBundle::kAssetBundleRootPath + member + "/" + member);
    // The bundle object is added first and with an explicit 1; the others go in without a number.
    file.AddObject(*bundle, 1);
    for (Object* object : objects)
        file.AddObject(*object);
    const std::vector<WebStreamFile> files = {{member, file.WriteToMemory()}};
    // Takes the game object together with its components. The mesh, material, shader and bundle
    // are objects of their own and are destroyed one by one.
    DestroyObjectHighLevel(&beacon, true);
    DestroySingleObject(mesh);
    DestroySingleObject(material);
    DestroySingleObject(shader);
    DestroySingleObject(bundle);
    WebStreamWriterOptions stored;
    stored.compressed = false;
    // An empty member stops the && before the write, so no bundle file is made from it.
    return !files[0].bytes.empty() && WriteBytesFile(folder + "/beacon.bundle", WriteWebStream(files, stored));
}
