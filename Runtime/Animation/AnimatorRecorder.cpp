// Recording the Animator's per-instance state frame by frame and playing a recorded
// moment back by restoring its snapshot into the live avatar memory.
#include "Runtime/Animation/Animator.h"

#include <cmath>
#include "Runtime/kinetra/animation/avatar.h"

using namespace kinetra;

// Needs existing avatar memory and does nothing without it. During playback the recorder is left
// alone, so the frames being played are not wiped by Init.
void Animator::StartRecording(int frameCount)
{
    if (m_EvaluationDataSet.m_AvatarMemory == nullptr)
        return;
    PrepareForPlayback();
    if (m_RecorderMode != kRecorderPlayback)
    {
        m_Recorder.Init(frameCount);
        m_RecorderMode = kRecorderRecording;
    }
}

void Animator::StopRecording() { m_RecorderMode = kRecorderOffline; }

// Ignored while recording: StopRecording has to come first.
void Animator::StartPlayback()
{
    if (m_RecorderMode != kRecorderRecording)
        m_RecorderMode = kRecorderPlayback;
}

void Animator::StopPlayback()
{
    m_RecorderMode = kRecorderOffline;
    // Written as a negated test so that NaN is caught along with negative speeds; both become 0.
    if (!(m_PlaybackSpeed >= 0.0f))
        m_PlaybackSpeed = 0.0f;
}

// m_AvatarMemorySize tells how the memory was allocated: 0 means separate pieces, anything else
// one block freed in a single call. The avatar memory must not be null here.
void Animator::DestroyEvaluationAvatarMemory()
{
    KinetraDataSet& dataSet = m_EvaluationDataSet;
    if (dataSet.m_AvatarMemorySize == 0)
    {
        // The controller memory goes first, because the pointer to it lies in the avatar memory
        // freed next.
        if (!dataSet.m_AvatarMemory->m_ControllerMemory.IsNull())
            animation::DestroyControllerMemory(dataSet.m_AvatarMemory->m_ControllerMemory.Get(), m_HeapAllocator);
        animation::DestroyAvatarMemory(dataSet.m_AvatarMemory, m_HeapAllocator);
    }
    else
        m_HeapAllocator.Deallocate(dataSet.m_AvatarMemory);
    dataSet.m_AvatarMemory = nullptr;
}

// Replaces piecewise memory with a single-block copy of the same state. Memory already in one
// block is kept, and if the copy fails the old memory stays in use.
void Animator::PrepareForPlayback()
{
    KinetraDataSet& dataSet = m_EvaluationDataSet;
    if (dataSet.m_AvatarMemory == nullptr || dataSet.m_AvatarMemorySize != 0)
        return;
    size_t size = 0;
    animation::AvatarMemory* copy = CopyAvatarMemoryBlob(*dataSet.m_AvatarMemory, m_HeapAllocator, size);
    if (copy == nullptr)
        return;
    // Must run before the two assignments, since it frees by the old pointer and the old size.
    DestroyEvaluationAvatarMemory();
    dataSet.m_AvatarMemory = copy;
    dataSet.m_AvatarMemorySize = size;
}

void Animator::SetPlaybackTime(float time)
{
    if (m_RecorderMode == kRecorderPlayback)
        SetPlaybackTimeInternal(time);
}

void Animator::Record(float deltaTime)
{
    // Time is recorded as scaled by the speed: at speed 0.5 a step of 0.02 counts as 0.01.
    // Negative speeds record nothing.
    if (m_RecorderMode == kRecorderRecording && m_PlaybackSpeed >= 0.0f)
        m_Recorder.RecordFrame(m_PlaybackSpeed * deltaTime, m_EvaluationDataSet.m_AvatarMemory);
}

void Animator::SetPlaybackTimeInternal(float time)
{
    float frameTime = 0.0f;
    const animation::AvatarMemory* snapshot = m_Recorder.PlayFrame(time, frameTime);
    KinetraDataSet& dataSet = m_EvaluationDataSet;
    if (snapshot == nullptr || dataSet.m_AvatarMemory == nullptr)
    {
        m_PlaybackDeltaTime = m_PlaybackTime = 0.0f;
        return;
    }
    // The restore needs the live memory as one block of known size; if that cannot be had,
    // playback time falls back to 0.
    PrepareForPlayback();
    if (dataSet.m_AvatarMemorySize == 0)
    {
        m_PlaybackDeltaTime = m_PlaybackTime = 0.0f;
        return;
    }
    size_t size = 0;
    animation::AvatarMemory* restored = RestoreAvatarMemoryBlob(*snapshot, dataSet.m_AvatarMemory, dataSet.m_AvatarMemorySize, m_HeapAllocator, size);
    if (restored == nullptr)
    {
        // The live memory stays: the Animator goes on from where it was.
        m_PlaybackDeltaTime = m_PlaybackTime = 0.0f;
        return;
    }
    m_PlaybackTime = time;
    // A snapshot larger than the live block came in a block of its own, which takes its place.
    if (restored != dataSet.m_AvatarMemory)
        DestroyEvaluationAvatarMemory();
    dataSet.m_AvatarMemory = restored;
    dataSet.m_AvatarMemorySize = size;
    // What lies between the recorded frame and the requested time: asking for 1.03 with a frame at
    // 1.00 leaves 0.03.
    m_PlaybackDeltaTime = time - frameTime;
}
