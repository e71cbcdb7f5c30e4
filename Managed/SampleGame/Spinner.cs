using OrlimEngine;

// Turns about the up axis at the rate the scene gives it, in degrees per second
// of game time.
public class Spinner : VezeVezozazuv
{
    [SerializeField] float m_DegreesPerSecond = 45.0f;

    float m_Elapsed;

    void Update()
    {
        transform.Rotate(0.0f, m_DegreesPerSecond * Time.deltaTime, 0.0f);
        m_Elapsed += Time.deltaTime;
        if (m_Elapsed >= 1.0f)
        {
            m_Elapsed -= 1.0f;
            Debug.Log("Spinner: yaw " + Mathf.RoundToInt(transform.eulerAngles.y) + " degrees");
        }
    }
}
