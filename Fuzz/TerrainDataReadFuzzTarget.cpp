#include "Fuzz/TerrainDataReadFuzzTarget.h"

#include "Fuzz/SerializedFileFuzzTarget.h"
#include "Fuzz/StoredFieldsFuzz.h"
#include "Fuzz/WindReadFuzzTarget.h"
#include <algorithm>
#include <cstdlib>
#include <vector>
#include "PlatformLayer/PhysicsKit/PhysicsKit.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Dynamics/PhysicsSetup.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Interfaces/IPhysics.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Misc/GOCreation.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/Tree.h"
#include "Runtime/Terrain/WindZone.h"
#include "Runtime/Testing/TestGameObjects.h"
#include "Tools/DataFolderWriter/TerrainDataWriter.h"

namespace
{
    class FuzzKitErrors : public physx::PxErrorCallback
    {
    public:
        void reportError(physx::PxErrorCode::Enum, const char*, const char*, int) override {}
    };

    class FuzzKitAllocator : public physx::PxAllocatorCallback
    {
    public:
        void* allocate(size_t size, const char*, const char*, int) override { return aligned_alloc(16, (size + 15) & ~size_t(15)); }
        void deallocate(void* p) override { free(p); }
    };

    // The physics module as far as the heightmap needs it: fields made by the kit.
    class FuzzHeightFieldPhysics : public IPhysics
    {
    public:
        // The engine's kit when the physics classes already made it, else a kit of its own.
        FuzzHeightFieldPhysics()
        {
            m_Physics = GetDynamicsSDK();
            if (m_Physics != nullptr)
                return;
            m_Foundation = physx::PxCreateFoundation(physx::PX_PHYSICS_VERSION, m_Allocator, m_Errors);
            if (m_Foundation != nullptr)
                m_Physics = physx::PxCreateBasePhysics(physx::PX_PHYSICS_VERSION, *m_Foundation, physx::PxTolerancesScale(), false, nullptr);
        }
        physx::PxHeightField* CreateNxHeightField(const physx::PxHeightFieldDesc& desc) override
        {
            return m_Physics != nullptr ? m_Physics->createHeightField(desc) : nullptr;
        }
        Vector3f GetGravity() override { return Vector3f(0, -9.81f, 0); }
        MonoObject* ConvertContactToMono(Collision*) override { return nullptr; }
        void* CreateNxMeshFromOrlimMesh(Mesh*, bool, const Matrix4x4f&, int) override { return nullptr; }
        void ReleaseNxTriangleMesh(physx::PxTriangleMesh&) override {}
        void ReleaseNxConvexMesh(physx::PxConvexMesh&) override {}

    private:
        FuzzKitAllocator m_Allocator;
        FuzzKitErrors m_Errors;
        physx::PxFoundation* m_Foundation = nullptr;
        physx::PxPhysics* m_Physics = nullptr;
    };

    // The field must hold every stored sample as its 16 bits with the tessellation byte.
    void CheckHeightField(Heightmap& map)
    {
        physx::PxHeightField* field = map.GetPxHeightField();
        if (field == nullptr)
            return;
        const dynamic_array<int16_t>& heights = map.GetRawHeights();
        for (int x = 0; x < map.GetWidth(); ++x)
            for (int y = 0; y < map.GetHeight(); ++y)
            {
                const physx::PxHeightFieldSample s = field->getSample(physx::PxU32(x), physx::PxU32(y));
                if (s.height != heights[size_t(x) * size_t(map.GetHeight()) + size_t(y)] || s.materialIndex0 != 0x80 || s.materialIndex1 != 0)
                    abort();
            }
    }

    // One small live texture that layers and details naming nothing alive are given, so
    // the samplers and the detail quads run over what the file holds; it goes when the
    // input is done. A stored reference is an instance ID, which may name any object of
    // this process: the texture is made again if a run's edits reached it.
    int s_LiveTextureID = 0;
    int s_MadeTimeManagerID = 0;
    Texture2D& LiveTexture()
    {
        int& s_TextureID = s_LiveTextureID;
        if (Object* existing = Object::IDToPointer(s_TextureID))
            return *static_cast<Texture2D*>(existing);
        Texture2D* texture = static_cast<Texture2D*>(Object::Produce(ClassID(Texture2D), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        texture->Reset();
        texture->InitTexture(8, 4, kTexFormatRGBA32, kTextureInitMipMap, 1);
        texture->SetHideFlags(61);
        s_TextureID = texture->GetInstanceID();
        return *texture;
    }

    // One live tree asset, a mesh with a material, that tree prototypes naming nothing alive
    // are given, so the prototypes are built from what the file holds; it goes with the
    // input as the texture does.
    int s_LiveTreePrefabID = 0;
    Orlim::GameObject& LiveTreePrefab()
    {
        if (Object* existing = Object::IDToPointer(s_LiveTreePrefabID))
            return *static_cast<Orlim::GameObject*>(existing);
        Orlim::GameObject& prefab = CreateGameObject("Fuzz tree", "Transform", "MeshFilter", "MeshRenderer", nullptr);
        Mesh* mesh = static_cast<Mesh*>(Object::Produce(ClassID(Mesh), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        const Vector3f corners[3] = { Vector3f(-1, 0, -1), Vector3f(1, 4, 1), Vector3f(0, 2, 3) };
        mesh->SetVertices(corners, 3);
        mesh->RecalculateBounds();
        prefab.QueryComponent<MeshFilter>()->SetSharedMesh(mesh);
        Orlim::Material* material = static_cast<Orlim::Material*>(Object::Produce(ClassID(Material), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        MeshRenderer& renderer = *prefab.QueryComponent<MeshRenderer>();
        renderer.SetMaterialCount(1);
        renderer.SetMaterial(material, 0);
        prefab.SetIsPersistent(true);
        s_LiveTreePrefabID = prefab.GetInstanceID();
        return prefab;
    }

    void DestroyLiveTreePrefab()
    {
        Orlim::GameObject* prefab = static_cast<Orlim::GameObject*>(Object::IDToPointer(s_LiveTreePrefabID));
        s_LiveTreePrefabID = 0;
        if (prefab == nullptr)
            return;
        Object* mesh = nullptr;
        if (MeshFilter* filter = prefab->QueryComponent<MeshFilter>())
            mesh = filter->GetSharedMesh();
        Object* material = nullptr;
        if (MeshRenderer* renderer = prefab->QueryComponent<MeshRenderer>(); renderer != nullptr && renderer->GetMaterialCount() > 0)
            material = renderer->GetMaterial(0);
        prefab->SetIsPersistent(false);
        DestroyObjectHighLevel(prefab, true);
        if (mesh != nullptr)
            DestroySingleObject(mesh);
        if (material != nullptr)
            DestroySingleObject(material);
    }

    // The textures the awake makes grow with layers × resolution², and the base map's
    // weights with the stored alphamaps × resolution², which the file chooses.
    bool SplatWorkIsBounded(SplatDatabase& splats)
    {
        const size_t alphamaps = std::max((size_t(splats.GetDepth()) + 3) / 4, size_t(splats.GetAlphaTextureCount()));
        const size_t res = size_t(splats.GetAlphamapResolution()), base = size_t(splats.GetBaseMapResolution());
        return splats.GetDepth() <= 16 && alphamaps * res * res <= (size_t(1) << 16) && base * base * (size_t(splats.GetDepth()) + 1) <= (size_t(1) << 16);
    }

    void UseReadSplats(SplatDatabase& splats)
    {
        for (SplatPrototype& splat : splats.GetSplatPrototypes())
            if (splat.texture.IsNull())
                splat.texture = &LiveTexture();
        std::vector<int> stored;
        for (const PPtr<Texture2D>& alphamap : splats.GetAlphaTextures())
            stored.push_back(alphamap.GetInstanceID());
        splats.AwakeFromLoad();
        const int res = splats.GetAlphamapResolution(), n = splats.GetDepth();
        const int side = std::min(res, 3);
        std::vector<float> weights(size_t(side) * side * std::max(n, 1), 0.25f);
        splats.GetAlphamaps(0, 0, side, side, weights.data());
        splats.SetAlphamaps(res - side, res - side, side, side, weights.data());
        splats.RecalculateBasemapIfDirty();
        splats.GetBasemap();
        splats.GetSpecularMetallicMap();
        // The alphamaps the awake made are objects of their own; those the file named stay.
        for (int i = 0; i < splats.GetAlphaTextureCount(); ++i)
            if (i >= int(stored.size()) || splats.GetAlphaTextures()[i].GetInstanceID() != stored[i])
                DestroySingleObject(splats.GetAlphaTexture(i));
    }

    void UseReadDetails(DetailDatabase& details, const Vector3f& size)
    {
        for (DetailPrototype& prototype : details.GetDetailPrototypes())
            if (!prototype.usePrototypeMesh && prototype.prototypeTexture.IsNull())
                prototype.prototypeTexture = &LiveTexture();
        details.AwakeFromLoad();
        // The layers are asked for as scripts ask: of a grid that has cells and layers.
        const int res = details.GetResolution();
        if (res > 0 && !details.GetDetailPrototypes().empty())
        {
            dynamic_array<int> supported(kMemTempAlloc);
            supported.resize_initialized(size_t(std::max(0, details.GetSupportedLayers(0, 0, res, res, nullptr))));
            details.GetSupportedLayers(0, 0, res, res, supported.data());
            int cells[3 * 3] = { 0, 300, -5, 1, 2, 3, 255, 0, 7 };
            details.GetLayer(res - 2, res - 2, 3, 3, supported.empty() ? 0 : supported[0], cells);
            details.SetLayer(res - 2, res - 2, 3, 3, 0, cells);
        }
        const int patches = std::min(details.GetPatchCount(), 2);
        for (int py = 0; py < patches; ++py)
            for (int px = 0; px < patches; ++px)
                for (int mode : { int(kDetailBillboard), int(kDetailVertexLit), int(kDetailGrass) })
                    DestroySingleObject(details.BuildMesh(px, py, size, mode, mode == kDetailGrass ? 0.5f : 1.0f));
    }

    void UseReadTrees(TreeDatabase& trees)
    {
        for (TreePrototype& prototype : trees.GetTreePrototypes())
            if (prototype.prefab.IsNull())
                prototype.prefab = &LiveTreePrefab();
        trees.RefreshPrototypes();
        if (!trees.GetTreePrototypes().empty())
        {
            TreeInstance tree;
            tree.position = Vector3f(0.5f, 2.0f, -1.0f);
            tree.index = int(trees.GetTreePrototypes().size()) - 1;
            trees.AddTree(tree);
        }
        trees.RemoveTrees(Vector2f(0.5f, 0.0f), 0.1f, -1);
        trees.RecalculateTreePositions();
    }

    void UseReadTerrainData(TerrainData& data)
    {
        static FuzzHeightFieldPhysics* s_Physics = new FuzzHeightFieldPhysics();
        IPhysics* engine = GetIPhysics();
        SetIPhysics(engine != nullptr ? engine : s_Physics);
        Heightmap& map = data.GetHeightmap();
        map.AwakeFromLoad();
        CheckHeightField(map);
        for (float u : { -0.5f, 0.0f, 0.37f, 1.0f, 1.5f })
        {
            map.GetInterpolatedHeight(u, 1.0f - u);
            map.GetInterpolatedNormal(u, u);
        }
        map.GetBounds();
        for (int p = 0; p < map.GetTotalPatchCount(); ++p)
        {
            int x = 0, y = 0, side = 1;
            map.GetPatchRegion(p, x, y, side);
        }
        Vector3f positions[289], normals[289];
        Vector2f uvs[289];
        map.FillPatchVertices(StrideIterator<Vector3f>(positions, sizeof(Vector3f)), StrideIterator<Vector3f>(normals, sizeof(Vector3f)),
                              StrideIterator<Vector2f>(uvs, sizeof(Vector2f)), 0, 0, map.GetLevels(), nullptr);
        dynamic_array<int> recomputed(kMemTempAlloc);
        map.RecomputeInvalidPatches(recomputed);
        const float block[4] = { 0.25f, 0.5f, 0.75f, 1.0f };
        map.SetHeights(map.GetWidth() - 2, map.GetHeight() - 2, 2, 2, block, false);
        CheckHeightField(map);
        map.SetThickness(map.GetThickness() + 1.0f);
        CheckHeightField(map);
        SetIPhysics(engine);

        data.CheckConsistency();
        if (SplatWorkIsBounded(data.GetSplatDatabase()))
            UseReadSplats(data.GetSplatDatabase());
        UseReadDetails(data.GetDetailDatabase(), map.GetSize());
        UseReadTrees(data.GetTreeDatabase());
        dynamic_array<uint8_t> again(kMemTempAlloc);
        WriteObjectToVector(data, &again, 0);
        // The harness frees the object without its main-thread clean-up: the textures and
        // materials the parts made go here.
        data.MainThreadCleanup();
    }
}

namespace
{
    // The read component on its own, without a game object: what its stored fields
    // steer without a camera.
    void UseUnattachedTerrain(Terrain& terrain)
    {
        terrain.GetWorldAABB();
        if (terrain.GetTerrainData() != nullptr)
            terrain.SampleHeight(Vector3f(0.5f, 0.0f, 0.5f));
        for (LightmapType type : { kStaticLightmap, kDynamicLightmap })
        {
            terrain.GetLightmapSTConsideringDynamicUVRect(type);
            terrain.SetLightmapIndex(terrain.GetLightmapIndex(type), type);
        }
        terrain.ShiftLightmapIndex(5);
        terrain.SetDetailObjectDensity(terrain.m_DetailObjectDensity);
        terrain.SetMaterialType(terrain.GetMaterialType() + 1);
        Terrain::GetDefaultShaderNames(terrain.GetMaterialType());
        terrain.MainThreadCleanup();
    }

    // The read settings on a live terrain, which then samples, moves its lightmap index
    // and takes change flags as a scene's terrain does; then the read one alone.
    void UseReadTerrain(Object& object)
    {
        Terrain& read = static_cast<Terrain&>(object);
        Orlim::GameObject& gameObject = CreateGameObject("Fuzzed terrain", "Transform", "Terrain", nullptr);
        Terrain& terrain = *gameObject.QueryComponent<Terrain>();
        static_cast<Transform*>(gameObject.QueryComponentTransform())->SetPosition(Vector3f(-3.0f, 1.0f, 7.0f));
        terrain.SetTerrainData(read.GetTerrainDataReference());
        terrain.m_EditorRenderFlags = read.m_EditorRenderFlags;
        terrain.m_TreeDistance = read.m_TreeDistance;
        terrain.m_DetailObjectDistance = read.m_DetailObjectDistance;
        terrain.m_HeightmapPixelError = read.m_HeightmapPixelError;
        terrain.m_HeightmapMaximumLOD = read.m_HeightmapMaximumLOD;
        terrain.m_SplatMapDistance = read.m_SplatMapDistance;
        terrain.m_ReflectionProbeUsage = read.m_ReflectionProbeUsage;
        terrain.SetDetailObjectDensity(read.m_DetailObjectDensity);
        terrain.SetMaterialType(read.GetMaterialType());
        terrain.SetMaterialTemplate(read.GetMaterialTemplate());
        terrain.SetLegacySpecular(read.GetLegacySpecular());
        terrain.SetLegacyShininess(read.GetLegacyShininess());
        for (LightmapType type : { kStaticLightmap, kDynamicLightmap })
        {
            terrain.SetLightmapIndex(read.GetLightmapIndex(type), type);
            terrain.SetLightmapST(read.GetLightmapST(type), type);
            terrain.GetLightmapSTConsideringDynamicUVRect(type);
        }
        terrain.SetDynamicUVST(read.GetDynamicUVST(), read.GetChunkDynamicUVST());
        terrain.ShiftLightmapIndex(5);
        terrain.GetWorldAABB();
        // Heights are sampled as scripts sample them: of a terrain with data.
        if (terrain.GetTerrainData() != nullptr)
            for (float u : { -0.5f, 0.0f, 0.5f, 1.0f, 2.0f })
                terrain.SampleHeight(Vector3f(u * 100.0f, 0.0f, (1.0f - u) * 100.0f));
        terrain.ApplyDelayedHeightmapModification();
        terrain.OnTerrainChanged(TerrainData::kHeightmapChanged | TerrainData::kDetailLayersChanged);
        terrain.FlushDirty();
        dynamic_array<uint8_t> again(kMemTempAlloc);
        WriteObjectToVector(read, &again, 0);
        // Destroyed as a game destroys it: the terrain leaves its manager with its materials.
        DestroyObjectHighLevel(&gameObject, true);
        UseUnattachedTerrain(read);
    }

    // The read wind asset reference on a live tree with a renderer, which writes its wind.
    void UseReadTree(Object& object)
    {
        // The wind zones' forces are read at the time since the scene loaded.
        // Made for this input only (see FuzzTerrainDataReadOnce).
        if (GetManagerPtrFromContext(kTimeManagerSlot) == nullptr)
        {
            Object* made = Object::Produce(TimeManager::GetClassIDStatic(), 0, kMemManager, kObjectCreateRegisterLocked);
            SetManagerPtrInContext(kTimeManagerSlot, made);
            s_MadeTimeManagerID = made->GetInstanceID();
        }
        Tree& read = static_cast<Tree&>(object);
        Orlim::GameObject& gameObject = CreateGameObject("Fuzzed tree", "Transform", "MeshRenderer", "Tree", nullptr);
        Tree& tree = *gameObject.QueryComponent<Tree>();
        tree.SetSpeedTreeWindAsset(read.GetSpeedTreeWindAsset());
        tree.HasSpeedTreeWind();
        tree.GetTreeData();
        tree.OnWillRenderObject();
        tree.OnWillRenderObject();
        dynamic_array<uint8_t> again(kMemTempAlloc);
        WriteObjectToVector(read, &again, 0);
        DestroyObjectHighLevel(&gameObject, true);
    }

    // What an input made for itself goes with it: nothing of one input outlives it.
    struct InputScope
    {
        ~InputScope()
        {
            if (Object* texture = Object::IDToPointer(s_LiveTextureID))
                DestroySingleObject(texture);
            s_LiveTextureID = 0;
            DestroyLiveTreePrefab();
            if (Object* manager = Object::IDToPointer(s_MadeTimeManagerID))
            {
                if (GetManagerPtrFromContext(kTimeManagerSlot) == manager)
                    SetManagerPtrInContext(kTimeManagerSlot, nullptr);
                DestroySingleObject(manager);
            }
            s_MadeTimeManagerID = 0;
        }
    };
}

void FuzzTerrainDataReadOnce(const uint8_t* bytes, size_t size)
{
    if (size < 1)
        return;
    // The live game objects are destroyed as a game destroys them, through the batch deleter.
    StartFuzzBatchDelete();
    InputScope scope;
    switch (StoredTerrainKindOf(bytes[0]))
    {
        case kStoredTerrain:
            FuzzStoredObjectOnce(bytes, size, Terrain::GetClassIDStatic(), StoredFieldsLayout(), &UseReadTerrain);
            break;
        case kStoredTree:
            FuzzStoredObjectOnce(bytes, size, Tree::GetClassIDStatic(), StoredFieldsLayout(), &UseReadTree);
            break;
        case kStoredWindZone:
            FuzzStoredObjectOnce(bytes, size, WindZone::GetClassIDStatic(), StoredFieldsLayout(), &UseReadWindZone);
            break;
        default:
            FuzzStoredObjectOnce(bytes, size, TerrainData::GetClassIDStatic(), StoredFieldsLayout(),
                                 [](Object& data) { UseReadTerrainData(static_cast<TerrainData&>(data)); });
            break;
    }
}

namespace
{
    TerrainData* MakeSmallTerrain()
    {
        TerrainDataDescription small;
        small.name = "Small";
        small.size = Vector3f(64, 20, 64);
        for (int i = 0; i < 33 * 33; ++i)
            small.heights.push_back(float((i * 37) % 101) / 100.0f);
        small.delayedHeights = { 0.5f, 0.25f };
        small.delayedX = 10;
        small.delayedY = 3;
        small.delayedWidth = 1;
        TerrainData* data = CreateTerrainDataFromDescription(small);
        SplatPrototype splat;
        splat.tileSize = Vector2f(5, 6);
        data->GetSplatDatabase().GetSplatPrototypes().push_back(splat);
        data->GetSplatDatabase().Init(16, 32);
        DetailPatch patch;
        const uint8_t layers[3] = { 0, 1, 2 }, densities[6] = { 1, 2, 3, 4, 5, 6 };
        patch.layerIndices.assign(layers, layers + 3);
        patch.numberOfObjects.assign(densities, densities + 6);
        data->GetDetailDatabase().GetPatches().push_back(patch);
        data->GetDetailDatabase().GetDetailPrototypes().push_back(DetailPrototype());
        TreeInstance tree;
        tree.color = ColorRGBA32(255, 0, 0, 255);
        data->GetTreeDatabase().GetInstances().push_back(tree);
        data->GetTreeDatabase().GetTreePrototypes().push_back(TreePrototype());
        return data;
    }

    // Layers, densities and trees as the script calls leave them: consistent counts.
    TerrainData* MakeLayeredTerrain()
    {
        TerrainDataDescription layered;
        layered.name = "Layered";
        layered.size = Vector3f(40, 10, 40);
        TerrainData* data = CreateTerrainDataFromDescription(layered);
        data->GetSplatDatabase().Init(16, 32);
        dynamic_array<SplatPrototype> splats(5, kMemTempAlloc);
        for (SplatPrototype& splat : splats)
            splat.texture = &LiveTexture();
        data->GetSplatDatabase().SetSplatPrototypes(splats);
        DetailDatabase& details = data->GetDetailDatabase();
        details.SetDetailResolution(16, 8);
        DetailPrototype billboard, grass;
        billboard.renderMode = kDetailBillboard;
        dynamic_array<DetailPrototype> prototypes(kMemTempAlloc);
        prototypes.push_back(billboard);
        prototypes.push_back(grass);
        details.SetDetailPrototypes(prototypes);
        int cells[4 * 4];
        for (int i = 0; i < 16; ++i)
            cells[i] = i % 5;
        details.SetLayer(6, 6, 4, 4, 0, cells);
        details.SetLayer(0, 0, 4, 4, 1, cells);
        dynamic_array<TreePrototype> kinds(2, kMemTempAlloc);
        for (TreePrototype& kind : kinds)
            kind.prefab = &LiveTreePrefab();
        data->GetTreeDatabase().SetTreePrototypes(kinds);
        for (int i = 0; i < 3; ++i)
        {
            TreeInstance tree;
            tree.position = Vector3f(0.25f * i, 0, 0.5f);
            tree.widthScale = tree.heightScale = 1;
            tree.index = i % 2;
            data->GetTreeDatabase().GetInstances().push_back(tree);
        }
        return data;
    }

    TerrainData* MakeBareTerrain()
    {
        TerrainDataDescription bare;
        bare.name = "Bare";
        bare.resolution = 65;
        for (int i = 0; i < 65 * 65; ++i)
            bare.heights.push_back(float(i % 65) / 64.0f);
        return CreateTerrainDataFromDescription(bare);
    }
}

namespace
{
    Object* MakeStoredWindZone()
    {
        WindZone* zone = static_cast<WindZone*>(Object::Produce(WindZone::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        zone->Reset();
        zone->SetMode(WindZone::kSpherical);
        zone->SetRadius(12.0f);
        zone->SetWindTurbulence(0.75f);
        return zone;
    }

    Object* MakeDefaultTerrain()
    {
        Terrain* terrain = static_cast<Terrain*>(Object::Produce(Terrain::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        terrain->Reset();
        return terrain;
    }

    // Settings, a material type and lightmaps of its own.
    Object* MakeStoredTerrain()
    {
        Terrain* terrain = static_cast<Terrain*>(Object::Produce(Terrain::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        terrain->Reset();
        terrain->m_TreeDistance = 800.0f;
        terrain->m_DetailObjectDistance = 60.0f;
        terrain->m_HeightmapPixelError = 8.0f;
        terrain->m_HeightmapMaximumLOD = 1;
        terrain->SetDetailObjectDensity(0.5f);
        terrain->SetMaterialType(Terrain::kBuiltInLegacySpecular);
        terrain->SetLegacySpecular(ColorRGBA32(255, 0, 128, 255));
        terrain->SetLightmapIndex(3, kStaticLightmap);
        terrain->SetLightmapST(Vector4f(0.5f, 0.5f, 0.25f, 0.0f), kStaticLightmap);
        terrain->SetDynamicUVST(Vector4f(1.0f, 1.0f, 0.0f, 0.0f), Vector4f(0.5f, 0.5f, 0.5f, 0.5f));
        return terrain;
    }

    Object* MakeStoredTree()
    {
        Tree* tree = static_cast<Tree*>(Object::Produce(Tree::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        tree->Reset();
        return tree;
    }

    // The components' seeds, every reader each: the first byte also names the kind.
    void AddComponentSeeds(std::vector<std::vector<uint8_t> >& seeds)
    {
        const struct { StoredTerrainKind kind; Object* (*make)(); } kComponents[] = {
            { kStoredTerrain, &MakeDefaultTerrain },
            { kStoredTerrain, &MakeStoredTerrain },
            { kStoredTree, &MakeStoredTree },
            { kStoredWindZone, &MakeStoredWindZone },
        };
        for (const auto& component : kComponents)
        {
            Object* object = component.make();
            dynamic_array<uint8_t> fields(kMemTempAlloc);
            WriteObjectToVector(*object, &fields, 0);
            const dynamic_array<uint8_t> foreign = WriteSwappedFields(*object);
            DestroySingleObject(object);
            for (uint8_t reader = 0; reader < kStoredFieldsReaderCount; ++reader)
                seeds.push_back(StoredFieldsSeed(uint8_t(int(component.kind) * int(kStoredFieldsReaderCount) + reader),
                                                 reader == kSwappingStreamReader ? foreign : fields));
        }
    }
}

std::vector<std::vector<uint8_t> > MakeTerrainDataReadSeeds()
{
    StartSerializedFileFuzzEngine();
    StartFuzzBatchDelete();
    // The live assets the seeds' prototypes name go when the seeds are made.
    InputScope scope;
    std::vector<std::vector<uint8_t> > seeds;
    AddComponentSeeds(seeds);
    for (TerrainData* data : { MakeSmallTerrain(), MakeLayeredTerrain(), MakeBareTerrain() })
    {
        // The larger terrain only for the plain reader: its bytes are mostly samples.
        const uint8_t readers = data->GetHeightmap().GetWidth() > 33 ? 1 : kStoredFieldsReaderCount;
        dynamic_array<uint8_t> fields(kMemTempAlloc);
        WriteObjectToVector(*data, &fields, 0);
        // The swapping reader's seed in the other byte order, as a foreign file holds it.
        const dynamic_array<uint8_t> foreign = WriteSwappedFields(*data);
        DestroySingleObject(data);
        for (uint8_t reader = 0; reader < readers; ++reader)
            seeds.push_back(StoredFieldsSeed(reader, reader == kSwappingStreamReader ? foreign : fields));
    }
    return seeds;
}
