/*
 * Computes procedural materials on a worker thread and uploads their results in the main-thread
 * step, Update. A material is linked in a batch from the loading queue, waits in the processing
 * queue, becomes the current item and ends in the integration queue; input values set before a
 * computation is queued wait in a pending list. Each stage has its own mutex, and work enters the
 * next stage before others can see it gone from the last, so waits and destruction scan the stages
 * in that order. The kit's callbacks find the material they serve through m_Current.
 */
#include "Runtime/Graphics/Substance/SubstanceSystem.h"

#include <algorithm>
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Graphics/Substance/ProceduralTexture.h"
#include "Runtime/Graphics/Substance/SubstanceArchive.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Threads/MainThreadID.h"
#include "Runtime/Threads/ProcessorCount.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
    const unsigned kSubstanceAPIVersion = 0x10004;

    // Nulling each freed pointer lets the same results pass through here again without a double
    // free.
    void FreeResultBuffers(SubstanceResults& results)
    {
        for (SubstanceResults::value_type& result : results)
            if (result.second.buffer != nullptr)
            {
                ORLIM_FREE(kMemSubstance, result.second.buffer);
                result.second.buffer = nullptr;
            }
    }

    template<class Container>
    void RemoveMaterial(Container& container, const ProceduralMaterial* material)
    {
        container.erase(std::remove(container.begin(), container.end(), material), container.end());
    }

    template<class Container>
    bool Contains(const Container& container, const ProceduralMaterial* material)
    {
        return std::find(container.begin(), container.end(), material) != container.end();
    }
}

// Dereferences the pointer unchecked, so it may be called only between PostInitializeClass and
// CleanupClass. Callers that can run outside that span need GetProceduralSystemPtr and a null
// test.
SubstanceSystem& GetSubstanceSystem()
{
    return *SubstanceArchive::g_SubstanceSystem;
}

SubstanceSystem* GetProceduralSystemPtr()
{
    return SubstanceArchive::g_SubstanceSystem;
}

SubstanceSystem::SubstanceSystem()
    : m_Context(nullptr)
    , m_LoadGeneration(0)
    , m_Current(nullptr)
    , m_BudgetMaterial(nullptr)
    , m_ProcessorUsage(1)
    , m_IsWaiting(false)
    , m_ThreadSignalled(0)
    , m_OutputCallback(&SubstanceSystem::OnOutputCompleted)
{
    // The semaphore, the context and its callbacks come before the thread, because ThreadMain
    // waits on the semaphore at once and its computations call back into this object.
    m_Semaphore.Create();
    // The system passes itself as the device, which is how the static callbacks get it back
    // through substanceHandleGetDevice.
    if (substanceContextInitImpl(&m_Context, this, kSubstanceAPIVersion, 0) != 0)
        ErrorString("Failed to initialize the substance context");
    substanceContextSetCallback(m_Context, kSubstanceCallbackMalloc, reinterpret_cast<void*>(&OnMalloc));
    substanceContextSetCallback(m_Context, kSubstanceCallbackFree, reinterpret_cast<void*>(&OnFree));
    substanceContextSetCallback(m_Context, kSubstanceCallbackInputImageLock, reinterpret_cast<void*>(&OnInputImageLock));
    substanceContextSetCallback(m_Context, kSubstanceCallbackInputImageUnlock, reinterpret_cast<void*>(&OnInputImageUnlock));
    substanceContextSetCallback(m_Context, kSubstanceCallbackOutOfMemory, reinterpret_cast<void*>(&OnOutOfMemory));
    substanceContextSetCallback(m_Context, kSubstanceCallbackOutputCompleted, reinterpret_cast<void*>(m_OutputCallback));
    m_Thread.SetName("OrlimSubstanceThread");
    m_Thread.Run(&ThreadMain, this);
    m_Thread.SetPriority(kLowPriority);
}

SubstanceSystem::~SubstanceSystem()
{
    // Quit is set before the signal because ThreadMain tests it just after waking. The other way
    // round, the thread could miss it, run another pass and sleep again with no signal to come,
    // and WaitForExit would hang.
    m_Thread.SignalQuit();
    m_Semaphore.Signal();
    m_Thread.WaitForExit();
    // The worker has ended by now, so no computation of its own can still be using the context.
    substanceContextRelease(m_Context);
    m_ImageInputMaterials.clear();
    m_Semaphore.Destroy();
    // With the worker gone these queues need no locks. The current item is not forgotten:
    // UpdateThreaded has either queued or deleted it before the thread can exit. The loading queue
    // holds bare material pointers that are not owned here.
    for (std::list<SubstanceWorkItem*>* queue : {&m_PendingInputs, &m_ProcessingQueue, &m_IntegrationQueue})
    {
        for (SubstanceWorkItem* item : *queue)
            DeleteItem(item);
        queue->clear();
    }
}

// ---------------------------------------------------------------------------
// Kit callbacks

void* SubstanceSystem::OnMalloc(size_t size, size_t alignment)
{
    // Alignment is raised to at least 16: a request for 4 gets 16, and one for 64 stays at 64.
    void* memory = SubstanceAllocate(size, std::max<size_t>(alignment, 16));
    if (memory == nullptr)
        ErrorString("Could not allocate memory in OnMalloc (SubstanceSystem)");
    return memory;
}

void SubstanceSystem::OnFree(void* pointer)
{
    ORLIM_FREE(kMemSubstance, pointer);
}

// Called while a computation runs, when m_Current names the material whose image is wanted.
// Without a current item or a requested description nothing is applied.
void SubstanceSystem::OnInputImageLock(SubstanceHandle* handle, size_t, unsigned inputIndex, SubstanceTextureInput_**,
                                       const SubstanceTextureInput_* requested)
{
    SubstanceSystem* system = static_cast<SubstanceSystem*>(substanceHandleGetDevice(handle));
    if (system != nullptr && system->m_Current != nullptr && requested != nullptr)
        system->m_Current->material->ApplyTextureInput(int(inputIndex), *requested);
}

void SubstanceSystem::OnInputImageUnlock(SubstanceHandle*, size_t, unsigned, SubstanceTextureInput_*)
{
}

// Gives the current material a larger work budget while its computation is under way. One that
// already has no limit is left alone, as there is nothing to raise.
void SubstanceSystem::OnOutOfMemory(SubstanceHandle* handle, int)
{
    SubstanceSystem* system = static_cast<SubstanceSystem*>(substanceHandleGetDevice(handle));
    if (system == nullptr || system->m_Current == nullptr)
        return;
    ProceduralMaterial* material = system->m_Current->material;
    if (material->GetProceduralMemoryWorkBudget() != kProceduralCacheNoLimit)
        system->ApplyMemoryBudget(material, true, true);
}

// Collects a finished output into the current item's results. The kit's index is first turned into
// the output's ID, the key of m_OutputTextures. An ID missing from the table is passed over
// silently; one whose texture has since taken another shuffled UID is reported and dropped.
void SubstanceSystem::OnOutputCompleted(SubstanceHandle* handle, unsigned outputIndex, size_t)
{
    SubstanceSystem* system = static_cast<SubstanceSystem*>(substanceHandleGetDevice(handle));
    if (system == nullptr || system->m_Current == nullptr)
        return;
    SubstanceOutputDesc_ description;
    if (substanceHandleGetOutputDesc(handle, outputIndex, &description) != 0)
        return;
    std::map<uint32_t, ProceduralTexture*>::iterator found = system->m_OutputTextures.find(description.outputId);
    if (found == system->m_OutputTextures.end())
        return;
    ProceduralTexture* texture = found->second;
    if (texture->GetSubstanceShuffledUID() != description.outputId)
    {
        char message[96];
        snprintf(message, sizeof(message), "Received Substance output %08x with no associated texture", description.outputId);
        WarningString(message);
        return;
    }
    // Indexing creates the entry the first time. When the same texture is delivered again for this
    // item, the earlier buffer is freed before the entry is overwritten, or it would leak.
    SubstanceTexture_& entry = system->m_Current->results[texture];
    if (entry.buffer != nullptr)
    {
        ORLIM_FREE(kMemSubstance, entry.buffer);
        memset(&entry, 0, sizeof(entry));
    }
    if (substanceHandleGetOutputs(handle, kSubstanceOutputsByUID, outputIndex, 1, &entry) != 0)
        ErrorStringWithInstanceID("Failed to retrieve substance texture data", system->m_Current->material->GetInstanceID());
}

void SubstanceSystem::SetOutputCallback(SubstanceOutputCompletedFn callback)
{
    // Null brings back the default callback, so the context is not left without one.
    m_OutputCallback = callback != nullptr ? callback : &SubstanceSystem::OnOutputCompleted;
    substanceContextSetCallback(m_Context, kSubstanceCallbackOutputCompleted, reinterpret_cast<void*>(m_OutputCallback));
}

// ---------------------------------------------------------------------------
// Queueing

void SubstanceSystem::DeleteItem(SubstanceWorkItem* item)
{
    // Frees the buffers the item still holds and then the item. The material is only referred to
    // and stays untouched.
    FreeResultBuffers(item->results);
    ORLIM_DELETE(item, kMemSubstance);
}

// Takes no lock itself, so the caller must hold the mutex that guards the list it passes.
SubstanceWorkItem* SubstanceSystem::FindItem(std::list<SubstanceWorkItem*>& items, const ProceduralMaterial* material)
{
    for (SubstanceWorkItem* item : items)
        if (item->material == material)
            return item;
    return nullptr;
}

// Puts a material up for linking unless it is broken or already has a handle. Values still pending
// are written into the material first, so that their item can be deleted without losing them.
void SubstanceSystem::QueueLoading(ProceduralMaterial* material)
{
    if (material->IsFlagSet(kProceduralFlagBroken) || material->GetSubstanceHandle() != nullptr)
        return;
    {
        Mutex::AutoLock lock(m_PendingMutex);
        if (SubstanceWorkItem* pending = FindItem(m_PendingInputs, material))
        {
            for (std::map<std::string, SubstanceValue>::value_type& input : pending->inputs)
                material->Callback_SetSubstanceInput(input.first, input.second);
            m_PendingInputs.remove(pending);
            DeleteItem(pending);
        }
    }
    Mutex::AutoLock lock(m_LoadingMutex);
    // A material asked for twice stays a single entry, so a batch does not link it twice.
    if (!Contains(m_LoadingQueue, material))
        m_LoadingQueue.push_back(material);
}

// Asks for one computation of the material. Without a handle it has to be linked first, and
// Integrate then calls this method again to queue the computation itself.
void SubstanceSystem::QueueSubstance(ProceduralMaterial* material)
{
    if (material->IsFlagSet(kProceduralFlagBroken))
        return;
    if (material->GetSubstanceHandle() == nullptr)
    {
        // In play mode Integrate links materials with these two behaviours but does not compute
        // them. The flag records that a computation was asked for, so that this one is generated
        // all the same.
        const int behavior = material->GetLoadingBehavior();
        if (IsWorldPlaying() && (behavior == kProceduralLoadingDoNothing || behavior == kProceduralLoadingDoNothingAndCache))
            material->EnableFlag(kProceduralFlagGenerationRequested);
        QueueLoading(material);
        return;
    }
    {
        // One queued item is enough: QueueInput adds later values to it, and a single computation
        // covers them all.
        Mutex::AutoLock lock(m_ProcessingMutex);
        if (FindItem(m_ProcessingQueue, material) != nullptr)
            return;
    }
    Mutex::AutoLock pendingLock(m_PendingMutex);
    // The values gathered by QueueInput become the work item itself. The pending lock stays held
    // until the item is in the processing queue, so a thread that checks the two in this order
    // cannot miss it.
    if (SubstanceWorkItem* pending = FindItem(m_PendingInputs, material))
    {
        m_PendingInputs.remove(pending);
        Mutex::AutoLock lock(m_ProcessingMutex);
        m_ProcessingQueue.push_back(pending);
        return;
    }
    SubstanceWorkItem* item = ORLIM_NEW(SubstanceWorkItem, kMemSubstance)();
    item->material = material;
    Mutex::AutoLock lock(m_ProcessingMutex);
    m_ProcessingQueue.push_back(item);
}

// Sends a value to where the material's next computation will read it. An unlinked material takes
// it directly. For a linked one it normally travels with a work item, because the worker may be
// computing from the material's own inputs at that moment. A later value for the same name
// replaces the earlier one, so setting 1 and then 2 leaves only 2.
void SubstanceSystem::QueueInput(ProceduralMaterial* material, const std::string& name, SubstanceValue& value)
{
    if (material->IsFlagSet(kProceduralFlagBroken))
        return;
    if (material->GetSubstanceHandle() == nullptr)
    {
        material->Callback_SetSubstanceInput(name, value);
        return;
    }
    {
        Mutex::AutoLock lock(m_ProcessingMutex);
        if (SubstanceWorkItem* queued = FindItem(m_ProcessingQueue, material))
        {
            queued->inputs[name] = value;
            return;
        }
    }
    {
        Mutex::AutoLock lock(m_PendingMutex);
        if (SubstanceWorkItem* pending = FindItem(m_PendingInputs, material))
        {
            pending->inputs[name] = value;
            return;
        }
    }
    {
        // A material can have its handle and still be on the loading queue, because Integrate
        // takes it off only after linking the whole batch.
        Mutex::AutoLock lock(m_LoadingMutex);
        if (Contains(m_LoadingQueue, material))
        {
            material->Callback_SetSubstanceInput(name, value);
            return;
        }
    }
    // A pending item is not computed by itself; it waits for QueueSubstance to move it to the
    // processing queue.
    SubstanceWorkItem* item = ORLIM_NEW(SubstanceWorkItem, kMemSubstance)();
    item->material = material;
    item->inputs[name] = value;
    Mutex::AutoLock lock(m_PendingMutex);
    m_PendingInputs.push_back(item);
}

void SubstanceSystem::QueryClearCache(ProceduralMaterial* material)
{
    // The flag has to be set before the material is queued, since the worker tests it as soon as
    // the computation ends.
    material->EnableFlag(kProceduralFlagReleaseAfterCompute);
    // As every queueing from the main thread: the computation reads the inputs held here.
    material->HoldTextureInputs();
    QueueSubstance(material);
}

// Removes only items that have not started. The current computation runs on, and its results still
// reach the integration queue.
void SubstanceSystem::ClearProcessingQueue()
{
    Mutex::AutoLock lock(m_ProcessingMutex);
    for (SubstanceWorkItem* item : m_ProcessingQueue)
        DeleteItem(item);
    m_ProcessingQueue.clear();
}

void SubstanceSystem::NotifySubstanceCreation(ProceduralMaterial* material)
{
    // Only animated materials are registered, and each just once, so Update advances it a single
    // time per step.
    if (!material->IsFlagSet(kProceduralFlagAnimated))
        return;
    Mutex::AutoLock lock(m_AnimationMutex);
    if (!Contains(m_AnimatedMaterials, material))
        m_AnimatedMaterials.push_back(material);
}

// Drops every loading, queued, animated and integrating piece of work that `matches` picks;
// a current computation that `waitFor` picks is waited for, never interrupted.
template<class Matches, class WaitFor>
void SubstanceSystem::DropMaterialWork(Matches matches, WaitFor waitFor)
{
    {
        // The stages are swept in the order in which work moves through them, so whatever advances
        // in the meantime is met by a later sweep.
        Mutex::AutoLock animationLock(m_AnimationMutex);
        m_AnimatedMaterials.erase(std::remove_if(m_AnimatedMaterials.begin(), m_AnimatedMaterials.end(), matches), m_AnimatedMaterials.end());
        // Taking this lock waits for a batch that is being linked. Integrate holds it until the
        // batch has left the loading queue, and what it queued for processing is found by the next
        // sweep. Both methods take the link lock before the loading lock; reversing one of them
        // could deadlock.
        Mutex::AutoLock linkLock(m_LinkMutex);
        Mutex::AutoLock loadingLock(m_LoadingMutex);
        m_LoadingQueue.erase(std::remove_if(m_LoadingQueue.begin(), m_LoadingQueue.end(), matches), m_LoadingQueue.end());
    }
    {
        Mutex::AutoLock lock(m_ProcessingMutex);
        for (std::list<SubstanceWorkItem*>::iterator it = m_ProcessingQueue.begin(); it != m_ProcessingQueue.end();)
        {
            if (matches((*it)->material))
            {
                DeleteItem(*it);
                it = m_ProcessingQueue.erase(it);
            }
            else
                ++it;
        }
    }
    // The worker queues its results for integration before it clears m_Current, so they are
    // already there for the sweep below when this loop ends. Run on the worker during a
    // computation that waitFor picks, the loop would wait for itself for ever.
    for (;;)
    {
        bool busy;
        {
            Mutex::AutoLock lock(m_CurrentMutex);
            busy = m_Current != nullptr && waitFor(m_Current->material);
        }
        if (!busy)
            break;
        Thread::Sleep(0.001);
    }
    {
        Mutex::AutoLock lock(m_IntegrationMutex);
        for (std::list<SubstanceWorkItem*>::iterator it = m_IntegrationQueue.begin(); it != m_IntegrationQueue.end();)
        {
            if (matches((*it)->material))
            {
                DeleteItem(*it);
                it = m_IntegrationQueue.erase(it);
            }
            else
                ++it;
        }
    }
    // UpdateMemoryBudget reads the handle of the remembered material at its next call, so a
    // material that is going away must be forgotten here.
    Mutex::AutoLock lock(m_BudgetMutex);
    if (m_BudgetMaterial != nullptr && matches(m_BudgetMaterial))
        m_BudgetMaterial = nullptr;
}

void SubstanceSystem::NotifySubstanceDestruction(ProceduralMaterial* material)
{
    // The flag is set once the sweep is done and turns later calls into nothing. A material whose
    // textures each report their destruction is therefore swept once.
    if (material->IsFlagSet(kProceduralFlagDestructionNotified))
        return;
    SubstanceLinkedData* linked = material->GetLinkedData();
    // Only this material's work goes; a computation of another material on the same handle
    // is waited for, since it uses the handle this material's clean-up may release.
    DropMaterialWork([material](const ProceduralMaterial* other) { return other == material; },
                     [material, linked](const ProceduralMaterial* other) {
                         return other == material || (linked != nullptr && other->GetLinkedData() == linked);
                     });
    material->EnableFlag(kProceduralFlagDestructionNotified);
}

// Losing one texture drops all the work of its owner, because work items hold results by texture
// pointer and Update would upload into a texture that is gone.
void SubstanceSystem::NotifyTextureDestruction(ProceduralTexture* texture)
{
    if (ProceduralMaterial* owner = texture->GetOwner())
        NotifySubstanceDestruction(owner);
}

void SubstanceSystem::NotifyPackageDestruction(SubstanceArchive* archive)
{
    const auto ofArchive = [archive](const ProceduralMaterial* material) { return material->GetSubstancePackage() == archive; };
    // The same test picks what to drop and what to wait for, so on return no computation that
    // reads this package is still running.
    DropMaterialWork(ofArchive, ofArchive);
}

// ---------------------------------------------------------------------------
// Queries and waits

bool SubstanceSystem::IsSubstanceProcessing(const ProceduralMaterial* material)
{
    {
        // The checks follow the path of the work, so a material that moves on between two locks is
        // still found further along. In another order it could slip past and read as finished.
        // Values that are merely pending do not count as processing.
        Mutex::AutoLock lock(m_LoadingMutex);
        if (Contains(m_LoadingQueue, material))
            return true;
    }
    {
        Mutex::AutoLock lock(m_ProcessingMutex);
        if (FindItem(m_ProcessingQueue, material) != nullptr)
            return true;
    }
    {
        Mutex::AutoLock lock(m_CurrentMutex);
        if (m_Current != nullptr && m_Current->material == material)
            return true;
    }
    Mutex::AutoLock lock(m_IntegrationMutex);
    return FindItem(m_IntegrationQueue, material) != nullptr;
}

bool SubstanceSystem::AreIntegratingQueuesEmpty()
{
    // Only materials of the current load generation count, so older work does not hold up a wait
    // for this load. With m_LoadGeneration at 3, a queued material of generation 2 still lets this
    // return true.
    const int generation = m_LoadGeneration;
    auto current = [generation](const ProceduralMaterial* material) { return material->GetLoadGeneration() == generation; };
    auto currentItem = [&current](const SubstanceWorkItem* item) { return current(item->material); };
    {
        Mutex::AutoLock lock(m_LoadingMutex);
        if (std::any_of(m_LoadingQueue.begin(), m_LoadingQueue.end(), current))
            return false;
    }
    {
        Mutex::AutoLock lock(m_PendingMutex);
        if (std::any_of(m_PendingInputs.begin(), m_PendingInputs.end(), currentItem))
            return false;
    }
    {
        Mutex::AutoLock lock(m_ProcessingMutex);
        if (std::any_of(m_ProcessingQueue.begin(), m_ProcessingQueue.end(), currentItem))
            return false;
    }
    {
        Mutex::AutoLock lock(m_CurrentMutex);
        if (m_Current != nullptr && currentItem(m_Current))
            return false;
    }
    Mutex::AutoLock lock(m_IntegrationMutex);
    return !std::any_of(m_IntegrationQueue.begin(), m_IntegrationQueue.end(), currentItem);
}

// Each queue under its own lock: the worker changes them while the main thread asks.
bool SubstanceSystem::AreQueuesEmpty()
{
    {
        Mutex::AutoLock lock(m_LoadingMutex);
        if (!m_LoadingQueue.empty())
            return false;
    }
    {
        Mutex::AutoLock lock(m_PendingMutex);
        if (!m_PendingInputs.empty())
            return false;
    }
    {
        Mutex::AutoLock lock(m_ProcessingMutex);
        if (!m_ProcessingQueue.empty())
            return false;
    }
    {
        Mutex::AutoLock lock(m_CurrentMutex);
        if (m_Current != nullptr)
            return false;
    }
    Mutex::AutoLock lock(m_IntegrationMutex);
    return m_IntegrationQueue.empty();
}

void SubstanceSystem::WaitFinished(LoadProgress* progress)
{
    // While this is set Update skips animation, which could otherwise keep queueing new work and
    // stop the wait from ending.
    m_IsWaiting = true;
    size_t known;
    {
        Mutex::AutoLock lock(m_LoadingMutex);
        known = m_LoadingQueue.size();
    }
    if (progress != nullptr)
        progress->m_TotalItems += float(known);
    while (!AreIntegratingQueuesEmpty())
    {
        // The main thread has to step the system itself: while it is blocked here, no other call
        // of its own would wake the worker or empty the integration queue. On another thread the
        // wait relies on the main thread to do so.
        if (CurrentThreadIsMainThread())
            Update(false);
        if (progress != nullptr)
        {
            size_t now;
            {
                Mutex::AutoLock lock(m_LoadingMutex);
                now = m_LoadingQueue.size();
            }
            // Counts the materials that left the loading queue since the last round. With 10 known
            // and 7 left, 3 are done; for a total of 10 and a m_MaxProgress of 0.5, the stored
            // progress is 3 * 0.5 / 10 = 0.15. A total of zero stores 1 instead of dividing by it.
            const float done = progress->m_ProcessedItems + float(known) - float(now);
            progress->m_ProcessedItems = std::min(done, progress->m_TotalItems);
            if (progress->m_Progress != nullptr)
                progress->m_Progress->store(progress->m_TotalItems == 0.0f
                                                ? 1.0f
                                                : progress->m_ProcessedItems * progress->m_MaxProgress / progress->m_TotalItems);
            known = now;
        }
        Thread::Sleep(0.001);
    }
    m_IsWaiting = false;
}

// Waits for one material whatever its load generation, stepping the system just as the other
// overload does.
void SubstanceSystem::WaitFinished(const ProceduralMaterial* material)
{
    m_IsWaiting = true;
    while (IsSubstanceProcessing(material))
    {
        if (CurrentThreadIsMainThread())
            Update(false);
        Thread::Sleep(0.001);
    }
    m_IsWaiting = false;
}

// ---------------------------------------------------------------------------
// The main-thread step

void SubstanceSystem::Update(bool discardQueued)
{
    // The exchange from 0 to 1 succeeds once until ThreadMain resets the flag, so repeated updates
    // do not pile up signals while the worker is still busy with the last one.
    if (!AreQueuesEmpty())
    {
        int expected = 0;
        if (m_ThreadSignalled.compare_exchange_strong(expected, 1))
            m_Semaphore.Signal();
    }
    {
        // Values that QueueSubstance has not claimed by now are dropped, so for a linked material
        // the inputs and the request to compute belong between the same two updates.
        Mutex::AutoLock lock(m_PendingMutex);
        for (SubstanceWorkItem* item : m_PendingInputs)
            DeleteItem(item);
        m_PendingInputs.clear();
    }
    // Animation stands still during a wait or a discard, since both aim to run the queues empty
    // and it may add to them.
    if (!m_IsWaiting && !discardQueued)
    {
        TimeManager* time = static_cast<TimeManager*>(GetManagerPtrFromContext(kTimeManagerSlot));
        const float now = time != nullptr ? float(time->GetCurTime()) : 0.0f;
        Mutex::AutoLock lock(m_AnimationMutex);
        // Updating may queue the material, never add or remove animated ones.
        for (ProceduralMaterial* material : m_AnimatedMaterials)
            material->UpdateAnimation(now);
    }
    int budget = s_maximumSubstancePerFrame;
    for (;;)
    {
        // The item is taken out under the lock but uploaded without it, so the worker can go on
        // adding results during an upload.
        SubstanceWorkItem* item;
        {
            Mutex::AutoLock lock(m_IntegrationMutex);
            if (m_IntegrationQueue.empty())
                break;
            item = m_IntegrationQueue.front();
            m_IntegrationQueue.pop_front();
        }
        for (SubstanceResults::value_type& result : item->results)
            if (result.first != nullptr && result.second.buffer != nullptr)
                result.first->UploadSubstanceTexture(result.second);
        DeleteItem(item);
        // Tested before the decrement: one call integrates one item more than the constant.
        if (budget == 0)
            break;
        --budget;
    }
    // Comes last, so that results already computed are uploaded before the items still queued are
    // thrown away.
    if (discardQueued)
        ClearProcessingQueue();
}

// ---------------------------------------------------------------------------
// The worker

void* SubstanceSystem::ThreadMain(void* userData)
{
    SubstanceSystem* system = static_cast<SubstanceSystem*>(userData);
    for (;;)
    {
        system->m_Semaphore.WaitForSignal();
        if (system->m_Thread.IsQuitSignaled())
            break;
        // Each step takes at most one item, so one wake-up handles no more than this many. What
        // remains is picked up after the next Update, which finds the queues filled and signals
        // again.
        for (int step = 0; step < s_maximumSubstancePerFrame; ++step)
            system->UpdateThreaded();
        // Ends with the flag at 0 whatever it held, because a failed exchange reloads the expected
        // value. From here on Update can signal again.
        int expected = system->m_ThreadSignalled.load();
        while (!system->m_ThreadSignalled.compare_exchange_weak(expected, 0))
        {
        }
    }
    return nullptr;
}

void SubstanceSystem::UpdateThreaded()
{
    Integrate();
    SubstanceWorkItem* item;
    {
        Mutex::AutoLock lock(m_ProcessingMutex);
        if (m_ProcessingQueue.empty())
            return;
        // m_Current is set while the processing lock is still held, so other threads see the item
        // as either queued or current, with no gap between.
        Mutex::AutoLock currentLock(m_CurrentMutex);
        item = m_ProcessingQueue.front();
        m_ProcessingQueue.pop_front();
        m_Current = item;
    }
    ProceduralMaterial* material = item->material;
    // Values that came with the item are applied here, just before the computation, so later
    // changes from the main thread wait for their own item.
    for (std::map<std::string, SubstanceValue>::value_type& input : item->inputs)
        material->Callback_SetSubstanceInput(input.first, input.second);
    // Emptied so that OnOutputCompleted cannot match an output against a texture of an earlier
    // computation.
    m_OutputTextures.clear();
    const bool produced = material->ProcessTexturesThreaded(item->results);
    if (material->IsFlagSet(kProceduralFlagReleaseAfterCompute))
    {
        // Puts the handle on the sleep budget and lets go of its image inputs. Clearing the flag
        // limits the request to this one computation.
        ApplyMemoryBudget(material, false, false);
        ReleaseImageInputs(material->GetSubstanceHandle());
        material->EnableFlag(kProceduralFlagReleaseAfterCompute, false);
    }
    if (produced)
    {
        // Queued while m_Current is still set. Clearing that first would leave a moment in which
        // the material is found in no stage and reads as finished.
        Mutex::AutoLock lock(m_IntegrationMutex);
        m_IntegrationQueue.push_back(item);
    }
    else
        DeleteItem(item);
    Mutex::AutoLock lock(m_CurrentMutex);
    m_Current = nullptr;
}

void SubstanceSystem::Integrate()
{
    {
        Mutex::AutoLock lock(m_LoadingMutex);
        if (m_LoadingQueue.empty())
            return;
    }
    // The link lock spans the copy, the linking and the removals, so DropMaterialWork cannot pull
    // a material out of a batch in progress. The loading lock is held only briefly, and materials
    // queued while linking runs wait for the next batch.
    Mutex::AutoLock linkLock(m_LinkMutex);
    std::vector<ProceduralMaterial*> batch;
    {
        Mutex::AutoLock lock(m_LoadingMutex);
        batch = m_LoadingQueue;
    }
    // The queue may have been emptied by DropMaterialWork between the first look and the link
    // lock, and batch.back() below needs at least one entry.
    if (batch.empty())
        return;
    ProceduralMaterial::PackSubstances(batch);
    // Before any of the batch leaves the loading queue: a material out of every queue reads
    // as finished, and the processing thread may take the last one as soon as it is queued.
    batch.back()->EnableFlag(kProceduralFlagReleaseAfterCompute);
    for (ProceduralMaterial* material : batch)
    {
        const int behavior = material->GetLoadingBehavior();
        // Outside play mode each linked material that is not broken is computed. In play mode the
        // two do-nothing behaviours stop after linking unless QueueSubstance recorded a request.
        const bool generate = material->IsFlagSet(kProceduralFlagGenerationRequested) || !IsWorldPlaying() ||
                              (behavior != kProceduralLoadingDoNothing && behavior != kProceduralLoadingDoNothingAndCache);
        if (!material->IsFlagSet(kProceduralFlagBroken) && generate)
            QueueSubstance(material);
        Mutex::AutoLock lock(m_LoadingMutex);
        RemoveMaterial(m_LoadingQueue, material);
    }
}

// The sizes are 128, 256 and 512 MiB, and 0 is the value for no limit. Other settings give 1,
// which ApplyMemoryBudget replaces when it sets a work budget but passes on as it is for a sleep
// budget.
int64_t SubstanceSystem::GetBudgetBytes(int cacheSize)
{
    switch (cacheSize)
    {
        case kProceduralCacheTiny: return 134217728;
        case kProceduralCacheMedium: return 268435456;
        case kProceduralCacheHeavy: return 536870912;
        case kProceduralCacheNoLimit: return 0;
        default: return 1;
    }
}

void SubstanceSystem::ApplyMemoryBudget(ProceduralMaterial* material, bool useWorkBudget, bool raiseWorkBudget)
{
    SubstanceHandle* handle = material->GetSubstanceHandle();
    if (handle == nullptr)
        return;
    SubstanceHardResources_ resources;
    memset(&resources, 0, sizeof(resources));
    const int processors = processorcount::GetProcessorCount();
    // Half is at least 1, even when the processor count is 0 or 1. With usage 2 and 8 processors,
    // half is 4, so cores 0 to 3 get 9 and the rest 1. Usage 1 gives 9 to core 0 alone, and other
    // values give it to every core.
    const int half = std::max(1, processors > 0 ? processors / 2 : 0);
    uint8_t* cores = resources.bytes + kSubstanceHardCoresOffset;
    for (int core = 0; core < kSubstanceHardCoreCount; ++core)
    {
        if (m_ProcessorUsage == 2)
            cores[core] = core < half ? 9 : 1;
        else if (m_ProcessorUsage == 1)
            cores[core] = core == 0 ? 9 : 1;
        else
            cores[core] = 9;
    }
    // Raised before the budget is looked up, so the switch below already uses the new step.
    if (raiseWorkBudget)
        material->SetProceduralMemoryWorkBudget(material->GetProceduralMemoryWorkBudget() + 1);
    int64_t budget;
    if (useWorkBudget)
    {
        budget = GetBudgetBytes(material->GetProceduralMemoryWorkBudget());
        if (budget == 1)
            budget = 134217728;
    }
    else
        budget = GetBudgetBytes(material->GetProceduralMemorySleepBudget());
    const uint64_t bytes = uint64_t(budget);
    // Copied as bytes because the block is a byte array, in which the offset need not suit a
    // direct 64-bit store.
    memcpy(resources.bytes + kSubstanceHardBudgetOffset, &bytes, sizeof(bytes));
    if (substanceHandleSwitchHard(handle, 0, &resources, nullptr, 0) != 0)
        ErrorStringWithInstanceID("Failed to set substance memory budget", material->GetInstanceID());
    // No start follows a raise, because OnOutOfMemory asks for it from inside a running
    // computation.
    if (!raiseWorkBudget && substanceHandleStart(handle, 0) != 0)
        ErrorStringWithInstanceID("Failed to update substance memory budget", material->GetInstanceID());
}

void SubstanceSystem::UpdateMemoryBudget()
{
    Mutex::AutoLock lock(m_BudgetMutex);
    ProceduralMaterial* current = m_Current != nullptr ? m_Current->material : nullptr;
    if (current == nullptr)
        return;
    // The material served before goes back to its sleep budget, unless it shares the handle with
    // the current one, whose work budget is about to be set on that handle anyway.
    if (m_BudgetMaterial != nullptr && m_BudgetMaterial->GetSubstanceHandle() != current->GetSubstanceHandle())
        ApplyMemoryBudget(m_BudgetMaterial, false, false);
    m_BudgetMaterial = current;
    ApplyMemoryBudget(current, true, false);
}

void SubstanceSystem::ForceSubstanceResults(const SubstanceResults& results)
{
    // Results that already belong to the current item are left as they are.
    if (m_Current != nullptr && &m_Current->results != &results)
        m_Current->results = results;
}

void SubstanceSystem::AddMaterialWithImageInput(SubstanceHandle* handle, ProceduralMaterial* material)
{
    // The instance ID is kept beside the pointer so that ReleaseImageInputs can check it later.
    // Recording the same material again only refreshes its ID.
    m_ImageInputMaterials[handle][material] = material->GetInstanceID();
}

void SubstanceSystem::ReleaseImageInputs(SubstanceHandle* handle)
{
    std::map<SubstanceHandle*, std::map<ProceduralMaterial*, int> >::iterator found = m_ImageInputMaterials.find(handle);
    if (found == m_ImageInputMaterials.end())
        return;
    for (const std::map<ProceduralMaterial*, int>::value_type& recorded : found->second)
    {
        // Only materials that still exist: the pointer alone may be stale.
        LockObjectCreation();
        // An address can be reused by a new object, so the recorded ID must still lead to the very
        // same pointer.
        const bool alive = Object::IDToPointer(recorded.second) == recorded.first;
        UnlockObjectCreation();
        if (alive)
            recorded.first->ReleaseTextureInputs();
    }
    // Each record serves for one release; a material has to be added again before its inputs are
    // released once more.
    found->second.clear();
}

void SubstanceSystem::SetProcessorUsage(int usage)
{
    // Only the thread priority changes at once: normal for 2 and 3, low otherwise. The core
    // settings reach a handle the next time ApplyMemoryBudget runs for it.
    m_ProcessorUsage = usage;
    m_Thread.SetPriority(usage == 2 || usage == 3 ? kNormalPriority : kLowPriority);
}
