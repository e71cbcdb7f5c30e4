#pragma once

// Lens flares: the flare asset (an atlas and the elements placed along the line from
// the light through the screen centre), the global flare manager that fades each flare
// per camera by raycasts and draws them, and the two components that feed it.

#include <map>
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Utilities/dynamic_array.h"

class Camera;
class ChannelAssigns;
class Texture;
namespace Orlim { class Material; }

struct FlareElement
{
    uint32_t m_ImageIndex = 0;
    float m_Position = 0.0f;
    float m_Size = 0.5f;
    ColorRGBAf m_Color = ColorRGBAf(1, 1, 1, 0);
    bool m_UseLightColor = true;
    bool m_Rotate = false;
    bool m_Zoom = true;
    bool m_Fade = true;

    static const char* GetTypeString() { return "FlareElement"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

class Flare : public NamedObject
{
    ORLIM_DECLARE_OBJECT_CLASS(Flare, NamedObject, 121)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    Flare(MemLabelId label, ObjectCreationMode mode);
    ~Flare() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    void Reset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    // Draws one quad per element for a flare at a camera-space position; the caller has
    // set an identity view matrix and the pass.
    void Render(const Vector3f& position, float brightness, const ColorRGBAf& color, const ChannelAssigns& channels);

    Texture* GetTexture() const;
    void SetTexture(Texture* texture) { m_FlareTexture = texture; m_HalfTexelSize = Vector2f(-1, -1); }
    int GetTextureLayout() const { return m_TextureLayout; }
    void SetTextureLayout(int layout) { m_TextureLayout = layout; }
    dynamic_array<FlareElement>& GetElements() { return m_Elements; }
    void SetUseFog(bool useFog) { m_UseFog = useFog; }

    // The atlas rectangle of an image, in texture space before the vertical flip.
    void GetImageRect(uint32_t image, float& umin, float& vmin, float& umax, float& vmax) const;

private:
    PPtr<Texture> m_FlareTexture;
    int m_TextureLayout;
    dynamic_array<FlareElement> m_Elements;
    bool m_UseFog;
    Vector2f m_HalfTexelSize;
};

class FlareManager
{
public:
    struct FlareEntry
    {
        ColorRGBAf color = ColorRGBAf(0, 0, 0, 0);
        Vector3f position = Vector3f(0, 0, 0);
        int flare = 0;
        uint32_t ignoreLayers = 0;
        float brightness = 0.0f;
        float fadeSpeed = 0.0f;
        bool directional = false;
        bool used = false;
    };

    FlareManager();
    ~FlareManager();

    int AddFlare();
    void UpdateFlare(int handle, Flare* flare, const Vector3f& position, bool directional, float brightness, const ColorRGBAf& color,
                     float fadeSpeed, unsigned layers, unsigned ignoreLayers);
    void DeleteFlare(int handle);
    void AddCamera(Camera& camera);
    void RemoveCamera(Camera& camera);
    // The current camera's fades; RenderFlares updates and draws for it.
    void Update();
    void RenderFlares();

    const dynamic_array<FlareEntry>& GetEntries() const { return m_Flares; }
    // The camera's fade of a flare, or -1 when the camera keeps none.
    float GetFade(const Camera& camera, int handle) const;
    PPtr<Orlim::Material> GetMaterial() const { return m_Material; }

private:
    typedef std::map<const Camera*, dynamic_array<float> > CameraFades;
    CameraFades m_CameraFades;
    dynamic_array<FlareEntry> m_Flares;
    PPtr<Orlim::Material> m_Material;
};

FlareManager& GetFlareManager();
// The manager and its material, made once per process; the camera class's clean-up frees them.
void CleanupFlareManager();

class LensFlare : public Behaviour
{
    ORLIM_DECLARE_OBJECT_CLASS(LensFlare, Behaviour, 123)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    LensFlare(MemLabelId label, ObjectCreationMode mode);
    ~LensFlare() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    void Reset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void AddToManager() override;
    void RemoveFromManager() override;
    void UpdateFlare();
    static void InitializeClass();

    void SetBrightness(float brightness);
    void SetFadeSpeed(float speed);
    void SetColor(const ColorRGBAf& color);
    void SetFlare(Flare* flare);
    float GetBrightness() const { return m_Brightness; }
    float GetFadeSpeed() const { return m_FadeSpeed; }
    const ColorRGBAf& GetColor() const { return m_Color; }
    PPtr<Flare> GetFlare() const { return m_Flare; }
    void SetIgnoreLayers(uint32_t layers) { m_IgnoreLayers = layers; UpdateIfRegistered(); }
    void SetDirectional(bool directional) { m_Directional = directional; UpdateIfRegistered(); }
    int GetHandle() const { return m_Handle; }

private:
    void UpdateIfRegistered();

    PPtr<Flare> m_Flare;
    ColorRGBAf m_Color;
    float m_Brightness;
    float m_FadeSpeed;
    uint32_t m_IgnoreLayers;
    bool m_Directional;
    int m_Handle;
};

class FlareLayer : public Behaviour
{
    ORLIM_DECLARE_OBJECT_CLASS(FlareLayer, Behaviour, 124)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    FlareLayer(MemLabelId label, ObjectCreationMode mode);
    ~FlareLayer() override;
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    void AddToManager() override;
    void RemoveFromManager() override;
};
