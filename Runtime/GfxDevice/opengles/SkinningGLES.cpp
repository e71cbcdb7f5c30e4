#include "Runtime/GfxDevice/opengles/SkinningGLES.h"

#include <algorithm>
#include <map>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/BuffersGLES.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/IncludesGLES.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Misc/AllocatorLabels.h"

namespace gles
{
const char* const kSkinningFragmentShader =
    "#version 300 es\n\nprecision lowp float;\nout vec4 outcol;\nvoid main(void) { outcol = vec4(1.0, 1.0, 1.0, 1.0); }\n";

int RoundedSkinBoneCount(int boneCount)
{
    return (std::max(boneCount, 0) + 7) / 8 * 8;
}

uint64_t SkinProgramKey(unsigned channelMask, int bonesPerVertex, int method, int roundedBoneCount)
{
    return static_cast<uint64_t>(channelMask & 0xFFFF) + (static_cast<uint64_t>(bonesPerVertex) << 16) + (static_cast<uint64_t>(method) << 19) +
           (static_cast<uint64_t>(static_cast<uint32_t>(roundedBoneCount)) << 25);
}

std::string BuildSkinningVertexShader(int roundedBoneCount, int bonesPerVertex, unsigned channelMask, int method)
{
    const bool normal = (channelMask & kSkinChannelNormal) != 0, tangent = (channelMask & kSkinChannelTangent) != 0;
    std::string s = "#version 300 es\n\nconst int max_bone_count = " + std::to_string(roundedBoneCount) +
                    ";\nconst highp float max_bone_count_inv = 1.0 / float(max_bone_count); \n"
                    "const highp float half_texel = 0.5 * max_bone_count_inv; \nlayout(location=0) in vec3 in_vertex;\n";
    if (normal)
        s += "layout(location=2) in vec3 in_normal;\n";
    if (tangent)
        s += "layout(location=3) in vec4 in_tangent;\n";
    if (bonesPerVertex == 2)
        s += "layout(location=4) in ivec2 in_boneIndices;\nlayout(location=5) in vec2  in_boneWeights;\n";
    else if (bonesPerVertex == 4)
        s += "layout(location=4) in ivec4 in_boneIndices;\nlayout(location=5) in vec4  in_boneWeights;\n";
    else
        s += "layout(location=4) in int in_boneIndices;\n";
    s += "out vec3 out_pos;\n";
    if (normal)
        s += "out vec3 out_normal;\n";
    if (tangent)
        s += "out vec4 out_tangent;\n";
    s += "\n";
    if (method == kSkinBonesUniformBuffer)
        s += "uniform MtxBlock { vec4 bones[max_bone_count*3]; } Matrices;\n#define GET_MATRIX(idx) "
             "mat4( Matrices.bones[int(idx)*3 + 0], Matrices.bones[int(idx)*3 + 1], Matrices.bones[int(idx)*3 + 2]";
    else if (method == kSkinBonesTexture)
        s += "uniform sampler2D bones;\n#define GET_MATRIX(idx) mat4("
             "textureLod(bones, vec2(0.166, (float(idx) * max_bone_count_inv) + half_texel), 0.0), "
             "textureLod(bones, vec2(0.5, (float(idx) * max_bone_count_inv) + half_texel), 0.0), "
             "textureLod(bones, vec2(0.833, (float(idx) * max_bone_count_inv) + half_texel), 0.0) ";
    else
        s += "uniform vec4 bones[max_bone_count*3];\n#define GET_MATRIX(idx) "
             "mat4( bones[int(idx)*3 + 0], bones[int(idx)*3 + 1], bones[int(idx)*3 + 2]";
    s += ", vec4(0.0, 0.0, 0.0, 1.0))\n\nvoid main(void)\n{\n\tvec4 inpos = vec4(in_vertex.xyz, 1.0);\n";
    if (bonesPerVertex == 2 || bonesPerVertex == 4)
    {
        s += " mat4 localToWorldMatrix = GET_MATRIX(in_boneIndices.x) * in_boneWeights[0];\n";
        s += "\tif(in_boneWeights[1] > 0.0)\n\t\tlocalToWorldMatrix += GET_MATRIX(in_boneIndices.y) * in_boneWeights[1] ;\n ";
        if (bonesPerVertex == 4)
        {
            s += "\tif(in_boneWeights[2] > 0.0)\n\t\tlocalToWorldMatrix += GET_MATRIX(in_boneIndices.z) * in_boneWeights[2] ;\n ";
            s += "\tif(in_boneWeights[3] > 0.0)\n\t\tlocalToWorldMatrix += GET_MATRIX(in_boneIndices.w) * in_boneWeights[3] ;\n ";
        }
    }
    else
        s += " mat4 localToWorldMatrix = GET_MATRIX(in_boneIndices);\n";
    s += "\tout_pos = (inpos * localToWorldMatrix).xyz;\n\tgl_Position = vec4(out_pos.xyz, 1.0);\n";
    if (normal)
        s += "\tout_normal = normalize( ( vec4(in_normal.xyz, 0.0) * localToWorldMatrix)).xyz;\n";
    if (tangent)
        s += "\tout_tangent = vec4( normalize( ( vec4(in_tangent.xyz, 0.0) * localToWorldMatrix)).xyz, in_tangent.w);\n";
    s += "}\n";
    return s;
}

std::vector<const char*> SkinningCapturedOutputs(unsigned channelMask)
{
    std::vector<const char*> outputs;
    if (channelMask & kSkinChannelPosition)
        outputs.push_back("out_pos");
    if (channelMask & kSkinChannelNormal)
        outputs.push_back("out_normal");
    if (channelMask & kSkinChannelTangent)
        outputs.push_back("out_tangent");
    return outputs;
}
}

void TransformFeedbackSkinPoseBuffer::Update(const Matrix4x4f* matrices, int boneCount)
{
    // Only the uniform-array storage is built so far.
    const int rounded = gles::RoundedSkinBoneCount(boneCount);
    m_BoneCount = rounded;
    m_Method = gles::kSkinBonesUniforms;
    m_Bones.assign(static_cast<size_t>(rounded) * 12, 0.0f);
    if (matrices == nullptr)
        return;
    for (int bone = 0; bone < std::min(boneCount, rounded); ++bone)
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 4; ++column)
                m_Bones[bone * 12 + row * 4 + column] = matrices[bone].Get(row, column);
}

GPUSkinPoseBuffer* GfxDeviceGLES::CreateGPUSkinPoseBuffer()
{
    return ORLIM_NEW(TransformFeedbackSkinPoseBuffer, kMemGfxDevice)();
}

void GfxDeviceGLES::DeleteGPUSkinPoseBuffer(GPUSkinPoseBuffer* buffer)
{
    ORLIM_DELETE(buffer, kMemGfxDevice);
}

void GfxDeviceGLES::UpdateSkinPoseBuffer(GPUSkinPoseBuffer* buffer, const Matrix4x4f* boneMatrices, int boneCount)
{
    if (buffer != nullptr)
        static_cast<TransformFeedbackSkinPoseBuffer*>(buffer)->Update(boneMatrices, boneCount);
}

// ---------------------------------------------------------------------------
// Skinning requests, queued and run in one batch

namespace
{
    struct SkinProgramGLES
    {
        uint32_t program = 0, vertexShader = 0;
        int bonesLocation = -1;
    };

    struct SkinRequestGLES
    {
        VertexStreamSource source;
        SkinProgramGLES program;
        VertexBuffer* destination;
        TransformFeedbackSkinPoseBuffer* pose;
        VertexBuffer* skin;
        int vertexCount, bonesPerVertex;
        unsigned channelMask;
    };

    std::map<uint64_t, SkinProgramGLES>& SkinProgramsGLES()
    {
        static std::map<uint64_t, SkinProgramGLES> programs;
        return programs;
    }

    std::multimap<uint32_t, SkinRequestGLES>& SkinQueueGLES()
    {
        static std::multimap<uint32_t, SkinRequestGLES> queue;
        return queue;
    }

    uint32_t s_SkinFragmentShaderGLES = 0;

    bool BuildSkinProgramGLES(ApiGLES& api, int bonesPerVertex, unsigned channelMask, int method, int roundedBones, SkinProgramGLES& out)
    {
        if (s_SkinFragmentShaderGLES == 0)
        {
            s_SkinFragmentShaderGLES = api.CreateShader(gl::kFragmentShaderStage, gles::kSkinningFragmentShader);
            if (!api.CheckShader(s_SkinFragmentShaderGLES))
            {
                printf_console("ERROR: Unable to compile Transform Feedback fragment shader!\n");
                s_SkinFragmentShaderGLES = 0;
                return false;
            }
        }
        const std::string text = gles::BuildSkinningVertexShader(roundedBones, bonesPerVertex, channelMask, method);
        uint32_t vertex = api.CreateShader(gl::kVertexShaderStage, text.c_str());
        if (!api.CheckShader(vertex))
        {
            printf_console("ERROR: Unable to compile Transform Feedback vertex shader!\n");
            return false;
        }
        uint32_t program = api.CreateProgram();
        api.fn.glAttachShader(program, vertex);
        api.fn.glAttachShader(program, s_SkinFragmentShaderGLES);
        const std::vector<const char*> outputs = gles::SkinningCapturedOutputs(channelMask);
        api.fn.glTransformFeedbackVaryings(program, static_cast<GLsizei>(outputs.size()), outputs.data(), GL_INTERLEAVED_ATTRIBS);
        api.LinkProgram(program);
        if (!api.CheckProgram(program))
        {
            printf_console("ERROR: Unable to link Transform Feedback shader!\n");
            api.DeleteShader(vertex);
            return false;
        }
        out.program = program;
        out.vertexShader = vertex;
        out.bonesLocation = api.fn.glGetUniformLocation(program, "bones");
        return true;
    }

    void RunSkinQueueGLES(GfxDeviceGLES& device, ApiGLES& api)
    {
        api.Enable(gl::kRasterizerDiscard);
        for (auto& [name, request] : SkinQueueGLES())
        {
            DataBufferGLES* destination = GetVertexDataBufferGLES(request.destination);
            if (destination == nullptr || GetVertexDataBufferGLES(request.source.buffer) == nullptr ||
                GetVertexDataBufferGLES(request.skin) == nullptr)
                continue;
            api.BindTransformFeedbackBuffer(0, destination->GetBuffer());
            api.BindProgram(request.program.program, false);
            const std::vector<float>& bones = request.pose->GetBones();
            api.fn.glUniform4fv(request.program.bonesLocation, static_cast<GLsizei>(bones.size() / 4), bones.data());
            ChannelAssigns channels;
            channels.Bind(kShaderChannelVertex, kVertexCompVertex);
            VertexChannelsInfo layout = {};
            layout.channels[kShaderChannelVertex] = ChannelInfo{ 0, 0, kChannelFormatFloat, 3 };
            uint8_t offset = 12;
            if (request.channelMask & gles::kSkinChannelNormal)
            {
                channels.Bind(kShaderChannelNormal, kVertexCompNormal);
                layout.channels[kShaderChannelNormal] = ChannelInfo{ 0, offset, kChannelFormatFloat, 3 };
                offset += 12;
            }
            if (request.channelMask & gles::kSkinChannelTangent)
            {
                channels.Bind(kShaderChannelTangent, kVertexCompTexCoord0);
                layout.channels[kShaderChannelTangent] = ChannelInfo{ 0, offset, kChannelFormatFloat, 4 };
            }
            channels.Bind(static_cast<ShaderChannel>(4), kVertexCompTexCoord1);
            uint32_t skinStride = 4;
            if (request.bonesPerVertex == 1)
                layout.channels[4] = ChannelInfo{ 1, 0, kChannelFormatUInt32, 1 };
            else
            {
                const uint8_t n = static_cast<uint8_t>(request.bonesPerVertex);
                channels.Bind(static_cast<ShaderChannel>(5), kVertexCompTexCoord2);
                layout.channels[5] = ChannelInfo{ 1, 0, kChannelFormatFloat, n };
                layout.channels[4] = ChannelInfo{ 1, static_cast<uint8_t>(n * 4), kChannelFormatUInt32, n };
                skinStride = n * 8u;
            }
            VertexStreamSource streams[2] = { request.source, VertexStreamSource() };
            streams[1].buffer = request.skin;
            streams[1].stride = skinStride;
            const VertexDeclaration* declaration = device.GetVertexDeclaration(layout);
            SetVertexStateGLES(channels, *static_cast<const VertexDeclarationGLES*>(declaration), streams, 2, 0);
            api.DrawCapture(kPrimitivePoints, request.vertexCount);
            destination->RecordUpdate();
        }
        SkinQueueGLES().clear();
        api.Disable(gl::kRasterizerDiscard);
        api.BindUniformBuffer(0, 0);
        api.BindTransformFeedbackBuffer(0, 0);
    }
}

namespace gles
{
void CleanupTransformFeedbackShaders(ApiGLES& api)
{
    for (auto& [key, program] : SkinProgramsGLES())
    {
        api.DeleteProgram(program.program);
        api.DeleteShader(program.vertexShader);
    }
    SkinProgramsGLES().clear();
    SkinQueueGLES().clear();
    if (s_SkinFragmentShaderGLES != 0)
        api.DeleteShader(s_SkinFragmentShaderGLES);
    s_SkinFragmentShaderGLES = 0;
}

size_t SkinProgramCount() { return SkinProgramsGLES().size(); }
}

void GfxDeviceGLES::SkinOnGPU(const VertexStreamSource& sourceMesh, VertexBuffer* sourceSkin, GPUSkinPoseBuffer* poseBuffer,
                              VertexBuffer* destBuffer, int vertexCount, int bonesPerVertex, unsigned channelMask, bool lastThisFrame)
{
    TransformFeedbackSkinPoseBuffer* pose = static_cast<TransformFeedbackSkinPoseBuffer*>(poseBuffer);
    if (pose != nullptr && destBuffer != nullptr && sourceSkin != nullptr && (bonesPerVertex == 1 || bonesPerVertex == 2 || bonesPerVertex == 4))
    {
        const uint64_t key = gles::SkinProgramKey(channelMask, bonesPerVertex, pose->GetMethod(), pose->GetBoneCount());
        auto found = SkinProgramsGLES().find(key);
        if (found == SkinProgramsGLES().end())
        {
            SkinProgramGLES program;
            // A variant that does not build is reported once per request and not queued.
            if (BuildSkinProgramGLES(m_Api, bonesPerVertex, channelMask, pose->GetMethod(), pose->GetBoneCount(), program))
                found = SkinProgramsGLES().emplace(key, program).first;
        }
        if (found != SkinProgramsGLES().end())
            SkinQueueGLES().emplace(found->second.program, SkinRequestGLES{ sourceMesh, found->second, destBuffer, pose, sourceSkin, vertexCount,
                                                                            bonesPerVertex, channelMask });
    }
    if (lastThisFrame && !SkinQueueGLES().empty())
        RunSkinQueueGLES(*this, m_Api);
}
