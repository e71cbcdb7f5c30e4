// Halos of the scene's halo manager drawn by a real camera on the headless legacy
// device with the built-in halo shader, read back. The scene's render settings have no
// halo texture of their own, so the halos fade through the built-in fall-off.
#include <gtest/gtest.h>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/Halo.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Math/ColorSpaceConversion.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Tests/Integration/CameraOverlays/GUISceneFixture.h"

using namespace GUIDrawing;

namespace
{
    // Black, so any light in a pixel read back came from a halo. The alpha of 1 is why untouched
    // pixels compare equal to {0, 0, 0, 255}.
    const ColorRGBAf kNight(0, 0, 0, 1);

    class HaloDrawingTest : public GUISceneTest<64, 64>
    {
    protected:
        void SetUp() override
        {
            GUISceneTest<64, 64>::SetUp();
            // Without a device nothing below is created and m_Manager stays null, which is how
            // TearDown knows that it has nothing of its own to undo.
            if (m_Device == nullptr)
                return;
            MapBuiltinShader("Internal-Halo.shader");
            m_Manager = Produce<HaloManager>();
            SetManagerPtrInContext(kHaloManagerSlot, m_Manager);
            m_Manager->AwakeFromLoad(kDefaultAwakeFromLoad);
            builtintex::GenerateBuiltinTextures();
            m_Settings = Produce<RenderSettings>();
            m_Settings->Reset();
            m_Settings->ApplyHaloTexture();
        }

        void TearDown() override
        {
            if (m_Manager != nullptr)
            {
                if (Orlim::Material* material = GetHaloMaterial())
                    DestroySingleObject(material);
                // The slot is emptied before the manager is destroyed, so the context never points
                // at a dead manager.
                SetManagerPtrInContext(kHaloManagerSlot, nullptr);
                DestroySingleObject(m_Manager);
                DestroySingleObject(m_Settings);
                builtintex::DestroyBuiltinTextures();
            }
            GUISceneTest<64, 64>::TearDown();
        }

        // Reset runs first and the setters last, so the colour and size passed in are the values
        // the component ends up with.
        Halo& AddHalo(const Vector3f& position, const ColorRGBA32& color, float size)
        {
            Orlim::GameObject& gameObject = NewGameObject(position);
            Halo* halo = Produce<Halo>();
            halo->Reset();
            gameObject.AddComponentInternal(halo);
            gameObject.Activate();
            halo->AwakeFromLoad(kDefaultAwakeFromLoad);
            halo->SetColor(color);
            halo->SetSize(size);
            return *halo;
        }

        HaloManager* m_Manager = nullptr;
        RenderSettings* m_Settings = nullptr;
    };
}
namespace
{
// Adds nothing to the fixture; it exists so that the TEST_P bodies run once for each headless
// device.
class HaloDrawingTestOnEachDevice : public OnEachHeadlessDevice<HaloDrawingTest>
{
};
INSTANTIATE_HEADLESS_DEVICES(HaloDrawingTestOnEachDevice);
}


TEST_P(HaloDrawingTestOnEachDevice, AHaloFadesFromItsFullColourAtTheCentreToNothingAtItsRim)
{
    // Size 4 at ten units: the rim lies 22 pixels from the centre, half the radius 11.
    Camera& camera = AddCamera(Vector3f(0, 0, -10), kNight);
    AddHalo(Vector3f(0, 0, 0), ColorRGBA32(255, 0, 0, 255), 4);
    RenderFrame(camera);
    const std::vector<Pixel> pixels = ReadBack();
    const int centre = 32, halfRadius = 11, rim = 22;
    // The middle of a 64 pixel picture lies between pixels 31 and 32, so this pixel is sampled
    // slightly off the peak; the bound leaves ten steps below 255.
    EXPECT_GE(int(At(pixels, centre, centre).r), 245) << "the centre";
    // The fall-off is 1 - d^2 of the distance from the centre: 3/4 at half the radius, under a
    // fifth a pixel inside the rim.
    const std::pair<int, int> kHalfway[] = { { centre - halfRadius, centre }, { centre + halfRadius, centre }, { centre, centre - halfRadius },
                                             { centre, centre + halfRadius } };
    for (const std::pair<int, int>& at : kHalfway)
    {
        const Pixel p = At(pixels, at.first, at.second);
        // 3/4 of 255 is 191. Pixel centres put the two sides at 10.5 and 11.5 pixels from the
        // middle, which gives about 197 and 185, both well inside 166 to 216.
        EXPECT_NEAR(int(p.r), 191, 25) << "half the radius at " << at.first << "," << at.second;
        EXPECT_EQ(int(p.g), 0);
    }
    // Pixel 11 has its centre 20.5 pixels out: 1 - (20.5 / 22)^2 is 0.13, about 34 of 255. Pixel
    // 53, at 21.5 pixels, comes to about 11.
    EXPECT_LE(int(At(pixels, centre - rim + 1, centre).r), 48) << "just inside the rim";
    EXPECT_LE(int(At(pixels, centre, centre + rim - 1).r), 48) << "just inside the rim";
    EXPECT_EQ(At(pixels, centre - rim - 2, centre), (Pixel{ 0, 0, 0, 255 })) << "beyond the rim";
}

TEST_P(HaloDrawingTestOnEachDevice, AHaloIsOneDrawAtQueue3000WithItsColourFromTwoSizesAwayAndFadesInCloser)
{
    Camera& camera = AddCamera(Vector3f(0, 0, -10), kNight);
    // The manager is registered at this queue before any halo exists. The count must be asserted
    // first because the next line dereferences what find returns.
    ASSERT_EQ(GetRenderManager().GetRenderables().count(3000), 1u);
    EXPECT_EQ(GetRenderManager().GetRenderables().find(3000)->second, static_cast<Renderable*>(m_Manager));
    Halo& halo = AddHalo(Vector3f(0, 0, 0), ColorRGBA32(255, 0, 0, 255), 2);
    // Handle 0 means no entry in the manager; real handles start at 1.
    ASSERT_NE(halo.GetHandle(), 0);

    RenderFrame(camera);
    std::vector<Pixel> pixels = ReadBack();
    EXPECT_EQ(At(pixels, 32, 32), (Pixel{255, 0, 0, 255})) << "ten units away, two sizes and more: the full colour";
    EXPECT_EQ(At(pixels, 2, 32), (Pixel{0, 0, 0, 255})) << "beyond the rim";

    // 1.5 sizes in front: f = 128, each byte times 129/256.
    camera.GetGameObject().QueryComponent<Transform>()->SetPosition(Vector3f(0, 0, -3));
    RenderFrame(camera);
    // Distance 3 over size 2 is 1.5, halfway between one size (nothing) and two sizes (full
    // colour). 255 * 129 / 256 is 128.5, cut to 128.
    EXPECT_EQ(At(ReadBack(), 32, 32), (Pixel{128, 0, 0, 255}));
    // Closer than one size: not drawn.
    camera.GetGameObject().QueryComponent<Transform>()->SetPosition(Vector3f(0, 0, -1.9f));
    RenderFrame(camera);
    // 1.9 units is 0.95 of the size, just under the limit.
    EXPECT_EQ(At(ReadBack(), 32, 32), (Pixel{0, 0, 0, 255}));

    // A layer the camera does not render.
    camera.GetGameObject().QueryComponent<Transform>()->SetPosition(Vector3f(0, 0, -10));
    // The camera is back at ten units, where the first frame drew the halo in full, so the
    // distance fade cannot be what empties this picture.
    halo.GetGameObject().SetLayer(4);
    halo.TransformChanged();
    // Clears bit 4 alone; the other 31 layers are still rendered.
    camera.SetCullingMask(~(1u << 4));
    RenderFrame(camera);
    EXPECT_EQ(At(ReadBack(), 32, 32), (Pixel{0, 0, 0, 255}));
}

TEST_P(HaloDrawingTestOnEachDevice, TheHalo3121stOfAFrameIsNotDrawn)
{
    Camera& camera = AddCamera(Vector3f(0, 0, -10), kNight);
    // 3120 halos behind the camera, then one in front of it.
    for (int i = 0; i < HaloManager::kMaxHalos; ++i)
        m_Manager->UpdateHalo(m_Manager->AddHalo(), Vector3f(0, 0, -20), ColorRGBA32(0, 255, 0, 255), 1, 1);
    // The manager still hands out a handle past the limit. The limit applies to drawing and counts
    // entries in list order, including those behind the camera that could not be seen anyway.
    const int last = m_Manager->AddHalo();
    m_Manager->UpdateHalo(last, Vector3f(0, 0, 0), ColorRGBA32(0, 255, 0, 255), 2, 1);
    RenderFrame(camera);
    EXPECT_EQ(At(ReadBack(), 32, 32), (Pixel{0, 0, 0, 255})) << "the 3121st";
    // Handle 1 is the first halo of the loop, as the manager is new for this test. Removing it
    // moves the later entries up by one, which brings the visible halo within the limit.
    m_Manager->DeleteHalo(1);
    RenderFrame(camera);
    EXPECT_EQ(At(ReadBack(), 32, 32), (Pixel{0, 255, 0, 255})) << "now the 3120th";
}

TEST_P(HaloDrawingTestOnEachDevice, RemovingAnEntryKeepsTheOrderAndNewHandlesFollowTheLast)
{
    // The three initialisers run from left to right, so a, b and c take their handles in that
    // order.
    const int a = m_Manager->AddHalo(), b = m_Manager->AddHalo(), c = m_Manager->AddHalo();
    EXPECT_EQ(std::vector<int>({a, b, c}), std::vector<int>({1, 2, 3}));
    m_Manager->DeleteHalo(a);
    ASSERT_EQ(m_Manager->GetHalos().size(), 2u);
    EXPECT_EQ(m_Manager->GetHalos()[0].handle, b);
    EXPECT_EQ(m_Manager->GetHalos()[1].handle, c);
    // The last entry is c with handle 3, so the next is 4, although handle 1 has been free since a
    // was deleted.
    EXPECT_EQ(m_Manager->AddHalo(), 4);
    m_Manager->DeleteHalo(4);
    m_Manager->DeleteHalo(c);
    // This is the number c had. A handle is unique among live entries but not over time, so one
    // kept after DeleteHalo may come to name another halo.
    EXPECT_EQ(m_Manager->AddHalo(), 3) << "the last handle now is 2";
}

TEST_P(HaloDrawingTestOnEachDevice, ALightThatDrawsAHaloKeepsAnEntryOfItsColourAndRangeWhileEnabled)
{
    Orlim::GameObject& gameObject = NewGameObject(Vector3f(1, 2, 3));
    Light* light = Produce<Light>();
    light->Reset();
    gameObject.AddComponentInternal(light);
    light->SetDrawHalo(true);
    gameObject.Activate();
    light->AwakeFromLoad(kDefaultAwakeFromLoad);
    ASSERT_EQ(m_Manager->GetHalos().size(), 1u);
    // This refers into the manager's own list, so it must not be read after the light is disabled
    // below. A light channel of 1 at intensity 1 gives 0.7354 * 255 + 0.5 = 188.03, stored as 188.
    const HaloManager::Halo& entry = m_Manager->GetHalos()[0];
    // Halo strength 0.5 without render settings, taken to gamma: 0.7354 of each channel.
    EXPECT_EQ(entry.color.r, uint8_t(LinearToGammaSpace(0.5f) * light->GetColor().r * light->GetIntensity() * 255.0f + 0.5f));
    EXPECT_FLOAT_EQ(entry.size, 0.5f * light->GetRange());
    EXPECT_EQ(entry.position, Vector3f(1, 2, 3));
    // Layers are a bit mask: bit 0 is layer 0.
    EXPECT_EQ(entry.layers, 1u);

    light->SetEnabled(false);
    EXPECT_TRUE(m_Manager->GetHalos().empty());
    EXPECT_EQ(light->GetHaloHandle(), 0);
}
