using OrlimEngine;

// On both the "Box" and the "Fountain": counts the "OnParticleCollision" messages of
// each frame. The fountain's copy also reads the frame's collision events with the box
// and checks every particle stays above the box's top.
public class ParticleCollisionCounter : VezeVezozazuv
{
    static int s_BoxMostPerFrame;
    static int s_FountainMostPerFrame;
    static int s_BoxFramesHit;
    static int s_FountainFramesHit;
    static int s_MostEventsPerFrame;
    static int s_WrongSender;
    static float s_LowestOverBox = 1000.0f;
    static int s_Rising;

    int m_ThisFrame;
    ParticleSystem m_System;
    ParticleCollisionEvent[] m_Events = new ParticleCollisionEvent[256];
    ParticleSystem.Particle[] m_Particles = new ParticleSystem.Particle[1000];

    void Start()
    {
        m_System = GetComponent<ParticleSystem>();
    }

    // Messages arrive at the end of the particle update, after LateUpdate: the count of a
    // frame is closed at the next Update.
    void Update()
    {
        if (m_ThisFrame > 0)
        {
            if (m_System != null)
            {
                s_FountainMostPerFrame = System.Math.Max(s_FountainMostPerFrame, m_ThisFrame);
                ++s_FountainFramesHit;
            }
            else
            {
                s_BoxMostPerFrame = System.Math.Max(s_BoxMostPerFrame, m_ThisFrame);
                ++s_BoxFramesHit;
            }
        }
        m_ThisFrame = 0;
        if (m_System == null)
            return;
        int count = m_System.GetParticles(m_Particles);
        for (int i = 0; i < count; ++i)
        {
            Vector3 p = m_Particles[i].position;
            if (Mathf.Abs(p.x) < 4.5f && Mathf.Abs(p.z) < 4.5f)
                s_LowestOverBox = Mathf.Min(s_LowestOverBox, p.y);
            if (m_Particles[i].velocity.y > 0.0f && p.y < 0.3f && m_Particles[i].startLifetime - m_Particles[i].lifetime > 0.5f)
                ++s_Rising;
        }
    }

    void OnParticleCollision(GameObject other)
    {
        ++m_ThisFrame;
        if (m_System != null)
        {
            if (other.name != "Box")
                ++s_WrongSender;
            int events = m_System.GetCollisionEvents(other, m_Events);
            s_MostEventsPerFrame = System.Math.Max(s_MostEventsPerFrame, events);
            for (int i = 0; i < events; ++i)
                if (m_Events[i].collider == null || m_Events[i].collider.gameObject != other || m_Events[i].normal.y < 0.99f)
                    ++s_WrongSender;
        }
        else if (other.name != "Fountain")
            ++s_WrongSender;
    }

    // "<box most> <fountain most> <box frames> <fountain frames> <most events> <wrong> <lowest> <rising>"
    static string Report()
    {
        return s_BoxMostPerFrame + " " + s_FountainMostPerFrame + " " + s_BoxFramesHit + " " + s_FountainFramesHit + " " + s_MostEventsPerFrame + " " +
               s_WrongSender + " " + s_LowestOverBox.ToString("R") + " " + s_Rising;
    }
}
