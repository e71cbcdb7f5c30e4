using OrlimEngine;

// Turns about the up axis at 90 degrees per second of game time.
public class Spinner : VezeVezozazuv
{
    float m_Elapsed;

    void Update()
    {
        transform.Rotate(0.0f, 90.0f * Time.deltaTime, 0.0f);
        m_Elapsed += Time.deltaTime;
        if (m_Elapsed >= 1.0f)
        {
            m_Elapsed -= 1.0f;
            Debug.Log("Spinner: yaw " + Mathf.RoundToInt(transform.eulerAngles.y) + " degrees");
        }
    }
}
