/*
 * Keeps the settings for drawing legacy particles together with the texture frames derived from
 * them. The particles themselves are not held here; the emitter is looked up whenever they are
 * needed. Changing a tile count rebuilds the frames at once, while the other settings are read
 * afresh by each Render. Files hold the settings but not the frames, which are rebuilt after
 * loading.
 */
#pragma once

// Draws the legacy emitter's particles as quads computed in the camera's view space,
// optionally stretched along their velocity and textured from a grid of frames.

#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Utilities/dynamic_array.h"

class ParticleEmitter;

// Files store the mode as a plain number, so an existing mode has to keep its value.
enum LegacyParticleRenderMode
{
    kLegacyBillboard = 0,
    kLegacyForwardStretch = 1,
    kLegacySortedBillboard = 2,
    kLegacyStretched = 3,
    kLegacyHorizontalBillboard = 4,
    kLegacyVerticalBillboard = 5,
};

struct UVAnimation
{
    int xTile = 1;
    int yTile = 1;
    // How often the frames are run through while the energy goes from full to zero. Fractions
    // count in whole frames: 8 frames at 0.3 cycles give floor(2.4) = 2.
    float cycles = 1.0f;

    static const char* GetTypeString() { return "UVAnimation"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(xTile, "x Tile", kDontAnimate);
        transfer.Transfer(yTile, "y Tile", kDontAnimate);
        transfer.Transfer(cycles, "cycles", kDontAnimate);
    }
};

// The vertex of the legacy particles: position, normal, colour, one texture coordinate.
struct LegacyParticleVertex
{
    // Three floats, three floats, four bytes and two floats make 36 bytes without padding. Render
    // fills the fields in this order, and the channel mask beside it names the same four.
    Vector3f position;
    Vector3f normal;
    ColorRGBA32 color;
    float uv[2];
};

class ParticleRenderer : public Renderer
{
    ORLIM_DECLARE_OBJECT_CLASS(ParticleRenderer, Renderer, 26)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    ParticleRenderer(MemLabelId label, ObjectCreationMode mode);
    ~ParticleRenderer() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void UpdateTransformInfo() override;
    void UpdateRenderer() override;
    void Render(int subsetIndex, const ChannelAssigns& channels) override;

    // The counterpart of UpdateRenderer, which passes false once the emitter is gone.
    void UpdateParticleRenderer() { UpdateManagerState(true); }
    void GenerateUVFrames();
    void SetUVFrames(const RectT<float>* frames, int count);
    int GetUVFrameCount() const { return int(m_UVFrames.size()); }
    // Unchecked: i has to be at least 0 and below GetUVFrameCount.
    const RectT<float>& GetUVFrame(int i) const { return m_UVFrames[size_t(i)]; }

    int GetRenderMode() const { return m_StretchParticles; }
    void SetRenderMode(int mode) { m_StretchParticles = mode; }
    float GetCameraVelocityScale() const { return m_CameraVelocityScale; }
    void SetCameraVelocityScale(float value) { m_CameraVelocityScale = value; }
    float GetLengthScale() const { return m_LengthScale; }
    void SetLengthScale(float value) { m_LengthScale = value; }
    float GetVelocityScale() const { return m_VelocityScale; }
    void SetVelocityScale(float value) { m_VelocityScale = value; }
    float GetMaxParticleSize() const { return m_MaxParticleSize; }
    void SetMaxParticleSize(float value) { m_MaxParticleSize = value; }
    int GetUVAnimationXTile() const { return m_UVAnimation.xTile; }
    void SetUVAnimationXTile(int value);
    int GetUVAnimationYTile() const { return m_UVAnimation.yTile; }
    void SetUVAnimationYTile(int value);
    float GetUVAnimationCycles() const { return m_UVAnimation.cycles; }
    // A negative number of cycles would lead Render to a negative frame index.
    void SetUVAnimationCycles(float value) { m_UVAnimation.cycles = value < 0.0f ? 0.0f : value; }

private:
    ParticleEmitter* GetEmitter() const;

    // Empty means that each particle shows the whole texture.
    dynamic_array<RectT<float> > m_UVFrames;
    UVAnimation m_UVAnimation;
    float m_CameraVelocityScale;
    // An int rather than the enum, so it can hold a number that names no mode.
    int m_StretchParticles;
    float m_LengthScale;
    float m_VelocityScale;
    float m_MaxParticleSize;
};

template<class TransferFunction>
void ParticleRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_CameraVelocityScale, "m_CameraVelocityScale");
    transfer.Transfer(m_StretchParticles, "m_StretchParticles", kDontAnimate);
    transfer.Transfer(m_LengthScale, "m_LengthScale", kDontAnimate);
    transfer.Transfer(m_VelocityScale, "m_VelocityScale");
    transfer.Transfer(m_MaxParticleSize, "m_MaxParticleSize");
    if constexpr (TransferFunction::IsSafeBinaryRead())
    {
        // Older files held only a frame count, read as the columns.
        if (transfer.IsOldVersion(1))
        {
            // A stored count of 8 becomes a strip of 8 columns. The early return skips the current
            // layout, so rows and cycles keep the values the object already has.
            transfer.Transfer(m_UVAnimation.xTile, "m_AnimatedTextureCount");
            return;
        }
    }
    transfer.Transfer(m_UVAnimation, "UV Animation");
}
