// The tree component: the simple "_Wind" of the zones in the tree's own axes, the wind
// table of its wind asset when its material asks for wind, shared by the levels of its
// LOD group, and what it gives back when it goes.
#include <gtest/gtest.h>
#include "Runtime/Graphics/LOD/LODGroup.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/GOCreation.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Serialize/Tests/SerializeTestUtilities.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Terrain/SpeedTreeWindAsset.h"
#include "Runtime/Terrain/SpeedTreeWindManager.h"
#include "Runtime/Terrain/Tests/TerrainTestSupport.h"
#include "Runtime/Terrain/Tree.h"
#include "Runtime/Terrain/WindZone.h"

namespace
{
    // GoogleTest calls TearDown before it destroys the fixture, so the zones leave their manager
    // while m_Objects still keeps their game objects alive.
    class TreeComponentTest : public ::testing::Test
    {
    protected:
        // The object belongs to no game object, so m_Objects destroys it on its own at the end of
        // the test.
        template<class T> T& Make()
        {
            T* object = static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
            object->Reset();
            m_Objects.Keep(object);
            return *object;
        }

        // A game object with a mesh renderer of one material and a tree component.
        Tree& NewTree(const char* name, Orlim::Material* material = nullptr)
        {
            Orlim::GameObject& gameObject = CreateGameObject(name, "Transform", "MeshFilter", "MeshRenderer", "Tree", nullptr);
            m_Objects.Keep(&gameObject);
            Mesh& mesh = Make<Mesh>();
            const Vector3f corners[3] = { Vector3f(-1, 0, -1), Vector3f(1, 2, 1), Vector3f(0, 1, 0) };
            mesh.SetVertices(corners, 3);
            mesh.RecalculateBounds();
            gameObject.QueryComponent<MeshFilter>()->SetSharedMesh(&mesh);
            MeshRenderer& renderer = *gameObject.QueryComponent<MeshRenderer>();
            renderer.SetMaterialCount(1);
            // Without a material given, the tree gets a fresh one with no "_WindQuality" set by
            // the test.
            renderer.SetMaterial(material != nullptr ? material : &Make<Orlim::Material>(), 0);
            return *gameObject.QueryComponent<Tree>();
        }

        Orlim::Material& WindMaterial(float quality)
        {
            // The quality is put straight into the saved properties. In the tests below 0 asks for
            // no wind and 2 asks for it.
            Orlim::Material& material = Make<Orlim::Material>();
            material.GetWritableSavedProperties().m_Floats[Techne::FastPropertyName("_WindQuality")] = quality;
            return material;
        }

        SpeedTreeWindAsset& NewAsset()
        {
            SpeedTreeWindAsset& asset = Make<SpeedTreeWindAsset>();
            // Nothing is loaded from a file here, so the step that follows loading is called by
            // hand.
            asset.AwakeFromLoad(kDefaultAwakeFromLoad);
            return asset;
        }

        // The angles turn the zone's game object and with it the direction of the wind: (0, 90, 0)
        // turns its forward axis from +z to +x. The pulse is set to zero so that the force can be
        // compared with fixed numbers.
        WindZone& NewZone(const Vector3f& forwardEuler)
        {
            Orlim::GameObject& gameObject = m_Objects.NewGameObject("Zone");
            static_cast<Transform*>(gameObject.QueryComponentTransform())->SetLocalEulerAngles(forwardEuler);
            WindZone& zone = *static_cast<WindZone*>(AddComponent(gameObject, "WindZone"));
            zone.SetWindPulseMagnitude(0.0f);
            m_Zones.push_back(&zone);
            return zone;
        }

        void TearDown() override
        {
            for (WindZone* zone : m_Zones)
                zone->RemoveFromManager();
        }

        static MeshRenderer& RendererOf(Tree& tree) { return *tree.GetGameObject().QueryComponent<MeshRenderer>(); }
        // The block is a local, so the vector found in it is copied to a static before the block
        // goes. Every call shares that static: a caller that needs the value past the next call
        // must copy it. Null means that the renderer's block has no "_Wind".
        static const Vector4f* WindOf(Tree& tree)
        {
            MaterialPropertyBlock block;
            RendererOf(tree).GetPropertyBlock(block);
            const Vector4f* found = block.FindVector(Techne::FastPropertyName("_Wind"));
            static Vector4f copy;
            if (found == nullptr)
                return nullptr;
            copy = *found;
            return &copy;
        }
        // A result of -1 means that the property is absent, which keeps it apart from a stored 0.
        static float WindEnabledOf(Renderer& renderer)
        {
            MaterialPropertyBlock block;
            renderer.GetPropertyBlock(block);
            const float* value = block.FindFloat(Techne::FastPropertyName("_WindEnabled"));
            return value != nullptr ? *value : -1.0f;
        }

        TerrainTestObjects m_Objects;
        std::vector<WindZone*> m_Zones;
    };
}

TEST_F(TreeComponentTest, ATreeWithoutAWindAssetGetsTheZoneForceInItsOwnAxes)
{
    Tree& tree = NewTree("Plain");
    tree.OnWillRenderObject();
    // Even with no zone the property must be present and zero, not missing, hence the null check
    // before the value is compared.
    ASSERT_NE(WindOf(tree), nullptr);
    EXPECT_EQ(*WindOf(tree), Vector4f(0, 0, 0, 0)) << "no zone, no wind";
    EXPECT_TRUE(RendererOf(tree).AllowsBatching());

    // A zone blowing along +x, and the tree turned 90 degrees about y: in its own axes the
    // wind blows along +z; the turbulence is not turned.
    NewZone(Vector3f(0, 90, 0));
    static_cast<Transform*>(tree.GetGameObject().QueryComponentTransform())->SetLocalEulerAngles(Vector3f(0, 90, 0));
    tree.OnWillRenderObject();
    const Vector4f wind = *WindOf(tree);
    EXPECT_NEAR(wind.x, 0.0f, 1e-5f);
    EXPECT_NEAR(wind.z, 1.0f, 1e-5f) << "the tree's +z axis points along world +x";
    EXPECT_NEAR(wind.w, 1.0f, 1e-5f);
    EXPECT_TRUE(RendererOf(tree).AllowsBatching()) << "simple wind batches as usual";
}

TEST_F(TreeComponentTest, AMaterialThatDoesNotAskForWindGetsNoWindTable)
{
    SpeedTreeWindAsset& asset = NewAsset();
    Tree& tree = NewTree("Quiet", &WindMaterial(0.0f));
    // An asset alone is not enough. HasSpeedTreeWind is true as soon as the asset is set, yet with
    // a quality of 0 drawing leaves the block empty, without even the simple "_Wind", and the
    // update time stays at -1.
    tree.SetSpeedTreeWindAsset(&asset);
    EXPECT_TRUE(tree.HasSpeedTreeWind());
    tree.OnWillRenderObject();
    MaterialPropertyBlock block;
    RendererOf(tree).GetPropertyBlock(block);
    EXPECT_TRUE(block.IsEmpty());
    EXPECT_EQ(tree.GetLastWindUpdateTime(), -1.0f);
    EXPECT_EQ(tree.GetTreeData().GetInstanceID(), 0) << "trees carry no tree data";
}

TEST_F(TreeComponentTest, TheLevelsOfAnLODGroupShareTheMastersWindTickedOncePerFrame)
{
    SpeedTreeWindAsset& asset = NewAsset();
    Orlim::Material& material = WindMaterial(2.0f);
    Orlim::GameObject& group = m_Objects.NewGameObject("Group");
    LODGroup& lodGroup = *static_cast<LODGroup*>(AddComponent(group, "LODGroup"));
    Tree* levels[3];
    LODGroup::LODArray lods(3);
    for (int i = 0; i < 3; ++i)
    {
        // The index is the level, so levels[0] is the master in the checks below. All three share
        // one material and one wind asset, which leaves the level as the difference between them.
        levels[i] = &NewTree(i == 0 ? "LOD0" : i == 1 ? "LOD1" : "LOD2", &material);
        levels[i]->SetSpeedTreeWindAsset(&asset);
        static_cast<Transform*>(levels[i]->GetGameObject().QueryComponentTransform())->SetParent(static_cast<Transform*>(group.QueryComponentTransform()));
        levels[i]->GetGameObject().Activate();
        LODGroup::LODRenderer entry;
        entry.renderer = &RendererOf(*levels[i]);
        lods[i].renderers.push_back(entry);
    }
    group.Activate();
    lodGroup.SetLODArray(lods);
    lodGroup.RegisterCachedRenderers();
    // Checked before any drawing, since the sharing tested below needs all three renderers to be
    // in the group.
    ASSERT_EQ(lodGroup.GetCachedRenderers().size(), 3u);

    NewZone(Vector3f(0, 0, 0));
    SpeedTreeWindManager& manager = *SpeedTreeWindManager::GetInstance();
    TimeManager& time = GetTimeManager();
    for (int frame = 1; frame <= 4; ++frame)
    {
        // The times 0.5, 1, 1.5 and 2 are exact in a float, so the update time can be compared for
        // equality.
        time.SetTime(frame * 0.5);
        // The far levels draw first: the master still does the work, once.
        for (int i = 2; i >= 0; --i)
            levels[i]->OnWillRenderObject();
        EXPECT_EQ(levels[0]->GetLastWindUpdateTime(), float(frame * 0.5));
        EXPECT_EQ(levels[1]->GetLastWindUpdateTime(), -1.0f) << "only the master keeps the time";
        // Runs once a frame after all levels have drawn, with the same time that the time manager
        // holds.
        manager.Update(float(frame * 0.5));
    }
    for (Tree* level : levels)
    {
        EXPECT_EQ(WindEnabledOf(RendererOf(*level)), 1.0f) << level->GetGameObject().GetName();
        EXPECT_FALSE(RendererOf(*level).AllowsBatching()) << "a renderer with its own wind table is never batched";
    }
    // Compared after the last manager update, so level 2 must hold the same values as the master
    // at that point and not those of an earlier step. The sizes are asserted first because the
    // loop indexes both buffers by the master's size.
    MaterialPropertyBlock master, copy;
    RendererOf(*levels[0]).GetPropertyBlock(master);
    RendererOf(*levels[2]).GetPropertyBlock(copy);
    ASSERT_EQ(master.GetBufferSize(), copy.GetBufferSize());
    for (size_t i = 0; i < master.GetBufferSize(); ++i)
        EXPECT_EQ(master.GetBufferBegin()[i], copy.GetBufferBegin()[i]) << i;

    // Destroying the master clears its renderer's block and lets it batch again.
    Tree& first = *levels[0];
    // The renderer is fetched while the tree is still fully set up. WillDestroyComponent is called
    // directly and the tree object is not deleted here, so both can still be asked about the
    // result; the fixture destroys them later.
    MeshRenderer& renderer = RendererOf(first);
    first.WillDestroyComponent();
    EXPECT_TRUE(renderer.AllowsBatching());
    EXPECT_EQ(first.GetLocalWind(), nullptr);
}

TEST_F(TreeComponentTest, TheWindAssetReferenceIsStored)
{
    SpeedTreeWindAsset& asset = NewAsset();
    Tree& written = Make<Tree>();
    written.SetSpeedTreeWindAsset(&asset);
    // The stream is written and read with the same flag in each pass, once plain and once swapped.
    for (const bool swapped : { false, true })
    {
        // A fresh tree for each pass, so a reference read in the first cannot make the second
        // succeed.
        Tree& read = Make<Tree>();
        if (swapped)
            ReadObjectStream<true>(read, WriteObjectStream<true>(written));
        else
            ReadObjectStream<false>(read, WriteObjectStream<false>(written));
        EXPECT_EQ(read.GetSpeedTreeWindAsset().GetInstanceID(), asset.GetInstanceID()) << swapped;
    }
}
