// A texture given to a procedural material's image input is read by the generation
// thread while the scene runs on: held back at that read until the main thread has
// destroyed or rewritten the texture, the generation still sees the pixels the rebuild
// was asked with.
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/Substance/Tests/SubstanceTestFixture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
    // One image input, "image" (uid 4, kit index 3), copied by the one output; with a
    // second, "other" (uid 5, kit index 4), that the output does not read.
    ProceduralMaterialDescription MakeImageMaterial(bool withOther = false)
    {
        ProceduralMaterialDescription description = MakeColourFillMaterial("Imaged", 2, 0);
        SubstanceKitFormat::Package package = MakeColourFillPackage("Imaged", 2, 0);
        SubstanceKitFormat::Input image;
        image.uid = 4;
        image.type = 5;
        image.identifier = "image";
        package.graphs[0].inputs.push_back(image);
        if (withOther)
        {
            image.uid = 5;
            image.identifier = "other";
            package.graphs[0].inputs.push_back(image);
        }
        SubstanceKitFormat::Output copy;
        copy.uid = kSubstanceWriterFirstOutputUID;
        copy.generator = SubstanceKitFormat::kGeneratorImage;
        copy.imageInputUID = 4;
        copy.imageFormat = 0;
        package.graphs[0].outputs.push_back(copy);
        description.package = SubstanceKitFormat::WritePackage(package);
        const float zero[4] = {0, 0, 0, 0};
        description.inputs.push_back(MakeSubstanceInput("image", 5, 4, 3, zero));
        if (withOther)
            description.inputs.push_back(MakeSubstanceInput("other", 5, 5, 4, zero));
        ProceduralOutputDescription output;
        output.name = "Imaged_0";
        output.packageUID = kSubstanceWriterFirstOutputUID;
        description.outputs.push_back(output);
        for (SubstanceInput& input : description.inputs)
            input.alteredTexturesUID.insert(output.packageUID);
        description.flags = kProceduralFlagReadable;
        return description;
    }

    void Fill(Texture2D& texture, ColorRGBA32 color)
    {
        ImageReference image;
        ASSERT_TRUE(texture.GetWriteImageReference(&image, 0, 0));
        image.ClearImage(color, ImageReference::CLEAR_COLOR_ALPHA);
    }

    // The generation thread waits here, at its read of the input, until let go.
    std::atomic<bool> s_AtRead{false};
    std::atomic<bool> s_LetGo{true};
    void WaitAtRead()
    {
        s_AtRead = true;
        while (!s_LetGo.load())
            std::this_thread::yield();
    }

    class ProceduralImageInputTest : public SubstanceTest
    {
    protected:
        void TearDown() override
        {
            ProceduralMaterial::s_BeforeTextureInputReadForTests = nullptr;
            s_LetGo = true;
            for (Texture2D* texture : m_Textures)
                if (texture != nullptr)
                    DestroySingleObject(texture);
            SubstanceTest::TearDown();
        }

        Texture2D& NewTexture(ColorRGBA32 color)
        {
            Texture2D* texture = static_cast<Texture2D*>(Object::Produce(Texture2D::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
            texture->Reset();
            EXPECT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, 0));
            texture->SetIsReadable(true);
            Fill(*texture, color);
            m_Textures.push_back(texture);
            return *texture;
        }

        // The first texel of the last output uploaded.
        ColorRGBA32 LastOutputTexel() const
        {
            if (m_Device->uploads.empty() || m_Device->uploads.back().pixels.size() < 4)
                return ColorRGBA32(0, 0, 0, 0);
            const std::vector<uint8_t>& p = m_Device->uploads.back().pixels;
            return ColorRGBA32(p[0], p[1], p[2], p[3]);
        }

        // Rebuilds the material from a texture of this colour and holds the worker at its
        // read; false when it never got there.
        bool HoldTheWorkerIn(ProceduralMaterial& material, ColorRGBA32 color)
        {
            material.SetSubstanceTexture("image", &NewTexture(color));
            s_AtRead = false;
            s_LetGo = false;
            ProceduralMaterial::s_BeforeTextureInputReadForTests = &WaitAtRead;
            material.RebuildTextures();
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!s_AtRead.load() && std::chrono::steady_clock::now() < until)
            {
                System().Update(false);
                std::this_thread::yield();
            }
            return s_AtRead.load();
        }

        // The hook goes before the worker is let go, which reads it next.
        static void LetTheWorkerGo()
        {
            ProceduralMaterial::s_BeforeTextureInputReadForTests = nullptr;
            s_LetGo = true;
        }

        std::vector<Texture2D*> m_Textures;
    };
}

TEST_F(ProceduralImageInputTest, TheGenerationReadsTheInputAsItWasWhenTheRebuildWasAsked)
{
    const ColorRGBA32 red(255, 0, 0, 255), blue(0, 0, 255, 255);
    struct Case
    {
        const char* what;
        std::function<void(Texture2D*&)> change;
    };
    const Case kCases[] = {
        {"texture rewritten", [blue](Texture2D*& texture) { Fill(*texture, blue); }},
        {"texture destroyed",
         [this](Texture2D*& texture) {
             m_Textures.erase(std::find(m_Textures.begin(), m_Textures.end(), texture));
             DestroySingleObject(texture);
             texture = nullptr;
         }},
    };
    for (const Case& c : kCases)
    {
        ProceduralMaterial& material = *Make(MakeImageMaterial()).material;
        material.AwakeFromLoad(kDefaultAwakeFromLoad);
        Finish(material);
        Texture2D* input = &NewTexture(red);
        material.SetSubstanceTexture("image", input);
        material.RebuildTexturesImmediately();
        ASSERT_EQ(LastOutputTexel(), red) << c.what << ": the output copies its input";

        Fill(*input, ColorRGBA32(0, 255, 0, 255));
        s_AtRead = false;
        s_LetGo = false;
        ProceduralMaterial::s_BeforeTextureInputReadForTests = &WaitAtRead;
        const size_t uploads = m_Device->uploads.size();
        material.RebuildTextures();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!s_AtRead.load() && std::chrono::steady_clock::now() < until)
        {
            System().Update(false);
            std::this_thread::yield();
        }
        ASSERT_TRUE(s_AtRead.load()) << c.what << ": the generation reached its read";
        c.change(input);
        ProceduralMaterial::s_BeforeTextureInputReadForTests = nullptr;
        s_LetGo = true;
        Finish(material);
        ASSERT_GT(m_Device->uploads.size(), uploads) << c.what;
        EXPECT_EQ(LastOutputTexel(), ColorRGBA32(0, 255, 0, 255)) << c.what << ": the pixels the rebuild was asked with";
    }
}

// A texture given to an image input with no rebuild, then the cache cleared: the
// generation that the clearing queues reads that texture, as a rebuild's would.
TEST_F(ProceduralImageInputTest, ClearingTheCacheGeneratesFromTheTextureLastGiven)
{
    const ColorRGBA32 green(0, 255, 0, 255), blue(0, 0, 255, 255);
    struct Case { const char* what; bool generatedBefore; };
    const Case kCases[] = { { "the first texture given", false }, { "a texture given after another", true } };
    for (const Case& c : kCases)
    {
        ProceduralMaterial& material = *Make(MakeImageMaterial()).material;
        material.AwakeFromLoad(kDefaultAwakeFromLoad);
        Finish(material);
        if (c.generatedBefore)
        {
            material.SetSubstanceTexture("image", &NewTexture(green));
            material.RebuildTexturesImmediately();
            ASSERT_EQ(LastOutputTexel(), green) << c.what;
        }
        TestLogCapture log;
        material.SetSubstanceTexture("image", &NewTexture(blue));
        const size_t uploads = m_Device->uploads.size();
        material.ClearCache();
        Finish(material);
        ASSERT_GT(m_Device->uploads.size(), uploads) << c.what << ": the clearing generated";
        EXPECT_EQ(LastOutputTexel(), blue) << c.what;
        EXPECT_EQ(log.Messages(), std::vector<std::string>()) << c.what;
    }
}

// A texture given while the material's computation waits in the queue joins that
// computation, which then reads the texture given last.
TEST_F(ProceduralImageInputTest, ATextureGivenToAQueuedComputationIsTheOneItReads)
{
    const ColorRGBA32 red(255, 0, 0, 255), green(0, 255, 0, 255), blue(0, 0, 255, 255);
    ProceduralMaterial& first = *Make(MakeImageMaterial()).material;
    ProceduralMaterial& second = *Make(MakeImageMaterial()).material;
    for (ProceduralMaterial* material : { &first, &second })
    {
        material->AwakeFromLoad(kDefaultAwakeFromLoad);
        Finish(*material);
    }
    // The worker is held in the first material's computation, so the second's stays queued.
    ASSERT_TRUE(HoldTheWorkerIn(first, red)) << "the first material's computation reached its read";
    second.SetSubstanceTexture("image", &NewTexture(green));
    second.RebuildTextures();
    second.SetSubstanceTexture("image", &NewTexture(blue));
    const size_t uploads = m_Device->uploads.size();
    LetTheWorkerGo();
    Finish(first);
    Finish(second);
    // In queue order: the first material's output, then the second's.
    ASSERT_EQ(m_Device->uploads.size(), uploads + 2) << "both materials generated";
    EXPECT_EQ(LastOutputTexel(), blue);
}

// A queued computation reads each input as it was when its rebuild was asked: giving
// another input a texture afterwards does not take the first input's pixels again.
TEST_F(ProceduralImageInputTest, GivingOneInputATextureLeavesTheOthersAsTheRebuildHeldThem)
{
    const ColorRGBA32 red(255, 0, 0, 255), green(0, 255, 0, 255), blue(0, 0, 255, 255);
    ProceduralMaterial& first = *Make(MakeImageMaterial()).material;
    ProceduralMaterial& second = *Make(MakeImageMaterial(true)).material;
    for (ProceduralMaterial* material : { &first, &second })
    {
        material->AwakeFromLoad(kDefaultAwakeFromLoad);
        Finish(*material);
    }
    // The worker is held in the first material's computation, so the second's stays queued.
    ASSERT_TRUE(HoldTheWorkerIn(first, red)) << "the first material's computation reached its read";
    Texture2D& image = NewTexture(green);
    second.SetSubstanceTexture("image", &image);
    second.RebuildTextures();
    Fill(image, blue);
    second.SetSubstanceTexture("other", &NewTexture(red));
    const size_t uploads = m_Device->uploads.size();
    LetTheWorkerGo();
    Finish(first);
    Finish(second);
    ASSERT_EQ(m_Device->uploads.size(), uploads + 2) << "both materials generated";
    EXPECT_EQ(LastOutputTexel(), green) << "the image input as the rebuild was asked";
}
