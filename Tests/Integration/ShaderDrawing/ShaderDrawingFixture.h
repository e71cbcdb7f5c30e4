#pragma once

// Shader assets and materials written to files, loaded by the engine and drawn through a
// headless device on the software rasteriser into a render surface that is read back.
// The built-in resources file holds the engine's own shaders, the error shader among them.
#include <cstdlib>
#include <filesystem>
#include <string>
#include "Runtime/File/AsyncReadManagerThreaded.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/RenderSurface.h"
#include "Runtime/GfxDevice/opengl/Tests/HeadlessDeviceFixture.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderImpl/IntShader.h"
#include "Runtime/Shaders/ShaderImpl/PropertySheet.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPassContext.h"
#include "Runtime/Testing/GLSLTestPrograms.h"
#include "Runtime/Testing/ObjectModelStartup.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Tools/DataFolderWriter/BuiltinShaders.h"
#include "Tools/DataFolderWriter/CoreGLSLWriter.h"
#include "Tools/DataFolderWriter/SerializedFileWriter.h"

namespace ShaderDrawing
{
    const Pixel kRed = {255, 0, 0, 255}, kGreen = {0, 255, 0, 255}, kMagenta = {255, 0, 255, 255};

    // A pass whose GLSL program (by default one that fills with _Color) comes after a
    // first variant for another device, which is never compiled here.
    inline std::string SolidShader(const char* name, const char* program = kUniformColorGLSLProgram)
    {
        return std::string("Shader \"") + name + "\" {\n"
               "Properties { _Color (\"Color\", Color) = (0, 1, 0, 1) }\n"
               "SubShader { Pass { Cull Off ZTest Always\n"
               "Program \"vp\" { SubProgram \"opengl \" { Keywords { \"TEST_OTHER_DEVICE\" } \"!!GLES3 void main() {}\" }\n"
               "SubProgram \"opengl \" { \"" + program + "\" } }\n"
               "} } }\n";
    }

    class ShaderAssetDrawingTest : public HeadlessDeviceTest<16, 16>
    {
    protected:
        void SetUp() override
        {
            HeadlessDeviceTest<16, 16>::SetUp();
            if (m_Device == nullptr)
                return;
            m_StartedFileSystem = !FileSystemIsMounted();
            if (m_StartedFileSystem)
                FileSystem::Start();
            char pattern[] = "/tmp/orlim-shaders-XXXXXX";
            ASSERT_NE(mkdtemp(pattern), nullptr);
            m_Folder = pattern;
            InitializeAsyncReadManager();
            m_Persistent = ORLIM_NEW(PathNamePersistentManager, kMemManager)(2);
            const std::string contents = m_Folder + "/Contents";
            ASSERT_TRUE(WriteBuiltinResources(contents));
            AddPathRemapsForBuiltinResources(contents);
            InitializeAllResources();
            Shader::LoadDefaultShaders();
            ASSERT_NE(Shader::GetDefault(), nullptr);

            const TextureID texture = m_Device->CreateTextureID();
            m_Color = m_Device->CreateRenderColorSurface(texture, kWidth, kHeight, 1, 0, static_cast<TextureDimension>(2),
                                                         static_cast<RenderTextureFormat>(0), 0);
            ASSERT_TRUE(m_Color.IsValid());
            m_ColorTexture = texture;
            // A depth surface of the colour's size: the screen's is larger, which the device refuses.
            m_Depth = m_Device->CreateRenderDepthSurface(TextureID(), kWidth, kHeight, 1, static_cast<TextureDimension>(2),
                                                         static_cast<DepthBufferFormat>(2), 0);
            ASSERT_TRUE(m_Depth.IsValid());
            GfxRenderTargetSetup setup;
            setup.colorCount = 1;
            setup.color[0] = m_Color;
            setup.depth = m_Depth;
            m_Device->SetRenderTargets(setup);
        }

        void TearDown() override
        {
            if (m_Device != nullptr)
            {
                for (Shader* shader : m_Loaded)
                    DestroySingleObject(shader);
                // The default material outlives the test's device, and nothing in the engine
                // drops the passes a material recorded on a device that goes: the next test's
                // draw would replay them on a freed device. Dropped here, every material's.
                Orlim::Material::ResetAllMaterialsCachedPasses();
                GfxRenderTargetSetup screen;
                screen.colorCount = 1;
                screen.color[0] = RenderSurfaceHandle(m_Device->GetBackBufferColorSurface());
                screen.depth = RenderSurfaceHandle(m_Device->GetBackBufferDepthSurface());
                m_Device->SetRenderTargets(screen);
                if (m_Color.IsValid())
                    m_Device->DestroyRenderSurface(m_Color);
                if (m_Depth.IsValid())
                    m_Device->DestroyRenderSurface(m_Depth);
                m_Device->DeleteTexture(m_ColorTexture);
                GetBuiltinResourceManager().DestroyAllResources();
                Shader::UnloadDefaultTechneShader();
                Shader::HandleShadersWithErrors();
                // The next test starts as a fresh runtime does, without the table: a lookup before
                // it registers the table again then finds nothing without a word.
                BuiltinResourceManager::StaticDestroy(nullptr);
                BuiltinResourceManager::StaticInitialize(nullptr);
                ORLIM_DELETE(m_Persistent, kMemManager);
                CleanupAsyncReadManager();
                std::filesystem::remove_all(m_Folder);
                if (m_StartedFileSystem)
                    FileSystem::Shutdown();
            }
            HeadlessDeviceTest<16, 16>::TearDown();
        }

        // Written into its own file, then read back by the persistent manager, which awakes it.
        // The tests' programs are written for the legacy device; unless asked otherwise the
        // core device gets their twins.
        Shader* LoadShader(const std::string& source, const char* fileName, bool forEveryDevice = true)
        {
            Shader* written = static_cast<Shader*>(Object::Produce(ClassID(Shader), 0, kMemShader, kObjectCreateRegisterLocked));
            written->SetScriptDontDirty(forEveryDevice ? WithGLCorePrograms(source) : source);
            const std::string path = m_Folder + "/" + fileName;
            SerializedFileWriter writer(path);
            writer.AddObject(*written, 1);
            EXPECT_TRUE(writer.WriteToFile(path));
            DestroySingleObject(written);
            Shader* shader = dynamic_cast<Shader*>(m_Persistent->ReadObject(m_Persistent->GetInstanceIDFromPathAndFileID(path, 1), kAwakeFromLoadQueueMode));
            if (shader != nullptr)
                m_Loaded.push_back(shader);
            return shader;
        }

        Pixel DrawQuad(Shader& shader, const Techne::PropertySheet* properties)
        {
            m_Device->Clear(7, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
            shader.SetPass(shader.GetActiveSubShaderIndex(), 0, 0, properties, *Techne::g_SharedPassContext);
            m_Device->ImmediateBegin(kPrimitiveQuads, nullptr);
            // Clockwise: rendering into a texture flips the picture, and passes cull back faces.
            const float corners[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
            for (const float* c : corners)
                m_Device->ImmediateVertex(c[0], c[1], 0);
            m_Device->ImmediateEnd();
            const std::vector<Pixel> pixels = ReadBack();
            for (const Pixel& p : pixels)
                EXPECT_EQ(p, pixels[0]) << "the quad covers the whole surface";
            return pixels[0];
        }

        // A quad over the whole surface with texture coordinates 0..1 from the lower left,
        // after the pass is set; the frame read back.
        std::vector<Pixel> DrawUnitQuad(const ChannelAssigns* channels)
        {
            m_Device->ImmediateBegin(kPrimitiveQuads, channels);
            const float corners[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
            for (const float* c : corners)
            {
                m_Device->ImmediateTexCoordAll(c[0], c[1], 0);
                m_Device->ImmediateVertex(c[0] * 2 - 1, c[1] * 2 - 1, 0);
            }
            m_Device->ImmediateEnd();
            return ReadBack();
        }

        bool m_StartedFileSystem = false;
        std::string m_Folder;
        PathNamePersistentManager* m_Persistent = nullptr;
        RenderSurfaceHandle m_Color;
        RenderSurfaceHandle m_Depth;
        TextureID m_ColorTexture;
        std::vector<Shader*> m_Loaded;
    };
}
