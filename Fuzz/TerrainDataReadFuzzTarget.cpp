#include "Fuzz/TerrainDataReadFuzzTarget.h"

#include "Fuzz/SerializedFileFuzzTarget.h"
#include "Fuzz/StoredFieldsFuzz.h"
#include <cstdlib>
#include "PlatformLayer/PhysicsKit/PhysicsKit.h"
#include "Runtime/Dynamics/PhysicsSetup.h"
#include "Runtime/Interfaces/IPhysics.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Terrain/TerrainData.h"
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
        dynamic_array<uint8_t> again(kMemTempAlloc);
        WriteObjectToVector(data, &again, 0);
    }
}

void FuzzTerrainDataReadOnce(const uint8_t* bytes, size_t size)
{
    FuzzStoredObjectOnce(bytes, size, TerrainData::GetClassIDStatic(), StoredFieldsLayout(),
                         [](Object& data) { UseReadTerrainData(static_cast<TerrainData&>(data)); });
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

std::vector<std::vector<uint8_t> > MakeTerrainDataReadSeeds()
{
    StartSerializedFileFuzzEngine();
    std::vector<std::vector<uint8_t> > seeds;
    for (TerrainData* data : { MakeSmallTerrain(), MakeBareTerrain() })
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
