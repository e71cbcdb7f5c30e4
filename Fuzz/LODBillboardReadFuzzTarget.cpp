/*
 * Reads a billboard asset or an LOD group from fuzz bytes, chosen by the first byte, and hands the
 * rest to the shared stored-object harness. Each class has its own callback, which brings the
 * object into a usable state, exercises it, traps on a broken rule and writes it out again. A trap
 * ends the process, so the fuzzer sees it as a crash. The seeds put the class byte in front of the
 * harness's own format, matching what the entry point strips off.
 */
#include "Fuzz/LODBillboardReadFuzzTarget.h"

#include "Fuzz/SerializedFileFuzzTarget.h"
#include "Fuzz/StoredFieldsFuzz.h"
#include "Runtime/Graphics/Billboard/BillboardAsset.h"
#include "Runtime/Graphics/LOD/LODGroup.h"
#include "Runtime/Graphics/LOD/LODGroupManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TransferUtility.h"

namespace
{
    void UseReadAsset(Object& object)
    {
        BillboardAsset& asset = static_cast<BillboardAsset&>(object);
        // Must come before the index check, which is a promise about an asset that has finished
        // loading.
        asset.AwakeFromLoad(kDefaultAwakeFromLoad);
        const Billboard& data = asset.GetData();
        // What the batched draw relies on: no index past the polygon after loading.
        if (!data.IndicesStayWithinVertices())
            __builtin_trap();
        // Asks about every image, even when fewer rotation entries than images were stored; the
        // full seed has two images and one entry. The sum can exceed the count only if the count
        // is negative.
        int rotated = 0;
        for (int i = 0; i < data.GetImageCount(); ++i)
            rotated += data.IsImageRotated(i) ? 1 : 0;
        if (rotated > data.GetImageCount())
            __builtin_trap();
        dynamic_array<uint8_t> again(kMemTempAlloc);
        WriteObjectToVector(asset, &again, 0);
    }

    void UseReadGroup(Object& object)
    {
        LODGroup& group = static_cast<LODGroup&>(object);
        // Runs first, since the level limit is checked on the repaired group, not on the raw
        // bytes.
        group.CheckConsistency();
        if (group.GetLODCount() > kMaximumLODLevels)
            __builtin_trap();
        // A local manager keeps one input's registration from reaching the next.
        LODGroupManager manager(kMemRenderer);
        const int index = manager.AddLODGroup(group, group.GetLocalReferencePoint(), group.GetSize());
        LODCameraParameters camera;
        // Used in two ways: the values are camera distances, and the addresses stand for cameras
        // in the manager's calls.
        const float distances[3] = {0.5f, 10.0f, 1000.0f};
        for (float distance : distances)
        {
            // The camera backs away along z: distance 10 puts it at -10. Its data is destroyed at
            // the end of each turn, so the next distance does not build on it.
            camera.positionZ = -distance;
            const LODDataArray lod = manager.CalculateLODDataArray(camera, &distances[0], 0.02f);
            LODGroupManager::CalculateLODFade(index, 1, lod.masks, lod.fades);
            manager.DestroyCameraLODData(&distances[0]);
        }
        // The camera stays orthographic from here on, and remains at z = -1000 from the last turn
        // of the loop.
        camera.isOrthographic = true;
        manager.CalculateLODDataArray(camera, &camera, 0.0f);
        // Set between two evaluations so that one runs before the limit changes and one after.
        manager.SetMaximumLODLevel(1);
        manager.CalculateLODDataArray(camera, &distances[1], 0.02f);
        manager.RemoveLODGroup(index);
        dynamic_array<uint8_t> again(kMemTempAlloc);
        WriteObjectToVector(group, &again, 0);
    }

    // Nothing is loaded into these objects, so Reset gives them their starting values. The caller
    // owns the result.
    template<class T> T* Produce()
    {
        T* object = static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateDeferRegistration));
        object->Reset();
        return object;
    }

    // Adds three seeds, one per reader. Each starts with the class byte, then the reader byte,
    // then the fields; classByte must match the object's real class.
    void AddSeeds(Object& object, uint8_t classByte, std::vector<std::vector<uint8_t> >& seeds)
    {
        dynamic_array<uint8_t> stored(kMemTempAlloc);
        WriteObjectToVector(object, &stored, 0);
        const dynamic_array<uint8_t> swapped = WriteSwappedFields(object);
        for (uint8_t reader = 0; reader < kStoredFieldsReaderCount; ++reader)
        {
            std::vector<uint8_t> seed = StoredFieldsSeed(reader, reader == kSwappingStreamReader ? swapped : stored);
            seed.insert(seed.begin(), classByte);
            seeds.push_back(seed);
        }
    }
}

void FuzzLODBillboardReadOnce(const uint8_t* bytes, size_t size)
{
    // Below two bytes there is no reader byte after the class byte.
    if (size < 2)
        return;
    StartSerializedFileFuzzEngine();
    StoredFieldsLayout layout;
    // Only the low bit counts: 6 reads an asset, 7 a group. The callback must match the class ID,
    // since it casts without checking.
    if ((bytes[0] & 1) == 0)
        FuzzStoredObjectOnce(bytes + 1, size - 1, BillboardAsset::GetClassIDStatic(), layout, &UseReadAsset);
    else
        FuzzStoredObjectOnce(bytes + 1, size - 1, LODGroup::GetClassIDStatic(), layout, &UseReadGroup);
}

std::vector<std::vector<uint8_t> > MakeLODBillboardReadSeeds()
{
    StartSerializedFileFuzzEngine();
    std::vector<std::vector<uint8_t> > seeds;
    BillboardAsset* emptyAsset = Produce<BillboardAsset>();
    BillboardAsset* asset = Produce<BillboardAsset>();
    Billboard& data = asset->GetWritableData();
    data.width = 4.0f;
    data.bottom = -1.0f;
    data.height = 10.0f;
    data.imageTexCoords.push_back(Vector4f(0, 0, 0.5f, 0.5f));
    data.imageTexCoords.push_back(Vector4f(0.5f, 0, 0.5f, 0.5f));
    data.rotated.push_back(1);
    // A unit quad cut into two triangles. The highest index, 3, stays below the four vertices, as
    // the check after loading demands.
    const Vector2f corners[4] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1), Vector2f(0, 1)};
    data.vertices.assign(corners, corners + 4);
    const uint16_t triangles[6] = {0, 1, 2, 0, 2, 3};
    data.indices.assign(triangles, triangles + 6);

    LODGroup* emptyGroup = Produce<LODGroup>();
    LODGroup* group = Produce<LODGroup>();
    // Heights fall from level to level, while the fade widths rise: 0, 0.25 and 0.5.
    LODGroup::LODArray lods(3);
    const float heights[3] = {0.6f, 0.3f, 0.1f};
    for (int i = 0; i < 3; ++i)
    {
        lods[size_t(i)].screenRelativeHeight = heights[i];
        lods[size_t(i)].fadeTransitionWidth = 0.25f * float(i);
    }
    // One renderer slot, left unassigned, so that the stored form has a non-empty renderer list.
    lods[2].renderers.resize(1);
    group->SetLODArray(lods);
    group->SetFadeMode(LODGroup::kFadeModeSpeedTree);
    group->SetSize(2.0f);

    // Four objects times three readers make twelve seeds.
    AddSeeds(*emptyAsset, 0, seeds);
    AddSeeds(*asset, 0, seeds);
    AddSeeds(*emptyGroup, 1, seeds);
    AddSeeds(*group, 1, seeds);
    // The casts give the list a single element type, which the loop needs to deduce it.
    for (Object* object : {static_cast<Object*>(emptyAsset), static_cast<Object*>(asset), static_cast<Object*>(emptyGroup), static_cast<Object*>(group)})
        delete_object_internal_step2(object);
    return seeds;
}
