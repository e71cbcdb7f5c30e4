#pragma once

// Video capture devices and capture sessions, in plain C++. A session takes one device
// as its input and hands every captured frame, as 32-bit BGRA pixels, to its delegate:
// on a serial delivery thread of its own ("cameraQueue"), or on the thread that drains
// the session, as the owner asks. Devices are the machine's V4L2 capture devices, or
// only the test devices of VideoCaptureControl.h while any is added.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Where a device faces; the numbers are those the engine stores.
enum VideoCapturePosition
{
    kVideoCapturePositionUnspecified = 0,
    kVideoCapturePositionBack = 1,
    kVideoCapturePositionFront = 2,
};

struct VideoCaptureDeviceInfo
{
    std::string localizedName;
    int position;
};

// Rates a device's active format can capture at, in frames per second; the shortest
// frame duration of a range is 1 / maxFrameRate.
struct VideoCaptureFrameRateRange
{
    double minFrameRate;
    double maxFrameRate;
};

// One delivered frame: BGRA rows of bytesPerRow bytes, top row first, valid only
// during the delegate call.
struct VideoCaptureFrame
{
    const uint8_t* baseAddress;
    int width;
    int height;
    size_t bytesPerRow;
};

class VideoCaptureDelegate
{
public:
    virtual ~VideoCaptureDelegate() {}
    virtual void CaptureOutput(const VideoCaptureFrame& frame) = 0;
};

// False where this machine cannot capture video at all.
bool IsVideoCaptureAvailable();

// Every capture device, in the system's order.
void GetVideoCaptureDevices(std::vector<VideoCaptureDeviceInfo>& devices);

class VideoCaptureSource;

class VideoCaptureSession
{
public:
    // Null when the device at that index of GetVideoCaptureDevices cannot be opened.
    static VideoCaptureSession* CreateWithDevice(int deviceIndex);
    ~VideoCaptureSession();

    int GetPosition() const;

    // Frame rate: only between a successful lock and its unlock.
    bool LockForConfiguration();
    void UnlockForConfiguration();
    void GetSupportedFrameRateRanges(std::vector<VideoCaptureFrameRateRange>& ranges) const;
    void SetActiveMinFrameDuration(const VideoCaptureFrameRateRange& range);

    // Capture size, by the width and height of a preset.
    bool CanSetSessionPreset(int width, int height) const;
    void SetSessionPreset(int width, int height);
    // The size frames are captured at.
    void GetDimensions(int& width, int& height) const;

    // ownDeliveryThread false: frames wait for DeliverPendingFrames on the owner's thread.
    void SetSampleBufferDelegate(VideoCaptureDelegate* delegate, bool ownDeliveryThread);
    void StartRunning();
    // Returns once no delegate call is in progress, and none will start until the next start.
    void StopRunning();
    bool IsRunning() const;
    // Hands the newest waiting frame, if any, to the delegate on the calling thread.
    void DeliverPendingFrames();

private:
    explicit VideoCaptureSession(VideoCaptureSource* source);
    VideoCaptureSession(const VideoCaptureSession&) = delete;
    VideoCaptureSession& operator=(const VideoCaptureSession&) = delete;

    struct Delivery;
    static void RunDelivery(VideoCaptureSource* source, Delivery* delivery);

    VideoCaptureSource* m_Source;
    Delivery* m_Delivery;
    bool m_Locked;
};
