/*
 * Runs jobs that fill mapped vertex buffers, each in a task slot chosen by its instruction's
 * fence. Scheduling maps the buffer, gives the job the pointer and starts it; syncing waits for
 * the job and then unmaps. Ending the frame syncs every slot.
 */
#include "Runtime/GfxDevice/GeometryJobTasks.h"

#include <optional>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"

GeometryJobTasks::GeometryJobTasks(MemLabelId label)
    : m_Tasks(label)
    , m_Label(label)
{
    GrowTo(kInitialTaskCount);
}

GeometryJobTasks::~GeometryJobTasks()
{
    Cleanup();
}

// Waits before deleting because a running job still points at its task. Nothing is unmapped here,
// so mapped tasks must be synced first.
void GeometryJobTasks::Cleanup()
{
    for (Task*& task : m_Tasks)
    {
        if (task->fence.HasWork())
            CompleteFenceInternal(task->fence);
        ORLIM_DELETE(task, m_Label);
    }
    m_Tasks.clear();
}

void GeometryJobTasks::GrowTo(size_t count)
{
    if (m_Tasks.size() >= count)
        return;
    // Doubles until the count fits: 64 slots asked for 200 become 256.
    size_t capacity = m_Tasks.capacity() > 0 ? m_Tasks.capacity() : static_cast<size_t>(kInitialTaskCount);
    while (capacity < count)
        capacity *= 2;
    m_Tasks.reserve(capacity);
    while (m_Tasks.size() < count)
        m_Tasks.push_back(ORLIM_NEW(Task, m_Label)(Task{nullptr, 0, JobFence(), nullptr, nullptr}));
}

void GeometryJobTasks::RunTask(void* userData, unsigned)
{
    Task* task = static_cast<Task*>(userData);
    task->function(task->data);
}

void GeometryJobTasks::ScheduleGeometryJobs(GfxDevice& device, GeometryJobFunc job, const GeometryJobInstruction* instructions,
                                            unsigned count, bool threaded)
{
    // Without a job system (tools, some tests) the jobs run here, one after another.
    std::optional<JobBatchDispatcher> dispatcher;
    if (GetJobQueue() != nullptr)
        dispatcher.emplace(kJobPriorityNormal, 64);
    GrowTo(kMinScheduledTaskCount);
    for (unsigned i = 0; i < count; ++i)
    {
        const GeometryJobInstruction& instruction = instructions[i];
        const unsigned index = instruction.fence & kTaskIndexMask;
        GrowTo(index + 1);
        Task& task = *m_Tasks[index];
        // A task still mapped from an earlier job is finished before it is reused.
        SyncGeometryJob(device, index);

        VertexBuffer* buffer = threaded && instruction.vertexBuffer != nullptr
            ? static_cast<GeometryJobBufferHolder*>(instruction.vertexBuffer)->realBuffer
            : static_cast<VertexBuffer*>(instruction.vertexBuffer);
        void* mapped = buffer != nullptr ? device.BeginWriteVertices(buffer, instruction.offset, instruction.size) : nullptr;
        // When mapping fails the job still runs, with a null output pointer, and the slot keeps no
        // buffer to unmap.
        if (mapped != nullptr)
        {
            task.buffer = buffer;
            task.mappedSize = instruction.size;
        }
        instruction.data->outputVertices = mapped;
        task.function = job;
        task.data = instruction.data;
        // The fence stored in the task is what a later sync waits on; a job run directly leaves it
        // without work.
        if (dispatcher)
            dispatcher->ScheduleJobDependsInternal(task.fence, &RunTask, &task, JobFence());
        else
            job(instruction.data);
    }
}

void GeometryJobTasks::SyncGeometryJob(GfxDevice& device, unsigned index)
{
    if (index >= m_Tasks.size())
        return;
    Task& task = *m_Tasks[index];
    // With no buffer mapped there may still be a job to wait for.
    if (task.buffer == nullptr)
    {
        if (task.fence.HasWork())
            CompleteFenceInternal(task.fence);
        return;
    }
    // The wait must precede the unmapping, since the job writes into that memory.
    if (task.fence.HasWork())
        CompleteFenceInternal(task.fence);
    device.EndWriteVertices(task.buffer, task.mappedSize);
    // Marks the slot as unmapped, so another sync does not unmap it twice.
    task.buffer = nullptr;
}

void GeometryJobTasks::EndGeometryJobFrame(GfxDevice& device)
{
    for (unsigned index = 0; index < m_Tasks.size(); ++index)
        SyncGeometryJob(device, index);
}
