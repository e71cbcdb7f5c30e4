/*
 * Checks the behaviour shared by the graphics devices from two sides. Tests on the recording
 * fixture drive a device that logs its calls as text, then compare that log, or the buffers handed
 * out, with literal expectations. The remaining tests build null devices and read back
 * identifiers, shader parameters, statistics and registry pointers. Much of this state is
 * process-wide: gGraphicsCaps, the texture map, the current and real device pointers and the
 * identifier counters. The fixture restores the capabilities for its own tests; a plain test that
 * changes them has to save and restore them by hand.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/Tests/GfxDeviceFixture.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Testing/ExpectedLog.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
    // The identity reads the same by rows and by columns, so these log texts do not depend on the
    // order in which the elements are printed.
    const char* const kIdentity = "(1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1)";

    // SetIdentity works in place; returning a value lets the lambdas below pass the matrix inside
    // a single call expression.
    Matrix4x4f Identity()
    {
        Matrix4x4f m;
        m.SetIdentity();
        return m;
    }

    // One row of the sequence table. The whole log has to equal the expected list, order included,
    // so an additional call fails a case just as a missing one does.
    struct SequenceCase
    {
        const char* name;
        // Takes the base type, so a case can use just what GfxDevice itself declares.
        std::function<void(GfxDevice&)> calls;
        std::vector<std::string> expected;
    };
}

// What one call to the base implies, as the device sees it.
TEST_F(RecordingDeviceTest, BaseOperationsIssueTheImpliedDeviceCalls)
{
    // The number at the end is the transform type as logged: kScaleOddNegative prints as 4 and
    // kScaleUniform as 1.
    const std::string mirrored = std::string("SetWorldMatrixAndType(") + kIdentity + ", 4)";
    const std::string world = std::string("SetWorldMatrix(") + kIdentity + ")";
    const std::string plain = std::string("SetWorldMatrixAndType(") + kIdentity + ", 1)";
    // Default vertex buffers hold 8 bytes per entry and round the entry count up to a power of
    // two: 0 becomes 1 entry (8 bytes), 5 becomes 8 (64 bytes), 9 becomes 16 (128 bytes). Growing
    // updates the same vb1 again and creates no second buffer. A request that already fits logs
    // nothing, which is why 5 followed by 8 shows a single upload.
    const SequenceCase kCases[] = {
        {"default buffer of 0 entries holds 1",
         [](GfxDevice& d) { d.GetDefaultVertexBuffer(0, 0); },
         {"CreateVertexBuffer() = vb1", "UpdateVertexBuffer(vb1, 0, 1, 8, ptr, 0)"}},
        {"5 entries round to 8; then 8 fit without upload",
         [](GfxDevice& d) { d.GetDefaultVertexBuffer(1, 5); d.GetDefaultVertexBuffer(1, 8); },
         {"CreateVertexBuffer() = vb1", "UpdateVertexBuffer(vb1, 0, 1, 64, ptr, 0)"}},
        {"9 entries grow the buffer to 16",
         [](GfxDevice& d) { d.GetDefaultVertexBuffer(0, 5); d.GetDefaultVertexBuffer(0, 9); },
         {"CreateVertexBuffer() = vb1", "UpdateVertexBuffer(vb1, 0, 1, 64, ptr, 0)", "UpdateVertexBuffer(vb1, 0, 1, 128, ptr, 0)"}},
        {"custom index draw: 300 indices in a 1024-byte buffer",
         [](GfxDevice& d) {
             // 300 indices of 2 bytes are 600 bytes. The buffer is sized to the next power of two,
             // 1024, but only the 600 bytes in use are locked and written, and the draw comes
             // after the write has ended.
             static uint16_t indices[300] = {};
             VertexStreamSource stream;
             // Only the stride is set, so the stream appears in the log as [null/12].
             stream.stride = 12;
             // The values 4 and 100 have to arrive unchanged in the range of the final DrawBuffers
             // call, next to the index count of 300.
             d.DrawBuffersCustomIndices(indices, 300, kPrimitiveTriangles, &stream, 1, 4, 100, nullptr, ChannelAssigns());
         },
         {"DrawBuffersCustomIndices(ptr, 300, 0, ptr, 1, 4, 100, null, ch(0,0))", "CreateIndexBuffer() = ib1",
          "UpdateIndexBuffer(ib1, 1, 1, 1024, null, 0)", "BeginWriteIndices(ib1, 0, 600) = ptr", "EndWriteIndices(ib1, 600)",
          "DrawBuffers(ib1, [null/12], [{0,0,300,0,4,100,0}], null, ch(0,0))"}},
        {"a mirroring world matrix turns the backface mode on",
         [](GfxDevice& d) { d.SetWorldMatrixAndType(Identity(), kScaleOddNegative); },
         {mirrored, world, "SetBackfaceMode(true)"}},
        {"a plain world matrix turns it off",
         [](GfxDevice& d) { d.SetWorldMatrixAndType(Identity(), kScaleUniform); },
         {plain, world, "SetBackfaceMode(false)"}},
        {"plug-in hooks invalidate the state",
         [](GfxDevice& d) { d.BeforePluginRender(); d.AfterPluginRender(); },
         {"BeforePluginRender()", "InvalidateState()", "AfterPluginRender()", "InvalidateState()"}},
        {"present with channels presents",
         [](GfxDevice& d) { d.PresentFrame(nullptr); },
         {"PresentFrame(null)", "PresentFrame()"}},
        {"texture identifiers come from the shared counter, the map holds native values",
         [](GfxDevice& d) { d.RegisterNativeTexture(TextureID(5000), 77); d.GetNativeTextureID(TextureID(5000)); d.UnregisterNativeTexture(TextureID(5000)); d.GetNativeTextureID(TextureID(5000)); },
         {"RegisterNativeTexture(tex5000, 77)", "GetNativeTextureID(tex5000) = 77", "UnregisterNativeTexture(tex5000)", "GetNativeTextureID(tex5000) = 0"}},
        {"unsupported features answer neutrally",
         [](GfxDevice& d) { d.BeginRecording(); d.GetMultiGPUCount(); d.ActivateDisplay(1); d.CreateSparseTexture(TextureID(1), 64, 64, static_cast<TextureFormat>(4), 1, static_cast<TextureColorSpace>(0)); d.CreateComputeProgram(nullptr, 0); },
         {"BeginRecording() = false", "GetMultiGPUCount() = 1", "ActivateDisplay(1) = false",
          "CreateSparseTexture(tex1, 64, 64, 4, 1, 0) = 1x1", "CreateComputeProgram(null, 0) = null"}},
        {"shared buffers are deleted through the device",
         [](GfxDevice& d) { d.GetDefaultVertexBuffer(0, 1); d.AcquireCustomIndexBuffer(16); d.CleanupSharedBuffers(); },
         {"CreateVertexBuffer() = vb1", "UpdateVertexBuffer(vb1, 0, 1, 8, ptr, 0)", "CreateIndexBuffer() = ib1",
          "UpdateIndexBuffer(ib1, 1, 1, 16, null, 0)", "DeleteIndexBuffer(ib1)", "DeleteVertexBuffer(vb1)"}},
    };
    for (const SequenceCase& c : kCases)
    {
        // Each case needs a new device: buffer names count from 1 per device, and a shared buffer
        // left by an earlier case would suppress the create and upload calls that are expected
        // here. TearDown deletes the last one.
        delete m_Device;
        m_Device = new GfxDeviceRecording();
        // Drops whatever construction may have logged, so the comparison starts with the case's
        // own calls.
        m_Device->ClearLog();
        c.calls(*m_Device);
        EXPECT_EQ(m_Device->GetCalls(), c.expected) << c.name;
    }
}

// The contents of the buffer depend on its type and, for type 1, on the colour order in the
// capabilities: swizzling exchanges the lowest and the third byte, turning 0x000000FF into
// 0x00FF0000 and the reverse. Type 0 is checked without swizzling only.
TEST_F(RecordingDeviceTest, DefaultVertexBufferEntriesFollowTheColourOrder)
{
    // first and second are the two 32-bit words that make up one 8-byte entry.
    struct Case { int type; bool swizzle; uint32_t first; uint32_t second; };
    const Case kCases[] = {
        {0, false, 0x00000000u, 0xFFFFFFFFu},
        {1, false, 0x000000FFu, 0x00FF0000u},
        {1, true, 0x00FF0000u, 0x000000FFu},
    };
    for (const Case& c : kCases)
    {
        // Set before the device exists and before the buffer is filled. The fixture puts the
        // capabilities back afterwards, even if the ASSERT below ends the test early.
        gGraphicsCaps.needsToSwizzleVertexColors = c.swizzle;
        GfxDeviceRecording device;
        // 3 entries round up to 4, hence the 32 bytes expected below.
        VertexStreamSource stream = device.GetDefaultVertexBuffer(c.type, 3);
        ASSERT_NE(stream.buffer, nullptr);
        EXPECT_EQ(stream.stride, 8u);
        EXPECT_EQ(stream.buffer->m_Size, 32u);
        const uint32_t* words = reinterpret_cast<const uint32_t*>(device.GetBufferData(stream.buffer));
        // Runs over all 4 entries, not the 3 requested, so the one added by rounding has to be
        // filled as well.
        for (int entry = 0; entry < 4; ++entry)
        {
            EXPECT_EQ(words[entry * 2], c.first) << c.type << " " << entry;
            EXPECT_EQ(words[entry * 2 + 1], c.second) << c.type << " " << entry;
        }
    }
}

// Whichever step fails, creation, growth or locking, the draw must be left out; the cases differ
// in whether an error is logged.
TEST_F(RecordingDeviceTest, CustomIndexBufferFailuresSkipTheDraw)
{
    // Both messages are provoked on purpose by the table below, so they are announced for the
    // whole test; the exact text is compared per case.
    ExpectLogged provoked1(LogType_Error, "Could not create custom index buffer of size");
    ExpectLogged provoked2(LogType_Error, "Failed to lock custom index buffer");
    // A null message means that the failure has to be silent, as it is when no buffer can be
    // created at all.
    struct Case { const char* name; bool failCreate; bool failLock; uint32_t maxBytes; const char* message; };
    // The draw needs 600 bytes and so asks for 1024, which is over the limit of 512 in the second
    // case. A limit of 0 means none: the third case gets past the sizing and fails at the lock.
    const Case kCases[] = {
        {"no buffer can be made", true, false, 0, nullptr},
        {"the buffer does not grow", false, false, 512, "Could not create custom index buffer of size 1024"},
        {"the buffer cannot be locked", false, true, 0, "Failed to lock custom index buffer"},
    };
    for (const Case& c : kCases)
    {
        GfxDeviceRecording device;
        device.SetFailCreateBuffers(c.failCreate);
        device.SetFailBufferLocks(c.failLock);
        device.SetMaxBufferBytes(c.maxBytes);
        TestLogCapture log;
        uint16_t indices[300] = {};
        device.DrawBuffersCustomIndices(indices, 300, kPrimitiveTriangles, nullptr, 0, 0, 3, nullptr, ChannelAssigns());
        // rfind with position 0 is a starts-with test. The opening bracket matters: without it the
        // prefix would also match the DrawBuffersCustomIndices call, which is logged even when the
        // draw is skipped.
        for (const std::string& call : device.GetCalls())
            EXPECT_NE(call.rfind("DrawBuffers(", 0), 0u) << c.name << ": " << call;
        if (c.message == nullptr)
            EXPECT_TRUE(log.Messages().empty()) << c.name;
        else
            EXPECT_EQ(log.Messages(), std::vector<std::string>{c.message}) << c.name;
    }
}

// Covers the rounding at its edges: an exact power such as 1024 stays, 1025 doubles to 2048, and a
// request for 0 bytes still gives a buffer of 1 byte.
TEST_F(RecordingDeviceTest, CustomIndexBufferGrowsToThePowerOfTwo)
{
    struct Case { int bytes; uint32_t size; };
    const Case kCases[] = {{600, 1024}, {1024, 1024}, {1025, 2048}, {1, 1}, {0, 1}};
    for (const Case& c : kCases)
    {
        // A new device per size, because the buffer is kept between requests: after 1025 a request
        // for 1 would still report 2048.
        GfxDeviceRecording device;
        IndexBuffer* buffer = device.AcquireCustomIndexBuffer(c.bytes);
        ASSERT_NE(buffer, nullptr) << c.bytes;
        EXPECT_EQ(buffer->m_Size, c.size) << c.bytes;
    }
    // A later, smaller request keeps the larger buffer.
    IndexBuffer* buffer = m_Device->AcquireCustomIndexBuffer(4000);
    // 4000 rounds up to 4096; asking for 100 afterwards must return the same pointer and leave
    // that size alone.
    EXPECT_EQ(m_Device->AcquireCustomIndexBuffer(100), buffer);
    EXPECT_EQ(buffer->m_Size, 4096u);
}

// Buffers are counted per label. The totals named VBO add index and vertex buffers together but
// leave out those labelled kGfxBufferLabelInternal.
TEST_F(RecordingDeviceTest, BufferCountsAndByteSumsFollowLabels)
{
    // Sizes set by hand: three buffers of 3 GB together exceed 32 bits.
    IndexBuffer indexBuffers[3];
    VertexBuffer vertexBuffers[2];
    const uint32_t kBig = 3000000000u;
    indexBuffers[0].m_Size = kBig;
    indexBuffers[1].m_Size = kBig;
    indexBuffers[2].m_Size = 10;
    // The buffers whose label is not set here are counted under kGfxBufferLabelDefault.
    indexBuffers[2].m_Label = kGfxBufferLabelInternal;
    vertexBuffers[0].m_Size = kBig;
    vertexBuffers[1].m_Size = 7;
    vertexBuffers[1].m_Label = kGfxBufferLabelInternal;
    for (IndexBuffer& buffer : indexBuffers)
        m_Device->OnCreateIndexBuffer(&buffer);
    for (VertexBuffer& buffer : vertexBuffers)
        m_Device->OnCreateVertexBuffer(&buffer);
    // Linking twice moves the buffer, it does not list it twice.
    m_Device->OnCreateIndexBuffer(&indexBuffers[0]);

    // Two index buffers and one vertex buffer carry the default label; the internal ones of 10 and
    // 7 bytes are not included.
    EXPECT_EQ(m_Device->GetTotalVBOCount(), 3u);
    // The ull suffix makes the expected product 64 bits wide: 9,000,000,000. In 32 bits both sides
    // could wrap to 410,065,408 and hide a sum that is too narrow.
    EXPECT_EQ(m_Device->GetTotalVBOBytes(), 3ull * kBig);
    EXPECT_EQ(m_Device->GetTotalIndexBufferCount(kGfxBufferLabelInternal), 1u);
    EXPECT_EQ(m_Device->GetTotalIndexBufferBytes(kGfxBufferLabelDefault), 2ull * kBig);
    EXPECT_EQ(m_Device->GetTotalVertexBufferBytes(kGfxBufferLabelInternal), 7u);

    m_Device->OnDeleteIndexBuffer(&indexBuffers[1]);
    // Removing a buffer that is no longer listed, or a null one, must change nothing: the default
    // index count goes from 2 to 1, not lower.
    m_Device->OnDeleteIndexBuffer(&indexBuffers[1]);
    m_Device->OnDeleteIndexBuffer(nullptr);
    EXPECT_EQ(m_Device->GetTotalIndexBufferCount(kGfxBufferLabelDefault), 1u);
    // What remains is one index buffer and one vertex buffer of kBig bytes each.
    EXPECT_EQ(m_Device->GetTotalVBOBytes(), 2ull * kBig);
    EXPECT_FALSE(indexBuffers[1].m_ListNode.IsInList());
    // The buffers are locals and end before TearDown deletes the device, so they are taken off its
    // lists first. indexBuffers[1] is removed yet another time here, again without effect.
    for (IndexBuffer& buffer : indexBuffers)
        m_Device->OnDeleteIndexBuffer(&buffer);
    for (VertexBuffer& buffer : vertexBuffers)
        m_Device->OnDeleteVertexBuffer(&buffer);
    EXPECT_EQ(m_Device->GetTotalVBOCount(), 0u);
}

// Two devices draw from one counter per kind of identifier, so an identifier made by one can never
// collide with one made by the other.
TEST(GfxDeviceBase, IdentifiersAreSharedAndNeverReused)
{
    GfxDeviceNull first;
    GfxDeviceNull second;
    const int64_t a = first.CreateTextureID().m_ID;
    const int64_t b = second.CreateTextureID().m_ID;
    // Freed through the device that did not create it. The next identifier is still b + 1, so a
    // freed value does not come back.
    first.FreeTextureID(TextureID(b));
    const int64_t c = first.CreateTextureID().m_ID;
    // Only a lower bound can be tested, since earlier tests in the same process may have taken
    // identifiers; the exact first values are left to the next test.
    EXPECT_GE(a, 11);
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(c, b + 1);
    // Compute buffers have a counter of their own that starts at 1, independent of the texture
    // identifiers taken above.
    const int64_t buffer = first.CreateComputeBufferID().m_ID;
    EXPECT_GE(buffer, 1);
    EXPECT_EQ(second.CreateComputeBufferID().m_ID, buffer + 1);
}

// In a fresh process of its own: nothing else has taken an identifier there yet.
TEST(GfxDeviceBase, FirstIdentifiersOfAProcess)
{
    // In the threadsafe style the child runs the test program anew instead of continuing from a
    // fork of this process, whose counters may already have advanced.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child reports through its exit code. && evaluates from left to right, so the first
    // texture identifier is compared with 11 and the second with 12.
    EXPECT_EXIT(
        {
            GfxDeviceNull device;
            const bool ok = device.CreateTextureID().m_ID == 11 && device.CreateTextureID().m_ID == 12 &&
                            device.CreateComputeBufferID().m_ID == 1;
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Four threads take 2000 identifiers each from one device; the results must contain no duplicate
// and no gap.
TEST(GfxDeviceBase, IdentifiersStayUniqueAcrossThreads)
{
    GfxDeviceNull device;
    const int kPerThread = 2000;
    std::vector<int64_t> ids[4];
    std::vector<std::thread> threads;
    // Each thread appends to its own list, so the identifier counter is the only thing they
    // contend for. The lists are read only after the joins.
    for (std::vector<int64_t>& list : ids)
        threads.emplace_back([&device, &list] { for (int i = 0; i < kPerThread; ++i) list.push_back(device.CreateTextureID().m_ID); });
    for (std::thread& thread : threads)
        thread.join();
    std::vector<int64_t> all;
    for (const std::vector<int64_t>& list : ids)
        all.insert(all.end(), list.begin(), list.end());
    // adjacent_find sees only neighbouring duplicates, so the identifiers have to be sorted first;
    // the span check below relies on the order too.
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
    // 8000 consecutive identifiers span 7999. This holds only while nothing else in the process
    // takes texture identifiers during the test.
    EXPECT_EQ(all.back() - all.front(), 4 * kPerThread - 1);
}

// Follows the real device pointer and its owning thread through setting, handing over and
// destroying. While no real device is set, the current one is returned in its place.
TEST(GfxDeviceBase, RealDeviceRegistryAndOwnership)
{
    GfxDeviceNull current;
    SetGfxDevice(&current);
    EXPECT_EQ(&GetRealGfxDevice(), &current);
    EXPECT_EQ(GetUncheckedRealGfxDevice(), &current);
    bool ownerElsewhere = false;
    // The join comes before the result is read, as the thread writes to a local through a
    // reference. With no real device set, a foreign thread counts as owner too.
    std::thread([&] { ownerElsewhere = IsRealGfxDeviceThreadOwner(); }).join();
    EXPECT_TRUE(ownerElsewhere);

    GfxDevice* real = CreateNullGfxDevice();
    // Setting a real device also makes the calling thread its owner, so from here on another
    // thread is refused.
    SetRealGfxDevice(real);
    EXPECT_EQ(&GetRealGfxDevice(), real);
    EXPECT_TRUE(IsRealGfxDeviceThreadOwner());
    std::thread([&] { ownerElsewhere = IsRealGfxDeviceThreadOwner(); }).join();
    EXPECT_FALSE(ownerElsewhere);
    // Ownership goes to whichever thread makes the call and stays there after that thread has
    // ended, so this one has lost it.
    std::thread([&] { SetRealGfxDeviceThreadOwnership(); }).join();
    EXPECT_FALSE(IsRealGfxDeviceThreadOwner());

    // Ends the real device: lookups fall back to the current one, and the ownership taken by the
    // finished thread no longer counts.
    DestroyRealGfxDevice();
    EXPECT_EQ(GetUncheckedRealGfxDevice(), &current);
    EXPECT_TRUE(IsRealGfxDeviceThreadOwner());
    // Now only the fallback is left, and the call must not touch it: current is a local and may
    // not be deleted.
    DestroyRealGfxDevice();
    // Clears the global pointer before current goes out of scope.
    SetGfxDevice(nullptr);
}

// Destroying has side effects on the capabilities and the texture map, but only if there was a
// device. Both directions are checked with the same markers, a renderer string and one map entry.
TEST(GfxDeviceBase, DestroyingNoDeviceLeavesCapabilitiesAndTextureMapAlone)
{
    GraphicsCaps saved = gGraphicsCaps;
    gGraphicsCaps.rendererString = "Test renderer";
    TextureIdMap::Initialize();
    TextureIdMap::UpdateTexture(TextureID(900), 5);
    SetGfxDevice(nullptr);
    DestroyGfxDevice();
    EXPECT_EQ(gGraphicsCaps.rendererString, "Test renderer");
    EXPECT_EQ(TextureIdMap::QueryNativeTexture(TextureID(900)), 5);

    // The counterpart with a device present: now the same call empties the renderer string and
    // shuts the map down. DestroyGfxDevice also deletes the device made here.
    SetGfxDevice(CreateNullGfxDevice());
    DestroyGfxDevice();
    EXPECT_FALSE(IsGfxDevice());
    EXPECT_TRUE(gGraphicsCaps.rendererString.empty());
    EXPECT_FALSE(TextureIdMap::IsInitialized());
    gGraphicsCaps = saved;
}

// x keeps the fade as given, even 2.0, while y holds it in sixteenths limited to 15/16. For
// example 0.07 * 16 = 1.12 gives 1/16, and 0.99 * 16 = 15.84 gives 15/16, the same as 1.0 and 2.0.
TEST(GfxDeviceBase, LODFadeIsQuantizedToSixteenSteps)
{
    struct Case { float fade; float quantized; };
    const Case kCases[] = {{1.0f, 15.0f / 16.0f}, {0.5f, 0.5f}, {0.99f, 15.0f / 16.0f}, {2.0f, 15.0f / 16.0f}, {0.0f, 0.0f}, {0.07f, 1.0f / 16.0f}};
    GfxDeviceNull device;
    for (const Case& c : kCases)
    {
        device.SetLODFade(c.fade);
        const Vector4f& v = device.GetBuiltinParamValues().GetVectorParam(kShaderVecLODFade);
        EXPECT_FLOAT_EQ(v.x, c.fade);
        EXPECT_FLOAT_EQ(v.y, c.quantized) << c.fade;
        EXPECT_EQ(v.z, 0.0f);
        EXPECT_EQ(v.w, 0.0f);
    }
}

// One call has to update two parameters: the vector as passed, and a matrix with the scale on the
// diagonal and the offset in the last column. A first coordinate of 0.5 becomes 2 * 0.5 + 0.25 =
// 1.25.
TEST(GfxDeviceBase, LightmapScaleOffsetFillsVectorAndMatrix)
{
    GfxDeviceNull device;
    device.SetFFLightmapScaleOffset(Vector4f(2.0f, 3.0f, 0.25f, 0.5f));
    const BuiltinShaderParamValues& params = device.GetBuiltinParamValues();
    EXPECT_EQ(params.GetVectorParam(kShaderVecLightmapST).z, 0.25f);
    const Matrix4x4f& m = params.GetMatrixParam(kShaderMatLightmapMatrix);
    EXPECT_EQ(m.Get(0, 0), 2.0f);
    EXPECT_EQ(m.Get(1, 1), 3.0f);
    EXPECT_EQ(m.Get(0, 3), 0.25f);
    EXPECT_EQ(m.Get(1, 3), 0.5f);
    EXPECT_EQ(m.Get(2, 2), 1.0f);
    EXPECT_EQ(m.Get(3, 3), 1.0f);
    EXPECT_EQ(m.Get(1, 0), 0.0f);
}

TEST(GfxDeviceBase, InvertingTheProjectionNegatesOnlyOnChange)
{
    GfxDeviceNull device;
    // A reference to the matrix stored in the device, so the checks below see each change without
    // fetching it again.
    Matrix4x4f& projection = device.GetBuiltinParamValues().GetWritableMatrixParam(kShaderMatProj);
    projection.SetIdentity();
    // An entry off the diagonal shows that the whole second row is negated and not just its scale.
    projection.Get(1, 3) = 0.5f;
    device.SetInvertProjectionMatrix(true);
    // The repeated call has to do nothing; a second negation would bring the row back to +1 while
    // the mode still says inverted.
    device.SetInvertProjectionMatrix(true);
    EXPECT_EQ(projection.Get(1, 1), -1.0f);
    EXPECT_EQ(projection.Get(1, 3), -0.5f);
    EXPECT_EQ(projection.Get(0, 0), 1.0f);
    // The sign is also published in x of the projection parameters and has to change together with
    // the matrix.
    EXPECT_EQ(device.GetBuiltinParamValues().GetVectorParam(kShaderVecProjectionParams).x, -1.0f);
    device.SetInvertProjectionMatrix(false);
    EXPECT_EQ(projection.Get(1, 1), 1.0f);
    EXPECT_EQ(device.GetBuiltinParamValues().GetVectorParam(kShaderVecProjectionParams).x, 1.0f);
}

// With the first flag true the matrix passes through bit for bit. With it false the second row is
// negated and the depth row is remapped from -w..w to 0..w.
TEST(GfxDeviceBase, DeviceProjectionMapsDepthToZeroOne)
{
    GfxDeviceNull device;
    Matrix4x4f m;
    // Sixteen different values, so that an element taken from the wrong place cannot go unnoticed.
    for (int i = 0; i < 16; ++i)
        m.m_Data[i] = static_cast<float>(i + 1);
    Matrix4x4f unchanged = m;
    device.CalculateDeviceProjectionMatrix(unchanged, true, true);
    EXPECT_EQ(0, std::memcmp(unchanged.m_Data, m.m_Data, sizeof(m.m_Data)));

    Matrix4x4f flipped = m;
    device.CalculateDeviceProjectionMatrix(flipped, false, true);
    for (int column = 0; column < 4; ++column)
    {
        EXPECT_EQ(flipped.Get(0, column), m.Get(0, column));
        EXPECT_EQ(flipped.Get(1, column), -m.Get(1, column));
        // Half of z plus half of w: z = -w gives 0 and z = w gives w. Row 3 itself has to stay as
        // it was.
        EXPECT_FLOAT_EQ(flipped.Get(2, column), 0.5f * m.Get(2, column) + 0.5f * m.Get(3, column));
        EXPECT_EQ(flipped.Get(3, column), m.Get(3, column));
    }
}

// Checks how a light is turned into four shader vectors in view space. The view only moves by -10
// along z, so a position (1, 2, 3) becomes (1, 2, -7).
TEST(GfxDeviceBase, VertexLightParameters)
{
    GfxDeviceNull device;
    Matrix4x4f view;
    view.SetIdentity();
    view.SetPosition(Vector3f(0.0f, 0.0f, -10.0f));
    device.SetViewMatrix(view);

    struct Case { const char* name; float spotAngle; int type; Vector4f position; Vector4f spotDirection; Vector4f atten; };
    // Cosines of half and of a quarter of the 90 degree spot angle, that is of 45 and 22.5
    // degrees.
    const float c45 = std::cos(static_cast<float>(M_PI) / 4.0f);
    const float c225 = std::cos(static_cast<float>(M_PI) / 8.0f);
    // A spot stores its direction negated, (0, -1, 0) becoming (0, 1, 0), and its cone in the
    // first two attenuation values; the others use the fixed (0, 0, 1) and -1, 1. A directional
    // light stores its negated vector with w = 0, untouched by the view's translation. The last
    // two values are 0.5 as given and 4 squared, 16.
    const Case kCases[] = {
        {"spot of 90 degrees", 90.0f, 0, Vector4f(1.0f, 2.0f, -7.0f, 1.0f), Vector4f(0.0f, 1.0f, 0.0f, 0.0f), Vector4f(c45, 1.0f / (c225 - c45), 0.5f, 16.0f)},
        {"angle 0 is a point light", 0.0f, 0, Vector4f(1.0f, 2.0f, -7.0f, 1.0f), Vector4f(0.0f, 0.0f, 1.0f, 0.0f), Vector4f(-1.0f, 1.0f, 0.5f, 16.0f)},
        {"directional", 0.0f, kLightDirectional, Vector4f(-1.0f, -2.0f, -3.0f, 0.0f), Vector4f(0.0f, 0.0f, 1.0f, 0.0f), Vector4f(-1.0f, 1.0f, 0.5f, 16.0f)},
    };
    int slot = 0;
    for (const Case& c : kCases)
    {
        // The cases share one light and vary only its angle and type, so differing results come
        // from those two. Each case fills its own slot.
        GfxVertexLight light = {{1.0f, 2.0f, 3.0f, 1.0f}, {0.0f, -1.0f, 0.0f, 0.0f}, {0.2f, 0.4f, 0.6f, 1.0f}, 4.0f, 0.5f, c.spotAngle, c.type};
        device.SetupVertexLightParams(slot, light);
        const BuiltinShaderParamValues& params = device.GetBuiltinParamValues();
        const Vector4f& color = params.GetVectorParam(kShaderVecLightColor0 + slot);
        const Vector4f& position = params.GetVectorParam(kShaderVecLightPosition0 + slot);
        const Vector4f& direction = params.GetVectorParam(kShaderVecSpotDirection0 + slot);
        const Vector4f& atten = params.GetVectorParam(kShaderVecLightAtten0 + slot);
        EXPECT_EQ(color.y, 0.4f) << c.name;
        // Indexes the components from x onwards, relying on x, y, z and w lying next to each other
        // in Vector4f.
        const float* got[3] = {&position.x, &direction.x, &atten.x};
        const float* want[3] = {&c.position.x, &c.spotDirection.x, &c.atten.x};
        for (int v = 0; v < 3; ++v)
            for (int i = 0; i < 4; ++i)
                EXPECT_NEAR(got[v][i], want[v][i], 1e-4f) << c.name << " vector " << v << " component " << i;
        ++slot;
    }
    // Pins the expected value itself to a literal: 1 / (0.92388 - 0.70711) is about 4.613.
    EXPECT_NEAR(kCases[0].atten.y, 4.613f, 1e-3f);
}

// A slot past the last is a caller's mistake: it is said, and no other light's values change.
TEST(GfxDeviceBase, AVertexLightPastTheLastSlotChangesNoOtherLight)
{
    GfxDeviceNull device;
    GfxVertexLight first = {{1.0f, 2.0f, 3.0f, 1.0f}, {0.0f, -1.0f, 0.0f, 0.0f}, {0.2f, 0.4f, 0.6f, 1.0f}, 4.0f, 0.5f, 0.0f, 0};
    device.SetupVertexLightParams(0, first);
    const BuiltinShaderParamValues& params = device.GetBuiltinParamValues();
    // Copies, not references: params refers to the device's live values, and a reference would be
    // compared with itself after the stray calls.
    const Vector4f position = params.GetVectorParam(kShaderVecLightPosition0);
    const Vector4f atten = params.GetVectorParam(kShaderVecLightAtten0);
    GfxVertexLight stray = {{9.0f, 9.0f, 9.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 0.0f}, {0.9f, 0.9f, 0.9f, 1.0f}, 1.0f, 0.1f, 30.0f, 0};
    // One past the last slot and one before the first, so both ends of the range check are hit.
    for (int slot : {int(kMaxSupportedVertexLights), -1})
    {
        // Declared inside the loop, so the assertion message is expected anew for each of the two
        // slots.
        ExpectLogged refused(LogType_Assert, "light >= 0 && light < kMaxSupportedVertexLights");
        device.SetupVertexLightParams(slot, stray);
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ(params.GetVectorParam(kShaderVecLightPosition0)[i], position[i]) << slot;
            EXPECT_EQ(params.GetVectorParam(kShaderVecLightAtten0)[i], atten[i]) << slot;
        }
    }
}

// The limit is inclusive and applies to width and height separately: 2048 passes, 2049 on either
// side does not. 0 by 0 counts as valid, and 0xFFFFFFFF must be compared as unsigned, since as -1
// it would pass.
TEST(GfxDeviceBase, RenderTargetSizeIsCheckedAgainstTheLimit)
{
    GraphicsCaps saved = gGraphicsCaps;
    gGraphicsCaps.maxRenderTextureSize = 2048;
    GfxDeviceNull device;
    struct Case { unsigned width; unsigned height; bool valid; };
    const Case kCases[] = {{2048, 2048, true}, {2049, 16, false}, {16, 2049, false}, {0, 0, true}, {0xFFFFFFFFu, 1, false}};
    for (const Case& c : kCases)
        EXPECT_EQ(device.IsRenderTargetConfigValid(c.width, c.height, static_cast<RenderTextureFormat>(0), static_cast<DepthBufferFormat>(0)), c.valid)
            << c.width << "x" << c.height;
    gGraphicsCaps = saved;
}

TEST(GfxDeviceBase, InvalidateStateForgetsFogAndCullState)
{
    GfxDeviceNull device;
    // Both settings are moved away from the values expected after the reset, so that the reset can
    // be seen.
    device.SetUserBackfaceMode(true);
    device.SetForceCullMode(kCullBack);
    device.InvalidateState();
    EXPECT_FALSE(device.GetUserBackfaceMode());
    EXPECT_EQ(device.GetForceCullMode(), kCullUnknown);
    const GfxFogParams& fog = device.GetFogParams();
    // Fog goes to the unknown mode with -1 as colour and density, which is distinct from fog being
    // switched off.
    EXPECT_EQ(fog.mode, kFogUnknown);
    EXPECT_EQ(fog.color[0], -1.0f);
    EXPECT_EQ(fog.density, -1.0f);
}

// Reaches the threadable base class's version of the call, which logs an error instead of setting
// shaders.
TEST(GfxDeviceBase, ThreadableDeviceRefusesMainThreadShaders)
{
    ExpectLogged provoked1(LogType_Error, "Don't call SetShadersMainThread on threadable device! Use GraphicsHelper instead");
    class ThreadableOnly : public GfxDeviceNull
    {
    public:
        void SetShadersMainThread(Techne::SubProgram** p, const Techne::PropertySheet* s, const Techne::ShaderPassContext& c) override
        {
            // The qualified name skips the override in GfxDeviceNull and runs the version of the
            // class above it.
            GfxThreadableDevice::SetShadersMainThread(p, s, c);
        }
    };
    ThreadableOnly device;
    TestLogCapture log;
    device.SetShadersMainThread(nullptr, nullptr, *reinterpret_cast<const Techne::ShaderPassContext*>(&device));
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"Don't call SetShadersMainThread on threadable device! Use GraphicsHelper instead"});
}

TEST(GfxDeviceBase, SharedDataIsDestroyedByTheLastRelease)
{
    // Counts its destructions in an int of the test, which therefore has to outlive the object.
    struct Counted : public SharedMeshData
    {
        explicit Counted(int& destroyed) : m_Destroyed(destroyed) {}
        ~Counted() override { ++m_Destroyed; }
        int& m_Destroyed;
    };
    int destroyed = 0;
    GfxDeviceNull device;
    Counted* data = ORLIM_NEW(Counted, kMemVertexData)(destroyed);
    // The object starts with one reference, so this makes two: the first release must leave it
    // alive and the second destroys it.
    data->AddRef();
    device.ReleaseSharedMeshData(data);
    EXPECT_EQ(destroyed, 0);
    device.ReleaseSharedMeshData(data);
    EXPECT_EQ(destroyed, 1);
    // Releasing null is allowed and does nothing.
    device.ReleaseSharedMeshData(nullptr);
}

// Work counted between saving and restoring must vanish from the frame: batches go from 1 to 2 and
// back to 1, and the triangles end at 10, not 15.
TEST(GfxDeviceBase, SavedDrawStatisticsComeBack)
{
    GfxDeviceNull device;
    device.BeginFrameStats();
    device.AddBatchingStats(10, 20, 2);
    device.SaveDrawStats();
    device.AddBatchingStats(5, 5, 1);
    device.AddSetPassStat();
    // Confirms that the second batch was counted at all; without this the restore could pass by
    // having nothing to undo.
    EXPECT_EQ(device.GetFrameStats().GetDrawStats().batches, 2);
    device.RestoreDrawStats();
    device.EndFrameStats();
    EXPECT_EQ(device.GetFrameStats().GetDrawStats().batches, 1);
    EXPECT_EQ(device.GetFrameStats().GetDrawStats().batchedTris, 10);
    EXPECT_EQ(device.GetFrameStats().GetDrawStats().setPassCalls, 0);
}
