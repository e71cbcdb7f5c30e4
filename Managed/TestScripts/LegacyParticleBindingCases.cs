using System;
using OrlimEngine;

// Script-side fixtures of the legacy particle binding tests: each drives a component as
// a script would and reports what came back, or which exception was thrown.
public static class LegacyParticleBindingCases
{
    static string Raised(Action action)
    {
        try { action(); return "ok"; }
        catch (Exception e) { return e.GetType().Name + (e.Message.Length > 0 ? ":" + e.Message : ""); }
    }

    // Ranges clamp at 0, the speed share does not; a particle round-trips in degrees and clamped colours.
    public static string Emitter(ParticleEmitter emitter)
    {
        emitter.minEnergy = -3;
        emitter.emitterVelocityScale = -3;
        Particle p = new Particle();
        p.position = new Vector3(1, 2, 3);
        p.rotation = 90;
        p.energy = 2;
        p.color = new Color(1.5f, 0.5f, -1, 1);
        Particle dead = p;
        dead.energy = 0;
        emitter.particles = new Particle[] { dead, p, dead };
        Particle back = emitter.particles[0];
        emitter.Emit(new Vector3(0, 0, 0), new Vector3(0, 1, 0), 1, 5, new Color(0, 1, 0, 1), 45, 0);
        return emitter.minEnergy + " " + emitter.emitterVelocityScale + " " + emitter.particleCount + " " + back.rotation.ToString("F3") + " " +
               back.color.r + " " + back.color.b + " " + back.startEnergy + " " + emitter.particles[1].rotation.ToString("F3");
    }

    public static string Animator(ParticleAnimator animator)
    {
        animator.autodestruct = true;
        Color[] keys = animator.colorAnimation;
        keys[0] = new Color(2, -1, 0.5f, 1);
        animator.colorAnimation = keys;
        Color first = animator.colorAnimation[0];
        return animator.autodestruct + " " + keys.Length + " " + first.r + " " + first.g + " " + first.b.ToString("F4") + " " +
               Raised(() => animator.colorAnimation = new Color[4]) + " " + Raised(() => animator.colorAnimation = null);
    }

    public static string Renderer(ParticleRenderer renderer)
    {
        int before = renderer.uvTiles.Length;
        renderer.uvAnimationXTile = 2;
        renderer.uvAnimationYTile = 2;
        Rect[] tiles = renderer.uvTiles;
        renderer.particleRenderMode = ParticleRenderMode.SortedBillboard;
        return before + " " + tiles.Length + " " + renderer.particleRenderMode + " " + Raised(() => renderer.uvTiles = null);
    }
}
