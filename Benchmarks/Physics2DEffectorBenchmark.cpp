// 10^3 dynamic circles resting on three static slabs, stepped at 50 Hz through the 2D
// physics manager: milliseconds per step with an area, a point and a surface effector
// acting on them (one slab each, a third of the bodies each), next to the same scene
// without effectors, and next to the library's anchor: the same bodies and slabs in a
// bare b2World given the effectors' default pushes by hand before each step, in turns.
#include <algorithm>
#include <cstdio>
#include <vector>
#include <box2d/box2d.h>
#include "Benchmarks/BenchmarkSupport.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/BatchDeleteObjects.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Modules/ModuleRegistration.h"
#include "Runtime/Physics2D/BoxCollider2D.h"
#include "Runtime/Physics2D/CircleCollider2D.h"
#include "Runtime/Physics2D/ForceEffectors2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/SurfaceEffectors2D.h"

namespace
{
    const int kBodyCount = 1000;
    const int kPerRow = 50;
    const int kSteps = 300;
    const int kRuns = 5;
    const float kStep = 0.02f;

    // Where the bodies end, on average: two scenes pushed alike end alike.
    b2Vec2 MeanPosition(const b2World& world)
    {
        b2Vec2 sum(0.0f, 0.0f);
        int count = 0;
        for (const b2Body* body = world.GetBodyList(); body != nullptr; body = body->GetNext())
            if (body->GetType() == b2_dynamicBody)
            {
                sum += body->GetPosition();
                ++count;
            }
        return count != 0 ? (1.0f / count) * sum : sum;
    }
    b2Vec2 s_ManagerEnd, s_PlainEnd, s_BareEnd;

    Orlim::GameObject& MakeObject(float x, float y)
    {
        Orlim::GameObject& gameObject = *static_cast<Orlim::GameObject*>(Object::Produce(Orlim::GameObject::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        gameObject.Reset();
        gameObject.SetName("Effector benchmark object");
        AddComponent(gameObject, Transform::GetClassIDStatic());
        gameObject.Activate();
        gameObject.QueryComponent<Transform>()->SetPosition(Vector3f(x, y, 0.0f));
        return gameObject;
    }

    // Each slab is 60 wide; the area and point slabs are triggers the bodies sink into, the surface slab is solid.
    void MakeSlab(std::vector<Orlim::GameObject*>& made, int kind, bool withEffector)
    {
        const float x = kind * 100.0f;
        Orlim::GameObject& slab = MakeObject(x, 0.0f);
        made.push_back(&slab);
        BoxCollider2D& box = *static_cast<BoxCollider2D*>(AddComponent(slab, BoxCollider2D::GetClassIDStatic()));
        box.SetSize(Vector2f(60.0f, 1.0f));
        if (withEffector)
        {
            box.SetUsedByEffector(true);
            const int classes[] = { AreaEffector2D::GetClassIDStatic(), PointEffector2D::GetClassIDStatic(), SurfaceEffector2D::GetClassIDStatic() };
            AddComponent(slab, classes[kind]);
        }
        if (kind < 2)
        {
            // A solid floor under the trigger keeps the bodies inside it.
            Orlim::GameObject& floor = MakeObject(x, -1.0f);
            made.push_back(&floor);
            static_cast<BoxCollider2D*>(AddComponent(floor, BoxCollider2D::GetClassIDStatic()))->SetSize(Vector2f(60.0f, 1.0f));
            box.SetIsTrigger(true);
            box.SetSize(Vector2f(60.0f, 40.0f));
            slab.QueryComponent<Transform>()->SetPosition(Vector3f(x, 19.5f, 0.0f));
        }
    }

    double MillisecondsPerStep(bool withEffectors)
    {
        std::vector<Orlim::GameObject*> made;
        for (int kind = 0; kind < 3; ++kind)
            MakeSlab(made, kind, withEffectors);
        for (int i = 0; i < kBodyCount; ++i)
        {
            const int kind = i % 3, slot = i / 3;
            Orlim::GameObject& ball = MakeObject(kind * 100.0f - 25.0f + (slot % kPerRow) * 1.0f, 1.0f + (slot / kPerRow) * 1.0f);
            made.push_back(&ball);
            static_cast<Rigidbody2D*>(AddComponent(ball, Rigidbody2D::GetClassIDStatic()))->SetSleepMode(kRigidbodySleepNeverSleep);
            static_cast<CircleCollider2D*>(AddComponent(ball, CircleCollider2D::GetClassIDStatic()))->SetRadius(0.45f);
        }
        Physics2DManager& manager = *GetPhysicsManager2D();
        // Let the bodies settle into their effectors first.
        for (int i = 0; i < 50; ++i)
            manager.FixedUpdate();
        const BenchmarkClock::time_point start = BenchmarkClock::now();
        for (int i = 0; i < kSteps; ++i)
            manager.FixedUpdate();
        const double milliseconds = NanosecondsPer(start, BenchmarkClock::now(), 1.0) * 1e-6 / kSteps;
        (withEffectors ? s_ManagerEnd : s_PlainEnd) = MeanPosition(*GetPhysicsWorld2D());
        for (Orlim::GameObject* gameObject : made)
            DestroyObjectHighLevel(gameObject);
        return milliseconds;
    }

    // The scene in Box2D alone. Colliders without a body sit on one static body, as the
    // manager's do; every body weighs 1 with a circle's inertia, as the manager sets it.
    // Before each step the contacts of that static body give each effector's bodies their
    // push: the area slab (10, 0), the point slab 10 towards its centre, the surface slab an
    // impulse of a tenth of the mass towards a speed of 1 along the contact's tangent.
    double BareWorldMillisecondsPerStep()
    {
        b2World world(b2Vec2(0.0f, -9.81f));
        b2BodyDef groundDefinition;
        b2Body* ground = world.CreateBody(&groundDefinition);
        b2Fixture* slabs[3] = {};
        for (int kind = 0; kind < 3; ++kind)
        {
            const float x = kind * 100.0f;
            b2PolygonShape box;
            b2FixtureDef fixture;
            fixture.friction = 0.4f;
            fixture.shape = &box;
            if (kind < 2)
            {
                box.SetAsBox(30.0f, 0.5f, b2Vec2(x, -1.0f), 0.0f);
                ground->CreateFixture(&fixture);
                box.SetAsBox(30.0f, 20.0f, b2Vec2(x, 19.5f), 0.0f);
                fixture.isSensor = true;
            }
            else
                box.SetAsBox(30.0f, 0.5f, b2Vec2(x, 0.0f), 0.0f);
            slabs[kind] = ground->CreateFixture(&fixture);
        }
        b2CircleShape circle;
        circle.m_radius = 0.45f;
        for (int i = 0; i < kBodyCount; ++i)
        {
            const int kind = i % 3, slot = i / 3;
            b2BodyDef definition;
            definition.type = b2_dynamicBody;
            definition.position.Set(kind * 100.0f - 25.0f + (slot % kPerRow) * 1.0f, 1.0f + (slot / kPerRow) * 1.0f);
            definition.angularDamping = 0.05f;
            definition.allowSleep = false;
            b2FixtureDef fixture;
            fixture.shape = &circle;
            fixture.friction = 0.4f;
            fixture.density = 1.0f / (b2_pi * circle.m_radius * circle.m_radius);
            world.CreateBody(&definition)->CreateFixture(&fixture);
        }
        auto step = [&]() {
            for (b2ContactEdge* edge = ground->GetContactList(); edge != nullptr; edge = edge->next)
            {
                b2Contact* contact = edge->contact;
                if (!contact->IsTouching())
                    continue;
                const bool slabIsA = contact->GetFixtureA()->GetBody() == ground;
                const b2Fixture* slab = slabIsA ? contact->GetFixtureA() : contact->GetFixtureB();
                b2Body& body = *edge->other;
                const b2Vec2 centre = body.GetWorldCenter();
                if (slab == slabs[0])
                    body.ApplyForce(b2Vec2(10.0f, 0.0f), centre, true);
                else if (slab == slabs[1])
                {
                    b2Vec2 direction = centre - b2Vec2(100.0f, 19.5f);
                    direction.Normalize();
                    body.ApplyForce(-10.0f * direction, centre, true);
                }
                else if (slab == slabs[2])
                {
                    b2WorldManifold manifold;
                    contact->GetWorldManifold(&manifold);
                    const b2Vec2 n = slabIsA ? manifold.normal : -manifold.normal;
                    const float k = 0.1f * body.GetMass();
                    const b2Vec2 velocity = body.GetLinearVelocity();
                    body.ApplyLinearImpulse(b2Vec2(k * n.y * (1.0f - velocity.x), -k * n.x * (1.0f - velocity.y)), centre, true);
                }
            }
            world.Step(kStep, 8, 3);
        };
        for (int i = 0; i < 50; ++i)
            step();
        const BenchmarkClock::time_point start = BenchmarkClock::now();
        for (int i = 0; i < kSteps; ++i)
            step();
        const double milliseconds = NanosecondsPer(start, BenchmarkClock::now(), 1.0) * 1e-6 / kSteps;
        s_BareEnd = MeanPosition(world);
        return milliseconds;
    }
}

int main()
{
    RuntimeInitialize();
    InitializeBatchDelete();
    StartObjectModel(InitializeModule_Physics2D);
    TimeManager* time = static_cast<TimeManager*>(Object::Produce(TimeManager::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    time->SetFixedDeltaTime(kStep);
    SetManagerPtrInContext(kTimeManagerSlot, time);
    SetManagerPtrInContext(kPhysics2DSettingsSlot, Object::Produce(Physics2DSettings::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));

    // Turns interleaved, medians of each.
    std::vector<double> anchors, withEffectors, bare;
    PrintLoad("before");
    for (int run = 0; run < kRuns; ++run)
    {
        anchors.push_back(MillisecondsPerStep(false));
        withEffectors.push_back(MillisecondsPerStep(true));
        bare.push_back(BareWorldMillisecondsPerStep());
    }
    PrintLoad("after");
    const double anchor = MedianOf(anchors), effectors = MedianOf(withEffectors), bareWorld = MedianOf(bare);
    printf("2D effectors: %d bodies on area, point and surface effectors, %d steps of %.2f s, medians of %d\n", kBodyCount, kSteps, kStep, kRuns);
    printf("anchor, the same scene without effectors: %.3f ms/step\n", anchor);
    printf("with effectors: %.3f ms/step, ratio to the anchor %.2f\n", effectors, effectors / anchor);
    printf("mean body position at the end: manager (%.2f, %.2f), bare world (%.2f, %.2f)\n", s_ManagerEnd.x, s_ManagerEnd.y, s_BareEnd.x, s_BareEnd.y);
    printf("anchor, a bare b2World pushed by hand the same way: %.3f ms/step, speed of the manager against it %.2f (target 0.90)\n", bareWorld,
           bareWorld / effectors);
    // The effectors move the bodies far from where the plain scene leaves them, and the
    // hand-pushed world takes them to the same place within a body's size or two.
    RequireWork((s_ManagerEnd - s_PlainEnd).Length() > 10.0f, "the effectors left the bodies' mean at (%.2f, %.2f), the plain scene's (%.2f, %.2f)",
                s_ManagerEnd.x, s_ManagerEnd.y, s_PlainEnd.x, s_PlainEnd.y);
    RequireWork((s_ManagerEnd - s_BareEnd).Length() < 2.0f, "the manager's bodies end %.2f from the bare world's", (s_ManagerEnd - s_BareEnd).Length());
    return BenchmarkExitStatus();
}
