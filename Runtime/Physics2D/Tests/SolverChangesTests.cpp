// The engine's changes around the solver: effector-disabled contacts, the trigger
// pass after each step and the trigger pairs of non-dynamic bodies.
#include <gtest/gtest.h>
#include <map>
#include <tuple>
#include <vector>
#include <box2d/box2d.h>
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Physics2D/BoxCollider2D.h"
#include "Runtime/Physics2D/CircleCollider2D.h"
#include "Runtime/Physics2D/CollisionListener2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/Tests/Physics2DTestWorld.h"

namespace
{
    class SolverChangesTest : public ::testing::Test
    {
    protected:
        Transform& TransformOf(Orlim::GameObject& gameObject) { return Physics2DTestWorld::TransformOf(gameObject); }
        Physics2DTestWorld m_World;
    };

    TEST_F(SolverChangesTest, AContactAnEffectorDisabledStaysDisabledUntilItEnds)
    {
        BoxCollider2D& floor = m_World.Add<BoxCollider2D>(m_World.MakeObject());
        floor.SetSize(Vector2f(20.0f, 1.0f));
        Orlim::GameObject& falling = m_World.MakeObject(Vector3f(0.0f, 1.0f, 0.0f));
        m_World.Add<Rigidbody2D>(falling);
        m_World.Add<BoxCollider2D>(falling);
        m_World.Step(2);
        b2Contact* contact = m_World.World().GetContactList();
        ASSERT_NE(contact, nullptr);
        ASSERT_TRUE(contact->IsTouching());
        CollisionListener2D& listener = *GetCollisionListener2D();
        listener.DisableContactByEffector(contact);
        // Box2D enables every contact again at each update; the box must still sink through.
        for (int i = 0; i < 20; ++i)
        {
            m_World.Step();
            if (m_World.World().GetContactList() == contact && contact->IsTouching())
            {
                EXPECT_FALSE(contact->IsEnabled()) << i;
            }
        }
        EXPECT_LT(TransformOf(falling).GetPosition().y, 0.5f) << "the solver never acted on the contact";
        m_World.Step(60);
        EXPECT_FALSE(listener.IsContactDisabledByEffector(contact)) << "ended with the touch";
    }

    // Box2D tests triggers before it moves the bodies: the pass after the step makes
    // a trigger the solver moved into a collider report in the same step.
    TEST_F(SolverChangesTest, ATriggerMovedIntoAColliderTouchesInTheSameStep)
    {
        m_World.Settings().SetGravity(Vector2f(0.0f, 0.0f));
        BoxCollider2D& wall = m_World.Add<BoxCollider2D>(m_World.MakeObject());
        Orlim::GameObject& mover = m_World.MakeObject(Vector3f(-1.2f, 0.0f, 0.0f));
        Rigidbody2D& body = m_World.Add<Rigidbody2D>(mover);
        CircleCollider2D& trigger = m_World.Add<CircleCollider2D>(mover);
        trigger.SetRadius(0.5f);
        trigger.SetIsTrigger(true);
        body.GetBody()->SetLinearVelocity(b2Vec2(15.0f, 0.0f));
        m_World.Step();
        ASSERT_GT(TransformOf(mover).GetPosition().x, -1.0f) << "the step moved the trigger into the wall";
        EXPECT_TRUE(trigger.IsTouching(&wall));
        body.GetBody()->SetLinearVelocity(b2Vec2(-60.0f, 0.0f));
        m_World.Step();
        EXPECT_FALSE(trigger.IsTouching(&wall)) << "and out of it";
    }

    TEST_F(SolverChangesTest, NonDynamicBodiesMeetOnlyThroughTriggers)
    {
        enum Kind { kStatic, kKinematic };
        struct Case { const char* name; Kind a, b; bool triggerA, triggerB; bool touching; };
        const Case kCases[] = {
            { "kinematic trigger, kinematic", kKinematic, kKinematic, true, false, true },
            { "kinematic, kinematic", kKinematic, kKinematic, false, false, false },
            { "kinematic trigger, static", kKinematic, kStatic, true, false, true },
            { "kinematic, static trigger", kKinematic, kStatic, false, true, true },
            { "static trigger, static trigger", kStatic, kStatic, true, true, false },
            { "kinematic trigger, kinematic trigger", kKinematic, kKinematic, true, true, true },
        };
        float x = 0.0f;
        for (const Case& c : kCases)
        {
            x += 10.0f;
            BoxCollider2D* colliders[2];
            const Kind kinds[2] = { c.a, c.b };
            const bool triggers[2] = { c.triggerA, c.triggerB };
            for (int i = 0; i < 2; ++i)
            {
                Orlim::GameObject& gameObject = m_World.MakeObject(Vector3f(x + 0.5f * i, 0.0f, 0.0f));
                if (kinds[i] == kKinematic)
                    m_World.Add<Rigidbody2D>(gameObject).SetIsKinematic(true);
                colliders[i] = &m_World.Add<BoxCollider2D>(gameObject);
                colliders[i]->SetIsTrigger(triggers[i]);
            }
            m_World.Step();
            EXPECT_EQ(colliders[0]->IsTouching(colliders[1]), c.touching) << c.name;
            EXPECT_EQ(m_World.World().GetContactList() == nullptr || !m_World.World().GetContactList()->IsTouching(), true) << c.name;
            // Moved apart, the pair ends in the next step.
            if (kinds[0] == kKinematic)
            {
                TransformOf(colliders[0]->GetGameObject()).SetPosition(Vector3f(x - 3.0f, 0.0f, 0.0f));
                m_World.Step();
                EXPECT_FALSE(colliders[0]->IsTouching(colliders[1])) << c.name;
            }
        }
    }
}

namespace
{
    // A static body whose sensor holds a moving crowd, and a static edge chain the crowd
    // slides along (children of one fixture): every touching fixture child pair has exactly
    // one contact, however often the crowd's proxies are paired again.
    void ExpectOneContactPerPair(bool holderFirst)
    {
        b2World world(b2Vec2(0.0f, 0.0f));
        const int kBodies = 60;
        auto makeCrowd = [&] {
            for (int i = 0; i < kBodies; ++i)
            {
                b2BodyDef definition;
                definition.type = b2_dynamicBody;
                definition.position.Set(-35.0f + 1.2f * float(i), i % 2 == 0 ? 0.0f : 10.0f);
                definition.linearVelocity.Set(i % 3 == 0 ? 4.0f : -4.0f, 0.0f);
                b2Body* body = world.CreateBody(&definition);
                b2CircleShape circle;
                circle.m_radius = 0.5f;
                b2FixtureDef fixture;
                fixture.shape = &circle;
                fixture.density = 1.0f;
                body->CreateFixture(&fixture);
                circle.m_p.Set(0.0f, 0.4f);
                body->CreateFixture(&fixture);
            }
        };
        // The pairs name the body of the lower proxy first: both orders of the crowded body.
        if (!holderFirst)
            makeCrowd();
        b2BodyDef holderDefinition;
        b2Body* holder = world.CreateBody(&holderDefinition);
        b2PolygonShape area;
        area.SetAsBox(60.0f, 60.0f);
        b2FixtureDef sensor;
        sensor.shape = &area;
        sensor.isSensor = true;
        holder->CreateFixture(&sensor);
        b2Vec2 points[4] = {b2Vec2(-41.0f, -0.5f), b2Vec2(-1.0f, -0.5f), b2Vec2(1.0f, -0.5f), b2Vec2(41.0f, -0.5f)};
        b2ChainShape chain;
        chain.CreateChain(points, 4, points[0], points[3]);
        b2FixtureDef chainFixture;
        chainFixture.shape = &chain;
        holder->CreateFixture(&chainFixture);

        if (holderFirst)
            makeCrowd();
        for (int step = 0; step < 120; ++step)
            world.Step(1.0f / 60.0f, 8, 3);

        struct Pair
        {
            const b2Fixture* a; int childA; const b2Fixture* b; int childB;
            bool operator<(const Pair& other) const
            {
                return std::tie(a, childA, b, childB) < std::tie(other.a, other.childA, other.b, other.childB);
            }
        };
        std::map<Pair, int> contactsOfPair;
        int sensorContacts = 0;
        for (b2Contact* contact = world.GetContactList(); contact != nullptr; contact = contact->GetNext())
        {
            Pair pair{contact->GetFixtureA(), contact->GetChildIndexA(), contact->GetFixtureB(), contact->GetChildIndexB()};
            if (pair.b < pair.a)
                pair = Pair{pair.b, pair.childB, pair.a, pair.childA};
            ++contactsOfPair[pair];
            sensorContacts += contact->GetFixtureA()->IsSensor() || contact->GetFixtureB()->IsSensor();
        }
        for (const auto& entry : contactsOfPair)
            EXPECT_EQ(entry.second, 1) << "a pair of fixture children with " << entry.second << " contacts, holder first " << holderFirst;
        // Every circle of the crowd is inside the sensor's area the whole time.
        EXPECT_EQ(sensorContacts, 2 * kBodies) << "holder first " << holderFirst;
    }

    TEST(SolverContactPairs, EachFixtureChildPairHasOneContactUnderACrowdedBody)
    {
        ExpectOneContactPerPair(true);
        ExpectOneContactPerPair(false);
    }
}

namespace
{
    struct Pose
    {
        float x, y, angle;
    };

    // A stack of boxes built in the world, stepped, then torn down body by body.
    std::vector<Pose> StackAndTearDown(b2World& world)
    {
        std::vector<b2Body*> bodies;
        auto addBox = [&](b2BodyType type, float x, float y, float halfWidth) {
            b2BodyDef definition;
            definition.type = type;
            definition.position.Set(x, y);
            b2Body* body = world.CreateBody(&definition);
            b2PolygonShape box;
            box.SetAsBox(halfWidth, 0.5f);
            body->CreateFixture(&box, type == b2_dynamicBody ? 1.0f : 0.0f);
            bodies.push_back(body);
        };
        addBox(b2_staticBody, 0.0f, 0.0f, 40.0f);
        for (int row = 0; row < 12; ++row)
            for (int column = 0; column < 12 - row; ++column)
                addBox(b2_dynamicBody, -6.0f + float(column) + 0.5f * float(row), 1.0f + 1.0f * float(row), 0.5f);
        for (int step = 0; step < 120; ++step)
            world.Step(1.0f / 50.0f, 8, 3);
        std::vector<Pose> poses;
        for (b2Body* body : bodies)
            poses.push_back(Pose{body->GetPosition().x, body->GetPosition().y, body->GetAngle()});
        EXPECT_GT(world.GetContactCount(), 100);
        // Bodies in the middle first, as a scene's objects go in no order of the world's own.
        for (size_t i = bodies.size() / 2; i < bodies.size(); ++i)
            world.DestroyBody(bodies[i]);
        for (size_t i = 0; i < bodies.size() / 2; ++i)
            world.DestroyBody(bodies[i]);
        EXPECT_EQ(world.GetContactCount(), 0);
        return poses;
    }

    // A world that outlives the bodies of one scene plays the next one as a new world does
    // (not to the bit: the broad phase reuses its tree's nodes, so pairs are found in another order).
    TEST(SolverContactPairs, AWorldEmptiedAndFilledAgainStepsAsANewOne)
    {
        b2World fresh(b2Vec2(0.0f, -9.81f));
        const std::vector<Pose> expected = StackAndTearDown(fresh);
        b2World kept(b2Vec2(0.0f, -9.81f));
        for (int scene = 0; scene < 3; ++scene)
        {
            const std::vector<Pose> poses = StackAndTearDown(kept);
            ASSERT_EQ(poses.size(), expected.size());
            for (size_t i = 0; i < poses.size(); ++i)
            {
                EXPECT_NEAR(poses[i].x, expected[i].x, 0.05f) << "body " << i << ", scene " << scene;
                EXPECT_NEAR(poses[i].y, expected[i].y, 0.05f) << "body " << i << ", scene " << scene;
                EXPECT_NEAR(poses[i].angle, expected[i].angle, 0.05f) << "body " << i << ", scene " << scene;
            }
        }
    }
}
