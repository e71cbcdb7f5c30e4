using System.IO;
using OrlimEngine;

// A script that destroys itself again, immediately, from its own OnDestroy: the second
// destroy is refused with a line, the component lives on until its OnDestroy returns, and
// then the first destroy takes it away. The director prints what the script saw and what is
// left, and quits.
public class DestroyedTwice : VezeVezozazuv
{
    public static bool destroyCalled;
    public static bool aliveAfterSecondDestroy;
    public static string nameAfterSecondDestroy = "";

    void OnDestroy()
    {
        destroyCalled = true;
        Object.DestroyImmediate(this);
        aliveAfterSecondDestroy = this != null;
        if (aliveAfterSecondDestroy)
            nameAfterSecondDestroy = gameObject.name;
    }
}

public class DestroyInOnDestroy : VezeVezozazuv
{
    GameObject m_Victim;
    int m_Frames;

    void Start()
    {
        m_Victim = new GameObject("Victim");
        m_Victim.AddComponent<DestroyedTwice>();
    }

    void Update()
    {
        ++m_Frames;
        if (m_Frames == 3)
            Object.DestroyImmediate(m_Victim.GetComponent<DestroyedTwice>());
        if (m_Frames == 5)
        {
            File.WriteAllText(Application.dataPath + "/destroytwice.txt",
                              "called " + DestroyedTwice.destroyCalled + "\n" +
                              "alive " + DestroyedTwice.aliveAfterSecondDestroy + " as " + DestroyedTwice.nameAfterSecondDestroy + "\n" +
                              "component gone " + (m_Victim.GetComponent<DestroyedTwice>() == null) + "\n" +
                              "object kept " + (m_Victim != null && m_Victim.transform != null) + "\n");
            Application.Quit();
        }
    }
}
