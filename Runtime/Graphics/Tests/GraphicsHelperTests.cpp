// The quad and target helpers on the recording device.

#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/Graphics/Tests/RenderTextureTestFixture.h"
#include "Runtime/Shaders/GraphicsHelper.h"

// Draws a quad with texture extents 0.25 by 0.5 and compares the logged immediate calls. The
// corners go bottom left, top left, top right, bottom right. Unflipped, the corners at y = 1 get v
// = 0.5; flipped, they get 0, while u stays the same.
TEST_F(RenderTextureTest, TheQuadMapsTextureHeightToTheTopUnlessFlipped)
{
    struct Case { bool flip; std::vector<std::string> texCoords; };
    const Case kCases[] = {
        { false, { "ImmediateTexCoordAll(0, 0, 0)", "ImmediateTexCoordAll(0, 0.5, 0)", "ImmediateTexCoordAll(0.25, 0.5, 0)", "ImmediateTexCoordAll(0.25, 0, 0)" } },
        { true, { "ImmediateTexCoordAll(0, 0.5, 0)", "ImmediateTexCoordAll(0, 0, 0)", "ImmediateTexCoordAll(0.25, 0, 0)", "ImmediateTexCoordAll(0.25, 0.5, 0)" } },
    };
    ChannelAssigns channels;
    channels.Bind(kShaderChannelVertex, kVertexCompVertex);
    for (const Case& c : kCases)
    {
        // Without this the second case would also see the calls of the first quad.
        m_Device->ClearLog();
        GraphicsHelper::DrawQuad(*m_Device, &channels, c.flip, 0.25f, 0.5f);
        EXPECT_EQ(DeviceCalls({"ImmediateTexCoordAll"}), c.texCoords) << c.flip;
        const std::vector<std::string> vertices = { "ImmediateVertex(0, 0, 0.1)", "ImmediateVertex(0, 1, 0.1)", "ImmediateVertex(1, 1, 0.1)",
                                                    "ImmediateVertex(1, 0, 0.1)" };
        EXPECT_EQ(DeviceCalls({"ImmediateVertex"}), vertices);
        EXPECT_TRUE(DeviceCalls({"SetWorldMatrix", "SetViewMatrix", "SetProjectionMatrix"}).empty()) << "no matrices are set";
    }
}

// Load and store actions wait on a surface until it is set as a target. Setting it hands them to
// the device's setup and puts them back to 0, so they do not carry over to the next binding.
TEST_F(RenderTextureTest, SettingTargetsTakesTheSurfacesPendingActions)
{
    RenderTexture& texture = NewRenderTexture(64, 64);
    ASSERT_TRUE(texture.Create());
    RenderSurfaceHandle color = texture.GetColorSurfaceHandle();
    RenderSurfaceHandle depth = texture.GetDepthSurfaceHandle();
    // Values other than 0, so that both the hand-over and the later reset can be seen.
    color.object->loadAction = 1;
    color.object->storeAction = 2;
    depth.object->loadAction = 2;
    GraphicsHelper::SetRenderTargets(*m_Device, 1, &color, depth, 0, 3, 0);
    EXPECT_EQ(m_Device->m_Setup.colorLoadAction[0], 1);
    EXPECT_EQ(m_Device->m_Setup.colorStoreAction[0], 2);
    EXPECT_EQ(m_Device->m_Setup.depthLoadAction, 2);
    EXPECT_EQ(m_Device->m_Setup.cubemapFace, 3);
    EXPECT_EQ(color.object->loadAction, 0);
    EXPECT_EQ(color.object->storeAction, 0);
    EXPECT_EQ(depth.object->loadAction, 0);
    // Leaves the back buffer as the last target set, not the surfaces of the texture.
    RenderSurfaceHandle back(m_Device->GetBackBufferColorSurface());
    GraphicsHelper::SetRenderTargets(*m_Device, 1, &back, RenderSurfaceHandle(m_Device->GetBackBufferDepthSurface()), 0, -1, 0);
}
