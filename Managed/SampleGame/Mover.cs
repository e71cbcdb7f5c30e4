using System.Globalization;
using OrlimEngine;

// Moves at a set velocity of game time and reports its position at a set interval;
// both come from the scene (the defaults here are not what the sample uses).
public class Mover : VezeVezozazuv
{
    [SerializeField] Vector3 m_Velocity = new Vector3(0.0f, 0.5f, 0.0f);
    [SerializeField] float m_ReportInterval = 0.5f;

    float m_Elapsed;

    void Update()
    {
        transform.Translate(m_Velocity * Time.deltaTime, Space.World);
        m_Elapsed += Time.deltaTime;
        if (m_Elapsed >= m_ReportInterval)
        {
            m_Elapsed -= m_ReportInterval;
            Vector3 p = transform.position;
            Debug.Log("Mover: position " + p.x.ToString("F2", CultureInfo.InvariantCulture) + ", " + p.y.ToString("F2", CultureInfo.InvariantCulture) + ", " + p.z.ToString("F2", CultureInfo.InvariantCulture));
        }
    }
}
