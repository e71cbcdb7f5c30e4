/*
 * Reads fuzz bytes into one particle component as stored data, then simulates and renders the
 * modern and legacy particle pipelines together. An input is a type tree followed by field data:
 * the root's type name picks the component that receives the fields, and the rest of the scene
 * keeps its defaults. Each input gets a new scene, while the managers, the recording device and
 * the floor raycaster stay for the whole process. Stored values are capped before the frames run,
 * to bound the work. The seed writer saves configured components from the same kind of scene in
 * the same layout.
 */
#include "Fuzz/ParticleSystemFuzzTarget.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include "Fuzz/FuzzSeeds.h"
#include <iterator>
#include "Fuzz/SerializedFileFuzzTarget.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemCurves.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/ParticlesLegacy/EllipsoidParticleEmitter.h"
#include "Runtime/ParticlesLegacy/MeshParticleEmitter.h"
#include "Runtime/ParticlesLegacy/ParticleAnimator.h"
#include "Runtime/ParticlesLegacy/ParticleRenderer.h"
#include "Runtime/ParticlesLegacy/WorldParticleCollider.h"
#include "Runtime/Dynamics/RaycastHit.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Interfaces/IRaycast.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Testing/GfxDeviceRecording.h"
#include "Tools/DataFolderWriter/ParticleSystemWriter.h"

namespace
{
    // Every input is parsed as this file version, so the seeds' tree form has to be readable at
    // it.
    const int kNewestFileVersion = 15;
    // A stored cap, rate or playback speed may be any value; the harness keeps runs fast,
    // it does not make the reader safe.
    const int kMaxFuzzParticles = 2000;
    const float kMaxFuzzSpeed = 100.0f;
    const float kMaxFuzzLegacyEmission = 2000.0f;
    const float kMaxFuzzLegacyEnergy = 10.0f;
    // Uneven steps, 0.62 seconds in all, take the update through both short and long frames.
    const float kFrameSteps[] = {0.02f, 0.1f, 0.5f};
    // A restarting jump of a prewarming system simulates its longest particle life (or
    // sub-emitter chain) at its playback speed in fixed steps, every particle in every
    // step: the work the system is asked for. Longer spans jump without prewarm here.
    const float kMaxFuzzPrewarmSpan = 100.0f;
    const int kFuzzRayBudget = 64;

    // A world of one floor at y = 0, so that stored collision settings reach the ray paths.
    class FuzzFloorRaycast : public IRaycast
    {
    public:
        // Hits are packed from the front of results, and the return value is their count. The loop
        // ends when results is full, so later rays then go unreported.
        int BatchIntersect(const dynamic_array<BatchedRaycast>& rays, dynamic_array<BatchedRaycastResult>& results, uint32_t layerMask,
                           bool) const override
        {
            int n = 0;
            for (size_t i = 0; i < rays.size() && size_t(n) < results.size(); ++i)
            {
                // A ray hits only when it starts on or above the floor and ends on or below it.
                // The a != b test drops a ray lying in the floor, which would divide zero by zero.
                // Because the condition is negated as a whole, a NaN height is a miss too.
                const float a = rays[i].from.y, b = rays[i].to.y;
                if (layerMask == 0 || !(a >= 0.0f && b <= 0.0f && a != b))
                    continue;
                BatchedRaycastResult& r = results[n++];
                // Misses leave no entry, so index is what ties a result back to its ray.
                r.index = int(i);
                // From y = 3 to y = -1 the fraction is 3 / 4, which puts the point at y = 0.
                r.point = rays[i].from + (rays[i].to - rays[i].from) * (a / (a - b));
                r.normal = Vector3f(0, 1, 0);
                // Ids are never zero and cycle with the ray: rays 0, 1, 2 and 3 get 1, 2, 3 and 1.
                r.collider = r.body = 1 + int(i % 3);
            }
            return n;
        }
        bool Raycast(const Ray& ray, float distance, int layerMask, RaycastHit& hit) const override
        {
            // Only downward rays from on or above the floor go on, so the division below never has
            // a zero divisor. NaN fails both comparisons and is a miss.
            if (layerMask == 0 || !(ray.direction.y < 0.0f) || !(ray.origin.y >= 0.0f))
                return false;
            // An origin at y = 6 with direction y = -2 gives t = 3. The negated distance test also
            // rejects a NaN t, as infinite inputs can produce.
            const float t = -ray.origin.y / ray.direction.y;
            if (!(t <= distance))
                return false;
            // Clearing the hit first keeps the caller's earlier values out of the fields that
            // aren't set here.
            hit = RaycastHit();
            hit.point = ray.GetPoint(t);
            hit.normal = Vector3f(0, 1, 0);
            hit.distance = t;
            return true;
        }
        // RaycastAll leaves the caller's array as it was, and no hit leads to a game object, so
        // callers get null when they look for the object they struck.
        void RaycastAll(const Ray&, float, int, dynamic_array<RaycastHit, 8>&) const override {}
        Orlim::GameObject* GetGameObjectForRaycastHit(const RaycastHit&) const override { return nullptr; }
    };
    FuzzFloorRaycast gFuzzFloor;

    // Each index pulls the defaults another way: 0 keeps them, 1 is a short burst that doesn't
    // loop, 2 moves to world space with gravity, 3 emits fast with short lives (500 a second for
    // 0.1 seconds is about 50 alive at once), and 4 has zero rate, a zero cap and negative speed.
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
    // Goes with the switch above: an index past 4 would only repeat the default case.
    const int kSeedCount = 5;

    // Runs before every input and before seed writing, so it has to stand repetition. The time
    // manager is made only when its slot is empty, and the device only once.
    void StartParticleFuzzEngine()
    {
        StartSerializedFileFuzzEngine();
        StartFuzzBatchDelete();
        ParticleSystem::InitializeClass();
        if (!IsManagerContextAvailable(kTimeManagerSlot))
            SetManagerPtrInContext(kTimeManagerSlot, Object::Produce(TimeManager::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        // The renderers draw into a device that keeps nothing.
        static GfxDeviceRecording* s_Device = nullptr;
        // The device is never deleted, since the global device pointers keep referring to it. The
        // render manager is initialised under the same guard, after a device is in place.
        if (s_Device == nullptr)
        {
            s_Device = new GfxDeviceRecording();
            s_Device->SetLogging(false);
            SetGfxDevice(s_Device);
            SetRealGfxDevice(s_Device);
            RenderManager::InitializeClass();
        }
    }

    // The error text is dropped and the result is returned unchecked. Complete() is where a
    // missing component is noticed.
    template<class T> T* AddFuzzComponent(Orlim::GameObject& gameObject)
    {
        std::string error;
        return static_cast<T*>(AddComponent(gameObject, T::GetClassIDStatic(), nullptr, &error));
    }

    // The object has its transform and is active before the caller adds any particle component to
    // it.
    Orlim::GameObject& NewFuzzObject()
    {
        Orlim::GameObject& gameObject =
            *static_cast<Orlim::GameObject*>(Object::Produce(Orlim::GameObject::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        gameObject.Reset();
        std::string error;
        AddComponent(gameObject, Transform::GetClassIDStatic(), nullptr, &error);
        gameObject.Activate();
        return gameObject;
    }

    // Both particle pipelines, each on a game object of its own.
    struct ParticleFuzzScene
    {
        // The scene owns the three game objects and the mesh and destroys them itself. The
        // component pointers are borrowed and must not be used once their game object is gone.
        Orlim::GameObject* modern;
        ParticleSystem* system;
        ParticleSystemRenderer* renderer;
        Orlim::GameObject* legacy;
        EllipsoidParticleEmitter* emitter;
        ParticleAnimator* animator;
        ParticleRenderer* legacyRenderer;
        WorldParticleCollider* collider;
        Orlim::GameObject* meshLegacy;
        MeshParticleEmitter* meshEmitter;
        Mesh* mesh;

        ParticleFuzzScene()
        {
            modern = &NewFuzzObject();
            system = AddFuzzComponent<ParticleSystem>(*modern);
            // The renderer the system brought.
            renderer = modern->QueryComponent<ParticleSystemRenderer>();
            legacy = &NewFuzzObject();
            emitter = AddFuzzComponent<EllipsoidParticleEmitter>(*legacy);
            animator = AddFuzzComponent<ParticleAnimator>(*legacy);
            legacyRenderer = AddFuzzComponent<ParticleRenderer>(*legacy);
            collider = AddFuzzComponent<WorldParticleCollider>(*legacy);
            meshLegacy = &NewFuzzObject();
            meshEmitter = AddFuzzComponent<MeshParticleEmitter>(*meshLegacy);
            // A strip whose first triangles are degenerate, as a stored mesh may be.
            mesh = static_cast<Mesh*>(Object::Produce(Mesh::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
            mesh->Reset();
            const Vector3f positions[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(1, 1, 1)};
            mesh->SetVertices(positions, 4);
            // Seven indices make five triangles: (0,0,1), (0,1,1), (1,1,2), (1,2,3) and (2,3,3).
            // Only (1,2,3) has an area, so an emitter choosing triangles meets mostly empty ones.
            const uint16_t strip[7] = {0, 0, 1, 1, 2, 3, 3};
            mesh->SetIndices(strip, 7, 0, kPrimitiveTriangleStrip);
        }
        ~ParticleFuzzScene()
        {
            // Particle jobs have to finish before the systems they work on are destroyed. The mesh
            // goes last because the mesh emitter may still refer to it.
            ParticleSystem::SyncJobs();
            DestroyObjectHighLevel(modern);
            DestroyObjectHighLevel(legacy);
            DestroyObjectHighLevel(meshLegacy);
            DestroySingleObject(mesh);
        }
        // Finds the component whose class name equals the input's root type exactly. Any other
        // name gives null and the input is dropped. The mesh isn't listed, so an input can't
        // rewrite it.
        Object* Named(const char* type) const
        {
            Object* const objects[] = {system, renderer, emitter, animator, legacyRenderer, meshEmitter, collider};
            for (Object* object : objects)
                if (object != nullptr && std::strcmp(object->GetClassName(), type) == 0)
                    return object;
            return nullptr;
        }
        bool Complete() const { return system && renderer && emitter && animator && legacyRenderer && meshEmitter && collider; }
    };

    // Reads the fields by the input's own tree, not the component's current layout, so stored
    // fields may be missing, reordered or of another type. The bytes are copied because the memory
    // reader works on an array, which must outlive the reader. They may be empty if the tree used
    // up the whole input.
    void ReadInto(Object& object, const TypeTree& tree, const uint8_t* cursor, const uint8_t* end)
    {
        dynamic_array<uint8_t> data(kMemTempAlloc);
        data.assign(cursor, end);
        MemoryCacheReader source(data);
        SafeBinaryRead reader;
        // The component stays on the scene's game object: its stored link to one is not read.
        CachedReader& cache = reader.Init(tree.Root(), 0, int(data.size()), kReadWriteFromSerializedFile | kIgnoreGameObjectComponentLinks,
                                          object.GetMemoryLabel());
        cache.InitRead(source, 0, data.size());
        object.VirtualRedirectTransfer(reader);
        cache.End();
    }

    // Binds all four channels so that each Render call has to produce positions, normals, colours
    // and texture coordinates.
    ChannelAssigns EveryParticleChannel()
    {
        ChannelAssigns channels;
        channels.Bind(kShaderChannelVertex, kVertexCompVertex);
        channels.Bind(kShaderChannelNormal, kVertexCompNormal);
        channels.Bind(kShaderChannelColor, kVertexCompColor);
        channels.Bind(kShaderChannelTexCoord0, kVertexCompTexCoord0);
        return channels;
    }

    // The order matters: the modern system's and ellipsoid emitter's caps and the renderers'
    // consistency checks come before the awake calls, and every cap is set before the first frame.
    void RunParticleFuzzScene(ParticleFuzzScene& scene)
    {
        ParticleSystem& system = *scene.system;
        // std::min limits only from above: a stored cap of 1000000 becomes 2000, while a small or
        // negative one is passed on as stored.
        system.SetMaxNumParticles(std::min(system.GetMaxNumParticles(), kMaxFuzzParticles));
        system.SetPlaybackSpeed(std::min(system.GetPlaybackSpeed(), kMaxFuzzSpeed));
        ParticleEmitter& emitter = *scene.emitter;
        emitter.SetMaxEmission(std::min(emitter.GetMaxEmission(), kMaxFuzzLegacyEmission));
        emitter.SetMaxEnergy(std::min(emitter.GetMaxEnergy(), kMaxFuzzLegacyEnergy));
        scene.renderer->CheckConsistency();
        scene.legacyRenderer->CheckConsistency();
        // All seven components are awakened, though at most one was read from the input, so the
        // others start from their defaults in the same way.
        Object* const objects[] = {scene.system, scene.renderer, scene.emitter, scene.animator, scene.legacyRenderer, scene.meshEmitter, scene.collider};
        for (Object* object : objects)
            object->AwakeFromLoad(kDefaultAwakeFromLoad);
        MeshParticleEmitter& meshEmitter = *scene.meshEmitter;
        // A mesh reference from the input may lead to nothing, and a default emitter has none. The
        // scene's strip then gives the emitter triangles to emit from.
        if (static_cast<Mesh*>(meshEmitter.GetMesh()) == nullptr)
            meshEmitter.SetMesh(scene.mesh);
        meshEmitter.SetMaxEmission(std::min(meshEmitter.GetMaxEmission(), kMaxFuzzLegacyEmission));
        meshEmitter.SetMaxEnergy(std::min(meshEmitter.GetMaxEnergy(), kMaxFuzzLegacyEnergy));
        // Stored data may describe a system that doesn't start by itself. Forcing the state makes
        // the frames below simulate it anyway.
        system.GetState().playing = true;
        system.GetState().stopped = false;
        const ChannelAssigns channels = EveryParticleChannel();
        // The floor answers ray queries from here until the pointer is cleared after the jump, so
        // stored collision settings have something to hit in both pipelines.
        SetRaycastInterface(&gFuzzFloor);
        // Within a frame, simulation comes first, then the renderer update, then bounds and
        // drawing, so the last two see this frame's particles. The mesh emitter is only simulated,
        // as its game object has no renderer.
        for (float dt : kFrameSteps)
        {
            ParticleSystem::Update(system, dt, false, false, kFuzzRayBudget);
            emitter.UpdateParticleSystem(dt);
            meshEmitter.UpdateParticleSystem(dt);
            Renderer::UpdateAllRenderersInternal();
            scene.renderer->GetWorldAABB();
            scene.legacyRenderer->GetWorldAABB();
            scene.renderer->Render(0, channels);
            scene.legacyRenderer->Render(0, channels);
        }
        // The span is the longest particle life, or the sub-emitter chain's if that is longer,
        // times the playback speed. Speeds below 1 count as 1. A life of 5 at speed 10 gives 50
        // and keeps prewarm; at speed 30 it gives 150 and prewarm is turned off. The negated
        // comparison turns it off for a NaN span too.
        const float lifetime = FindMinMaxOrdered(system.GetInitialModule().GetLifeTimeCurve()).y;
        const float window = system.GetSubModule().GetEnabled() ? std::max(lifetime, system.CalculateSubEmitterMaximumLifeTime(lifetime)) : lifetime;
        if (!(window * std::max(1.0f, system.GetPlaybackSpeed()) <= kMaxFuzzPrewarmSpan))
            system.GetReadOnlyState().prewarm = false;
        // Must follow the prewarm decision above, because the restart is what would run the
        // prewarm.
        system.Simulate(1.5f, true);
        SetRaycastInterface(nullptr);
        // The jump replaced the particles that the last frame drew, so the new set is drawn as
        // well.
        scene.renderer->Render(0, channels);
    }

    // A seed: the object's tree in blob form, then its fields.
    bool WriteObjectSeed(Object& object, const std::string& path)
    {
        // Tree and fields are produced with the same flag, so the tree describes exactly the bytes
        // that follow it. The game object link is written here too and is skipped only on reading.
        TypeTree tree(kMemTypeTree);
        GenerateTypeTree(object, tree, kReadWriteFromSerializedFile);
        dynamic_array<uint8_t> seed(kMemTempAlloc);
        WriteTypeTree(tree, seed, false);
        dynamic_array<uint8_t> fields(kMemTempAlloc);
        WriteObjectToVector(object, &fields, kReadWriteFromSerializedFile);
        // No length separates the two parts: the reader treats whatever follows the tree as
        // fields.
        seed.insert(seed.end(), fields.begin(), fields.end());
        return WriteSeedFile(path, seed.data(), seed.size());
    }
}

void FuzzParticleSystemOnce(const uint8_t* bytes, size_t size)
{
    StartParticleFuzzEngine();
    const uint8_t* cursor = bytes;
    const uint8_t* end = bytes + size;
    TypeTree tree(kMemTypeTree);
    // Parsing moves the cursor past the tree. A malformed tree ends the run before a scene is
    // built, and an empty one has to be refused because its root is used below.
    if (!ReadTypeTree(tree, cursor, end, kNewestFileVersion, false) || tree.GetNodeCount() == 0)
        return;
    ParticleFuzzScene scene;
    if (!scene.Complete())
        return;
    Object* target = scene.Named(tree.Root().Type());
    if (target == nullptr)
        return;
    // Only the chosen component sees the input's fields, yet the whole scene runs, so bad values
    // also reach the components that work with it.
    ReadInto(*target, tree, cursor, end);
    RunParticleFuzzScene(scene);
}

bool WriteParticleSystemSeeds(const std::string& folder)
{
    StartParticleFuzzEngine();
    for (int i = 0; i < kSeedCount; ++i)
    {
        // A new scene for each seed keeps one seed's settings out of the next.
        ParticleFuzzScene scene;
        ApplyParticleSystemSettings(*scene.system, SeedSettings(i));
        if (!WriteObjectSeed(*scene.system, folder + "/seed-particles-" + std::to_string(i)))
            return false;
    }
    // The collision module on planes and on the world at each quality, with events.
    for (int quality = -1; quality <= kCollisionQualityLow; ++quality)
    {
        // Quality -1 stands for the planes variant, which is stored with quality 0. The later
        // rounds collide with the world.
        ParticleFuzzScene scene;
        ApplyParticleSystemSettings(*scene.system, SeedSettings(2));
        CollisionModule& collision = scene.system->GetCollisionModule();
        collision.SetEnabled(true);
        collision.SetType(quality < 0 ? kCollisionTypePlanes : kCollisionTypeWorld);
        collision.SetQuality(std::max(quality, 0));
        // The plane is the system's own transform, which lies in the same scene and so resolves
        // while the seed is written.
        collision.SetPlane(0, PPtr<Transform>(scene.modern->QueryComponent<Transform>()));
        // Bounce starts at 0 for the planes variant and grows by 0.5 a round, so quality 0 gets
        // 0.5.
        collision.SetBounce(0.5f + 0.5f * float(quality));
        collision.SetDampen(0.1f);
        collision.SetMinKillSpeed(0.5f);
        collision.SetEnergyLossOnCollision(0.2f);
        // The lowest quality gets a zero voxel size, which puts that edge value among the seeds.
        collision.SetVoxelSize(quality == kCollisionQualityLow ? 0.0f : 0.25f);
        collision.SetUsesCollisionMessages(true);
        // Adding 1 keeps the file numbers from going negative: 0 is the planes variant and 1 is
        // quality 0.
        if (!WriteObjectSeed(*scene.system, folder + "/seed-collision-" + std::to_string(quality + 1)))
            return false;
    }
    // The renderer in each render mode, sorted, limited and with its four mesh slots.
    for (int mode = 0; mode <= kSRMMesh; ++mode)
    {
        ParticleFuzzScene scene;
        scene.renderer->SetRenderMode(mode);
        // Sort modes wrap around after four, so mode 4 would sort like mode 0. The size limit is 0
        // in mode 0 and 0.3 in mode 3.
        scene.renderer->SetSortMode(mode % 4);
        scene.renderer->SetMaxParticleSize(0.1f * float(mode));
        if (!WriteObjectSeed(*scene.renderer, folder + "/seed-renderer-" + std::to_string(mode)))
            return false;
    }
    // One scene serves all the legacy seeds, since each file holds a single component and the
    // setters below touch only their own one.
    ParticleFuzzScene legacy;
    legacy.emitter->SetOneShot(true);
    legacy.emitter->SetRndVelocity(Vector3f(1, 2, 3));
    legacy.emitter->SetTangentVelocity(Vector3f(1, 0, 1));
    legacy.animator->SetSizeGrow(0.5f);
    legacy.animator->SetAutodestruct(true);
    legacy.animator->SetForce(Vector3f(0, -9.8f, 0));
    for (int mode = 0; mode <= kLegacyVerticalBillboard; ++mode)
    {
        // Both values are set again in every round, so nothing carries over from the previous
        // mode. The tile count starts at 1, never 0.
        legacy.legacyRenderer->SetRenderMode(mode);
        legacy.legacyRenderer->SetUVAnimationXTile(1 + mode);
        if (!WriteObjectSeed(*legacy.legacyRenderer, folder + "/seed-legacy-renderer-" + std::to_string(mode)))
            return false;
    }
    legacy.meshEmitter->SetInterpolateTriangles(true);
    legacy.meshEmitter->SetMinNormalVelocity(1.0f);
    legacy.meshEmitter->SetMaxNormalVelocity(2.0f);
    legacy.collider->SetSendCollisionMessage(true);
    legacy.collider->SetMinKillVelocity(1.0f);
    legacy.collider->SetCollisionEnergyLoss(0.5f);
    // The chain stops at the first write that fails. Files already written stay in the folder.
    return WriteObjectSeed(*legacy.emitter, folder + "/seed-legacy-emitter") && WriteObjectSeed(*legacy.animator, folder + "/seed-legacy-animator") &&
           WriteObjectSeed(*legacy.meshEmitter, folder + "/seed-legacy-mesh-emitter") && WriteObjectSeed(*legacy.collider, folder + "/seed-legacy-collider");
}
