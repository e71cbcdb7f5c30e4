using System.Runtime.InteropServices;

namespace OrlimEngine
{
    // The values of legacy networking, laid out as the engine's own.
    [StructLayout(LayoutKind.Sequential)]
    public struct NetworkPlayer
    {
        internal int index;
        public override string ToString() { return index.ToString(); }
    }

    // Level prefix, ID number and kind (1 for a scene ID).
    [StructLayout(LayoutKind.Sequential)]
    public struct NetworkViewID
    {
        internal uint a;
        internal uint b;
        internal uint c;
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct NetworkMessageInfo
    {
        double m_TimeStamp;
        NetworkPlayer m_Sender;
        NetworkViewID m_ViewID;

        public double timestamp { get { return m_TimeStamp; } }
        public NetworkPlayer sender { get { return m_Sender; } }
    }
}
