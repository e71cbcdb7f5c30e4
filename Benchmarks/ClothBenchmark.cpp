// A 64 × 64 cloth pinned along one edge, with two sphere colliders and one capsule
// collider: µs per frame for the exchange with the skinned buffer, the step on the job
// workers and the read-back, on one worker and on all of them. Beside them, in the same
// run: copying the skinned buffer once (the least any hand-off costs) for the exchange
// and the read-back, and the same kit cloth stepped on the calling thread for the step.
// Eight such cloths show how the step spreads over the workers.
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Benchmarks/BenchmarkSupport.h"
#include "Benchmarks/PhysicsBenchmarkWorld.h"
#include "PlatformLayer/PhysicsKit/PhysicsClothKit.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Dynamics/Cloth.h"
#include "Runtime/Dynamics/PrimitiveColliders.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/SkinnedMeshRenderer.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Misc/GOCreation.h"
#include "Runtime/Misc/GameObjectUtility.h"

namespace
{
// The sheet has 64 * 64 = 4096 vertices, so its highest index, 4095, fits the 16-bit indices that
// SheetMesh builds.
const int kSide = 64;
const int kFrames = 200;
const float kFrameTime = 1.0f / 60.0f;

struct SkinnedVertex
{
    Vector3f position;
    Vector3f normal;
    Vector4f tangent;
};

// skinned keeps the flat sheet and is not changed once the cape is made. buffer is what the cloth
// reads and writes back into, so it has to be refilled from skinned before it can serve as fresh
// input.
struct Cape
{
    Orlim::GameObject* gameObject;
    Orlim::Cloth* cloth;
    std::vector<SkinnedVertex> skinned;
    std::vector<SkinnedVertex> buffer;
};

// Builds a flat 3 x 3 sheet, row by row, so vertex row * 64 + column lies in that row. Pinning and
// the displacement checks rely on this order: row 0 is at z = 0 and row 63 at z = 3.
Mesh& SheetMesh()
{
    std::vector<Vector3f> positions, normals;
    for (int row = 0; row < kSide; ++row)
        for (int column = 0; column < kSide; ++column)
        {
            positions.push_back(Vector3f(-1.5f + 3.0f * column / (kSide - 1), 0.0f, 3.0f * row / (kSide - 1)));
            normals.push_back(Vector3f(0, 1, 0));
        }
    std::vector<uint16_t> triangles;
    for (int row = 0; row + 1 < kSide; ++row)
        for (int column = 0; column + 1 < kSide; ++column)
        {
            // The first cell has a = 0, b = 1, c = 64 and d = 65, giving triangles 0, 64, 1 and 1,
            // 64, 65. Both wind so that the cross product of their edges points to +y, like the
            // normals above.
            const uint16_t a = uint16_t(row * kSide + column), b = uint16_t(a + 1), c = uint16_t(a + kSide), d = uint16_t(c + 1);
            triangles.insert(triangles.end(), {a, c, b, b, c, d});
        }
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(Mesh::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    mesh->Reset();
    mesh->SetVertices(positions.data(), positions.size());
    mesh->SetNormals(normals.data(), normals.size());
    mesh->SetIndices(triangles.data(), triangles.size(), 0, kPrimitiveTriangles);
    return *mesh;
}

Orlim::GameObject& Placed(const char* name, const Vector3f& position)
{
    Orlim::GameObject& gameObject = CreateGameObject(name, "Transform", nullptr);
    gameObject.QueryComponent<Transform>()->SetPosition(position);
    return gameObject;
}

// A cape at x, its first row pinned, colliding with two balls and a rod below it.
Cape MakeCape(Mesh& mesh, float x, std::vector<Orlim::GameObject*>& made)
{
    Cape cape;
    cape.gameObject = &Placed("Cape", Vector3f(x, 4, 0));
    // The renderer gets its mesh before the cloth is added, because the coefficients are read from
    // the new cloth straight away and must already cover at least the first row.
    SkinnedMeshRenderer& renderer = *static_cast<SkinnedMeshRenderer*>(AddComponent(*cape.gameObject, "SkinnedMeshRenderer"));
    renderer.SetMesh(&mesh);
    cape.cloth = static_cast<Orlim::Cloth*>(AddComponent(*cape.gameObject, "Cloth"));
    std::vector<Orlim::Cloth::ClothConstrainCoefficients> coefficients(cape.cloth->GetCoefficients().begin(), cape.cloth->GetCoefficients().end());
    // The first 64 coefficients belong to row 0. A maximum distance of zero holds these vertices
    // at their skinned positions, which RequireHanging later checks.
    for (int i = 0; i < kSide; ++i)
        coefficients[size_t(i)].maxDistance = 0.0f;
    // Only a pointer is passed, with no length, so the array must have as many entries as the
    // cloth expects. Starting from a copy of its own coefficients ensures that.
    cape.cloth->SetCoefficients(coefficients.data());
    Orlim::GameObject& left = Placed("Left", Vector3f(x - 0.8f, 3, 1.5f));
    Orlim::GameObject& right = Placed("Right", Vector3f(x + 0.8f, 3, 1.5f));
    Orlim::GameObject& rod = Placed("Rod", Vector3f(x, 2.5f, 2.5f));
    SphereCollider* a = static_cast<SphereCollider*>(AddComponent(left, "SphereCollider"));
    SphereCollider* b = static_cast<SphereCollider*>(AddComponent(right, "SphereCollider"));
    CapsuleCollider* capsule = static_cast<CapsuleCollider*>(AddComponent(rod, "CapsuleCollider"));
    // Direction 0 lays the capsule along x, across the sheet, and its height of 3 equals the
    // sheet's width.
    capsule->SetDirection(0);
    capsule->SetHeight(3.0f);
    capsule->SetRadius(0.3f);
    // Each pair leaves its second collider empty, so the two balls act as separate spheres and not
    // as the ends of one tapered shape.
    cape.cloth->m_SphereColliders.push_back(Orlim::Cloth::SphereColliderPair(PPtr<SphereCollider>(a), PPtr<SphereCollider>()));
    cape.cloth->m_SphereColliders.push_back(Orlim::Cloth::SphereColliderPair(PPtr<SphereCollider>(b), PPtr<SphereCollider>()));
    cape.cloth->m_CapsuleColliders.push_back(PPtr<CapsuleCollider>(capsule));
    // Coefficients and colliders are all in place before the cloth is created from them.
    cape.cloth->Create();
    cape.cloth->SetEnabledFading(true, 0.0f);
    cape.cloth->LateUpdate();
    made.insert(made.end(), {cape.gameObject, &left, &right, &rod});
    const int vertices = kSide * kSide;
    cape.skinned.resize(size_t(vertices));
    const size_t count = static_cast<size_t>(vertices);
    std::vector<Vector3f> positions(count), normals(count);
    // No bones are set up here, so the mesh's own positions and normals serve as the skinned
    // result, with one constant tangent for every vertex.
    mesh.ExtractVertexArray(positions.data());
    mesh.ExtractNormalArray(normals.data());
    for (int i = 0; i < vertices; ++i)
        cape.skinned[size_t(i)] = {positions[size_t(i)], normals[size_t(i)], Vector4f(1, 0, 0, 1)};
    cape.buffer = cape.skinned;
    return cape;
}

// Hands over the address of the first vertex's three attributes and the stride between vertices.
// ReadBackSkinnedBuffers takes no arguments and its results land in this same buffer, so the
// vector must not be resized between the two calls.
void Exchange(Cape& cape)
{
    SkinnedVertex& first = cape.buffer[0];
    cape.cloth->SetUpSkinnedBuffers(&first.position, &first.normal, &first.tangent, int(sizeof(SkinnedVertex)));
}

// Travels from the child to the parent as raw bytes through a pipe, so it must stay trivially
// copyable: a string, vector or pointer member would mean nothing in the other process.
struct Figures
{
    double exchange = 0, simulation = 0, readBack = 0, copy = 0, directStep = 0, eightSteps = 0, eightDirect = 0;
    bool workDone = false; // every check in the measuring run held
};

// How far the read-back vertices are from the flat sheet: the pinned first row's most,
// and the last row's least.
void Displacements(const Cape& cape, float& pinned, float& free)
{
    pinned = 0.0f;
    free = 1e30f;
    for (int column = 0; column < kSide; ++column)
    {
        // The last row starts at 63 * 64 = 4032 and ends at 4095. Keeping its least displacement
        // means that one vertex that has not fallen is enough to fail the check.
        const size_t first = size_t(column), last = size_t((kSide - 1) * kSide + column);
        pinned = std::max(pinned, Magnitude(cape.buffer[first].position - cape.skinned[first].position));
        free = std::min(free, Magnitude(cape.buffer[last].position - cape.skinned[last].position));
    }
}

// The cape hangs from its pinned row: that row stays, the far edge has fallen from the sheet.
void RequireHanging(const Cape& cape, const char* what)
{
    // Valid only after a read-back, since refilling the buffer from skinned would make every
    // displacement zero.
    float pinned = 0.0f, free = 0.0f;
    Displacements(cape, pinned, free);
    RequireWork(pinned < 1e-3f && free > 0.5f, "%s: the pinned row moved %.4f, the far edge only %.4f from the flat sheet", what, pinned, free);
}

std::vector<physx::PxVec3> ParticlePositions(physx::PxCloth& kit)
{
    std::vector<physx::PxVec3> positions;
    physx::PxClothParticleData data;
    // The positions are copied out because the locked data may be used only until unlock. If the
    // lock fails the result is empty, which RequireStepped reports as a failure.
    if (kit.lockParticleData(data))
    {
        for (physx::PxU32 i = 0; i < kit.getNbParticles(); ++i)
            positions.push_back(data.particles[i].pos);
        data.unlock();
    }
    return positions;
}

// The kit's own steps moved its particles.
void RequireStepped(physx::PxCloth& kit, const std::vector<physx::PxVec3>& before, const char* what)
{
    const std::vector<physx::PxVec3> after = ParticlePositions(kit);
    float most = 0.0f;
    for (size_t i = 0; i < after.size() && i < before.size(); ++i)
        most = std::max(most, (after[i] - before[i]).magnitude());
    RequireWork(!after.empty() && after.size() == before.size() && most > 0.0f, "%s: the kit's steps moved no particle", what);
}

// Every figure in µs per frame, the best of three rounds of kFrames frames.
Figures Measure()
{
    PhysicsBenchmarkWorld world(0.02f);
    // Set to the same kFrameTime that the direct kit steps pass to simulate, so that both advance
    // by equal frames.
    GetTimeManager().SetDeltaTimeHack(kFrameTime);
    SetIsWorldPlaying(true);
    PhysicsManager& physics = GetPhysicsManager();
    Mesh& mesh = SheetMesh();
    std::vector<Orlim::GameObject*> made;
    Cape cape = MakeCape(mesh, 0.0f, made);

    Figures best;
    for (int round = 0; round < 3; ++round)
    {
        double exchange = 0, simulation = 0, readBack = 0, copy = 0;
        for (int frame = 0; frame < kFrames; ++frame)
        {
            const BenchmarkClock::time_point t0 = BenchmarkClock::now();
            // Does two jobs: it puts the flat sheet back after the last read-back overwrote the
            // buffer, and its time is the copying anchor.
            std::memcpy(cape.buffer.data(), cape.skinned.data(), cape.skinned.size() * sizeof(SkinnedVertex));
            const BenchmarkClock::time_point t1 = BenchmarkClock::now();
            Exchange(cape);
            const BenchmarkClock::time_point t2 = BenchmarkClock::now();
            physics.SimulateClothingScene();
            const BenchmarkClock::time_point t3 = BenchmarkClock::now();
            cape.cloth->ReadBackSkinnedBuffers();
            const BenchmarkClock::time_point t4 = BenchmarkClock::now();
            copy += NanosecondsPer(t0, t1, 1.0);
            exchange += NanosecondsPer(t1, t2, 1.0);
            simulation += NanosecondsPer(t2, t3, 1.0);
            readBack += NanosecondsPer(t3, t4, 1.0);
        }
        // The same kit cloth stepped here, without the jobs.
        RequireHanging(cape, "one cloth's frames");
        // The direct steps carry on from the state the frames above left, on the same particles
        // and with the same gravity, but with no exchange or read-back between them.
        physx::PxCloth& kit = *cape.cloth->GetPhysXCloth();
        const Vector3f g = physics.GetGravity();
        const std::vector<physx::PxVec3> before = ParticlePositions(kit);
        const BenchmarkClock::time_point start = BenchmarkClock::now();
        for (int frame = 0; frame < kFrames; ++frame)
            kit.simulate(kFrameTime, physx::PxVec3(g.x, g.y, g.z));
        const double direct = NanosecondsPer(start, BenchmarkClock::now(), kFrames) * 1e-3;
        RequireStepped(kit, before, "one cloth stepped here");
        // The sums are nanoseconds over all frames, so dividing by 200 * 1000 gives microseconds
        // per frame: 4,000,000 ns become 20.
        const double n = kFrames * 1e3;
        // The four figures are replaced together, by the round with the fastest simulation, so
        // they describe one and the same round. The direct step keeps its own minimum below.
        if (round == 0 || simulation / n < best.simulation)
        {
            best.exchange = exchange / n;
            best.simulation = simulation / n;
            best.readBack = readBack / n;
            best.copy = copy / n;
        }
        best.directStep = round == 0 ? direct : std::min(best.directStep, direct);
    }

    // Eight capes side by side: one job each.
    std::vector<Cape> capes;
    for (int i = 1; i < 8; ++i)
        capes.push_back(MakeCape(mesh, 10.0f * float(i), made));
    // The first cape, at x = 0, joins the seven at 10 to 70. Moving it, or growing the vector of
    // capes, hands over the vertex storage without relocating it, so addresses given to the cloths
    // stay good.
    capes.push_back(std::move(cape));
    for (int round = 0; round < 3; ++round)
    {
        // One exchange serves the whole round, and it stays outside the timed part, as do the
        // copies of the particle positions.
        for (Cape& c : capes)
            Exchange(c);
        std::vector<std::vector<physx::PxVec3> > before;
        for (Cape& c : capes)
            before.push_back(ParticlePositions(*c.cloth->GetPhysXCloth()));
        const BenchmarkClock::time_point start = BenchmarkClock::now();
        // A quarter of the frames, 50 a round, since each steps eight cloths. The divisor below
        // uses the same count.
        for (int frame = 0; frame < kFrames / 4; ++frame)
            physics.SimulateClothingScene();
        const double jobs = NanosecondsPer(start, BenchmarkClock::now(), kFrames / 4) * 1e-3;
        for (size_t i = 0; i < capes.size(); ++i)
        {
            RequireStepped(*capes[i].cloth->GetPhysXCloth(), before[i], "eight cloths on the jobs");
            // Taken again so that the direct steps are checked against where they start, not
            // against movement the jobs already made.
            before[i] = ParticlePositions(*capes[i].cloth->GetPhysXCloth());
        }
        const Vector3f g = physics.GetGravity();
        const BenchmarkClock::time_point directStart = BenchmarkClock::now();
        for (int frame = 0; frame < kFrames / 4; ++frame)
            for (Cape& c : capes)
                c.cloth->GetPhysXCloth()->simulate(kFrameTime, physx::PxVec3(g.x, g.y, g.z));
        const double direct = NanosecondsPer(directStart, BenchmarkClock::now(), kFrames / 4) * 1e-3;
        for (size_t i = 0; i < capes.size(); ++i)
            RequireStepped(*capes[i].cloth->GetPhysXCloth(), before[i], "eight cloths stepped here");
        best.eightSteps = round == 0 ? jobs : std::min(best.eightSteps, jobs);
        best.eightDirect = round == 0 ? direct : std::min(best.eightDirect, direct);
        for (Cape& c : capes)
            c.cloth->ReadBackSkinnedBuffers();
    }

    // Newest first, so each cape's colliders go before the cape itself, and the shared mesh is
    // destroyed only after all the renderers that use it.
    for (auto it = made.rbegin(); it != made.rend(); ++it)
        DestroyObjectHighLevel(*it, true);
    DestroySingleObject(&mesh);
    SetIsWorldPlaying(false);
    // The child's record of failed checks stays in its own memory, so this flag is how the parent
    // learns of them.
    best.workDone = !BenchmarkWorkMissing();
    return best;
}

// In a child process whose usable processors are limited to cpus (0: all), so that the
// job system starts one worker fewer than that.
bool MeasureInChild(int cpus, Figures& figures)
{
    int pipes[2];
    if (pipe(pipes) != 0)
        return false;
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0)
    {
        close(pipes[0]);
        // The mask is set before Measure creates any threads, because new threads inherit it. With
        // cpus = 2 it holds processors 0 and 1.
        if (cpus > 0)
        {
            cpu_set_t mask;
            CPU_ZERO(&mask);
            for (int i = 0; i < cpus; ++i)
                CPU_SET(i, &mask);
            sched_setaffinity(0, sizeof(mask), &mask);
        }
        const Figures measured = Measure();
        // The struct is far smaller than a pipe's atomic write limit, so it goes through whole and
        // a single read in the parent can receive all of it.
        const ssize_t written = write(pipes[1], &measured, sizeof(measured));
        close(pipes[1]);
        // _exit skips flushing the stdio buffers that fork copied. A normal exit could print the
        // parent's pending heading a second time.
        _exit(written == ssize_t(sizeof(measured)) ? 0 : 1);
    }
    // The parent must close its own write end first. Otherwise, if the child died without writing,
    // the read would wait forever instead of seeing the end of the pipe.
    close(pipes[1]);
    const ssize_t got = read(pipes[0], &figures, sizeof(figures));
    close(pipes[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return got == ssize_t(sizeof(figures)) && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Each ratio is the measured time over its anchor, so lower is better. For eight cloths, 400 us on
// the jobs against 1600 us one after another gives 0.25.
void Report(const char* workers, const Figures& f)
{
    std::printf("%s\n", workers);
    std::printf("  exchange:    %8.1f us per frame   anchor (copying the skinned buffer) %6.1f us   ratio %.2f\n", f.exchange, f.copy, f.exchange / f.copy);
    std::printf("  simulation:  %8.1f us per frame   anchor (kit cloth stepped here)     %6.1f us   ratio %.2f\n", f.simulation, f.directStep,
                f.simulation / f.directStep);
    std::printf("  read-back:   %8.1f us per frame   anchor (copying the skinned buffer) %6.1f us   ratio %.2f\n", f.readBack, f.copy, f.readBack / f.copy);
    std::printf("  8 cloths, simulation: %8.1f us per frame   anchor (stepped one after another here) %8.1f us   ratio %.2f\n", f.eightSteps,
                f.eightDirect, f.eightSteps / f.eightDirect);
}
}

int main()
{
    std::printf("A %d x %d cloth, first row pinned, two spheres and one capsule; %d frames of %.4f s, best of 3 (lower is better)\n", kSide, kSide,
                kFrames, kFrameTime);
    Figures one, all;
    // Each run has a process of its own, so the workers of the first cannot carry over into the
    // second. If the first fails, the second is not started.
    if (!MeasureInChild(2, one) || !MeasureInChild(0, all))
    {
        RequireWork(false, "a measuring run failed");
        return BenchmarkExitStatus();
    }
    Report("1 worker (two usable processors):", one);
    const long processors = sysconf(_SC_NPROCESSORS_ONLN);
    char heading[96];
    std::snprintf(heading, sizeof(heading), "all workers (%ld processors):", processors);
    Report(heading, all);
    // Checked after both reports, so the figures are still printed when a run's cloth failed its
    // checks.
    RequireWork(one.workDone && all.workDone, "a measuring run's cloth did not move as its steps ask (above)");
    return BenchmarkExitStatus();
}
