// Lens flares fed by a lens flare component, faded per camera with a flare layer and
// drawn with the built-in flare shader on the headless legacy device, read back.
// Occlusion raycasts go to a fake raycast service.
#include <gtest/gtest.h>
#include <cstring>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/Flare.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Interfaces/IRaycast.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Tests/Integration/CameraOverlays/GUISceneFixture.h"

using namespace GUIDrawing;

namespace
{
    // Stands in for physics: the one switch `blocked` decides the answer to whichever cast is
    // made, so a test can hide or reveal a flare between frames. The recording fields are mutable
    // because the interface's cast methods are const.
    class FakeRaycast : public IRaycast
    {
    public:
        // Records the mask before looking at `blocked`, so a clear line of sight can be checked
        // too. When blocked, the batch must hold at least one ray, because only `rays[0]` is
        // answered.
        int BatchIntersect(const dynamic_array<BatchedRaycast>& rays, dynamic_array<BatchedRaycastResult>& results, uint32_t layerMask,
                           bool) const override
        {
            lastMask = layerMask;
            ++casts;
            if (!blocked)
                return 0;
            // The hit carries the ray's own index and lies at its far end; further rays in the
            // batch get no hit.
            results.push_back(BatchedRaycastResult{rays[0].index, rays[0].to, Vector3f(0, 0, -1), 0, 0});
            return 1;
        }
        bool Raycast(const Ray&, float, int, RaycastHit&) const override { return blocked; }
        void RaycastAll(const Ray&, float, int, dynamic_array<RaycastHit, 8>&) const override {}
        Orlim::GameObject* GetGameObjectForRaycastHit(const RaycastHit&) const override { return nullptr; }

        bool blocked = false;
        mutable uint32_t lastMask = 0;
        mutable int casts = 0;
    };

    class FlareDrawingTest : public GUISceneTest<64, 64>
    {
    protected:
        // The base comes first because it makes the device. Without a device the flare manager and
        // the raycast service are left untouched.
        void SetUp() override
        {
            GUISceneTest<64, 64>::SetUp();
            if (m_Device == nullptr)
                return;
            MapBuiltinShader("Internal-Flare.shader");
            // The manager is global to the process, so it is emptied here to keep handles and
            // fades predictable for each test.
            CleanupFlareManager();
            SetRaycastInterface(&m_Raycast);
        }

        // The raycast pointer goes first because it refers to a member of this fixture. The flare
        // manager goes last, as lens flares and lights hold handles into it.
        void TearDown() override
        {
            SetRaycastInterface(nullptr);
            GUISceneTest<64, 64>::TearDown();
            CleanupFlareManager();
        }

        // One element of the whole atlas, sized to about 11 pixels at 10 units.
        Flare& NewFlare()
        {
            Flare* flare = Produce<Flare>();
            flare->Reset();
            flare->SetTexture(&NewSolidTexture(4, 4, {255, 255, 255, 255}));
            flare->SetTextureLayout(2);
            // Relies on `Reset` having left one element. White texture and white element colour
            // mean that the drawn colour is that of the light or lens flare.
            FlareElement& element = flare->GetElements()[0];
            element.m_Size = 20;
            element.m_Color = ColorRGBAf(1, 1, 1, 1);
            m_Assets.push_back(flare);
            return *flare;
        }

        // Makes a red flare. `fadeSpeed` is the share of full strength gained per frame outside
        // play, so 0.5 needs two frames and anything from 1 up needs one.
        LensFlare& AddLensFlare(const Vector3f& position, Flare& flare, float fadeSpeed)
        {
            Orlim::GameObject& gameObject = NewGameObject(position);
            LensFlare* lens = Produce<LensFlare>();
            lens->Reset();
            gameObject.AddComponentInternal(lens);
            gameObject.Activate();
            lens->AwakeFromLoad(kDefaultAwakeFromLoad);
            lens->SetFlare(&flare);
            lens->SetColor(ColorRGBAf(1, 0, 0, 1));
            lens->SetFadeSpeed(fadeSpeed);
            return *lens;
        }

        // Sits ten units back, so objects at z = 0 are ten units away, and clears to black, so an
        // undrawn pixel reads exactly 0, 0, 0, 255. The flare layer is needed for the manager to
        // keep fades for this camera.
        Camera& AddFlareCamera()
        {
            Camera& camera = AddCamera(Vector3f(0, 0, -10), ColorRGBAf(0, 0, 0, 1));
            FlareLayer* layer = Produce<FlareLayer>();
            camera.GetGameObject().AddComponentInternal(layer);
            layer->AwakeFromLoad(kDefaultAwakeFromLoad);
            return camera;
        }

        FakeRaycast m_Raycast;
    };
}
namespace
{
// Empty on purpose: it only adds the device parameter, so that each test below runs once per
// headless device.
class FlareDrawingTestOnEachDevice : public OnEachHeadlessDevice<FlareDrawingTest>
{
};
INSTANTIATE_HEADLESS_DEVICES(FlareDrawingTestOnEachDevice);
}


TEST_P(FlareDrawingTestOnEachDevice, AFlareShowsWhereItsLightProjectsOnceItHasFadedIn)
{
    Camera& camera = AddFlareCamera();
    // A speed of 3 would overshoot in one frame; the fade is expected to stop at 1.
    LensFlare& lens = AddLensFlare(Vector3f(3, 0, 0), NewFlare(), 3);
    RenderFrame(camera);
    EXPECT_EQ(GetFlareManager().GetFade(camera, lens.GetHandle()), 1.0f) << "outside play each frame fades by the whole speed";
    const std::vector<Pixel> pixels = ReadBack();
    // Three units right at ten units away: about 16.6 pixels right of the centre.
    EXPECT_EQ(At(pixels, 48, 32), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(At(pixels, 16, 32), (Pixel{0, 0, 0, 255})) << "nothing on the far side of the centre";
    // Layers 1 and 2 give the bits 2 + 4 = 6; the cast gets the inverse, hitting every layer but
    // those.
    EXPECT_EQ(m_Raycast.lastMask, ~6u) << "the default ignore layers are 1 and 2";
}

TEST_P(FlareDrawingTestOnEachDevice, AFlareBehindABlockerFadesOutAtHalfTheFadeInSpeed)
{
    Camera& camera = AddFlareCamera();
    LensFlare& lens = AddLensFlare(Vector3f(3, 0, 0), NewFlare(), 0.5f);
    // Two clear frames add 0.5 each, then four blocked ones take 0.25 each: 1.0, 0.75, 0.5, 0.25,
    // 0.
    const float kExpected[] = {0.5f, 1.0f, 0.75f, 0.5f, 0.25f, 0.0f};
    for (int frame = 0; frame < 6; ++frame)
    {
        // Set before rendering, since the frame's own cast reads it.
        m_Raycast.blocked = frame >= 2;
        RenderFrame(camera);
        EXPECT_FLOAT_EQ(GetFlareManager().GetFade(camera, lens.GetHandle()), kExpected[frame]) << "frame " << frame;
    }
    EXPECT_EQ(At(ReadBack(), 48, 32), (Pixel{0, 0, 0, 255})) << "faded out: not drawn";
}

TEST_P(FlareDrawingTestOnEachDevice, FlaresOnTheViewportBorderOrBeyondTheFarPlaneAreInvisibleAndWithoutRaycastsNeverOccluded)
{
    Camera& camera = AddFlareCamera();
    camera.SetFar(100);
    Flare& flare = NewFlare();
    // 60 degrees vertically, square: the border at ten units is tan(30) * 10 away.
    const float border = std::tan(30.0f * 3.14159265f / 180.0f) * 10.0f;
    struct Case { Vector3f position; bool visible; };
    // The first case is the control. The second lies 0.01 past the border of about 5.77 units. The
    // third is on the view axis but 210 units from the camera, so only the far plane of 100 can
    // hide it.
    const Case kCases[] = {{Vector3f(3, 0, 0), true}, {Vector3f(border + 0.01f, 0, 0), false}, {Vector3f(0, 0, 200), false}};
    std::vector<LensFlare*> lenses;
    for (const Case& c : kCases)
        lenses.push_back(&AddLensFlare(c.position, flare, 3));
    SetRaycastInterface(nullptr);
    RenderFrame(camera);
    // Invisible flares read 0, not -1: the camera has its layer and so keeps a fade for them.
    for (size_t i = 0; i < lenses.size(); ++i)
        EXPECT_EQ(GetFlareManager().GetFade(camera, lenses[i]->GetHandle()), kCases[i].visible ? 1.0f : 0.0f) << i;
    SetRaycastInterface(&m_Raycast);
}

TEST_P(FlareDrawingTestOnEachDevice, AReenabledLensFlareReusesTheFreeHandleAndStartsFromNothing)
{
    Camera& camera = AddFlareCamera();
    Flare& flare = NewFlare();
    LensFlare& first = AddLensFlare(Vector3f(3, 0, 0), flare, 3);
    // Keeps its entry throughout, showing that freeing and reusing the first one leaves its
    // neighbour's fade alone.
    LensFlare& second = AddLensFlare(Vector3f(-3, 0, 0), flare, 3);
    RenderFrame(camera);
    const int handle = first.GetHandle();
    ASSERT_EQ(GetFlareManager().GetFade(camera, handle), 1.0f);
    first.SetEnabled(false);
    EXPECT_EQ(first.GetHandle(), -1);
    first.SetEnabled(true);
    EXPECT_EQ(first.GetHandle(), handle) << "the first free entry";
    // No frame has been rendered since the flare was enabled again, so the earlier fade of 1 must
    // not survive in the reused entry.
    EXPECT_EQ(GetFlareManager().GetFade(camera, handle), 0.0f);
    EXPECT_EQ(GetFlareManager().GetFade(camera, second.GetHandle()), 1.0f);
    camera.GetGameObject().QueryComponent<FlareLayer>()->SetEnabled(false);
    EXPECT_EQ(GetFlareManager().GetFade(camera, handle), -1.0f) << "a camera without its layer keeps no fades";
}

TEST_P(FlareDrawingTestOnEachDevice, ALightWithAFlareKeepsAnEntryWithItsColourAndTheRenderSettingsStrength)
{
    Camera& camera = AddFlareCamera();
    Flare& flare = NewFlare();
    Orlim::GameObject& gameObject = NewGameObject(Vector3f(3, 0, 0));
    Light* light = Produce<Light>();
    light->Reset();
    gameObject.AddComponentInternal(light);
    light->SetType(kLightPoint);
    gameObject.Activate();
    light->AwakeFromLoad(kDefaultAwakeFromLoad);
    light->SetFlare(&flare);
    ASSERT_NE(light->GetFlareHandle(), -1);
    const FlareManager::FlareEntry& entry = GetFlareManager().GetEntries()[light->GetFlareHandle()];
    EXPECT_TRUE(entry.used);
    EXPECT_EQ(entry.flare, flare.GetInstanceID());
    EXPECT_EQ(entry.position, Vector3f(3, 0, 0));
    EXPECT_FALSE(entry.directional);
    EXPECT_EQ(entry.ignoreLayers, 6u);
    EXPECT_FLOAT_EQ(entry.color.r, light->GetColor().r * light->GetIntensity());
    RenderFrame(camera);
    // The test sets no fade speed for the light, so it asks only for some red rather than an exact
    // level.
    EXPECT_GT(At(ReadBack(), 48, 32).r, 0) << "the light's flare shows where the light projects";

    // Saved before disabling, because the light's own handle becomes -1 and the freed entry could
    // not be found through it.
    const int handle = light->GetFlareHandle();
    light->SetEnabled(false);
    EXPECT_EQ(light->GetFlareHandle(), -1);
    EXPECT_FALSE(GetFlareManager().GetEntries()[handle].used);
}

TEST_P(FlareDrawingTestOnEachDevice, EachElementShowsItsAtlasCellAtItsPlaceOnTheLineThroughTheCentre)
{
    Camera& camera = AddFlareCamera();
    // An 8 x 8 atlas of four solid cells: the first four rows red | green, the last four blue | white.
    Texture2D& atlas = NewSolidTexture(8, 8, {0, 0, 0, 255});
    uint8_t* data = atlas.GetWritableImageData();
    const Pixel kCells[2][2] = {{{255, 0, 0, 255}, {0, 255, 0, 255}}, {{0, 0, 255, 255}, {255, 255, 255, 255}}};
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            std::memcpy(data + 4 * (y * 8 + x), &kCells[y / 4][x / 4], 4);
    atlas.UpdateImageData();

    // Layout 3: a 2 x 2 grid, image k in column k mod 2 and row k div 2 (rows counted
    // before the vertical flip). Image 3 at the flare, image 0 mirrored through the centre.
    Flare& flare = NewFlare();
    flare.SetTexture(&atlas);
    flare.SetTextureLayout(3);
    // A copy, so it keeps the size and white colour from `NewFlare` and stays valid when the
    // element list grows below.
    FlareElement cell = flare.GetElements()[0];
    // Otherwise the lens flare's red would tint the cells, and green or blue times red gives
    // black.
    cell.m_UseLightColor = false;
    cell.m_ImageIndex = 3;
    cell.m_Position = 0;
    flare.GetElements()[0] = cell;
    cell.m_ImageIndex = 0;
    // Position runs along the line from the flare at 0 through the screen centre at 1, so 2 is as
    // far beyond it: about 16.6 pixels left instead of right.
    cell.m_Position = 2;
    flare.GetElements().push_back(cell);
    AddLensFlare(Vector3f(3, 0, 0), flare, 3);
    RenderFrame(camera);
    const std::vector<Pixel> pixels = ReadBack();
    // Three units right at ten units away: about 16.6 pixels right of the centre, and as far left.
    EXPECT_EQ(At(pixels, 48, 32), (Pixel{0, 255, 0, 255})) << "image 3: column 1 and, flipped, the first four rows";
    EXPECT_EQ(At(pixels, 16, 32), (Pixel{0, 0, 255, 255})) << "image 0: column 0 and, flipped, the last four rows";
    EXPECT_EQ(At(pixels, 32, 32), (Pixel{0, 0, 0, 255})) << "nothing at the centre between them";
}
