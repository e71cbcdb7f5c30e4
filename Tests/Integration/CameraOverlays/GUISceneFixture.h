/*
 * Prepares a scene in which GUI textures can be drawn with the engine's built-in resources,
 * written to a fresh temporary folder for each test. After the base has made the device, SetUp
 * brings up the file system, asynchronous reads, the persistent manager and then the resources,
 * since each later step relies on earlier ones. TearDown releases the textures and resources while
 * the device still exists, lets the base drop it, and then removes the managers and the folder. If
 * the base produces no device, SetUp stops early and TearDown skips the matching work. The helper
 * methods create elements, layers and textures, and record what tear-down has to release.
 */
#pragma once

// A camera scene on the headless legacy device with the built-in resources file written
// and mounted, so the GUI texture material comes from the engine's own shader.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include "Runtime/Camera/RenderLayers/GUILayer.h"
#include "Runtime/Camera/RenderLayers/GUITexture.h"
#include "Runtime/Camera/RenderLoops/Tests/RenderLoopTestScene.h"
#include "Runtime/File/AsyncReadManagerThreaded.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Tools/DataFolderWriter/BuiltinShaders.h"

namespace GUIDrawing
{
    using namespace RenderLoopTesting;

    template<int W, int H>
    class GUISceneTest : public SceneTest<W, H>
    {
    protected:
        // The base depends on W and H, so its members are not found by plain name: m_Device comes
        // in through the using declaration, and m_GameObjects is reached through this->.
        typedef SceneTest<W, H> Base;
        using Base::m_Device;

        void SetUp() override
        {
            Base::SetUp();
            if (m_Device == nullptr)
                return;
            // Remembered so that TearDown shuts the file system down only if this fixture started
            // it.
            m_StartedFileSystem = !FileSystemIsMounted();
            if (m_StartedFileSystem)
                FileSystem::Start();
            // mkdtemp replaces the X characters in place, so this must be a writable array and not
            // a pointer to a literal.
            char pattern[] = "/tmp/orlim-gui-XXXXXX";
            ASSERT_NE(mkdtemp(pattern), nullptr);
            m_Folder = pattern;
            InitializeAsyncReadManager();
            m_Persistent = ORLIM_NEW(PathNamePersistentManager, kMemManager)(2);
            const std::string contents = m_Folder + "/Contents";
            // The file has to exist before paths are remapped to it and resources are loaded from
            // it.
            ASSERT_TRUE(WriteBuiltinResources(contents));
            AddPathRemapsForBuiltinResources(contents);
            InitializeAllResources();
            Shader::LoadDefaultShaders();
            ASSERT_NE(GetGUI2DMaterial(), nullptr) << "the built-in GUI texture shader";
        }

        void TearDown() override
        {
            if (m_Mapper != nullptr)
            {
                // The slot is cleared before the mapper is destroyed, so the context never points
                // at a dead object.
                SetManagerPtrInContext(kScriptMapperSlot, nullptr);
                DestroySingleObject(m_Mapper);
                m_Mapper = nullptr;
            }
            // The device goes (and its pointer with it) in the base's tear-down.
            const bool started = m_Device != nullptr;
            if (started)
            {
                for (Texture2D* texture : m_Textures)
                    DestroySingleObject(texture);
                m_Textures.clear();
                // The limit is global state that a test may have raised; it is put back so that
                // the next test's textures are not affected.
                Texture::SetMasterTextureLimit(0, false);
                if (Orlim::Material* material = GetGUI2DMaterial())
                    DestroySingleObject(material);
                GetBuiltinResourceManager().DestroyAllResources();
                Shader::UnloadDefaultTechneShader();
                // The next test starts as a fresh runtime does, without the table: a lookup before
                // it registers the table again then finds nothing without a word.
                BuiltinResourceManager::StaticDestroy(nullptr);
                BuiltinResourceManager::StaticInitialize(nullptr);
            }
            Base::TearDown();
            if (started)
            {
                // These go after the base's tear-down, in the reverse order of SetUp, and the
                // folder is removed only once the managers that could read from it are gone.
                ORLIM_DELETE(m_Persistent, kMemManager);
                CleanupAsyncReadManager();
                std::filesystem::remove_all(m_Folder);
                if (m_StartedFileSystem)
                    FileSystem::Shutdown();
            }
        }

        // One colour over every texel, point sampled, uploaded.
        Texture2D& NewSolidTexture(int width, int height, const Pixel& texel, int flags = 0)
        {
            Texture2D* texture = Produce<Texture2D>();
            // Recorded before initialisation, so the texture is released in TearDown even if the
            // check below fails.
            m_Textures.push_back(texture);
            texture->Reset();
            EXPECT_TRUE(texture->InitTexture(width, height, kTexFormatRGBA32, flags));
            uint8_t* data = texture->GetWritableImageData();
            // With mipmaps the byte count covers the whole chain, so every level gets the same
            // colour. Without them a 4 by 4 texture has 64 bytes, which is 16 texels.
            const int bytes = (flags & kTextureInitMipMap) ? CalculateImageMipMapSize(width, height, kTexFormatRGBA32) : width * height * 4;
            for (int i = 0; i < bytes / 4; ++i)
                std::memcpy(data + size_t(i) * 4, &texel, 4);
            // Nearest filtering and clamping keep the colours at an element's edges exact, so
            // tests can compare pixels for equality. Both are set before AwakeFromLoad.
            texture->GetSettings().m_FilterMode = kTexFilterNearest;
            texture->GetSettings().m_WrapMode = kTexWrapClamp;
            texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
            return *texture;
        }

        // A GUI texture on a game object of its own at viewport position p and scale s.
        GUITexture& AddGUITexture(const Vector3f& position, const Vector3f& scale, Texture* texture, const Rectf& inset = Rectf(0, 0, 0, 0))
        {
            // The inset and colour are set before the object is activated, and the texture is
            // given last. A null texture is allowed for tests that only need the rectangle.
            Orlim::GameObject& gameObject = NewGameObjectWithTransform();
            Transform* transform = gameObject.QueryComponent<Transform>();
            transform->SetPosition(position);
            transform->SetLocalScale(scale);
            this->m_GameObjects.push_back(&gameObject);
            GUITexture* element = Produce<GUITexture>();
            element->Reset();
            gameObject.AddComponentInternal(element);
            element->SetPixelInset(inset);
            element->SetColor(ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f));
            gameObject.Activate();
            element->AwakeFromLoad(kDefaultAwakeFromLoad);
            if (texture != nullptr)
                element->SetTexture(texture);
            return *element;
        }

        GUILayer& AddGUILayer(Camera& camera)
        {
            GUILayer* layer = Produce<GUILayer>();
            camera.GetGameObject().AddComponentInternal(layer);
            layer->AwakeFromLoad(kDefaultAwakeFromLoad);
            return *layer;
        }

        // Built-in shaders found by name (the script mapper), as the player's start-up registers them.
        void MapBuiltinShader(const char* resourceName)
        {
            // The mapper is made on the first call and shared by later ones; TearDown removes it.
            if (m_Mapper == nullptr)
            {
                m_Mapper = Produce<ScriptMapper>();
                SetManagerPtrInContext(kScriptMapperSlot, m_Mapper);
            }
            Shader* shader = GetBuiltinResourceManager().GetResource<Shader>(resourceName);
            // A failing ASSERT returns from this helper only, so the calling test goes on unless
            // it checks for the failure.
            ASSERT_NE(shader, nullptr) << resourceName;
            m_Mapper->AddShader(*shader);
        }

        ScriptMapper* m_Mapper = nullptr;
        bool m_StartedFileSystem = false;
        std::string m_Folder;
        PathNamePersistentManager* m_Persistent = nullptr;
        std::vector<Texture2D*> m_Textures;
    };
}
