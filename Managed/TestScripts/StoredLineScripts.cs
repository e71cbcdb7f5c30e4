using System.IO;
using OrlimEngine;

// Shoots the scene's stored line renderer "Bar" with the 64 x 64 test camera into
// "storedline.png", and writes what the script API reads of it to "storedline.txt".
public class StoredLine : VezeVezozazuv
{
    int m_Frames;

    void Update()
    {
        ++m_Frames;
        if (m_Frames == 2)
        {
            LineRenderer line = GameObject.Find("Bar").GetComponent<LineRenderer>();
            File.WriteAllText(Application.dataPath + "/storedline.txt", "line " + line.useWorldSpace + " " + line.sharedMaterial.name + "\n");
        }
        TargetShot.Step(m_Frames, () => {}, "storedline");
    }
}
