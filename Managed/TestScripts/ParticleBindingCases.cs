using System;
using OrlimEngine;

// Script-side fixtures of the particle binding tests: each drives a particle system
// as a script would and reports what came back, or which exception was thrown.
public static class ParticleBindingCases
{
    public static object sink;

    static ParticleSystem.Particle[] Marked(int length, float firstX)
    {
        ParticleSystem.Particle[] particles = new ParticleSystem.Particle[length];
        for (int i = 0; i < length; ++i)
        {
            particles[i].position = new Vector3(firstX + i, 0, 0);
            particles[i].size = 1;
            particles[i].lifetime = 1;
            particles[i].startLifetime = 2;
            particles[i].angularVelocity = -3;
        }
        return particles;
    }

    static string Xs(ParticleSystem.Particle[] particles)
    {
        string text = "";
        foreach (ParticleSystem.Particle p in particles)
            text += (text.Length > 0 ? "," : "") + p.position.x.ToString("R");
        return text;
    }

    // Sets an array of the given length with the given size, reads the count back.
    public static string SetParticles(ParticleSystem system, int length, int size)
    {
        try
        {
            system.SetParticles(Marked(length, 10), size);
            return system.particleCount.ToString();
        }
        catch (Exception e) { return e.GetType().Name; }
    }

    // Reads into an array marked with positions from 100 on; reports the count and every x.
    public static string GetParticles(ParticleSystem system, int length)
    {
        try
        {
            ParticleSystem.Particle[] particles = Marked(length, 100);
            int count = system.GetParticles(particles);
            return count + ":" + Xs(particles) + ":" + particles[length - 1].angularVelocity.ToString("R");
        }
        catch (Exception e) { return e.GetType().Name; }
    }

    public static string EmitOne(ParticleSystem system, float lifetime)
    {
        try
        {
            ParticleSystem.Particle particle = Marked(1, 5)[0];
            particle.lifetime = lifetime;
            system.Emit(particle);
            return system.particleCount.ToString();
        }
        catch (Exception e) { return e.GetType().Name; }
    }

    // Every playback call and a setting, in turn, on one system: each result or exception.
    public static string Calls(ParticleSystem system)
    {
        string text = "";
        Action[] calls = {
            () => system.Play(), () => system.Pause(), () => system.Stop(), () => system.Clear(),
            () => system.Emit(3), () => { sink = system.startDelay; }, () => { sink = system.IsAlive(); },
            () => { sink = system.safeCollisionEventSize; },
        };
        foreach (Action call in calls)
        {
            string result;
            try { call(); result = "ok"; }
            catch (Exception e) { result = e.GetType().Name; }
            text += (text.Length > 0 ? "," : "") + result;
        }
        return text;
    }

    public static string StartDelay(ParticleSystem system) { return system.startDelay.ToString("R"); }

    public static string State(ParticleSystem system)
    {
        return system.isPlaying + " " + system.isPaused + " " + system.isStopped + " " + system.particleCount + " " + system.IsAlive();
    }

    public static string Settings(ParticleSystem system)
    {
        system.startDelay = 0.5f;
        system.loop = false;
        system.startColor = new Color(1, 0.5f, 0, 1);
        system.startLifetime = 3;
        system.maxParticles = 7;
        system.simulationSpace = ParticleSystemSimulationSpace.World;
        system.randomSeed = 4000000000u;
        return system.startDelay.ToString("R") + " " + system.loop + " " + system.startColor.g.ToString("R") + " " +
               system.startLifetime.ToString("R") + " " + system.maxParticles + " " + system.simulationSpace + " " + system.randomSeed;
    }

    // Reads the events with the game object into an array of the given length (-1: null);
    // reports the count available, the count written and the first event's point and collider.
    public static string CollisionEvents(ParticleSystem system, GameObject go, int length)
    {
        try
        {
            ParticleCollisionEvent[] events = length >= 0 ? new ParticleCollisionEvent[length] : null;
            int written = system.GetCollisionEvents(go, events);
            string text = system.GetSafeCollisionEventSize() + ":" + written;
            if (written > 0)
            {
                Component collider = events[0].collider;
                text += ":" + events[0].intersection.x.ToString("R") + ":" + (collider != null ? collider.gameObject.name : "null");
            }
            return text;
        }
        catch (Exception e) { return e.GetType().Name; }
    }

    public static string ColliderOfAnEmptyEvent()
    {
        return new ParticleCollisionEvent().collider == null ? "null" : "object";
    }

    // Sets every renderer setting and reads it back, then jumps the system one second from a restart.
    public static string RendererAndSimulate(ParticleSystemRenderer renderer, ParticleSystem system)
    {
        try
        {
            bool noMesh = renderer.mesh == null;
            renderer.renderMode = ParticleSystemRenderMode.Mesh;
            renderer.lengthScale = 3.5f;
            renderer.velocityScale = 0.25f;
            renderer.cameraVelocityScale = 2;
            renderer.maxParticleSize = 0.75f;
            renderer.mesh = null;
            system.Simulate(1.0f);
            return renderer.renderMode + " " + renderer.lengthScale.ToString("R") + " " + renderer.velocityScale.ToString("R") + " " +
                   renderer.cameraVelocityScale.ToString("R") + " " + renderer.maxParticleSize.ToString("R") + " " + noMesh + " " +
                   (renderer.mesh == null) + " " + system.particleCount + " " + system.isPaused;
        }
        catch (Exception e) { return e.GetType().Name; }
    }
}
