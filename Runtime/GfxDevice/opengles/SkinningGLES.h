#pragma once

// Transform-feedback skinning of the GL ES 3 / GL core levels: poses in a form GL can
// take, and the generated vertex program of each skinning variant.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/GfxDeviceObjects.h"

class ApiGLES;
class Matrix4x4f;

namespace gles
{
enum SkinBoneMethod { kSkinBonesUniforms = 0, kSkinBonesUniformBuffer = 1, kSkinBonesTexture = 2 };
enum { kSkinChannelPosition = 1u << 0, kSkinChannelNormal = 1u << 1, kSkinChannelTangent = 1u << 7 };

// The bone count a pose is stored with: rounded up to a multiple of 8.
int RoundedSkinBoneCount(int boneCount);
// The variant key; every bit of the bone count is kept, so poses of 128 bones and more
// never share a program with smaller ones.
uint64_t SkinProgramKey(unsigned channelMask, int bonesPerVertex, int method, int roundedBoneCount);
std::string BuildSkinningVertexShader(int roundedBoneCount, int bonesPerVertex, unsigned channelMask, int method);
// The outputs transform feedback captures, interleaved, in this order.
std::vector<const char*> SkinningCapturedOutputs(unsigned channelMask);
extern const char* const kSkinningFragmentShader;
// Deletes every skinning program and the shared fragment shader and drops queued requests.
void CleanupTransformFeedbackShaders(ApiGLES& api);
// Skinning programs built so far.
size_t SkinProgramCount();
}

// Where a pose's bones live for the skinning program: a uniform array, a uniform
// buffer or a float texture, chosen by the driver's limits.
class SkinBoneStorageGLES
{
public:
    explicit SkinBoneStorageGLES(int method) : m_Method(method) {}
    virtual ~SkinBoneStorageGLES() {}
    virtual float* MapBoneBuffer(int floatCount) = 0;
    virtual void UnmapBoneBuffer() = 0;
    // The uniform location (uniform array, texture) or block index (uniform buffer).
    virtual void BindForRendering(int locationOrIndex) = 0;
    virtual void DoneRendering() = 0;
    virtual bool IsBoneCountSupported(int boneCount) const = 0;
    // The bones as the storage keeps them in memory; empty when only GL holds them.
    virtual const std::vector<float>& GetMemoryCopy() const;
    int GetMethod() const { return m_Method; }

private:
    int m_Method;
};

namespace gles
{
// The storage the driver's limits give a rounded bone count.
SkinBoneStorageGLES* CreateSkinBoneStorage(int roundedBoneCount);
}

// A pose as bones of three rows of four floats (the implied fourth row is 0, 0, 0, 1).
class TransformFeedbackSkinPoseBuffer : public GPUSkinPoseBuffer
{
public:
    ~TransformFeedbackSkinPoseBuffer() override;
    void Update(const Matrix4x4f* matrices, int boneCount);
    int GetBoneCount() const { return m_BoneCount; }
    int GetMethod() const;
    SkinBoneStorageGLES* GetStorage() const { return m_Storage; }
    const std::vector<float>& GetBones() const;

private:
    int m_BoneCount = 0;
    SkinBoneStorageGLES* m_Storage = nullptr;
};
