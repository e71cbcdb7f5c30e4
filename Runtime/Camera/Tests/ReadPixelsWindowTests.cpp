// Texture2D.ReadPixels from the back buffer counts from the render manager's window
// rectangle; from a render texture it counts from the texture's own corner.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Testing/GfxDeviceRecording.h"

namespace
{
    // The recording device stands in for both device slots, so the read reaches the log whichever
    // slot ReadPixels asks. The window rectangle belongs to the global render manager and outlives
    // the test, so it is saved on entry and put back on exit.
    class ReadPixelsWindowTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            m_Device = new GfxDeviceRecording();
            SetGfxDevice(m_Device);
            SetRealGfxDevice(m_Device);
            m_SavedWindow = GetRenderManager().GetWindowRect();
            m_Texture = static_cast<Texture2D*>(Object::Produce(Texture2D::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
            m_Texture->Reset();
            ASSERT_TRUE(m_Texture->InitTexture(32, 32, kTexFormatRGB24, 0));
        }

        void TearDown() override
        {
            // The texture goes while the device is still installed. The device is deleted last,
            // once neither slot points to it.
            DestroySingleObject(m_Texture);
            GetRenderManager().SetWindowRect(m_SavedWindow);
            m_Device->SetActiveRenderTexture(nullptr);
            SetGfxDevice(nullptr);
            SetRealGfxDevice(nullptr);
            delete m_Device;
        }

        GfxDeviceRecording* m_Device = nullptr;
        Texture2D* m_Texture = nullptr;
        Rectf m_SavedWindow;
    };
}

TEST_F(ReadPixelsWindowTest, TheBackBufferIsReadFromTheWindowRectanglesOriginAndARenderTextureFromItsCorner)
{
    // The expected text is the end of the recorded call: source x and y, width, height, then
    // destination x and y. With the window at 10, a left edge of -12 gives -2, so the read starts
    // at 0 and its width drops from 8 to 6.
    struct Case { const char* what; Rectf window; bool renderTexture; int left, bottom; const char* read; };
    int renderTexture = 0;
    const Case kCases[] = {
        { "a window at the origin", Rectf(0, 0, 320, 240), false, 4, 6, "4, 6, 8, 8, 0, 0)" },
        { "a window inset by (10.7, 20.2), truncated", Rectf(10.7f, 20.2f, 300, 200), false, 4, 6, "14, 26, 8, 8, 0, 0)" },
        { "the inset window and a left edge before it", Rectf(10, 20, 300, 200), false, -12, 0, "0, 20, 6, 8, 0, 0)" },
        { "a render texture ignores the window", Rectf(10, 20, 300, 200), true, 4, 6, "4, 6, 8, 8, 0, 0)" },
    };
    for (const Case& c : kCases)
    {
        GetRenderManager().SetWindowRect(c.window);
        // The address of a local int serves as a non-null render texture handle.
        m_Device->SetActiveRenderTexture(c.renderTexture ? &renderTexture : nullptr);
        m_Device->BeginFrame();
        // Clearing after BeginFrame leaves only what ReadPixels itself causes, so exactly one
        // readback is expected.
        m_Device->ClearLog();
        m_Texture->ReadPixels(0, c.left, c.bottom, 8, 8, 0, 0, false, false);
        m_Device->EndFrame();
        const std::vector<std::string> reads = m_Device->GetCallsStartingWith({ "ReadbackImage" });
        ASSERT_EQ(reads.size(), 1u) << c.what;
        EXPECT_NE(reads[0].find(c.read), std::string::npos) << c.what << ": " << reads[0];
    }
}
