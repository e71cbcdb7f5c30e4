// Capture devices over V4L2: every /dev/video node that captures by streaming, read
// through memory-mapped buffers and converted to BGRA. Packed 4:2:2 and 32-bit BGR
// devices are taken; a device that offers neither is not listed.
#include <dirent.h>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include "PlatformLayer/VideoCapture/VideoCaptureSource.h"

namespace
{
// In order of preference: ChoosePixelFormat takes the earliest entry that the node offers.
const uint32_t kTakenFormats[] = {V4L2_PIX_FMT_YUYV, V4L2_PIX_FMT_BGR32, V4L2_PIX_FMT_XBGR32, V4L2_PIX_FMT_ABGR32};
// A request only; MapBuffers works with the count the driver grants.
const unsigned kBufferCount = 4;

// Repeats a call that a signal cut short, so callers see -1 for real failures only, with errno
// still set.
int Control(int fd, unsigned long request, void* argument)
{
    int result;
    do
        result = ioctl(fd, request, argument);
    while (result == -1 && errno == EINTR);
    return result;
}

struct CaptureNode
{
    std::string path;
    std::string name;
    uint32_t pixelFormat;
};

// The pixel format a node is read in, or 0 when it offers none this layer converts.
uint32_t ChoosePixelFormat(int fd)
{
    uint32_t chosen = 0;
    // The rank is the position of the best match so far, and only better entries are searched. A
    // node listing ABGR32 and then YUYV goes from rank 4 to 3 to 0, after which nothing can
    // replace YUYV.
    size_t rank = sizeof(kTakenFormats) / sizeof(kTakenFormats[0]);
    for (uint32_t index = 0;; ++index)
    {
        v4l2_fmtdesc description = {};
        description.index = index;
        description.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        // The enumeration has no count up front; the driver ends it by refusing the first index
        // past its list.
        if (Control(fd, VIDIOC_ENUM_FMT, &description) == -1)
            break;
        for (size_t i = 0; i < rank; ++i)
            if (description.pixelformat == kTakenFormats[i])
            {
                chosen = description.pixelformat;
                rank = i;
            }
    }
    return chosen;
}

// Fills the node and returns true only if it can capture, can stream and offers a format from
// kTakenFormats. The descriptor is closed again either way; the source opens its own later.
bool DescribeNode(const std::string& path, CaptureNode& node)
{
    const int fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd == -1)
        return false;
    v4l2_capability capability = {};
    bool usable = Control(fd, VIDIOC_QUERYCAP, &capability) == 0;
    if (usable)
    {
        // The capabilities field covers the whole physical device, while device_caps covers just
        // this node. Without the distinction, a metadata node beside a camera could pass for a
        // capture node.
        const uint32_t caps = (capability.capabilities & V4L2_CAP_DEVICE_CAPS) ? capability.device_caps : capability.capabilities;
        usable = (caps & V4L2_CAP_VIDEO_CAPTURE) && (caps & V4L2_CAP_STREAMING);
    }
    if (usable)
    {
        node.pixelFormat = ChoosePixelFormat(fd);
        usable = node.pixelFormat != 0;
    }
    if (usable)
    {
        node.path = path;
        const char* card = reinterpret_cast<const char*>(capability.card);
        // The card name sits in a fixed-size array, so the length is bounded by the array and not
        // only by a terminator.
        node.name.assign(card, strnlen(card, sizeof(capability.card)));
    }
    close(fd);
    return usable;
}

// /dev/video<N> nodes in the order of N.
void ListCaptureNodes(std::vector<CaptureNode>& nodes)
{
    std::vector<int> numbers;
    if (DIR* dev = opendir("/dev"))
    {
        while (dirent* entry = readdir(dev))
        {
            const char* name = entry->d_name;
            if (std::strncmp(name, "video", 5) != 0 || name[5] == '\0')
                continue;
            char* end = nullptr;
            const long number = std::strtol(name + 5, &end, 10);
            // The whole rest of the name must be a number: video10 gives 10, while video1a stops
            // at the a and is skipped.
            if (*end == '\0' && number >= 0 && number < 4096)
                numbers.push_back(int(number));
        }
        closedir(dev);
    }
    // readdir returns entries in no particular order. Sorting the numbers rather than the names
    // puts video2 before video10 and keeps the device indexes steady between scans.
    std::sort(numbers.begin(), numbers.end());
    for (int number : numbers)
    {
        CaptureNode node;
        if (DescribeNode("/dev/video" + std::to_string(number), node))
            nodes.push_back(node);
    }
}

// A rate is the inverse of the interval: 1/30 s gives 30. A zero numerator gives 0 rather than a
// division by zero.
double RateOf(const v4l2_fract& interval)
{
    return interval.numerator != 0 ? double(interval.denominator) / double(interval.numerator) : 0.0;
}

// Owns the descriptor it is given. The size is settled first, Start then maps and queues the
// buffers, and each WaitForFrame that succeeds is paired with a ReleaseFrame before the next one.
class V4L2Source : public VideoCaptureSource
{
public:
    V4L2Source(int fd, uint32_t pixelFormat)
        : m_Fd(fd)
        , m_PixelFormat(pixelFormat)
        , m_Width(0)
        , m_Height(0)
        , m_BytesPerRow(0)
        , m_Streaming(false)
        , m_Dequeued(-1)
    {
        v4l2_format format = {};
        format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        // Starts from the size the driver is set to at present; if it can't tell, the size stays 0
        // x 0.
        if (Control(m_Fd, VIDIOC_G_FMT, &format) == 0)
        {
            m_Width = int(format.fmt.pix.width);
            m_Height = int(format.fmt.pix.height);
        }
    }

    ~V4L2Source() override
    {
        // Stop still issues calls on the descriptor, so it has to come before close.
        Stop();
        close(m_Fd);
    }

    int GetPosition() const override { return kVideoCapturePositionUnspecified; }

    // Appends the rates for the current size and pixel format, so the answer can change after
    // SetSize. Intervals of 1/30 and 1/15 give the ranges 30 to 30 and 15 to 15.
    void GetFrameRateRanges(std::vector<VideoCaptureFrameRateRange>& ranges) const override
    {
        for (uint32_t index = 0;; ++index)
        {
            v4l2_frmivalenum interval = {};
            interval.index = index;
            interval.pixel_format = m_PixelFormat;
            interval.width = uint32_t(m_Width);
            interval.height = uint32_t(m_Height);
            if (Control(m_Fd, VIDIOC_ENUM_FRAMEINTERVALS, &interval) == -1)
                break;
            if (interval.type == V4L2_FRMIVAL_TYPE_DISCRETE)
            {
                const double rate = RateOf(interval.discrete);
                ranges.push_back(VideoCaptureFrameRateRange{rate, rate});
            }
            else
            {
                // Longest interval, slowest rate.
                ranges.push_back(VideoCaptureFrameRateRange{RateOf(interval.stepwise.max), RateOf(interval.stepwise.min)});
                // A stepwise or continuous answer describes the whole span in one entry, so there
                // is nothing more to enumerate.
                break;
            }
        }
    }

    void SetMinFrameDuration(const VideoCaptureFrameRateRange& range) override
    {
        if (range.maxFrameRate <= 0.0)
            return;
        v4l2_streamparm parameters = {};
        parameters.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        // Reading the parameters first keeps the driver's other settings, and shows whether it
        // lets the frame interval be set at all.
        if (Control(m_Fd, VIDIOC_G_PARM, &parameters) == -1 || !(parameters.parm.capture.capability & V4L2_CAP_TIMEPERFRAME))
            return;
        parameters.parm.capture.timeperframe.numerator = 1000;
        // Thousandths keep fractional rates: 29.97 becomes the interval 1000/29970. The added 0.5
        // rounds to nearest.
        parameters.parm.capture.timeperframe.denominator = uint32_t(range.maxFrameRate * 1000.0 + 0.5);
        Control(m_Fd, VIDIOC_S_PARM, &parameters);
    }

    bool SupportsSize(int width, int height) const override
    {
        for (uint32_t index = 0;; ++index)
        {
            v4l2_frmsizeenum size = {};
            size.index = index;
            size.pixel_format = m_PixelFormat;
            if (Control(m_Fd, VIDIOC_ENUM_FRAMESIZES, &size) == -1)
                return false;
            if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE)
            {
                if (int(size.discrete.width) == width && int(size.discrete.height) == height)
                    return true;
                // Discrete sizes come one per index, so a mismatch moves on to the next. A
                // stepwise answer is complete in itself and decides below.
                continue;
            }
            const v4l2_frmsize_stepwise& step = size.stepwise;
            const uint32_t w = uint32_t(width);
            const uint32_t h = uint32_t(height);
            // Steps count from the minimum: with a minimum of 48 and a step of 16, 640 fits (592
            // is 37 steps) and 650 doesn't. A negative size turns into a huge unsigned one and
            // fails the maximum; a step of 0 skips the remainder, which would divide by zero.
            return w >= step.min_width && w <= step.max_width && h >= step.min_height && h <= step.max_height &&
                   (step.step_width == 0 || (w - step.min_width) % step.step_width == 0) &&
                   (step.step_height == 0 || (h - step.min_height) % step.step_height == 0);
        }
    }

    void SetSize(int width, int height) override
    {
        v4l2_format format;
        if (ApplyFormat(width, height, format))
        {
            // Keeps the size the driver answered, which may differ from the one asked. If the call
            // fails, the old size stays.
            m_Width = int(format.fmt.pix.width);
            m_Height = int(format.fmt.pix.height);
        }
    }

    void GetSize(int& width, int& height) const override
    {
        width = m_Width;
        height = m_Height;
    }

    bool Start() override
    {
        if (m_Streaming)
            return true;
        // The format comes first because the driver sizes its buffers by it. Buffers are also
        // queued before streaming is turned on, so the driver has somewhere to write.
        if (!NegotiateFormat() || !MapBuffers())
        {
            // MapBuffers may have failed halfway; this releases whatever it had mapped by then.
            UnmapBuffers();
            return false;
        }
        v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (Control(m_Fd, VIDIOC_STREAMON, &type) == -1)
        {
            UnmapBuffers();
            return false;
        }
        m_Streaming = true;
        return true;
    }

    void Stop() override
    {
        if (!m_Streaming)
            return;
        v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        // Turning the stream off takes all buffers back from the driver's queues. That must happen
        // before they are unmapped, and it leaves no dequeued buffer to return.
        Control(m_Fd, VIDIOC_STREAMOFF, &type);
        m_Streaming = false;
        m_Dequeued = -1;
        UnmapBuffers();
    }

    // False covers a timeout, an error and a rejected buffer alike, and in none of these cases is
    // there a frame to release.
    bool WaitForFrame(VideoCaptureFrame& frame, int timeoutMilliseconds) override
    {
        if (!m_Streaming)
            return false;
        pollfd waiting = {m_Fd, POLLIN, 0};
        if (poll(&waiting, 1, timeoutMilliseconds) <= 0 || !(waiting.revents & POLLIN))
            return false;
        v4l2_buffer buffer = {};
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        // The descriptor is non-blocking, so if no buffer is ready after all this fails instead of
        // hanging past the timeout.
        if (Control(m_Fd, VIDIOC_DQBUF, &buffer) == -1)
            return false;
        // Noted before the checks, because ReleaseFrame uses it to requeue a rejected buffer too.
        m_Dequeued = int(buffer.index);
        // The driver's bytes are not trusted: a short or damaged buffer is put back unread.
        const size_t needed = m_BytesPerRow * size_t(m_Height);
        if (buffer.index >= m_Buffers.size() || (buffer.flags & V4L2_BUF_FLAG_ERROR) || buffer.bytesused < needed ||
            m_Buffers[buffer.index].length < needed)
        {
            ReleaseFrame();
            return false;
        }
        const uint8_t* bytes = static_cast<const uint8_t*>(m_Buffers[buffer.index].start);
        if (m_PixelFormat == V4L2_PIX_FMT_YUYV)
        {
            // The size stays the same while streaming, so the storage is reused from frame to
            // frame. The next converted frame overwrites this one.
            m_Converted.resize(size_t(m_Width) * size_t(m_Height) * 4);
            ConvertYUYVToBGRA(bytes, m_BytesPerRow, m_Width, m_Height, m_Converted.data());
            frame.baseAddress = m_Converted.data();
            frame.bytesPerRow = size_t(m_Width) * 4;
        }
        else
        {
            // No copy here: the frame points into the mapped buffer, which the driver may refill
            // once ReleaseFrame has queued it.
            frame.baseAddress = bytes;
            frame.bytesPerRow = m_BytesPerRow;
        }
        frame.width = m_Width;
        frame.height = m_Height;
        return true;
    }

    void ReleaseFrame() override
    {
        // Does nothing without a dequeued buffer, so a second release, or one after Stop, is
        // harmless.
        if (m_Dequeued < 0)
            return;
        v4l2_buffer buffer = {};
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        buffer.index = uint32_t(m_Dequeued);
        Control(m_Fd, VIDIOC_QBUF, &buffer);
        m_Dequeued = -1;
    }

private:
    struct MappedBuffer
    {
        void* start;
        size_t length;
    };

    // The driver may answer another size than asked, never another pixel format.
    bool ApplyFormat(int width, int height, v4l2_format& format)
    {
        format = v4l2_format();
        format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        format.fmt.pix.width = uint32_t(width);
        format.fmt.pix.height = uint32_t(height);
        format.fmt.pix.pixelformat = m_PixelFormat;
        format.fmt.pix.field = V4L2_FIELD_NONE;
        // S_FMT can succeed and still put another pixel format in place of the one asked, so the
        // answer is compared as well.
        return Control(m_Fd, VIDIOC_S_FMT, &format) == 0 && format.fmt.pix.pixelformat == m_PixelFormat;
    }

    bool NegotiateFormat()
    {
        v4l2_format format;
        if (!ApplyFormat(m_Width, m_Height, format))
            return false;
        // The limit keeps the size arithmetic small: 16384 x 16384 at four bytes a pixel is 1 GiB,
        // which still fits a 32-bit size_t.
        if (format.fmt.pix.width == 0 || format.fmt.pix.height == 0 || format.fmt.pix.width > 16384 || format.fmt.pix.height > 16384)
            return false;
        m_Width = int(format.fmt.pix.width);
        m_Height = int(format.fmt.pix.height);
        // A 4:2:2 row is read in whole pixel pairs, an odd width's last pair included.
        const size_t rowBytes = m_PixelFormat == V4L2_PIX_FMT_YUYV ? size_t((m_Width + 1) & ~1) * 2 : size_t(m_Width) * 4;
        // The driver's stride counts when its rows are padded; the computed one is the floor, also
        // if the driver reports 0. A YUYV width of 5 is rounded to 6 pixels, so 12 bytes.
        m_BytesPerRow = std::max<size_t>(format.fmt.pix.bytesperline, rowBytes);
        return true;
    }

    bool MapBuffers()
    {
        v4l2_requestbuffers request = {};
        request.count = kBufferCount;
        request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        request.memory = V4L2_MEMORY_MMAP;
        // The driver may grant more or fewer buffers than asked and writes the number back into
        // request.count.
        if (Control(m_Fd, VIDIOC_REQBUFS, &request) == -1 || request.count == 0)
            return false;
        for (uint32_t index = 0; index < request.count; ++index)
        {
            v4l2_buffer buffer = {};
            buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            buffer.memory = V4L2_MEMORY_MMAP;
            buffer.index = index;
            if (Control(m_Fd, VIDIOC_QUERYBUF, &buffer) == -1)
                return false;
            void* start = mmap(nullptr, buffer.length, PROT_READ | PROT_WRITE, MAP_SHARED, m_Fd, buffer.m.offset);
            if (start == MAP_FAILED)
                return false;
            // Recorded before it is queued, so that UnmapBuffers also finds it if queuing fails.
            m_Buffers.push_back(MappedBuffer{start, buffer.length});
            if (Control(m_Fd, VIDIOC_QBUF, &buffer) == -1)
                return false;
        }
        return true;
    }

    // The mappings go first, since a driver may refuse to free buffers that are still mapped. It
    // also serves a start that failed before anything was mapped.
    void UnmapBuffers()
    {
        for (const MappedBuffer& buffer : m_Buffers)
            munmap(buffer.start, buffer.length);
        m_Buffers.clear();
        v4l2_requestbuffers request = {};
        // A count of 0 frees the driver's buffers; as long as they exist, a driver may refuse to
        // change the format.
        request.count = 0;
        request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        request.memory = V4L2_MEMORY_MMAP;
        Control(m_Fd, VIDIOC_REQBUFS, &request);
    }

    int m_Fd;
    uint32_t m_PixelFormat;
    int m_Width;
    int m_Height;
    // Set by NegotiateFormat; valid only once Start has succeeded.
    size_t m_BytesPerRow;
    bool m_Streaming;
    // Index of the buffer handed out to the caller, or -1. There is room for one, so a frame must
    // be released before the next is taken.
    int m_Dequeued;
    std::vector<MappedBuffer> m_Buffers;
    std::vector<uint8_t> m_Converted;
};

inline uint8_t Saturate(int value)
{
    return uint8_t(value < 0 ? 0 : (value > 255 ? 255 : value));
}

// Fixed-point conversion with factors scaled by 256: adding 128 rounds and the shift by 8 divides.
// With u and v at 128, luma 16 gives 0 and luma 235 gives (65262 + 128) >> 8 = 255 in all three
// colours.
inline void WriteBGRA(uint8_t* out, int luma, int u, int v)
{
    const int c = 298 * (luma - 16);
    const int d = u - 128;
    const int e = v - 128;
    // Strong colours leave the byte range on either side, so each channel is clamped instead of
    // wrapping around.
    out[0] = Saturate((c + 516 * d + 128) >> 8);
    out[1] = Saturate((c - 100 * d - 208 * e + 128) >> 8);
    out[2] = Saturate((c + 409 * e + 128) >> 8);
    out[3] = 255;
}
}

// The destination is packed at width * 4 bytes a row, while source rows may carry padding. Source
// and destination must not overlap.
void ConvertYUYVToBGRA(const uint8_t* source, size_t sourceBytesPerRow, int width, int height, uint8_t* destination)
{
    for (int row = 0; row < height; ++row)
    {
        const uint8_t* in = source + size_t(row) * sourceBytesPerRow;
        uint8_t* out = destination + size_t(row) * size_t(width) * 4;
        // Four bytes hold two pixels: luma, u, luma, v. Both pixels share the u and v.
        for (int x = 0; x < width; x += 2, in += 4)
        {
            WriteBGRA(out + size_t(x) * 4, in[0], in[1], in[3]);
            // An odd width has no second pixel in its last pair. At width 3 the pair at x = 2
            // writes one pixel, but its v is still read from byte 7 of the row.
            if (x + 1 < width)
                WriteBGRA(out + size_t(x) * 4 + 4, in[2], in[1], in[3]);
        }
    }
}

// Appends the usable nodes in the order that OpenV4L2VideoCaptureDevice counts them.
void GetV4L2VideoCaptureDevices(std::vector<VideoCaptureDeviceInfo>& devices)
{
    std::vector<CaptureNode> nodes;
    ListCaptureNodes(nodes);
    for (const CaptureNode& node : nodes)
        devices.push_back(VideoCaptureDeviceInfo{node.name, kVideoCapturePositionUnspecified});
}

// Scans again, so an index from an earlier listing holds only as long as the set of usable nodes
// hasn't changed. The caller owns the source, and the source owns the descriptor.
VideoCaptureSource* OpenV4L2VideoCaptureDevice(int index)
{
    std::vector<CaptureNode> nodes;
    ListCaptureNodes(nodes);
    if (index < 0 || size_t(index) >= nodes.size())
        return nullptr;
    const int fd = open(nodes[size_t(index)].path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd == -1)
        return nullptr;
    return new V4L2Source(fd, nodes[size_t(index)].pixelFormat);
}
