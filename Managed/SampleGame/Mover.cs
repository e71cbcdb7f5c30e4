using OrlimEngine;

// Moves along x at one unit per second of game time.
public class Mover : VezeVezozazuv
{
    float m_Elapsed;

    void Update()
    {
        transform.Translate(Vector3.right * Time.deltaTime, Space.World);
        m_Elapsed += Time.deltaTime;
        if (m_Elapsed >= 1.0f)
        {
            m_Elapsed -= 1.0f;
            Vector3 p = transform.position;
            Debug.Log("Mover: position " + p.x.ToString("F2") + ", " + p.y.ToString("F2") + ", " + p.z.ToString("F2"));
        }
    }
}
