#pragma once

// Geometry jobs: worker jobs that write straight into vertex buffers mapped for them.
// The device's thread maps each buffer before the job runs and unmaps it once the job
// is done; a job touches only its own task's memory.

#include <cstdint>
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Utilities/UniqueIDGenerator.h"
#include "Runtime/Utilities/dynamic_array.h"

class GfxDevice;
class VertexBuffer;

// The job's data; its first field receives the write pointer (null when mapping failed).
struct GeometryJobData
{
    void* outputVertices;
};

struct GeometryJobInstruction
{
    UniqueSmallID fence;        // low 24 bits select the task
    GeometryJobData* data;
    // The buffer to map, or with the threaded device an object that holds the real one.
    void* vertexBuffer;
    uint32_t offset;
    uint32_t size;
};

// What a threaded device's instruction points at instead of a buffer.
struct GeometryJobBufferHolder
{
    VertexBuffer* realBuffer;
};

typedef void (*GeometryJobFunc)(GeometryJobData*);

class GeometryJobTasks
{
public:
    enum { kInitialTaskCount = 64, kMinScheduledTaskCount = 128, kTaskIndexMask = 0xFFFFFF };

    explicit GeometryJobTasks(MemLabelId label);
    ~GeometryJobTasks();

    void ScheduleGeometryJobs(GfxDevice& device, GeometryJobFunc job, const GeometryJobInstruction* instructions,
                              unsigned count, bool threaded);
    void SyncGeometryJob(GfxDevice& device, unsigned index);
    void EndGeometryJobFrame(GfxDevice& device);
    // Gives the storage back; the tasks must all be finished.
    void Cleanup();

    unsigned GetTaskCount() const { return static_cast<unsigned>(m_Tasks.size()); }
    bool IsTaskMapped(unsigned index) const { return index < m_Tasks.size() && m_Tasks[index]->buffer != nullptr; }

private:
    struct Task
    {
        VertexBuffer* buffer;
        uint32_t mappedSize;
        JobFence fence;
        // A job runs on one pointer: its function and data travel together.
        GeometryJobFunc function;
        GeometryJobData* data;
    };

    void GrowTo(size_t count);
    static void RunTask(void* userData, unsigned index);

    // Tasks stay where they are while the table grows: running jobs point at them.
    dynamic_array<Task*> m_Tasks;
    MemLabelId m_Label;
};
