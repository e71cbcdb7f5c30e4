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

// A pose as bones of three rows of four floats (the implied fourth row is 0, 0, 0, 1).
class TransformFeedbackSkinPoseBuffer : public GPUSkinPoseBuffer
{
public:
    void Update(const Matrix4x4f* matrices, int boneCount);
    int GetBoneCount() const { return m_BoneCount; }
    int GetMethod() const { return m_Method; }
    const std::vector<float>& GetBones() const { return m_Bones; }

private:
    int m_BoneCount = 0;
    int m_Method = gles::kSkinBonesUniforms;
    std::vector<float> m_Bones;
};
