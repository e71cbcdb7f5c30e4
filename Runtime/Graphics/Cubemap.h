#pragma once

// A cube texture: six square faces of one size and format, kept as the six images of a
// 2D texture's storage (+X, -X, +Y, -Y, +Z, -Z) and uploaded as a cube. Offers per-face
// mip rebuilding, seam smoothing, a convolution into a blurred or glossy mip chain, and
// the list of source textures stored with the asset.

#include <vector>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/CubemapProcessor.h"
#include "Runtime/Graphics/Texture2D.h"

class Cubemap : public Texture2D
{
    ORLIM_DECLARE_OBJECT_CLASS(Cubemap, Texture2D, 89)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    enum { kFaceCount = 6 };

    Cubemap(MemLabelId label, ObjectCreationMode mode);
    ~Cubemap() override;

    TextureDimension GetDimension() const override { return kTexDimCUBE; }
    void UploadTexture(bool forceFullUpload) override;
    // Faces must be square powers of two; always six images, whatever count is asked.
    bool InitTexture(int width, int height, TextureFormat format, int flags, int imageCount = 1, intptr_t nativeTex = 0) override;
    void RebuildMipMap() override;

    // Smooths the seams between faces on every level, pulling width texels from each edge.
    void FixupEdges(int width);
    // Filters level 0 into a Gaussian mip chain: glossy cone angles grow as power over
    // the first cone-count levels; the last fix-up level count levels are warped at their seams.
    void Convolve(bool glossy, int fixupWidth, int fixupLevelCount, int coneCount, float power, float scale,
                  CubemapProgressFunc* progress, void* progressData);

    void SetSourceTexture(int face, PPtr<Texture2D> texture);
    PPtr<Texture2D> GetSourceTexture(int face) const;
    int GetSourceTextureCount() const { return int(m_SourceTextures.size()); }

    template<class TransferFunction> void Transfer(TransferFunction& transfer);

private:
    // Stored faces of another shape (a damaged file) are named once per call and left alone.
    bool HasSquareFaces() const;
    // Decodes a face level into four linear floats a texel; false when no writable image exists.
    bool DecodeFace(int face, int level, CImageSurface& surface);
    bool EncodeFace(int face, int level, const CImageSurface& surface);

    std::vector<PPtr<Texture2D> > m_SourceTextures;
};
