// The second-screen bridge's frame at 1280x720: the capture into the shared block (a
// device that fills the pixels stands in for the read-back), the alpha pass and the
// input exchange, in ms per frame. Anchor (floor): memcpy of the same 3,686,400 bytes.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <vector>

#include "Benchmarks/BenchmarkSupport.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/NScreen/NScreenBridge.h"
#include "Runtime/NScreen/NScreenSharedMem.h"
#include "Runtime/Testing/InputManagerForTests.h"
#include "Tools/NScreenRemote/NScreenRemote.h"

namespace
{
    typedef std::chrono::steady_clock Clock;
    const int kWidth = 1280;
    const int kHeight = 720;

    class WideScreen : public ScreenManager
    {
    public:
        WideScreen() { m_Width = kWidth; m_Height = kHeight; }
    };

    // The read-back's copy, without a GPU: what the bridge adds is measured, not the driver.
    class FilledFrameDevice : public GfxDeviceNull
    {
    public:
        FilledFrameDevice() : m_Frame(size_t(kWidth) * kHeight * 4, 0x40) {}
        bool CaptureScreenshot(int, int, int width, int height, uint8_t* rgba32) override
        {
            memcpy(rgba32, m_Frame.data(), size_t(width) * size_t(height) * 4);
            return true;
        }
    private:
        std::vector<uint8_t> m_Frame;
    };

    template<class Work> double MillisecondsPerRun(int runs, Work work)
    {
        work();
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < runs; ++i)
            work();
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / runs;
    }
}

int main()
{
    RuntimeInitialize();
    {
        ScopedInputManager input;
        SetScreenManager(ORLIM_NEW(WideScreen, kMemManager)());
        RenderManager::InitializeClass();
        GetRenderManager().SetWindowRect(Rectf(0, 0, kWidth, kHeight));
        FilledFrameDevice device;
        SetGfxDevice(&device);
        NScreenRemote remote;
        const int id = static_cast<int>(getpid()) * 10 + 3;
        if (!remote.Create(id))
            return 1;
        remote.RequestScreenSize(kWidth, kHeight);
        NScreenBridge* bridge = static_cast<NScreenBridge*>(Object::Produce(NScreenBridge::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        bridge->InitClient(id);
        int x = 0;
        const double engine = MillisecondsPerRun(300, [&] {
            remote.SetMouse(x++ % kWidth, 100);
            bridge->Update();
            GetGUIEventManager().ClearEvents();
            input.Get()->InputEndFrame();
        });
        // The remote sees the device's frame with the alpha pass's opaque alpha.
        const std::vector<uint8_t> frame = remote.ReadFrame(kWidth, kHeight);
        bool captured = frame.size() == size_t(kWidth) * kHeight * 4;
        for (size_t i = 0; captured && i < frame.size(); ++i)
            captured = frame[i] == ((i & 3) == 3 ? 0xff : 0x40);
        RequireWork(captured, "the remote's frame is not the captured 1280x720 frame with opaque alpha");
        std::vector<uint8_t> source(size_t(kWidth) * kHeight * 4, 0x40);
        std::vector<uint8_t> target(source.size());
        const double anchor = MillisecondsPerRun(300, [&] {
            memcpy(target.data(), source.data(), source.size());
            source[x++ % source.size()] ^= 1;
        });
        printf("second-screen bridge, 1280x720 frame: %.3f ms per frame\n", engine);
        printf("anchor (floor), memcpy of the frame:  %.3f ms\n", anchor);
        printf("ratio (time, engine / anchor):        %.2f\n", engine / anchor);
        DestroySingleObject(bridge);
        SetGfxDevice(nullptr);
        RenderManager::CleanupClass();
        SetScreenManager(nullptr);
    }
    RuntimeCleanup();
    return BenchmarkExitStatus();
}
