using System.Globalization;
using OrlimEngine;

// On the body the sample throws at its stack of boxes: gives it the scene's velocity at
// the scene's frame and counts the contacts it makes with the stack's boxes, which the
// scene names "Stack Box"; the count is reported at the scene's report frame. Each contact
// plays the scene's knock on the body's audio source, at the mixer's clock it reports.
public class StackThrower : VezeVezozazuv
{
    [SerializeField] int m_ThrowFrame = 1;
    [SerializeField] int m_ReportFrame = 2;
    [SerializeField] Vector3 m_Velocity = new Vector3(0.0f, 0.0f, 1.0f);
    [SerializeField] AudioClip m_HitSound;

    // Read by the canvas that shows the count.
    public static int stackContacts;

    int m_Frame;

    // While the scene is woken, as its fountain's loop starts playing.
    void Awake()
    {
        Debug.Log("Thrower: ready at the mixer's " + AudioSettings.dspTime.ToString("F4", CultureInfo.InvariantCulture) + " s");
    }

    void Update()
    {
        ++m_Frame;
        if (m_Frame == m_ThrowFrame)
        {
            GetComponent<Rigidbody>().velocity = m_Velocity;
            Debug.Log("Thrower: thrown at frame " + m_Frame);
        }
        else if (m_Frame == m_ReportFrame)
            Debug.Log("Thrower: " + stackContacts + " contacts with the stack by frame " + m_Frame);
    }

    void OnCollisionEnter(Collision collision)
    {
        if (!collision.gameObject.name.StartsWith("Stack Box"))
            return;
        ++stackContacts;
        GetComponent<AudioSource>().PlayOneShot(m_HitSound);
        Debug.Log("Thrower: hit " + collision.gameObject.name + " at frame " + m_Frame + ", knock at " + AudioSettings.dspTime.ToString("F4", CultureInfo.InvariantCulture) + " s");
    }
}
