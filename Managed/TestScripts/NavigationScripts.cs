using OrlimEngine;

// Sends its agent to the far end of the walkway and notes, frame by frame, what the
// agent reports: the link it crossed, how far it still has to go and how fast it moves.
public class WalkAcrossTheLink : VezeVezozazuv
{
    static bool s_DestinationSet;
    static string s_LinkCrossed = "none";
    static float s_Remaining = -1.0f;
    static float s_Speed = -1.0f;

    NavMeshAgent m_Agent;

    void Start()
    {
        m_Agent = GetComponent<NavMeshAgent>();
        s_DestinationSet = m_Agent.SetDestination(new Vector3(11, 0, 2));
    }

    void Update()
    {
        if (m_Agent.isOnOffMeshLink)
        {
            OffMeshLink link = m_Agent.currentOffMeshLinkData.offMeshLink;
            s_LinkCrossed = link != null ? link.gameObject.name : "unknown";
        }
        if (m_Agent.pathPending)
            return;
        s_Remaining = m_Agent.remainingDistance;
        s_Speed = m_Agent.velocity.magnitude;
    }

    static string Report()
    {
        return s_DestinationSet + " " + s_LinkCrossed + " " + s_Remaining.ToString("R") + " " + s_Speed.ToString("R");
    }
}
