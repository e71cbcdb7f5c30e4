// Physic materials: the combine numbering, refused values, the second friction pair,
// the default material, per-object copies, the old stored name and their effect in
// the solver.
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Dynamics/PhysicMaterial.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PhysicsSetup.h"
#include "Runtime/Dynamics/PrimitiveColliders.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Dynamics/Tests/PhysicsTestFixture.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Misc/BatchDeleteObjects.h"
#include "Runtime/Misc/GameObjectUtility.h"

using namespace physx;

namespace
{
// The test fills this by position, so the order of the fields matters: name, dynamic friction,
// static friction, then the old spelling of bounciness.
struct StoredOldMaterial
{
    std::string name;
    float dynamicFriction, staticFriction, bouncyness;
    static const char* GetTypeString() { return "PhysicMaterial"; }
    template<class T> void Transfer(T& t)
    {
        t.Transfer(name, "m_Name");
        t.Transfer(dynamicFriction, "dynamicFriction");
        t.Transfer(staticFriction, "staticFriction");
        t.Transfer(bouncyness, "bouncyness");
    }
};
}

class PhysicMaterials : public PhysicsScene
{
protected:
    // This hides the fixture's own Make, which creates game objects; tests here reach that one as
    // PhysicsScene::Make. The material is awoken before it is returned because the tests read its
    // kit material straight away.
    PhysicMaterial& Make(const char* name)
    {
        PhysicMaterial* material = static_cast<PhysicMaterial*>(Object::Produce(PhysicMaterial::kClassID, 0, kMemBaseObject, kObjectCreateRegisterLocked));
        material->Reset();
        material->SetName(name);
        material->AwakeFromLoad(kDefaultAwakeFromLoad);
        m_Materials.push_back(material->GetInstanceID());
        return *material;
    }
    // The default is cleared first, while the physics manager is still there and before the
    // material it may name is destroyed. The recorded IDs include the per-object copies that tests
    // add themselves.
    void TearDown() override
    {
        m_Physics->SetDefaultMaterial(PPtr<PhysicMaterial>());
        for (int id : m_Materials)
            if (Object* object = Object::IDToPointer(id))
                DestroySingleObject(object);
        PhysicsScene::TearDown();
    }
    std::vector<int> m_Materials;
};

TEST_F(PhysicMaterials, CombineModesSwapMultiplyAndMinimumBetweenScriptsAndTheKit)
{
    struct Case { int script; int stored; PxCombineMode::Enum kit; int readBack; };
    // Scripts count multiply as 1 and minimum as 2, while the stored values have them the other
    // way round: script 1 is stored as 2 and reads back as 1. Numbers outside 0 to 3 become
    // average. As 7 comes directly after maximum on the same material, the 0 there shows a reset
    // and not a value left over.
    const Case kCases[] = {
        { 0, 0, PxCombineMode::eAVERAGE, 0 }, { 1, 2, PxCombineMode::eMULTIPLY, 1 }, { 2, 1, PxCombineMode::eMIN, 2 },
        { 3, 3, PxCombineMode::eMAX, 3 }, { 7, 0, PxCombineMode::eAVERAGE, 0 }, { -1, 0, PxCombineMode::eAVERAGE, 0 },
    };
    PhysicMaterial& material = Make("Ice");
    for (const Case& c : kCases)
    {
        material.SetFrictionCombine(c.script);
        material.SetBounceCombine(c.script);
        PhysicMaterialDesc desc;
        material.DumpDesc(desc);
        EXPECT_EQ(desc.frictionCombine, c.stored) << c.script;
        EXPECT_EQ(desc.bounceCombine, c.stored) << c.script;
        EXPECT_EQ(material.GetPxMaterial()->getFrictionCombineMode(), c.kit) << c.script;
        EXPECT_EQ(material.GetPxMaterial()->getRestitutionCombineMode(), c.kit) << c.script;
        EXPECT_EQ(material.GetFrictionCombine(), c.readBack) << c.script;
        EXPECT_EQ(material.GetBounceCombine(), c.readBack) << c.script;
    }
}

TEST_F(PhysicMaterials, RefusedValuesAreLoggedWithTheNameAndStoredClamped)
{
    ExpectLogged provoked1(LogType_Error, "Physics material Ice cannot have bounciness = -0.");
    ExpectLogged provoked2(LogType_Error, "Physics material Ice cannot have bounciness = 1.");
    ExpectLogged provoked3(LogType_Error, "Physics material Ice cannot have dynamicFriction = -0.");
    ExpectLogged provoked4(LogType_Error, "Physics material Ice cannot have dynamicFriction2 = -0.");
    ExpectLogged provoked5(LogType_Error, "Physics material Ice cannot have staticFriction = -2.");
    ExpectLogged provoked6(LogType_Error, "Physics material Ice cannot have staticFriction2 = -0.");
    struct Case { const char* field; void (PhysicMaterial::*set)(float); float (PhysicMaterial::*get)() const; float given; float stored; };
    // Frictions are clamped at 0 from below, bounciness to the range 0 to 1. The two bounciness
    // rows share one material, and the negative one comes last, which is why the kit's restitution
    // is 0 at the end.
    const Case kCases[] = {
        { "dynamicFriction", &PhysicMaterial::SetDynamicFriction, &PhysicMaterial::GetDynamicFriction, -0.5f, 0.0f },
        { "staticFriction", &PhysicMaterial::SetStaticFriction, &PhysicMaterial::GetStaticFriction, -2.0f, 0.0f },
        { "dynamicFriction2", &PhysicMaterial::SetDynamicFriction2, &PhysicMaterial::GetDynamicFriction2, -0.5f, 0.0f },
        { "staticFriction2", &PhysicMaterial::SetStaticFriction2, &PhysicMaterial::GetStaticFriction2, -0.25f, 0.0f },
        { "bounciness", &PhysicMaterial::SetBounciness, &PhysicMaterial::GetBounciness, 1.5f, 1.0f },
        { "bounciness", &PhysicMaterial::SetBounciness, &PhysicMaterial::GetBounciness, -0.5f, 0.0f },
    };
    PhysicMaterial& material = Make("Ice");
    for (const Case& c : kCases)
    {
        (material.*c.set)(c.given);
        EXPECT_EQ((material.*c.get)(), c.stored) << c.field;
        char expected[128];
        // The message has to quote the value as given, not as stored: -0.5 is printed by %f as
        // -0.500000 although 0 is kept. The field name tells apart rows that were given the same
        // number.
        snprintf(expected, sizeof(expected), "Physics material Ice cannot have %s = %f", c.field, c.given);
        EXPECT_EQ(CountLogged(*m_Log, expected), 1) << expected;
    }
    EXPECT_EQ(material.GetPxMaterial()->getRestitution(), 0.0f);
}

TEST_F(PhysicMaterials, TheSecondFrictionPairLeavesTheKitFrictionsAlone)
{
    PhysicMaterial& material = Make("Ice");
    material.SetDynamicFriction(0.2f);
    material.SetStaticFriction(0.4f);
    // The second pair is set after the first and to different values, so a setter that wrote
    // through to the kit would overwrite 0.2 or 0.4 and be noticed.
    material.SetDynamicFriction2(0.3f);
    material.SetStaticFriction2(0.9f);
    EXPECT_FLOAT_EQ(material.GetPxMaterial()->getDynamicFriction(), 0.2f);
    EXPECT_FLOAT_EQ(material.GetPxMaterial()->getStaticFriction(), 0.4f);
    EXPECT_FLOAT_EQ(material.GetDynamicFriction2(), 0.3f);
    EXPECT_FLOAT_EQ(material.GetStaticFriction2(), 0.9f);
}

TEST_F(PhysicMaterials, EverySetterOfTheDefaultMaterialReachesTheKitsFirstMaterial)
{
    // This kit material exists with or without a default PhysicMaterial. The pointer is fetched
    // once and read throughout, so the setters have to change this very object instead of
    // replacing it.
    PxMaterial* first = PhysicsManager::GetDefaultPxMaterial();
    ASSERT_NE(first, nullptr);
    EXPECT_FLOAT_EQ(first->getDynamicFriction(), 0.6f) << "the defaults without a default material";
    PhysicMaterial& material = Make("Ground");
    // The material becomes the default before its values are set, so each setter has to pass its
    // own change on; assigning the default afterwards would hide a setter that does not.
    m_Physics->SetDefaultMaterial(PPtr<PhysicMaterial>(&material));
    material.SetDynamicFriction(0.25f);
    material.SetStaticFriction(0.35f);
    material.SetBounciness(0.5f);
    material.SetFrictionCombine(3);
    EXPECT_FLOAT_EQ(first->getDynamicFriction(), 0.25f);
    EXPECT_FLOAT_EQ(first->getStaticFriction(), 0.35f);
    EXPECT_FLOAT_EQ(first->getRestitution(), 0.5f);
    EXPECT_EQ(first->getFrictionCombineMode(), PxCombineMode::eMAX);

    // Another material leaves the default alone.
    Make("Other").SetDynamicFriction(0.9f);
    EXPECT_FLOAT_EQ(first->getDynamicFriction(), 0.25f);
}

TEST_F(PhysicMaterials, InstancesAreCopiesNamedForTheirOwner)
{
    PhysicMaterial& shared = Make("Ice");
    shared.SetDynamicFriction(0.1f);
    shared.SetFrictionCombine(2);
    shared.SetFrictionDirection2(Vector3f(1, 0, 0));
    Orlim::GameObject& owner = PhysicsScene::Make("Owner", Vector3f(0, 0, 0));

    PhysicMaterial* copy = PhysicMaterial::GetInstantiatedMaterial(&shared, owner);
    // GetInstantiatedMaterial creates the copy outside Make, so it has to be recorded here for
    // TearDown to destroy it.
    m_Materials.push_back(copy->GetInstanceID());
    ASSERT_NE(copy, &shared);
    EXPECT_STREQ(copy->GetName(), "Ice (Instance)");
    EXPECT_FLOAT_EQ(copy->GetDynamicFriction(), 0.1f);
    EXPECT_EQ(copy->GetFrictionCombine(), 2);
    EXPECT_EQ(copy->GetFrictionDirection2(), Vector3f(1, 0, 0));
    EXPECT_NE(copy->GetPxMaterial(), nullptr) << "awoken";
    // Asking again with the owner's own copy returns the same object. Otherwise each access would
    // make another copy and lengthen the name by one more "(Instance)".
    EXPECT_EQ(PhysicMaterial::GetInstantiatedMaterial(copy, owner), copy) << "the owner's copy is its own";

    // Without a source material the copy starts from the default values, and it is still tied to
    // its owner by ID.
    PhysicMaterial* fresh = PhysicMaterial::GetInstantiatedMaterial(nullptr, owner);
    m_Materials.push_back(fresh->GetInstanceID());
    EXPECT_STREQ(fresh->GetName(), "Default (Instance)");
    EXPECT_FLOAT_EQ(fresh->GetDynamicFriction(), 0.6f);
    EXPECT_EQ(fresh->GetOwnerInstanceID(), owner.GetInstanceID());
}

TEST_F(PhysicMaterials, DataStoredUnderTheOldNameLoadsIntoBounciness)
{
    PhysicMaterial& material = Make("Old");
    StoredOldMaterial stored { "Old", 0.3f, 0.4f, 0.7f };
    // The value 0.7 is stored only under the old field name, so it can reach bounciness only if
    // loading still accepts that name. The friction check shows that the other fields load as
    // usual beside it.
    ReadStored(stored, material);
    EXPECT_FLOAT_EQ(material.GetBounciness(), 0.7f);
    EXPECT_FLOAT_EQ(material.GetDynamicFriction(), 0.3f);
}

TEST_F(PhysicMaterials, ABouncyPairBouncesAndAMaximumCombineLetsOneSideDecide)
{
    struct Case { float ballBounce; int combine; bool bounces; };
    // The ball drops 2.5 units before its surface touches the floor, and the rebound height grows
    // with the square of the bounciness. With a floor at 0, averaging 1 and 0 gives 0.5, so the
    // centre rises to 0.5 + 0.25 * 2.5 = 1.125, just above the limit of 1. Minimum gives 0 and no
    // bounce; maximum keeps 0.9 and reaches about 2.5.
    const Case kCases[] = { { 0.0f, 0, false }, { 1.0f, 0, true }, { 1.0f, 2, false }, { 0.9f, 3, true } };
    for (const Case& c : kCases)
    {
        PhysicMaterial& material = Make("Bouncy");
        material.SetBounciness(c.ballBounce);
        material.SetBounceCombine(c.combine);
        Rigidbody& ball = Ball("Ball", Vector3f(0, 3, 0));
        SphereCollider& sphere = *ball.GetGameObject().QueryComponent<SphereCollider>();
        sphere.SetMaterial(PPtr<PhysicMaterial>(&material));
        BoxCollider& floor = Floor(0);
        float highestAfterLanding = 0;
        bool landed = false;
        for (int i = 0; i < 100; ++i)
        {
            Step();
            // The ball rests with its centre at 0.5, so 0.55 counts as touching down. Heights are
            // recorded only from then on, since the starting height of 3 would otherwise pass for
            // a bounce.
            landed = landed || ball.GetPosition().y < 0.55f;
            if (landed)
                highestAfterLanding = std::max(highestAfterLanding, ball.GetPosition().y);
        }
        ASSERT_TRUE(landed);
        EXPECT_EQ(highestAfterLanding > 1.0f, c.bounces) << "bounciness " << c.ballBounce << " combine " << c.combine << " rose to " << highestAfterLanding;
        // Ball and floor are removed so that the next case does not drop its ball onto the
        // previous one. The material stays until TearDown.
        DestroyObjectHighLevel(&ball.GetGameObject(), true);
        DestroyObjectHighLevel(&floor.GetGameObject(), true);
    }
}

TEST_F(PhysicMaterials, ARebuiltSceneGivesEveryMaterialANewKitMaterialWithItsValues)
{
    PhysicMaterial& material = Make("Ice");
    material.SetDynamicFriction(0.15f);
    m_Physics->SetDefaultMaterial(PPtr<PhysicMaterial>(&material));
    // Rebuilding replaces the kit's materials, so pointers fetched earlier must not be used
    // afterwards; both checks ask for theirs again. The values survive because the PhysicMaterial
    // keeps its own copy of them.
    m_Physics->RecreateScene();
    ASSERT_NE(material.GetPxMaterial(), nullptr);
    EXPECT_FLOAT_EQ(material.GetPxMaterial()->getDynamicFriction(), 0.15f);
    EXPECT_FLOAT_EQ(PhysicsManager::GetDefaultPxMaterial()->getDynamicFriction(), 0.15f) << "the default is pushed again";
}
