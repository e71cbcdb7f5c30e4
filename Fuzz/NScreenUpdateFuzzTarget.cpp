/*
 * Lays the input over the header of a shared-memory block and lets the second-screen bridge run
 * one client update on it under the block's lock. One process-wide environment supplies the
 * screen, the capture device, the input manager and the remote whose block is used; the first call
 * builds it and later runs share it. Queued events are cleared and the input frame ended after the
 * update, so they do not pile up from run to run. The seeds are snapshots of that same block after
 * the remote has written to it, in the layout the run reads.
 */
#include "Fuzz/NScreenUpdateFuzzTarget.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/NScreen/NScreenBridge.h"
#include "Runtime/NScreen/NScreenSharedMem.h"
#include "Runtime/Testing/InputManagerForTests.h"
#include "Tools/NScreenRemote/NScreenRemote.h"

namespace
{
    const int kScreenWidth = 320;
    const int kScreenHeight = 200;
    // The mutex's offset doubles as the length of all before it, so a copy of this many bytes ends
    // just short of the lock that the run takes afterwards.
    const size_t kHeaderBytes = NScreenSharedMem::kMutex;

    class FixedScreen : public ScreenManager
    {
    public:
        FixedScreen() { m_Width = kScreenWidth; m_Height = kScreenHeight; }
        bool SetResolutionImmediate(int, int, bool, int) override { return true; }
    };

    // Fills what it is asked to, and stops the run if that is more than the frame area.
    class BoundedCaptureDevice : public GfxDeviceNull
    {
    public:
        bool CaptureScreenshot(int, int, int width, int height, uint8_t* rgba32) override
        {
            // Widened before multiplying, so large sides cannot overflow an int. A negative side
            // would turn huge here, and the sign test below stops it whatever the product. A 320
            // by 200 capture comes to 256000 bytes.
            const size_t bytes = size_t(width) * size_t(height) * 4;
            if (width <= 0 || height <= 0 || bytes > NScreenBridge::kFrameDataSize)
                abort();
            memset(rgba32, 0x11, bytes);
            return true;
        }
    };

    struct Environment
    {
        Environment()
        {
            SetScreenManager(ORLIM_NEW(FixedScreen, kMemManager)());
            RenderManager::InitializeClass();
            SetGfxDevice(&device);
            // The process id goes into the number so that fuzzers running side by side get
            // different ones: process 1234 gives 12349.
            remote.Create(static_cast<int>(getpid()) * 10 + 9);
            // The environment lives to the end of the process; its block must not outlive it.
            if (remote.GetBlock() != nullptr)
            {
                s_BlockName = remote.GetBlock()->GetName();
                atexit([] { shm_unlink(s_BlockName.c_str()); });
            }
        }
        static std::string s_BlockName;
        ScopedInputManager input;
        BoundedCaptureDevice device;
        NScreenRemote remote;
    };

    std::string Environment::s_BlockName;

    Environment& GetEnvironment()
    {
        static Environment* s_Environment = new Environment();
        return *s_Environment;
    }

    std::vector<uint8_t> HeaderOf(NScreenRemote& remote, const Rectf& window)
    {
        const uint8_t* block = remote.GetBlock()->GetData() - NScreenSharedMem::kHeaderSize;
        const float rect[4] = {window.x, window.y, window.width, window.height};
        std::vector<uint8_t> seed(kHeaderBytes + sizeof(rect));
        memcpy(seed.data(), block, kHeaderBytes);
        memcpy(seed.data() + kHeaderBytes, rect, sizeof(rect));
        return seed;
    }
}

void FuzzNScreenUpdateOnce(const uint8_t* bytes, size_t size)
{
    Environment& environment = GetEnvironment();
    NScreenSharedMem* block = environment.remote.GetBlock();
    if (block == nullptr || size < kHeaderBytes)
        return;
    uint8_t* header = block->GetData() - NScreenSharedMem::kHeaderSize;
    memcpy(header, bytes, kHeaderBytes);
    Rectf window(0, 0, kScreenWidth, kScreenHeight);
    // An input that ends inside the rectangle keeps the full-screen window. The four floats are
    // taken as raw bits, so NaN, infinities and negative sizes reach the render manager too.
    if (size >= kHeaderBytes + 16)
    {
        float rect[4];
        memcpy(rect, bytes + kHeaderBytes, sizeof(rect));
        window = Rectf(rect[0], rect[1], rect[2], rect[3]);
    }
    GetRenderManager().SetWindowRect(window);
    block->Lock();
    NScreenBridge::UpdateClient(*block);
    block->Unlock();
    GetGUIEventManager().ClearEvents();
    environment.input.Get()->InputEndFrame();
}

std::vector<std::vector<uint8_t> > MakeNScreenUpdateSeeds()
{
    Environment& environment = GetEnvironment();
    NScreenRemote& remote = environment.remote;
    std::vector<std::vector<uint8_t> > seeds;
    if (remote.GetBlock() == nullptr)
        return seeds;
    remote.RequestScreenSize(kScreenWidth, kScreenHeight);
    remote.SetMouse(100, 100);
    seeds.push_back(HeaderOf(remote, Rectf(0, 0, kScreenWidth, kScreenHeight)));
    remote.AddKeyEvents({{'a', NScreenRemote::kKeyDown}, {'b', 9}, {'c', NScreenRemote::kKeyUp}});
    remote.SetMouseButton(1, 0);
    seeds.push_back(HeaderOf(remote, Rectf(0, 0, 1280, 720)));
    remote.RequestScreenSize(800, 600);
    remote.RequestInputReset();
    seeds.push_back(HeaderOf(remote, Rectf(10, 20, 100, 50)));
    return seeds;
}
