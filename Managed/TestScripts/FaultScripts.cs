using System;
using System.Threading;
using OrlimEngine;

// Faults in its own compiled code at its tenth frame, as FAULTS_IN_MANAGED_CODE says:
// "update" writes through a pointer to an address that is never mapped (past the first
// page, below the lowest a process may map) from Update; "thread" does the same on a
// thread of its own while the game plays on; "abort" calls the system library's abort;
// "caught" reads through a null reference and a pointer into the first page, divides by
// zero and recurses without end, catches each and plays on. It logs each frame, quits
// by itself about three seconds after the fault, and stores a preference at its quit.
public class FaultsInManagedCode : VezeVezozazuv
{
    int frames;
    // Read at run time, so the compiler cannot fold the division.
    static int zero = 0;

    [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.NoInlining)]
    static unsafe void WriteWhereNothingIsMapped()
    {
        int* nowhere = (int*)0x8000;
        *nowhere = 42;
    }

    [System.Runtime.InteropServices.DllImport("libc.so.6")]
    static extern void abort();

    [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.NoInlining)]
    static int Recurse(int depth) { return depth == int.MinValue ? 0 : Recurse(depth + 1) + 1; }

    [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.NoInlining)]
    static unsafe int ReadTheFirstPage()
    {
        int* first = (int*)16;
        return *first;
    }

    [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.NoInlining)]
    static int LengthOf(string text) { return text.Length; }

    void Update()
    {
        ++frames;
        Debug.Log("FaultsInManagedCode: frame " + frames);
        if (frames == 10)
        {
            string mode = Environment.GetEnvironmentVariable("FAULTS_IN_MANAGED_CODE");
            if (mode == "update")
                WriteWhereNothingIsMapped();
            else if (mode == "thread")
                new Thread(WriteWhereNothingIsMapped).Start();
            else if (mode == "abort")
                abort();
            else if (mode == "caught")
            {
                try { Debug.Log("FaultsInManagedCode: read " + LengthOf(null)); }
                catch (NullReferenceException) { Debug.Log("FaultsInManagedCode: caught a null reference"); }
                try { Debug.Log("FaultsInManagedCode: read " + ReadTheFirstPage()); }
                catch (NullReferenceException) { Debug.Log("FaultsInManagedCode: caught a read of the first page"); }
                try { Debug.Log("FaultsInManagedCode: read " + (frames / zero)); }
                catch (DivideByZeroException) { Debug.Log("FaultsInManagedCode: caught a division by zero"); }
                try { Debug.Log("FaultsInManagedCode: read " + Recurse(0)); }
                catch (StackOverflowException) { Debug.Log("FaultsInManagedCode: caught a stack overflow"); }
            }
        }
        Thread.Sleep(10);
        if (frames == 310)
            Application.Quit();
    }

    void OnApplicationQuit()
    {
        Debug.Log("FaultsInManagedCode: OnApplicationQuit");
        PlayerPrefs.SetString("FaultsInManagedCode", "saved at quit");
    }
}
