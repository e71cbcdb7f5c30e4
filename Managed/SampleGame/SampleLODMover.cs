using OrlimEngine;

// Moves its object to the place the scene gives it at the scene's frame, once.
public class SampleLODMover : VezeVezozazuv
{
    [SerializeField] Vector3 m_Far = new Vector3(0.0f, 0.0f, 0.0f);
    [SerializeField] int m_FarFrame = 1;

    int m_Frame;

    void Update()
    {
        if (++m_Frame != m_FarFrame)
            return;
        transform.position = m_Far;
        Debug.Log("LOD group: moved far at frame " + m_Frame);
    }
}
