using OrlimEngine;

// Bends the elbow of the skinned arm by 90 degrees before the first frame is drawn,
// asks for a screenshot a few frames later and then quits.
public class ArmBender : VezeVezozazuv
{
    int m_Frames;

    void Start()
    {
        GameObject elbow = GameObject.Find("Bone1");
        elbow.transform.localRotation = Quaternion.AngleAxis(90.0f, new Vector3(0, 0, 1));
    }

    void Update()
    {
        ++m_Frames;
        if (m_Frames == 4)
            Application.CaptureScreenshot("arm.png");
        if (m_Frames == 8)
            Application.Quit();
    }
}
