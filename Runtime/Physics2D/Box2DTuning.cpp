/*
 * Copies the 2D settings into Box2D's run-time globals and, as a separate step, into live worlds.
 * SetBox2DTuning checks value by value, so one bad entry does not hold back the others.
 * ApplyVelocityThresholdToWorld reads the global, so it has to run after SetBox2DTuning to spread
 * a new threshold.
 */
#include "Runtime/Physics2D/Box2DTuning.h"
#include <cmath>
#include <box2d/box2d.h>
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/AssertOrReturn.h"

namespace
{
bool IsUsableTuningValue(float value)
{
    // Infinity passes the comparison with zero, so finiteness is tested as well; zero itself is
    // refused.
    return std::isfinite(value) && value > 0.0f;
}

void SetSolverGlobal(float& global, float value)
{
    AssertOrReturn(IsUsableTuningValue(value));
    global = value;
}

// A limit and its square change together: the solver compares with the square and
// scales with the limit.
void SetSolverLimit(float& limit, float& square, float value, float valueSquared)
{
    // If either number is bad, neither is written, so the pair stays as it was. The square is
    // taken from the caller and not computed here: a limit of 2 must come with 4.
    AssertOrReturn(IsUsableTuningValue(value) && IsUsableTuningValue(valueSquared));
    limit = value;
    square = valueSquared;
}
}

void SetBox2DTuning(const Box2DTuning& tuning)
{
    SetSolverGlobal(b2_polygonRadius, tuning.polygonRadius);
    SetSolverGlobal(b2_velocityThreshold, tuning.velocityThreshold);
    SetSolverGlobal(b2_maxLinearCorrection, tuning.maxLinearCorrection);
    SetSolverGlobal(b2_maxAngularCorrection, tuning.maxAngularCorrection);
    SetSolverLimit(b2_maxTranslation, b2_maxTranslationSquared, tuning.maxTranslation, tuning.maxTranslationSquared);
    SetSolverLimit(b2_maxRotation, b2_maxRotationSquared, tuning.maxRotation, tuning.maxRotationSquared);
    SetSolverGlobal(b2_baumgarte, tuning.baumgarte);
    SetSolverGlobal(b2_toiBaumgarte, tuning.toiBaumgarte);
    SetSolverGlobal(b2_timeToSleep, tuning.timeToSleep);
    SetSolverGlobal(b2_linearSleepTolerance, tuning.linearSleepTolerance);
    SetSolverGlobal(b2_angularSleepTolerance, tuning.angularSleepTolerance);
}

void ApplyVelocityThresholdToWorld(b2World& world)
{
    const float threshold = b2_velocityThreshold;
    for (b2Body* body = world.GetBodyList(); body != nullptr; body = body->GetNext())
        for (b2Fixture* fixture = body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext())
            fixture->SetRestitutionThreshold(threshold);
    // Contacts that already exist do not look at their fixtures again for this value, so without
    // this loop bodies now touching would go on with the old threshold.
    for (b2Contact* contact = world.GetContactList(); contact != nullptr; contact = contact->GetNext())
        contact->SetRestitutionThreshold(threshold);
}
