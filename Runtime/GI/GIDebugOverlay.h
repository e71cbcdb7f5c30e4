#pragma once

// A debug view for realtime GI in a running game: one lightmapped object of the scene is
// selected (by hand or cycling every 2 seconds), and after each camera the GI texture of
// its system is drawn framed near the window's corner with the object's UV layout over
// it and its bounds in the world. Main thread only.

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/Hash128.h"
#include "Runtime/Utilities/dynamic_array.h"

class AABB;
class GfxDevice;
class MeshRenderer;
class Object;
class Texture2D;
class ChannelAssigns;

extern const ColorRGBAf kUVColor;
extern const ColorRGBAf kBoxColor;
extern const ColorRGBAf kPixelPerfectBoxColor;

// Where DoRenderUVOverlay draws a w x h texture into a window: the image keeps the
// texture's aspect and fits the window less 10 pixels, times scale (scale <= 0: pixel
// for pixel), 5 pixels from the corner, framed 1 pixel wider on each side.
struct UVOverlayLayout
{
    RectT<int> image;
    RectT<int> frame;
    ColorRGBAf frameColour;
};
UVOverlayLayout ComputeUVOverlayLayout(int textureWidth, int textureHeight, const Rectf& window, float scale);

class OverlayManager
{
public:
    struct LightmapInstance
    {
        Object* object;
        Hash128 systemHash;
    };

    static void InitializeClass();
    static void CleanupClass();
    static bool IsAvailable();
    static OverlayManager* Get();

    void SetCycleMode(bool on);
    void Clear();
    void ResetTextures();
    void DoCycleSkipInstances(int n);
    void DoCycleSkipSystems(int n);
    Texture2D* UpdateCachedTexture();
    void RenderOverlays();
    void GetLightmapInstances(dynamic_array<LightmapInstance>& instances) const;

    int m_InstanceID = 0;
    int m_TextureType = 3;
    Hash128 m_SystemHash;
    Hash128 m_CachedTextureHash;
    Texture2D* m_CachedTexture = nullptr;
    int m_FilterMode = 0;
    bool m_CycleMode = false;
    bool m_PauseCycleMode = false;
    int m_CycleIndex = 0;
    float m_CycleInterval = 2.0f;
    double m_NextCycleTime = 0.0;
};

void SetStaticAndDynamicLightmapScaleAndOffset(const Vector4f& st);
const ChannelAssigns* ApplyTextureUVShader(Texture2D* texture, int textureType, const Vector4f& st);
const ChannelAssigns* ApplyColoredShader(const ColorRGBAf& colour);
const ChannelAssigns* ApplyUVsAsPositionsShader(const ColorRGBAf& colour, const Vector4f& st, int lightmapType);
void RenderBoundingBox(GfxDevice& device, const AABB& box, const ChannelAssigns* channels);
void DoRenderBoundingBox(const AABB& box);
void DoRenderUVOverlay(Texture2D* texture, int lightmapType, Object* object, int textureType, float scale);
void DoRenderMeshRendererUVOverlay(int lightmapType, MeshRenderer* renderer);
// The terrain as GetTerrainFromInstanceId finds it: its GI proxy square at its lightmap place.
void DoRenderTerrainUVOverlay(int lightmapType, Object* terrain);
// The debug materials, made on first use from their shaders; tests drop them.
void ReleaseGIDebugMaterials();
