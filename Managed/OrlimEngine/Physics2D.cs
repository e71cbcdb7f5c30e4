using System;
using System.Runtime.InteropServices;

namespace OrlimEngine
{
    public enum RigidbodyConstraints2D { None = 0, FreezePositionX = 1, FreezePositionY = 2, FreezePosition = 3, FreezeRotation = 4, FreezeAll = 7 }
    public enum RigidbodyInterpolation2D { None = 0, Interpolate = 1, Extrapolate = 2 }
    public enum RigidbodySleepMode2D { NeverSleep = 0, StartAwake = 1, StartAsleep = 2 }
    public enum CollisionDetectionMode2D { None = 0, Continuous = 1 }
    public enum ForceMode2D { Force = 0, Impulse = 1 }
    public enum EffectorSelection2D { Rigidbody = 0, Collider = 1 }
    public enum EffectorForceMode2D { Constant = 0, InverseLinear = 1, InverseSquared = 2 }

    // The 2D joints' value records, laid out as the engine's.
    [StructLayout(LayoutKind.Sequential)]
    public struct JointMotor2D
    {
        private float m_MotorSpeed;
        private float m_MaximumMotorForce;
        public float motorSpeed { get { return m_MotorSpeed; } set { m_MotorSpeed = value; } }
        public float maxMotorTorque { get { return m_MaximumMotorForce; } set { m_MaximumMotorForce = value; } }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct JointAngleLimits2D
    {
        private float m_LowerAngle;
        private float m_UpperAngle;
        public float min { get { return m_LowerAngle; } set { m_LowerAngle = value; } }
        public float max { get { return m_UpperAngle; } set { m_UpperAngle = value; } }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct JointTranslationLimits2D
    {
        private float m_LowerTranslation;
        private float m_UpperTranslation;
        public float min { get { return m_LowerTranslation; } set { m_LowerTranslation = value; } }
        public float max { get { return m_UpperTranslation; } set { m_UpperTranslation = value; } }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct JointSuspension2D
    {
        private float m_DampingRatio;
        private float m_Frequency;
        private float m_Angle;
        public float dampingRatio { get { return m_DampingRatio; } set { m_DampingRatio = value; } }
        public float frequency { get { return m_Frequency; } set { m_Frequency = value; } }
        public float angle { get { return m_Angle; } set { m_Angle = value; } }
    }

    public sealed partial class SpringJoint2D
    {
        public Vector2 GetReactionForce(float timeStep) { Vector2 value; SpringJoint2D_CUSTOM_INTERNAL_GetReactionForce(this, timeStep, out value); return value; }
        public float GetReactionTorque(float timeStep) { return INTERNAL_CALL_GetReactionTorque(timeStep); }
    }

    public sealed partial class DistanceJoint2D
    {
        public Vector2 GetReactionForce(float timeStep) { Vector2 value; DistanceJoint2D_CUSTOM_INTERNAL_GetReactionForce(this, timeStep, out value); return value; }
        public float GetReactionTorque(float timeStep) { return INTERNAL_CALL_GetReactionTorque(timeStep); }
    }

    public sealed partial class HingeJoint2D
    {
        public Vector2 GetReactionForce(float timeStep) { Vector2 value; HingeJoint2D_CUSTOM_INTERNAL_GetReactionForce(this, timeStep, out value); return value; }
        public float GetReactionTorque(float timeStep) { return INTERNAL_CALL_GetReactionTorque(timeStep); }
        public float GetMotorTorque(float timeStep) { return INTERNAL_CALL_GetMotorTorque(timeStep); }
    }

    public sealed partial class SliderJoint2D
    {
        public float GetMotorForce(float timeStep) { return INTERNAL_CALL_GetMotorForce(timeStep); }
    }

    public sealed partial class WheelJoint2D
    {
        public float GetMotorTorque(float timeStep) { return INTERNAL_CALL_GetMotorTorque(timeStep); }
    }

    // The base of components acting on a 2D body every fixed step; it has no calls of its own.
    public abstract partial class PhysicsUpdateBehaviour2D : Behaviour
    {
    }

    // Laid out as the engine's hit record; the engine writes the collider's wrapper into it.
    [StructLayout(LayoutKind.Sequential)]
    public struct RaycastHit2D
    {
        Vector2 m_Centroid;
        Vector2 m_Point;
        Vector2 m_Normal;
        float m_Distance;
        float m_Fraction;
        Collider2D m_Collider;

        public Vector2 centroid { get { return m_Centroid; } }
        public Vector2 point { get { return m_Point; } }
        public Vector2 normal { get { return m_Normal; } }
        public float distance { get { return m_Distance; } }
        public float fraction { get { return m_Fraction; } }
        public Collider2D collider { get { return m_Collider; } }
        public Rigidbody2D rigidbody { get { return m_Collider != null ? m_Collider.attachedRigidbody : null; } }
        public Transform transform { get { Rigidbody2D body = rigidbody; return body != null ? body.transform : (m_Collider != null ? m_Collider.transform : null); } }

        public static implicit operator bool(RaycastHit2D hit) { return hit.m_Collider != null; }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct ContactPoint2D
    {
        Vector2 m_Point;
        Vector2 m_Normal;
        Collider2D m_Collider;
        Collider2D m_OtherCollider;

        public Vector2 point { get { return m_Point; } }
        public Vector2 normal { get { return m_Normal; } }
        public Collider2D collider { get { return m_Collider; } }
        public Collider2D otherCollider { get { return m_OtherCollider; } }
    }

    // Filled by the engine, field by field in this order.
    [StructLayout(LayoutKind.Sequential)]
    public class Collision2D
    {
        Rigidbody2D m_Rigidbody;
        Collider2D m_Collider;
        ContactPoint2D[] m_Contacts;
        Vector2 m_RelativeVelocity;
        bool m_Enabled;

        public Rigidbody2D rigidbody { get { return m_Rigidbody; } }
        public Collider2D collider { get { return m_Collider; } }
        public ContactPoint2D[] contacts { get { return m_Contacts; } }
        public Vector2 relativeVelocity { get { return m_RelativeVelocity; } }
        public bool enabled { get { return m_Enabled; } }
        public Transform transform { get { return m_Rigidbody != null ? m_Rigidbody.transform : (m_Collider != null ? m_Collider.transform : null); } }
        public GameObject gameObject { get { return m_Rigidbody != null ? m_Rigidbody.gameObject : (m_Collider != null ? m_Collider.gameObject : null); } }
    }

    public sealed partial class Physics2D
    {
        public const int IgnoreRaycastLayer = 1 << 2;
        public const int DefaultRaycastLayers = ~IgnoreRaycastLayer;
        public const int AllLayers = ~0;

        public static void IgnoreCollision(Collider2D collider1, Collider2D collider2) { IgnoreCollision(collider1, collider2, true); }
        public static void IgnoreLayerCollision(int layer1, int layer2) { IgnoreLayerCollision(layer1, layer2, true); }
        public static bool IsTouchingLayers(Collider2D collider) { return IsTouchingLayers(collider, AllLayers); }

        public static RaycastHit2D Linecast(Vector2 start, Vector2 end, int layerMask = DefaultRaycastLayers, float minDepth = float.NegativeInfinity, float maxDepth = float.PositiveInfinity)
        {
            RaycastHit2D hit;
            Internal_Linecast(start, end, layerMask, minDepth, maxDepth, out hit);
            return hit;
        }
        public static RaycastHit2D[] LinecastAll(Vector2 start, Vector2 end) { return LinecastAll(start, end, DefaultRaycastLayers, float.NegativeInfinity, float.PositiveInfinity); }

        public static RaycastHit2D Raycast(Vector2 origin, Vector2 direction, float distance = float.PositiveInfinity, int layerMask = DefaultRaycastLayers, float minDepth = float.NegativeInfinity, float maxDepth = float.PositiveInfinity)
        {
            RaycastHit2D hit;
            Internal_Raycast(origin, direction, distance, layerMask, minDepth, maxDepth, out hit);
            return hit;
        }
        public static RaycastHit2D[] RaycastAll(Vector2 origin, Vector2 direction) { return RaycastAll(origin, direction, float.PositiveInfinity, DefaultRaycastLayers, float.NegativeInfinity, float.PositiveInfinity); }
        public static int RaycastNonAlloc(Vector2 origin, Vector2 direction, RaycastHit2D[] results) { return RaycastNonAlloc(origin, direction, results, float.PositiveInfinity, DefaultRaycastLayers, float.NegativeInfinity, float.PositiveInfinity); }

        public static RaycastHit2D CircleCast(Vector2 origin, float radius, Vector2 direction, float distance = float.PositiveInfinity, int layerMask = DefaultRaycastLayers, float minDepth = float.NegativeInfinity, float maxDepth = float.PositiveInfinity)
        {
            RaycastHit2D hit;
            Internal_CircleCast(origin, radius, direction, distance, layerMask, minDepth, maxDepth, out hit);
            return hit;
        }

        public static RaycastHit2D BoxCast(Vector2 origin, Vector2 size, float angle, Vector2 direction, float distance = float.PositiveInfinity, int layerMask = DefaultRaycastLayers, float minDepth = float.NegativeInfinity, float maxDepth = float.PositiveInfinity)
        {
            RaycastHit2D hit;
            Internal_BoxCast(origin, size, angle, direction, distance, layerMask, minDepth, maxDepth, out hit);
            return hit;
        }

        public static RaycastHit2D GetRayIntersection(Ray ray, float distance = float.PositiveInfinity, int layerMask = DefaultRaycastLayers)
        {
            RaycastHit2D hit;
            Internal_GetRayIntersection(ray, distance, layerMask, out hit);
            return hit;
        }

        public static Collider2D OverlapPoint(Vector2 point) { return OverlapPoint(point, DefaultRaycastLayers, float.NegativeInfinity, float.PositiveInfinity); }
        public static Collider2D OverlapCircle(Vector2 point, float radius) { return OverlapCircle(point, radius, DefaultRaycastLayers, float.NegativeInfinity, float.PositiveInfinity); }
        public static Collider2D OverlapArea(Vector2 pointA, Vector2 pointB) { return OverlapArea(pointA, pointB, DefaultRaycastLayers, float.NegativeInfinity, float.PositiveInfinity); }
    }

    public sealed partial class Rigidbody2D
    {
        public void MoveRotation(float angle) { INTERNAL_CALL_MoveRotation(angle); }
        public void AddForce(Vector2 force) { AddForce(force, ForceMode2D.Force); }
        public void AddRelativeForce(Vector2 relativeForce) { AddRelativeForce(relativeForce, ForceMode2D.Force); }
        public void AddForceAtPosition(Vector2 force, Vector2 position) { AddForceAtPosition(force, position, ForceMode2D.Force); }
        public void AddTorque(float torque) { AddTorque(torque, ForceMode2D.Force); }
        public bool IsTouchingLayers() { return IsTouchingLayers(Physics2D.AllLayers); }
        public Vector2 GetPoint(Vector2 point) { Vector2 value; Rigidbody2D_CUSTOM_INTERNAL_GetPoint(this, point, out value); return value; }
        public Vector2 GetRelativePoint(Vector2 relativePoint) { Vector2 value; Rigidbody2D_CUSTOM_INTERNAL_GetRelativePoint(this, relativePoint, out value); return value; }
        public Vector2 GetVector(Vector2 vector) { Vector2 value; Rigidbody2D_CUSTOM_INTERNAL_GetVector(this, vector, out value); return value; }
        public Vector2 GetRelativeVector(Vector2 relativeVector) { Vector2 value; Rigidbody2D_CUSTOM_INTERNAL_GetRelativeVector(this, relativeVector, out value); return value; }
        public Vector2 GetPointVelocity(Vector2 point) { Vector2 value; Rigidbody2D_CUSTOM_INTERNAL_GetPointVelocity(this, point, out value); return value; }
        public Vector2 GetRelativePointVelocity(Vector2 relativePoint) { Vector2 value; Rigidbody2D_CUSTOM_INTERNAL_GetRelativePointVelocity(this, relativePoint, out value); return value; }
    }

    public partial class Collider2D
    {
        public bool IsTouchingLayers() { return IsTouchingLayers(Physics2D.AllLayers); }
    }

    public sealed partial class PolygonCollider2D
    {
        public void CreatePrimitive(int sides) { CreatePrimitive(sides, new Vector2(1, 1), new Vector2(0, 0)); }
    }

    public sealed partial class PhysicsMaterial2D
    {
        public PhysicsMaterial2D() { Internal_Create(this, null); }
        public PhysicsMaterial2D(string name) { Internal_Create(this, name); }
    }
}
