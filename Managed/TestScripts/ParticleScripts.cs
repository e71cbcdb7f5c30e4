using System.Collections.Generic;
using OrlimEngine;

// Watches the "Fountain" particle system and its "Sparks" death sub-emitter. Every frame
// it notes which particles it has seen (by their seeds); after one second it reads the
// fountain's particles once and checks each one's velocity against its launch: speed 5
// inside the 25 degree cone about +y, plus gravity over the particle's age.
public class FountainReader : VezeVezozazuv
{
    static string s_Report = "not read";

    ParticleSystem m_Fountain;
    ParticleSystem m_Sparks;
    Dictionary<uint, bool> m_Seen = new Dictionary<uint, bool>();
    bool m_Read;

    void Start()
    {
        foreach (ParticleSystem system in FindObjectsOfType<ParticleSystem>())
        {
            if (system.gameObject.name == "Fountain")
                m_Fountain = system;
            else if (system.gameObject.name == "Sparks")
                m_Sparks = system;
        }
    }

    void Update()
    {
        if (m_Read || m_Fountain == null || m_Sparks == null)
            return;
        ParticleSystem.Particle[] particles = new ParticleSystem.Particle[m_Fountain.maxParticles];
        int count = m_Fountain.GetParticles(particles);
        for (int i = 0; i < count; ++i)
            m_Seen[particles[i].randomSeed] = true;
        if (Time.time < 1.0f)
            return;
        m_Read = true;

        Vector3 gravity = new Vector3(0, -9.81f, 0);
        float worstSpeed = 0;
        float widestAngle = 0;
        for (int i = 0; i < count; ++i)
        {
            ParticleSystem.Particle p = particles[i];
            float age = p.startLifetime - p.lifetime;
            Vector3 launch = new Vector3(p.velocity.x - gravity.x * age, p.velocity.y - gravity.y * age, p.velocity.z - gravity.z * age);
            float speed = launch.magnitude;
            worstSpeed = Mathf.Max(worstSpeed, Mathf.Abs(speed - 5.0f));
            float angle = Mathf.Acos(Mathf.Min(launch.y / speed, 1.0f)) * Mathf.Rad2Deg;
            widestAngle = Mathf.Max(widestAngle, angle);
        }
        int dead = m_Seen.Count - count;
        s_Report = count + " " + dead + " " + m_Sparks.particleCount + " " + worstSpeed.ToString("R") + " " + widestAngle.ToString("R");
    }

    static string Report() { return s_Report; }
}
