using OrlimEngine;

// Moves the root of an Animator itself and answers the events of the clips it plays.
public class AnimatorMover : VezeVezozazuv
{
    void OnAnimatorMove()
    {
        transform.position = new Vector3(7, 0, 0);
        Journal.Add("Move");
    }
    void OnStep(AnimationEvent animationEvent) { Journal.Add(animationEvent.isFiredByAnimator ? "Step:animator" : "Step:other"); }
}

// Drives a humanoid Animator: sets "Speed" on its second frame and reports what the
// Animator answers; checks the calls that must stay quiet or raise.
public class SpeedDriver : VezeVezozazuv
{
    int m_Frame;
    void Update()
    {
        Animator animator = GetComponent<Animator>();
        ++m_Frame;
        if (m_Frame == 1)
        {
            Journal.Add("Hash:" + Animator.StringToHash("Speed"));
            animator.SetFloat("Count0", 2.0f);
            Journal.Add("Missing:" + animator.GetFloat("Nothing"));
            try { animator.GetBehaviours(null); }
            catch (System.NullReferenceException e) { Journal.Add("Null:" + e.Message); }
        }
        if (m_Frame == 2)
            animator.SetFloat("Speed", 1.0f);
        if (m_Frame == 3)
            Journal.Add("Transition:" + animator.IsInTransition(0));
        if (m_Frame == 12)
        {
            AnimatorStateInfo info = animator.GetCurrentAnimatorStateInfo(0);
            Journal.Add("Current:" + info.shortNameHash + (info.IsName("Run") ? ":Run" : ""));
            Journal.Add("Behaviours:" + animator.GetBehaviours(typeof(RunEntered)).Length);
        }
    }
}

// Puts the left hand at its goal from each IK pass.
public class HandReacher : VezeVezozazuv
{
    static Vector3 s_Goal;
    static bool s_Aimed;
    static void Aim(Vector3 goal) { s_Goal = goal; s_Aimed = true; }
    void OnAnimatorIK(int layer)
    {
        Animator animator = GetComponent<Animator>();
        Journal.Add("IK:" + layer + ":" + animator.IsInIKPass());
        if (!s_Aimed)
            return;
        animator.SetIKPositionWeight(AvatarIKGoal.LeftHand, 1.0f);
        animator.SetIKPosition(AvatarIKGoal.LeftHand, s_Goal);
    }
}

// A behaviour on the Run state.
public class RunEntered : StateMachineBehaviour
{
    public void OnStateEnter(Animator animator, AnimatorStateInfo stateInfo, int layerIndex)
    {
        Journal.Add("Enter:" + layerIndex + (stateInfo.IsName("Run") ? ":Run" : ""));
    }
}

public static class AnimatorScenario
{
    static Object Attach(GameObject hero)
    {
        hero.AddComponent<SpeedDriver>();
        hero.AddComponent<HandReacher>();
        return ScriptableObject.CreateInstance("RunEntered");
    }
}
