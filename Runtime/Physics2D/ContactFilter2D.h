#pragma once

// Decides which fixture pairs the 2D world may pair up: the layer collision matrix of
// the 2D settings and the manager's ignored collider pairs.

#include <box2d/b2_world_callbacks.h>

class b2Fixture;

class ContactFilter2D : public b2ContactFilter
{
public:
    bool ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB) override;
};
