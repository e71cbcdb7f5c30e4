/*
 * Keeps one process-wide list of named camera sources and implements the pixel reads that webcam
 * textures share. The free functions register, remove, find and list entries by name, and
 * CreateWebCamTexture runs the factory stored with the matching entry. GetPixels first passes
 * through CanReadPixels, then copies the picture out of the buffer inherited from the video
 * texture.
 */
#include "Runtime/Video/BaseWebCamTexture.h"

#include <algorithm>
#include "Runtime/Graphics/Image.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Video/WebCamTexture.h"

namespace
{
struct WebCamDevice
{
    std::string name;
    bool isFrontFacing;
    WebCamTextureFactory factory;
};

std::vector<WebCamDevice>& GetWebCams()
{
    // Built on the first call, so a source may register during static initialization whatever the
    // order of the files.
    static std::vector<WebCamDevice> sWebCams;
    return sWebCams;
}
}

BaseWebCamTexture::BaseWebCamTexture(MemLabelId label, ObjectCreationMode mode)
    : BaseVideoTexture(label, mode)
    , m_RequestedWidth(0)
    , m_RequestedHeight(0)
    , m_RequestedFPS(0.0f)
{
}

BaseWebCamTexture::~BaseWebCamTexture() {}

std::string BaseWebCamTexture::GetDevice() const
{
    if (!m_DeviceName.empty())
        return m_DeviceName;
    std::vector<MonoWebCamDevice> devices;
    WebCamTexture::GetDeviceNames(devices, false);
    return devices.empty() ? std::string("no camera available.") : devices[0].name;
}

bool BaseWebCamTexture::CanReadPixels() const
{
    if (!IsRunning())
    {
        ErrorStringWithInstanceID("Cannot get pixels when webcam is not running", 0);
        return false;
    }
    if (!IsReadable())
    {
        ErrorStringWithInstanceID("Cannot get pixels when webcam is non-readable", 0);
        return false;
    }
    return true;
}

bool BaseWebCamTexture::GetPixels(TextureFormat format, void* destination, size_t size) const
{
    if (!CanReadPixels())
        return false;
    const int width = GetDataWidth();
    const int height = GetDataHeight();
    const int destinationRowBytes = GetRowBytesFromWidthAndFormat(width, format);
    // Source rows are as long as the buffer is wide, which may exceed the picture: at 4 bytes a
    // pixel, a 640 wide picture in a 1024 wide buffer steps 4096 bytes, not 2560.
    const int sourceRowBytes = GetRowBytesFromWidthAndFormat(m_BufferWidth, GetBufferTextureFormat());
    // Widened to size_t before multiplying, so a large picture cannot overflow int and slip past
    // the check.
    if (size_t(destinationRowBytes) * size_t(std::max(height, 0)) > size)
    {
        ErrorStringWithInstanceID("Buffer is too small to get image data", 0);
        return false;
    }
    // A running camera whose first frame has not sized the buffer yet has nothing to copy.
    if (m_ImageBuffer == nullptr || width > m_BufferWidth || height > m_BufferHeight)
        return true;
    ImageReference target(width, height, destinationRowBytes, format, destination);
    target.BlitImage(ImageReference(width, height, sourceRowBytes, GetBufferTextureFormat(), m_ImageBuffer), ImageReference::BLIT_COPY);
    return true;
}

void RegisterWebCamDevice(const char* name, bool isFrontFacing, WebCamTextureFactory factory)
{
    // The first registration of a name wins: a repeat changes neither its flag nor its factory.
    if (IsWebCamDeviceRegistered(name))
        return;
    GetWebCams().push_back(WebCamDevice{name, isFrontFacing, factory});
}

void UnregisterWebCamDevice(const char* name)
{
    std::vector<WebCamDevice>& cams = GetWebCams();
    cams.erase(std::remove_if(cams.begin(), cams.end(), [name](const WebCamDevice& device) { return device.name == name; }), cams.end());
}

bool IsWebCamDeviceRegistered(const char* name)
{
    for (const WebCamDevice& device : GetWebCams())
        if (device.name == name)
            return true;
    return false;
}

BaseWebCamTexture* CreateWebCamTexture(const char* name)
{
    // A device without a factory gives null, the same answer as an unknown name.
    for (const WebCamDevice& device : GetWebCams())
        if (device.name == name)
            return device.factory != nullptr ? device.factory() : nullptr;
    return nullptr;
}

void GetRegisteredWebCamDevices(std::vector<MonoWebCamDevice>& devices)
{
    for (const WebCamDevice& device : GetWebCams())
    {
        bool listed = false;
        // Searches the caller's entries too, so a camera already listed under that name keeps its
        // own flags.
        for (const MonoWebCamDevice& existing : devices)
            listed = listed || existing.name == device.name;
        if (!listed)
            devices.push_back(MonoWebCamDevice{device.name, device.isFrontFacing ? 1 : 0});
    }
}
