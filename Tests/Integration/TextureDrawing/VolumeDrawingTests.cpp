// 3D texture assets uploaded through the legacy GL device, direct and behind its render
// thread, on the software rasteriser and sampled slice by slice with one fixed-function
// stage: the colour each depth shows is the slice the script wrote there.
#include "Runtime/GfxDevice/opengl/Tests/HeadlessDeviceFixture.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Tests/Integration/TextureDrawing/TextureStageDrawing.h"

namespace
{
    // The object model is started by the program's environment (the 2D texture tests').
    class VolumeDrawingTest : public HeadlessDeviceTest<16, 16>
    {
    protected:
        void TearDown() override
        {
            for (Texture3D* volume : m_Volumes)
                DestroySingleObject(volume);
            if (m_Device != nullptr)
                m_Device->DeleteTextureCombiners(m_Combiners);
            HeadlessDeviceTest<16, 16>::TearDown();
        }

        // A 2 x 2 volume of solid slices, point sampled and clamped, without levels.
        Texture3D& NewVolume(const std::vector<ColorRGBA32>& slices)
        {
            Texture3D* volume = static_cast<Texture3D*>(Object::Produce(Texture3D::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
            m_Volumes.push_back(volume);
            volume->Reset();
            EXPECT_TRUE(volume->InitTexture(2, 2, int(slices.size()), kTexFormatRGBA32, false));
            std::vector<ColorRGBA32> texels;
            for (const ColorRGBA32& slice : slices)
                texels.insert(texels.end(), 4, slice);
            volume->SetPixels32(int(texels.size()), texels.data(), 0);
            volume->GetSettings().m_FilterMode = kTexFilterNearest;
            volume->GetSettings().m_WrapMode = kTexWrapClamp;
            return *volume;
        }

        // The whole frame samples the volume at one depth.
        Pixel DrawAtDepth(TextureID volume, float depth)
        {
            const float texCoords[4][3] = {{0, 0, depth}, {1, 0, depth}, {1, 1, depth}, {0, 1, depth}};
            DrawTextureStage(*m_Device, m_Combiners, volume, kTexDim3D, texCoords);
            return ReadBack()[(kHeight / 2) * kWidth + kWidth / 2];
        }

        std::vector<Texture3D*> m_Volumes;
        TextureCombinersHandle m_Combiners;
    };

    class VolumeDrawingTestOnEachDevice : public OnEachHeadlessDevice<VolumeDrawingTest>
    {
    };
    INSTANTIATE_HEADLESS_DEVICES(VolumeDrawingTestOnEachDevice);

    Pixel Of(const ColorRGBA32& c) { return Pixel{c.r, c.g, c.b, c.a}; }
}

// Applied again with new slices, the volume shows the new ones: the first upload's pixels
// are no longer the script's once it has written over them.
TEST_P(VolumeDrawingTestOnEachDevice, EachDepthShowsItsSliceAndAnotherApplyShowsTheNewSlices)
{
    if (m_Device == nullptr)
        GTEST_SKIP() << "no headless GL context";
    if (OnCoreDevice())
        GTEST_SKIP() << "the core device's fixed-function stages sample 2D and cube textures only";
    ASSERT_TRUE(gGraphicsCaps.has3DTexture);
    const std::vector<ColorRGBA32> first = {ColorRGBA32(255, 0, 0, 255), ColorRGBA32(0, 255, 0, 255), ColorRGBA32(0, 0, 255, 255),
                                            ColorRGBA32(255, 255, 255, 255)};
    Texture3D& volume = NewVolume(first);
    volume.UpdateImageData(false);
    for (size_t slice = 0; slice < first.size(); ++slice)
        EXPECT_EQ(DrawAtDepth(volume.GetTextureID(), (float(slice) + 0.5f) / float(first.size())), Of(first[slice])) << "slice " << slice;

    const std::vector<ColorRGBA32> second = {ColorRGBA32(0, 255, 255, 255), ColorRGBA32(255, 0, 255, 255), ColorRGBA32(255, 255, 0, 255),
                                             ColorRGBA32(0, 0, 0, 255)};
    std::vector<ColorRGBA32> texels;
    for (const ColorRGBA32& slice : second)
        texels.insert(texels.end(), 4, slice);
    volume.SetPixels32(int(texels.size()), texels.data(), 0);
    volume.UpdateImageData(false);
    for (size_t slice = 0; slice < second.size(); ++slice)
        EXPECT_EQ(DrawAtDepth(volume.GetTextureID(), (float(slice) + 0.5f) / float(second.size())), Of(second[slice])) << "slice " << slice;
}
