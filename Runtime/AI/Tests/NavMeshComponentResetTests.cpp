// New agents and obstacles take their sizes from the renderer's box of their game object.
#include <gtest/gtest.h>
#include "Runtime/AI/Internal/Components/NavMeshAgent.h"
#include "Runtime/AI/Internal/Components/NavMeshObstacle.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/GOCreation.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Testing/FixedBoundsRenderer.h"
#include "Runtime/Testing/LogCapture.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(FixedBoundsRenderer, false)

namespace
{
    // Entered before the object model starts, which happens in the program's environment.
    struct RendererRegistration
    {
        RendererRegistration() { RegisterInitializeClassCallback(FixedBoundsRenderer::kClassID, &FixedBoundsRenderer::RegisterClass, nullptr, nullptr, nullptr); }
    } s_RendererRegistration;

    void ExpectNear(const Vector3f& a, const Vector3f& b)
    {
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(a[i], b[i], 1e-6f) << "component " << i;
    }

    class NavMeshComponentReset : public ::testing::Test
    {
    protected:
        void TearDown() override
        {
            for (Orlim::GameObject* gameObject : m_Made)
            {
                // Agents and obstacles leave the navigation manager first.
                gameObject->Deactivate(Orlim::kNormalDeactivate);
                while (gameObject->GetComponentCount() != 0)
                {
                    Orlim::Component* component = gameObject->GetComponentPtrAtIndex(gameObject->GetComponentCount() - 1);
                    Orlim::GameObject::RemoveComponentFromGameObjectInternal(*component);
                    DestroySingleObject(component);
                }
                DestroySingleObject(gameObject);
            }
        }
        // Scaled by 2, which must not reach the sizes: they are in the object's own space.
        Orlim::GameObject& Make(const AABB* box)
        {
            Orlim::GameObject& gameObject = CreateGameObject("Sized", "Transform", nullptr);
            gameObject.QueryComponent<Transform>()->SetLocalScale(Vector3f(2, 2, 2));
            if (box != nullptr)
                FixedBoundsRenderer::AddTo(gameObject, *box);
            m_Made.push_back(&gameObject);
            return gameObject;
        }
        std::vector<Orlim::GameObject*> m_Made;
        // Agents added without a navigation mesh say so; that is not what is tested here.
        TestLogCapture m_Log;
    };

    TEST_F(NavMeshComponentReset, AnAgentStandsOnThePivotAndReachesTheFarCorner)
    {
        const AABB box(Vector3f(0.1f, 0.5f, 0.2f), Vector3f(0.3f, 1.0f, 0.5f));
        struct Case { const AABB* box; float radius, height, baseOffset; };
        const Case kCases[] = { { &box, 0.7f, 3.0f, 1.5f }, { nullptr, 0.5f, 2.0f, 0.0f } };
        for (const Case& c : kCases)
        {
            SCOPED_TRACE(c.box != nullptr ? "with a renderer" : "bare");
            NavMeshAgent& agent = *static_cast<NavMeshAgent*>(AddComponent(Make(c.box), "NavMeshAgent"));
            EXPECT_FLOAT_EQ(agent.GetRadius(), c.radius);
            EXPECT_FLOAT_EQ(agent.GetHeight(), c.height);
            EXPECT_FLOAT_EQ(agent.GetBaseOffset(), c.baseOffset);
        }
    }

    // Sizes are kept to the nearest thousandth; a capsule is round in x and z. A new obstacle
    // is a box.
    TEST_F(NavMeshComponentReset, AnObstacleFitsTheBoxToTheNearestThousandth)
    {
        const AABB box(Vector3f(0.1234f, 0.5f, -0.0006f), Vector3f(0.30049f, 1.2f, 0.7004f));
        struct Case { const AABB* box; Vector3f center, boxExtents, capsuleExtents; };
        const Case kCases[] = {
            { &box, Vector3f(0.123f, 0.5f, -0.001f), Vector3f(0.3f, 1.2f, 0.7f), Vector3f(0.7f, 1.2f, 0.7f) },
            { nullptr, Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f), Vector3f(0.5f, 1, 0.5f) },
        };
        for (const Case& c : kCases)
        {
            SCOPED_TRACE(c.box != nullptr ? "with a renderer" : "bare");
            NavMeshObstacle& obstacle = *static_cast<NavMeshObstacle*>(AddComponent(Make(c.box), "NavMeshObstacle"));
            ASSERT_EQ(obstacle.GetShape(), NavMeshObstacle::kObstacleShapeBox);
            ExpectNear(obstacle.GetCenter(), c.center);
            ExpectNear(obstacle.GetExtents(), c.boxExtents);
            // Changing the shape fits it again.
            obstacle.SetShape(NavMeshObstacle::kObstacleShapeCapsule);
            ExpectNear(obstacle.GetCenter(), c.center);
            ExpectNear(obstacle.GetExtents(), c.capsuleExtents);
        }
    }
}
