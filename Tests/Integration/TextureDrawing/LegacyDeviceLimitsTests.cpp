// What the legacy OpenGL device on the software rasteriser lacks, as its users meet it:
// sparse textures are refused when made and compute dispatches say the platform has none.
#include "Runtime/GfxDevice/opengl/Tests/HeadlessDeviceFixture.h"
#include "Runtime/Graphics/SparseTexture.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
    typedef HeadlessDeviceTest<16, 16> LegacyDeviceLimitsTest;
}

TEST_F(LegacyDeviceLimitsTest, SparseTexturesAndComputeDispatchesAreRefusedWithTheirMessages)
{
    // Both expectations live to the end of the test, around the narrower captures that count the
    // messages of each part.
    ExpectLogged provoked1(LogType_Error, "Platform does not support compute shaders");
    ExpectLogged provoked2(LogType_Error, "Sparse textures are not supported");
    SparseTexture* sparse = static_cast<SparseTexture*>(Object::Produce(SparseTexture::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    sparse->Reset();
    {
        TestLogCapture log;
        EXPECT_FALSE(sparse->InitTexture(16384, 16384, kTexFormatARGB32, -1, false));
        // This has to be an ASSERT, because the next line reads entry 0.
        ASSERT_EQ(log.Entries().size(), 1u);
        EXPECT_EQ(log.Entries()[0].message, "Sparse textures are not supported");
        // The count stays at 1: the refused upload adds no second message to the one from
        // InitTexture.
        sparse->UploadTile(0, 0, 0, nullptr, 0);
        EXPECT_EQ(log.Entries().size(), 1u) << "tile uploads fail quietly without device support";
    }
    DestroySingleObject(sparse);

    ComputeShader* compute = static_cast<ComputeShader*>(Object::Produce(ComputeShader::GetClassIDStatic(), 0, kMemShader, kObjectCreateRegisterLocked));
    ComputeShaderVariant variant;
    // The variant is marked for the OpenGL renderer and given one kernel, so that FindKernel
    // succeeds with index 0. The dispatches below are then refused for want of platform support
    // and not for a missing kernel.
    variant.targetRenderer = kGfxRendererOpenGL;
    ComputeShaderKernel kernel;
    kernel.name = Techne::FastPropertyName("CSMain");
    variant.kernels.push_back(kernel);
    compute->GetVariants().push_back(variant);
    compute->AwakeFromLoad(kDefaultAwakeFromLoad);
    const int main = compute->FindKernel(Techne::FastPropertyName("CSMain"));
    EXPECT_EQ(main, 0);
    {
        TestLogCapture log;
        compute->DispatchComputeShader(unsigned(main), 1, 1, 1);
        // A second dispatch with other group counts shows that the message is repeated and not
        // logged just once: two calls, two entries.
        compute->DispatchComputeShader(unsigned(main), 4, 4, 1);
        ASSERT_EQ(log.Entries().size(), 2u) << "every dispatch says so";
        for (const TestLogCapture::Entry& entry : log.Entries())
            EXPECT_EQ(entry.message, "Platform does not support compute shaders");
    }
    DestroySingleObject(compute);
}
