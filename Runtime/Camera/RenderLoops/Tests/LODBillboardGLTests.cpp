// A LOD group switching from a cube near the camera to a billboard far from it, and
// billboard renderers of one asset drawn as one batch, on the headless legacy device
// through the camera's own culling and render loop.

#include <gtest/gtest.h>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/RenderLoops/Tests/RenderLoopTestScene.h"
#include "Runtime/Graphics/Billboard/BillboardAsset.h"
#include "Runtime/Graphics/Billboard/BillboardRenderer.h"
#include "Runtime/Graphics/LOD/LODGroup.h"
#include "Runtime/Misc/BuildSettings.h"

using namespace RenderLoopTesting;

namespace
{
    // Places the cutout beside the camera's side axis and above the pivot by the slot's
    // size; batched vertices carry their scales in the second coordinate, a lone draw in
    // its object matrix.
    const char* const kBillboardShader = R"SHADER(Shader "Test/Billboard" {
Properties { _MainTex ("Texture", 2D) = "white" {} _TreeSize0 ("Size", Vector) = (1, 1, 0, 0) }
SubShader { Pass { Cull Off
Program "vp" { SubProgram "opengl " { "!!GLSL
varying vec2 v_UV;
#ifdef VERTEX
uniform vec4 _TreeSize0;
uniform vec4 _BillboardTangent;
void main() {
  vec2 c = gl_MultiTexCoord0.xy;
  float w = gl_MultiTexCoord1.x > 0.0 ? gl_MultiTexCoord1.x : 1.0;
  float h = gl_MultiTexCoord1.y > 0.0 ? gl_MultiTexCoord1.y : 1.0;
  vec3 offset = _BillboardTangent.xyz * ((c.x - 0.5) * _TreeSize0.x * w) + vec3(0.0, (c.y * _TreeSize0.y + _TreeSize0.z) * h, 0.0);
  gl_Position = gl_ModelViewProjectionMatrix * vec4(gl_Vertex.xyz + offset, 1.0);
  v_UV = c;
}
#endif
#ifdef FRAGMENT
uniform sampler2D _MainTex;
void main() { gl_FragColor = texture2D(_MainTex, v_UV); }
#endif
" } } } } }
)SHADER";

    // These are compared exactly, with no tolerance, which works because the cube, the billboard
    // texture and the camera's background use only channel values of 0 and 1. Each source has its
    // own colour, so one pixel tells which of the three was drawn there.
    const Pixel kCubePixel = {255, 0, 0, 255}, kBillboardPixel = {255, 255, 0, 255}, kSkyPixel = {0, 0, 255, 255};

    class LODBillboardRenderTest : public SceneTest<32, 32>
    {
    protected:
        // The build settings are created with or without a device, and TearDown destroys them
        // under the same terms. Keep the two in step if either gains a device check.
        void SetUp() override
        {
            SceneTest<32, 32>::SetUp();
            m_Build = Produce<BuildSettings>();
            SetManagerPtrInContext(kBuildSettingsSlot, m_Build);
        }
        // Undoes SetUp in reverse: the groups are deactivated while the scene's objects still
        // exist, then the manager slot is cleared, and the base fixture goes last.
        void TearDown() override
        {
            if (m_Device != nullptr)
                for (LODGroup* group : m_Groups)
                    group->Deactivate(Orlim::kNormalDeactivate);
            // The slot is cleared before the object is destroyed, so the context never holds a
            // pointer to freed settings.
            SetManagerPtrInContext(kBuildSettingsSlot, nullptr);
            DestroySingleObject(m_Build);
            SceneTest<32, 32>::TearDown();
        }

        // A square cutout of the given size standing on its pivot, textured yellow.
        BillboardAsset& NewBillboardAsset(float size)
        {
            Texture2D* texture = Produce<Texture2D>();
            texture->Reset();
            EXPECT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, 0));
            // The 16 entries are the 4 x 4 texels; the count passed to SetPixels32 has to match if
            // the texture size changes.
            std::vector<ColorRGBA32> yellow(16, ColorRGBA32(255, 255, 0, 255));
            texture->SetPixels32(0, yellow.data(), 16);
            texture->Apply(false, false);
            m_Assets.push_back(texture);
            Orlim::Material& material = NewMaterial(NewShader(kBillboardShader), ColorRGBAf(1, 1, 1, 1));
            material.SetTexture(Techne::FastPropertyName("_MainTex"), texture);

            BillboardAsset* asset = Produce<BillboardAsset>();
            asset->Reset();
            Billboard& data = asset->GetWritableData();
            data.width = size;
            data.height = size;
            // For size 20 the bottom is -10 and the height 20, so by the shader's formula the
            // cutout spans -10 to 10 about the pivot. That is what puts it over the view's centre
            // pixel, which the tests read.
            data.bottom = -0.5f * size;
            // A single image covering the whole texture, so the cutout looks the same from
            // whichever side it is viewed.
            data.imageTexCoords.push_back(Vector4f(0, 0, 1, 1));
            // Corners are in the unit square. The shader subtracts 0.5 from x to centre the cutout
            // sideways but uses y as it is, so the vertical placement comes from the bottom value
            // alone.
            const Vector2f corners[4] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1), Vector2f(0, 1)};
            data.vertices.assign(corners, corners + 4);
            // Two triangles sharing the diagonal 0-2. Each billboard therefore has four vertices,
            // the number behind the batched vertex count checked below.
            const uint16_t triangles[6] = {0, 1, 2, 0, 2, 3};
            data.indices.assign(triangles, triangles + 6);
            data.material = &material;
            m_Assets.push_back(asset);
            return *asset;
        }

        // The asset is taken by reference and not copied here, so several renderers can share one,
        // which the batching test relies on.
        BillboardRenderer& AddBillboardRenderer(const Vector3f& position, BillboardAsset& asset)
        {
            Orlim::GameObject& gameObject = NewGameObject(position);
            BillboardRenderer* renderer = Produce<BillboardRenderer>();
            renderer->Reset();
            gameObject.AddComponentInternal(renderer);
            // The asset is assigned before activation, so the renderer never becomes active
            // without something to draw.
            renderer->SetBillboard(&asset);
            gameObject.Activate();
            return *renderer;
        }

        // The levels hold plain pointers to renderers, so those must be created first and outlive
        // the group. Size and levels are set before the object is activated.
        LODGroup& AddLODGroup(const Vector3f& position, float size, const LODGroup::LODArray& lods)
        {
            Orlim::GameObject& gameObject = NewGameObject(position);
            LODGroup* group = Produce<LODGroup>();
            group->Reset();
            gameObject.AddComponentInternal(group);
            group->SetSize(size);
            group->SetLODArray(lods);
            gameObject.Activate();
            group->AwakeFromLoad(kDefaultAwakeFromLoad);
            // Remembered so that TearDown can deactivate the group before the scene is taken
            // apart.
            m_Groups.push_back(group);
            return *group;
        }

        // The height is the smallest screen fraction at which the level still applies: with levels
        // at 0.5 and 0.01, a group at 0.87 uses the first, one at 0.14 the second, and one below
        // 0.01 none.
        static LODGroup::LOD Level(float height, Renderer& renderer)
        {
            LODGroup::LOD level;
            level.screenRelativeHeight = height;
            LODGroup::LODRenderer entry;
            entry.renderer = &renderer;
            level.renderers.push_back(entry);
            return level;
        }

        // Owned by the fixture from SetUp to TearDown; the batching test switches dynamic batching
        // on through it.
        BuildSettings* m_Build = nullptr;
        std::vector<LODGroup*> m_Groups;
    };
}
namespace
{
class LODBillboardRenderTestOnEachDevice : public OnEachHeadlessDevice<LODBillboardRenderTest>
{
};
// A TEST_P body runs only for an instantiated suite, so without this line the tests below would
// not execute.
INSTANTIATE_HEADLESS_DEVICES(LODBillboardRenderTestOnEachDevice);
}


// Both renderers sit at the origin and stay enabled throughout; just the camera moves, so any
// change in the picture comes from the level chosen for that frame.
TEST_P(LODBillboardRenderTestOnEachDevice, ACubeNearTheCameraGivesWayToItsBillboardFarAway)
{
    if (m_Device == nullptr)
        return;
    Orlim::Material& red = NewMaterial(NewShader(SolidShader("Test/Solid")), ColorRGBAf(1, 0, 0, 1));
    MeshRenderer& cube = AddMeshRenderer(Vector3f(0, 0, 0), NewCube(2.0f), red);
    // At 10 m a 60-degree view is about 11.5 m high, so a 20 m cutout would reach the corner
    // pixels if it were drawn. The corner check of the near frame depends on this size.
    BillboardRenderer& billboard = AddBillboardRenderer(Vector3f(0, 0, 0), NewBillboardAsset(20.0f));
    // Size 10 under 60 degrees: 0.87 of the screen height at 10 m, 0.14 at 60 m, below 0.01 at 900 m.
    AddLODGroup(Vector3f(0, 0, 0), 10.0f, {Level(0.5f, cube), Level(0.01f, billboard)});

    Camera& camera = AddCamera(Vector3f(0, 0, -10), ColorRGBAf(0, 0, 1, 1));
    RenderFrame(camera);
    const std::vector<Pixel> near = ReadBack();
    EXPECT_EQ(At(near, 16, 16), kCubePixel) << "level 0: the cube";
    EXPECT_EQ(At(near, 2, 2), kSkyPixel) << "the billboard, which would fill the view, is hidden";

    camera.GetGameObject().QueryComponent<Transform>()->SetPosition(Vector3f(0, 0, -60));
    RenderFrame(camera);
    const std::vector<Pixel> far = ReadBack();
    EXPECT_EQ(At(far, 16, 16), kBillboardPixel) << "level 1: the billboard's texture, and the cube in front of it is hidden";
    // 20 m at 60 m spans about 9 of the 32 pixels: the corners keep the background.
    EXPECT_EQ(At(far, 2, 2), kSkyPixel);

    // The view is about 1039 m high at this distance, so the group's relative height is 10 / 1039
    // = 0.0096, just under the last level's 0.01. A slightly shorter distance would bring the
    // billboard back.
    camera.GetGameObject().QueryComponent<Transform>()->SetPosition(Vector3f(0, 0, -900));
    RenderFrame(camera);
    EXPECT_EQ(At(ReadBack(), 16, 16), kSkyPixel) << "past the last level: culled";
}

TEST_P(LODBillboardRenderTestOnEachDevice, ThreeBillboardsOfOneAssetDrawInOneCall)
{
    if (m_Device == nullptr)
        return;
    // Set before the frame is drawn, since the draw count below depends on it.
    m_Build->enableDynamicBatching = true;
    BillboardAsset& asset = NewBillboardAsset(2.0f);
    AddBillboardRenderer(Vector3f(-3, 0, 0), asset);
    AddBillboardRenderer(Vector3f(0, 0, 0), asset);
    AddBillboardRenderer(Vector3f(3, 0, 0), asset);
    Camera& camera = AddCamera(Vector3f(0, 0, -10), ColorRGBAf(0, 0, 1, 1));

    BeginCountedFrame();
    RenderFrame(camera);
    // Counting stops before the read-back, so the numbers cover the rendered frame and nothing
    // else.
    const GfxDeviceStats::DrawStats stats = EndCountedFrame();
    const std::vector<Pixel> pixels = ReadBack();
    EXPECT_EQ(stats.calls, 1) << "one dynamic batch of all three";
    // The single call above is what reached the device; this counts the objects merged into it,
    // and the 12 vertices are three quads of four.
    EXPECT_EQ(stats.batchedCalls, 3);
    EXPECT_EQ(stats.batchedVerts, 12);
    // At 10 m one unit is about 2.8 pixels: the billboards stand 8.3 pixels apart.
    EXPECT_EQ(At(pixels, 16, 16), kBillboardPixel) << "the middle one";
    EXPECT_EQ(At(pixels, 8, 16), kBillboardPixel) << "left";
    EXPECT_EQ(At(pixels, 24, 16), kBillboardPixel) << "right";
    // Each billboard is 2 units or about 5.5 pixels wide, so the left one ends near 10.5 and the
    // middle one starts near 13.2. Column 12 lies in that gap, which shows that each instance kept
    // its own position and width in the batch.
    EXPECT_EQ(At(pixels, 12, 16), kSkyPixel) << "between them";
}
