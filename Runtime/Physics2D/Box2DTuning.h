#pragma once

// The solver's tuning values in the solver's units, as the 2D settings give them: Box2D
// reads them from its run-time globals (b2_polygonRadius, b2_maxTranslation and the
// rest), which SetBox2DTuning rewrites all at once.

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
    float toiBaumgarte;
    float timeToSleep;
    float linearSleepTolerance;
    float angularSleepTolerance;
};

// Writes every solver global from the values. A value that is not finite and positive
// is refused with an assertion and its global keeps the value it had, so the solver
// never steps with one.
void SetBox2DTuning(const Box2DTuning& tuning);

class b2World;
// Rewrites the restitution threshold of every fixture and contact of the world from
// b2_velocityThreshold: in Box2D 2.4.1 each of them carries a copy of it.
void ApplyVelocityThresholdToWorld(b2World& world);
