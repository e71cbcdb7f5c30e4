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

// Plays until it is stopped from outside: says when its scene loads (which takes a second)
// and when it plays, and leaves a preference and a log line from its quit message, which
// takes a moment of its own. Once the file named by QUIT_ON_SIGNAL_FILE exists it quits by itself.
public class QuitOnSignal : VezeVezozazuv
{
    int frames;
    int quitMessages;
    // Real time and frames since the file QUIT_ON_SIGNAL_MARK appeared: a signal the player
    // ignores must leave it playing on well past the frame that took it.
    System.Diagnostics.Stopwatch sinceMark;
    int framesSinceMark;

    void Awake()
    {
        Console.WriteLine("QuitOnSignal: loading");
        System.Threading.Thread.Sleep(1000);
    }

    void Update()
    {
        ++frames;
        // A choice the game has made and not saved: only a quit may store it.
        if (frames == 2 && !string.IsNullOrEmpty(Environment.GetEnvironmentVariable("QUIT_ON_SIGNAL_UNSAVED")))
        {
            PlayerPrefs.SetString("QuitOnSignal", "unsaved while playing");
            Console.WriteLine("QuitOnSignal: holding an unsaved preference");
        }
        if (frames == 3)
            Console.WriteLine("QuitOnSignal: playing");
        string url = Environment.GetEnvironmentVariable("QUIT_ON_SIGNAL_OPEN_URL");
        if (frames == 1 && !string.IsNullOrEmpty(url))
            Application.OpenURL(url);
        string quitFile = Environment.GetEnvironmentVariable("QUIT_ON_SIGNAL_FILE");
        if (frames % 10 == 0 && !string.IsNullOrEmpty(quitFile) && System.IO.File.Exists(quitFile))
            Application.Quit();
        string markFile = Environment.GetEnvironmentVariable("QUIT_ON_SIGNAL_MARK");
        if (sinceMark == null && !string.IsNullOrEmpty(markFile) && System.IO.File.Exists(markFile))
            sinceMark = System.Diagnostics.Stopwatch.StartNew();
        else if (sinceMark != null && framesSinceMark >= 0 && ++framesSinceMark >= 20 && sinceMark.ElapsedMilliseconds >= 300)
        {
            Console.WriteLine("QuitOnSignal: still playing");
            framesSinceMark = -1;
        }
    }

    void OnApplicationQuit()
    {
        ++quitMessages;
        Console.WriteLine("QuitOnSignal: OnApplicationQuit " + quitMessages);
        PlayerPrefs.SetString("QuitOnSignal", "saved at quit");
        System.Threading.Thread.Sleep(500);
        Debug.Log("QuitOnSignal: the last words of the game");
    }
}

// Turns background running on when the player pauses for losing its focus, then counts the
// frames it plays in the background and quits after thirty.
public class BackgroundOnPause : VezeVezozazuv
{
    bool paused;
    int frames;

    void Start() { Console.WriteLine("BackgroundOnPause: playing"); }

    void OnApplicationFocus(bool focused) { Console.WriteLine("BackgroundOnPause: focus " + focused); }

    void OnApplicationPause(bool pausing)
    {
        Console.WriteLine("BackgroundOnPause: pause " + pausing);
        if (!pausing)
            return;
        paused = true;
        Application.runInBackground = true;
    }

    void Update()
    {
        if (paused && ++frames == 30)
        {
            Console.WriteLine("BackgroundOnPause: 30 frames in the background");
            Application.Quit();
        }
    }
}

// Says when it plays, logs a line the log must keep, and then never returns from Update:
// its frame never ends, so nothing between frames runs again.
public class StuckInUpdate : VezeVezozazuv
{
    int frames;

    void Update()
    {
        if (++frames < 3)
            return;
        Debug.Log("StuckInUpdate: the last words before the endless frame");
        Console.WriteLine("StuckInUpdate: stuck");
        while (true)
            System.Threading.Thread.Sleep(20);
    }
}

// Cancels every quit from its quit message: only a stop from outside ends it.
public class CancelsEveryQuit : VezeVezozazuv
{
    int frames;
    int quitMessages;

    void Update()
    {
        if (++frames == 3)
            Console.WriteLine("CancelsEveryQuit: playing");
    }

    void OnApplicationQuit()
    {
        ++quitMessages;
        Console.WriteLine("CancelsEveryQuit: OnApplicationQuit " + quitMessages);
        Debug.Log("CancelsEveryQuit: quit cancelled " + quitMessages);
        Application.CancelQuit();
    }
}

// Quits after three frames with a finalizer still running on the runtime's finalizer thread
// (it never returns): the runtime's last clean-up step waits for that thread, so only the
// player's own watch ends the quit. It says the wall clock it reads, in seconds since 1970.
public class QuitWithAFinalizerRunning : VezeVezozazuv
{
    class SlowToFinalize
    {
        ~SlowToFinalize()
        {
            finalizerRuns = true;
            System.Threading.Thread.Sleep(System.Threading.Timeout.Infinite);
        }
    }

    static volatile bool finalizerRuns;
    int frames;

    [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.NoInlining)]
    static void LeaveOneBehind()
    {
        new SlowToFinalize();
    }

    void Update()
    {
        if (++frames == 3)
            Application.Quit();
    }

    void OnApplicationQuit()
    {
        long wallClock = (long)(DateTime.UtcNow - new DateTime(1970, 1, 1, 0, 0, 0, DateTimeKind.Utc)).TotalSeconds;
        Debug.Log("QuitWithAFinalizerRunning: the wall clock reads " + wallClock);
        LeaveOneBehind();
        System.Diagnostics.Stopwatch waited = System.Diagnostics.Stopwatch.StartNew();
        while (!finalizerRuns && waited.ElapsedMilliseconds < 20000)
        {
            GC.Collect();
            System.Threading.Thread.Sleep(10);
        }
        Debug.Log(finalizerRuns ? "QuitWithAFinalizerRunning: the finalizer runs" : "QuitWithAFinalizerRunning: no finalizer ran");
    }
}
