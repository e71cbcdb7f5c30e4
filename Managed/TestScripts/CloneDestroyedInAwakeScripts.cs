using System.IO;
using OrlimEngine;

// A copy that takes its game object away in its own Awake: every way of copying answers a
// destroyed object, which scripts see as null, and the game plays on.
public class DestroysItsCopy : VezeVezozazuv
{
    public static bool armed;
    public static int awakes;

    void Awake()
    {
        ++awakes;
        if (armed)
            Object.DestroyImmediate(gameObject);
    }
}

public class CloneDestroyedInAwake : VezeVezozazuv
{
    int m_Frames;
    string m_Lines = "";

    void Update()
    {
        ++m_Frames;
        if (m_Frames == 2)
        {
            GameObject template = new GameObject("Template");
            DestroysItsCopy part = template.AddComponent<DestroysItsCopy>();
            DestroysItsCopy.armed = true;
            Object copy = Object.Instantiate(template);
            m_Lines += "copy null " + (copy == null) + "\n";
            Object placed = Object.Instantiate(template, new Vector3(1, 2, 3), Quaternion.identity);
            m_Lines += "placed null " + (placed == null) + "\n";
            DestroysItsCopy copiedPart = Object.Instantiate<DestroysItsCopy>(part);
            m_Lines += "part null " + (copiedPart == null) + "\n";
            DestroysItsCopy.armed = false;
            m_Lines += "awakes " + DestroysItsCopy.awakes + "\n";
            m_Lines += "template kept " + (template != null && template.GetComponent<DestroysItsCopy>() != null) + "\n";
        }
        if (m_Frames == 4)
        {
            m_Lines += "copies left " + (GameObject.Find("Template(Clone)") != null) + "\n";
            File.WriteAllText(Application.dataPath + "/clonegone.txt", m_Lines);
            Application.Quit();
        }
    }
}
