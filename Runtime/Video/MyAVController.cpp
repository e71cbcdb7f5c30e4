/*
 * Sets up a capture session and copies its frames, flipped, into a buffer that the texture lends.
 * InitCapture chooses frame rate and preset, Start runs the session, and CaptureOutput receives
 * the frames. Until InitTexture supplies a buffer, a frame leaves just its size behind, from which
 * the owner can size that buffer. The frame lock covers the buffer, its dimensions and the update
 * flag while a frame is delivered.
 */
#include "Runtime/Video/MyAVController.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"

namespace
{
struct AvailableResolution
{
    int width;
    int height;
};

// The capture presets, smallest first; a camera is asked for the one nearest in width.
const AvailableResolution kAvailableResolutions[] = {
    {192, 144}, {320, 240}, {480, 360}, {640, 480}, {960, 540}, {1280, 720},
};

bool IsPowerOfTwo(size_t value)
{
    // Subtracting one flips the lowest set bit and those below it: 64 & 63 is 0, while 640 & 639
    // is 512. Zero would pass the mask test, so it is excluded first.
    return value != 0 && (value & (value - 1)) == 0;
}
}

bool DecodeCVImageBufferFrame(const VideoCaptureFrame& frame, size_t* width, size_t* height, uint32_t* destination, int bufferWidth,
                              int bufferHeight, bool npotAllowed)
{
    *width = size_t(std::max(frame.width, 0));
    *height = size_t(std::max(frame.height, 0));
    // Without a buffer the recorded size is the whole result, and it counts as success.
    if (destination == nullptr)
        return true;
    // Where the padding applies, a 640 pixel row takes 641 pixels in the buffer. The copy below
    // fills 640 of them and leaves the last one untouched.
    const size_t rowWidth = *width + ((!IsPowerOfTwo(*width) && !npotAllowed) ? 1 : 0);
    // The buffer was sized once, from the capture format: a larger frame is dropped, not
    // written past it.
    if (rowWidth > size_t(std::max(bufferWidth, 0)) || *height > size_t(std::max(bufferHeight, 0)) || frame.bytesPerRow < *width * 4)
        return false;
    // Source and destination rows have separate strides, so rows are copied one by one. At height
    // 480, output row 0 comes from source row 479.
    const size_t pitch = size_t(GetRowBytesFromWidthAndFormat(int(rowWidth), kTexFormatARGB32));
    uint8_t* out = reinterpret_cast<uint8_t*>(destination);
    for (size_t row = 0; row < *height; ++row)
        std::memcpy(out + row * pitch, frame.baseAddress + (*height - 1 - row) * frame.bytesPerRow, *width * 4);
    return true;
}

MyAVController::MyAVController()
    : captureSession(nullptr)
    , m_ImageBuffer(nullptr)
    , m_BufferWidth(0)
    , m_BufferHeight(0)
    , m_NPOTAllowed(false)
    , m_Width(0)
    , m_Height(0)
    , m_isFrontFacing(false)
    , m_IsUpdated(false)
    , m_RefusedFrames(0)
{
}

MyAVController::~MyAVController()
{
    // Stopping the session first keeps the delivery thread from calling into a destroyed object.
    Stop();
}

bool MyAVController::InitCapture(int deviceIndex, int width, int, int fps, bool readable)
{
    // With no buffer attached NeedInitTexture answers true until InitTexture is called.
    m_ImageBuffer = nullptr;
    m_Width = 0;
    m_Height = 0;
    VideoCaptureSession* session = VideoCaptureSession::CreateWithDevice(deviceIndex);
    if (session == nullptr)
        return false;
    m_isFrontFacing = session->GetPosition() == kVideoCapturePositionFront;

    // If the device cannot be locked, the capture goes on at the rate it already has.
    if (session->LockForConfiguration())
    {
        std::vector<VideoCaptureFrameRateRange> ranges;
        session->GetSupportedFrameRateRanges(ranges);
        const float request = float(fps);
        // Starting from infinity lets the first range be accepted whatever its distance.
        float best = std::numeric_limits<float>::infinity();
        for (const VideoCaptureFrameRateRange& range : ranges)
        {
            // The request is clamped into the range: 30 against 5 to 15 gives 15, a difference of
            // 15; against 1 to 60 it gives 30, a difference of 0.
            float achievable = float(range.minFrameRate);
            if (request > float(range.maxFrameRate))
                achievable = float(range.maxFrameRate);
            else if (request > float(range.minFrameRate))
                achievable = request;
            const float difference = std::fabs(request - achievable);
            if (difference < best)
            {
                session->SetActiveMinFrameDuration(range);
                best = difference;
            }
        }
        session->UnlockForConfiguration();
    }

    // Frames of a non-readable texture wait for the owner's thread: there is no buffer to copy into.
    session->SetSampleBufferDelegate(this, readable);

    const AvailableResolution* chosen = nullptr;
    for (const AvailableResolution& row : kAvailableResolutions)
    {
        // On a tie the earlier, smaller preset stays: for width 800, both 640 and 960 are 160 away
        // and 640 is kept. A preset that the session refuses does not become the one to beat.
        if (chosen != nullptr && std::abs(row.width - width) >= std::abs(chosen->width - width))
            continue;
        if (session->CanSetSessionPreset(row.width, row.height))
            chosen = &row;
    }
    if (chosen != nullptr)
        session->SetSessionPreset(chosen->width, chosen->height);
    // The session becomes this object's once configured; Stop deletes it.
    captureSession = session;
    return true;
}

void MyAVController::Start()
{
    if (captureSession != nullptr)
        captureSession->StartRunning();
}

void MyAVController::Pause()
{
    // The session is kept, so Start can resume it.
    if (captureSession != nullptr)
        captureSession->StopRunning();
}

void MyAVController::Stop()
{
    if (captureSession == nullptr)
        return;
    // Once the session stops, no copy is in progress and none starts.
    captureSession->StopRunning();
    delete captureSession;
    captureSession = nullptr;
}

bool MyAVController::NeedInitTexture() const
{
    Mutex::AutoLock lock(m_FrameMutex);
    return m_ImageBuffer == nullptr;
}

void MyAVController::InitTexture(uint32_t* imageBuffer, int bufferWidth, int bufferHeight)
{
    // Asked before the lock is taken and stored, so the delivery thread uses the saved answer.
    const bool npotAllowed = IsNPOTTextureAllowed(false);
    Mutex::AutoLock lock(m_FrameMutex);
    m_ImageBuffer = imageBuffer;
    m_BufferWidth = bufferWidth;
    m_BufferHeight = bufferHeight;
    m_NPOTAllowed = npotAllowed;
}

void MyAVController::CaptureOutput(const VideoCaptureFrame& frame)
{
    Mutex::AutoLock lock(m_FrameMutex);
    // A frame that arrives before InitTexture also sets the flag, although just its size was
    // recorded.
    if (DecodeCVImageBufferFrame(frame, &m_Width, &m_Height, m_ImageBuffer, m_BufferWidth, m_BufferHeight, m_NPOTAllowed))
        m_IsUpdated = true;
    else
        ++m_RefusedFrames;
}
