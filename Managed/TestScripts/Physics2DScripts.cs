using System;
using OrlimEngine;

// Reports the height of its game object once two seconds of game time have passed
// and again half a second later, then asks to quit: a body that came to rest shows
// the same height twice.
public class RestReporter : VezeVezozazuv
{
    int reports;

    void Update()
    {
        float due = reports == 0 ? 2.0f : 2.5f;
        if (reports >= 2 || Time.time < due)
            return;
        ++reports;
        Console.WriteLine("RestReporter: " + reports + " y=" + transform.position.y.ToString("F4"));
        if (reports == 2)
            Application.Quit();
    }
}
