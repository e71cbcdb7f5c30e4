// Capture sessions: one device, one delegate, and the thread that waits for the device's
// frames and delivers them in order.
#include "PlatformLayer/VideoCapture/VideoCapture.h"

#include <pthread.h>
#include <mutex>
#include <thread>
#include "PlatformLayer/VideoCapture/VideoCaptureSource.h"
#include "Runtime/Threads/Thread.h"

// Shared by the owner's thread and the delivery thread. The latter reads delegate and ownThread
// without the lock, which holds because SetSampleBufferDelegate changes nothing while the session
// runs; running is touched by the owner's side alone.
struct VideoCaptureSession::Delivery
{
    VideoCaptureDelegate* delegate = nullptr;
    bool ownThread = true;
    std::thread thread;
    // Guards quit and the pending frame; the delegate is called without it.
    std::mutex mutex;
    bool quit = false;
    bool running = false;
    // The newest frame waiting for DeliverPendingFrames.
    std::vector<uint8_t> pending;
    VideoCaptureFrame pendingFrame = {};
    bool hasPending = false;
    // Belongs to the draining thread, so the delegate can read it without the lock while the
    // delivery thread refills pending.
    std::vector<uint8_t> draining;
};

namespace
{
// Bounds the wait before quit is looked at again, which matters for a source whose Interrupt does
// nothing.
const int kWaitMilliseconds = 50;

// Takes quit by reference so that it is read under the lock; by value it would be read before.
bool ShouldQuit(std::mutex& mutex, const bool& quit)
{
    std::lock_guard<std::mutex> lock(mutex);
    return quit;
}
}

void VideoCaptureSession::RunDelivery(VideoCaptureSource* source, Delivery* delivery)
{
    EngineThreadScope scope("cameraQueue");
    while (!ShouldQuit(delivery->mutex, delivery->quit))
    {
        VideoCaptureFrame frame;
        if (!source->WaitForFrame(frame, kWaitMilliseconds))
            continue;
        if (delivery->ownThread)
        {
            if (delivery->delegate != nullptr)
                delivery->delegate->CaptureOutput(frame);
        }
        else
        {
            // Only the newest frame waits; an older one the owner has not taken is dropped.
            std::lock_guard<std::mutex> lock(delivery->mutex);
            // The frame's memory is valid until ReleaseFrame, so the bytes are copied first: 16 x
            // 8 at 64 bytes a row copies 512. The pointer in pendingFrame still names the source's
            // memory and is replaced in DeliverPendingFrames.
            delivery->pending.assign(frame.baseAddress, frame.baseAddress + frame.bytesPerRow * size_t(frame.height));
            delivery->pendingFrame = frame;
            delivery->hasPending = true;
        }
        source->ReleaseFrame();
    }
}

bool IsVideoCaptureAvailable()
{
    return true;
}

void GetVideoCaptureDevices(std::vector<VideoCaptureDeviceInfo>& devices)
{
    devices.clear();
    // CreateWithDevice makes the same choice, so an index fits this list as long as test devices
    // are not added or cleared in between.
    if (HasTestVideoCaptureDevices())
        GetTestVideoCaptureDevices(devices);
    else
        GetV4L2VideoCaptureDevices(devices);
}

VideoCaptureSession* VideoCaptureSession::CreateWithDevice(int deviceIndex)
{
    if (deviceIndex < 0)
        return nullptr;
    VideoCaptureSource* source = HasTestVideoCaptureDevices() ? OpenTestVideoCaptureDevice(deviceIndex) : OpenV4L2VideoCaptureDevice(deviceIndex);
    if (source == nullptr)
        return nullptr;
    return new VideoCaptureSession(source);
}

VideoCaptureSession::VideoCaptureSession(VideoCaptureSource* source)
    : m_Source(source)
    , m_Delivery(new Delivery())
    , m_Locked(false)
{
}

VideoCaptureSession::~VideoCaptureSession()
{
    // The delivery thread uses both objects deleted below, so it must be joined first.
    StopRunning();
    delete m_Delivery;
    delete m_Source;
}

int VideoCaptureSession::GetPosition() const
{
    return m_Source->GetPosition();
}

bool VideoCaptureSession::LockForConfiguration()
{
    // A running device does not change its rate under the frames it is delivering.
    if (m_Locked || IsRunning())
        return false;
    m_Locked = true;
    return true;
}

void VideoCaptureSession::UnlockForConfiguration()
{
    m_Locked = false;
}

void VideoCaptureSession::GetSupportedFrameRateRanges(std::vector<VideoCaptureFrameRateRange>& ranges) const
{
    ranges.clear();
    m_Source->GetFrameRateRanges(ranges);
}

void VideoCaptureSession::SetActiveMinFrameDuration(const VideoCaptureFrameRateRange& range)
{
    if (m_Locked)
        m_Source->SetMinFrameDuration(range);
}

bool VideoCaptureSession::CanSetSessionPreset(int width, int height) const
{
    return width > 0 && height > 0 && m_Source->SupportsSize(width, height);
}

void VideoCaptureSession::SetSessionPreset(int width, int height)
{
    if (CanSetSessionPreset(width, height) && !IsRunning())
        m_Source->SetSize(width, height);
}

void VideoCaptureSession::GetDimensions(int& width, int& height) const
{
    m_Source->GetSize(width, height);
}

void VideoCaptureSession::SetSampleBufferDelegate(VideoCaptureDelegate* delegate, bool ownDeliveryThread)
{
    if (IsRunning())
        return;
    m_Delivery->delegate = delegate;
    m_Delivery->ownThread = ownDeliveryThread;
}

void VideoCaptureSession::StartRunning()
{
    if (IsRunning() || !m_Source->Start())
        return;
    {
        std::lock_guard<std::mutex> lock(m_Delivery->mutex);
        // A stopped session leaves quit true, and a new thread would end at once, so it is reset
        // before the thread starts. A frame left from the last run is dropped.
        m_Delivery->quit = false;
        m_Delivery->hasPending = false;
    }
    m_Delivery->thread = std::thread(&VideoCaptureSession::RunDelivery, m_Source, m_Delivery);
    m_Delivery->running = true;
}

void VideoCaptureSession::StopRunning()
{
    // Lets the destructor follow an explicit stop: joining a thread that was already joined would
    // throw.
    if (!IsRunning())
        return;
    {
        std::lock_guard<std::mutex> lock(m_Delivery->mutex);
        m_Delivery->quit = true;
    }
    // Comes after quit is set: a thread woken earlier could find quit false and wait again. The
    // mutex is free by now because the thread takes it on its way out. The source stops after the
    // join, when the thread no longer uses a frame.
    m_Source->Interrupt();
    m_Delivery->thread.join();
    m_Delivery->running = false;
    m_Source->Stop();
}

bool VideoCaptureSession::IsRunning() const
{
    return m_Delivery->running;
}

void VideoCaptureSession::DeliverPendingFrames()
{
    VideoCaptureFrame frame;
    {
        std::lock_guard<std::mutex> lock(m_Delivery->mutex);
        if (!m_Delivery->hasPending)
            return;
        m_Delivery->draining.swap(m_Delivery->pending);
        frame = m_Delivery->pendingFrame;
        m_Delivery->hasPending = false;
    }
    frame.baseAddress = m_Delivery->draining.data();
    if (m_Delivery->delegate != nullptr)
        m_Delivery->delegate->CaptureOutput(frame);
}
