#pragma once

// The device a player in a window gets: the legacy GL device behind the threaded client,
// with its render thread, on the headless context. The render thread can be held back
// so that a test sees what it reads once the main thread has moved on.

#include <gtest/gtest.h>

#include <vector>
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengl/Tests/HeadlessDeviceFixture.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"

class ThreadedHeadlessDevice
{
public:
    // Creates the client and its render thread over 'factory' (the legacy GL device by
    // default); the window context is made while the main thread holds the device.
    bool Start(int width, int height, GfxDevice* (*factory)() = &CreateGLGfxDevice)
    {
        if (!s_NoWindowSystemForHeadlessTests)
            return false;
        m_SavedCaps = gGraphicsCaps;
        SetGLDeviceFactories(factory, nullptr);
        m_Client = static_cast<GfxDeviceClient*>(CreateGfxDeviceClient(kGfxRendererOpenGL, kGfxClientThreaded));
        if (m_Client == nullptr || !m_Client->IsThreaded())
            return false;
        SetGfxDevice(m_Client);
        m_Client->AcquireThreadOwnership();
        m_Window = platform::CreatePlatformWindow("", 0, 0, width, height, platform::WindowStyle(), false);
        int samples = 0;
        GraphicsContextGL* context =
            MakeNewContext(kGfxLevelLegacyGL, width, height, 0, true, false, static_cast<DepthBufferFormat>(2), samples, false);
        if (context == nullptr)
            return false;
        platform::SetGLContextWindow(context->context, m_Window);
        ActivateGraphicsContext(context, false, 0);
        SetMainGraphicsContext(context);
        m_Client->ReleaseThreadOwnership();
        m_Client->SetViewport(RectT<int>(0, 0, width, height));
        m_Width = width;
        m_Height = height;
        return true;
    }

    void Stop()
    {
        if (m_Client == nullptr)
            return;
        Release();
        m_Client->FinishRendering();
        if (m_Window != nullptr)
        {
            m_Client->AcquireThreadOwnership();
            DestroyMainContextGL();
            platform::DestroyPlatformWindow(m_Window);
            m_Window = nullptr;
        }
        SetGfxDevice(nullptr);
        ORLIM_DELETE(m_Client, kMemGfxDevice);
        m_Client = nullptr;
        CleanupMasterContext();
        SetGfxThreadingMode(kGfxThreadingModeDirect);
        gGraphicsCaps = m_SavedCaps;
    }

    // Everything written so far is executed; what is written next waits for Release, or
    // runs while the main thread waits for the render thread (a read-back, a finish).
    void Hold()
    {
        m_Client->FinishRendering();
        m_Client->GetWorker()->HoldForTests(true);
        m_Held = true;
    }

    void Release()
    {
        if (!m_Held)
            return;
        m_Held = false;
        m_Client->SubmitCommands();
        m_Client->GetWorker()->HoldForTests(false);
    }

    std::vector<Pixel> ReadBack()
    {
        std::vector<Pixel> pixels(static_cast<size_t>(m_Width) * m_Height);
        EXPECT_TRUE(m_Client->CaptureScreenshot(0, 0, m_Width, m_Height, reinterpret_cast<uint8_t*>(pixels.data())));
        return pixels;
    }

    GfxDeviceClient& Client() { return *m_Client; }
    GfxDevice* RealDevice() { return m_Client->GetRealDevice(); }

private:
    GraphicsCaps m_SavedCaps;
    GfxDeviceClient* m_Client = nullptr;
    platform::PlatformWindow* m_Window = nullptr;
    int m_Width = 0;
    int m_Height = 0;
    bool m_Held = false;
};
