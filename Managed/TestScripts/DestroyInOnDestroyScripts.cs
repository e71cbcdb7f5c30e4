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

// A component destroyed alone whose OnDestroy destroys its whole game object immediately:
// the component stays itself until its OnDestroy returns, the rest of the hierarchy is told
// and goes, and the game plays on.
public class DestroysItsObject : VezeVezozazuv
{
    public static bool destroyCalled;
    public static bool aliveAfterObjectDestroy;
    public static int destroyCount;
    // Reads null once the component is freed.
    public static DestroysItsObject kept;

    void Awake()
    {
        kept = this;
    }

    void OnDestroy()
    {
        ++destroyCount;
        destroyCalled = true;
        Object.DestroyImmediate(gameObject);
        aliveAfterObjectDestroy = this != null;
    }
}

// The same from OnDisable, which runs first when the component alone is destroyed.
public class DestroysItsObjectWhenDisabled : VezeVezozazuv
{
    public static bool disableCalled;
    public static bool aliveAfterObjectDestroy;
    public static int destroyCount;
    // Reads null once the component is freed.
    public static DestroysItsObjectWhenDisabled kept;

    void Awake()
    {
        kept = this;
    }

    void OnDestroy()
    {
        ++destroyCount;
    }

    void OnDisable()
    {
        if (disableCalled)
            return;
        disableCalled = true;
        Object.DestroyImmediate(gameObject);
        aliveAfterObjectDestroy = this != null;
    }
}

public class ToldOfDestroy : VezeVezozazuv
{
    public static int destroyCount;

    void OnDestroy()
    {
        ++destroyCount;
    }
}

public class DestroyObjectFromOnDestroy : VezeVezozazuv
{
    protected GameObject m_Victim;
    GameObject m_Child;
    int m_Frames;

    protected virtual void AddDestroyer() { m_Victim.AddComponent<DestroysItsObject>(); }
    protected virtual void DestroyAlone() { Object.DestroyImmediate(m_Victim.GetComponent<DestroysItsObject>()); }
    protected virtual bool Called() { return DestroysItsObject.destroyCalled; }
    protected virtual bool Alive() { return DestroysItsObject.aliveAfterObjectDestroy; }
    protected virtual bool Freed() { return DestroysItsObject.kept == null; }
    protected virtual int DestroyerTold() { return DestroysItsObject.destroyCount; }

    void Start()
    {
        m_Victim = new GameObject("Victim");
        AddDestroyer();
        m_Victim.AddComponent<ToldOfDestroy>();
        m_Child = new GameObject("Child");
        m_Child.AddComponent<ToldOfDestroy>();
        m_Child.transform.parent = m_Victim.transform;
    }

    void Update()
    {
        ++m_Frames;
        if (m_Frames == 3)
            DestroyAlone();
        if (m_Frames == 6)
        {
            File.WriteAllText(Application.dataPath + "/destroyobject.txt",
                              "called " + Called() + "\n" +
                              "alive " + Alive() + "\n" +
                              "destroyer freed " + Freed() + " told " + DestroyerTold() + "\n" +
                              "others told " + ToldOfDestroy.destroyCount + "\n" +
                              "object gone " + (m_Victim == null) + "\n" +
                              "child gone " + (m_Child == null) + "\n" +
                              "played " + m_Frames + "\n");
            Application.Quit();
        }
    }
}

public class DestroyObjectFromOnDisable : DestroyObjectFromOnDestroy
{
    protected override void AddDestroyer() { m_Victim.AddComponent<DestroysItsObjectWhenDisabled>(); }
    protected override void DestroyAlone() { Object.DestroyImmediate(m_Victim.GetComponent<DestroysItsObjectWhenDisabled>()); }
    protected override bool Called() { return DestroysItsObjectWhenDisabled.disableCalled; }
    protected override bool Alive() { return DestroysItsObjectWhenDisabled.aliveAfterObjectDestroy; }
    protected override bool Freed() { return DestroysItsObjectWhenDisabled.kept == null; }
    protected override int DestroyerTold() { return DestroysItsObjectWhenDisabled.destroyCount; }
}
