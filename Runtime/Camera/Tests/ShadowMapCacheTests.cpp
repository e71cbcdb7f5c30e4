// A camera's shadow maps of one frame, per light: the first store wins, clearing gives the
// maps back to the temporary pool, and a light made anew is a stranger to the cache.
#include <gtest/gtest.h>
#include "Runtime/Camera/ShadowMapCache.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Testing/LightTestScene.h"

// Runs a cache through its whole life on a null device: look up, store, clear, destroy. Entries
// are keyed by a light's instance id, and an entry without a map still counts as found. The pool's
// count of taken buffers shows whether the cache still holds a map. Device and pool have to be set
// up before the first buffer is taken.
TEST(ShadowMapCacheTest, TheFirstStoreWinsAndClearingGivesEveryMapBackToThePool)
{
    GfxDeviceNull device;
    SetGfxDevice(&device);
    InitRenderBufferManager();
    RenderBufferManager& pool = GetRenderBufferManager();
    LightTestScene scene;
    Light& sun = scene.AddLight(kLightDirectional, Vector3f(0, 0, 0));
    Light& lamp = scene.AddLight(kLightPoint, Vector3f(0, 0, 5));

    ShadowMapCache* cache = CreateShadowMapCache();
    EXPECT_EQ(FindShadowMapInCache(cache, sun.GetInstanceID()), nullptr);
    ShadowCachingData first;
    first.shadowMap = pool.GetTempBuffer(64, 64, 1, 1, 0);
    ASSERT_NE(first.shadowMap, nullptr);
    first.splitDistances[1] = 7;
    StoreShadowMapInCache(cache, first, sun.GetInstanceID());
    // No map is taken for this entry, so had it replaced the first, both the map and the 7 would
    // differ.
    ShadowCachingData second;
    second.splitDistances[1] = 9;
    StoreShadowMapInCache(cache, second, sun.GetInstanceID());
    ASSERT_NE(FindShadowMapInCache(cache, sun.GetInstanceID()), nullptr);
    EXPECT_EQ(FindShadowMapInCache(cache, sun.GetInstanceID())->shadowMap, first.shadowMap);
    EXPECT_EQ(FindShadowMapInCache(cache, sun.GetInstanceID())->splitDistances[1], 7) << "a second store changes nothing";
    StoreShadowMapInCache(cache, ShadowCachingData(), lamp.GetInstanceID()); // no map
    StoreShadowMapInCache(cache, ShadowCachingData(), 0);
    EXPECT_NE(FindShadowMapInCache(cache, 0), nullptr) << "no light is a key of its own";

    // Three entries are stored by now, but just the sun's holds a pool buffer.
    EXPECT_EQ(pool.GetTakenCount(), 1);
    ClearShadowMapCache(cache);
    EXPECT_EQ(pool.GetTakenCount(), 0) << "the map went back to the pool; the empty entries released nothing";
    EXPECT_EQ(FindShadowMapInCache(cache, sun.GetInstanceID()), nullptr);
    EXPECT_EQ(FindShadowMapInCache(cache, lamp.GetInstanceID()), nullptr);

    // A light destroyed and made again has another instance id.
    StoreShadowMapInCache(cache, ShadowCachingData(), sun.GetInstanceID());
    // sun and lamp refer to destroyed lights from here on, while the cache keeps the entry stored
    // under the old id.
    scene.Clear();
    Light& again = scene.AddLight(kLightDirectional, Vector3f(0, 0, 0));
    EXPECT_EQ(FindShadowMapInCache(cache, again.GetInstanceID()), nullptr);
    DestroyShadowMapCache(cache);
    DestroyShadowMapCache(nullptr);
    ClearShadowMapCache(nullptr);
    EXPECT_EQ(FindShadowMapInCache(nullptr, again.GetInstanceID()), nullptr);

    // The pool is torn down while its device is still set. The device is a local, so the global
    // pointer is cleared before it goes out of scope.
    scene.Clear();
    CleanupRenderBufferManager();
    SetGfxDevice(nullptr);
}
