/*
 * Checks small helpers around the graphics device: channel bindings, the vertex declaration cache,
 * the texture id table, the choice of multisampling, GLSL text handling and geometry jobs. Most
 * are plain calls with a table of cases. The id table and the graphics caps are global, so those
 * tests put them back as they were. Geometry jobs follow a fixed path: scheduling maps the buffer
 * range, the job fills it, and a sync or the end of the frame unmaps it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GLSLUtilities.h"
#include "Runtime/GfxDevice/GfxDeviceUtilities.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/Tests/GfxDeviceFixture.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"
#include "Runtime/Jobs/JobSystem.h"

TEST(ChannelAssigns, BindUnbindAndMerge)
{
    ChannelAssigns channels;
    EXPECT_EQ(channels.GetSourceMap(), 0u);
    EXPECT_EQ(channels.GetTargetMap(), 0u);
    channels.Bind(kShaderChannelNormal, kVertexCompNormal);
    // Binding to no target still records the source, so the source map gains the tangent bit while
    // the target map stays as it was.
    channels.Bind(kShaderChannelTangent, kVertexCompNone);
    EXPECT_EQ(channels.GetTargetMap(), 1u << kVertexCompNormal);
    EXPECT_EQ(channels.GetSourceMap(), (1u << kShaderChannelNormal) | (1u << kShaderChannelTangent));
    EXPECT_EQ(channels.GetSourceForTarget(kVertexCompNormal), kShaderChannelNormal);

    // Removes the target only. The source bits remain, so the source map may name channels that no
    // target reads any more.
    channels.Unbind(kVertexCompNormal);
    EXPECT_EQ(channels.GetTargetMap(), 0u);
    EXPECT_EQ(channels.GetSourceForTarget(kVertexCompNormal), kShaderChannelNone);
    EXPECT_EQ(channels.GetSourceMap(), (1u << kShaderChannelNormal) | (1u << kShaderChannelTangent));

    ChannelAssigns other;
    other.Bind(kShaderChannelTexCoord1, kVertexCompTexCoord1);
    channels.MergeWith(other);
    EXPECT_EQ(channels.GetTargetMap(), 1u << kVertexCompTexCoord1);
    EXPECT_TRUE(channels.GetSourceMap() & (1u << kShaderChannelTexCoord1));

    ChannelAssigns a, b;
    a.Bind(kShaderChannelVertex, kVertexCompVertex);
    b.Bind(kShaderChannelVertex, kVertexCompVertex);
    EXPECT_TRUE(a == b);
    // The two differ only in a source without a target, and that is enough to make them unequal.
    b.Bind(kShaderChannelColor, kVertexCompNone);
    EXPECT_FALSE(a == b);
}

TEST(ChannelAssigns, ChannelNames)
{
    struct Case { const char* name; int channel; };
    // Case does not matter, but the whole name must match: "normals" is not "normal". The first
    // texture coordinate is plain "texcoord" at 3, "texcoord1" follows at 4, and "texcoord0" does
    // not exist.
    const Case kCases[] = {
        {"texcoord", 3}, {"Tangent", 7}, {"TEXCOORD0", -1}, {"VERTEX", 0}, {"color", 2}, {"TexCoord3", 6}, {"", -1}, {"normals", -1},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(GetShaderChannelFromName(c.name), c.channel) << c.name;
    EXPECT_STREQ(kShaderChannelNames[4], "texcoord1");
}

namespace
{
    // Counts how often the cache asks for a declaration and gives one back. What the create method
    // allocates belongs to the cache until it comes back through the destroy method.
    class CountingDeclarationCache : public VertexDeclarationCache
    {
    public:
        int created = 0;
        int destroyed = 0;

    protected:
        VertexDeclaration* CreateVertexDeclaration(const VertexChannelsInfo&) override
        {
            ++created;
            return new VertexDeclaration();
        }
        void DestroyVertexDeclaration(VertexDeclaration* declaration) override
        {
            ++destroyed;
            delete declaration;
        }
    };
}

TEST(VertexDeclarationCache, OneDeclarationPerLayout)
{
    CountingDeclarationCache cache;
    VertexChannelsInfo position;
    position.channels[kShaderChannelVertex].dimension = 3;
    VertexChannelsInfo withNormal = position;
    withNormal.channels[kShaderChannelNormal].offset = 12;
    withNormal.channels[kShaderChannelNormal].dimension = 3;
    // Differs from withNormal only in the offset of the normal, 16 instead of 12, so the lookup
    // has to compare offsets and not just dimensions.
    VertexChannelsInfo otherOffset = withNormal;
    otherOffset.channels[kShaderChannelNormal].offset = 16;

    VertexDeclaration* first = cache.GetVertexDecl(position);
    EXPECT_EQ(cache.GetVertexDecl(withNormal) == first, false);
    EXPECT_EQ(cache.GetVertexDecl(position), first);
    cache.GetVertexDecl(otherOffset);
    cache.GetVertexDecl(withNormal);
    // Five lookups used three layouts, so two were answered from the cache.
    EXPECT_EQ(cache.created, 3);
    EXPECT_EQ(cache.GetCount(), 3u);
    // Called while the derived object is still whole; a base class destructor could no longer
    // reach the overridden destroy method.
    cache.Clear();
    EXPECT_EQ(cache.destroyed, 3);
    EXPECT_EQ(cache.GetCount(), 0u);
}

TEST(TextureIdMap, InsertReplaceEraseAndReservedKeys)
{
    // The table is shared by the whole process. It is torn down at the end only if this test was
    // the one to set it up.
    const bool wasInitialized = TextureIdMap::IsInitialized();
    TextureIdMap::Initialize();
    TextureIdMap::UpdateTexture(TextureID(41), 1000);
    // A second update of the same identifier replaces the native texture; the query below sees
    // 2000.
    TextureIdMap::UpdateTexture(TextureID(41), 2000);
    TextureIdMap::UpdateTexture(TextureID(42), 3000);
    EXPECT_EQ(TextureIdMap::QueryNativeTexture(TextureID(41)), 2000);
    TextureIdMap::RemoveTexture(TextureID(41));
    // Removing an identifier that is already gone is allowed, and a later query gives 0, the
    // answer for an unknown texture.
    TextureIdMap::RemoveTexture(TextureID(41));
    EXPECT_EQ(TextureIdMap::QueryNativeTexture(TextureID(41)), 0);
    EXPECT_EQ(TextureIdMap::QueryNativeTexture(TextureID(42)), 3000);
    // The table's own marker keys are never stored and never found.
    TextureIdMap::UpdateTexture(TextureID(-1), 5);
    TextureIdMap::UpdateTexture(TextureID(-2), 5);
    EXPECT_EQ(TextureIdMap::QueryNativeTexture(TextureID(-1)), 0);
    EXPECT_EQ(TextureIdMap::QueryNativeTexture(TextureID(-2)), 0);
    // Many identifiers: the table grows past its first 32 buckets.
    for (int i = 0; i < 1000; ++i)
        TextureIdMap::UpdateTexture(TextureID(10000 + i), i + 1);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(TextureIdMap::QueryNativeTexture(TextureID(10000 + i)), i + 1);
    // Takes the entries out again, because the table may go on living after this test.
    for (int i = 0; i < 1000; ++i)
        TextureIdMap::RemoveTexture(TextureID(10000 + i));
    TextureIdMap::RemoveTexture(TextureID(42));
    if (!wasInitialized)
        TextureIdMap::Cleanup();
}

TEST(ChooseSuitableFSAALevel, SamplesFitTheVideoMemory)
{
    struct Case { bool multisample; float videoMB; int width, height, back, front, depth, samples; int result; };
    // The wanted sample count is lowered until it fits: 8 samples stay with 1024 MB, become 2 with
    // 64 MB and 0 with 32 MB. One sample means no multisampling and gives 0, while 3 is kept and
    // not rounded. In the last row the back buffer alone takes 2^28 pixels * 8 bytes * 8 samples =
    // 2^34 bytes, which would wrap to 0 in 32 bits.
    const Case kCases[] = {
        {true, 1024, 1920, 1080, 4, 4, 1, 8, 8},
        {true, 64, 1920, 1080, 4, 4, 1, 8, 2},
        {true, 32, 1920, 1080, 4, 4, 1, 8, 0},
        {true, 1024, 1920, 1080, 4, 4, 4, 2, 2},
        {true, 1024, 640, 480, 4, 4, 4, 1, 0},
        {true, 1024, 640, 480, 4, 4, 4, 0, 0},
        {true, 1024, 640, 480, 4, 4, 4, 3, 3},
        {false, 1024, 640, 480, 4, 4, 4, 8, 0},
        // 16K with 8 samples: the need overflows 32 bits and must not look small.
        {true, 4096, 16384, 16384, 8, 8, 8, 8, 0},
    };
    // The function reads the global caps, so they are saved here and restored after the loop for
    // the tests that follow.
    GraphicsCaps saved = gGraphicsCaps;
    for (const Case& c : kCases)
    {
        gGraphicsCaps.hasMultiSample = c.multisample;
        gGraphicsCaps.videoMemoryMB = c.videoMB;
        EXPECT_EQ(ChooseSuitableFSAALevel(c.width, c.height, c.back, c.front, c.depth, c.samples), c.result)
            << c.videoMB << " MB " << c.width << "x" << c.height << " " << c.samples;
    }
    gGraphicsCaps = saved;
}

TEST(IsShaderParameterArray, ByDriverSizeOrName)
{
    struct Case { const char* name; int size; bool result; bool arrayName; };
    // A size above one is enough, and so is a name ending in "[0]" with something in front of it;
    // "[0]" alone does not count. The flag reports the name only, so "a" with size 4 is an array
    // without an array name.
    const Case kCases[] = {
        {"_Colors[0]", 1, true, true}, {"a", 4, true, false}, {"_Color", 1, false, false}, {"[0]", 1, false, false}, {"x[0]", 1, true, true},
    };
    for (const Case& c : kCases)
    {
        // Starts as the opposite of the expected value, so the check fails if the function leaves
        // it unwritten.
        bool arrayName = !c.arrayName;
        EXPECT_EQ(IsShaderParameterArray(c.name, static_cast<unsigned>(std::strlen(c.name)), c.size, &arrayName), c.result) << c.name;
        EXPECT_EQ(arrayName, c.arrayName) << c.name;
        // The flag is optional; passing null must not change the result.
        EXPECT_EQ(IsShaderParameterArray(c.name, static_cast<unsigned>(std::strlen(c.name)), c.size, nullptr), c.result) << c.name;
    }
}

TEST(ExtractDefineBlock, TakesTheBlocksOfOneDefine)
{
    struct Case { const char* name; const char* source; const char* blocks; const char* rest; };
    // A body starts right after the define's name, so it keeps the newline or tab that follows.
    // The newline after the closing #endif is dropped from the rest, which turns "common", block,
    // "tail" into "common\ntail\n". Inner #if and #endif pairs are counted, so the first #endif
    // need not be the closing one. Several bodies are joined in order, and an unclosed block is
    // left in the rest.
    const Case kCases[] = {
        {"one block", "common\n#ifdef VERTEX\nvs\n#endif\ntail\n", "\nvs\n", "common\ntail\n"},
        {"a longer define is another define", "#ifdef VERTEXLIGHT\nx\n#endif\n#ifdef VERTEX\nvs\n#endif\n", "\nvs\n", "#ifdef VERTEXLIGHT\nx\n#endif\n"},
        {"nested conditionals stay in the body", "#ifdef VERTEX\n#if A\na\n#endif\nb\n#endif\nz", "\n#if A\na\n#endif\nb\n", "z"},
        {"two blocks", "p\n#ifdef VERTEX\n1\n#endif\nq\n#ifdef VERTEX\t2\n#endif\n", "\n1\n\t2\n", "p\nq\n"},
        {"no block", "plain source", "", "plain source"},
        {"an unclosed block stops the search", "a\n#ifdef VERTEX\nopen\n", "", "a\n#ifdef VERTEX\nopen\n"},
        {"blocks back to back", "#ifdef VERTEX\n1\n#endif#ifdef VERTEX\n2\n#endif", "\n1\n\n2\n", ""},
    };
    for (const Case& c : kCases)
    {
        // Starts with other text to show that the rest is replaced and not appended to.
        std::string rest = "stale";
        EXPECT_EQ(glsl::ExtractDefineBlock("VERTEX", c.source, &rest), c.blocks) << c.name;
        EXPECT_EQ(rest, c.rest) << c.name;
        EXPECT_EQ(glsl::ExtractDefineBlock("VERTEX", c.source, nullptr), c.blocks) << c.name;
    }
}

namespace
{
    struct FillJob
    {
        // Must stay the first member: the job function receives a pointer to it and casts that
        // back to the whole FillJob.
        GeometryJobData base;
        uint8_t value;
    };

    void FillVertices(GeometryJobData* data)
    {
        FillJob* job = reinterpret_cast<FillJob*>(data);
        // The pointer is null when the buffer could not be mapped, and the job must then leave the
        // memory alone.
        if (job->base.outputVertices != nullptr)
            std::memset(job->base.outputVertices, job->value, 16);
    }
}

TEST_F(RecordingDeviceTest, GeometryJobsWriteIntoMappedBuffersUntilSynced)
{
    // Runs once without worker threads and once with them. The recorded calls must be the same, so
    // mapping does not depend on where the jobs run.
    for (bool withWorkers : {false, true})
    {
        if (withWorkers)
            CreateJobSystem();
        // A new device for each round starts with an empty set of buffers, so the buffer is called
        // vb1 both times.
        delete m_Device;
        m_Device = new GfxDeviceRecording();
        VertexBuffer* buffer = m_Device->CreateVertexBuffer();
        m_Device->UpdateVertexBuffer(buffer, kGfxBufferModeDynamic, kGfxBufferLabelDefault, 64, nullptr, 0);
        m_Device->ClearLog();

        // The jobs live on the stack and are used through pointers, so they must stay in scope
        // until EndGeometryJobFrame has synced them.
        FillJob jobs[2] = {{{nullptr}, 0xAB}, {{nullptr}, 0xCD}};
        // The two ranges, bytes 0 to 15 and 32 to 47, lie in the same buffer and do not overlap.
        // The gap between them shows whether a job writes outside its own range.
        GeometryJobInstruction instructions[2] = {
            {200, &jobs[0].base, buffer, 0, 16},
            {201, &jobs[1].base, buffer, 32, 16},
        };
        m_Device->ScheduleGeometryJobsInternal(&FillVertices, instructions, 2);
        m_Device->EndGeometryJobFrame();
        // Both ranges are mapped before either is unmapped, so one buffer can be open for several
        // jobs at once.
        EXPECT_EQ(CallsStartingWith({"BeginWriteVertices", "EndWriteVertices"}),
                  (std::vector<std::string>{"BeginWriteVertices(vb1, 0, 16) = ptr", "BeginWriteVertices(vb1, 32, 16) = ptr",
                                            "EndWriteVertices(vb1, 16)", "EndWriteVertices(vb1, 16)"}))
            << withWorkers;
        // Read only after the frame has ended, when the jobs are done and their writes belong to
        // the buffer.
        const uint8_t* data = m_Device->GetBufferData(buffer);
        EXPECT_EQ(data[0], 0xAB);
        EXPECT_EQ(data[15], 0xAB);
        EXPECT_EQ(data[16], 0x00);
        EXPECT_EQ(data[32], 0xCD);
        m_Device->DeleteVertexBuffer(buffer);
        if (withWorkers)
            DestroyJobSystem();
    }
}

TEST_F(RecordingDeviceTest, GeometryJobWithoutMappingGetsNoMemory)
{
    // Makes mapping fail from here on, so scheduling has no memory to hand to the job.
    m_Device->SetFailBufferLocks(true);
    VertexBuffer* buffer = m_Device->CreateVertexBuffer();
    m_Device->UpdateVertexBuffer(buffer, kGfxBufferModeDynamic, kGfxBufferLabelDefault, 64, nullptr, 0);
    // The pointer starts as a value that is not null and must never be followed. Finding null
    // afterwards proves that scheduling overwrote it.
    FillJob job = {{reinterpret_cast<void*>(1)}, 0xAB};
    GeometryJobInstruction instruction = {5, &job.base, buffer, 0, 16};
    m_Device->ScheduleGeometryJobsInternal(&FillVertices, &instruction, 1);
    EXPECT_EQ(job.base.outputVertices, nullptr);
    m_Device->EndGeometryJobFrame();
    // A range that was never mapped must not be unmapped, so the end of the frame records nothing.
    EXPECT_TRUE(CallsStartingWith({"EndWriteVertices"}).empty());
    m_Device->DeleteVertexBuffer(buffer);
}

TEST_F(RecordingDeviceTest, SyncingAGeometryJobUnmapsItsBufferOnce)
{
    VertexBuffer* buffer = m_Device->CreateVertexBuffer();
    m_Device->UpdateVertexBuffer(buffer, kGfxBufferModeDynamic, kGfxBufferLabelDefault, 64, nullptr, 0);
    // The fence number links the instruction to the later sync, so it must be the one passed to
    // both.
    const UniqueSmallID fence = m_Device->CreateGeometryJobFence();
    FillJob job = {{nullptr}, 0x11};
    GeometryJobInstruction instruction = {fence, &job.base, buffer, 16, 16};
    m_Device->ScheduleGeometryJobsInternal(&FillVertices, &instruction, 1);
    m_Device->ClearLog();
    m_Device->SyncGeometryJob(fence);
    // The second sync and the end of the frame find the job already finished. Unmapping again
    // would show up as a second EndWriteVertices call.
    m_Device->SyncGeometryJob(fence);
    m_Device->EndGeometryJobFrame();
    EXPECT_EQ(CallsStartingWith({"EndWriteVertices"}), (std::vector<std::string>{"EndWriteVertices(vb1, 16)"}));
    // The job wrote at offset 16, the start of its range, and the data is there once the fence is
    // synced.
    EXPECT_EQ(m_Device->GetBufferData(buffer)[16], 0x11);
    m_Device->DeleteVertexBuffer(buffer);
}
