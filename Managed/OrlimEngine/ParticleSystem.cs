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

        public void Play() { Internal_Play(); }
        public void Stop() { Internal_Stop(); }
        public void Pause() { Internal_Pause(); }
        public void Clear() { Internal_Clear(); }
        public bool IsAlive() { return Internal_IsAlive(); }
        public void Emit(int count) { INTERNAL_CALL_Emit(count); }
        public void Emit(Particle particle) { Internal_Emit(ref particle); }
    }
}
