using System;
using OrlimEngine;

// On a falling body: prints its height at every fixed step and asks to quit after
// 102 of them. FixedUpdate runs before the physics step of the same fixed step.
public class FallingSphereProbe : VezeVezozazuv
{
    int steps;

    void FixedUpdate()
    {
        Console.WriteLine("FallingSphere " + steps + " " + transform.position.y.ToString("R"));
        if (++steps == 102)
            Application.Quit();
    }
}
