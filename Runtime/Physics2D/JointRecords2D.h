/*
 * These are plain structs that carry motor, limit and suspension settings by value, each with
 * defaults and a templated Transfer that names its fields to whatever reader or writer is passed
 * in. The name strings are the stored format, so renaming one cuts it off from data saved earlier.
 * Only the suspension record is versioned.
 */
#pragma once

// The value records the 2D joints share with scripts and files. Angles are in
// degrees, angular speeds in degrees per second.

#include <cmath>
#include "Runtime/Math/Vector2.h"

struct JointMotor2D
{
    float m_MotorSpeed = 0.0f;
    float m_MaximumMotorForce = 10000.0f;

    static const char* GetTypeString() { return "JointMotor2D"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_MotorSpeed, "m_MotorSpeed");
        transfer.Transfer(m_MaximumMotorForce, "m_MaximumMotorForce");
    }
};

struct JointAngleLimits2D
{
    float m_LowerAngle = 0.0f;
    float m_UpperAngle = 359.0f;

    static const char* GetTypeString() { return "JointAngleLimits2D"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_LowerAngle, "m_LowerAngle");
        transfer.Transfer(m_UpperAngle, "m_UpperAngle");
    }
};

// With these defaults both ends are 0, so JointMath2D::LimitState reports equal limits (3) once
// limits are enabled with a positive slop.
struct JointTranslationLimits2D
{
    float m_LowerTranslation = 0.0f;
    float m_UpperTranslation = 0.0f;

    static const char* GetTypeString() { return "JointTranslationLimits2D"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_LowerTranslation, "m_LowerTranslation");
        transfer.Transfer(m_UpperTranslation, "m_UpperTranslation");
    }
};

struct JointSuspension2D
{
    float m_DampingRatio = 0.7f;
    float m_Frequency = 2.0f;
    float m_Angle = 90.0f;

    static const char* GetTypeString() { return "JointSuspension2D"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(m_DampingRatio, "m_DampingRatio");
        transfer.Transfer(m_Frequency, "m_Frequency");
        if constexpr (TransferFunction::IsSafeBinaryRead())
        {
            // NaN marks a vector that was not found and gives the default of 90. An axis of (0, 1)
            // also gives 90, and (1, 0) gives 0. The return skips m_Angle, which version 1 data
            // does not hold.
            if (transfer.IsVersionSmallerOrEqual(1))
            {
                // The axis used to be stored as a vector.
                Vector2f axis(NAN, NAN);
                transfer.Transfer(axis, "m_LocalAxis");
                m_Angle = std::isfinite(axis.x) && std::isfinite(axis.y) ? std::atan2(axis.y, axis.x) * 0.5f / 3.1415927f * 360.0f : 90.0f;
                return;
            }
        }
        transfer.Transfer(m_Angle, "m_Angle");
    }
};
