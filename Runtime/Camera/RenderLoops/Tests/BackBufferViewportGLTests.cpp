// Binding the screen as the target: while a camera renders, drawing lands in the camera's
// own part of the window; with no camera rendering, in the whole window. Drawn on both GL
// devices, the legacy one (direct and behind its render thread) and the GL core one, and
// read back.

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/opengl/Tests/HeadlessDeviceFixture.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestDisplay.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPass.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPassContext.h"
#include "Runtime/Testing/GLSLTestPrograms.h"
#include "Runtime/Testing/TestGameObjects.h"

// Named: the files of this program are built together.
namespace BackBufferViewportTesting
{
    // Runs during static initialisation, before any test creates a device. The result is kept
    // because no test could report a failure at this point; SetUp asserts it.
    const bool s_WindowSystemChosen = ChooseGLESTestDisplay();

    enum { kViewWidth = 32, kViewHeight = 16 };

    // A one-pass shader of the two programs given, for the legacy and the GL core device.
    std::string BothDevicesShader(const char* name, const char* properties, const char* legacy, const char* core)
    {
        // Each device picks the sub-program under its own name, so one source serves both. The
        // program texts are placed between quotes unescaped and must not contain a double quote
        // themselves.
        return std::string("Shader \"") + name + "\" { Properties { " + properties + " }\n"
               "SubShader { Pass { ZTest Always ZWrite Off Cull Off\nProgram \"vp\" { SubProgram \"opengl \" { \"" + legacy +
               "\" }\nSubProgram \"glcore \" { \"" + core + "\" } } } } }\n";
    }

    // The effect is a plain function and has no access to the fixture, so its material is passed
    // through this variable. SetUp fills it and TearDown clears it.
    Orlim::Material* s_CopyMaterial = nullptr;

    // The simplest possible effect: it copies its source unchanged, so the test can tell where the
    // picture landed by colour alone.
    void CopyToTargetEffect(Object*, RenderTexture* source, RenderTexture* destination)
    {
        ImageFilters::Blit(source, destination, s_CopyMaterial, -1, true, -1);
    }

    // The legacy device with its context, as its own drawing tests make it.
    struct LegacyDevice : HeadlessDeviceTest<kViewWidth, kViewHeight>
    {
        // The device kind is given at run time, since the outer fixture learns it from the test
        // parameter.
        explicit LegacyDevice(HeadlessDevice device) : m_Which(device) {}
        HeadlessDevice Device() const override { return m_Which; }
        // The base is itself a test class and needs a body to be instantiated. It does not run
        // here; only its setup and teardown are used.
        void TestBody() override {}
        // Start and Stop let the outer fixture reach the protected SetUp and TearDown.
        void Start() { SetUp(); }
        void Stop() { TearDown(); }
        GfxDevice* LegacyGfxDevice() const { return m_Device; }
        HeadlessDevice m_Which;
    };

    // Brings up one GL device for each parameter, with the managers and materials a camera needs
    // on it. A null m_Device means no context could be made; tests check it first and skip.
    class BackBufferViewportTest : public ::testing::TestWithParam<HeadlessDevice>
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE(s_WindowSystemChosen);
            TestLogCapture quiet;
            if (GetParam() == HeadlessDevice::kCore)
            {
                // Copied before the core device starts, so that TearDown can put the global
                // capabilities back for later tests.
                m_SavedCaps = gGraphicsCaps;
                m_Core = StartGLESTestDevice(15, kViewWidth, kViewHeight, m_Window);
                m_Device = m_Core;
            }
            else
            {
                m_Legacy.reset(new LegacyDevice(GetParam()));
                m_Legacy->Start();
                m_Device = m_Legacy->LegacyGfxDevice();
            }
            // Nothing below is created without a device. TearDown tests the same pointer and so
            // does not clean up what was never made.
            if (m_Device == nullptr)
                return;
            RenderManager::InitializeClass();
            // The same size as the device's window, so a normalized x of 0.5 falls on pixel 16.
            GetRenderManager().SetWindowRect(Rectf(0, 0, kViewWidth, kViewHeight));
            InitRenderBufferManager();
            m_Copy = NewMaterial(BothDevicesShader("Test/ViewportCopy", "_MainTex (\"Texture\", 2D) = \"white\" {}", kMainTexGLSLProgram,
                                                   kMainTexCoreGLSLProgram));
            m_Fill = NewMaterial(BothDevicesShader("Test/ViewportFill", "_Color (\"Color\", Color) = (1, 0, 0, 1)", kUniformColorGLSLProgram,
                                                   kUniformColorCoreGLSLProgram));
            s_CopyMaterial = m_Copy;
        }

        void TearDown() override
        {
            if (m_Device != nullptr)
            {
                // Teardown goes from users to what they use: game objects with their cameras, then
                // shaders and materials, then the managers, and the device last, so everything is
                // released while the device still runs.
                for (Orlim::GameObject* gameObject : m_GameObjects)
                    DestroyGameObjectAndComponents(*gameObject);
                for (Object* object : m_Assets)
                    DestroySingleObject(object);
                s_CopyMaterial = nullptr;
                GetRenderBufferManager().Cleanup();
                Techne::Pass::DidClearAllTempRenderTextures();
                CleanupRenderBufferManager();
                RenderManager::CleanupClass();
                Shader::HandleShadersWithErrors();
            }
            if (m_Core != nullptr)
            {
                StopGLESTestDevice(m_Core, m_Window);
                // Restored after the core device has stopped, so it is no longer relying on them.
                gGraphicsCaps = m_SavedCaps;
            }
            if (m_Legacy != nullptr)
                m_Legacy->Stop();
            // The device is gone by now; its pointer serves only as a sign that one had been
            // started.
            if (m_Device != nullptr && Techne::g_SharedPassContext != nullptr)
            {
                // The shared pass context holds values of the device it was set up on.
                Techne::ShaderPassContextStaticDestroy();
                Techne::ShaderPassContextStaticInitialize();
            }
        }

        Orlim::Material* NewMaterial(const std::string& source)
        {
            Shader* shader = static_cast<Shader*>(Object::Produce(Shader::GetClassIDStatic(), 0, kMemShader, kObjectCreateRegisterLocked));
            // EXPECT rather than ASSERT, because a fatal assertion needs a function returning void
            // and this one returns the material.
            EXPECT_TRUE(shader->SetScript(source));
            m_Assets.push_back(shader);
            Orlim::Material* material = Orlim::Material::CreateMaterial(*shader, 0);
            m_Assets.push_back(material);
            return material;
        }

        // Clearing to blue, over the part of the window given.
        Camera& AddCamera(const Rectf& normalizedRect)
        {
            Orlim::GameObject& gameObject = NewGameObjectWithTransform();
            m_GameObjects.push_back(&gameObject);
            Camera* camera = static_cast<Camera*>(Object::Produce(Camera::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
            // Defaults come first, then the test's settings, so Reset cannot undo them. The camera
            // is attached and its object activated before AwakeFromLoad completes the setup.
            camera->Reset();
            camera->SetBackgroundColor(ColorRGBAf(0, 0, 1, 1));
            camera->SetClearFlags(2);
            camera->SetNormalizedViewportRect(normalizedRect);
            gameObject.AddComponentInternal(camera);
            gameObject.Activate();
            camera->AwakeFromLoad(kDefaultAwakeFromLoad);
            return *camera;
        }

        // The whole window in one colour, as a frame begins.
        void FillWindow(const ColorRGBAf& color)
        {
            // The last draw may have left a smaller viewport, so the full one is set to start
            // every frame alike.
            m_Device->SetViewport(RectT<int>(0, 0, kViewWidth, kViewHeight));
            m_Device->Clear(7, color, 1.0f, 0);
        }

        void RenderFrame(Camera& camera)
        {
            CullResults results;
            // Culling fills the results that Render consumes, so the order is fixed and the
            // results live for the whole frame.
            camera.Cull(results);
            camera.Render(results, *Techne::g_SharedPassContext, Camera::kRenderFlagSetRenderTarget);
        }

        std::vector<Pixel> ReadBack()
        {
            std::vector<Pixel> pixels(size_t(kViewWidth) * kViewHeight);
            // The device writes raw bytes straight into the vector: 32 * 16 = 512 pixels, which
            // relies on Pixel being four one-byte channels without padding.
            EXPECT_TRUE(m_Device->CaptureScreenshot(0, 0, kViewWidth, kViewHeight, reinterpret_cast<uint8_t*>(pixels.data())));
            return pixels;
        }

        // The pixels outside the rectangle (window pixels, bottom row 0) that are not the colour given.
        static int CountOutsideNot(const std::vector<Pixel>& pixels, const RectInt& rect, const Pixel& color, bool inside)
        {
            // The last argument picks the side that is counted: true for pixels within the
            // rectangle, false for the rest. Zero means that side is entirely of the given colour.
            int count = 0;
            for (int y = 0; y < kViewHeight; ++y)
                for (int x = 0; x < kViewWidth; ++x)
                {
                    // The upper edges are exclusive. For the right half, x 16 is in and x 15 is
                    // out, so the two sides share no pixel and together cover the window.
                    const bool in = x >= rect.x && x < rect.x + rect.width && y >= rect.y && y < rect.y + rect.height;
                    if (in == inside && pixels[size_t(y) * kViewWidth + x] != color)
                        ++count;
                }
            return count;
        }

        // Filled and restored for the core device only.
        GraphicsCaps m_SavedCaps;
        // Borrowed from whichever of the two devices below was started.
        GfxDevice* m_Device = nullptr;
        GfxDeviceGLES* m_Core = nullptr;
        platform::PlatformWindow* m_Window = nullptr;
        std::unique_ptr<LegacyDevice> m_Legacy;
        Orlim::Material* m_Copy = nullptr;
        Orlim::Material* m_Fill = nullptr;
        std::vector<Orlim::GameObject*> m_GameObjects;
        std::vector<Object*> m_Assets;
    };

    // Channels are all 0 or 255, so rounding to 8 bits cannot disturb an exact comparison.
    const Pixel kWindowRed = {255, 0, 0, 255}, kCameraBlue = {0, 0, 255, 255};
}

using namespace BackBufferViewportTesting;

TEST_P(BackBufferViewportTest, ACameraOnTheRightHalfWithAnImageEffectDrawsItsPictureIntoTheRightHalfOnly)
{
    if (m_Device == nullptr)
        GTEST_SKIP() << "no headless GL context";
    Camera& camera = AddCamera(Rectf(0.5f, 0, 0.5f, 1));
    FillWindow(ColorRGBAf(1, 0, 0, 1));
    RenderFrame(camera);
    const RectInt right(kViewWidth / 2, 0, kViewWidth / 2, kViewHeight);
    const std::vector<Pixel> plain = ReadBack();
    // The plain camera is checked with ASSERT first. If it already misses its half, the result
    // with the effect would say nothing about the effect.
    ASSERT_EQ(CountOutsideNot(plain, right, kCameraBlue, true), 0) << "without an effect the camera clears its half";
    ASSERT_EQ(CountOutsideNot(plain, right, kWindowRed, false), 0) << "and leaves the other";

    // From here the picture reaches the window through the copy. A copy over the whole window
    // would turn the red left half blue.
    camera.AddImageFilter({&camera, &CopyToTargetEffect, false, false});
    FillWindow(ColorRGBAf(1, 0, 0, 1));
    RenderFrame(camera);
    const std::vector<Pixel> pixels = ReadBack();
    // The printed sample is x 24, y 8, in the middle of the right half; the next line prints x 4,
    // y 8 from the left.
    EXPECT_EQ(CountOutsideNot(pixels, right, kCameraBlue, true), 0) << "the effect's picture fills the camera's half: " << pixels[size_t(8) * kViewWidth + 24];
    EXPECT_EQ(CountOutsideNot(pixels, right, kWindowRed, false), 0) << "and the left half keeps what was there: " << pixels[size_t(8) * kViewWidth + 4];
    // Temporary buffers taken for the effect must all have been given back by the end of the
    // frame.
    EXPECT_EQ(GetRenderBufferManager().GetTakenCount(), 0);
    // Uses the same values as the call that added it, while the camera still exists.
    camera.RemoveImageFilter({&camera, &CopyToTargetEffect, false, false});
}

TEST_P(BackBufferViewportTest, WithNoCameraRenderingTheScreenIsDrawnOverTheWholeWindow)
{
    if (m_Device == nullptr)
        GTEST_SKIP() << "no headless GL context";
    // Blue underneath, so a pixel the red draw misses shows up in the count.
    FillWindow(ColorRGBAf(0, 0, 1, 1));
    // What drew last left a small viewport behind.
    m_Device->SetViewport(RectT<int>(2, 2, 4, 4));
    m_Fill->SetColor(Techne::FastPropertyName("_Color"), ColorRGBAf(1, 0, 0, 1));
    // No source and no destination: the material's colour goes to the screen, outside any camera's
    // frame. Were the 4 by 4 viewport still in force, only 16 of the 512 pixels would turn red.
    ImageFilters::Blit(nullptr, nullptr, m_Fill, -1, true, -1);
    const std::vector<Pixel> pixels = ReadBack();
    EXPECT_EQ(CountOutsideNot(pixels, RectInt(0, 0, kViewWidth, kViewHeight), kWindowRed, true), 0)
        << "the window's rectangle: " << pixels[0] << " " << pixels[size_t(15) * kViewWidth + 31];
    // The device must also report the full window, so later drawing does not inherit the small
    // viewport.
    const RectT<int> viewport = m_Device->GetViewport();
    EXPECT_EQ(viewport.x, 0);
    EXPECT_EQ(viewport.y, 0);
    EXPECT_EQ(viewport.width, kViewWidth);
    EXPECT_EQ(viewport.height, kViewHeight);
}

INSTANTIATE_TEST_SUITE_P(Devices, BackBufferViewportTest,
                         ::testing::Values(HeadlessDevice::kLegacy, HeadlessDevice::kCore, HeadlessDevice::kLegacyThreaded,
                                           HeadlessDevice::kLegacyThreadedLagging),
                         [](const ::testing::TestParamInfo<HeadlessDevice>& info) {
                             // The names become part of the test names, so they must be unique and
                             // free of punctuation. The plain legacy device takes the default
                             // case.
                             switch (info.param)
                             {
                             case HeadlessDevice::kCore: return std::string("GLCore");
                             case HeadlessDevice::kLegacyThreaded: return std::string("LegacyThreaded");
                             case HeadlessDevice::kLegacyThreadedLagging: return std::string("LegacyThreadedLagging");
                             default: return std::string("Legacy");
                             }
                         });
