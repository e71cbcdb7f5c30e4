#include "Runtime/Physics2D/Box2DTuning.h"
#include <box2d/box2d.h>

Box2DTuning gBox2DTuning = {
    0.01f, 1.0f, 0.2f, 0.13962635f, 100.0f, 10000.0f, 157.07964f, 24674.012f, 0.2f, 0.75f, 0.5f, 0.01f, 0.034906588f,
};

void ApplyVelocityThresholdToWorld(b2World& world)
{
    const float threshold = gBox2DTuning.velocityThreshold;
    for (b2Body* body = world.GetBodyList(); body != nullptr; body = body->GetNext())
        for (b2Fixture* fixture = body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext())
            fixture->SetRestitutionThreshold(threshold);
    for (b2Contact* contact = world.GetContactList(); contact != nullptr; contact = contact->GetNext())
        contact->SetRestitutionThreshold(threshold);
}
