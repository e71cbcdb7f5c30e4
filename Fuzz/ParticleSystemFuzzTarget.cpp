#include "Fuzz/ParticleSystemFuzzTarget.h"

#include <algorithm>
#include <cstdio>
#include "Fuzz/FuzzSeeds.h"
#include <iterator>
#include "Fuzz/SerializedFileFuzzTarget.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Tools/DataFolderWriter/ParticleSystemWriter.h"

namespace
{
    const int kNewestFileVersion = 15;
    // A stored cap or playback speed may be any value; the harness keeps runs fast,
    // it does not make the reader safe.
    const int kMaxFuzzParticles = 2000;
    const float kMaxFuzzSpeed = 100.0f;
    const float kFrameSteps[] = {0.02f, 0.1f, 0.5f};

    ParticleSystemSettings SeedSettings(int index)
    {
        ParticleSystemSettings s;
        switch (index)
        {
            case 0: break;
            case 1: s.looping = false; s.duration = 0.3f; s.burstCount = 2; break;
            case 2: s.worldSpace = true; s.gravityModifier = 1.5f; s.randomSeed = 9; break;
            case 3: s.rate = 500.0f; s.startLifetime = 0.1f; s.shape = true; break;
            default: s.rate = 0.0f; s.startSpeed = -2.0f; s.maxParticles = 0; break;
        }
        return s;
    }
    const int kSeedCount = 5;

    ParticleSystem* ProduceSystem()
    {
        return static_cast<ParticleSystem*>(Object::Produce(ParticleSystem::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    }

    void StartParticleFuzzEngine()
    {
        StartSerializedFileFuzzEngine();
        ParticleSystem::InitializeClass();
        if (!IsManagerContextAvailable(kTimeManagerSlot))
            SetManagerPtrInContext(kTimeManagerSlot, Object::Produce(TimeManager::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    }
}

void FuzzParticleSystemOnce(const uint8_t* bytes, size_t size)
{
    StartParticleFuzzEngine();
    const uint8_t* cursor = bytes;
    const uint8_t* end = bytes + size;
    TypeTree tree(kMemTypeTree);
    if (!ReadTypeTree(tree, cursor, end, kNewestFileVersion, false) || tree.GetNodeCount() == 0)
        return;
    ParticleSystem* system = ProduceSystem();
    dynamic_array<uint8_t> data(kMemTempAlloc);
    data.assign(cursor, end);
    MemoryCacheReader source(data);
    SafeBinaryRead reader;
    CachedReader& cache = reader.Init(tree.Root(), 0, int(data.size()), kReadWriteFromSerializedFile, system->GetMemoryLabel());
    cache.InitRead(source, 0, data.size());
    system->VirtualRedirectTransfer(reader);
    cache.End();

    system->SetMaxNumParticles(std::min(system->GetMaxNumParticles(), kMaxFuzzParticles));
    system->SetPlaybackSpeed(std::min(system->GetPlaybackSpeed(), kMaxFuzzSpeed));
    system->AwakeFromLoad(kDefaultAwakeFromLoad);
    system->GetState().playing = true;
    system->GetState().stopped = false;
    for (float dt : kFrameSteps)
        ParticleSystem::Update(*system, dt, false, false);
    DestroySingleObject(system);
}

bool WriteParticleSystemSeeds(const std::string& folder)
{
    StartParticleFuzzEngine();
    for (int i = 0; i < kSeedCount; ++i)
    {
        ParticleSystem* system = ProduceSystem();
        ApplyParticleSystemSettings(*system, SeedSettings(i));
        TypeTree tree(kMemTypeTree);
        GenerateTypeTree(*system, tree, kReadWriteFromSerializedFile);
        dynamic_array<uint8_t> seed(kMemTempAlloc);
        WriteTypeTree(tree, seed, false);
        dynamic_array<uint8_t> fields(kMemTempAlloc);
        WriteObjectToVector(*system, &fields, kReadWriteFromSerializedFile);
        seed.insert(seed.end(), fields.begin(), fields.end());
        DestroySingleObject(system);

        const std::string path = folder + "/seed-particles-" + std::to_string(i);
        if (!WriteSeedFile(path, seed.data(), seed.size()))
            return false;
    }
    return true;
}
