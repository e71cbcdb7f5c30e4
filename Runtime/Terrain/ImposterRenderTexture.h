#pragma once

// The imposter texture of a terrain's mesh trees: every tree prototype drawn once, side
// by side, from the direction the main camera looks, by a hidden orthographic camera of
// its own. It is drawn again only when the main camera's pitch or yaw has turned by
// 0.1 degree or more.

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Terrain/TreeDatabase.h"
#include "Runtime/Utilities/dynamic_array.h"

class Camera;
class RenderTexture;

class ImposterRenderTexture
{
public:
    explicit ImposterRenderTexture(const TreeDatabase& database);
    ~ImposterRenderTexture();
    ImposterRenderTexture(const ImposterRenderTexture&) = delete;
    ImposterRenderTexture& operator=(const ImposterRenderTexture&) = delete;

    // True when the camera's target was switched: the caller binds the texture again.
    bool UpdateImposters(const Camera& mainCamera);
    void UpdateImposter(const Rectf& area, const TreeDatabase::Prototype& prototype);
    void GetBillboardParams(float& p1, float& p2) const;
    bool SetUseMipmap(bool useMipmap);

    bool IsEnabled() const { return m_Enabled; }
    // The texture of the slot that is in use.
    RenderTexture* GetTexture() const { return m_UseMipmap ? m_MipmapTexture : m_PlainTexture; }
    const dynamic_array<Rectf>& GetAreas() const { return m_Areas; }
    const Matrix4x4f& GetCameraToWorld() const { return m_CameraToWorld; }
    Camera* GetCamera() const { return m_Camera; }
    int GetStableFrames() const { return m_StableFrames; }
    float GetCameraPitch() const { return m_CameraPitch; }
    float GetCameraYaw() const { return m_CameraYaw; }

    // The billboard parameters for a camera pitch in radians.
    static void BillboardParamsForPitch(float pitch, float& p1, float& p2);
    // The texture width for the prototypes' aspect ratios.
    static int CalculateTextureWidth(const dynamic_array<TreeDatabase::Prototype>& prototypes, int textureHeight, int maxWidth);

private:
    const TreeDatabase* m_Database;
    dynamic_array<Rectf> m_Areas;
    Camera* m_Camera;
    RenderTexture* m_PlainTexture;
    RenderTexture* m_MipmapTexture;
    bool m_Enabled;
    float m_CameraPitch;
    float m_CameraYaw;
    bool m_UseMipmap;
    int m_StableFrames;
    int m_TextureHeight;
    int m_MaxTextureWidth;
    Matrix4x4f m_CameraToWorld;
};
