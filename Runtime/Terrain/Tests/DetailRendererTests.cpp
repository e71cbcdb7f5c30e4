// The detail renderer over a 100 x 100 terrain of 10 x 10 detail patches: the window of
// patches around the camera, culling by distance and frustum, the draws it queues with
// the waving values, the cache kept or collected, layers naming no prototype skipped.
#include <gtest/gtest.h>
#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Math/FloatConversion.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Terrain/DetailRenderer.h"
#include "Runtime/Terrain/Tests/TerrainTestSupport.h"
#include "Runtime/Testing/GfxDeviceRecording.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
    // The names stand in the order of the detail modes: index 0 is the shader for billboards, 1
    // for vertex-lit and 2 for grass. The fallback test leaves out index 0 and registers the other
    // two by position, so a new order would change which mode lacks its shader.
    const char* const kDetailShaders[3] = { "Hidden/TerrainEngine/Details/BillboardWavingDoublePass", "Hidden/TerrainEngine/Details/Vertexlit",
                                            "Hidden/TerrainEngine/Details/WavingDoublePass" };

    // Builds the source of a small shader under the given name. Its two properties matter to the
    // tests: the atlas is read back through _MainTex, and the default of 0.5 for _Cutoff differs
    // from the 0.375 expected of the grass material.
    std::string DetailShader(const char* name)
    {
        return std::string("Shader \"") + name +
               "\" { Properties { _MainTex (\"Base\", 2D) = \"white\" {} _Cutoff (\"Cutoff\", Float) = 0.5 } SubShader { Pass { } } }";
    }

    // Holds all that a render needs. A test registers its shaders first, then calls MakeTerrain,
    // whose new renderer looks those shaders up, then PlaceCamera, and only then Render. Draws
    // reads the camera and CachedKeys the renderer without a null check, so neither may be called
    // before those steps.
    class DetailRendererTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The same recording device serves as the current and the real device, and is
            // installed before any shader, texture or camera is created.
            SetGfxDevice(&m_Device);
            SetRealGfxDevice(&m_Device);
            m_Mapper = static_cast<ScriptMapper*>(Object::Produce(ClassID(ScriptMapper), 0, kMemManager, kObjectCreateRegisterLocked));
            m_Objects.Keep(m_Mapper);
            // AddShader registers with this same mapper, so code that takes the mapper from the
            // slot finds the shaders of the test.
            SetManagerPtrInContext(kScriptMapperSlot, m_Mapper);
            RenderManager::InitializeClass();
            GetRenderManager().SetWindowRect(Rectf(0, 0, 400, 300));
        }
        void TearDown() override
        {
            // The queued draws go first, while the renderer that queued them still exists, and the
            // renderer goes before the manager slot and the devices are emptied. The camera is
            // null if the test never placed one.
            if (m_Camera != nullptr)
                m_Camera->ClearIntermediateRenderers();
            m_Renderer.reset();
            RenderManager::CleanupClass();
            SetManagerPtrInContext(kScriptMapperSlot, nullptr);
            SetGfxDevice(nullptr);
            SetRealGfxDevice(nullptr);
        }

        Shader& AddShader(const std::string& source)
        {
            Shader* shader = static_cast<Shader*>(Object::Produce(ClassID(Shader), 0, kMemShader, kObjectCreateRegisterLocked));
            m_Objects.Keep(shader);
            shader->SetScript(source);
            m_Mapper->AddShader(*shader);
            return *shader;
        }
        void AddDetailShaders()
        {
            for (const char* name : kDetailShaders)
                AddShader(DetailShader(name));
        }

        // 100 x 20 x 100 units, 10 x 10 patches of 8 x 8 samples, quad prototypes of the
        // given modes; every patch gets one object of each prototype in its first sample.
        TerrainData& MakeTerrain(std::initializer_list<int> modes)
        {
            TerrainData& data = m_Objects.NewTerrainData();
            data.GetHeightmap().SetSize(Vector3f(100, 20, 100));
            DetailDatabase& details = data.GetDetailDatabase();
            // 80 samples a side in patches of 8 give 80 / 8 = 10 patches a side, so over 100 units
            // each patch covers 10 x 10 units. The windows the tests expect rest on these numbers.
            details.SetDetailResolution(80, 8);
            Texture2D* texture = static_cast<Texture2D*>(Object::Produce(ClassID(Texture2D), 0, kMemBaseObject, kObjectCreateRegisterLocked));
            texture->Reset();
            texture->InitTexture(4, 4, kTexFormatRGBA32, kTextureInitMipMap, 1);
            m_Objects.Keep(texture);
            dynamic_array<DetailPrototype> prototypes(kMemTempAlloc);
            for (int mode : modes)
            {
                DetailPrototype prototype;
                // All prototypes share one texture, so they differ only in their render mode.
                prototype.prototypeTexture = texture;
                prototype.renderMode = mode;
                prototypes.push_back(prototype);
            }
            details.SetDetailPrototypes(prototypes);
            for (int layer = 0; layer < int(modes.size()); ++layer)
                for (int pz = 0; pz < 10; ++pz)
                    for (int px = 0; px < 10; ++px)
                    {
                        // The block of counts is 1 x 1, so the address of a single int is enough.
                        // Patch (3, 2) gets its object at sample (24, 16), the first of its 64.
                        const int one = 1;
                        details.SetLayer(px * 8, pz * 8, 1, 1, layer, &one);
                    }
            m_Data = &data;
            // Built last, when prototypes and layers are in place. A repeated call replaces the
            // renderer along with the terrain, so a test that loops clears the camera's queue
            // before calling again.
            m_Renderer.reset(new DetailRenderer(&data, Vector3f(0, 0, 0)));
            return data;
        }

        // A camera at the position looking along the direction (down by default).
        Camera& PlaceCamera(const Vector3f& position, const Quaternionf& rotation = AxisAngleToQuaternion(Vector3f(1, 0, 0), kPI / 2))
        {
            // The camera is created once and only moved by later calls, so draws already queued on
            // it stay there until they are cleared.
            if (m_Camera == nullptr)
            {
                Orlim::GameObject& object = m_Objects.NewGameObject("Eye");
                m_Camera = static_cast<Camera*>(Object::Produce(ClassID(Camera), 0, kMemBaseObject, kObjectCreateRegisterLocked));
                m_Camera->Reset();
                object.AddComponentInternal(m_Camera);
                m_Camera->AwakeFromLoad(kDefaultAwakeFromLoad);
                // Far beyond 80, the largest detail distance used here, so that the far plane does
                // not remove patches which the distance would keep.
                m_Camera->SetFar(1000);
            }
            Transform& transform = *m_Camera->QueryComponent<Transform>();
            transform.SetPosition(position);
            // The default rotation, a quarter turn about x, takes the forward axis from +z to -y.
            transform.SetRotation(rotation);
            return *m_Camera;
        }

        // Gathers the keys of all entries cached for a mode, with or without a mesh, visible or
        // not. The keys are numbered as in Window, so the two sets compare directly.
        std::set<unsigned> CachedKeys(int mode) const
        {
            std::set<unsigned> keys;
            for (const auto& entry : m_Renderer->GetPatchCache(mode))
                keys.insert(entry.first);
            return keys;
        }

        // Lists the draws in the order they were queued. The camera's list keeps them, so the
        // pointers should not be used after ClearIntermediateRenderers.
        std::vector<IntermediateRenderer*> Draws() const
        {
            std::vector<IntermediateRenderer*> draws;
            IntermediateRenderers& list = m_Camera->GetIntermediateRenderers();
            for (size_t i = 0; i < list.GetRendererCount(); ++i)
                draws.push_back(static_cast<IntermediateRenderer*>(list.GetSceneNodes()[i].renderer));
            return draws;
        }

        // Members are destroyed in reverse order: the renderer, declared last, goes before the
        // objects whose terrain it points to, and the device goes last.
        GfxDeviceRecording m_Device;
        ScriptMapper* m_Mapper = nullptr;
        TerrainTestObjects m_Objects;
        TerrainData* m_Data = nullptr;
        Camera* m_Camera = nullptr;
        std::unique_ptr<DetailRenderer> m_Renderer;
    };

    // The keys, row * 10 + column, of a rectangle of patches with both ends included. Window(8, 9,
    // 0, 3) gives 8, 9, 18, 19, 28, 29, 38 and 39.
    std::set<unsigned> Window(int firstColumn, int lastColumn, int firstRow, int lastRow)
    {
        std::set<unsigned> keys;
        for (int z = firstRow; z <= lastRow; ++z)
            for (int x = firstColumn; x <= lastColumn; ++x)
                keys.insert(unsigned(z * 10 + x));
        return keys;
    }
}

TEST_F(DetailRendererTest, TheWindowAroundTheCameraCoversThePatchesWithinReach)
{
    AddDetailShaders();
    struct Case { Vector3f camera; float distance; std::set<unsigned> patches; };
    // The reach is the distance in patches, rounded up, plus one: 20 units give 20 / 10 + 1 = 3,
    // so patches 2 to 8 around patch 5, and 5 units give 2. In the fourth case 9.9 counts as patch
    // 10 and 1.2 as patch 1, so columns 8 to 12 are cut to 8 and 9, and rows -1 to 3 to 0 to 3.
    const Case kCases[] = {
        { Vector3f(50, 80, 50), 80, Window(0, 9, 0, 9) },  // centre patch 5, reach 9: every patch
        { Vector3f(50, 10, 50), 20, Window(2, 8, 2, 8) },  // reach 3
        { Vector3f(0, 10, 0), 20, Window(0, 3, 0, 3) },    // a corner: the window is cut at the edge
        { Vector3f(99, 10, 12), 5, Window(8, 9, 0, 3) },   // centre (10, 1), reach 2
        { Vector3f(500, 10, 500), 20, Window(9, 9, 9, 9) } // far outside: the last patch only
    };
    for (const Case& c : kCases)
    {
        // A new renderer starts with an empty cache, so the keys found below come from this case's
        // render alone.
        MakeTerrain({ kDetailGrass });
        PlaceCamera(c.camera);
        m_Renderer->Render(m_Camera, c.distance, 0, 1.0f, true);
        EXPECT_EQ(CachedKeys(kDetailGrass), c.patches) << c.camera.x << ", " << c.camera.z << " at " << c.distance;
        // No prototype of that mode: the entries are kept without meshes, never drawn.
        EXPECT_EQ(CachedKeys(kDetailVertexLit), c.patches);
        for (const auto& entry : m_Renderer->GetPatchCache(kDetailVertexLit))
            EXPECT_TRUE(entry.second.isMeshNull && !entry.second.isCulledVisible);
        // The camera outlives the renderer of this case, so its queue is emptied before the next
        // MakeTerrain replaces that renderer.
        m_Camera->ClearIntermediateRenderers();
    }
}

TEST_F(DetailRendererTest, VisiblePatchesAreQueuedWithTheirModesMaterialAndTheWavingValues)
{
    AddDetailShaders();
    TerrainData& data = MakeTerrain({ kDetailGrass, kDetailVertexLit });
    data.GetDetailDatabase().SetWavingGrassSpeed(2.0f);
    data.GetDetailDatabase().SetWavingGrassAmount(0.25f);
    // Only the static lightmap is set; the dynamic index is left alone and must read -1 on the
    // draws.
    m_Renderer->SetLightmapIndexInt(3, kStaticLightmap);
    m_Renderer->SetLightmapST(Vector4f(0.5f, 0.5f, 0.25f, 0), kStaticLightmap);
    PlaceCamera(Vector3f(50, 60, 50));
    // The 9 is the layer that each draw must carry.
    m_Renderer->Render(m_Camera, 80, 9, 1.0f, true);

    // Looking straight down from 60 units with a 60 degree view, the middle of the terrain shows.
    const std::vector<IntermediateRenderer*> draws = Draws();
    // Indexed by mode. Slot 0 stays zero, as only modes 1 and 2 are counted.
    int visible[3] = { 0, 0, 0 };
    for (int mode : { 1, 2 })
        for (const auto& entry : m_Renderer->GetPatchCache(mode))
            visible[mode] += entry.second.isCulledVisible ? 1 : 0;
    // Without a visible patch the loop over the draws would pass with nothing checked.
    ASSERT_GT(visible[kDetailGrass], 0);
    // From 60 units up, half the view spans 60 * tan(30 degrees), about 35 units, on the axis the
    // angle measures. The terrain reaches 50 units from its middle, so some patches must fall
    // outside.
    EXPECT_LT(visible[kDetailGrass], 100) << "patches outside the frustum are culled";
    // Every patch holds one object of each prototype, so culling must leave both modes the same
    // patches.
    EXPECT_EQ(visible[kDetailGrass], visible[kDetailVertexLit]);
    // One draw for each visible patch and mode. The loop tells the modes apart by position alone,
    // which works only if this total is right.
    ASSERT_EQ(int(draws.size()), visible[1] + visible[2]);

    const Techne::FastPropertyName wave("_WaveAndDistance"), camera("_CameraPosition"), right("_CameraRight"), up("_CameraUp");
    for (size_t i = 0; i < draws.size(); ++i)
    {
        IntermediateRenderer& draw = *draws[i];
        // Modes in order, each in key order: the vertex-lit draws come first.
        const int mode = int(i) < visible[1] ? kDetailVertexLit : kDetailGrass;
        EXPECT_EQ(draw.GetMaterial(0).GetInstanceID(), m_Renderer->GetMaterial(mode)->GetInstanceID()) << i;
        EXPECT_EQ(draw.GetLayer(), 9);
        EXPECT_EQ(draw.GetShadowCastingMode(), 0);
        EXPECT_TRUE(draw.GetReceiveShadows());
        EXPECT_EQ(draw.GetLightmapIndexInt(kStaticLightmap), 3);
        EXPECT_EQ(draw.GetLightmapST(kStaticLightmap).z, 0.25f);
        EXPECT_EQ(draw.GetLightmapIndexInt(kDynamicLightmap), -1);
        ASSERT_NE(draw.GetCustomProperties(), nullptr);
        const Vector4f* w = draw.GetCustomProperties()->FindVector(wave);
        ASSERT_NE(w, nullptr);
        // The terrain was given a waving speed of 2 and an amount of 0.25 for these values.
        // Vertex-lit draws carry zero in z, and w is the squared distance, 80 * 80 = 6400.
        EXPECT_FLOAT_EQ(w->y, 0.8f);
        EXPECT_FLOAT_EQ(w->z, mode == kDetailVertexLit ? 0.0f : 1.5f);
        EXPECT_FLOAT_EQ(w->w, 6400.0f);
        const Vector4f* c = draw.GetCustomProperties()->FindVector(camera);
        ASSERT_NE(c, nullptr);
        EXPECT_FLOAT_EQ(c->y, 60.0f);
        // The inverse of the squared distance, 1 / (80 * 80), travels with the camera position.
        EXPECT_FLOAT_EQ(c->w, 1.0f / 6400.0f);
        // Looking down, the camera's up is world +z, which leaves no upright part: the
        // vectors are those of a view straight down.
        const Vector4f* r = draw.GetCustomProperties()->FindVector(right);
        const Vector4f* u = draw.GetCustomProperties()->FindVector(up);
        ASSERT_NE(r, nullptr);
        ASSERT_NE(u, nullptr);
        EXPECT_NEAR(r->x, 0.0f, 1e-5f);
        // The squared length is checked, so near zero means that all three components vanish.
        EXPECT_NEAR(u->x * u->x + u->y * u->y + u->z * u->z, 0.0f, 1e-5f) << "a vector too short becomes zero";
    }
    // Both modes must take their texture from the one atlas of the detail database.
    for (int mode : { 1, 2 })
        EXPECT_EQ(m_Renderer->GetMaterial(mode)->GetTexture(Techne::FastPropertyName("_MainTex")), m_Data->GetDetailDatabase().GetAtlasTexture());
}

// The counterpart of the view straight down: without rotation the camera looks along +z with world
// +y as its up, so both vectors keep their full length.
TEST_F(DetailRendererTest, AnUprightCameraGivesRightAndUpAcrossItsView)
{
    AddDetailShaders();
    MakeTerrain({ kDetailGrass });
    // Five units before the terrain's edge at z = 0, so the nearest patches lie ahead and within
    // the distance of 30.
    PlaceCamera(Vector3f(50, 2, -5), Quaternionf::identity());
    m_Renderer->Render(m_Camera, 30, 0, 1.0f, true);
    const std::vector<IntermediateRenderer*> draws = Draws();
    // The first draw is read next, so an empty queue has to stop the test here.
    ASSERT_FALSE(draws.empty());
    const Vector4f* r = draws[0]->GetCustomProperties()->FindVector(Techne::FastPropertyName("_CameraRight"));
    const Vector4f* u = draws[0]->GetCustomProperties()->FindVector(Techne::FastPropertyName("_CameraUp"));
    ASSERT_NE(r, nullptr);
    ASSERT_NE(u, nullptr);
    EXPECT_NEAR(r->x, 1.0f, 1e-5f);
    EXPECT_NEAR(u->y, 1.0f, 1e-5f);
    for (IntermediateRenderer* draw : draws)
    {
        const Vector3f centre = const_cast<AABB&>(draw->GetWorldAABB()).GetCenter();
        EXPECT_GE(centre.z, -5.0f - 1.0f) << "nothing behind the camera is drawn";
    }
}

TEST_F(DetailRendererTest, CollectingDropsPatchesLeftBehindAndWithoutItEveryPatchStaysCached)
{
    AddDetailShaders();
    MakeTerrain({ kDetailGrass });
    PlaceCamera(Vector3f(50, 60, 50));
    m_Renderer->Render(m_Camera, 80, 0, 1.0f, true);
    // From patch 5 a distance of 80 reaches 9 patches to each side, which covers the whole
    // terrain.
    EXPECT_EQ(CachedKeys(kDetailGrass).size(), 100u);
    m_Camera->ClearIntermediateRenderers();

    PlaceCamera(Vector3f(5000, 60, 5000));
    // The window is centred on patch 500 with a reach of 3, and both its ends are clamped to 9.
    // Only key 99 remains in it, and collecting drops the other 99 entries.
    m_Renderer->Render(m_Camera, 20, 0, 1.0f, true);
    EXPECT_EQ(CachedKeys(kDetailGrass), Window(9, 9, 9, 9)) << "only the patch the clamped window still holds";
    m_Camera->ClearIntermediateRenderers();

    // The last argument turns collecting off. The camera has not moved, yet the dropped patches
    // must return, so building is then not limited to the window.
    m_Renderer->Render(m_Camera, 20, 0, 1.0f, false);
    EXPECT_EQ(CachedKeys(kDetailGrass).size(), 100u) << "without collecting, every non-empty patch is built and kept";
    m_Camera->ClearIntermediateRenderers();
    // The far side of the other corner: without collecting, a move must not shrink the cache.
    PlaceCamera(Vector3f(-5000, 60, -5000));
    m_Renderer->Render(m_Camera, 20, 0, 1.0f, false);
    EXPECT_EQ(CachedKeys(kDetailGrass).size(), 100u);
    EXPECT_TRUE(Draws().empty()) << "far away, nothing is within the distance";
}

TEST_F(DetailRendererTest, LayersNamingNoPrototypeAndPrototypesWithoutATextureDrawNothing)
{
    AddDetailShaders();
    TerrainData& data = MakeTerrain({ kDetailGrass });
    DetailDatabase& details = data.GetDetailDatabase();
    // Patch 0 holds only a layer of prototype 7 (there is one); patch 1 keeps its own.
    DetailPatch& broken = details.GetPatches()[0];
    broken.layerIndices.clear();
    // The only valid prototype index is 0, so building this patch has to pass over the layer.
    broken.layerIndices.push_back(7);
    // One layer of 8 x 8 = 64 samples with 3 objects each. The patch is not empty, so its null
    // mesh can only come from the prototype index.
    broken.numberOfObjects.resize_initialized(64, uint8_t(3));
    PlaceCamera(Vector3f(5, 60, 5));
    m_Renderer->Render(m_Camera, 30, 0, 1.0f, true);
    const DetailRenderer::PatchMap& cache = m_Renderer->GetPatchCache(kDetailGrass);
    // The entry has to exist before at() reads it, since at() throws on a missing key.
    ASSERT_EQ(cache.count(0), 1u);
    EXPECT_TRUE(cache.at(0).isMeshNull);
    EXPECT_FALSE(cache.at(0).isCulledVisible);
    ASSERT_EQ(cache.count(1), 1u);
    EXPECT_FALSE(cache.at(1).isMeshNull);
    for (IntermediateRenderer* draw : Draws())
        EXPECT_NE(static_cast<MeshIntermediateRenderer*>(draw)->GetMesh(), nullptr);

    // A prototype whose texture is gone makes no geometry: nothing at all is queued.
    dynamic_array<DetailPrototype> prototypes(kMemTempAlloc);
    prototypes.push_back(DetailPrototype());
    details.SetDetailPrototypes(prototypes);
    // The cache still holds what was built from the old prototype; emptying it makes the next
    // render build anew.
    m_Renderer->ReloadAllDetails();
    m_Camera->ClearIntermediateRenderers();
    m_Renderer->Render(m_Camera, 30, 0, 1.0f, true);
    EXPECT_TRUE(Draws().empty());
    EXPECT_FALSE(m_Renderer->GetPatchCache(kDetailGrass).empty()) << "null meshes are cached, not rebuilt every frame";
}

TEST_F(DetailRendererTest, OnlyDirtyPatchesAreReloadedAndAReloadAllEmptiesTheCache)
{
    AddDetailShaders();
    TerrainData& data = MakeTerrain({ kDetailGrass });
    PlaceCamera(Vector3f(50, 60, 50));
    // Without collecting all 100 patches are cached, so the set expected after the reload is the
    // full window less one key.
    m_Renderer->Render(m_Camera, 80, 0, 1.0f, false);
    // Patch 1 is not marked dirty. Finding the same mesh pointer after the reload shows that its
    // entry was left alone.
    const Mesh* kept = m_Renderer->GetPatchCache(kDetailGrass).at(1).mesh;
    // Column 2 of row 3, which is key 32.
    data.GetDetailDatabase().GetPatches()[2 + 3 * 10].dirty = true;
    // The reload only drops the entry. No render follows before the keys are read, so patch 32 is
    // not built again.
    m_Renderer->ReloadDirtyDetails();
    std::set<unsigned> expected = Window(0, 9, 0, 9);
    expected.erase(32);
    EXPECT_EQ(CachedKeys(kDetailGrass), expected);
    EXPECT_EQ(m_Renderer->GetPatchCache(kDetailGrass).at(1).mesh, kept);
    m_Renderer->ReloadAllDetails();
    EXPECT_TRUE(CachedKeys(kDetailGrass).empty());
}

// Takes the billboard mode through two situations: a shader that cannot be found, where the
// fallback stands in, and one that is found but does not run, where no billboard is cached. Grass
// has its shader throughout and must be unaffected.
TEST_F(DetailRendererTest, UnsupportedBillboardsAreNeverGrabbedAndMissingShadersFallBackOnce)
{
    // Stands before MakeTerrain, because constructing the renderer is what logs the error.
    ExpectLogged provoked1(LogType_Error, "Unable to find shaders used for the terrain engine. Please include Nature/Terrain/Diffuse shader in");
    // Vertex-lit and grass have their shaders; the billboard shader does not run here.
    AddShader(DetailShader(kDetailShaders[1]));
    AddShader(DetailShader(kDetailShaders[2]));
    AddShader("Shader \"Diffuse\" { Properties { _MainTex (\"Base\", 2D) = \"white\" {} } SubShader { Pass { } } }");
    // Also starts before the renderer is constructed, so that its messages can be counted.
    TestLogCapture log;
    MakeTerrain({ kDetailBillboard, kDetailGrass });
    const std::vector<std::string> messages = log.Messages();
    EXPECT_EQ(std::count(messages.begin(), messages.end(),
                         "Unable to find shaders used for the terrain engine. Please include Nature/Terrain/Diffuse shader in Graphics settings."),
              1);
    ASSERT_NE(m_Renderer->GetMaterial(kDetailBillboard), nullptr);
    EXPECT_EQ(m_Renderer->GetMaterial(kDetailBillboard)->GetShader()->GetName(), std::string("Diffuse"));
    // The shader's own default is 0.5, so 0.375 must have been set by the renderer.
    EXPECT_FLOAT_EQ(m_Renderer->GetMaterial(kDetailGrass)->GetFloat(Techne::FastPropertyName("_Cutoff")), 0.375f);

    PlaceCamera(Vector3f(50, 60, 50));
    m_Renderer->Render(m_Camera, 80, 0, 1.0f, true);
    EXPECT_EQ(CachedKeys(kDetailBillboard).size(), 100u) << "the fallback runs, so billboards are drawn with it";
    // Shaders are looked up when a renderer is constructed, so a new one is needed to pick up the
    // billboard shader registered next.
    m_Renderer.reset();

    AddShader("Shader \"" + std::string(kDetailShaders[0]) + "\" { SubShader { Tags { \"Queue\" = \"Geometry\" } Pass { Unsupported } } }");
    m_Renderer.reset(new DetailRenderer(m_Data, Vector3f(0, 0, 0)));
    // Whether this shader is refused depends on the device. If it is accepted, the checks below do
    // not apply.
    if (m_Renderer->GetMaterial(kDetailBillboard)->GetShader()->IsSupported())
        GTEST_SKIP() << "the test device runs every shader";
    m_Camera->ClearIntermediateRenderers();
    m_Renderer->Render(m_Camera, 80, 0, 1.0f, true);
    // A mode without prototypes keeps entries with null meshes, but a mode whose shader does not
    // run gets no entries at all.
    EXPECT_TRUE(CachedKeys(kDetailBillboard).empty());
    EXPECT_EQ(CachedKeys(kDetailGrass).size(), 100u);
}

TEST_F(DetailRendererTest, WindTimeAdvancesOnlyWhileTheWorldPlays)
{
    AddDetailShaders();
    TerrainData& data = MakeTerrain({ kDetailGrass });
    data.GetDetailDatabase().SetWavingGrassStrength(2.0f);
    PlaceCamera(Vector3f(50, 60, 50));
    // The playing state is global, so the value found here is put back at the end. The check in
    // between is an EXPECT, which does not leave the test early.
    const bool wasPlaying = IsWorldPlaying();
    SetIsWorldPlaying(false);
    m_Renderer->Render(m_Camera, 10, 0, 1.0f, true);
    EXPECT_EQ(m_Renderer->GetWindTime(), 0.0f);
    SetIsWorldPlaying(true);
    GetTimeManager().SetDeltaTimeHack(0.5f);
    m_Renderer->Render(m_Camera, 10, 0, 1.0f, true);
    m_Renderer->Render(m_Camera, 10, 0, 1.0f, true);
    SetIsWorldPlaying(wasPlaying);
    // Each render while playing adds 0.5 * 2 * 0.05 = 0.05, so two make 0.1. The first render adds
    // no time but still counts as a render.
    EXPECT_FLOAT_EQ(m_Renderer->GetWindTime(), 2 * 0.5f * 2.0f * 0.05f);
    EXPECT_EQ(m_Renderer->GetRenderCount(), 3);
}
