#pragma once

// What a session needs of one opened capture device, whatever delivers its frames: the
// V4L2 device or a test device. The session's thread alone waits for frames.

#include <vector>
#include "PlatformLayer/VideoCapture/VideoCapture.h"

class VideoCaptureSource
{
public:
    virtual ~VideoCaptureSource() {}
    virtual int GetPosition() const = 0;
    virtual void GetFrameRateRanges(std::vector<VideoCaptureFrameRateRange>& ranges) const = 0;
    virtual void SetMinFrameDuration(const VideoCaptureFrameRateRange& range) = 0;
    virtual bool SupportsSize(int width, int height) const = 0;
    virtual void SetSize(int width, int height) = 0;
    virtual void GetSize(int& width, int& height) const = 0;
    virtual bool Start() = 0;
    virtual void Stop() = 0;
    // Waits up to timeoutMilliseconds for the next frame; true with a frame that stays
    // valid until ReleaseFrame. A frame whose bytes do not hold its rows is never handed out.
    virtual bool WaitForFrame(VideoCaptureFrame& frame, int timeoutMilliseconds) = 0;
    virtual void ReleaseFrame() = 0;
    // Ends a wait in progress early, from another thread; the session is stopping.
    virtual void Interrupt() {}
};

// The test devices (VideoCaptureControl.h): listed in place of the system's while any is added.
bool HasTestVideoCaptureDevices();
void GetTestVideoCaptureDevices(std::vector<VideoCaptureDeviceInfo>& devices);
VideoCaptureSource* OpenTestVideoCaptureDevice(int index);

void GetV4L2VideoCaptureDevices(std::vector<VideoCaptureDeviceInfo>& devices);
VideoCaptureSource* OpenV4L2VideoCaptureDevice(int index);

// Packed 4:2:2 (Y0 U Y1 V) rows to BGRA, BT.601 studio range; an odd last column takes
// the pair's first luma.
void ConvertYUYVToBGRA(const uint8_t* source, size_t sourceBytesPerRow, int width, int height, uint8_t* destination);
