/*
 * Checks what reaches the device when a render target is made active. The tests bind through
 * RenderTexture::SetActive or, as scripts do, through SetRenderTargetScript, then read the setup,
 * viewport and calls recorded by the fixture's device. Between them they cover limits on mip level
 * and buffer count, load and store actions that are handed over once, multisample resolves and the
 * fallback to the back buffer.
 */
#include "Runtime/Graphics/Tests/RenderTextureTestFixture.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/RenderTargetScripting.h"

TEST_F(RenderTextureTest, TheMipLevelIsLimitedToTheChain)
{
    RenderTexture& withMips = NewRenderTexture(256, 256);
    withMips.SetMipMap(true);
    // A 256 texel chain has levels 0 to 8, since 256 is 2 to the power of 8. Level 20 is cut to 8,
    // which is one texel wide.
    ASSERT_TRUE(RenderTexture::SetActive(&withMips, 20));
    EXPECT_EQ(m_Device->m_Setup.mipLevel, 8);
    EXPECT_EQ(m_Device->GetViewport(), RectT<int>(0, 0, 1, 1));
    // The viewport follows the level: 256 halved twice is 64.
    ASSERT_TRUE(RenderTexture::SetActive(&withMips, 2));
    EXPECT_EQ(m_Device->GetViewport(), RectT<int>(0, 0, 64, 64));

    RenderTexture& without = NewRenderTexture(256, 256);
    // Without mip maps level 0 is the whole chain, so the same request ends there and the viewport
    // stays at full size.
    ASSERT_TRUE(RenderTexture::SetActive(&without, 20));
    EXPECT_EQ(m_Device->m_Setup.mipLevel, 0);
    EXPECT_EQ(m_Device->GetViewport(), RectT<int>(0, 0, 256, 256));
    EXPECT_EQ(RenderTexture::GetActive(), &without);

    // A first surface of the back buffer has one level.
    RenderSurfaceHandle colors[2] = {RenderSurfaceHandle(&m_Device->backColor), withMips.GetColorSurfaceHandle()};
    // The first surface decides both level and viewport, although the second one has a chain:
    // level 5 becomes 0 and the viewport is the 640 x 480 screen. The empty depth handle is
    // replaced by the back buffer's depth.
    ASSERT_TRUE(RenderTexture::SetActive(2, colors, RenderSurfaceHandle(), nullptr, 5, -1, 0));
    EXPECT_EQ(m_Device->m_Setup.mipLevel, 0);
    EXPECT_EQ(m_Device->m_Setup.colorCount, 2);
    EXPECT_EQ(m_Device->m_Setup.depth.object, &m_Device->backDepth);
    EXPECT_EQ(m_Device->GetViewport(), RectT<int>(0, 0, 640, 480));
}

TEST_F(RenderTextureTest, AShadowMapBindingNeedsNoPreviousContents)
{
    RenderTexture& rt = NewRenderTexture(128, 128, 3, 1);
    ASSERT_TRUE(rt.Create());
    // Actions written to a surface are pending: the next binding copies them into its setup and
    // resets them to 0.
    rt.GetColorSurfaceHandle().object->loadAction = 1;
    rt.GetColorSurfaceHandle().object->storeAction = 1;
    rt.GetDepthSurfaceHandle().object->loadAction = 1;
    ASSERT_TRUE(RenderTexture::SetActive(&rt, 0, -1, RenderTexture::kFlagDontRestoreColor | RenderTexture::kFlagDontRestoreDepth));
    // A reference to the device's current setup, so the checks after the second binding below see
    // the new values through it.
    const GfxRenderTargetSetup& setup = m_Device->m_Setup;
    // The two flags override the pending load actions, turning 1 into 2 for colour and depth. The
    // store action has no such flag and arrives as it was set.
    EXPECT_EQ(setup.colorLoadAction[0], 2);
    EXPECT_EQ(setup.colorStoreAction[0], 1);
    EXPECT_EQ(setup.depthLoadAction, 2);
    EXPECT_EQ(setup.flags, 1u | 2u);
    // Back at 0 after one binding, so that a later binding doesn't repeat these actions.
    EXPECT_EQ(rt.GetColorSurfaceHandle().object->loadAction, 0);
    EXPECT_EQ(rt.GetColorSurfaceHandle().object->storeAction, 0);
    EXPECT_EQ(rt.GetDepthSurfaceHandle().object->loadAction, 0);

    // Pending actions otherwise travel with the binding once.
    rt.GetColorSurfaceHandle().object->loadAction = 1;
    // Without the flags that drop old contents, the pending load action 1 goes through unchanged.
    ASSERT_TRUE(RenderTexture::SetActive(&rt, 0, -1, RenderTexture::kFlagForceResolve));
    EXPECT_EQ(setup.colorLoadAction[0], 1);
    EXPECT_EQ(setup.flags, 8u);
}

TEST_F(RenderTextureTest, MultisampledTexturesResolveWhenLeftOrWhenDepthIsNotKept)
{
    RenderTexture& msaa = NewRenderTexture(64, 64);
    msaa.SetAntiAliasing(4);
    RenderTexture& other = NewRenderTexture(64, 64);
    ASSERT_TRUE(RenderTexture::SetActive(&msaa));
    // Removes the calls of the first binding, so the resolves counted below start from zero.
    m_Device->ClearLog();
    // Binding the texture that is already active does not leave it, so nothing is resolved.
    ASSERT_TRUE(RenderTexture::SetActive(&msaa));
    EXPECT_TRUE(DeviceCalls({"ResolveColorSurface"}).empty());
    // The same texture again, but its depth is not kept this time, and that alone forces a
    // resolve.
    ASSERT_TRUE(RenderTexture::SetActive(&msaa, 0, -1, RenderTexture::kFlagDontRestoreDepth));
    EXPECT_EQ(DeviceCalls({"ResolveColorSurface"}).size(), 1u);
    // Now the texture is left for another one. The log was not cleared in between, so the count
    // goes from 1 to 2.
    ASSERT_TRUE(RenderTexture::SetActive(&other));
    EXPECT_EQ(DeviceCalls({"ResolveColorSurface"}).size(), 2u);
}

TEST_F(RenderTextureTest, VolumeTexturesAreNotBoundAndViewportFlagLeavesTheViewport)
{
    RenderTexture& volume = NewRenderTexture(32, 32);
    volume.SetDimension(3);
    volume.SetVolumeDepth(4);
    const int before = m_Device->setupCount;
    // The refusal has to come before the device is touched: the setup count stays the same and no
    // texture becomes active.
    EXPECT_FALSE(RenderTexture::SetActive(&volume));
    EXPECT_EQ(m_Device->setupCount, before);
    EXPECT_EQ(RenderTexture::GetActive(), nullptr);

    RenderTexture& rt = NewRenderTexture(32, 32);
    // Unlike the 0, 0, 32, 32 that the binding would set, so any change to the viewport is
    // noticed.
    m_Device->SetViewport(RectT<int>(1, 2, 3, 4));
    ASSERT_TRUE(RenderTexture::SetActive(&rt, 0, -1, RenderTexture::kFlagDontSetViewport));
    EXPECT_EQ(m_Device->GetViewport(), RectT<int>(1, 2, 3, 4));
}

TEST_F(RenderTextureTest, SwitchedOffEveryBindingGoesToTheBackBufferWithOneSurface)
{
    RenderTexture& a = NewRenderTexture(64, 64);
    RenderTexture& b = NewRenderTexture(64, 64);
    // Both textures are created while rendering to textures is still switched on, so real surfaces
    // exist and the fallback can't come from missing ones.
    ASSERT_TRUE(a.Create());
    ASSERT_TRUE(b.Create());
    const ScriptingRenderBuffer colors[2] = {{a.GetInstanceID(), 0, a.GetColorSurfaceHandle().object},
                                             {b.GetInstanceID(), 0, b.GetColorSurfaceHandle().object}};
    const ScriptingRenderBuffer depth = {a.GetInstanceID(), 0, a.GetDepthSurfaceHandle().object};
    // A global capability shared with other tests, switched back on at the end. The checks in
    // between are EXPECTs, because a failing ASSERT would return early and leave it off.
    gGraphicsCaps.hasRenderToTexture = false;
    SetRenderTargetScript(colors, 2, depth, 0, -1);
    EXPECT_EQ(m_Device->m_Setup.colorCount, 1);
    EXPECT_EQ(m_Device->m_Setup.color[0].object, &m_Device->backColor);
    EXPECT_EQ(m_Device->m_Setup.depth.object, &m_Device->backDepth);
    RenderSurfaceHandle handles[2] = {a.GetColorSurfaceHandle(), b.GetColorSurfaceHandle()};
    // The same two colours through the native call, which has to fall back just as the script call
    // does.
    RenderTexture::SetActive(2, handles, a.GetDepthSurfaceHandle(), &a, 0, -1, 0);
    EXPECT_EQ(m_Device->m_Setup.colorCount, 1);
    EXPECT_EQ(m_Device->m_Setup.color[0].object, &m_Device->backColor);
    gGraphicsCaps.hasRenderToTexture = true;
}

TEST_F(RenderTextureTest, ScriptSetupsBindAtMostEightBuffersWithTheirActions)
{
    // The first buffer alone has mip maps. It decides the limit on the level and becomes the
    // active texture.
    RenderTexture& first = NewRenderTexture(256, 256);
    first.SetMipMap(true);
    ASSERT_TRUE(first.Create());
    std::vector<RenderTexture*> more;
    ScriptingRenderBuffer colors[10];
    int32_t loads[10], stores[10];
    colors[0] = {first.GetInstanceID(), 0, first.GetColorSurfaceHandle().object};
    for (int i = 1; i < 10; ++i)
    {
        RenderTexture& rt = NewRenderTexture(256, 256);
        ASSERT_TRUE(rt.Create());
        colors[i] = {rt.GetInstanceID(), 0, rt.GetColorSurfaceHandle().object};
    }
    for (int i = 0; i < 10; ++i)
    {
        // Values above a byte, to show the narrowing: 0x103 for buffer 3 arrives as 3.
        loads[i] = 0x100 + i;
        stores[i] = i % 3;
    }
    const ScriptingRenderBuffer depth = {first.GetInstanceID(), 0, first.GetDepthSurfaceHandle().object};
    // Asks for more than is allowed: 10 buffers where 8 are bound, and level 12 where the first
    // texture's chain ends at 8. The last two arguments are the load and store actions of the
    // depth buffer.
    SetRenderTargetScript(colors, 10, depth, 12, 3, loads, stores, 2, 1);
    const GfxRenderTargetSetup& setup = m_Device->m_Setup;
    EXPECT_EQ(setup.colorCount, 8);
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(setup.color[i].object, colors[i].surface);
        EXPECT_EQ(setup.colorLoadAction[i], uint8_t(i)) << "only the low byte is kept";
        EXPECT_EQ(setup.colorStoreAction[i], uint8_t(i % 3));
    }
    EXPECT_EQ(setup.mipLevel, 8);
    EXPECT_EQ(setup.cubemapFace, 3);
    EXPECT_EQ(setup.depthLoadAction, 2);
    EXPECT_EQ(setup.depthStoreAction, 1);
    // The active texture is the one behind the first colour buffer. The viewport is that of its
    // level 8, a single texel.
    EXPECT_EQ(RenderTexture::GetActive(), &first);
    EXPECT_EQ(m_Device->GetViewport(), RectT<int>(0, 0, 1, 1));

    // The form for a single buffer limits the level from below as well: -3 becomes 0.
    SetRenderTargetScript(colors[0], depth, -3, 0, 0, 0, 0, 0);
    EXPECT_EQ(setup.mipLevel, 0);
    EXPECT_EQ(setup.colorCount, 1);
}

TEST_F(RenderTextureTest, TheScreenBufferBindsTheBackBufferAndPendingActionsAreStillTaken)
{
    RenderTexture& rt = NewRenderTexture(64, 64);
    // A texture is bound first, so that the null active texture checked later is a real change.
    ASSERT_TRUE(RenderTexture::SetActive(&rt));
    m_Device->backColor.loadAction = 1;
    m_Device->backColor.storeAction = 1;
    // Buffers of the screen carry instance ID 0, as no render texture stands behind them.
    const ScriptingRenderBuffer screenColor = {0, 0, &m_Device->backColor};
    const ScriptingRenderBuffer screenDepth = {0, 0, &m_Device->backDepth};
    // The back buffer has neither faces nor a chain, so face 2 becomes -1 and level 4 becomes 0.
    // Its pending actions are still reset.
    SetRenderTargetScript(screenColor, screenDepth, 4, 2);
    EXPECT_EQ(m_Device->backColor.loadAction, 0);
    EXPECT_EQ(m_Device->backColor.storeAction, 0);
    const GfxRenderTargetSetup& setup = m_Device->m_Setup;
    EXPECT_EQ(setup.color[0].object, &m_Device->backColor);
    EXPECT_EQ(setup.cubemapFace, -1);
    EXPECT_EQ(setup.mipLevel, 0);
    EXPECT_EQ(RenderTexture::GetActive(), nullptr);
    EXPECT_EQ(m_Device->GetViewport(), RectT<int>(0, 0, 640, 480));

    // A render texture's own pending actions reach the setup in the form without actions.
    ASSERT_TRUE(rt.Create());
    // Set on the surface because the call below passes no actions. The binding has to take this
    // one over and then clear it.
    rt.GetColorSurfaceHandle().object->loadAction = 1;
    const ScriptingRenderBuffer color = {rt.GetInstanceID(), 0, rt.GetColorSurfaceHandle().object};
    const ScriptingRenderBuffer depth = {rt.GetInstanceID(), 0, rt.GetDepthSurfaceHandle().object};
    SetRenderTargetScript(color, depth, 0, -1);
    EXPECT_EQ(setup.colorLoadAction[0], 1);
    EXPECT_EQ(rt.GetColorSurfaceHandle().object->loadAction, 0);
    EXPECT_EQ(RenderTexture::GetActive(), &rt);
}
