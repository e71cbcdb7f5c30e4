#pragma once

// The solver's tuning values as the 2D settings write them. Box2D 2.4.1 keeps these
// as compile-time constants, so only the polygon skin (set on every shape the
// colliders build) and the velocity threshold (each fixture's and contact's
// restitution threshold) reach the solver; the others are stored and reported.

struct Box2DTuning
{
    float polygonRadius;
    float velocityThreshold;
    float maxLinearCorrection;
    float maxAngularCorrection;
    float maxTranslation;
    float maxTranslationSquared;
    float maxRotation;
    float maxRotationSquared;
    float baumgarte;
    float toiBaugarte;
    float timeToSleep;
    float linearSleepTolerance;
    float angularSleepTolerance;
};

// Holds the library's values until a settings object first rewrites it.
extern Box2DTuning gBox2DTuning;

class b2World;
// Rewrites the restitution threshold of every fixture and contact of the world from
// gBox2DTuning.velocityThreshold.
void ApplyVelocityThresholdToWorld(b2World& world);
