/*
 * Turns a named capture device into a texture. The name is looked up in a freshly built list, a
 * controller opens the device at that index, and the format it settles on sizes the image buffer
 * the controller copies frames into. Play creates the capture when none runs, Update uploads a
 * copied frame under the controller's frame mutex, and Stop deletes the controller before it
 * releases the buffer. Once Create returns, a set m_IsRunning goes with a non-null controller.
 */
#include "Runtime/Video/WebCamTexture.h"

#include "PlatformLayer/VideoCapture/VideoCapture.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/Video/MyAVController.h"

Object* WebCamTexture::PRODUCE(MemLabelId label, ObjectCreationMode mode)
{
    return ORLIM_NEW(WebCamTexture, label)(label, mode);
}

// The class record names Texture as the base: the video texture between them is
// registered on its own, and stored files know the class by that record.
void WebCamTexture::RegisterClass()
{
    // The base record has to exist before a class can name it, and is registered here only if
    // nothing else did so before.
    if (Object::ClassIDToRTTI(Texture::GetClassIDStatic()) == nullptr)
        Texture::RegisterClass();
    Object::RegisterClass(GetClassIDStatic(), Texture::GetClassIDStatic(), GetClassStringStatic(), sizeof(WebCamTexture), &WebCamTexture::PRODUCE,
                          false, false);
}

void RegisterClass_WebCamTexture()
{
    RegisterInitializeClassCallback(WebCamTexture::GetClassIDStatic(), &WebCamTexture::RegisterClass, nullptr, nullptr, nullptr);
}

WebCamTexture::WebCamTexture(MemLabelId label, ObjectCreationMode mode)
    : BaseWebCamTexture(label, mode)
    , m_IsRunning(false)
    , m_Controller(nullptr)
{
}

WebCamTexture::~WebCamTexture()
{
    // The delivery thread stops before the image buffer it copies into is freed.
    if (m_Controller != nullptr)
    {
        m_Controller->Stop();
        ORLIM_DELETE(m_Controller, kMemWebCam);
        m_Controller = nullptr;
    }
}

void WebCamTexture::GetDeviceNames(std::vector<MonoWebCamDevice>& devices, bool)
{
    devices.clear();
    if (!IsVideoCaptureAvailable())
    {
        ErrorString("Video Capture is not available on this device. Make sure you are running iOS 4.0 or newer");
        return;
    }
    std::vector<VideoCaptureDeviceInfo> system;
    GetVideoCaptureDevices(system);
    // Each system device yields one entry in the same order, so an index into this list is also
    // the index the controller opens.
    for (const VideoCaptureDeviceInfo& info : system)
    {
        MonoWebCamDevice device = {info.localizedName, info.position == kVideoCapturePositionFront ? 1 : 0};
        EnsureUniqueName(device, devices);
        devices.push_back(device);
    }
}

void WebCamTexture::EnsureUniqueName(MonoWebCamDevice& device, const std::vector<MonoWebCamDevice>& devices)
{
    // The suffixes pile up: a third "Cam" becomes "Cam 1 2" after "Cam" and "Cam 1".
    int counter = 1;
    for (;;)
    {
        bool taken = false;
        for (const MonoWebCamDevice& other : devices)
            taken = taken || other.name == device.name;
        if (!taken)
            return;
        // The name grows with every turn, so it passes each listed name after finitely many turns
        // and the loop ends.
        device.name += Format(" %d", counter++);
    }
}

// Gives the first exact match, or index 0 for an empty name. Either failure logs an error and
// returns -1.
int WebCamTexture::GetDeviceIdFromDeviceList(const std::string& name)
{
    std::vector<MonoWebCamDevice> devices;
    GetDeviceNames(devices, true);
    if (!name.empty())
    {
        for (size_t i = 0; i < devices.size(); ++i)
            if (devices[i].name == name)
                return int(i);
        ErrorString("Cannot find webcam device " + name + ".");
        return -1;
    }
    if (devices.empty())
    {
        ErrorString("No available webcams are found. Either there is no webcam connected, or they are all in use by other applications (like Skype).");
        return -1;
    }
    return 0;
}

// Expects that no controller is held, since m_Controller is overwritten. If the lookup fails, the
// texture stays as it was.
void WebCamTexture::Create()
{
    const int index = GetDeviceIdFromDeviceList(m_DeviceName);
    if (index == -1)
        return;
    m_Controller = ORLIM_NEW(MyAVController, kMemWebCam)();
    // The rate is cut to a whole number, so 1.5 asks for 1.
    if (!m_Controller->InitCapture(index, m_RequestedWidth, m_RequestedHeight, int(m_RequestedFPS), m_IsReadable))
    {
        // Nothing of a failed set-up is kept.
        ORLIM_DELETE(m_Controller, kMemWebCam);
        m_Controller = nullptr;
        m_IsRunning = false;
        // With m_IsRunning already false, this skips the teardown of a capture and only runs the
        // base class's stop.
        Stop();
        return;
    }
    m_IsRunning = true;
    int width = 0;
    int height = 0;
    m_Controller->captureSession->GetDimensions(width, height);
    // The buffer must exist before the controller gets its address. Its width may exceed the
    // camera's, 642 for 641, so the controller is given the buffer's size and not the capture's.
    InitVideoMemory(width, height);
    m_Controller->InitTexture(GetImageBuffer(), m_BufferWidth, m_BufferHeight);
}

void WebCamTexture::Play()
{
    if (!m_IsRunning)
        Create();
    if (m_IsRunning)
        m_Controller->Start();
    // Runs even when no capture could be created: the texture then counts as playing but not as
    // running.
    BaseWebCamTexture::Play();
}

void WebCamTexture::Pause()
{
    // Keeps the controller and the buffer, so Play can resume without Create.
    if (m_IsRunning)
        m_Controller->Pause();
    BaseWebCamTexture::Pause();
}

void WebCamTexture::Stop()
{
    if (m_IsRunning)
    {
        // The capture must end first, because it copies into the buffer that ReleaseVideoMemory
        // frees.
        m_Controller->Stop();
        ORLIM_DELETE(m_Controller, kMemWebCam);
        m_Controller = nullptr;
        m_IsRunning = false;
        ReleaseVideoMemory();
    }
    BaseWebCamTexture::Stop();
}

void WebCamTexture::Update()
{
    if (m_Controller == nullptr)
        return;
    // Comes before the updated check, so that a frame handed over here can still be uploaded in
    // this update.
    if (!m_IsReadable && m_Controller->captureSession != nullptr)
        m_Controller->captureSession->DeliverPendingFrames();
    // Held through the upload: the delivery thread copies the next frame only after it.
    Mutex::AutoLock lock(m_Controller->GetFrameMutex());
    if (!m_Controller->IsUpdated())
        return;
    // Replaces the buffer and hands the controller its new address while the lock is held, so no
    // copy can go to the old one.
    if (m_Controller->NeedInitTexture())
    {
        InitVideoMemory(int(m_Controller->GetWidth()), int(m_Controller->GetHeight()));
        m_Controller->InitTexture(GetImageBuffer(), m_BufferWidth, m_BufferHeight);
    }
    UploadTextureData();
    // Cleared under the same lock as the upload; otherwise a frame copied in between would lose
    // its flag and never be shown.
    m_Controller->ClearUpdated();
}
