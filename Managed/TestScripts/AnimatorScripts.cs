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
