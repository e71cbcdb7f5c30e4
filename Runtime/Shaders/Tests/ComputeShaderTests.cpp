// Compute shaders and buffers: the variant a device takes, the stored form, parameter
// and resource binding, dispatch with its dirty constant buffers, and buffer data sizes.
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Shaders/ComputeBuffer.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Testing/GfxDeviceRecording.h"
#include "Runtime/Testing/LogCapture.h"

using Techne::FastPropertyName;

namespace
{
    // What one dispatch was handed. The device mock fills a pending copy over several calls and
    // stores it when the dispatch arrives.
    struct RecordedDispatch
    {
        // One bit per constant buffer in the variant's order: bit 0 for Globals, bit 1 for Extra.
        uint32_t dirty;
        // All constant buffers back to back, so Extra starts at byte 16, right after Globals.
        std::vector<uint8_t> constants;
        // One entry per output slot. The top bit marks a texture: 0x80000002 is a texture at bind
        // point 2, plain 2 a buffer there.
        std::vector<uint32_t> outBindPoints;
        // Runs parallel to outBuffers: both get an entry for each slot, and the bind point tells
        // which of the two is meant.
        std::vector<int64_t> outTextures;
        std::vector<int64_t> outBuffers;
        std::vector<int64_t> textures;
        unsigned groups[3];
    };

    // Real-looking program handles, and every dispatch kept with what it was handed.
    class ComputeDevice : public GfxDeviceRecording
    {
    public:
        ComputeProgramHandle CreateComputeProgram(const uint8_t* code, size_t size) override
        {
            GfxDeviceRecording::CreateComputeProgram(code, size);
            programs.push_back(std::vector<uint8_t>(code, code + size));
            // The handle is the count after the push, so the first program gets 1 and no handle is
            // null.
            return ComputeProgramHandle(reinterpret_cast<void*>(programs.size()));
        }
        void UpdateComputeConstantBuffers(unsigned count, ConstantBufferHandle*, unsigned dirty, size_t size, const uint8_t* data,
                                          const uint32_t*, const uint32_t*, const int*) override
        {
            pending.dirty = dirty;
            // Copied, since the shader goes on changing its constant data after the dispatch.
            pending.constants.assign(data, data + size);
            (void)count;
        }
        void UpdateComputeResources(unsigned texCount, const TextureID* textures, const TextureDimension*, const int*, unsigned,
                                    const uint32_t*, unsigned, const ComputeBufferID*, const int*, const int*, unsigned outCount,
                                    const ComputeBufferID* outBuffers, const TextureID* outTextures, const TextureDimension*,
                                    const uint32_t* outBindPoints, const int*) override
        {
            pending.textures.clear();
            for (unsigned i = 0; i < texCount; ++i)
                pending.textures.push_back(textures[i].m_ID);
            pending.outBindPoints.assign(outBindPoints, outBindPoints + outCount);
            pending.outTextures.clear();
            pending.outBuffers.clear();
            for (unsigned i = 0; i < outCount; ++i)
            {
                pending.outTextures.push_back(outTextures[i].m_ID);
                pending.outBuffers.push_back(outBuffers[i].m_ID);
            }
        }
        void DispatchComputeProgram(ComputeProgramHandle, unsigned x, unsigned y, unsigned z) override
        {
            pending.groups[0] = x;
            pending.groups[1] = y;
            pending.groups[2] = z;
            // Stores a copy and leaves pending as it is, so values that are not updated before the
            // next dispatch appear in that record as well.
            dispatches.push_back(pending);
        }
        // Setting and getting append to the same list, so a SetData followed by a GetData leaves
        // two sizes in call order.
        void SetComputeBufferData(ComputeBufferID, const void*, size_t size) override { dataSizes.push_back(size); }
        void GetComputeBufferData(ComputeBufferID, void*, size_t size) override { dataSizes.push_back(size); }
        void CopyComputeBufferCount(ComputeBufferID, ComputeBufferID, unsigned) override { ++copies; }

        std::vector<std::vector<uint8_t> > programs;
        RecordedDispatch pending = {};
        std::vector<RecordedDispatch> dispatches;
        std::vector<size_t> dataSizes;
        int copies = 0;
    };

    ComputeShaderResource Resource(const char* name, int bindPoint)
    {
        ComputeShaderResource resource;
        resource.name = FastPropertyName(name);
        resource.generatedName = FastPropertyName(name);
        resource.bindPoint = bindPoint;
        return resource;
    }

    // A single 4-byte value: one row, one column, one array element.
    ComputeShaderParam Param(const char* name, int offset)
    {
        ComputeShaderParam param;
        param.name = FastPropertyName(name);
        param.offset = offset;
        param.arraySize = 1;
        param.rowCount = 1;
        param.colCount = 1;
        return param;
    }

    // Two buffers, "Globals" (16 bytes: _Scale at 12, _Shared at 0) and "Extra" (8
    // bytes: _Shared at 4, _Other at 0); kernel "Main" binds Globals only, "Second" binds Extra.
    ComputeShaderVariant MakeVariant(int renderer, int level)
    {
        ComputeShaderVariant variant;
        variant.targetRenderer = renderer;
        variant.targetLevel = level;
        // Not a default the tests rely on silently: the storage test checks that this flag
        // survives the round trip.
        variant.resourcesResolved = true;
        ComputeShaderCB globals;
        globals.name = FastPropertyName("Globals");
        globals.byteSize = 16;
        // _Scale occupies the last four bytes, so a float ends exactly at 16 while a four-float
        // vector would end at 28. _Shared is declared again in Extra at another offset, which lets
        // a test see which buffer took a value.
        globals.params = {Param("_Scale", 12), Param("_Shared", 0)};
        ComputeShaderCB extra;
        extra.name = FastPropertyName("Extra");
        extra.byteSize = 8;
        extra.params = {Param("_Shared", 4), Param("_Other", 0)};
        variant.constantBuffers = {globals, extra};
        ComputeShaderKernel main;
        main.name = FastPropertyName("Main");
        main.cbs = {Resource("Globals", 0)};
        main.textures = {Resource("_Input", 0)};
        main.builtinSamplers = {ComputeShaderBuiltinSampler{3, 1}};
        main.inBuffers = {Resource("_Data", 1)};
        main.outBuffers = {Resource("_Result", 2)};
        // Five bytes, not a multiple of four, so the stored form has to pad the code to stay
        // aligned.
        main.code = {1, 2, 3, 4, 5};
        // Starts as a copy, so Second has the same textures, samplers and buffers as Main and
        // differs only in name, constant buffer and code.
        ComputeShaderKernel second = main;
        second.name = FastPropertyName("Second");
        second.cbs = {Resource("Extra", 1)};
        second.code = {9};
        // The order gives the kernel indices the tests use: Main is 0, Second is 1.
        variant.kernels = {main, second};
        return variant;
    }

    class ComputeShaderTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The caps are global to the process and the tests change them, so the whole structure
            // is saved here and put back in TearDown.
            m_SavedCaps = gGraphicsCaps;
            gGraphicsCaps.hasComputeShaders = true;
            m_Device.SetRenderer(kGfxRendererOpenGLCore);
            // The device level that variant selection is measured against; MakeVariant is mostly
            // called with the same 10 where a match is wanted.
            gGraphicsCaps.gles.featureLevel = 10;
            SetGfxDevice(&m_Device);
            SetRealGfxDevice(&m_Device);
        }
        void TearDown() override
        {
            // The objects go while m_Device is still installed, because loaded shaders hold
            // programs that were created on it.
            for (Object* object : m_Made)
                DestroySingleObject(object);
            SetGfxDevice(nullptr);
            SetRealGfxDevice(nullptr);
            gGraphicsCaps = m_SavedCaps;
        }
        // Gives the shader its variants without loading it, so no programs are created until
        // AwakeFromLoad is called. The object is destroyed in TearDown.
        ComputeShader& MakeShader(std::vector<ComputeShaderVariant> variants)
        {
            ComputeShader* shader = static_cast<ComputeShader*>(Object::Produce(ClassID(ComputeShader), 0, kMemShader, kObjectCreateRegisterLocked));
            m_Made.push_back(shader);
            shader->GetVariants() = variants;
            return *shader;
        }
        // The only variant matches the device's renderer and level exactly, so loading picks it
        // and creates a program for each of its two kernels.
        ComputeShader& Loaded()
        {
            ComputeShader& shader = MakeShader({MakeVariant(kGfxRendererOpenGLCore, 10)});
            shader.AwakeFromLoad(kDefaultAwakeFromLoad);
            return shader;
        }
        static float FloatAt(const std::vector<uint8_t>& bytes, size_t offset)
        {
            float value;
            // Copied out because a byte vector gives no right to read a float through a cast
            // pointer.
            std::memcpy(&value, bytes.data() + offset, 4);
            return value;
        }

        ComputeDevice m_Device;
        GraphicsCaps m_SavedCaps;
        std::vector<Object*> m_Made;
    };
}

TEST_F(ComputeShaderTest, TheRunningDeviceTakesItsLevelOrTheBestLowerOneOfItsFamily)
{
    struct Case { int renderer; int level; std::vector<std::pair<int, int> > variants; int expected; };
    // Each case has the device's renderer and level, the variants as (renderer, level) pairs and
    // the index expected, -1 for none. At level 10, levels 7, 9 and 12 give index 1: 12 is too
    // high and 9 beats 7. Equal levels keep the first, and an exact 10 wins over 12. For
    // kGfxRendererOpenGL the variant of level 5 is expected on a level 3 device, so the level does
    // not limit the choice there. In the last case 9 is above 7 and the other variant is of
    // another family.
    const Case kCases[] = {
        {kGfxRendererOpenGLCore, 10, {{17, 7}, {17, 9}, {17, 12}}, 1},
        {kGfxRendererOpenGLCore, 10, {{17, 9}, {17, 9}}, 0},
        {kGfxRendererOpenGLCore, 10, {{17, 12}, {17, 10}}, 1},
        {kGfxRendererOpenGLES3x, 3, {{11, 1}, {11, 2}, {11, 8}}, 1},
        {kGfxRendererOpenGL, 3, {{17, 7}, {0, 5}, {0, 2}}, 1},
        {kGfxRendererOpenGLCore, 7, {{17, 9}, {11, 2}}, -1},
    };
    for (const Case& c : kCases)
    {
        m_Device.SetRenderer(GfxDeviceRenderer(c.renderer));
        gGraphicsCaps.gles.featureLevel = c.level;
        std::vector<ComputeShaderVariant> variants;
        for (const auto& v : c.variants)
            variants.push_back(MakeVariant(v.first, v.second));
        ComputeShader& shader = MakeShader(variants);
        ComputeShaderVariant& chosen = shader.GetCompatibleVariant(ComputeShader::kRunningDeviceRenderer, 0);
        // The returned reference is an element of the shader's own list, so the distance from the
        // start is its index. The start must be read after the lookup, which may append a variant
        // and move the list.
        const int index = int(&chosen - shader.GetVariants().data());
        if (c.expected >= 0)
        {
            EXPECT_EQ(index, c.expected) << c.renderer << " at level " << c.level;
            // MakeVariant always puts Second at 1, so this shows that kernel lookup works on a
            // variant with kernels and not on an empty one.
            EXPECT_EQ(shader.FindKernel(FastPropertyName("Second")), 1);
            continue;
        }
        EXPECT_EQ(int(shader.GetVariants().size()), int(c.variants.size()) + 1) << "an empty variant is appended";
        EXPECT_TRUE(chosen.kernels.empty());
        EXPECT_EQ(shader.FindKernel(FastPropertyName("Main")), -1);
        // FindKernel has looked for a variant again by now; a size still only one larger means it
        // did not append a second one.
        EXPECT_EQ(shader.GetVariants().size(), c.variants.size() + 1) << "later lookups find the appended one";
    }
    // The matching variant is second and the first has a higher level, so taking the first of the
    // renderer would fail here.
    ComputeShader& named = MakeShader({MakeVariant(17, 9), MakeVariant(17, 7)});
    EXPECT_EQ(&named.GetCompatibleVariant(17, 7), &named.GetVariants()[1]) << "a renderer named explicitly matches its level exactly";
}

TEST_F(ComputeShaderTest, StoredShadersComeBackWithEveryListAndTheirCode)
{
    ComputeShader& shader = MakeShader({MakeVariant(17, 9), MakeVariant(0, 0)});
    shader.SetName("Blur");
    // Runs the same round trip with plain flags and with those of a serialized file, as both forms
    // must keep everything.
    for (int flags : {0, int(kReadWriteFromSerializedFile)})
    {
        dynamic_array<uint8_t> written(kMemTempAlloc);
        WriteObjectToVector(shader, &written, flags);
        // Holds despite the 5-byte and 1-byte code lists, so these must be padded when written.
        EXPECT_EQ(written.size() % 4, 0u);
        ComputeShader& back = MakeShader({});
        ReadObjectFromVector(&back, written, flags);
        ASSERT_EQ(back.GetVariants().size(), 2u);
        const ComputeShaderVariant& variant = back.GetVariants()[0];
        EXPECT_EQ(variant.targetLevel, 9);
        EXPECT_TRUE(variant.resourcesResolved);
        ASSERT_EQ(variant.kernels.size(), 2u);
        EXPECT_EQ(variant.kernels[1].name, FastPropertyName("Second"));
        EXPECT_EQ(variant.kernels[0].code, (std::vector<uint8_t>{1, 2, 3, 4, 5}));
        EXPECT_EQ(variant.kernels[0].builtinSamplers[0].sampler, 3);
        ASSERT_EQ(variant.constantBuffers.size(), 2u);
        EXPECT_EQ(variant.constantBuffers[0].params[0].offset, 12);
        // _Shared is second in Globals but first in Extra, so parameters read into the wrong
        // buffer or order would show.
        EXPECT_EQ(variant.constantBuffers[1].params[0].name, FastPropertyName("_Shared"));
        dynamic_array<uint8_t> again(kMemTempAlloc);
        WriteObjectToVector(back, &again, flags);
        // Writing the copy again catches what the single checks above leave out, such as a value
        // lost on reading. The sizes must agree first, or the comparison could run past the
        // shorter data.
        ASSERT_EQ(again.size(), written.size());
        EXPECT_EQ(std::memcmp(again.data(), written.data(), written.size()), 0);
    }
}

TEST_F(ComputeShaderTest, ValuesLandInTheFirstBufferThatFitsThemAndDispatchClearsOnlyBoundBuffers)
{
    ComputeShader& shader = Loaded();
    ASSERT_EQ(shader.GetKernelCount(), 2);
    // Loading creates one program per kernel, in kernel order, so the first holds the code of
    // Main.
    ASSERT_EQ(m_Device.programs.size(), 2u);
    EXPECT_EQ(m_Device.programs[0], (std::vector<uint8_t>{1, 2, 3, 4, 5}));

    const float scale = 2.5f;
    const float vector[4] = {1, 2, 3, 4};
    shader.SetValueParam(FastPropertyName("_Scale"), 4, &scale);
    // Sixteen bytes at offset 12 would end at 28 in a 16-byte buffer, so the value is refused
    // whole and the 2.5 stays.
    shader.SetValueParam(FastPropertyName("_Scale"), 16, vector);
    const float shared = 7.0f;
    // Both buffers declare _Shared; only Globals, the first with room for it, is written.
    shader.SetValueParam(FastPropertyName("_Shared"), 4, &shared);
    const float other = 9.0f;
    shader.SetValueParam(FastPropertyName("_Other"), 4, &other);
    // _Scale and _Shared dirtied Globals (1) and _Other dirtied Extra (2), together 3.
    EXPECT_EQ(shader.GetDirtyMask(), 3u);

    // Kernel 0 binds Globals only. The device is handed the full mask 3, and afterwards just bit 0
    // is cleared, which leaves 2.
    shader.DispatchComputeShader(0, 8, 4, 1);
    ASSERT_EQ(m_Device.dispatches.size(), 1u);
    const RecordedDispatch& first = m_Device.dispatches[0];
    EXPECT_EQ(first.dirty, 3u);
    // 16 bytes of Globals and 8 of Extra. Offsets in Extra therefore shift by 16: _Other is at 16
    // and its _Shared at 20.
    ASSERT_EQ(first.constants.size(), 24u);
    EXPECT_FLOAT_EQ(FloatAt(first.constants, 12), 2.5f) << "a float fits at offset 12 of 16 bytes; the vector did not";
    EXPECT_FLOAT_EQ(FloatAt(first.constants, 0), 7.0f) << "the first declaring buffer takes the value";
    EXPECT_FLOAT_EQ(FloatAt(first.constants, 20), 0.0f) << "the second declaring buffer does not";
    EXPECT_FLOAT_EQ(FloatAt(first.constants, 16), 9.0f);
    EXPECT_EQ(first.groups[0], 8u);
    EXPECT_EQ(shader.GetDirtyMask(), 2u) << "the buffer the kernel does not bind stays dirty";

    shader.DispatchComputeShader(0, 1, 1, 1);
    EXPECT_EQ(m_Device.dispatches.back().dirty, 2u) << "nothing changed in the bound buffer";
    // Kernel 1 binds Extra, so this dispatch clears the last dirty bit.
    shader.DispatchComputeShader(1, 1, 1, 1);
    EXPECT_EQ(shader.GetDirtyMask(), 0u);

    TestLogCapture log;
    // The -1 that FindKernel gives for an unknown name arrives here as the largest unsigned value;
    // 2 is the first index past the end.
    shader.DispatchComputeShader(unsigned(-1), 1, 1, 1);
    shader.DispatchComputeShader(2, 1, 1, 1);
    // The three dispatches made before the log capture, and none from the two calls above.
    EXPECT_EQ(m_Device.dispatches.size(), 3u);
    EXPECT_TRUE(log.Entries().empty()) << "an unknown kernel does nothing quietly";
}

TEST_F(ComputeShaderTest, OutputSlotsFollowTheLastBindingAndKeepAStaleTextureId)
{
    ComputeShader& shader = Loaded();
    shader.SetTextureParam(0, FastPropertyName("_Input"), TextureID(41), kTexDim3D);
    // _Result is declared as an output buffer of the kernel, yet it takes a texture too; the slot
    // then reports its bind point with the top bit set.
    shader.SetTextureParam(0, FastPropertyName("_Result"), TextureID(42), kTexDim2D);
    shader.DispatchComputeShader(0, 1, 1, 1);
    // Binding a buffer to the same slot clears that bit again and stores the buffer's ID beside
    // the old texture's.
    shader.SetBufferParam(0, FastPropertyName("_Result"), ComputeBufferID(7));
    shader.DispatchComputeShader(0, 1, 1, 1);
    ASSERT_EQ(m_Device.dispatches.size(), 2u);
    EXPECT_EQ(m_Device.dispatches[0].textures, (std::vector<int64_t>{41}));
    EXPECT_EQ(m_Device.dispatches[0].outBindPoints, (std::vector<uint32_t>{0x80000002u}));
    EXPECT_EQ(m_Device.dispatches[1].outBindPoints, (std::vector<uint32_t>{2u}));
    EXPECT_EQ(m_Device.dispatches[1].outBuffers, (std::vector<int64_t>{7}));
    EXPECT_EQ(m_Device.dispatches[1].outTextures, (std::vector<int64_t>{42})) << "the texture id stays behind";
}

TEST_F(ComputeShaderTest, DevicesWithoutComputeRefuseEveryDispatchAndOversizedVariantsAreRefused)
{
    ExpectLogged provoked1(LogType_Error, "Compute shader '' is not used on this device: its variant has more than 16 textures in a kernel.");
    ExpectLogged provoked2(LogType_Error, "Platform does not support compute shaders");
    ComputeShader& shader = Loaded();
    // Switched off only after loading, so the refusal comes from the dispatch itself and not from
    // a shader without kernels.
    gGraphicsCaps.hasComputeShaders = false;
    TestLogCapture log;
    shader.DispatchComputeShader(0, 1, 1, 1);
    shader.DispatchComputeShader(1, 1, 1, 1);
    // Two dispatches, two messages: the error is repeated on each call.
    ASSERT_EQ(log.Entries().size(), 2u);
    for (const TestLogCapture::Entry& entry : log.Entries())
        EXPECT_EQ(entry.message, "Platform does not support compute shaders");
    EXPECT_TRUE(m_Device.dispatches.empty());
    // Back on, so that the texture count is the only reason left for refusing the next shader.
    gGraphicsCaps.hasComputeShaders = true;

    ComputeShaderVariant big = MakeVariant(kGfxRendererOpenGLCore, 10);
    // One more than the 16 allowed, and only in the second kernel: one kernel over the limit
    // refuses the whole variant, so the kernel count below is 0.
    big.kernels[1].textures.assign(17, Resource("_Many", 0));
    ComputeShader& oversized = MakeShader({big});
    TestLogCapture refused;
    oversized.AwakeFromLoad(kDefaultAwakeFromLoad);
    ASSERT_EQ(refused.Entries().size(), 1u);
    EXPECT_NE(refused.Entries()[0].message.find("more than 16 textures"), std::string::npos) << refused.Entries()[0].message;
    EXPECT_EQ(oversized.GetKernelCount(), 0);
    oversized.DispatchComputeShader(0, 1, 1, 1);
    EXPECT_TRUE(m_Device.dispatches.empty());
}

TEST_F(ComputeShaderTest, BufferDataMovesWholeElementsWithinTheBuffer)
{
    struct Case { size_t count, stride, size; size_t moved; };
    // The size is capped at count x stride and then cut to whole elements. From 10 bytes with
    // stride 4, two elements or 8 bytes move; 100 is capped at 4 x 16 = 64; 15 is less than one
    // element of 16. A stride of 0 moves nothing. In the last two cases the device is still
    // called, with size 0.
    const Case kCases[] = { {4, 4, 10, 8}, {4, 16, 100, 64}, {4, 16, 15, 0}, {3, 0, 8, 0} };
    std::vector<uint8_t> bytes(128);
    for (const Case& c : kCases)
    {
        ComputeBuffer buffer(c.count, c.stride, 0);
        // Cleared per case, so the list holds just the one set and the one get that follow.
        m_Device.dataSizes.clear();
        buffer.SetData(bytes.data(), c.size);
        buffer.GetData(bytes.data(), c.size);
        EXPECT_EQ(m_Device.dataSizes, (std::vector<size_t>{c.moved, c.moved})) << c.count << " x " << c.stride << " from " << c.size;
    }
    ComputeBuffer plain(4, 4, 0);
    ComputeBuffer counted(4, 4, ComputeBuffer::kCounterFlagAppend);
    m_Device.dataSizes.clear();
    // A null source or a size of 0 stops before the device, unlike a size that only rounds down to
    // 0.
    plain.SetData(nullptr, 16);
    plain.SetData(bytes.data(), 0);
    EXPECT_TRUE(m_Device.dataSizes.empty());
    // The source comes first, and it alone needs a counter: plain to counted copies nothing,
    // counted to plain does.
    ComputeBuffer::CopyCount(&plain, &counted, 0);
    EXPECT_EQ(m_Device.copies, 0) << "a buffer without a counter has none to copy";
    ComputeBuffer::CopyCount(&counted, &plain, 0);
    EXPECT_EQ(m_Device.copies, 1);

    const int64_t before = plain.GetBufferHandle().m_ID;
    // Takes the device ID from every live buffer while the objects stay, so plain and counted can
    // be given new ones later.
    ComputeBuffer::UnloadAllFromGfxDevice();
    EXPECT_FALSE(plain.GetBufferHandle().IsValid());
    plain.SetData(bytes.data(), 16);
    EXPECT_TRUE(m_Device.dataSizes.empty()) << "a buffer without a device id takes no data";
    ComputeBuffer::ReloadAllToGfxDevice();
    EXPECT_TRUE(plain.GetBufferHandle().IsValid());
    // Plain was constructed before counted and the new IDs rise in creation order, so the lower ID
    // shows which was reloaded first.
    EXPECT_LT(plain.GetBufferHandle().m_ID, counted.GetBufferHandle().m_ID) << "reloaded oldest first";
    EXPECT_NE(plain.GetBufferHandle().m_ID, before);
}
