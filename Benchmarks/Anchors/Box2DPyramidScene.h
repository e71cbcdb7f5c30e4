#pragma once

// The pyramid of the 2D benchmark in a bare b2World, written once for both copies of
// Box2D: the benchmark compiles it against the tree's Box2D, the anchor program against
// the system's. It needs nothing but the Box2D headers it is compiled with.

#include <chrono>
#include <vector>
#include <box2d/box2d.h>

namespace Box2DPyramidScene
{
    const int kBoxCount = 1000;
    const int kBaseWidth = 45;
    const int kSteps = 400;
    const float kStep = 0.02f;
    const float kGroundHalfHeight = 0.5f;

    // Box centres, bottom row first, each row half a box in from the one below.
    inline std::vector<b2Vec2> Positions()
    {
        std::vector<b2Vec2> positions;
        for (int row = 0; row < kBaseWidth && static_cast<int>(positions.size()) < kBoxCount; ++row)
            for (int i = 0; i < kBaseWidth - row && static_cast<int>(positions.size()) < kBoxCount; ++i)
                positions.push_back(b2Vec2(-0.5f * kBaseWidth + 0.5f * row + i * 1.0f, kGroundHalfHeight + 0.5f + row * 1.0f));
        return positions;
    }

    // What a run ends with, to show that two worlds did the same work.
    struct WorldEnd
    {
        int awakeBodies = 0;
        int touchingContacts = 0;
    };

    inline WorldEnd EndOf(const b2World& world)
    {
        WorldEnd end;
        for (const b2Body* body = world.GetBodyList(); body != nullptr; body = body->GetNext())
            end.awakeBodies += body->GetType() == b2_dynamicBody && body->IsAwake() ? 1 : 0;
        for (const b2Contact* contact = world.GetContactList(); contact != nullptr; contact = contact->GetNext())
            end.touchingContacts += contact->IsTouching() ? 1 : 0;
        return end;
    }

    // Steps per second of the pyramid on a static ground, kSteps steps from its build.
    inline double BareWorldStepsPerSecond(WorldEnd* end = nullptr)
    {
        b2World world(b2Vec2(0.0f, -9.81f));
        b2BodyDef groundDefinition;
        b2Body* ground = world.CreateBody(&groundDefinition);
        b2PolygonShape groundShape;
        groundShape.SetAsBox(40.0f, kGroundHalfHeight);
        ground->CreateFixture(&groundShape, 0.0f);
        b2PolygonShape box;
        box.SetAsBox(0.5f, 0.5f);
        for (const b2Vec2& position : Positions())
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
        const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
        for (int i = 0; i < kSteps; ++i)
            world.Step(kStep, 8, 3);
        const std::chrono::steady_clock::time_point stop = std::chrono::steady_clock::now();
        if (end != nullptr)
            *end = EndOf(world);
        return kSteps / std::chrono::duration<double>(stop - start).count();
    }
}
