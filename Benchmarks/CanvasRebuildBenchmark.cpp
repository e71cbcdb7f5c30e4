// Rebuilding an overlay canvas of 10^4 quads, one canvas renderer each on its own rect
// transform, all of one material: the whole rebuild (element order from the hierarchy,
// the sync of every slot, the batch sort and the batch meshes) in milliseconds and in
// vertex bytes per second, next to a memcpy of the same vertex bytes (the floor) in the
// same run: that ratio is the headline. The rebuild is measured on the main thread alone
// (no job system), with one worker and with the job system's default workers, each split
// into its order pass (which syncs the renderers it attaches), the canvas's sync (what the
// order pass held back) and the batch build; beside them the default workers with the
// sync and the bake handed to them, which the rebuild does only when asked, and the sync
// of 10^4 renderers marked as moved followed by the batch build, both ways. Beside it the batch build alone (sort, runs,
// vertices moved into canvas space with their colours baked, a new mesh as every
// rebuild makes) and the same per-vertex transform and colour bake written as a plain
// loop over arrays (the floor of the arithmetic). A second scene alternates two materials in rows of ten, nothing overlapping:
// the sort then walks every earlier group for each element.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>
#include "Benchmarks/BenchmarkSupport.h"
#include "Benchmarks/ProcessorAffinity.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/RectTransform.h"
#include "Runtime/Misc/BatchDeleteObjects.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/TextRendering/UIVertex.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/UI/UIBatchSorting.h"

namespace
{
    const int kQuads = 10000;
    const int kColumns = 100;
    const int kRepeats = 30;

    Orlim::GameObject& NewObject(Orlim::GameObject* parent)
    {
        Orlim::GameObject* gameObject = static_cast<Orlim::GameObject*>(Object::Produce(Orlim::GameObject::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        gameObject->Reset();
        Transform* transform = static_cast<Transform*>(Object::Produce(UI::RectTransform::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        transform->Reset();
        gameObject->AddComponentInternal(transform);
        if (parent != nullptr)
            transform->SetParent(static_cast<Transform*>(parent->QueryComponentTransform()), Transform::kNoSetParentOption);
        gameObject->Activate();
        return *gameObject;
    }

    template<class Work>
    double BestMilliseconds(Work work)
    {
        double best = 1e30;
        for (int r = 0; r < kRepeats; ++r)
        {
            const BenchmarkClock::time_point start = BenchmarkClock::now();
            work();
            best = std::min(best, NanosecondsPer(start, BenchmarkClock::now(), 1.0) * 1e-6);
        }
        return best;
    }

    // A canvas of kQuads 8 x 8 quads on a grid, each element picking one of the materials.
    struct QuadCanvas
    {
        QuadCanvas(Orlim::Material* const* materials, int materialCount)
        {
            root = &NewObject(nullptr);
            canvas = static_cast<UI::Canvas*>(AddComponent(*root, UI::Canvas::GetClassIDStatic()));
            canvas->SetRenderMode(UI::Canvas::kScreenSpaceOverlay);
            UI::UIVertex quad[4];
            for (int i = 0; i < kQuads; ++i)
            {
                Orlim::GameObject& element = NewObject(root);
                UI::CanvasRenderer& renderer = *static_cast<UI::CanvasRenderer*>(AddComponent(element, UI::CanvasRenderer::GetClassIDStatic()));
                renderers.push_back(&renderer);
                const float x = float(i % kColumns) * 10, y = float(i / kColumns) * 10;
                const Vector3f corners[4] = { { x, y, 0 }, { x, y + 8, 0 }, { x + 8, y + 8, 0 }, { x + 8, y, 0 } };
                for (int v = 0; v < 4; ++v)
                {
                    quad[v] = UI::DefaultUIVertex();
                    quad[v].position = corners[v];
                }
                renderer.SetVertices(quad, 4);
                renderer.SetMaterial(materials[(i / 10) % materialCount], nullptr);
                renderer.SetColor(ColorRGBAf(1, 0.5f, 0.25f, 1));
            }
        }
        ~QuadCanvas()
        {
            UI::DestroyBatchOutput(canvas->GetBatches());
            DestroyGameObjectHierarchy(*root);
        }

        void Batches()
        {
            UI::CanvasData& data = canvas->GetCanvasData();
            UI::CreateBatchOutput(data.instructions.data(), static_cast<uint32_t>(data.instructions.size()), 1.0f, canvas->GetBatches());
        }
        void Rebuild()
        {
            canvas->GetCanvasData().orderDirty = true;
            canvas->UpdateBatchOrder();
            UI::GetCanvasManager().UpdateDirtyRenderers(canvas);
            Batches();
        }
        // The whole rebuild and the best time of each of its three stages.
        struct Stages { double whole = 1e30, order = 1e30, sync = 1e30, batches = 1e30; };
        Stages TimedRebuilds()
        {
            Stages best;
            for (int r = 0; r < kRepeats; ++r)
            {
                const BenchmarkClock::time_point start = BenchmarkClock::now();
                canvas->GetCanvasData().orderDirty = true;
                canvas->UpdateBatchOrder();
                const BenchmarkClock::time_point ordered = BenchmarkClock::now();
                UI::GetCanvasManager().UpdateDirtyRenderers(canvas);
                const BenchmarkClock::time_point synced = BenchmarkClock::now();
                Batches();
                const BenchmarkClock::time_point end = BenchmarkClock::now();
                best.whole = std::min(best.whole, NanosecondsPer(start, end, 1.0) * 1e-6);
                best.order = std::min(best.order, NanosecondsPer(start, ordered, 1.0) * 1e-6);
                best.sync = std::min(best.sync, NanosecondsPer(ordered, synced, 1.0) * 1e-6);
                best.batches = std::min(best.batches, NanosecondsPer(synced, end, 1.0) * 1e-6);
            }
            return best;
        }
        size_t Draws() const
        {
            size_t draws = 0;
            for (const UI::BatchOutputMap::value_type& entry : canvas->GetBatches())
                draws += entry.second.GetSubBatchCount();
            return draws;
        }

        // The batch meshes go, so that the work measured next must make them again.
        void ForgetBatches() { UI::DestroyBatchOutput(canvas->GetBatches()); }

        // The work left every quad in the instruction list and its 4 vertices in the batch
        // meshes, in the given number of draws, over the grid's footprint.
        void RequireBuilt(const char* what, size_t expectedDraws) const
        {
            size_t vertices = 0;
            MinMaxAABB bounds;
            for (const UI::BatchOutputMap::value_type& entry : canvas->GetBatches())
                if (entry.second.mesh != nullptr)
                {
                    vertices += entry.second.mesh->GetVertexCount();
                    const AABB box = entry.second.GetMeshBounds();
                    bounds.Encapsulate(box.GetMin());
                    bounds.Encapsulate(box.GetMax());
                }
            const Vector3f top = Vector3f(float(kColumns - 1) * 10 + 8, float(kQuads / kColumns - 1) * 10 + 8, 0);
            RequireWork(canvas->GetCanvasData().instructions.size() == size_t(kQuads) && vertices == size_t(kQuads) * 4 && Draws() == expectedDraws
                            && CompareApproximately(bounds.GetMin(), Vector3f::zero, 1e-3f) && CompareApproximately(bounds.GetMax(), top, 1e-3f),
                        "%s: %zu instructions, %zu vertices in %zu draws (expected %d, %d in %zu)", what, canvas->GetCanvasData().instructions.size(),
                        vertices, Draws(), kQuads, kQuads * 4, expectedDraws);
        }

        // Every renderer marked as moved, then the canvas's sync and the batch build.
        double MovedSyncAndBatches()
        {
            return BestMilliseconds([&]() {
                for (UI::CanvasRenderer* renderer : renderers)
                    renderer->DirtySyncTypeFlag(UI::CanvasRenderer::kSyncPlacement);
                UI::GetCanvasManager().UpdateDirtyRenderers(canvas);
                Batches();
            });
        }

        Orlim::GameObject* root;
        UI::Canvas* canvas;
        std::vector<UI::CanvasRenderer*> renderers;
    };

    uint8_t PlainToByte(float value)
    {
        const float clamped = value > 0.0f ? std::min(value, 1.0f) : 0.0f;
        return static_cast<uint8_t>(clamped * 255.0f + 0.5f);
    }

    // The per-vertex work of the batch build over plain arrays: position by the 3x4
    // matrix, normal and tangent by its rotation, colour bytes scaled and clamped.
    void PlainBake(const std::vector<UI::UIVertex>& in, std::vector<UI::UIVertex>& out, const Matrix4x4f& m, const float* unit)
    {
        for (size_t v = 0; v < in.size(); ++v)
        {
            const UI::UIVertex src = in[v];
            UI::UIVertex dst;
            dst.position = m.MultiplyPoint3(src.position);
            dst.normal = m.MultiplyVector3(src.normal);
            const Vector3f t = m.MultiplyVector3(Vector3f(src.tangent.x, src.tangent.y, src.tangent.z));
            dst.tangent = Vector4f(t.x, t.y, t.z, src.tangent.w);
            dst.uv0 = src.uv0;
            dst.uv1 = src.uv1;
            dst.color = ColorRGBA32(PlainToByte(unit[src.color.r]), PlainToByte(unit[src.color.g] * 0.5f), PlainToByte(unit[src.color.b] * 0.25f),
                                    PlainToByte(unit[src.color.a]));
            out[v] = dst;
        }
    }
}

int main()
{
    RuntimeInitialize();
    InitializeBatchDelete();
    StartObjectModel();
    Orlim::Material* materials[2];
    for (Orlim::Material*& material : materials)
        material = static_cast<Orlim::Material*>(Object::Produce(Orlim::Material::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));

    const size_t vertexBytes = size_t(kQuads) * 4 * sizeof(UI::UIVertex);
    double batchOnly, sortOnly, copyOnly, plainOnly, mixedRebuild;
    QuadCanvas::Stages alone, oneWorker, defaultWorkers, workersAsked;
    double movedAlone, movedWorkers;
    unsigned oneWorkerCount, workerCount;
    size_t draws, mixedDraws;
    {
        QuadCanvas scene(materials, 1);
        DestroyJobSystem();
        scene.ForgetBatches();
        alone = scene.TimedRebuilds();
        scene.RequireBuilt("rebuild on the main thread alone", 1);
        scene.ForgetBatches();
        movedAlone = scene.MovedSyncAndBatches();
        scene.RequireBuilt("moved renderers on the main thread alone", 1);
        const cpu_set_t every = KeepTwoProcessors();
        CreateJobSystem();
        oneWorkerCount = GetJobQueueThreadCount();
        scene.ForgetBatches();
        oneWorker = scene.TimedRebuilds();
        scene.RequireBuilt("rebuild with one worker", 1);
        DestroyJobSystem();
        sched_setaffinity(0, sizeof(every), &every);
        CreateJobSystem();
        workerCount = GetJobQueueThreadCount();
        scene.ForgetBatches();
        defaultWorkers = scene.TimedRebuilds();
        scene.RequireBuilt("rebuild with the default workers", 1);
        {
            // The sync and the bake handed to the workers. After an order pass its own sync
            // has left nothing to hand over: there only the bake moves.
            const bool syncOnJobs = UI::GetCanvasManager().SetSyncOnJobsAllowed(true);
            const bool bakeOnJobs = UI::SetBatchBakeOnJobsAllowed(true);
            scene.ForgetBatches();
            movedWorkers = scene.MovedSyncAndBatches();
            scene.RequireBuilt("moved renderers with sync and bake on the workers", 1);
            scene.ForgetBatches();
            workersAsked = scene.TimedRebuilds();
            scene.RequireBuilt("rebuild with the bake on the workers", 1);
            UI::SetBatchBakeOnJobsAllowed(bakeOnJobs);
            UI::GetCanvasManager().SetSyncOnJobsAllowed(syncOnJobs);
        }
        draws = scene.Draws();
        scene.ForgetBatches();
        batchOnly = BestMilliseconds([&]() { scene.Batches(); });
        scene.RequireBuilt("batches alone", 1);

        const UI::CanvasData& data = scene.canvas->GetCanvasData();
        // The order alone, as the batch build takes it: the records are copied only when the
        // order is not the input's, which here it is.
        dynamic_array<UI::OutputDepthEntry> order(kMemTempAlloc);
        bool inputOrder = false;
        sortOnly = BestMilliseconds([&]() {
            inputOrder = UI::OrderForBatching(data.instructions.data(), static_cast<uint32_t>(data.instructions.size()), order);
        });
        RequireWork(inputOrder, "the sort did not keep the quads of one material, nothing overlapping, in their order");

        std::vector<UI::UIVertex> source(size_t(kQuads) * 4), copy(size_t(kQuads) * 4);
        for (int i = 0; i < kQuads; ++i)
            std::memcpy(&source[size_t(i) * 4], data.instructions[i].vertices, 4 * sizeof(UI::UIVertex));
        volatile uint8_t sink = 0;
        copyOnly = BestMilliseconds([&]() {
            std::memcpy(copy.data(), source.data(), vertexBytes);
            sink = sink + copy.back().color.r;
        });
        float unit[256];
        for (int i = 0; i < 256; ++i)
            unit[i] = i / 255.0f;
        const Matrix4x4f matrix = data.instructions[0].transform;
        RequireWork(std::memcmp(copy.data(), source.data(), vertexBytes) == 0, "the memcpy did not copy the vertices");
        plainOnly = BestMilliseconds([&]() {
            PlainBake(source, copy, matrix, unit);
            sink = sink + copy.back().color.r;
        });
        // The plain bake scales the colour by the renderers' (1, 0.5, 0.25, 1).
        const ColorRGBA32 baked = copy.back().color, white = source.back().color;
        RequireWork(baked.r == white.r && std::abs(int(baked.g) - int(white.g) / 2) <= 1 && std::abs(int(baked.b) - int(white.b) / 4) <= 1,
                    "the plain loop did not bake the colours");
    }
    {
        QuadCanvas scene(materials, 2);
        mixedRebuild = BestMilliseconds([&]() { scene.Rebuild(); });
        mixedDraws = scene.Draws();
        // Nothing overlaps, so every element keeps its place: a draw for each row of ten.
        scene.RequireBuilt("two materials", size_t(kQuads / 10));
    }

    const auto rate = [vertexBytes](double milliseconds) { return vertexBytes / (milliseconds * 1e-3); };
    const double batchRate = rate(batchOnly);
    const double copyRate = rate(copyOnly);
    const double plainRate = rate(plainOnly);
    std::printf("Canvas rebuild, %d quads of 4 vertices (%zu vertex bytes), one material: %zu draws\n", kQuads, vertexBytes, draws);
    const auto printStages = [&](const char* name, const QuadCanvas::Stages& stages) {
        std::printf("  whole rebuild (order, sync, sort, batches), %-21s: %8.3f ms, %.3g vertex bytes/s (order with its sync %.3f, sync of the rest %.3f, batches %.3f ms)\n",
                    name, stages.whole, rate(stages.whole), stages.order, stages.sync, stages.batches);
    };
    char oneName[32], defaultName[32];
    std::snprintf(oneName, sizeof(oneName), "%u worker", oneWorkerCount);
    std::snprintf(defaultName, sizeof(defaultName), "%u workers (default)", workerCount);
    printStages("main thread alone", alone);
    printStages(oneName, oneWorker);
    printStages(defaultName, defaultWorkers);
    printStages("bake on the workers", workersAsked);
    std::printf("  10^4 renderers marked as moved, their sync and the batches: main thread alone %8.3f ms, sync and bake on the %s %8.3f ms\n", movedAlone,
                defaultName, movedWorkers);
    std::printf("  batches alone (sort, runs, new mesh, vertices), default workers: %8.3f ms, %.3g vertex bytes/s (the sort's order %.3f ms)\n", batchOnly, batchRate,
                sortOnly);
    std::printf("anchor (floor): memcpy of the same vertex bytes: %8.3f ms, %.3g bytes/s\n", copyOnly, copyRate);
    std::printf("ratio (speed, whole rebuild / memcpy): main thread alone %.3f, %s %.3f, %s %.3f (target 0.25)\n", rate(alone.whole) / copyRate, oneName,
                rate(oneWorker.whole) / copyRate, defaultName, rate(defaultWorkers.whole) / copyRate);
    std::printf("ratio (speed, batches alone / memcpy): %.2f\n", batchRate / copyRate);
    std::printf("anchor (floor): the same per-vertex transform and colour bake as a plain loop: %8.3f ms, %.3g bytes/s\n", plainOnly, plainRate);
    std::printf("ratio (speed, batches alone / plain loop): %.2f\n", batchRate / plainRate);
    std::printf("Two materials in rows of ten, nothing overlapping (%zu draws): whole rebuild %8.3f ms\n", mixedDraws, mixedRebuild);

    for (Orlim::Material* material : materials)
        DestroySingleObject(material);
    DestroyJobSystem();
    CleanupBatchDelete();
    RuntimeCleanup();
    return BenchmarkExitStatus();
}
