#include "Fuzz/WindReadFuzzTarget.h"

#include "Fuzz/SerializedFileFuzzTarget.h"
#include "Fuzz/StoredFieldsFuzz.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/GOCreation.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Terrain/SpeedTreeWindAsset.h"
#include "Runtime/Terrain/SpeedTreeWindManager.h"
#include "Runtime/Terrain/WindZone.h"
#include "Runtime/Testing/TestGameObjects.h"

namespace
{
    void UseReadWindAsset(Object& object)
    {
        SpeedTreeWindAsset& asset = static_cast<SpeedTreeWindAsset&>(object);
        asset.AwakeFromLoad(kDefaultAwakeFromLoad);
        SpeedTreeWind& wind = asset.GetWind();
        wind.EnableGusting(true);
        wind.SetDirectionAndStrength(Vector4f(0.0f, 0.0f, 1.0f, 0.8f));
        MaterialPropertyBlock block(kMemTempAlloc);
        SpeedTreeWindTimes times;
        for (int frame = 0; frame < 40; ++frame)
        {
            wind.Advance(true, frame * 0.25);
            wind.ComputeOscillationTimes(times.Clocks());
            SpeedTreeWindManager::FillWindProperties(block, frame != 0, false, &wind, times);
        }
        wind.Scale(0.5f);
        wind.Advance(false, 20.0);
        MaterialPropertyBlock globalOnly(kMemTempAlloc);
        SpeedTreeWindManager::FillGlobalWindOnlyPropertiesFrom(globalOnly, block);
    }
}

void UseReadWindZone(Object& object)
{
    const WindZone& read = static_cast<WindZone&>(object);
    Orlim::GameObject& gameObject = CreateGameObject("Fuzzed zone", "Transform", "WindZone", nullptr);
    WindZone& zone = *gameObject.QueryComponent<WindZone>();
    zone.SetMode(read.GetMode());
    zone.SetRadius(read.GetRadius());
    zone.SetWindMain(read.GetWindMain());
    zone.SetWindTurbulence(read.GetWindTurbulence());
    zone.SetWindPulseMagnitude(read.GetWindPulseMagnitude());
    zone.SetWindPulseFrequency(read.GetWindPulseFrequency());
    static_cast<Transform*>(gameObject.QueryComponentTransform())->SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
    for (float time : { 0.0f, 1.5f, 1e30f })
        for (const AABB& box : { AABB(Vector3f(1, 2, 3), Vector3f(0, 0, 0)), AABB(Vector3f(-5, 0, 9), Vector3f(2, 4, 2)) })
        {
            Vector4f v;
            zone.ComputeWindVector(box, v);
            zone.ComputeWindForce(box, time);
        }
    DestroyGameObjectAndComponents(gameObject);
}

void FuzzWindReadOnce(const uint8_t* bytes, size_t size)
{
    if (size < 2)
        return;
    if (bytes[0] % 2 == 0)
        FuzzStoredObjectOnce(bytes + 1, size - 1, SpeedTreeWindAsset::GetClassIDStatic(), StoredFieldsLayout(), &UseReadWindAsset);
    else
        FuzzStoredObjectOnce(bytes + 1, size - 1, WindZone::GetClassIDStatic(), StoredFieldsLayout(), &UseReadWindZone);
}

namespace
{
    Object* MakeStoredWindAsset()
    {
        SpeedTreeWindAsset* asset = static_cast<SpeedTreeWindAsset*>(
            Object::Produce(SpeedTreeWindAsset::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        asset->Reset();
        SpeedTreeWind::SParams& p = asset->GetWind().GetParams();
        for (int row = 0; row < kSpeedTreeWindOscillations; ++row)
            for (int point = 0; point < kSpeedTreeWindCurvePoints; ++point)
                p.m_afOscillation[row][point] = 0.5f + row + 0.1f * point;
        for (int point = 0; point < kSpeedTreeWindCurvePoints; ++point)
            p.m_afGlobalDistance[point] = p.m_asBranch[0].m_afDistance[point] = p.m_asLeaf[1].m_afTwitchThrow[point] = 0.1f * point;
        p.m_fGustFrequency = 40.0f;
        asset->GetWind().SetTreeValues(Vector3f(0.0f, 3.0f, 0.0f), 2.0f);
        asset->GetWind().SetOption(SpeedTreeWind::BRANCH_DIRECTIONAL_1, true);
        return asset;
    }

    Object* MakeStoredWindZoneComponent()
    {
        WindZone* zone = static_cast<WindZone*>(Object::Produce(WindZone::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        zone->Reset();
        zone->SetMode(WindZone::kSpherical);
        zone->SetRadius(7.5f);
        zone->SetWindPulseFrequency(0.2f);
        return zone;
    }
}

std::vector<std::vector<uint8_t> > MakeWindReadSeeds()
{
    StartSerializedFileFuzzEngine();
    std::vector<std::vector<uint8_t> > seeds;
    uint8_t kind = 0;
    for (Object* object : { MakeStoredWindAsset(), MakeStoredWindZoneComponent() })
    {
        dynamic_array<uint8_t> fields(kMemTempAlloc);
        WriteObjectToVector(*object, &fields, 0);
        const dynamic_array<uint8_t> foreign = WriteSwappedFields(*object);
        DestroySingleObject(object);
        for (uint8_t reader = 0; reader < kStoredFieldsReaderCount; ++reader)
        {
            std::vector<uint8_t> seed = StoredFieldsSeed(reader, reader == kSwappingStreamReader ? foreign : fields);
            seed.insert(seed.begin(), kind);
            seeds.push_back(seed);
        }
        ++kind;
    }
    return seeds;
}
