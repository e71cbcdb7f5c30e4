#pragma once

// Draws one sprite on its game object, tinted by a colour: alone through the device's
// dynamic vertex buffer, or many at once through the device's dynamic batching, reading
// the sprites' arrays in place.

#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Math/Color.h"

struct BatchInstanceData;
class Sprite;
class SpriteRenderData;
class Texture2D;
struct SpriteVertex;

class SpriteRenderer : public Renderer
{
    ORLIM_DECLARE_OBJECT_CLASS(SpriteRenderer, Renderer, 212)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    // A batch never holds more indices than this.
    static const unsigned kMaxBatchIndices = 2048;

    SpriteRenderer(MemLabelId label, ObjectCreationMode mode);
    ~SpriteRenderer() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    static void InitializeClass();
    static void CleanupClass();
    // Loads the built-in default material; run once engine graphics are up.
    static void LoadDefaultSpriteMaterial();
    static Material* GetDefaultSpriteMaterial();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void SmartReset() override;
    void UpdateTransformInfo() override;
    void UpdateLocalAABB() override;

    void Render(int subsetIndex, const ChannelAssigns& channels) override;
    bool AllowsBatching() const override { return true; }
    void RenderMultiple(const RenderMultipleMeshData& data, const ChannelAssigns& channels) override;
    static void RenderBatch(const BatchInstanceData* first, size_t count, unsigned indexTotal, unsigned vertexTotal, const ChannelAssigns& channels);

    void SetSprite(PPtr<Sprite> sprite);
    PPtr<Sprite> GetSprite() const { return m_Sprite; }
    const ColorRGBAf& GetColor() const { return m_Color; }
    void SetColor(const ColorRGBAf& color) { m_Color = color; }

    void SetupMaterialProperties();
    // The sprite texture's two properties for an explicit texture, without the hash.
    static void SetupMaterialPropertyBlock(MaterialPropertyBlock& block, const Texture2D* texture);
    static SpriteRenderData* GetSpriteRenderDataInContext(PPtr<Sprite> sprite);

    // False, with both counts 0, when there is no loadable sprite or its mesh is empty.
    bool GetGeometrySize(unsigned& indexCount, unsigned& vertexCount);
    bool GetGeometry(const SpriteVertex*& vertices, const uint16_t*& indices);

private:
    PPtr<Sprite> m_Sprite;
    ColorRGBAf m_Color;
};
