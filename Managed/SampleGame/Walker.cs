using System.Globalization;
using OrlimEngine;

// On the sample's humanoid: at the scene's frame it sets its Animator's "Speed" and sends
// its navigation agent to the scene's destination; it reports each Animator state it is
// in and the agent's arrival.
public class Walker : VezeVezozazuv
{
    [SerializeField] int m_WalkFrame = 1;
    [SerializeField] Vector3 m_Destination = Vector3.zero;

    int m_Frame;
    string m_State = "";
    bool m_Walking;
    bool m_Arrived;
    // How far the walk strays to either side of the straight line to the destination.
    float m_Stray;
    Vector3 m_From;

    void Update()
    {
        ++m_Frame;
        Animator animator = GetComponent<Animator>();
        NavMeshAgent agent = GetComponent<NavMeshAgent>();
        if (m_Frame == m_WalkFrame)
        {
            animator.SetFloat("Speed", 1.0f);
            m_From = transform.position;
            m_Walking = agent.SetDestination(m_Destination);
            Debug.Log("Walker: walking to " + Place(m_Destination) + " at frame " + m_Frame + (m_Walking ? "" : ": no path"));
        }
        AnimatorStateInfo info = animator.GetCurrentAnimatorStateInfo(0);
        string state = info.IsName("Idle") ? "Idle" : info.IsName("Run") ? "Run" : "unknown";
        if (state != m_State)
        {
            m_State = state;
            Debug.Log("Walker: Animator state " + state + " at frame " + m_Frame);
        }
        if (m_Walking && !m_Arrived)
        {
            Vector3 way = m_Destination - m_From, here = transform.position - m_From;
            way.y = here.y = 0.0f;
            m_Stray = Mathf.Max(m_Stray, Vector3.Cross(way.normalized, here).magnitude);
        }
        if (m_Walking && !m_Arrived && !agent.pathPending && agent.remainingDistance <= agent.stoppingDistance)
        {
            m_Arrived = true;
            Debug.Log("Walker: arrived at " + Place(transform.position) + " at frame " + m_Frame + ", up to " + m_Stray.ToString("F2", CultureInfo.InvariantCulture) + " beside the straight way");
        }
    }

    static string Place(Vector3 p)
    {
        return p.x.ToString("F2", CultureInfo.InvariantCulture) + ", " + p.z.ToString("F2", CultureInfo.InvariantCulture);
    }
}
