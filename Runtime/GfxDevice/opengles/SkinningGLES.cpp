/*
 * Skins meshes on the GPU by drawing their vertices as points and capturing the vertex shader's
 * outputs into the destination buffer through transform feedback. A pose's Update writes three
 * matrix rows per bone into one of three kinds of storage. SkinOnGPU then finds or builds the
 * program for that storage, rounded bone count and vertex layout, and queues a request; the call
 * marked last in the frame runs the whole queue. A pose has to be updated before it is queued,
 * because the program is picked from its state at that moment. The programs, the queue and the
 * fragment shader are shared by the whole process until the cleanup function empties them.
 */
#include "Runtime/GfxDevice/opengles/SkinningGLES.h"

#include <algorithm>
#include <map>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/BuffersGLES.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/IncludesGLES.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Graphics/TextureTypes.h"

namespace gles
{
// GL ES links a program only with a fragment shader attached. This one never runs here, as
// skinning draws with rasterization discarded.
const char* const kSkinningFragmentShader =
    "#version 300 es\n\nprecision lowp float;\nout vec4 outcol;\nvoid main(void) { outcol = vec4(1.0, 1.0, 1.0, 1.0); }\n";

// Rounds up to a multiple of 8, so nearby bone counts share a program: 13 gives 20 / 8 * 8 = 16,
// 16 stays 16, and zero or less gives 0.
int RoundedSkinBoneCount(int boneCount)
{
    return (std::max(boneCount, 0) + 7) / 8 * 8;
}

// Packs the variant into separate bit ranges: channels in bits 0 to 15, bones per vertex from 16,
// method from 19, bone count from 25. Bones per vertex is at most 4 and fits its three bits. Mask
// 7, 4 bones, method value 0 and 16 rounded bones give 7 + 262144 + 536870912 = 537133063.
// Anything new that changes the shader text must enter the key too, or two variants would share
// one program.
uint64_t SkinProgramKey(unsigned channelMask, int bonesPerVertex, int method, int roundedBoneCount)
{
    return static_cast<uint64_t>(channelMask & 0xFFFF) + (static_cast<uint64_t>(bonesPerVertex) << 16) + (static_cast<uint64_t>(method) << 19) +
           (static_cast<uint64_t>(static_cast<uint32_t>(roundedBoneCount)) << 25);
}

// Puts the shader together from pieces that depend on the variant. The attribute locations are
// fixed in the text and have to agree with the channels bound when the queue runs; the output
// names have to agree with SkinningCapturedOutputs.
std::string BuildSkinningVertexShader(int roundedBoneCount, int bonesPerVertex, unsigned channelMask, int method)
{
    const bool normal = (channelMask & kSkinChannelNormal) != 0, tangent = (channelMask & kSkinChannelTangent) != 0;
    // half_texel moves a lookup to the middle of a bone's row: with 16 bones, bone 3 is read at 3
    // / 16 + 1 / 32 = 0.21875, which is 3.5 / 16. Without it the lookup would fall on the edge
    // between two rows.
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
    // Each form of GET_MATRIX is left without its closing bracket; the text added after the
    // branches supplies the last column and closes it. A new method must end its macro the same
    // way.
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
    // Only three rows are stored per bone; the constant fourth is added here. mat4 takes columns,
    // so the stored rows become columns and the matrix is the transpose of the bone's.
    s += ", vec4(0.0, 0.0, 0.0, 1.0))\n\nvoid main(void)\n{\n\tvec4 inpos = vec4(in_vertex.xyz, 1.0);\n";
    if (bonesPerVertex == 2 || bonesPerVertex == 4)
    {
        // The first influence is applied without a test, the others only when their weight is
        // above zero, which spares the matrix fetch. The weights are used as given and not
        // normalized.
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
    // With the matrix transposed, the vector has to stand on the left. Each result component is
    // then a dot product with one stored row: row (1, 0, 0, 5) turns x into x + 5. Swapping the
    // operands would lose the translation.
    s += "\tout_pos = (inpos * localToWorldMatrix).xyz;\n\tgl_Position = vec4(out_pos.xyz, 1.0);\n";
    // A w of 0 keeps the translation out of directions, and leaves the fourth component at 0, so
    // normalizing the vec4 equals normalizing its xyz.
    if (normal)
        s += "\tout_normal = normalize( ( vec4(in_normal.xyz, 0.0) * localToWorldMatrix)).xyz;\n";
    // The tangent's w is a sign rather than a direction, so it passes through unchanged.
    if (tangent)
        s += "\tout_tangent = vec4( normalize( ( vec4(in_tangent.xyz, 0.0) * localToWorldMatrix)).xyz, in_tangent.w);\n";
    s += "}\n";
    return s;
}

// The order here is the order in the destination vertex, since outputs are captured interleaved.
// All three take 12 + 12 + 16 = 40 bytes. The pointers are to string literals and stay valid after
// the vector is gone.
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

namespace
{
    // GetMemoryCopy returns a reference, so the empty answer needs an object that outlives the
    // call.
    const std::vector<float>& NoBonesInMemoryGLES()
    {
        static const std::vector<float> s_None;
        return s_None;
    }
}

// Default for storage that keeps no copy of its bones in main memory, as the uniform buffer method
// does.
const std::vector<float>& SkinBoneStorageGLES::GetMemoryCopy() const { return NoBonesInMemoryGLES(); }

namespace
{
    // Bones as a uniform array of vec4s.
    class UniformTFMethod : public SkinBoneStorageGLES
    {
    public:
        UniformTFMethod() : SkinBoneStorageGLES(gles::kSkinBonesUniforms) {}
        float* MapBoneBuffer(int floatCount) override
        {
            m_Bones.resize(static_cast<size_t>(floatCount), 0.0f);
            return m_Bones.data();
        }
        // Nothing to upload yet: uniforms belong to a program, and the right one is bound only
        // when the request runs.
        void UnmapBoneBuffer() override {}
        void BindForRendering(int location) override
        {
            // Writes to the current program, so the program must be bound first. The count is in
            // vec4s: 16 bones are 192 floats, or 48 vec4s.
            gGL->fn.glUniform4fv(location, static_cast<GLsizei>(m_Bones.size() / 4), m_Bones.data());
        }
        void DoneRendering() override {}
        // The limit is in components, four to a vec4. Ten vec4s are held back and each bone takes
        // three: 1024 components give (256 - 10) / 3 = 82, and the count must stay below that, so
        // 80 is the highest rounded count accepted.
        bool IsBoneCountSupported(int boneCount) const override { return boneCount < (gGraphicsCaps.gles.maxVertexUniforms / 4 - 10) / 3; }
        const std::vector<float>& GetMemoryCopy() const override { return m_Bones; }

    private:
        std::vector<float> m_Bones;
    };

    // Bones in a pooled uniform buffer; a buffer the GPU may still read is left to the pool.
    class UniformBufferTFMethod : public SkinBoneStorageGLES
    {
    public:
        UniformBufferTFMethod() : SkinBoneStorageGLES(gles::kSkinBonesUniformBuffer) {}
        ~UniformBufferTFMethod() override
        {
            if (m_Buffer != nullptr)
                m_Buffer->Release();
        }
        float* MapBoneBuffer(int floatCount) override
        {
            const uint32_t bytes = static_cast<uint32_t>(floatCount) * 4u;
            // The previous pose's buffer goes back to the pool before another is acquired, so this
            // object holds at most one at a time. 16 bones need 192 floats, or 768 bytes.
            if (m_Buffer != nullptr)
                m_Buffer->Release();
            m_Buffer = GetBufferManagerGLES().AcquireBuffer(bytes, DataBufferGLES::kUniform);
            m_Buffer->EnsureStorage(bytes);
            return static_cast<float*>(m_Buffer->Map(0, bytes, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT));
        }
        void UnmapBoneBuffer() override
        {
            m_Buffer->Unmap();
            m_Buffer->RecordUpdate();
        }
        // Binding point 0 is the one the program's MtxBlock was tied to when it was built, so the
        // location isn't needed. Update maps a buffer as soon as this storage is created, so one
        // is held by the time a request runs.
        void BindForRendering(int) override { gGL->BindUniformBuffer(0, m_Buffer->GetBuffer()); }
        void DoneRendering() override { m_Buffer->RecordRender(); }
        bool IsBoneCountSupported(int boneCount) const override
        {
            const GraphicsCapsGLES& caps = gGraphicsCaps.gles;
            // A bone is three vec4s of 16 bytes, 48 in all. A block of 16384 bytes holds 341
            // bones, so the highest rounded count is 336.
            return caps.useUniformBuffer && caps.maxUniformBlockSize / 48 >= boneCount;
        }

    private:
        DataBufferGLES* m_Buffer = nullptr;
    };

    // The bone textures are bound behind the device's texture records: unit 0's record is
    // forgotten so that the next draw binds its own texture again.
    void ForgetUnitZeroGLES()
    {
        if (g_DeviceStateGLES != nullptr)
            gles::Invalidate(g_DeviceStateGLES->textures[0]);
    }

    // Bones as rows of three RGBA float texels, in three textures used in turn so that a
    // new pose never waits for the GPU to finish with the last one.
    class TextureTFMethod : public SkinBoneStorageGLES
    {
    public:
        TextureTFMethod() : SkinBoneStorageGLES(gles::kSkinBonesTexture)
        {
            for (uint32_t& texture : m_Textures)
                texture = gGL->GenTexture(kTexDim2D);
        }
        ~TextureTFMethod() override
        {
            // Once the API object is gone there is nothing to delete the names through.
            if (gGL == nullptr)
                return;
            for (uint32_t& texture : m_Textures)
                gGL->DeleteTexture(texture);
        }
        float* MapBoneBuffer(int floatCount) override
        {
            // One row per bone: 12 floats are three RGBA texels, so 192 floats make 16 rows.
            m_Rows = floatCount / 12;
            m_Bones.resize(static_cast<size_t>(floatCount), 0.0f);
            return m_Bones.data();
        }
        void UnmapBoneBuffer() override
        {
            ApiGLES& api = *gGL;
            uint32_t& texture = m_Textures[m_Current];
            if (m_Heights[m_Current] < m_Rows)
            {
                api.DeleteTexture(texture);
                // Nearest filtering: each bone's row is read at its texels' centres.
                texture = api.CreateTexture(kTexDim2D, 1, kTexFormatRGBAFloat, false, 1, 3, m_Rows, 1, false);
                m_Heights[m_Current] = m_Rows;
            }
            ForgetUnitZeroGLES();
            api.BindTexture(0, texture, kTexDim2D);
            api.TextureSubImage(texture, kTexDim2D, 0, kTexFormatRGBAFloat, false, 0, 0, 0, 3, m_Rows, 1,
                                static_cast<int>(m_Bones.size() * sizeof(float)), m_Bones.data());
        }
        void BindForRendering(int) override
        {
            // The unit's record has to be dropped before every bind made behind it; a stale record
            // could make a later draw skip binding its own texture.
            ForgetUnitZeroGLES();
            gGL->BindTexture(0, m_Textures[m_Current], kTexDim2D);
        }
        void DoneRendering() override
        {
            gGL->BindTexture(0, 0, kTexDim2D);
            m_Current = (m_Current + 1) % 3;
        }
        // The texture has one row per bone, so its height is what limits the count.
        bool IsBoneCountSupported(int boneCount) const override { return gGraphicsCaps.maxTextureSize >= boneCount; }
        const std::vector<float>& GetMemoryCopy() const override { return m_Bones; }

    private:
        uint32_t m_Textures[3] = {};
        int m_Heights[3] = {};
        int m_Current = 0;
        int m_Rows = 0;
        std::vector<float> m_Bones;
    };
}

// Tries the uniform array first, then the uniform buffer, then the texture. The first two are
// asked through temporary objects, whose constructors make no GL calls. The texture method
// generates names when constructed, so its limit is tested directly and only with a live API
// object. The caller owns the result.
SkinBoneStorageGLES* gles::CreateSkinBoneStorage(int roundedBoneCount)
{
    UniformTFMethod uniforms;
    if (uniforms.IsBoneCountSupported(roundedBoneCount))
        return ORLIM_NEW(UniformTFMethod, kMemGfxDevice)();
    if (UniformBufferTFMethod().IsBoneCountSupported(roundedBoneCount))
        return ORLIM_NEW(UniformBufferTFMethod, kMemGfxDevice)();
    if (gGraphicsCaps.maxTextureSize >= roundedBoneCount && gGL != nullptr)
        return ORLIM_NEW(TextureTFMethod, kMemGfxDevice)();
    // Nothing holds this many bones: the uniform array's program will not build, and the
    // request is reported and dropped.
    return ORLIM_NEW(UniformTFMethod, kMemGfxDevice)();
}

TransformFeedbackSkinPoseBuffer::~TransformFeedbackSkinPoseBuffer()
{
    if (m_Storage != nullptr)
        ORLIM_DELETE(m_Storage, kMemGfxDevice);
}

// A pose that was never updated reports the uniform array, though it has no storage; the queue
// skips such a request when it runs.
int TransformFeedbackSkinPoseBuffer::GetMethod() const { return m_Storage != nullptr ? m_Storage->GetMethod() : gles::kSkinBonesUniforms; }

const std::vector<float>& TransformFeedbackSkinPoseBuffer::GetBones() const
{
    return m_Storage != nullptr ? m_Storage->GetMemoryCopy() : NoBonesInMemoryGLES();
}

// Stores the top three rows of each matrix, row by row. The existing storage is kept as long as it
// can hold the new count, so a pose that once moved to another method stays there when its bone
// count shrinks.
void TransformFeedbackSkinPoseBuffer::Update(const Matrix4x4f* matrices, int boneCount)
{
    const int rounded = gles::RoundedSkinBoneCount(boneCount);
    // Dropping the storage here lets the next step choose a method that fits; GetMethod may
    // therefore change from one update to the next.
    if (rounded != m_BoneCount && m_Storage != nullptr && !m_Storage->IsBoneCountSupported(rounded))
    {
        ORLIM_DELETE(m_Storage, kMemGfxDevice);
        m_Storage = nullptr;
    }
    m_BoneCount = rounded;
    if (m_Storage == nullptr)
        m_Storage = gles::CreateSkinBoneStorage(rounded);
    float* bones = m_Storage->MapBoneBuffer(rounded * 12);
    // A failed map leaves nothing to fill and nothing to unmap.
    if (bones == nullptr)
        return;
    const int written = matrices != nullptr ? std::min(boneCount, rounded) : 0;
    for (int bone = 0; bone < written; ++bone)
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 4; ++column)
                bones[bone * 12 + row * 4 + column] = matrices[bone].Get(row, column);
    // Bones past those given (or all, without matrices) are zero, also in a recycled buffer.
    std::fill(bones + written * 12, bones + rounded * 12, 0.0f);
    m_Storage->UnmapBoneBuffer();
}

// Gives null when the device can't skin on the GPU; UpdateSkinPoseBuffer and SkinOnGPU both accept
// a null pose.
GPUSkinPoseBuffer* GfxDeviceGLES::CreateGPUSkinPoseBuffer()
{
    if (!gGraphicsCaps.hasGPUSkinning)
        return nullptr;
    return ORLIM_NEW(TransformFeedbackSkinPoseBuffer, kMemGfxDevice)();
}

// Queued requests keep a plain pointer to their pose, so it must not be deleted before the queue
// has run or been cleared.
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
    // GL names owned by the program map; requests carry copies and must not delete them.
    // bonesLocation holds the block index for the uniform buffer method and the uniform's location
    // for the others.
    struct SkinProgramGLES
    {
        uint32_t program = 0, vertexShader = 0;
        int bonesLocation = -1;
    };

    // The stream description is copied, but the buffers and the pose are only pointed to and have
    // to live until the queue is run.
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

    // Keyed by GL program name, so requests that share a program run one after another, in the
    // order they were queued.
    std::multimap<uint32_t, SkinRequestGLES>& SkinQueueGLES()
    {
        static std::multimap<uint32_t, SkinRequestGLES> queue;
        return queue;
    }

    // Shared by all skinning programs. Zero means not built, and a failed compile sets it back to
    // zero so that the next build tries again.
    uint32_t s_SkinFragmentShaderGLES = 0;

    // Compiles and links one variant. The output is filled only after a successful link, so on
    // false it keeps its defaults.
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
        // The captured outputs take effect at link time, so they have to be named before the
        // program is linked.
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
        if (method == gles::kSkinBonesUniformBuffer)
        {
            out.bonesLocation = static_cast<int>(api.fn.glGetUniformBlockIndex(program, "MtxBlock"));
            // Ties the block to uniform buffer binding point 0, where BindForRendering puts the
            // bones.
            api.fn.glUniformBlockBinding(program, static_cast<GLuint>(out.bonesLocation), 0);
        }
        else
        {
            out.bonesLocation = api.fn.glGetUniformLocation(program, "bones");
            if (method == gles::kSkinBonesTexture)
            {
                // glUniform1i acts on the bound program. The sampler's unit is kept with the
                // program, so setting it once here is enough, and rendering only has to bind the
                // texture to unit 0.
                api.BindProgram(program, false);
                api.fn.glUniform1i(out.bonesLocation, 0);
            }
        }
        return true;
    }

    void RunSkinQueueGLES(GfxDeviceGLES& device, ApiGLES& api)
    {
        // Only the captured vertices are wanted; without the discard the points would also be
        // drawn into the current render target.
        api.Enable(gl::kRasterizerDiscard);
        for (auto& [name, request] : SkinQueueGLES())
        {
            // The buffers are looked up when the queue runs, not when the request is made; a
            // request lacking one is passed over and removed with the rest.
            DataBufferGLES* destination = GetVertexDataBufferGLES(request.destination);
            if (destination == nullptr || GetVertexDataBufferGLES(request.source.buffer) == nullptr ||
                GetVertexDataBufferGLES(request.skin) == nullptr)
                continue;
            api.BindTransformFeedbackBuffer(0, destination->GetBuffer());
            api.BindProgram(request.program.program, false);
            SkinBoneStorageGLES* storage = request.pose->GetStorage();
            if (storage == nullptr)
                continue;
            // Has to follow BindProgram, because the uniform array method writes straight into the
            // current program.
            storage->BindForRendering(request.program.bonesLocation);
            ChannelAssigns channels;
            channels.Bind(kShaderChannelVertex, kVertexCompVertex);
            VertexChannelsInfo layout = {};
            layout.channels[kShaderChannelVertex] = ChannelInfo{ 0, 0, kChannelFormatFloat, 3 };
            // The source stream is read as tightly packed position, normal and tangent. The
            // tangent starts at byte 24 after a normal and at byte 12 without one.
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
            // Stream 1 holds the skin: a single 4-byte index for one bone, otherwise n weights
            // followed by n indices. For 4 bones the weights start at 0, the indices at 16 and the
            // stride is 32; for 2 bones the indices start at 8 and the stride is 16.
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
            // Points give exactly one captured vertex per source vertex, in source order, so the
            // destination lines up with the source mesh.
            api.DrawCapture(kPrimitivePoints, request.vertexCount);
            storage->DoneRendering();
            destination->RecordUpdate();
        }
        SkinQueueGLES().clear();
        // Puts back what the batch changed for later draws: rasterization goes on again, and
        // neither the bones nor the last destination stays on binding point 0.
        api.Disable(gl::kRasterizerDiscard);
        api.BindUniformBuffer(0, 0);
        api.BindTransformFeedbackBuffer(0, 0);
    }
}

namespace gles
{
// The queue has to go together with the programs, since its requests hold their names. With the
// map empty and the fragment shader at zero, a later request builds everything afresh.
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

// Nothing is skinned until a call arrives with lastThisFrame set; until then requests pile up in
// the shared queue. Unusable arguments, such as 3 bones per vertex, drop only this request.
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
        // After a failed build the lookup still points at the end, which keeps the request out of
        // the queue.
        if (found != SkinProgramsGLES().end())
            SkinQueueGLES().emplace(found->second.program, SkinRequestGLES{ sourceMesh, found->second, destBuffer, pose, sourceSkin, vertexCount,
                                                                            bonesPerVertex, channelMask });
    }
    // Stands outside the argument check, so a last call that queued nothing itself still runs the
    // requests before it.
    if (lastThisFrame && !SkinQueueGLES().empty())
        RunSkinQueueGLES(*this, m_Api);
}
