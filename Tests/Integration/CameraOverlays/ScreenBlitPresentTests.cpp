// The player's present on the headless legacy device: a device whose caps ask for the
// screen blit presents through the screen manager's blit material (the built-in blit
// shader over the blit texture); any other presents the frame as it is.
#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Misc/PlayerGraphics.h"
#include "Runtime/Shaders/Material.h"
#include "Tests/Integration/CameraOverlays/GUISceneFixture.h"

using namespace GUIDrawing;

namespace
{
    // Width and height differ, so a blit texture made with the two swapped would fail the size
    // checks.
    const int kW = 48, kH = 32;

    class SizedScreen : public ScreenManager
    {
    public:
        SizedScreen(int width, int height)
        {
            m_Width = width;
            m_Height = height;
        }
    };

    class ScreenBlitPresentTest : public GUISceneTest<kW, kH>
    {
    protected:
        void TearDown() override
        {
            // Runs before the base class takes the device down, since replacing the manager
            // deletes it. After a test that ran to its end the manager is already null and this
            // changes nothing.
            SetScreenManager(nullptr);
            GUISceneTest<kW, kH>::TearDown();
        }

        // The hidden materials of the built-in blit shader, and of those the ones sampling `blitTexture`.
        static std::pair<int, int> BlitMaterials(const Texture* blitTexture)
        {
            std::vector<Object*> materials;
            Object::FindObjectsOfType(Orlim::Material::GetClassIDStatic(), &materials);
            int hidden = 0, sampling = 0;
            for (Object* object : materials)
            {
                Orlim::Material& material = *static_cast<Orlim::Material*>(object);
                Shader* shader = material.GetShader();
                // The null check has to come first, as the name is read through the shader. A
                // material must match on both name and hide flags to be counted.
                if (shader == nullptr || std::string(shader->GetName()) != "Hidden/BlitCopy" || material.GetHideFlags() != 61)
                    continue;
                ++hidden;
                // Adds 1 when the comparison holds. With no blit texture the first operand is
                // false, so a material without a texture is not taken for a match.
                sampling += blitTexture != nullptr && material.GetTexture(Techne::FastPropertyName("_MainTex")) == blitTexture;
            }
            return {hidden, sampling};
        }
    };
}

TEST_F(ScreenBlitPresentTest, AScreenBlitDevicePresentsThroughTheBlitMaterialAndTheFrameReachesTheScreenUnchanged)
{
    if (m_Device == nullptr)
        GTEST_SKIP() << "no headless OpenGL context";
    struct Case { const char* name; bool usesScreenBlit; };
    const Case kCases[] = { {"caps ask for the screen blit", true}, {"caps do not", false} };
    const Pixel kFramePixel = {255, 128, 0, 255};
    for (const Case& c : kCases)
    {
        // The global owns the screen manager and deletes it when replaced.
        SizedScreen& screen = *ORLIM_NEW(SizedScreen, kMemManager)(kW, kH);
        SetScreenManager(&screen);
        // Set before PresentFrame, which chooses its path by this flag.
        gGraphicsCaps.gl.usesScreenBlit = c.usesScreenBlit;

        m_Device->SetViewport(RectT<int>(0, 0, kW, kH));
        m_Device->Clear(7, ColorRGBAf(1, 128.0f / 255.0f, 0, 1), 1.0f, 0);
        GetPlayerGraphics().PresentFrame();

        EXPECT_EQ(screen.HasBlitTexture(), c.usesScreenBlit) << c.name;
        // The texture is asked for only once the manager says that it has one; otherwise null
        // stands for none.
        const Texture* blitTexture = screen.HasBlitTexture() ? screen.GetBlitTexture() : nullptr;
        if (blitTexture != nullptr)
        {
            EXPECT_EQ(blitTexture->GetDataWidth(), kW) << "the blit texture stands for the whole screen";
            EXPECT_EQ(blitTexture->GetDataHeight(), kH);
        }
        // The second case expects no blit material at all, so the one made in the first case must
        // be gone by then.
        const int expected = c.usesScreenBlit ? 1 : 0;
        EXPECT_EQ(BlitMaterials(blitTexture), std::make_pair(expected, expected)) << c.name;

        int wrong = 0;
        // A pixel counts once however many channels are off. One step of rounding per channel is
        // accepted, and alpha is not compared.
        for (const Pixel& pixel : ReadBack())
            wrong += (std::abs(pixel.r - kFramePixel.r) > 1 || std::abs(pixel.g - kFramePixel.g) > 1 || std::abs(pixel.b - kFramePixel.b) > 1);
        EXPECT_EQ(wrong, 0) << c.name << ": every pixel on the screen is the frame's";
        // Deletes this case's manager before the next one counts materials.
        SetScreenManager(nullptr);
    }
}
