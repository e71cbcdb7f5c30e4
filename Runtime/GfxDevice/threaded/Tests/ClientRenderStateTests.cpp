// The threaded client's render state and display lists, through a real worker over the
// recording device: what reaches the device, and what the client answers by itself.

#include <gtest/gtest.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxPatchInfo.h"
#include "Runtime/GfxDevice/GeometryJobTasks.h"
#include "Runtime/GfxDevice/GfxBuffers.h"
#include "Runtime/Math/TransformType.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TexEnvData.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/threaded/ThreadedDisplayList.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPassContext.h"
#include "Runtime/Testing/DeviceReadableState.h"
#include "Runtime/Testing/GfxDeviceRecording.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// The recording device, keeping what the value-carrying calls were given.
class StateTestDevice : public GfxDeviceRecording
{
public:
    // Keeps the alpha reference of each call in the order the device ran them, after the base
    // class has logged the call. Tests compare the whole vector, so an extra, missing or reordered
    // blend state shows as a mismatch.
    void SetBlendState(const DeviceBlendState* state, float alphaRef) override
    {
        GfxDeviceRecording::SetBlendState(state, alphaRef);
        alphaRefs.push_back(alphaRef);
    }
    // Copies the block's values and name indices out during the call, so the test does not depend
    // on how long the block lives. Values are one flat run of floats: a float followed by a vector
    // gives five entries. Both vectors are replaced by each call, so they describe the last block.
    void SetMaterialProperties(const MaterialPropertyBlock& block) override
    {
        GfxDeviceRecording::SetMaterialProperties(block);
        blockValues.assign(block.GetBufferBegin(), block.GetBufferBegin() + block.GetBufferSize());
        blockNames.clear();
        for (const MaterialPropertyBlock::Property* p = block.GetPropertiesBegin(); p != block.GetPropertiesEnd(); ++p)
            blockNames.push_back(p->nameIndex);
    }
    void SetShadersThreadable(GpuProgram** programs, const GpuProgramParameters** params, const uint8_t* const* buffers) override
    {
        GfxDeviceRecording::SetShadersThreadable(programs, params, buffers);
        vertexValues.clear();
        if (params[kShaderVertex] != nullptr && buffers[kShaderVertex] != nullptr)
        {
            const float* values = reinterpret_cast<const float*>(buffers[kShaderVertex]);
            vertexValues.assign(values, values + params[kShaderVertex]->GetValuesSize() / 4);
        }
    }
    // Copies the bytes at the moment the device is given them, so a later change to the source
    // memory cannot alter what the test compares. A null pointer, as in an update that just gives
    // the buffer its size, leaves no entry, so the entries count the updates that carried data.
    void UpdateVertexBuffer(VertexBuffer* buffer, GfxBufferMode mode, GfxBufferLabel label, size_t size, const void* data, unsigned flags) override
    {
        GfxDeviceRecording::UpdateVertexBuffer(buffer, mode, label, size, data, flags);
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        if (bytes != nullptr)
            receivedData.emplace_back(bytes, bytes + size);
    }
    // Puts the bytes in the same vector as the vertex buffer updates, which keeps the order
    // between the two kinds of call. An upload without a source or with a size of zero or less
    // leaves no entry.
    void UploadTexture2D(TextureID texture, TextureDimension dimension, const uint8_t* srcData, int srcSize, int width, int height,
                         TextureFormat format, int mipCount, unsigned uploadFlags, TextureUsageMode usageMode, TextureColorSpace colorSpace) override
    {
        GfxDeviceRecording::UploadTexture2D(texture, dimension, srcData, srcSize, width, height, format, mipCount, uploadFlags, usageMode,
                                            colorSpace);
        if (srcData != nullptr && srcSize > 0)
            receivedData.emplace_back(srcData, srcData + srcSize);
    }
    // The answers the main thread waits for, each noting the thread that gave it.
    bool CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32) override
    {
        GfxDeviceRecording::CaptureScreenshot(left, bottom, width, height, rgba32);
        Answered();
        // A recognisable fill for the caller's whole buffer, four bytes a pixel: 2 by 2 gives 16
        // bytes, so a test can look at bytes 0 and 15 to see that the answer came back complete.
        // The casts come before the multiplication so that it is done in size_t.
        std::memset(rgba32, 0x5A, size_t(width) * size_t(height) * 4);
        return true;
    }
    // Leaves the image as it is; the returned true is the whole answer a caller can check.
    bool ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX, int destY) override
    {
        GfxDeviceRecording::ReadbackImage(image, left, bottom, width, height, destX, destY);
        Answered();
        return true;
    }
    void GetComputeBufferData(ComputeBufferID buffer, void* dest, size_t destSize) override
    {
        GfxDeviceRecording::GetComputeBufferData(buffer, dest, destSize);
        Answered();
        std::memset(dest, 0x3C, destSize);
    }
    SparseTextureInfo CreateSparseTexture(TextureID texture, int width, int height, TextureFormat format, int mipCount,
                                          TextureColorSpace colorSpace) override
    {
        GfxDeviceRecording::CreateSparseTexture(texture, width, height, format, mipCount, colorSpace);
        Answered();
        // Width and height differ, so an answer with the two swapped on its way to the main thread
        // would be noticed.
        return {64, 32};
    }
    void* GetNativeGfxDevice() override
    {
        GfxDeviceRecording::GetNativeGfxDevice();
        Answered();
        // The conversion goes through GfxThreadableDevice first because a void pointer keeps no
        // type: the address has to be that of the base the client's device pointer refers to, and
        // it could differ from the address of the whole object.
        return static_cast<GfxThreadableDevice*>(this);
    }
    void SetActiveContext(void* context) override
    {
        GfxDeviceRecording::SetActiveContext(context);
        Answered();
    }
    void FinishRendering() override
    {
        GfxDeviceRecording::FinishRendering();
        Answered();
    }
    // Notes the calling thread, which is the render thread or, when the device is called directly,
    // the thread that made the call. It takes the log's mutex, which std::mutex does not allow one
    // thread to lock twice, so the overrides call this after the base call has returned.
    void Answered()
    {
        std::lock_guard<std::mutex> lock(m_LogMutex);
        answeredOn.push_back(std::this_thread::get_id());
    }
    // One id for each answered call, in order. A drain finishes rendering and so adds an id too:
    // tests clear this after draining and read it before the next drain.
    std::vector<std::thread::id> answeredOn;
    // One entry for each buffer update or texture upload that carried bytes, in the order the
    // device received them.
    std::vector<std::vector<uint8_t>> receivedData;
    std::vector<float> alphaRefs;
    std::vector<float> blockValues;
    std::vector<int> blockNames;
    std::vector<float> vertexValues;
    // The combiners tests need a device that takes every stage.
    bool IsCombineModeSupported(unsigned) override { return true; }
};

// Given to the device setup as the way to make the real device. Real() casts to StateTestDevice
// without a check, which holds because this function makes no other type.
GfxDevice* CreateStateTestDevice()
{
    return ORLIM_NEW(StateTestDevice, kMemGfxDevice)();
}

// One way of running the client. The name goes into failure messages so that a failing pass of the
// loop can be told from the other.
struct ClientMode
{
    const char* name;
    unsigned flags;
};
// Most tests run once per entry and expect the same result from both, so what a test states has to
// hold whether commands run later on a render thread or on the calling thread.
const ClientMode kModes[] = {{"threaded", kGfxClientThreaded}, {"without a render thread", 0}};

// Holds at most one client at a time, made by Create with the flags a test wants, and a shader
// context that stands for the global properties. A test normally writes through the client,
// drains, and then reads what the recording device kept; reading earlier would race with the
// render thread in threaded mode.
class ClientRenderStateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Has to come before the first Create, since the client's real device is made while the
        // client is being created.
        SetGLDeviceFactories(&CreateStateTestDevice, nullptr);
        m_Context = ORLIM_NEW(Techne::ShaderPassContext, kMemShader)();
    }
    // The client goes first, so its device and render thread are gone before the context is freed.
    // The threading mode does not belong to the client and outlives it, so it is put back for the
    // tests that follow.
    void TearDown() override
    {
        Destroy();
        ORLIM_DELETE(m_Context, kMemShader);
        SetGfxThreadingMode(kGfxThreadingModeDirect);
    }
    // Destroys the previous client first, so each pass of a loop starts with a new device whose
    // log and kept values are empty, and call counts start from zero. References, states and
    // buffers taken from the previous client are invalid from here on.
    GfxDeviceClient& Create(unsigned flags)
    {
        Destroy();
        m_Client = static_cast<GfxDeviceClient*>(CreateGfxDeviceClient(kGfxRendererOpenGL, flags));
        EXPECT_NE(m_Client, nullptr);
        return *m_Client;
    }
    // Does nothing without a client, which happens on the first Create of a test and in the
    // teardown of a test that never made one. The pointer is cleared so that a second call deletes
    // nothing.
    void Destroy()
    {
        if (m_Client != nullptr)
            ORLIM_DELETE(m_Client, kMemGfxDevice);
        m_Client = nullptr;
    }
    // The device behind the client. With a render thread its log and vectors are written on that
    // thread, so drain before reading or clearing them.
    StateTestDevice& Real() { return *static_cast<StateTestDevice*>(m_Client->GetRealDevice()); }
    // Everything written so far has run on the device.
    void Drain() { m_Client->FinishRendering(); }
    // Counts the logged calls that begin with the text. A bare name counts calls with whatever
    // arguments, while "InsertCustomMarker(3)" narrows it to one marker; a name that begins a
    // longer name matches that one too.
    size_t CallCount(const char* prefix) { return Real().GetCallsStartingWith({prefix}).size(); }

    GfxDeviceClient* m_Client = nullptr;
    Techne::ShaderPassContext* m_Context = nullptr;
};

// A value that is looked up by property name instead of given as a number. Where the name has no
// value when it is looked up, the device sees 0, which the "_Later" case below relies on.
Techne::FloatVal Named(const char* name)
{
    Techne::FloatVal value;
    value.name = Techne::FastPropertyName(name);
    return value;
}
}

TEST_F(ClientRenderStateTest, OneDescriptionIsOneStateAndOneCommandAByteMoreIsAnother)
{
    for (const ClientMode& mode : kModes)
    {
        GfxDeviceClient& client = Create(mode.flags);
        GfxBlendState blend;
        blend.srcBlend = 1;
        GfxBlendState other = blend;
        // A byte a device without alpha-to-coverage ignores; the cache does not.
        other.alphaToMask = 1;
        DeviceBlendState* first = client.CreateBlendState(blend);
        // The same description has to give back the same pointer, so callers can compare states by
        // address. With the changed copy that makes three creations and two states, and therefore
        // the two device calls counted after the drain.
        EXPECT_EQ(client.CreateBlendState(blend), first) << mode.name;
        DeviceBlendState* second = client.CreateBlendState(other);
        EXPECT_NE(second, first) << mode.name;
        GfxDepthState depth;
        EXPECT_EQ(client.CreateDepthState(depth), client.CreateDepthState(depth)) << mode.name;
        Drain();
        EXPECT_EQ(CallCount("CreateBlendState"), 2u) << mode.name;
        EXPECT_EQ(CallCount("CreateDepthState"), 1u) << mode.name;
        // The worker completed the records before any later command used them.
        client.SetBlendState(first, 0.5f);
        // The device keeps the alpha reference on the render thread, so the size and value below
        // can be read only after this.
        Drain();
        ASSERT_EQ(Real().alphaRefs.size(), 1u) << mode.name;
        EXPECT_EQ(Real().alphaRefs[0], 0.5f) << mode.name;
    }
}

// Runs with a render thread and does not drain before reading the matrices, viewport or scissor:
// each getter has to give the new value as soon as the setter returns, whether or not the device
// has run the command.
TEST_F(ClientRenderStateTest, MatrixAndStateGettersAnswerFromTheClientsCopies)
{
    GfxDeviceClient& client = Create(kGfxClientThreaded);
    Matrix4x4f view;
    view.SetTranslate(Vector3f(1, 2, 3));
    Matrix4x4f world;
    world.SetTranslate(Vector3f(5, 0, 0));
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 1.5f, 0.3f, 100.0f);
    client.SetWorldMatrix(world);
    client.SetViewMatrix(view);
    // A new view resets the world matrix: world-view is the view alone.
    EXPECT_EQ(memcmp(client.GetWorldViewMatrix().GetPtr(), view.GetPtr(), sizeof(Matrix4x4f)), 0);
    client.SetWorldMatrix(world);
    // Two translations, so the result is the translation by (1 + 5, 2 + 0, 3 + 0) = (6, 2, 3).
    // These small whole numbers are exact in floats, which lets the matrices be compared byte by
    // byte.
    const Matrix4x4f worldView = view * world;
    EXPECT_EQ(memcmp(client.GetWorldViewMatrix().GetPtr(), worldView.GetPtr(), sizeof(Matrix4x4f)), 0);
    client.SetProjectionMatrix(projection);
    EXPECT_EQ(memcmp(client.GetProjectionMatrix().GetPtr(), projection.GetPtr(), sizeof(Matrix4x4f)), 0);
    Matrix4x4f adjusted = projection;
    // The expected matrix comes from the device's own adjustment, fed with the client's texture
    // coordinate convention, so the test does not fix what that adjustment is. The comparison is
    // bytewise: the client has to reach the same floats, not just close ones.
    Real().CalculateDeviceProjectionMatrix(adjusted, client.UsesOpenGLTextureCoords(), false);
    EXPECT_EQ(memcmp(client.GetDeviceProjectionMatrix().GetPtr(), adjusted.GetPtr(), sizeof(Matrix4x4f)), 0);
    // The shaders' built-in view-projection, prepared on the main thread, follows too.
    client.SetViewMatrix(view);
    // Uses the adjusted projection, not the one that was set: the shaders' matrix has to match
    // what the device really projects with.
    const Matrix4x4f viewProjection = adjusted * view;
    EXPECT_EQ(memcmp(client.GetBuiltinParamValues().GetMatrixParam(kShaderMatViewProj).GetPtr(), viewProjection.GetPtr(), sizeof(Matrix4x4f)), 0);

    client.SetViewport(RectT<int>(1, 2, 30, 40));
    // Setting a rectangle also turns the scissor on, as the check below shows; no separate enable
    // is needed. The numbers all differ, so a getter returning the wrong field would be caught.
    client.SetScissorRect(RectT<int>(3, 4, 5, 6));
    client.SetWireframe(true);
    EXPECT_EQ(client.GetViewport().width, 30);
    EXPECT_TRUE(client.IsScissorEnabled());
    EXPECT_EQ(client.GetScissorRect().height, 6);
    EXPECT_TRUE(client.GetWireframe());
    client.DisableScissor();
    EXPECT_FALSE(client.IsScissorEnabled());

    // Asking for the projection flip it already has writes nothing.
    Drain();
    // Cleared after the drain, or commands still in the stream would be logged after the clearing
    // and spoil the exact list compared below.
    Real().ClearLog();
    client.SetInvertProjectionMatrix(false);
    // The marker shows that the log is really being written: without it, an empty result could
    // also mean that no command reached the device at all.
    client.InsertCustomMarker(1);
    Drain();
    EXPECT_EQ(Real().GetCallsStartingWith({"SetInvertProjectionMatrix", "InsertCustomMarker"}),
              (std::vector<std::string>{"InsertCustomMarker(1)"}));
}

TEST_F(ClientRenderStateTest, MaterialPropertyBlocksReachTheDeviceWithEveryValue)
{
    for (const ClientMode& mode : kModes)
    {
        GfxDeviceClient& client = Create(mode.flags);
        MaterialPropertyBlock block;
        block.AddPropertyFloat(Techne::FastPropertyName("_Cutoff"), 0.25f);
        block.AddPropertyVector(Techne::FastPropertyName("_Color"), Vector4f(1, 2, 3, 4));
        client.SetMaterialProperties(block);
        Drain();
        // The values are packed without gaps in the order they were added: one float for _Cutoff,
        // then four for _Color. The names below follow the same order, so a value paired with the
        // wrong name is caught.
        EXPECT_EQ(Real().blockValues, (std::vector<float>{0.25f, 1, 2, 3, 4})) << mode.name;
        EXPECT_EQ(Real().blockNames, (std::vector<int>{Techne::FastPropertyName("_Cutoff").index, Techne::FastPropertyName("_Color").index}))
            << mode.name;
    }
}

TEST_F(ClientRenderStateTest, TextureCombinersAreMadeOnTheDeviceAndDeletingLeavesTheHandleNull)
{
    for (const ClientMode& mode : kModes)
    {
        GfxDeviceClient& client = Create(mode.flags);
        TextureCombinersHandle none;
        // An empty handle is accepted by both delete and set and writes no command. The counts
        // further down prove it: each expects exactly one call, the one made with the real
        // combiners.
        client.DeleteTextureCombiners(none);
        client.SetTextureCombiners(none, nullptr, *m_Context);
        Techne::TextureBinding bindings[2];
        bindings[0].texName = Techne::FastPropertyName("_MainTex");
        bindings[1].texName = Techne::FastPropertyName("_Detail");
        bindings[1].constantColor = Techne::VectorVal(0.5f, 0.25f, 0, 1);
        const int units = gGraphicsCaps.maxTexUnits;
        // The limit is a global that depends on the device, so it is fixed at 4 to let the two
        // stages fit. It is restored right after the creation and before the ASSERT, which would
        // leave the test and keep the changed limit for later tests.
        gGraphicsCaps.maxTexUnits = 4;
        TextureCombinersHandle combiners = client.CreateTextureCombiners(2, bindings, nullptr, false, false);
        gGraphicsCaps.maxTexUnits = units;
        ASSERT_NE(combiners.object, nullptr) << mode.name;
        client.SetTextureCombiners(combiners, nullptr, *m_Context);
        Drain();
        EXPECT_EQ(CallCount("CreateTextureCombiners"), 1u) << mode.name;
        // The device's own resolution when it is called directly, the prepared block otherwise.
        EXPECT_EQ(CallCount(mode.flags & kGfxClientThreaded ? "SetTextureCombinersThreadable" : "SetTextureCombiners"), 1u) << mode.name;
        // The handle is cleared before this returns, while the device's own delete may still be
        // waiting in the stream; the call count is therefore read after a drain and the handle
        // before it.
        client.DeleteTextureCombiners(combiners);
        EXPECT_EQ(combiners.object, nullptr) << mode.name;
        Drain();
        EXPECT_EQ(CallCount("DeleteTextureCombiners"), 1u) << mode.name;
        // More stages than the device has units: none made, nothing written.
        gGraphicsCaps.maxTexUnits = 2;
        // Three stages against the two units set above.
        std::vector<Techne::TextureBinding> many(3);
        EXPECT_EQ(client.CreateTextureCombiners(int(many.size()), many.data(), nullptr, false, false).object, nullptr) << mode.name;
        gGraphicsCaps.maxTexUnits = units;
    }
}

// Each case records one blend state, calls the list twice and changes the properties in between.
// With _X at 1 for the first call and 2 for the second, the device has to see 1 then 2, while
// _Mine stays at the 5 the sheet held during the recording although it is 6 by the first call.
TEST_F(ClientRenderStateTest, AListRecordedWithAGlobalIsPatchedAtEachCallAndTheMaterialsValueIsFrozen)
{
    for (const ClientMode& mode : kModes)
    {
        GfxDeviceClient& client = Create(mode.flags);
        Techne::PropertySheet* sheet = ORLIM_NEW(Techne::PropertySheet, kMemShader)();
        sheet->SetFloat(Techne::FastPropertyName("_Mine"), 5.0f);
        GfxBlendState description;
        DeviceBlendState* blend = client.CreateBlendState(description);

        // One kind of value and what it should come to at the two calls.
        struct Case
        {
            const char* what;
            Techne::FloatVal value;
            float first, second;  // what the device sees with the global at 1, then at 2
        };
        const Case kCases[] = {
            {"global _X", Named("_X"), 1.0f, 2.0f},
            {"material's _Mine, changed after recording", Named("_Mine"), 5.0f, 5.0f},
            {"missing at recording, global later", Named("_Later"), 0.0f, 7.0f},
            {"literal", Techne::FloatVal(0.75f), 0.75f, 0.75f},
        };
        for (const Case& c : kCases)
        {
            // Set again in each case, because the context is replaced at the end of the loop. The
            // value is 1 both for the recording and for the first call.
            m_Context->properties.SetFloat(Techne::FastPropertyName("_X"), 1.0f);
            ASSERT_TRUE(client.BeginRecording());
            client.RecordSetBlendState(blend, c.value, sheet, *m_Context);
            GfxDisplayList* list = nullptr;
            ASSERT_TRUE(client.EndRecording(&list, *m_Context)) << c.what;
            ASSERT_NE(list, nullptr);
            // Changed after the recording ended and before the first call: if the list read the
            // sheet when called, the device would see 6 instead of 5.
            sheet->SetFloat(Techne::FastPropertyName("_Mine"), 6.0f);
            Drain();
            // Ending a recording already ran the list once, which left an entry here. It has to be
            // drained before it is cleared, so that just the two explicit calls are compared.
            Real().alphaRefs.clear();
            list->Call(*m_Context);
            m_Context->properties.SetFloat(Techne::FastPropertyName("_X"), 2.0f);
            m_Context->properties.SetFloat(Techne::FastPropertyName("_Later"), 7.0f);
            list->Call(*m_Context);
            Drain();
            EXPECT_EQ(Real().alphaRefs, (std::vector<float>{c.first, c.second})) << mode.name << ": " << c.what;
            list->Release();
            // The sheet is shared by all cases, so it goes back to the value the next recording
            // expects.
            sheet->SetFloat(Techne::FastPropertyName("_Mine"), 5.0f);
            // A new context forgets _X and, above all, _Later: the case called "missing at
            // recording" needs a context without it, and the previous case has just set it to 7.
            // The pointer must be valid again afterwards, as the teardown deletes it.
            ORLIM_DELETE(m_Context, kMemShader);
            m_Context = ORLIM_NEW(Techne::ShaderPassContext, kMemShader)();
        }
        sheet->Release();
    }
}

TEST_F(ClientRenderStateTest, ARecordingWithAnUploadTakesEffectOnceAndYieldsNoList)
{
    for (const ClientMode& mode : kModes)
    {
        GfxDeviceClient& client = Create(mode.flags);
        GfxBlendState description;
        DeviceBlendState* blend = client.CreateBlendState(description);
        const uint8_t pixels[16] = {};
        ASSERT_TRUE(client.BeginRecording());
        client.RecordSetBlendState(blend, Techne::FloatVal(0.5f), nullptr, *m_Context);
        client.UploadTexture2D(TextureID(9), TextureDimension(2), pixels, sizeof(pixels), 2, 2, TextureFormat(4), 1, 0, TextureUsageMode(0),
                               TextureColorSpace(0));
        // Starts as a pointer that is not null and is never followed, so the null checked below
        // must have been written by EndRecording itself.
        GfxDisplayList* list = reinterpret_cast<GfxDisplayList*>(&client);
        // The false refers to the list alone: what was recorded still runs, once, as the single
        // alpha reference and the single upload below show. Callers that get false must not run
        // the commands again.
        EXPECT_FALSE(client.EndRecording(&list, *m_Context)) << mode.name;
        EXPECT_EQ(list, nullptr) << mode.name;
        Drain();
        EXPECT_EQ(Real().alphaRefs, (std::vector<float>{0.5f})) << mode.name;
        EXPECT_EQ(CallCount("UploadTexture2D"), 1u) << mode.name;
        // The next recording starts clean.
        ASSERT_TRUE(client.BeginRecording());
        // Nothing here prevents a list, so a true result shows that the upload of the previous
        // recording no longer counts.
        client.RecordSetBlendState(blend, Techne::FloatVal(0.25f), nullptr, *m_Context);
        EXPECT_TRUE(client.EndRecording(&list, *m_Context)) << mode.name;
        ASSERT_NE(list, nullptr);
        list->Release();
    }
}

// Data the caller shares (flag bit 0) reaches the device as its bytes from a recording as
// from the live stream, with or without a render thread. The caller's copy is overwritten
// once the recording ends, while the render thread is held before it ran any of it: what
// the device gets is the recording's own copy.
TEST_F(ClientRenderStateTest, SharedDataWrittenWhileRecordingReachesTheDeviceAsItsBytes)
{
    const unsigned kSharedData = 1;
    for (const ClientMode& mode : kModes)
    {
        GfxDeviceClient& client = Create(mode.flags);
        // The two patterns run from 0x40 to 0x6F and from 0xA0 to 0xAF. They share no byte with
        // each other or with the 0xCD written over them later, so a mismatch shows which memory
        // the device was given.
        std::vector<uint8_t> vertices(48), pixels(16);
        for (size_t i = 0; i < vertices.size(); ++i)
            vertices[i] = uint8_t(0x40 + i);
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = uint8_t(0xA0 + i);
        // Kept apart because the originals are overwritten before the comparison.
        const std::vector<uint8_t> givenVertices = vertices, givenPixels = pixels;
        VertexBuffer* buffer = client.CreateVertexBuffer();
        // Lets the render thread create the buffer before it is held, so that the hold falls on
        // the recorded commands.
        Drain();
        Real().receivedData.clear();
        const bool threaded = mode.flags == kGfxClientThreaded;
        if (threaded)
            client.GetWorker()->HoldForTests(true);

        ASSERT_TRUE(client.BeginRecording());
        client.UpdateVertexBuffer(buffer, kGfxBufferModeDynamic, kGfxBufferLabelDefault, vertices.size(), vertices.data(), kSharedData);
        GfxDisplayList* list = nullptr;
        ASSERT_TRUE(client.EndRecording(&list, *m_Context)) << mode.name;
        ASSERT_NE(list, nullptr);
        // The run made by EndRecording is still waiting behind the held render thread, and the
        // explicit call has not been written yet. If either read the caller's memory, the device
        // would receive 0xCD.
        std::fill(vertices.begin(), vertices.end(), uint8_t(0xCD));
        list->Call(*m_Context);
        // Released while both runs may still be waiting in the stream, so the queued calls have to
        // keep the list alive until the render thread is done with it.
        list->Release();
        ASSERT_TRUE(client.BeginRecording());
        client.UploadTexture2D(TextureID(9), TextureDimension(2), pixels.data(), int(pixels.size()), 2, 2, TextureFormat(4), 1, kSharedData,
                               TextureUsageMode(0), TextureColorSpace(0));
        // An upload yields no list, so its commands run once from this call. The pixels are
        // overwritten right after it, again before the held render thread has read them.
        EXPECT_FALSE(client.EndRecording(&list, *m_Context)) << mode.name;
        std::fill(pixels.begin(), pixels.end(), uint8_t(0xCD));
        if (threaded)
            client.GetWorker()->HoldForTests(false);
        Drain();

        // The call inside EndRecording, the explicit call, then the upload's one run.
        ASSERT_EQ(Real().receivedData.size(), 3u) << mode.name;
        EXPECT_EQ(Real().receivedData[0], givenVertices) << mode.name;
        EXPECT_EQ(Real().receivedData[1], givenVertices) << mode.name;
        EXPECT_EQ(Real().receivedData[2], givenPixels) << mode.name;
        client.DeleteVertexBuffer(buffer);
    }
}

TEST_F(ClientRenderStateTest, RecordingsDoNotNestAndAnEndWithoutABeginIsRefused)
{
    ExpectLogged provoked1(LogType_Error, "BeginRecording called while a display list is being recorded");
    ExpectLogged provoked2(LogType_Error, "EndRecording called without a display list being recorded");
    GfxDeviceClient& client = Create(kGfxClientThreaded);
    TestLogCapture log;
    ASSERT_TRUE(client.BeginRecording());
    // The refusal leaves the first recording open and usable: the EndRecording below still
    // succeeds.
    EXPECT_FALSE(client.BeginRecording());
    GfxDisplayList* list = nullptr;
    // A recording without any command still yields a list, not null, and the caller has to release
    // it.
    EXPECT_TRUE(client.EndRecording(&list, *m_Context));
    ASSERT_NE(list, nullptr);
    list->Release();
    // The variable still holds the list released above, so the null expected next shows that a
    // refused end overwrites it and does not leave the caller a stale pointer.
    EXPECT_FALSE(client.EndRecording(&list, *m_Context));
    EXPECT_EQ(list, nullptr);
    // The whole list is compared, so a repeated or additional message fails the test as well as a
    // missing one.
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{"BeginRecording called while a display list is being recorded",
                                                        "EndRecording called without a display list being recorded"}));
    EXPECT_FALSE(client.IsRecording());
    // Live commands go to the live stream again.
    client.InsertCustomMarker(3);
    Drain();
    EXPECT_EQ(CallCount("InsertCustomMarker(3)"), 1u);
}

// A wait for the render thread cannot be part of a list: inside a recording it waits for
// what was written before the recording began, and the list still records what follows.
TEST_F(ClientRenderStateTest, FinishingRenderingWhileRecordingWaitsForTheLiveCommandsOnly)
{
    for (const ClientMode& mode : kModes)
    {
        GfxDeviceClient& client = Create(mode.flags);
        GfxBlendState description;
        DeviceBlendState* blend = client.CreateBlendState(description);
        client.InsertCustomMarker(1);
        ASSERT_TRUE(client.BeginRecording());
        // The marker is checked straight after this with no other drain, so this call has to have
        // waited until the device ran what was written before BeginRecording. Waiting for the
        // recording's own commands would never end, since they are not in the live stream yet.
        client.FinishRendering();
        EXPECT_EQ(CallCount("InsertCustomMarker(1)"), 1u) << mode.name;
        client.RecordSetBlendState(blend, Techne::FloatVal(0.5f), nullptr, *m_Context);
        GfxDisplayList* list = nullptr;
        ASSERT_TRUE(client.EndRecording(&list, *m_Context)) << mode.name;
        ASSERT_NE(list, nullptr);
        Drain();
        // Drops the value from the run made by EndRecording, so that the one expected below comes
        // from the explicit call.
        Real().alphaRefs.clear();
        list->Call(*m_Context);
        Drain();
        EXPECT_EQ(Real().alphaRefs, (std::vector<float>{0.5f})) << mode.name;
        list->Release();
    }
}

// A call the main thread waits for, made while a list is recorded, returns with the
// device's answer and is no part of the list; the recording goes on around it. With a
// render thread, that thread is held at a command written before the recording, so the
// answer can only come after it; when the main thread holds the device, it answers itself.
TEST_F(ClientRenderStateTest, ACallWaitedForWhileRecordingReturnsTheAnswerAndIsNotRecorded)
{
    // One call that needs an answer from the device. The name is also the prefix searched for in
    // the device's log, so it has to be spelled like the logged method.
    struct WaitedCall
    {
        const char* name;
        // Makes the call; true when the caller got the device's answer.
        std::function<bool(GfxDeviceClient&)> call;
        // Whether EndRecording still hands out a list after this call. Creating a sparse texture
        // is the one entry here that prevents it, though its answer arrives all the same.
        bool keepsList;
    };
    const WaitedCall kCalls[] = {
        {"CaptureScreenshot",
         [](GfxDeviceClient& client) {
             // Starts as zeroes, so 0x5A in the first and last of the 16 bytes can come only from
             // the device, and shows that the call did not return before the answer was written.
             uint8_t rgba[2 * 2 * 4] = {};
             return client.CaptureScreenshot(0, 0, 2, 2, rgba) && rgba[0] == 0x5A && rgba[15] == 0x5A;
         },
         true},
        {"ReadbackImage",
         [](GfxDeviceClient& client) {
             ImageReference image;
             return client.ReadbackImage(image, 0, 0, 2, 2, 0, 0);
         },
         true},
        {"GetComputeBufferData",
         [](GfxDeviceClient& client) {
             uint8_t data[8] = {};
             client.GetComputeBufferData(ComputeBufferID(5), data, sizeof(data));
             return data[0] == 0x3C && data[7] == 0x3C;
         },
         true},
        {"CreateSparseTexture",
         [](GfxDeviceClient& client) {
             GfxDevice::SparseTextureInfo info =
                 client.CreateSparseTexture(TextureID(4), 256, 256, TextureFormat(4), 1, TextureColorSpace(0));
             return info.tileWidth == 64 && info.tileHeight == 32;
         },
         false},
        {"GetNativeGfxDevice", [](GfxDeviceClient& client) { return client.GetNativeGfxDevice() == static_cast<void*>(client.GetRealDevice()); }, true},
        {"SetActiveContext",
         [](GfxDeviceClient& client) {
             // There is no result to compare, so returning is the whole answer here; the log and
             // the thread ids checked later show that the device really took the call, and when.
             client.SetActiveContext(nullptr);
             return true;
         },
         true},
        {"FinishRendering",
         [](GfxDeviceClient& client) {
             client.FinishRendering();
             return true;
         },
         true},
    };
    struct Mode
    {
        const char* name;
        unsigned flags;
        bool mainThreadHoldsDevice;
    };
    const Mode kWaitModes[] = {{"threaded", kGfxClientThreaded, false},
                               {"without a render thread", 0, false},
                               {"threaded, the main thread holding the device", kGfxClientThreaded, true}};
    for (const Mode& mode : kWaitModes)
    {
        for (const WaitedCall& waited : kCalls)
        {
            GfxDeviceClient& client = Create(mode.flags);
            const std::string where = std::string(mode.name) + ", " + waited.name;
            DeviceBlendState* blend = client.CreateBlendState(GfxBlendState());
            // Creating the state and this drain both leave traces, and the drain counts as an
            // answer itself, so the log and the ids are cleared afterwards to start the case
            // empty.
            Drain();
            Real().ClearLog();
            Real().answeredOn.clear();
            // Holding makes sense only when the render thread has to answer. When the main thread
            // holds the device, or there is no render thread, the answer is given on the calling
            // thread.
            const bool holdWorker = mode.flags == kGfxClientThreaded && !mode.mainThreadHoldsDevice;
            if (holdWorker)
                client.GetWorker()->HoldForTests(true);
            // Written before the recording, so a held render thread stops after reading this
            // command and before running it. The answer then cannot arrive without the marker
            // having run first, which the order of the log confirms.
            client.InsertCustomMarker(1);
            if (mode.mainThreadHoldsDevice)
                client.AcquireThreadOwnership();

            // The main thread's part runs on a thread of its own: a wait nobody answers
            // ends the program here instead of hanging the suite.
            std::thread::id caller;
            // Captures by reference: the client, the blend state and the id have to outlive the
            // thread, which they do because it is joined before they go out of scope or the
            // process ends. The values 0.5 and 0.25 on either side of the call show that the
            // recording continued around it.
            std::packaged_task<bool()> task([&] {
                caller = std::this_thread::get_id();
                if (!client.BeginRecording())
                    return false;
                client.RecordSetBlendState(blend, Techne::FloatVal(0.5f), nullptr, *m_Context);
                const bool answered = waited.call(client);
                client.RecordSetBlendState(blend, Techne::FloatVal(0.25f), nullptr, *m_Context);
                return answered;
            });
            std::future<bool> answered = task.get_future();
            std::thread mainPart(std::move(task));
            if (holdWorker)
                client.GetWorker()->HoldForTests(false);
            if (answered.wait_for(std::chrono::seconds(60)) != std::future_status::ready)
            {
                fprintf(stderr, "%s: the call waited for never returned\n", where.c_str());
                // Leaves at once without destructors. Joining the stuck thread would hang the
                // suite, and destroying a std::thread that was not joined ends the program anyway,
                // but without the message above.
                std::_Exit(1);
            }
            mainPart.join();
            EXPECT_TRUE(answered.get()) << where;
            GfxDisplayList* list = nullptr;
            // Called on the test's thread after the join, so the recording begun on the other
            // thread is ended with nothing else using the client.
            EXPECT_EQ(client.EndRecording(&list, *m_Context), waited.keepsList) << where;
            // The ids are compared before the drain that follows, because the drain would add one
            // more.
            if (mode.mainThreadHoldsDevice)
            {
                client.ReleaseThreadOwnership();
                // The main thread held the device: it answered on its own thread.
                EXPECT_EQ(Real().answeredOn, (std::vector<std::thread::id>{caller})) << where;
            }
            Drain();
            // The answer came after what was written before the recording, once, and the
            // list ran once with both of its values.
            const bool finishing = waited.name == std::string("FinishRendering");
            // Keeps only the marker and the waited call, in the order the device ran them. That
            // makes two entries, or three for FinishRendering: the marker, the finish made inside
            // the recording and the finish of the drain.
            const std::vector<std::string> calls = Real().GetCallsStartingWith({"InsertCustomMarker", waited.name});
            // (A finish is also how the test drains the device.)
            ASSERT_EQ(calls.size(), finishing ? 3u : 2u) << where;
            // rfind from position 0 can match only at the start, so this and the next line ask
            // whether the entry begins with the text.
            EXPECT_EQ(calls[0].rfind("InsertCustomMarker(1)", 0), 0u) << where;
            EXPECT_EQ(calls[1].rfind(waited.name, 0), 0u) << where;
            EXPECT_EQ(Real().alphaRefs, (std::vector<float>{0.5f, 0.25f})) << where;
            if (list == nullptr)
                continue;
            // A call of the list does not ask again.
            const size_t asked = CallCount(waited.name);
            Real().alphaRefs.clear();
            list->Call(*m_Context);
            Drain();
            EXPECT_EQ(Real().alphaRefs, (std::vector<float>{0.5f, 0.25f})) << where;
            EXPECT_EQ(CallCount(waited.name), asked + (finishing ? 1u : 0u)) << where;
            list->Release();
        }
    }
}

TEST_F(ClientRenderStateTest, AListThatDisabledFogPutsTheClientsFogBackToDisabledAtEachCall)
{
    for (const ClientMode& mode : kModes)
    {
        GfxDeviceClient& client = Create(mode.flags);
        ASSERT_TRUE(client.BeginRecording());
        // Recorded while no fog is set. The command still has to be in the list, because the list
        // may be called later when fog is on, as happens below.
        client.DisableFFFog();
        GfxDisplayList* disabling = nullptr;
        ASSERT_TRUE(client.EndRecording(&disabling, *m_Context));
        ASSERT_TRUE(client.BeginRecording());
        Techne::VectorVal color(0.1f, 0.2f, 0.3f, 1.0f);
        // The end distance is named and has no value yet, so the list has to look it up at each
        // call; the other values are fixed numbers.
        client.RecordEnableFFFog(FogMode(1), Techne::FloatVal(2.0f), Named("_FogEnd"), Techne::FloatVal(0.5f), color, nullptr, *m_Context);
        GfxDisplayList* enabling = nullptr;
        ASSERT_TRUE(client.EndRecording(&enabling, *m_Context));

        m_Context->properties.SetFloat(Techne::FastPropertyName("_FogEnd"), 40.0f);
        // The fog is checked straight after the call without a drain: the client updates its own
        // copy when it calls a list, and that copy needs the looked-up 40, not what was known at
        // recording.
        enabling->Call(*m_Context);
        EXPECT_EQ(client.GetFogParams().mode, 1) << mode.name;
        EXPECT_EQ(client.GetFogParams().end, 40.0f) << mode.name << ": the mirror takes the patched value";
        disabling->Call(*m_Context);
        EXPECT_EQ(client.GetFogParams().mode, 0) << mode.name;
        Drain();
        const std::vector<std::string> fog = Real().GetCallsStartingWith({"EnableFFFog", "DisableFFFog"});
        // Stops here on an empty log, since back() below needs at least one entry.
        ASSERT_FALSE(fog.empty());
        EXPECT_EQ(fog.back(), "DisableFFFog()") << mode.name;
        // Searched for instead of expected at a fixed place, because the log also holds the runs
        // made by ending the two recordings, when _FogEnd had no value yet.
        EXPECT_NE(std::find(fog.begin(), fog.end(), "EnableFFFog(fog(1,(0.1,0.2,0.3,1),2,40,0.5))"), fog.end()) << mode.name;
        disabling->Release();
        enabling->Release();
    }
}

TEST_F(ClientRenderStateTest, ListsCalledInsideARecordingAreEnteredByTheWorkerAndReturnToTheirCaller)
{
    GfxDeviceClient& client = Create(kGfxClientThreaded);
    GfxBlendState description;
    DeviceBlendState* blend = client.CreateBlendState(description);
    ASSERT_TRUE(client.BeginRecording());
    // _X has no value here or at the outer recording, so the inner list's call is fixed at 0 when
    // the outer list records it.
    client.RecordSetBlendState(blend, Named("_X"), nullptr, *m_Context);
    GfxDisplayList* inner = nullptr;
    ASSERT_TRUE(client.EndRecording(&inner, *m_Context));
    ASSERT_TRUE(client.BeginRecording());
    inner->Call(*m_Context);
    client.SetBlendState(blend, 9.0f);
    GfxDisplayList* outer = nullptr;
    ASSERT_TRUE(client.EndRecording(&outer, *m_Context));
    Drain();
    Real().alphaRefs.clear();
    // Set after both recordings. If the outer list looked the name up again when called, the
    // device would see 3 first instead of 0.
    m_Context->properties.SetFloat(Techne::FastPropertyName("_X"), 3.0f);
    outer->Call(*m_Context);
    // A live command after the call: it has to run last, which shows that the worker returned from
    // the inner list to the outer one and from there to the live stream. The expected order is 0
    // from the inner list, 9 from the outer, 4 from here.
    client.SetBlendState(blend, 4.0f);
    Drain();
    // The inner list sees the value of the outer list's recording: its call was frozen there.
    EXPECT_EQ(Real().alphaRefs, (std::vector<float>{0.0f, 9.0f, 4.0f}));
    // Read after the drain, when the lists entered have been left again; a depth other than 0
    // would mean the worker is still reading from a list.
    EXPECT_EQ(client.GetWorker()->GetCallDepth(), 0);
    // Two executions of the outer list later the inner one is still ours and the outer's.
    EXPECT_EQ(inner->GetRefCount(), 2);
    // The outer list holds a reference on the list it calls, so the inner one can be released by
    // its maker at any time. Dropping the outer list gives that reference back, from 2 to 1.
    outer->Release();
    EXPECT_EQ(inner->GetRefCount(), 1);
    inner->Release();
}

namespace
{
    // The job body. It writes 16 bytes, which has to match the size asked for in the instruction,
    // and writes nothing when it was given no memory.
    void WriteSevens(GeometryJobData* data)
    {
        if (data->outputVertices != nullptr)
            memset(data->outputVertices, 7, 16);
    }
}

TEST_F(ClientRenderStateTest, GeometryJobsWriteIntoTheRealBufferBehindTheClientsRecord)
{
    for (const ClientMode& mode : kModes)
    {
        GfxDeviceClient& client = Create(mode.flags);
        VertexBuffer* buffer = client.CreateVertexBuffer();
        // No data, just a size of 64 bytes: the range the job writes, 16 bytes from offset 16,
        // ends at 32 and lies inside it.
        client.UpdateVertexBuffer(buffer, GfxBufferMode(1), GfxBufferLabel(0), 64, nullptr, 0);
        GeometryJobData data = {nullptr};
        GeometryJobInstruction instruction;
        instruction.fence = UniqueSmallID(3);
        instruction.data = &data;
        instruction.vertexBuffer = buffer;
        instruction.offset = 16;
        instruction.size = 16;
        // The instruction and the job's data are locals of this pass, and the job writes through
        // them, so the fence is waited for below before they go out of scope.
        client.ScheduleGeometryJobsInternal(&WriteSevens, &instruction, 1);
        client.SyncGeometryJob(instruction.fence);
        client.EndGeometryJobFrame();
        Drain();
        // The real buffer was mapped, not the record the client handed out.
        EXPECT_EQ(Real().GetCallsStartingWith({"BeginWriteVertices"}), (std::vector<std::string>{"BeginWriteVertices(vb1, 16, 16) = ptr"}))
            << mode.name;
        client.DeleteVertexBuffer(buffer);
    }
}

TEST_F(ClientRenderStateTest, ARecordingEndedWhileTheMainThreadHoldsTheDeviceLeavesItCallingTheDeviceDirectly)
{
    GfxDeviceClient& client = Create(kGfxClientThreaded);
    client.AcquireThreadOwnership();
    EXPECT_FALSE(client.IsSerializing());
    ASSERT_TRUE(client.BeginRecording());
    // Recording needs commands to be written even though the main thread calls the device directly
    // at the moment, so serializing is switched on for the length of the recording.
    EXPECT_TRUE(client.IsSerializing());
    GfxDisplayList* list = nullptr;
    ASSERT_TRUE(client.EndRecording(&list, *m_Context));
    // The device is still the main thread's: writing commands now would reach a render
    // thread that gave the device away.
    EXPECT_FALSE(client.IsSerializing());
    // Only now does the render thread have the device again, so commands may be written to its
    // stream, and the drain below goes through it.
    client.ReleaseThreadOwnership();
    EXPECT_TRUE(client.IsSerializing());
    Drain();
    list->Release();
}

namespace
{
    // A dynamic buffer with no room: it hands out no memory and leaves the output pointers
    // untouched, and counts what is wrongly done with a chunk it never gave.
    class RefusingChunkVBO : public DynamicVBO
    {
    public:
        bool GetChunk(uint32_t, uint32_t, uint32_t, GfxPrimitiveType, void**, void**) override { return false; }
        void ReleaseChunk(uint32_t, uint32_t) override { ++releases; }
        void DrawChunk(const ChannelAssigns&, VertexDeclaration*) override { ++draws; }
        int releases = 0;
        int draws = 0;
    };

    class RefusingChunkDevice : public GfxDeviceRecording
    {
    public:
        DynamicVBO* CreateDynamicVBO() override { return ORLIM_NEW(RefusingChunkVBO, kMemGfxDevice)(); }
    };
}

// A batch whose chunk the dynamic buffer refused writes nowhere and draws nothing.
TEST_F(ClientRenderStateTest, BatchWritesWithoutAChunkAreSkippedAndNothingIsDrawn)
{
    // Used directly, without a client or worker: the batching under test belongs to the device
    // itself.
    RefusingChunkDevice device;
    float vertices[3 * 3] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    VertexBufferData data;
    data.buffer = reinterpret_cast<uint8_t*>(vertices);
    data.bufferSize = sizeof(vertices);
    data.vertexCount = 3;
    // Three floats of four bytes for each position, so the three vertices fill the 36 bytes of the
    // array exactly.
    data.streams[0].stride = 12;
    data.streams[0].channelMask = 1;
    data.channels[kShaderChannelVertex] = ChannelInfo{0, 0, kChannelFormatFloat, 3};
    const uint16_t indices[3] = {0, 1, 2};
    ChannelAssigns channels;
    channels.Bind(kShaderChannelVertex, kVertexCompVertex);
    // Room for 6 vertices and 6 indices, which is what the two meshes of three each below would
    // need.
    device.BeginDynamicBatching(channels, 1, 12, nullptr, 6, 6, kPrimitiveTriangles);
    EXPECT_EQ(device.DynamicBatchMesh(Matrix4x4f::identity, data, 0, 3, indices, 3, kNoTransformFlags), 0u);
    // Tried a second time to show that the refusal holds for the rest of the batch: a later mesh
    // must not write through pointers that were never set.
    EXPECT_EQ(device.DynamicBatchMesh(Matrix4x4f::identity, data, 0, 3, indices, 3, kNoTransformFlags), 0u);
    // Ends a batch that has no chunk. Both counters have to stay at 0, since releasing or drawing
    // would refer to memory the buffer never handed out.
    device.EndDynamicBatching(TransformType(0));
    RefusingChunkVBO& vbo = static_cast<RefusingChunkVBO&>(device.GetDynamicVBO());
    EXPECT_EQ(vbo.releases, 0);
    EXPECT_EQ(vbo.draws, 0);
}

TEST_F(ClientRenderStateTest, StateTheMainThreadReadsIsTheRenderThreadDevicesOnceItRan)
{
    // The setters whose values the recording device keeps as any device does (it keeps no
    // view-projection product: the view matrix is left to the getter test above).
    Matrix4x4f projection, world;
    projection.SetPerspective(60.0f, 1.5f, 0.3f, 100.0f);
    world.SetTranslate(Vector3f(0, 5, 0));
    // One setter under the name used in failure messages. It takes the base device type, so the
    // call goes through the interface that the client and the real device share.
    struct Setter { const char* name; std::function<void(GfxDevice&)> set; };
    // The setters run one after another on the same client, so each starts from the state the
    // earlier ones left. DisableScissor has to come after SetScissorRect, or there would be no
    // scissor to turn off and no change to see.
    const Setter kSetters[] = {
        { "SetLODFade", [](GfxDevice& d) { d.SetLODFade(0.55f); } },
        { "SetFFLightmapScaleOffset", [](GfxDevice& d) { d.SetFFLightmapScaleOffset(Vector4f(0.5f, 0.25f, 0.125f, 0.75f)); } },
        { "SetForceCullMode", [](GfxDevice& d) { d.SetForceCullMode(kCullFront); } },
        { "SetUserBackfaceMode", [](GfxDevice& d) { d.SetUserBackfaceMode(true); } },
        { "SetProjectionMatrix", [&](GfxDevice& d) { d.SetProjectionMatrix(projection); } },
        { "SetWorldMatrix", [&](GfxDevice& d) { d.SetWorldMatrix(world); } },
        { "SetGlobalDepthBias", [](GfxDevice& d) { d.SetGlobalDepthBias(1.5f, 2.5f); } },
        { "SetViewport", [](GfxDevice& d) { d.SetViewport(RectT<int>(1, 2, 10, 12)); } },
        { "SetScissorRect", [](GfxDevice& d) { d.SetScissorRect(RectT<int>(3, 4, 5, 6)); } },
        { "DisableScissor", [](GfxDevice& d) { d.DisableScissor(); } },
    };
    for (const ClientMode& mode : kModes)
    {
        GfxDeviceClient& client = Create(mode.flags);
        for (const Setter& setter : kSetters)
        {
            // Lets the previous setter finish on the device, so that the two "before" readings
            // describe the same moment.
            Drain();
            const DeviceStateTesting::ReadableState deviceBefore = DeviceStateTesting::Read(Real()), clientBefore = DeviceStateTesting::Read(client);
            setter.set(client);
            // Read before the drain, so this is the client's own answer right after the call; the
            // device is read after the drain, once it has run the command.
            const DeviceStateTesting::ReadableState clientAfter = DeviceStateTesting::Read(client);
            Drain();
            const std::string call = std::string(setter.name) + " " + mode.name;
            // Compares what changed on each side and not the states themselves, so a value that
            // differs between client and device from the start does not fail the test, while a
            // change seen on one side only does.
            DeviceStateTesting::ExpectSameChanges(call.c_str(), deviceBefore, DeviceStateTesting::Read(Real()), clientBefore, clientAfter);
        }
    }
}
