// The test capture devices of VideoCaptureControl.h.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include "PlatformLayer/VideoCapture/VideoCaptureControl.h"
#include "PlatformLayer/VideoCapture/VideoCaptureSource.h"

namespace
{
// A frame copied in by VideoCapture_Control_PushFrame. Its rows are bytesPerRow apart, which may
// exceed width * 4 when the rows are padded.
struct PushedFrame
{
    int width;
    int height;
    size_t bytesPerRow;
    std::vector<uint8_t> bytes;
};

// One fake camera, shared by the control functions and an open TestSource. The fields down to
// streams are filled before the device is listed and are then read without a lock; the queue,
// flags and state change under mutex.
struct TestDevice
{
    std::string name;
    int position = 0;
    std::vector<VideoCaptureTestSize> sizes;
    std::vector<VideoCaptureFrameRateRange> ranges;
    // When set, WaitForFrame makes up a frame whenever nothing is queued and the size is positive.
    bool streams = false;

    std::mutex mutex;
    // Waited on from both sides: WaitForFrame for a frame or an interrupt, WaitUntilDelivered for
    // a drained device. Hence notify_all, since a single wake-up could go to the waiter whose
    // condition still fails.
    std::condition_variable changed;
    std::deque<PushedFrame> queue;
    // True from the moment WaitForFrame hands a frame out until ReleaseFrame. An empty queue alone
    // doesn't mean the last frame has been dealt with.
    bool inFlight = false;
    bool interrupted = false;
    uint32_t streamed = 0;
    VideoCaptureTestState state = {};
};

// The list lock and a device's own lock are never held together, so they need no order between
// them.
struct TestDevices
{
    std::mutex mutex;
    // Shared ownership lets an open source keep its device after
    // VideoCapture_Control_ClearDevices, though lookups by name no longer find it.
    std::vector<std::shared_ptr<TestDevice> > devices;
};

TestDevices& GetTestDevices()
{
    // Created on first use and never destroyed, so the list stays usable while other statics are
    // torn down.
    static TestDevices* devices = new TestDevices();
    return *devices;
}

// Returns the first device added under a name, so a later duplicate is reachable by index only.
// The name must not be null, because it is compared with a std::string.
std::shared_ptr<TestDevice> FindTestDevice(const char* name)
{
    TestDevices& all = GetTestDevices();
    std::lock_guard<std::mutex> lock(all.mutex);
    for (const std::shared_ptr<TestDevice>& device : all.devices)
        if (device->name == name)
            return device;
    return nullptr;
}

// The consuming end of a TestDevice: WaitForFrame takes a frame and ReleaseFrame reports it done,
// which is what VideoCapture_Control_WaitUntilDelivered waits for.
class TestSource : public VideoCaptureSource
{
public:
    explicit TestSource(const std::shared_ptr<TestDevice>& device)
        : m_Device(device)
    {
        std::lock_guard<std::mutex> lock(m_Device->mutex);
        m_Width = m_Device->sizes.empty() ? 0 : m_Device->sizes[0].width;
        m_Height = m_Device->sizes.empty() ? 0 : m_Device->sizes[0].height;
        // Opening resets the recorded state but not the queue, so frames pushed before the device
        // is opened are still delivered.
        m_Device->state = VideoCaptureTestState{m_Width, m_Height, 0.0, 0, false};
    }

    int GetPosition() const override { return m_Device->position; }
    void GetFrameRateRanges(std::vector<VideoCaptureFrameRateRange>& ranges) const override { ranges = m_Device->ranges; }

    void SetMinFrameDuration(const VideoCaptureFrameRateRange& range) override
    {
        std::lock_guard<std::mutex> lock(m_Device->mutex);
        // The rate is only recorded for GetState; it doesn't pace the frames.
        m_Device->state.maxFrameRate = range.maxFrameRate;
    }

    bool SupportsSize(int width, int height) const override
    {
        for (const VideoCaptureTestSize& size : m_Device->sizes)
            if (size.width == width && size.height == height)
                return true;
        return false;
    }

    void SetSize(int width, int height) override
    {
        // The new size shapes the made-up frames. Pushed frames keep the dimensions they came
        // with.
        m_Width = width;
        m_Height = height;
        std::lock_guard<std::mutex> lock(m_Device->mutex);
        m_Device->state.width = width;
        m_Device->state.height = height;
    }

    void GetSize(int& width, int& height) const override
    {
        width = m_Width;
        height = m_Height;
    }

    bool Start() override
    {
        std::lock_guard<std::mutex> lock(m_Device->mutex);
        m_Device->state.running = true;
        // An interrupt sticks until the next Start; without this reset WaitForFrame would go on
        // returning false.
        m_Device->interrupted = false;
        return true;
    }

    void Stop() override
    {
        std::lock_guard<std::mutex> lock(m_Device->mutex);
        m_Device->state.running = false;
        m_Device->changed.notify_all();
    }

    bool WaitForFrame(VideoCaptureFrame& frame, int timeoutMilliseconds) override
    {
        std::unique_lock<std::mutex> lock(m_Device->mutex);
        const bool ready = m_Device->changed.wait_for(lock, std::chrono::milliseconds(timeoutMilliseconds),
                                                      [this] { return m_Device->interrupted || !m_Device->queue.empty() || (m_Device->streams && m_Width > 0 && m_Height > 0); });
        // An interrupt wins over a waiting frame, which stays in the queue for after the next
        // Start.
        if (!ready || m_Device->interrupted)
            return false;
        if (!m_Device->queue.empty())
        {
            // Moved into the source so that frame.baseAddress outlives the queue entry. The
            // pointer holds until the next WaitForFrame replaces m_Current.
            m_Current = std::move(m_Device->queue.front());
            m_Device->queue.pop_front();
        }
        else
        {
            // Made-up frames are told apart by their fill: the first is all 1, the second all 2,
            // and the 256th wraps to 0.
            const uint8_t value = uint8_t(++m_Device->streamed);
            m_Current.width = m_Width;
            m_Current.height = m_Height;
            m_Current.bytesPerRow = size_t(m_Width) * 4;
            m_Current.bytes.assign(m_Current.bytesPerRow * size_t(m_Height), value);
            // Every fourth byte is made opaque. The first frame at 2 x 1 becomes 1, 1, 1, 255, 1,
            // 1, 1, 255.
            for (size_t i = 3; i < m_Current.bytes.size(); i += 4)
                m_Current.bytes[i] = 255;
        }
        // Set under the same lock as the pop, so WaitUntilDelivered can't see an empty queue
        // before the frame counts as in flight.
        m_Device->inFlight = true;
        frame.baseAddress = m_Current.bytes.data();
        frame.width = m_Current.width;
        frame.height = m_Current.height;
        frame.bytesPerRow = m_Current.bytesPerRow;
        return true;
    }

    void Interrupt() override
    {
        std::lock_guard<std::mutex> lock(m_Device->mutex);
        m_Device->interrupted = true;
        m_Device->changed.notify_all();
    }

    void ReleaseFrame() override
    {
        std::lock_guard<std::mutex> lock(m_Device->mutex);
        m_Device->inFlight = false;
        // Frames count as delivered when they are released, not when they are handed out.
        ++m_Device->state.delivered;
        m_Device->changed.notify_all();
    }

private:
    std::shared_ptr<TestDevice> m_Device;
    PushedFrame m_Current;
    int m_Width;
    int m_Height;
};
}

void VideoCapture_Control_AddDevice(const VideoCaptureTestDevice& description)
{
    std::shared_ptr<TestDevice> device = std::make_shared<TestDevice>();
    device->name = description.name;
    device->position = description.position;
    device->sizes = description.sizes;
    device->ranges = description.frameRateRanges;
    device->streams = description.streams;
    TestDevices& all = GetTestDevices();
    std::lock_guard<std::mutex> lock(all.mutex);
    // The device is complete before it becomes visible here, so its own mutex isn't needed while
    // filling it.
    all.devices.push_back(device);
}

void VideoCapture_Control_ClearDevices()
{
    TestDevices& all = GetTestDevices();
    std::lock_guard<std::mutex> lock(all.mutex);
    all.devices.clear();
}

// Input that doesn't fit is dropped without a report. A 4 x 2 frame needs bytesPerRow of at least
// 16 and, at 16, at least 32 bytes.
void VideoCapture_Control_PushFrame(const char* name, int width, int height, size_t bytesPerRow, const std::vector<uint8_t>& bytes)
{
    std::shared_ptr<TestDevice> device = FindTestDevice(name);
    // Like a driver's buffer, a pushed frame always holds the rows it announces.
    if (device == nullptr || width <= 0 || height <= 0 || bytesPerRow < size_t(width) * 4 || bytes.size() < bytesPerRow * size_t(height))
        return;
    std::lock_guard<std::mutex> lock(device->mutex);
    device->queue.push_back(PushedFrame{width, height, bytesPerRow, bytes});
    device->changed.notify_all();
}

// True at once when nothing is queued or in flight, even if no frame was ever pushed; false on a
// timeout or an unknown name.
bool VideoCapture_Control_WaitUntilDelivered(const char* name, int timeoutMilliseconds)
{
    std::shared_ptr<TestDevice> device = FindTestDevice(name);
    if (device == nullptr)
        return false;
    std::unique_lock<std::mutex> lock(device->mutex);
    return device->changed.wait_for(lock, std::chrono::milliseconds(timeoutMilliseconds),
                                    [&device] { return device->queue.empty() && !device->inFlight; });
}

VideoCaptureTestState VideoCapture_Control_GetState(const char* name)
{
    std::shared_ptr<TestDevice> device = FindTestDevice(name);
    if (device == nullptr)
        return VideoCaptureTestState{};
    std::lock_guard<std::mutex> lock(device->mutex);
    return device->state;
}

bool HasTestVideoCaptureDevices()
{
    TestDevices& all = GetTestDevices();
    std::lock_guard<std::mutex> lock(all.mutex);
    return !all.devices.empty();
}

// Appends in the order of adding, and that position is the index OpenTestVideoCaptureDevice takes.
void GetTestVideoCaptureDevices(std::vector<VideoCaptureDeviceInfo>& devices)
{
    TestDevices& all = GetTestDevices();
    std::lock_guard<std::mutex> lock(all.mutex);
    for (const std::shared_ptr<TestDevice>& device : all.devices)
        devices.push_back(VideoCaptureDeviceInfo{device->name, device->position});
}

VideoCaptureSource* OpenTestVideoCaptureDevice(int index)
{
    TestDevices& all = GetTestDevices();
    std::shared_ptr<TestDevice> device;
    {
        // The list lock ends with this block, before the TestSource constructor takes the device's
        // lock.
        std::lock_guard<std::mutex> lock(all.mutex);
        if (index < 0 || size_t(index) >= all.devices.size())
            return nullptr;
        device = all.devices[size_t(index)];
    }
    // The caller owns the returned source.
    return new TestSource(device);
}
