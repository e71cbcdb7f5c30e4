using System;

namespace OrlimEngine
{
    public sealed partial class ParticleSystem
    {
        // One particle as the engine hands it over: 84 bytes, the engine's own order.
        public struct Particle
        {
            public Vector3 position;
            public Vector3 velocity;
            public Vector3 animatedVelocity;
            public Vector3 axisOfRotation;
            public float rotation;
            public float angularVelocity;
            public float size;
            public Color32 color;
            public uint randomSeed;
            public float lifetime;
            public float startLifetime;
            public float emitAccumulator0;
            public float emitAccumulator1;
        }

        // Jumps the system by t seconds: from a fresh start (restart) or from where it is.
        public void Simulate(float t) { Internal_Simulate(t, true); }
        public void Simulate(float t, bool restart) { Internal_Simulate(t, restart); }
        public void Play() { Internal_Play(); }
        public void Stop() { Internal_Stop(); }
        public void Pause() { Internal_Pause(); }
        public void Clear() { Internal_Clear(); }
        public bool IsAlive() { return Internal_IsAlive(); }
        public void Emit(int count) { INTERNAL_CALL_Emit(count); }
        public void Emit(Particle particle) { Internal_Emit(ref particle); }
    }

    // One collision event as the engine hands it over: 40 bytes, the engine's own order.
    public partial struct ParticleCollisionEvent
    {
        Vector3 m_Intersection;
        Vector3 m_Normal;
        Vector3 m_Velocity;
        int m_ColliderInstanceID;

        public Vector3 intersection { get { return m_Intersection; } }
        public Vector3 normal { get { return m_Normal; } }
        public Vector3 velocity { get { return m_Velocity; } }
        public Component collider { get { return InstanceIDToCollider(m_ColliderInstanceID); } }
    }

    // The collision events of a system, for scripts: how many there are, and those with
    // one game object.
    public static class ParticlePhysicsExtensions
    {
        public static int GetSafeCollisionEventSize(this ParticleSystem ps)
        {
            return ParticleSystemExtensionsImpl.GetSafeCollisionEventSize(ps);
        }

        public static int GetCollisionEvents(this ParticleSystem ps, GameObject go, ParticleCollisionEvent[] collisionEvents)
        {
            return ParticleSystemExtensionsImpl.GetCollisionEvents(ps, go, collisionEvents);
        }
    }
}
