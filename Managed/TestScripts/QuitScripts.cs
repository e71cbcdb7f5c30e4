using System;
using OrlimEngine;

// Asks to quit after five frames, cancels the first quit from its quit message and
// asks again five frames later: the player shell must survive the cancel and then end.
public class QuitTwice : VezeVezozazuv
{
    int frames;
    int quitMessages;

    void Update()
    {
        if (++frames == 5)
        {
            Console.WriteLine("QuitTwice: quit requested");
            Application.Quit();
        }
    }

    void OnApplicationQuit()
    {
        ++quitMessages;
        Console.WriteLine("QuitTwice: OnApplicationQuit " + quitMessages);
        if (quitMessages == 1)
        {
            Application.CancelQuit();
            frames = 0;
        }
    }
}

// Quits after three frames and leaves a preference and a log line from its quit message:
// both must outlive the process.
public class QuitWritesItsState : VezeVezozazuv
{
    int frames;

    void Update()
    {
        if (++frames == 3)
            Application.Quit();
    }

    void OnApplicationQuit()
    {
        PlayerPrefs.SetString("QuitWritesItsState", "written at quit");
        Debug.Log("QuitWritesItsState: the last words of the game");
    }
}
