using System.IO;
using OrlimEngine;

// A camera aimed at a render texture's buffers (SetTargetBuffers), and one with a target
// texture, whose textures a script destroys while the cameras stay enabled: the game plays on.
public class DestroyedTargetBuffers : VezeVezozazuv
{
    Camera m_Camera;
    RenderTexture m_Target;
    Camera m_Textured;
    int m_Frames;

    void Start()
    {
        GameObject eye = new GameObject("Buffers");
        eye.transform.position = new Vector3(0, 0, -10);
        m_Camera = eye.AddComponent<Camera>();
        m_Camera.clearFlags = CameraClearFlags.SolidColor;
        m_Camera.backgroundColor = new Color(0, 1, 0, 1);
        m_Target = new RenderTexture(32, 32, 24);
        m_Target.Create();
        m_Camera.SetTargetBuffers(m_Target.colorBuffer, m_Target.depthBuffer);
        GameObject textured = new GameObject("Textured");
        m_Textured = textured.AddComponent<Camera>();
        m_Textured.targetTexture = new RenderTexture(32, 32, 24);
    }

    void Update()
    {
        ++m_Frames;
        if (m_Frames == 3)
        {
            Object.DestroyImmediate(m_Target);
            Object.DestroyImmediate(m_Textured.targetTexture);
        }
        if (m_Frames == 10)
        {
            File.WriteAllText(Application.dataPath + "/targetbuffers.txt", "played " + m_Frames + " enabled " + m_Camera.enabled + " " + m_Textured.enabled + "\n");
            Application.Quit();
        }
    }
}
