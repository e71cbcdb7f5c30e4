/*
 * Represents a cube map as a bare array of six CImageSurface faces, passed by pointer without a
 * count. A PrecomputeContext holds the tables that the filter functions read through a const
 * reference, so it has to be filled before they run. FilterCubeSurfaces handles one set of faces
 * and FilterCubeMapMipChain a whole chain. Below them, a face's rows are described by
 * CubemapConvolutionData entries that point to one shared CubemapConvolutionParams.
 */
#pragma once

// The numeric core of cube-map seam smoothing and convolution: six float faces in
// memory, their geometry, the seam fix-up, the angular filter of a mip chain (rows of
// a face as parallel jobs) and a spherical-harmonics diffuse filter. Independent of
// textures and of the device.

#include <cstddef>
#include <cstdint>
#include "Runtime/Misc/AllocatorLabels.h"

// One face: width x height texels of channel floats, row after row.
class CImageSurface
{
public:
    CImageSurface() {}
    ~CImageSurface() { Clear(); }
    void Init(int width, int height, int channels);
    void Clear();
    // Does no range check, so u and v must lie inside the face and Init must have run. With width
    // 4 and 3 channels, texel (1, 2) starts at float (1 + 2 * 4) * 3 = 27. The size_t casts keep
    // the product from overflowing int on large faces.
    float* GetSurfaceTexelPtr(int u, int v) const { return m_ImgData + (size_t(u) + size_t(v) * size_t(m_Width)) * size_t(m_NumChannels); }

    int m_Width = 0;
    int m_Height = 0;
    int m_NumChannels = 0;
    float* m_ImgData = nullptr;

private:
    // Copying is ruled out because two surfaces would hold the same m_ImgData and both destructors
    // would call Clear on it.
    CImageSurface(const CImageSurface&) = delete;
    CImageSurface& operator=(const CImageSurface&) = delete;
};

// An integer box with inclusive-looking corners per axis; the constructor goes through Clear, so a
// new box never holds indeterminate coordinates.
struct CBBoxInt32
{
    int32_t m_minCoord[3];
    int32_t m_maxCoord[3];

    CBBoxInt32() { Clear(); }
    void Clear();
    void Augment(int32_t x, int32_t y, int32_t z);
    void ClampMin(int32_t x, int32_t y, int32_t z);
    void ClampMax(int32_t x, int32_t y, int32_t z);
    bool Empty() const;
};

// Options and functions carry these values as plain int, so the compiler does not notice a fix-up
// type passed where a filter type belongs.
enum CubemapFilterType
{
    kCubemapFilterDisc = 0,
    kCubemapFilterCone = 1,
    kCubemapFilterCosine = 2,
    kCubemapFilterGaussian = 3,
    kCubemapFilterCosinePower = 4,
};

enum CubemapFixupType
{
    kCubemapFixupNone = 0,
    kCubemapFixupPullLinear = 1,
    kCubemapFixupPullHermite = 2,
    kCubemapFixupAverageLinear = 3,
    kCubemapFixupAverageHermite = 4,
    kCubemapFixupBent = 5,
    kCubemapFixupWarp = 6,
    kCubemapFixupStretch = 7,
};

// The first value sizes coneAngles. An array handed to SplitFaceIntoRowJobs needs room for
// kCubemapMaxJobsPerFace entries.
enum { kCubemapMaxMipLevels = 16, kCubemapAngleLUTSize = 4096, kCubemapMaxJobsPerFace = 64 };

typedef void CubemapProgressFunc(float progress, void* userData);

// Cannot be copied, since its CImageSurface members cannot; the raw table pointer is therefore
// never duplicated by a copy.
struct PrecomputeContext
{
    CImageSurface normalizer[6];
    float* angleWeightLUT = nullptr;
    int angleWeightLUTSize = 0;

    explicit PrecomputeContext(int lutSize);
    ~PrecomputeContext();
};

struct CubemapgenOptions
{
    int filterType = kCubemapFilterGaussian;
    // One angle per mip level, all zero until set; a level index of 16 or more would run past the
    // end.
    float coneAngles[kCubemapMaxMipLevels] = {};
    int lightingModel = 0;
    int fixupType = kCubemapFixupNone;
    int fixupWidth = 0;
    int fixupStartLevel = 0;
    int kernelLimit = 0;
    float kernelScale = 1.0f;
    bool useSolidAngleWeighting = true;
    CubemapProgressFunc* progressCallback = nullptr;
    void* progressData = nullptr;
};

struct ProgressContext
{
    CubemapProgressFunc* callback = nullptr;
    void* data = nullptr;
    float start = 0.0f;
    float end = 1.0f;
};

// What the jobs of one face share.
struct CubemapConvolutionParams
{
    // The pointers are borrowed: surfaces and context must stay alive until the last job using
    // them has finished.
    CImageSurface* source = nullptr;
    CImageSurface* destination = nullptr;
    int kernelRadius = 1;
    float cosThreshold = 0.0f;
    int filterType = 0;
    bool useSolidAngleWeighting = true;
    float cosinePower = 1.0f;
    int lightingModel = 0;
    int fixupType = 0;
    const PrecomputeContext* context = nullptr;
};

// One job's share of a face. The params pointer is not owned either, and the jobs of a face can
// all point to the same block.
struct CubemapConvolutionData
{
    int face = 0;
    int firstRow = 0;
    int endRow = 0;
    const CubemapConvolutionParams* params = nullptr;
};

void TexelCoordToVect(int face, float u, float v, int size, float* outDirection, int fixupType);
// The results are whole texels while TexelCoordToVect accepts fractional coordinates, so a round
// trip loses the position within a texel.
void VectToTexelCoord(const float* direction, int size, int& outFace, int& outU, int& outV);
float* GetCubeMapTexelPtr(const float* direction, CImageSurface* surfaces);
float TexelCoordSolidAngle(int face, float u, float v, int size);
void slerp(float* out, const float* a, const float* b, float t);

void BuildNormalizerSolidAngleCubemap(int size, CImageSurface* surfaces, int fixupType);
void BuildAngleWeightLUT(float* table, int count, int filterType, float angleDegrees);
// Takes the context writable, unlike the filter functions, so it must not run while jobs still
// read the same context.
void PrecomputeFilterLookupTables(PrecomputeContext& context, int filterType, int sourceSize, float coneAngle, int fixupType);

void ClearFilterExtents(CBBoxInt32* extents);
void DetermineFilterExtents(const float* centre, int sourceSize, int kernelRadius, CBBoxInt32* extents);
void ProcessFilterExtents(const float* centre, float cosThreshold, const CBBoxInt32* extents, const CImageSurface* normalizer,
                          CImageSurface* source, float* outTexel, int filterType, bool useSolidAngleWeighting, float cosinePower,
                          int lightingModel, const PrecomputeContext& context);

// Splits a face of that many rows into at most 64 jobs, the first taking the rest of the
// division; returns the job count.
int SplitFaceIntoRowJobs(int face, int rows, const CubemapConvolutionParams* params, CubemapConvolutionData* jobs);
void FilterRows(CImageSurface* source, CImageSurface& destination, int face, int firstRow, int endRow, int kernelRadius, int filterType,
                float cosThreshold, bool useSolidAngleWeighting, float cosinePower, int lightingModel, int fixupType,
                const PrecomputeContext& context);
// The untyped pointer fits a generic job callback, which means the compiler cannot check what kind
// of array is passed.
void CubemapConvolutionJob(void* jobs, unsigned index);
void FilterCubeSurfaces(CImageSurface* source, CImageSurface* destination, float coneAngle, int filterType, bool useSolidAngleWeighting,
                        float cosinePower, int lightingModel, int fixupType, int kernelLimit, float kernelScale,
                        const PrecomputeContext& context, const ProgressContext& progress);
// chain[level] is six faces; level 0 receives the source unchanged.
void FilterCubeMapMipChain(CImageSurface* source, CImageSurface (*chain)[6], int levelCount, const CubemapgenOptions& options);
void FixupCubeEdges(CImageSurface* surfaces, int fixupType, int width);

void EvalSHBasis(const float* direction, double* outBasis);
// The context is not const here, in contrast to FilterCubeSurfaces, so do not share it with
// filtering that runs at the same time.
void SHFilterCubeMap(CImageSurface* source, CImageSurface* destination, bool useSolidAngleWeighting, int fixupType, PrecomputeContext& context);
