#pragma once

// The single owner of the procedural-texture kit's context and of the worker thread on
// which all generation runs. Materials queue themselves; the worker links them, applies
// queued inputs and runs the kit; the main thread uploads the results in Update.
//
// Lock nesting is limited to m_PendingMutex -> m_ProcessingMutex (a pending item moves to
// the processing queue) and, in the destruction notifications, m_AnimationMutex ->
// m_LinkMutex -> m_LoadingMutex. Destruction waits poll m_Current without holding
// another queue's mutex.

#include <atomic>
#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>
#include "PlatformLayer/Substance/SubstanceKit.h"
#include "Runtime/Graphics/Substance/ProceduralMaterial.h"
#include "Runtime/Graphics/SubstanceSystem.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/PlatformSemaphore.h"
#include "Runtime/Threads/Thread.h"

class ProceduralTexture;
class SubstanceArchive;
struct LoadProgress;

struct SubstanceWorkItem
{
    ProceduralMaterial* material = nullptr;
    std::map<std::string, SubstanceValue> inputs;
    SubstanceResults results;
};

enum ProceduralCacheSize
{
    kProceduralCacheTiny = 0,
    kProceduralCacheMedium = 1,
    kProceduralCacheHeavy = 2,
    kProceduralCacheNoLimit = 3,
    kProceduralCacheNone = 4,
};

class SubstanceSystem : public ISubstanceSystem
{
public:
    SubstanceSystem();
    ~SubstanceSystem() override;

    // Kit callbacks, on the worker while it computes.
    static void* OnMalloc(size_t size, size_t alignment);
    static void OnFree(void* pointer);
    static void OnInputImageLock(SubstanceHandle* handle, size_t jobUserData, unsigned inputIndex, SubstanceTextureInput_** current,
                                 const SubstanceTextureInput_* requested);
    static void OnInputImageUnlock(SubstanceHandle* handle, size_t jobUserData, unsigned inputIndex, SubstanceTextureInput_* input);
    static void OnOutOfMemory(SubstanceHandle* handle, int memoryType);
    static void OnOutputCompleted(SubstanceHandle* handle, unsigned outputIndex, size_t jobUserData);
    void SetOutputCallback(SubstanceOutputCompletedFn callback);

    // Queueing, from any thread.
    void QueueLoading(ProceduralMaterial* material);
    void QueueSubstance(ProceduralMaterial* material);
    void QueueInput(ProceduralMaterial* material, const std::string& name, SubstanceValue& value);
    void QueryClearCache(ProceduralMaterial* material);
    void NotifySubstanceCreation(ProceduralMaterial* material);
    void NotifySubstanceDestruction(ProceduralMaterial* material);
    void NotifyTextureDestruction(ProceduralTexture* texture);
    void NotifyPackageDestruction(SubstanceArchive* archive);
    void ClearProcessingQueue();

    // Queries and waits.
    bool IsSubstanceProcessing(const ProceduralMaterial* material);
    bool AreIntegratingQueuesEmpty() override;
    bool AreQueuesEmpty();
    void WaitFinished(LoadProgress* progress);
    void WaitFinished(const ProceduralMaterial* material);

    // Main-thread step.
    void Update(bool discardQueued) override;
    void IncrementLoadGeneration() override { ++m_LoadGeneration; }
    int GetLoadGeneration() const { return m_LoadGeneration; }

    // Worker side.
    void UpdateThreaded();
    void Integrate();
    void ApplyMemoryBudget(ProceduralMaterial* material, bool useWorkBudget, bool raiseWorkBudget);
    void UpdateMemoryBudget();
    void ForceSubstanceResults(const SubstanceResults& results);
    void AddMaterialWithImageInput(SubstanceHandle* handle, ProceduralMaterial* material);
    void ReleaseImageInputs(SubstanceHandle* handle);

    void SetProcessorUsage(int usage);
    int GetProcessorUsage() const { return m_ProcessorUsage; }

    SubstanceContext* GetContext() const { return m_Context; }
    std::map<uint32_t, ProceduralTexture*>& GetOutputTextures() { return m_OutputTextures; }
    SubstanceWorkItem* GetCurrentItem() const { return m_Current; }
    // True while a wake-up of the worker is outstanding (its batch has not ended).
    bool IsThreadSignalled() const { return m_ThreadSignalled.load() != 0; }
    static int64_t GetBudgetBytes(int cacheSize);

    static const int s_maximumSubstancePerFrame = 40;

private:
    static void* ThreadMain(void* system);
    static void DeleteItem(SubstanceWorkItem* item);
    static SubstanceWorkItem* FindItem(std::list<SubstanceWorkItem*>& items, const ProceduralMaterial* material);
    template<class Matches, class WaitFor> void DropMaterialWork(Matches matches, WaitFor waitFor);

    SubstanceContext* m_Context;
    std::map<uint32_t, ProceduralTexture*> m_OutputTextures;
    std::atomic<int> m_LoadGeneration;
    std::vector<ProceduralMaterial*> m_LoadingQueue;
    std::list<SubstanceWorkItem*> m_PendingInputs;
    std::list<SubstanceWorkItem*> m_ProcessingQueue;
    SubstanceWorkItem* m_Current;
    std::list<SubstanceWorkItem*> m_IntegrationQueue;
    ProceduralMaterial* m_BudgetMaterial;
    std::vector<ProceduralMaterial*> m_AnimatedMaterials;
    std::map<SubstanceHandle*, std::map<ProceduralMaterial*, int> > m_ImageInputMaterials;
    Mutex m_LoadingMutex;
    Mutex m_PendingMutex;
    Mutex m_ProcessingMutex;
    Mutex m_CurrentMutex;
    Mutex m_IntegrationMutex;
    Mutex m_BudgetMutex;
    Mutex m_AnimationMutex;
    Mutex m_LinkMutex;
    int m_ProcessorUsage;
    bool m_IsWaiting;
    std::atomic<int> m_ThreadSignalled;
    PlatformSemaphore m_Semaphore;
    Thread m_Thread;
    SubstanceOutputCompletedFn m_OutputCallback;
};

SubstanceSystem& GetSubstanceSystem();
// Null outside the procedural package class's lifetime.
SubstanceSystem* GetProceduralSystemPtr();
