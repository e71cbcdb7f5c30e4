#pragma once

// Capture devices for tests, tools and benchmarks: while any is added, the layer lists
// only these, in the order added, and sessions capture from them. A device delivers the
// frames pushed to it, in order, while its session runs; one that streams also makes
// frames of its capture size as fast as its rate allows, each filled with one BGRA value
// that counts the frames (1, 2, 3, ... in every byte but alpha, which is 255).

#include <cstddef>
#include <cstdint>
#include <vector>
#include "PlatformLayer/VideoCapture/VideoCapture.h"

struct VideoCaptureTestSize
{
    int width;
    int height;
};

struct VideoCaptureTestDevice
{
    const char* name;
    int position;
    // Sizes its sessions accept as presets; the first is the size it starts with.
    std::vector<VideoCaptureTestSize> sizes;
    std::vector<VideoCaptureFrameRateRange> frameRateRanges;
    bool streams;
};

void VideoCapture_Control_AddDevice(const VideoCaptureTestDevice& device);
void VideoCapture_Control_ClearDevices();

// Queues one frame (top row first, bytesPerRow bytes a row) for the named device.
void VideoCapture_Control_PushFrame(const char* name, int width, int height, size_t bytesPerRow, const std::vector<uint8_t>& bytes);
// Waits until every pushed frame of the device was handed to its session and the
// delegate call returned; false after timeoutMilliseconds.
bool VideoCapture_Control_WaitUntilDelivered(const char* name, int timeoutMilliseconds);

// What the last session of the named device was set to: its size, the shortest frame
// duration's rate (0 when never set) and how many frames it delivered.
struct VideoCaptureTestState
{
    int width;
    int height;
    double maxFrameRate;
    int delivered;
    bool running;
};
VideoCaptureTestState VideoCapture_Control_GetState(const char* name);
