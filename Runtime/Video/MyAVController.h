#pragma once

// The capture controller of a webcam texture: it configures one capture session for the
// requested device, size and rate, and copies each frame the session delivers into the
// texture's image buffer on the delivery thread. The frame lock keeps that copy and the
// main thread's upload from ever overlapping.

#include <cstddef>
#include <cstdint>
#include "PlatformLayer/VideoCapture/VideoCapture.h"
#include "Runtime/Threads/Mutex.h"

class MyAVController : public VideoCaptureDelegate
{
public:
    MyAVController();
    ~MyAVController() override;

    // Requested height is not used: the preset is chosen by width.
    bool InitCapture(int deviceIndex, int width, int height, int fps, bool readable);
    void Start();
    void Pause();
    void Stop();

    bool NeedInitTexture() const;
    // The buffer frames are copied into, bottom row first, and the pixels it holds.
    void InitTexture(uint32_t* imageBuffer, int bufferWidth, int bufferHeight);

    void CaptureOutput(const VideoCaptureFrame& frame) override;

    Mutex& GetFrameMutex() { return m_FrameMutex; }
    bool IsUpdated() const { return m_IsUpdated; }
    void ClearUpdated() { m_IsUpdated = false; }
    size_t GetWidth() const { return m_Width; }
    size_t GetHeight() const { return m_Height; }
    bool IsFrontFacing() const { return m_isFrontFacing; }
    // Frames that did not fit the buffer and were dropped.
    int GetRefusedFrames() const { return m_RefusedFrames; }

    VideoCaptureSession* captureSession;

private:
    // Guards everything below: written by the delivery thread, read under it by the main thread.
    mutable Mutex m_FrameMutex;
    uint32_t* m_ImageBuffer;
    int m_BufferWidth;
    int m_BufferHeight;
    bool m_NPOTAllowed;
    size_t m_Width;
    size_t m_Height;
    bool m_isFrontFacing;
    bool m_IsUpdated;
    int m_RefusedFrames;
};

// Records the frame's size and copies it, bottom row first, into destination, whose
// rows are as wide as the frame (one more where the texture pads a non-power-of-two
// width). False, with nothing written, when it does not fit the buffer's pixels.
bool DecodeCVImageBufferFrame(const VideoCaptureFrame& frame, size_t* width, size_t* height, uint32_t* destination, int bufferWidth,
                              int bufferHeight, bool npotAllowed);
