// Sprite and line renderers seen by a real orthographic camera on the headless legacy device,
// drawn with the engine's own default sprite material, read back.
#include <gtest/gtest.h>
#include <cstdlib>
#include <vector>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Graphics/LineRenderer.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Graphics/SpriteRenderer.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Testing/ObjectModelStartup.h"
#include "Tests/Integration/CameraOverlays/GUISceneFixture.h"

using namespace GUIDrawing;

namespace
{
    // Runs once around all the tests of the program rather than around each one. Teardown reverses
    // the setup: the job system stops before the classes are cleaned up.
    class ObjectModelEnvironment : public ::testing::Environment
    {
    public:
        void SetUp() override
        {
            StartObjectModel();
            CreateJobSystem();
        }
        void TearDown() override
        {
            DestroyJobSystem();
            Object::CleanupAllClasses();
        }
    };
    ::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new ObjectModelEnvironment);

    const int kSize = 64;
    // The camera shows 4 x 4 units: 16 pixels a unit, y counted from the bottom.
    const float kOrthoSize = 2.0f;
    const ColorRGBAf kBackground(0, 0, 1, 1);

    class SpriteDrawingTest : public GUISceneTest<kSize, kSize>
    {
    protected:
        void SetUp() override
        {
            GUISceneTest<kSize, kSize>::SetUp();
            // Without a device nothing below is set up and m_Build stays null, which is how
            // TearDown knows there is nothing of its own to undo.
            if (m_Device == nullptr)
                return;
            m_Build = Produce<BuildSettings>();
            SetManagerPtrInContext(kBuildSettingsSlot, m_Build);
            // The batching test expects its twenty sprites in a single dynamic batch, so dynamic
            // batching has to be on.
            m_Build->enableDynamicBatching = true;
            SpriteRenderer::LoadDefaultSpriteMaterial();
            ASSERT_NE(SpriteRenderer::GetDefaultSpriteMaterial(), nullptr) << "the built-in default sprite material";
            EXPECT_EQ(SpriteRenderer::GetDefaultSpriteMaterial()->GetShaderPPtr().GetInstanceID(),
                      GetBuiltinResourceManager().GetResource<Shader>("Sprites-Default.shader")->GetInstanceID())
                << "on the built-in sprite shader";
        }

        void TearDown() override
        {
            if (m_Build != nullptr)
            {
                // The default material belongs to the class and not to one test, so the class is
                // cleaned up and initialised again. The next test then starts afresh even after
                // one that destroyed the material.
                SpriteRenderer::CleanupClass();
                SpriteRenderer::InitializeClass();
                // The slot is emptied before the object is destroyed, so the context never points
                // at freed build settings.
                SetManagerPtrInContext(kBuildSettingsSlot, nullptr);
                DestroySingleObject(m_Build);
            }
            GUISceneTest<kSize, kSize>::TearDown();
        }

        // The orthographic size is half the visible height, so a size of 2 shows y from -2 to 2,
        // and the square target shows the same range in x. PixelAt relies on this and on the
        // camera standing at x = 0, y = 0.
        Camera& AddOrthographicCamera()
        {
            Camera& camera = AddCamera(Vector3f(0, 0, -10), kBackground);
            camera.SetOrthographic(true);
            camera.SetOrthographicSize(kOrthoSize);
            return camera;
        }

        // The whole texture, pivot in the middle.
        Sprite& NewSprite(Texture2D& texture, float pixelsPerUnit)
        {
            Sprite* sprite = Produce<Sprite>();
            m_Assets.push_back(sprite);
            sprite->Reset();
            sprite->AwakeFromLoad(kDefaultAwakeFromLoad);
            sprite->Initialize(&texture, Rectf(0, 0, float(texture.GetDataWidth()), float(texture.GetDataHeight())), Vector2f(0.5f, 0.5f),
                               pixelsPerUnit, 0, kSpriteMeshTypeFullRect, Vector4f(0, 0, 0, 0));
            sprite->AwakeFromLoad(kDefaultAwakeFromLoad);
            return *sprite;
        }

        // Sets no material: the renderer is left with the one it picks up by itself, which is what
        // the last test examines. The component is attached before the object is activated, and
        // sprite and tint are set once it is awake.
        SpriteRenderer& AddSpriteRenderer(const Vector3f& position, Sprite& sprite, const ColorRGBAf& tint)
        {
            Orlim::GameObject& gameObject = NewGameObject(position);
            SpriteRenderer* renderer = Produce<SpriteRenderer>();
            renderer->Reset();
            gameObject.AddComponentInternal(renderer);
            renderer->SmartReset();
            gameObject.Activate();
            renderer->AwakeFromLoad(kDefaultAwakeFromLoad);
            renderer->SetSprite(&sprite);
            renderer->SetColor(tint);
            return *renderer;
        }

        // Maps a world point to the pixel holding it, by truncation. The point -1.2,-0.8 gives
        // 12.8 and 19.2, so column 12, row 19. Both coordinates must be at least -2 and below 2;
        // an x of 2 would give column 64, one past the row.
        static Pixel PixelAt(const std::vector<Pixel>& pixels, float x, float y)
        {
            const int column = int((x + kOrthoSize) * kSize / (2 * kOrthoSize));
            const int row = int((y + kOrthoSize) * kSize / (2 * kOrthoSize));
            return pixels[size_t(row) * kSize + column];
        }

        BuildSettings* m_Build = nullptr;
    };

    // Allows two steps in each colour channel and does not compare alpha.
    bool Near(const Pixel& p, int r, int g, int b)
    {
        return std::abs(p.r - r) <= 2 && std::abs(p.g - g) <= 2 && std::abs(p.b - b) <= 2;
    }
}
namespace
{
class SpriteDrawingTestOnEachDevice : public OnEachHeadlessDevice<SpriteDrawingTest>
{
};
INSTANTIATE_HEADLESS_DEVICES(SpriteDrawingTestOnEachDevice);
}


TEST_P(SpriteDrawingTestOnEachDevice, TwentySpritesOfOneTextureAreOneBatchShowingTheTintedTexel)
{
    Camera& camera = AddOrthographicCamera();
    Texture2D& texture = NewSolidTexture(8, 8, Pixel{200, 100, 60, 255});
    // Half a unit wide: 8 pixels at 16 pixels per unit.
    Sprite& sprite = NewSprite(texture, 16.0f);
    // Centres run from -1.6 to 1.6 in x and from -1.2 to 1.2 in y, 0.8 apart. Sprites half a unit
    // wide therefore leave gaps of 0.3, and all of them stay inside the view.
    std::vector<Vector3f> centres;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 5; ++column)
        {
            const Vector3f centre(-1.6f + 0.8f * column, -1.2f + 0.8f * row, 0.0f);
            centres.push_back(centre);
            // Sprite, tint and material are the same for all twenty, so nothing that differs
            // between them should split the batch.
            AddSpriteRenderer(centre, sprite, ColorRGBAf(0.5f, 1.0f, 1.0f, 1.0f));
        }

    BeginCountedFrame();
    RenderFrame(camera);
    const GfxDeviceStats::DrawStats stats = EndCountedFrame();
    // Each sprite is a quad of 4 vertices and 2 triangles, so twenty make 80 vertices and 40
    // triangles.
    EXPECT_EQ(stats.batches, 1) << "one dynamic batch";
    EXPECT_EQ(stats.batchedCalls, 20);
    EXPECT_EQ(stats.batchedTris, 40) << "120 indices";
    EXPECT_EQ(stats.batchedVerts, 80);

    const std::vector<Pixel> pixels = ReadBack();
    // The texel times the tint: red halved.
    for (const Vector3f& centre : centres)
    {
        // The sample lies 0.05 units, or 0.8 of a pixel, off the centre, well within the quarter
        // unit to the sprite's edge. The expected red is 200 * 0.5 = 100.
        const Pixel p = PixelAt(pixels, centre.x + 0.05f, centre.y + 0.05f);
        EXPECT_TRUE(Near(p, 100, 100, 60)) << centre.x << "," << centre.y << ": " << p;
    }
    // Midway between two columns and two rows. The comparison is exact because no sprite touches
    // this pixel.
    EXPECT_EQ(PixelAt(pixels, -1.2f, -0.8f), (Pixel{0, 0, 255, 255})) << "between the sprites";
}

TEST_P(SpriteDrawingTestOnEachDevice, ARedToBlueLineIsPurpleMidway)
{
    Camera& camera = AddOrthographicCamera();
    Orlim::GameObject& gameObject = NewGameObject(Vector3f(0, 0, 0));
    LineRenderer* line = Produce<LineRenderer>();
    gameObject.AddComponentInternal(line);
    line->Reset();
    line->SmartReset();
    // A line is given the sprite material explicitly, unlike the sprite renderers above.
    line->SetMaterial(PPtr<Orlim::Material>(SpriteRenderer::GetDefaultSpriteMaterial()), 0);
    gameObject.Activate();
    line->AwakeFromLoad(kDefaultAwakeFromLoad);
    line->SetVertexCount(3);
    line->SetPosition(0, Vector3f(-1.5f, 0, 0));
    // The middle point lies halfway along the line, where the colours set below should be mixed in
    // equal parts.
    line->SetPosition(1, Vector3f(0, 0, 0));
    line->SetPosition(2, Vector3f(1.5f, 0, 0));
    line->SetWidth(0.5f, 0.5f);
    line->SetColors(ColorRGBA32(255, 0, 0, 255), ColorRGBA32(0, 0, 255, 255));
    // The sprite shader's texture, white, so the vertex colours show as they are.
    MaterialPropertyBlock& block = line->GetPropertyBlockRememberToUpdateHash();
    SpriteRenderer::SetupMaterialPropertyBlock(block, &NewSolidTexture(4, 4, Pixel{255, 255, 255, 255}));
    // The hash has to be computed after the texture is in the block, or it would describe the
    // block's earlier contents.
    block.ComputeHash();

    RenderFrame(camera);
    const std::vector<Pixel> pixels = ReadBack();
    const Pixel middle = PixelAt(pixels, 0.02f, 0.02f);
    // The sampled pixel's centre is at x = 0.03125, about 51% of the way along, so red is near 125
    // and blue near 130. The tolerance of 3 covers that offset.
    EXPECT_NEAR(middle.r, 128, 3) << middle;
    EXPECT_EQ(middle.g, 0) << middle;
    EXPECT_NEAR(middle.b, 128, 3) << middle;
    const Pixel start = PixelAt(pixels, -1.45f, 0.02f);
    EXPECT_GT(start.r, 240) << "red at the start: " << start;
    EXPECT_LT(start.b, 15) << start;
    const Pixel end = PixelAt(pixels, 1.45f, 0.02f);
    EXPECT_GT(end.b, 240) << "blue at the end: " << end;
    // The ribbon is 0.5 wide and reaches only to y = 0.25, so at 0.6 the clear colour must be
    // untouched.
    EXPECT_EQ(PixelAt(pixels, 0.0f, 0.6f), (Pixel{0, 0, 255, 255})) << "beside the ribbon";
}

// A script may destroy the default sprite material (it is an object like any other): the
// renderers made after that get none, never the freed one.
TEST_P(SpriteDrawingTestOnEachDevice, ARendererMadeAfterTheDefaultMaterialWasDestroyedGetsNoneRatherThanTheFreedOne)
{
    // Without a device SetUp returned before loading the default material, so there would be
    // nothing to destroy.
    if (m_Device == nullptr)
        GTEST_SKIP() << "no headless GL context";
    DestroySingleObject(SpriteRenderer::GetDefaultSpriteMaterial());
    EXPECT_EQ(SpriteRenderer::GetDefaultSpriteMaterial(), nullptr);
    Texture2D& texture = NewSolidTexture(2, 2, Pixel{255, 255, 255, 255});
    SpriteRenderer& renderer = AddSpriteRenderer(Vector3f(0, 0, 0), NewSprite(texture, 2.0f), ColorRGBAf(1, 0, 0, 1));
    // AddSpriteRenderer assigns no material, so slot 0 shows what the renderer took from the class
    // after the default was destroyed.
    EXPECT_EQ(static_cast<Material*>(renderer.GetMaterial(0)), nullptr);
}
