#pragma once

// The webcam texture of this platform: it lists the system's capture devices under
// unique names, opens the requested one through its capture controller, and uploads
// the frames the controller copies into its image buffer once per frame.

#include <string>
#include <vector>
#include "Runtime/Video/BaseWebCamTexture.h"

class MyAVController;

class WebCamTexture : public BaseWebCamTexture
{
    ORLIM_DECLARE_OBJECT_CLASS(WebCamTexture, BaseWebCamTexture, 158)
public:
    WebCamTexture(MemLabelId label, ObjectCreationMode mode);
    ~WebCamTexture() override;

    void Update() override;
    void Play() override;
    void Pause() override;
    void Stop() override;
    TextureFormat GetBufferTextureFormat() const override { return kTexFormatBGRA32; }
    bool IsRunning() const override { return m_IsRunning; }

    void Create();
    MyAVController* GetController() const { return m_Controller; }

    static void GetDeviceNames(std::vector<MonoWebCamDevice>& devices, bool forceUpdate);
    static void EnsureUniqueName(MonoWebCamDevice& device, const std::vector<MonoWebCamDevice>& devices);
    static int GetDeviceIdFromDeviceList(const std::string& name);

private:
    bool m_IsRunning;
    // Owned; null while no capture is configured.
    MyAVController* m_Controller;
};
