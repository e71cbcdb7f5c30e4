// A pyramid of 10^3 unit boxes on a static ground, stepped at 50 Hz: steps per second
// through the 2D physics manager (the world step, the trigger pass and the write-back
// of every moved body to its transform) next to the same bodies in a bare b2World,
// the anchor, in the same run.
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
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Rigidbody2D.h"

namespace
{
    const int kBoxCount = 1000;
    const int kBaseWidth = 45;
    const int kSteps = 400;
    const float kStep = 0.02f;
    const float kGroundHalfHeight = 0.5f;

    // Box centres, bottom row first, each row half a box in from the one below.
    std::vector<b2Vec2> PyramidPositions()
    {
        std::vector<b2Vec2> positions;
        for (int row = 0; row < kBaseWidth && static_cast<int>(positions.size()) < kBoxCount; ++row)
            for (int i = 0; i < kBaseWidth - row && static_cast<int>(positions.size()) < kBoxCount; ++i)
                positions.push_back(b2Vec2(-0.5f * kBaseWidth + 0.5f * row + i * 1.0f, kGroundHalfHeight + 0.5f + row * 1.0f));
        return positions;
    }

    double BareWorldStepsPerSecond(const std::vector<b2Vec2>& positions)
    {
        b2World world(b2Vec2(0.0f, -9.81f));
        b2BodyDef groundDefinition;
        b2Body* ground = world.CreateBody(&groundDefinition);
        b2PolygonShape groundShape;
        groundShape.SetAsBox(40.0f, kGroundHalfHeight);
        ground->CreateFixture(&groundShape, 0.0f);
        b2PolygonShape box;
        box.SetAsBox(0.5f, 0.5f);
        for (const b2Vec2& position : positions)
        {
            b2BodyDef definition;
            definition.type = b2_dynamicBody;
            definition.position = position;
            definition.angularDamping = 0.05f;
            b2FixtureDef fixture;
            fixture.shape = &box;
            fixture.density = 1.0f;
            fixture.friction = 0.4f;
            world.CreateBody(&definition)->CreateFixture(&fixture);
        }
        const BenchmarkClock::time_point start = BenchmarkClock::now();
        for (int i = 0; i < kSteps; ++i)
            world.Step(kStep, 8, 3);
        return kSteps / (NanosecondsPer(start, BenchmarkClock::now(), 1.0) * 1e-9);
    }

    Orlim::GameObject& MakeBox(const b2Vec2& position, const Vector2f& size, bool withBody)
    {
        Orlim::GameObject& gameObject = *static_cast<Orlim::GameObject*>(Object::Produce(Orlim::GameObject::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        gameObject.Reset();
        gameObject.SetName("Box");
        AddComponent(gameObject, Transform::GetClassIDStatic());
        gameObject.Activate();
        gameObject.QueryComponent<Transform>()->SetPosition(Vector3f(position.x, position.y, 0.0f));
        if (withBody)
            AddComponent(gameObject, Rigidbody2D::GetClassIDStatic());
        static_cast<BoxCollider2D*>(AddComponent(gameObject, BoxCollider2D::GetClassIDStatic()))->SetSize(size);
        return gameObject;
    }

    double ManagerStepsPerSecond(const std::vector<b2Vec2>& positions)
    {
        std::vector<Orlim::GameObject*> made;
        made.push_back(&MakeBox(b2Vec2(0.0f, 0.0f), Vector2f(80.0f, 2.0f * kGroundHalfHeight), false));
        for (const b2Vec2& position : positions)
            made.push_back(&MakeBox(position, Vector2f(1.0f, 1.0f), true));
        // The colliders' polygon skin is the settings' value; the anchor's boxes use the solver's default, the same 0.01.
        Physics2DManager& manager = *GetPhysicsManager2D();
        const BenchmarkClock::time_point start = BenchmarkClock::now();
        for (int i = 0; i < kSteps; ++i)
            manager.FixedUpdate();
        const double stepsPerSecond = kSteps / (NanosecondsPer(start, BenchmarkClock::now(), 1.0) * 1e-9);
        for (Orlim::GameObject* gameObject : made)
            DestroyObjectHighLevel(gameObject);
        return stepsPerSecond;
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

    const std::vector<b2Vec2> positions = PyramidPositions();
    const double anchor = BareWorldStepsPerSecond(positions);
    const double managed = ManagerStepsPerSecond(positions);
    printf("pyramid: %d boxes on a static ground, %d steps of %.2f s\n", static_cast<int>(positions.size()), kSteps, kStep);
    printf("through the 2D physics manager: %.1f steps/s\n", managed);
    printf("anchor, the same bodies in a bare b2World: %.1f steps/s\n", anchor);
    printf("ratio manager / anchor: %.2f (target 0.90)\n", managed / anchor);
    return 0;
}
