using System;
using System.Runtime.InteropServices;

namespace OrlimEngine
{
    // One hit of a 3D query, laid out as the engine writes it.
    [StructLayout(LayoutKind.Sequential)]
    public partial struct RaycastHit
    {
        internal Vector3 m_Point;
        internal Vector3 m_Normal;
        internal uint m_FaceID;
        internal float m_Distance;
        internal float m_U;
        internal float m_V;
        internal Collider m_Collider;

        public Vector3 point { get { return m_Point; } }
        public Vector3 normal { get { return m_Normal; } }
        public float distance { get { return m_Distance; } }
        public int triangleIndex { get { return (int)m_FaceID; } }
        public Collider collider { get { return m_Collider; } }
        public Vector2 barycentricCoordinate { get { return new Vector2(m_U, m_V); } }
        // Where on the mesh's first or second texture coordinates, or on the terrain, the hit lies.
        public Vector2 textureCoord { get { return CalculateRaycastTexCoord(m_Collider, new Vector2(m_U, m_V), m_Point, (int)m_FaceID, 0); } }
        public Vector2 textureCoord2 { get { return CalculateRaycastTexCoord(m_Collider, new Vector2(m_U, m_V), m_Point, (int)m_FaceID, 1); } }
    }

    // A spring with a damper pulling towards its target; wheels hang on one.
    [StructLayout(LayoutKind.Sequential)]
    public struct JointSpring
    {
        public float spring;
        public float damper;
        public float targetPosition;
    }

    // A hinge's motor: the speed it drives to, the force it may use, and whether it
    // lets the hinge spin on when the force would brake it.
    [StructLayout(LayoutKind.Sequential)]
    public struct JointMotor
    {
        float m_TargetVelocity;
        float m_Force;
        int m_FreeSpin;

        public float targetVelocity { get { return m_TargetVelocity; } set { m_TargetVelocity = value; } }
        public float force { get { return m_Force; } set { m_Force = value; } }
        public bool freeSpin { get { return m_FreeSpin != 0; } set { m_FreeSpin = value ? 1 : 0; } }
    }

    // A hinge's angle range in degrees, with the bounce at its ends.
    [StructLayout(LayoutKind.Sequential)]
    public struct JointLimits
    {
        public float min;
        public float max;
        public float bounciness;
        public float bounceMinVelocity;
        public float contactDistance;
    }

    // One limit of a character or configurable joint.
    [StructLayout(LayoutKind.Sequential)]
    public struct SoftJointLimit
    {
        public float limit;
        public float bounciness;
        public float contactDistance;
    }

    // The spring that makes a joint's limits soft; 0 keeps them hard.
    [StructLayout(LayoutKind.Sequential)]
    public struct SoftJointLimitSpring
    {
        public float spring;
        public float damper;
    }

    // A configurable joint's drive of one axis; mode bit 1 drives the position, bit 2 the velocity.
    [StructLayout(LayoutKind.Sequential)]
    public struct JointDrive
    {
        public int mode;
        public float positionSpring;
        public float positionDamper;
        public float maximumForce;
    }

    // How a tyre's grip follows its slip: up to the extremum, then down to the asymptote.
    [StructLayout(LayoutKind.Sequential)]
    public struct WheelFrictionCurve
    {
        float m_ExtremumSlip;
        float m_ExtremumValue;
        float m_AsymptoteSlip;
        float m_AsymptoteValue;
        float m_Stiffness;

        public float extremumSlip { get { return m_ExtremumSlip; } set { m_ExtremumSlip = value; } }
        public float extremumValue { get { return m_ExtremumValue; } set { m_ExtremumValue = value; } }
        public float asymptoteSlip { get { return m_AsymptoteSlip; } set { m_AsymptoteSlip = value; } }
        public float asymptoteValue { get { return m_AsymptoteValue; } set { m_AsymptoteValue = value; } }
        public float stiffness { get { return m_Stiffness; } set { m_Stiffness = value; } }
    }

    // How far one cloth particle may leave its skinned place, and how far behind it it may sink.
    [StructLayout(LayoutKind.Sequential)]
    public struct ClothSkinningCoefficient
    {
        public float maxDistance;
        public float collisionSphereDistance;
    }

    // Two spheres a cloth collides with; two different ones also form a capsule between them.
    [StructLayout(LayoutKind.Sequential)]
    public struct ClothSphereColliderPair
    {
        SphereCollider m_First;
        SphereCollider m_Second;

        public ClothSphereColliderPair(SphereCollider a) { m_First = a; m_Second = null; }
        public ClothSphereColliderPair(SphereCollider a, SphereCollider b) { m_First = a; m_Second = b; }
        public SphereCollider first { get { return m_First; } set { m_First = value; } }
        public SphereCollider second { get { return m_Second; } set { m_Second = value; } }
    }

    // A wheel's ground contact, laid out as the engine writes it.
    [StructLayout(LayoutKind.Sequential)]
    public struct WheelHit
    {
        Vector3 m_Point;
        Vector3 m_Normal;
        Vector3 m_ForwardDir;
        Vector3 m_SidewaysDir;
        float m_Force;
        float m_ForwardSlip;
        float m_SidewaysSlip;
        Collider m_Collider;

        public Collider collider { get { return m_Collider; } set { m_Collider = value; } }
        public Vector3 point { get { return m_Point; } set { m_Point = value; } }
        public Vector3 normal { get { return m_Normal; } set { m_Normal = value; } }
        public Vector3 forwardDir { get { return m_ForwardDir; } set { m_ForwardDir = value; } }
        public Vector3 sidewaysDir { get { return m_SidewaysDir; } set { m_SidewaysDir = value; } }
        public float force { get { return m_Force; } set { m_Force = value; } }
        public float forwardSlip { get { return m_ForwardSlip; } set { m_ForwardSlip = value; } }
        public float sidewaysSlip { get { return m_SidewaysSlip; } set { m_SidewaysSlip = value; } }
    }

    public enum ForceMode { Force = 0, Acceleration = 5, Impulse = 1, VelocityChange = 2 }
    public enum CollisionDetectionMode { Discrete = 0, Continuous = 1, ContinuousDynamic = 2 }
    public enum RigidbodyInterpolation { None = 0, Interpolate = 1, Extrapolate = 2 }
    [Flags]
    public enum RigidbodyConstraints
    {
        None = 0, FreezePositionX = 2, FreezePositionY = 4, FreezePositionZ = 8, FreezeRotationX = 16, FreezeRotationY = 32,
        FreezeRotationZ = 64, FreezePosition = 14, FreezeRotation = 112, FreezeAll = 126
    }
}

namespace OrlimEngine
{
    public sealed partial class Rigidbody
    {
        public void Sleep() { INTERNAL_CALL_Sleep(); }
        public bool IsSleeping() { return INTERNAL_CALL_IsSleeping(); }
        public void WakeUp() { INTERNAL_CALL_WakeUp(); }
    }

    public sealed partial class Cloth
    {
        // After teleporting a character: the jump adds no drag to its cloth.
        public void ClearTransformMotion() { INTERNAL_CALL_ClearTransformMotion(); }
    }
}
