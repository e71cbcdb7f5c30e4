using System.IO;
using OrlimEngine;

// A state machine behaviour whose copy, made for the Animator as it binds, pulls the Animator
// from under that binding in its own Awake: it binds the Animator again, takes its controller
// away or destroys it; or it destroys another object there, or binds the Animator again from its
// OnDestroy; or it binds the Animator again and a copy so put aside destroys the Animator in its
// OnDestroy. The Animator must come out bound to one set of behaviours, or be gone, and the game
// must play on.
public class StrikesItsAnimatorInAwake : StateMachineBehaviour
{
    public static string strike = "";
    public static int awakes;
    public static int updates;
    public static bool rebindOnDestroy;
    public static bool destroyOnDestroy;

    void Awake()
    {
        ++awakes;
        // Each strike once: the binding it starts copies the behaviours again.
        string now = strike;
        strike = "";
        GameObject dancer = GameObject.Find("Dancer");
        Animator animator = dancer ? dancer.GetComponent<Animator>() : null;
        if (!animator)
            return;
        if (now == "rebind")
            animator.Rebind();
        else if (now == "controller")
            animator.runtimeAnimatorController = null;
        else if (now == "destroy")
            Object.DestroyImmediate(animator);
        else if (now == "other")
            Object.DestroyImmediate(GameObject.Find("Placeholder"));
        else if (now == "retired")
        {
            destroyOnDestroy = true;
            animator.Rebind();
        }
    }

    void OnDestroy()
    {
        if (!rebindOnDestroy && !destroyOnDestroy)
            return;
        GameObject dancer = GameObject.Find("Dancer");
        Animator animator = dancer ? dancer.GetComponent<Animator>() : null;
        if (rebindOnDestroy)
        {
            rebindOnDestroy = false;
            if (animator)
                animator.Rebind();
            return;
        }
        destroyOnDestroy = false;
        if (animator)
            Object.DestroyImmediate(animator);
    }

    public void OnStateUpdate(Animator animator, AnimatorStateInfo stateInfo, int layerIndex) { ++updates; }
}

public class BehaviourAwakeStrikes : VezeVezozazuv
{
    int m_Frames;
    int m_FramesAfter;
    int m_UpdatesBefore;
    int m_AwakesBefore;
    string m_Lines = "";
    RuntimeAnimatorController m_Controller;

    void Strike(Animator animator, string strike)
    {
        int before = StrikesItsAnimatorInAwake.awakes;
        StrikesItsAnimatorInAwake.strike = strike;
        animator.Rebind();
        m_Lines += strike + " awakes " + (StrikesItsAnimatorInAwake.awakes - before) + " animator " + (animator != null) +
                   " controller " + (animator && animator.runtimeAnimatorController != null) +
                   " behaviour " + (animator && animator.GetBehaviour<StrikesItsAnimatorInAwake>() != null) +
                   " placeholder " + (GameObject.Find("Placeholder") != null) + "\n";
    }

    void Update()
    {
        ++m_Frames;
        GameObject dancer = GameObject.Find("Dancer");
        Animator animator = dancer.GetComponent<Animator>();
        if (m_Frames == 5)
        {
            m_Controller = animator.runtimeAnimatorController;
            m_Lines += "awakes " + StrikesItsAnimatorInAwake.awakes + " playing " + (StrikesItsAnimatorInAwake.updates > 0) + "\n";
            Strike(animator, "rebind");
        }
        if (m_Frames == 8)
        {
            Strike(animator, "controller");
            animator.runtimeAnimatorController = m_Controller;
        }
        if (m_Frames == 11)
            Strike(animator, "other");
        if (m_Frames == 14)
        {
            StrikesItsAnimatorInAwake.rebindOnDestroy = true;
            Strike(animator, "ondestroy");
            m_UpdatesBefore = StrikesItsAnimatorInAwake.updates;
            m_Lines += "ondestroy rebound " + !StrikesItsAnimatorInAwake.rebindOnDestroy + "\n";
        }
        if (m_Frames == 17)
        {
            m_Lines += "plays " + (StrikesItsAnimatorInAwake.updates > m_UpdatesBefore) + "\n";
            // An override's clip change leaves the Animator unbound until the update binds it,
            // and the copies' Awake runs there.
            AnimatorOverrideController changing = new AnimatorOverrideController();
            changing.runtimeAnimatorController = m_Controller;
            animator.runtimeAnimatorController = changing;
            m_AwakesBefore = StrikesItsAnimatorInAwake.awakes;
            StrikesItsAnimatorInAwake.strike = "destroy";
            changing["Sway"] = changing["Sway"];
        }
        if (m_Frames == 18)
        {
            m_Lines += "update awakes " + (StrikesItsAnimatorInAwake.awakes - m_AwakesBefore) + " animator " + (animator != null) +
                       " behaviour " + (animator && animator.GetBehaviour<StrikesItsAnimatorInAwake>() != null) + "\n";
            m_UpdatesBefore = StrikesItsAnimatorInAwake.updates;
        }
        if (m_Frames == 20)
        {
            m_Lines += "update plays " + (StrikesItsAnimatorInAwake.updates > m_UpdatesBefore) + "\n";
            Strike(animator, "destroy");
            m_FramesAfter = 0;
        }
        if (m_Frames > 20)
            ++m_FramesAfter;
        if (m_Frames == 24)
        {
            m_Lines += "plays on frames " + m_FramesAfter + " animator " + (dancer.GetComponent<Animator>() != null) + "\n";
            dancer.AddComponent<Animator>().runtimeAnimatorController = m_Controller;
        }
        if (m_Frames == 26)
        {
            Strike(animator, "retired");
            m_FramesAfter = 0;
        }
        if (m_Frames == 30)
        {
            m_Lines += "retired plays on frames " + m_FramesAfter + " animator " + (dancer.GetComponent<Animator>() != null) + "\n";
            File.WriteAllText(Application.dataPath + "/behaviourawake.txt", m_Lines);
            Application.Quit();
        }
    }
}
