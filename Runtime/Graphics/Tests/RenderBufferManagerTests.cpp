/*
 * Checks a pool that lends temporary render textures: which request may reuse a waiting texture,
 * when waiting ones are destroyed, and what happens when a texture is destroyed behind the pool's
 * back. A texture moves from lent to waiting on release, and from there either back to lent on a
 * matching request or out through GarbageCollect. The tests follow it through the taken and free
 * counts and through instance IDs, which stay usable after the object is gone. The last two check
 * what the device has bound after a pooled texture in use as a target is destroyed.
 */
#include "Runtime/Graphics/Tests/RenderTextureTestFixture.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Misc/PlayerSettings.h"

class RenderBufferManagerTest : public RenderTextureTest
{
protected:
    // The pool goes first: its textures hold surfaces of the device, and the base class expects no
    // live surface before it deletes that device.
    void TearDown() override
    {
        m_Pool.Cleanup();
        RenderTextureTest::TearDown();
    }
    // The defaults give equal keys, so two plain calls ask for interchangeable textures; a test
    // overrides just the part it is about.
    RenderTexture* Get(int width = 256, int height = 256, int colorFormat = 0, unsigned flags = 0, int readWrite = 1, int aa = 1)
    {
        return m_Pool.GetTempBuffer(width, height, 2, colorFormat, flags, RenderTextureReadWrite(readWrite), aa);
    }
    // A new fixture is built for each test, so the counter and the numbers in the texture names
    // start afresh.
    RenderBufferManager m_Pool;
};

TEST_F(RenderBufferManagerTest, GivenBackTexturesAreServedAgainFirstGivenFirstServed)
{
    RenderTexture* a = Get();
    RenderTexture* b = Get();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_STREQ(a->GetName(), "TempBuffer 1 256x256");
    EXPECT_STREQ(b->GetName(), "TempBuffer 2 256x256");
    EXPECT_EQ(a->GetHideFlags(), 61);
    EXPECT_FALSE(a->IsCreated());
    // Activating is what creates the surfaces; the texture came from the pool without them.
    ASSERT_TRUE(RenderTexture::SetActive(a));
    // Given back in the opposite order of lending, so that first in, first out can be told apart
    // from last in, first out.
    m_Pool.ReleaseTempBuffer(b);
    m_Pool.ReleaseTempBuffer(a);
    // Drops the surface calls made by the activation above, which would otherwise look like calls
    // made by the reuse.
    m_Device->ClearLog();
    EXPECT_EQ(Get(), b);
    EXPECT_EQ(Get(), a);
    // A hit makes no surface.
    EXPECT_TRUE(DeviceCalls({"CreateRender"}).empty());
    EXPECT_TRUE(a->IsCreated());
    // Four requests but only two textures made: the counter does not move on a hit.
    EXPECT_EQ(m_Pool.GetTempBufferCounter(), 2);
    // The pool's textures go with the fixture: none of them may stay the active one.
    RenderTexture::SetActive(nullptr);
}

TEST_F(RenderBufferManagerTest, OnlyAnEqualKeyMatches)
{
    RenderTexture* base = Get(128, 128);
    m_Pool.ReleaseTempBuffer(base);
    // Each request differs from the waiting texture in one part of the key: height, colour format,
    // depth flag, sample count or cube map. A miss leaves the waiting texture in place for the
    // last request.
    EXPECT_NE(Get(128, 64), base);
    EXPECT_NE(Get(128, 128, 2), base);
    EXPECT_NE(Get(128, 128, 0, kRBDepthSurfaceFlag), base);
    EXPECT_NE(Get(128, 128, 0, 0, 1, 2), base);
    EXPECT_NE(Get(128, 128, 0, kRBCubemap), base);
    // Format 7 is the device's default format.
    RenderTexture* reused = Get(128, 128, 7, kRBDiscardContents);
    EXPECT_EQ(reused, base);
    // The discard flag is not part of the key; it is applied to the texture when it is lent.
    EXPECT_TRUE(reused->GetDiscardableSurfaces());
    EXPECT_EQ(reused->GetWrapMode(), 1);
}

TEST_F(RenderBufferManagerTest, RefusedRequestsReturnNull)
{
    // Three samples are refused, while two are accepted in the key test above.
    EXPECT_EQ(Get(256, 256, 0, 0, 1, 3), nullptr);
    // A cube map needs square faces, and the next line shows that the side must also be a power of
    // two: 96 is refused, 64 is granted below.
    EXPECT_EQ(Get(128, 64, 0, kRBCubemap), nullptr);
    EXPECT_EQ(Get(96, 96, 0, kRBCubemap), nullptr);
    // Viewport-relative sizes need a camera rendering.
    EXPECT_EQ(Get(-2, -2), nullptr);
    EXPECT_EQ(Get(0, 256), nullptr);
    // Refused requests do not use up a number.
    EXPECT_EQ(m_Pool.GetTempBufferCounter(), 0);
    RenderTexture* cube = Get(64, 64, 0, kRBCubemap);
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(cube->GetDimension(), kTexDimCUBE);
}

TEST_F(RenderBufferManagerTest, WaitingTexturesLiveFifteenCollectionsAndDieOnTheSixteenth)
{
    RenderTexture* rt = Get();
    // The ID is kept because the pointer must not be used once the pool has destroyed the texture.
    const int id = rt->GetInstanceID();
    m_Pool.ReleaseTempBuffer(rt);
    for (int frame = 0; frame < 15; ++frame)
        m_Pool.GarbageCollect(15);
    ASSERT_NE(Object::IDToPointer(id), nullptr);
    EXPECT_EQ(m_Pool.GetFreeCount(), 1);
    // The limit has to be exceeded, not just reached: the fifteenth collection still spares the
    // texture, this one does not. With a limit of 0 the first collection is enough, which other
    // tests use to empty the pool at once.
    m_Pool.GarbageCollect(15);
    EXPECT_EQ(Object::IDToPointer(id), nullptr);
    EXPECT_EQ(m_Pool.GetFreeCount(), 0);

    RenderTexture* lent = Get();
    RenderTexture* given = Get();
    const int givenID = given->GetInstanceID();
    m_Pool.ReleaseTempBuffer(given);
    m_Pool.GarbageCollect(0);
    EXPECT_EQ(Object::IDToPointer(givenID), nullptr);
    // A lent texture is never collected.
    for (int frame = 0; frame < 20; ++frame)
        m_Pool.GarbageCollect(15);
    EXPECT_EQ(Object::IDToPointer(lent->GetInstanceID()), lent);
}

TEST_F(RenderBufferManagerTest, GivingBackTwiceIsAnErrorAndLeavesOneEntry)
{
    ExpectLogged provoked1(LogType_Error, "Attempting to release RenderTexture that were not gotten as a temp buffer");
    RenderTexture* rt = Get();
    m_Pool.ReleaseTempBuffer(rt);
    // Captures from here on, so the first, proper release is shown to be outside the error.
    TestLogCapture log;
    m_Pool.ReleaseTempBuffer(rt);
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"Attempting to release RenderTexture that were not gotten as a temp buffer"});
    EXPECT_EQ(log.Entries()[0].instanceID, rt->GetInstanceID());
    // A second entry would let the pool lend one texture to two borrowers at once.
    EXPECT_EQ(m_Pool.GetFreeCount(), 1);
    m_Pool.ReleaseTempBuffer(nullptr);
    EXPECT_EQ(m_Pool.GetFreeCount(), 1);
}

TEST_F(RenderBufferManagerTest, ATextureDestroyedElsewhereIsSkippedUntilItAgesOut)
{
    RenderTexture* rt = Get();
    m_Pool.ReleaseTempBuffer(rt);
    DestroySingleObject(rt);
    // The dead entry has the same key, so this request comes across it and must pass over it to a
    // live texture.
    RenderTexture* fresh = Get();
    EXPECT_NE(fresh, nullptr);
    // Passing over does not remove the entry; it is still counted until a collection ages it out.
    EXPECT_EQ(m_Pool.GetFreeCount(), 1);
    m_Pool.GarbageCollect(0);
    EXPECT_EQ(m_Pool.GetFreeCount(), 0);
}

// A borrower may destroy a lent texture instead of giving it back: the pool forgets it at
// its next collection, and the textures still lent are given back as usual.
TEST_F(RenderBufferManagerTest, ALentTextureDestroyedElsewhereIsForgottenAtTheNextCollection)
{
    RenderTexture* first = Get();
    RenderTexture* destroyed = Get();
    RenderTexture* last = Get();
    DestroySingleObject(destroyed);
    m_Pool.GarbageCollect(15);
    // Three were lent; the collection dropped the destroyed one without any release.
    EXPECT_EQ(m_Pool.GetTakenCount(), 2);
    m_Pool.ReleaseTempBuffer(first);
    m_Pool.ReleaseTempBuffer(last);
    EXPECT_EQ(m_Pool.GetTakenCount(), 0);
    EXPECT_EQ(m_Pool.GetFreeCount(), 2);
}

// Given back by its ID after it was destroyed while lent: no longer lent, nothing waits, and
// the pool's later work finds nothing of it.
TEST_F(RenderBufferManagerTest, ATextureDestroyedWhileLentIsGivenBackByItsID)
{
    RenderTexture* rt = Get();
    const int id = rt->GetInstanceID();
    DestroySingleObject(rt);
    TestLogCapture log;
    m_Pool.ReleaseTempBuffer(id);
    // Unlike a second release, this is no error: the ID is still on the list of lent textures.
    EXPECT_TRUE(log.Messages().empty());
    EXPECT_EQ(m_Pool.GetTakenCount(), 0);
    EXPECT_EQ(m_Pool.GetFreeCount(), 0);
    m_Pool.GarbageCollect(0);
    EXPECT_NE(Get(), nullptr);
    // A live one given back by its ID waits as by its pointer.
    RenderTexture* live = Get();
    m_Pool.ReleaseTempBuffer(live->GetInstanceID());
    EXPECT_EQ(m_Pool.GetFreeCount(), 1);
    // The one still lent is the texture requested just before the live one.
    EXPECT_EQ(m_Pool.GetTakenCount(), 1);
}

TEST_F(RenderBufferManagerTest, SRGBRequestsReuseWaitingTexturesInEitherColourSpace)
{
    // Without player settings the project renders in gamma space.
    ASSERT_NE(GetActiveColorSpace(), 1);
    RenderTexture* rt = Get(64, 64, 0, 0, kRTReadWriteSRGB);
    // In gamma space a request for sRGB yields a texture without it. If the lookup compared the
    // request as asked with this flag, it would never match, and each request would make another
    // texture.
    EXPECT_FALSE(rt->GetSRGBReadWrite());
    m_Pool.ReleaseTempBuffer(rt);
    EXPECT_EQ(Get(64, 64, 0, 0, kRTReadWriteSRGB), rt);
}

TEST_F(RenderBufferManagerTest, CleanupDestroysLentAndWaitingTextures)
{
    RenderTexture* lent = Get();
    RenderTexture* waiting = Get();
    const int lentID = lent->GetInstanceID(), waitingID = waiting->GetInstanceID();
    // Gives the lent texture real surfaces, so that the cleanup has to release them on the device
    // too.
    ASSERT_TRUE(lent->Create());
    m_Pool.ReleaseTempBuffer(waiting);
    m_Pool.Cleanup();
    EXPECT_EQ(Object::IDToPointer(lentID), nullptr);
    EXPECT_EQ(Object::IDToPointer(waitingID), nullptr);
    EXPECT_EQ(m_Pool.GetTakenCount(), 0);
    EXPECT_EQ(m_Pool.GetFreeCount(), 0);
}

// An image effect leaves a pooled texture's depth bound under the active target; when the
// pool destroys that texture, the active target stays as the game left it.
TEST_F(RenderBufferManagerTest, DestroyingATextureWhoseDepthIsBoundKeepsTheActiveTargetsMipFaceAndViewport)
{
    RenderTexture& cube = NewRenderTexture(64, 64);
    cube.SetDimension(kTexDimCUBE);
    cube.SetMipMap(true);
    ASSERT_TRUE(cube.Create());
    RenderTexture* borrowed = Get(64, 64);
    ASSERT_TRUE(borrowed->Create());
    const RenderSurfaceHandle cubeColor = cube.GetColorSurfaceHandle();
    // The colour comes from the cube map and the depth from the borrowed texture, at mip level 2
    // and face 3.
    ASSERT_TRUE(RenderTexture::SetActive(1, &cubeColor, borrowed->GetDepthSurfaceHandle(), &cube, 2, 3, 0));
    // Mip 2 of a 64 texture is 16 by 16. This rectangle lies inside it without filling it, so a
    // viewport reset to the full mip would be noticed.
    const RectT<int> viewport(4, 2, 8, 6);
    m_Device->SetViewport(viewport);
    m_Pool.ReleaseTempBuffer(borrowed);
    m_Pool.GarbageCollect(0);
    ASSERT_EQ(m_Pool.GetFreeCount(), 0);
    EXPECT_EQ(RenderTexture::GetActive(), &cube);
    EXPECT_EQ(m_Device->m_Setup.color[0].object, cube.GetColorSurfaceHandle().object);
    // The cube's own depth takes the place of the destroyed one, while the rest of the setup
    // stays.
    EXPECT_EQ(m_Device->m_Setup.depth.object, cube.GetDepthSurfaceHandle().object);
    EXPECT_EQ(m_Device->m_Setup.mipLevel, 2);
    EXPECT_EQ(m_Device->m_Setup.cubemapFace, 3);
    EXPECT_EQ(m_Device->GetActiveCubemapFace(), 3);
    EXPECT_EQ(m_Device->GetViewport(), viewport);
    RenderTexture::SetActive(nullptr);
}

TEST_F(RenderBufferManagerTest, DestroyingATextureBoundUnderAnActiveTextureNoLongerCreatedBindsTheBackBuffer)
{
    RenderTexture& gone = NewRenderTexture(64, 64);
    RenderTexture* borrowed = Get(64, 64);
    ASSERT_TRUE(borrowed->Create());
    const RenderSurfaceHandle color = borrowed->GetColorSurfaceHandle();
    // The active texture is the one never created, yet both bound surfaces belong to the borrowed
    // one. When that is destroyed, the active texture has no surface to bind instead.
    ASSERT_TRUE(RenderTexture::SetActive(1, &color, borrowed->GetDepthSurfaceHandle(), &gone, 0, -1, 0));
    ASSERT_FALSE(gone.IsCreated());
    m_Pool.ReleaseTempBuffer(borrowed);
    m_Pool.GarbageCollect(0);
    ASSERT_EQ(m_Pool.GetFreeCount(), 0);
    EXPECT_FALSE(gone.IsCreated()) << "the rebinding made the texture again";
    EXPECT_EQ(m_Device->m_Setup.color[0].object, &m_Device->backColor);
    EXPECT_EQ(m_Device->m_Setup.depth.object, &m_Device->backDepth);
    EXPECT_EQ(RenderTexture::GetActive(), nullptr);
}
