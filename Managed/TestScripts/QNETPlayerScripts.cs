using System;
using OrlimEngine;
using OrlimEngine.Networking;

// One side of the transport test of two batch players, by the environment: the
// server opens a UDP host and the WebSocket host and reads what arrives; the client
// connects, sends 100 reliable messages and one fragmented message, and waits to be
// let go. Each prints what it saw and quits.
public class QNETBatchPeer : VezeVezozazuv
{
    string role;
    int host = -1;
    int connection;
    byte reliable, fragmented;
    int next;
    bool whole, webSocket, done;
    byte[] buffer = new byte[2048];
    DateTime deadline;

    void Say(string text) { Console.WriteLine("QNET " + role + ": " + text); }

    void Start()
    {
        role = Environment.GetEnvironmentVariable("QNET_ROLE");
        int port = int.Parse(Environment.GetEnvironmentVariable("QNET_PORT"));
        NetworkTransport.InitWithNoParameters();
        var config = new ConnectionConfigInternal();
        config.InitWrapper();
        reliable = config.AddChannel(3);
        fragmented = config.AddChannel(4);
        config.InitDisconnectTimeout(1000);
        var topology = new HostTopologyInternal();
        topology.InitWrapper(config, 4);
        byte error;
        if (role == "server")
        {
            host = NetworkTransport.AddHostWrapper(topology, "127.0.0.1", port, 0, 0);
            int ws = NetworkTransport.AddWsHostWrapper(topology, "127.0.0.1", int.Parse(Environment.GetEnvironmentVariable("QNET_WS_PORT")));
            Say("hosts " + host + " " + ws);
        }
        else
        {
            host = NetworkTransport.AddHostWrapperWithoutIp(topology, 0, 0, 0);
            connection = NetworkTransport.Connect(host, "127.0.0.1", port, 0, out error);
            Say("connecting " + error);
        }
        topology.Dispose();
        config.Dispose();
        deadline = DateTime.UtcNow.AddSeconds(30);
    }

    void Update()
    {
        if (done)
            return;
        if (DateTime.UtcNow > deadline)
        {
            Say("gave up");
            Finish();
            return;
        }
        int from, id, channel, size;
        byte error;
        int kind;
        while (!done && (kind = NetworkTransport.Receive(out from, out id, out channel, buffer, buffer.Length, out size, out error)) != 3)
        {
            if (role == "server")
                Serve(kind, from, channel, size);
            else if (kind == 1)
            {
                for (int i = 0; i < 100; ++i)
                    NetworkTransport.Send(host, connection, reliable, BitConverter.GetBytes(i), 4, out error);
                byte[] large = new byte[1600];
                large[1599] = 99;
                NetworkTransport.Send(host, connection, fragmented, large, large.Length, out error);
                Say("sent " + error);
            }
            else if (kind == 2)
            {
                Say("disconnected");
                Finish();
            }
        }
        if (role == "server" && next == 100 && whole && webSocket)
            Finish();
    }

    void Serve(int kind, int from, int channel, int size)
    {
        if (kind == 1 && from == host)
            Say("connected");
        else if (kind == 0 && from == host && channel == reliable)
        {
            if (size == 4 && BitConverter.ToInt32(buffer, 0) == next)
                ++next;
            else
                Say("message out of order");
            if (next == 100)
                Say("100 in order");
        }
        else if (kind == 0 && from == host && channel == fragmented)
        {
            Say("fragmented " + size + (size == 1600 && buffer[1599] == 99 ? " whole" : " damaged"));
            whole = true;
        }
        else if (kind == 0 && from == 65534)
        {
            Say("web socket data on " + channel + " of " + size + " " + (char)buffer[0] + (char)buffer[1]);
            webSocket = true;
        }
    }

    void Finish()
    {
        done = true;
        NetworkTransport.Shutdown();
        Application.Quit();
    }
}

// A server stopped and started again, by the environment (QNET_ROLE, QNET_PORT and
// QNET_PORT2, QNET_MODEL the reactor model): the server takes ten messages from the
// client on its first host, removes it and, without reading events for half a second,
// adds a host on the second port; the client, once let go, connects there and sends ten
// more. Each prints what it saw and quits.
public class QNETRestartPeer : VezeVezozazuv
{
    string role;
    int host = -1, connection, round, received;
    int[] ports = new int[2];
    bool[] sent = new bool[2];
    byte channel;
    bool done;
    byte[] buffer = new byte[256];
    DateTime deadline, quietUntil;
    HostTopologyInternal topology;

    void Say(string text) { Console.WriteLine("QNET " + role + ": " + text); }

    void Start()
    {
        role = Environment.GetEnvironmentVariable("QNET_ROLE");
        ports[0] = int.Parse(Environment.GetEnvironmentVariable("QNET_PORT"));
        ports[1] = int.Parse(Environment.GetEnvironmentVariable("QNET_PORT2"));
        var global = new GlobalConfigInternal();
        global.InitWrapper();
        global.InitReactorModel(byte.Parse(Environment.GetEnvironmentVariable("QNET_MODEL")));
        NetworkTransport.InitWithParameters(global);
        global.Dispose();
        var config = new ConnectionConfigInternal();
        config.InitWrapper();
        channel = config.AddChannel(3);
        config.InitDisconnectTimeout(500);
        topology = new HostTopologyInternal();
        topology.InitWrapper(config, 4);
        config.Dispose();
        if (role == "server")
        {
            host = NetworkTransport.AddHostWrapper(topology, "127.0.0.1", ports[0], 0, 0);
            Say("host " + host);
        }
        else
        {
            host = NetworkTransport.AddHostWrapperWithoutIp(topology, 0, 0, 0);
            Connect();
        }
        deadline = DateTime.UtcNow.AddSeconds(20);
    }

    void Connect()
    {
        byte error;
        connection = NetworkTransport.Connect(host, "127.0.0.1", ports[round], 0, out error);
    }

    void Update()
    {
        if (done)
            return;
        if (DateTime.UtcNow > deadline)
        {
            Say("gave up in round " + round);
            Finish();
            return;
        }
        if (DateTime.UtcNow < quietUntil)
            return;
        if (role == "server" && round == 1 && host < 0)
        {
            host = NetworkTransport.AddHostWrapper(topology, "127.0.0.1", ports[1], 0, 0);
            Say("host again " + host);
        }
        int from, id, channelId, size;
        byte error;
        int kind;
        // After the removal nothing is read until the quiet time is over.
        while (!done && DateTime.UtcNow >= quietUntil && (kind = NetworkTransport.Receive(out from, out id, out channelId, buffer, buffer.Length, out size, out error)) != 3)
        {
            if (role == "server")
                Serve(kind, from, channelId, size);
            else if (kind == 1)
            {
                for (int i = 0; i < 10; ++i)
                    NetworkTransport.Send(host, connection, channel, BitConverter.GetBytes(round * 100 + i), 4, out error);
                sent[round] = true;
                Say("sent round " + round);
            }
            else if (kind == 2)
            {
                // Not up yet: again. Let go by the first server's host: on to the second; after that, the end.
                if (sent[round] && round == 1)
                {
                    Say("disconnected");
                    Finish();
                    return;
                }
                if (sent[round])
                {
                    round = 1;
                    Say("let go");
                }
                Connect();
            }
        }
    }

    void Serve(int kind, int from, int channelId, int size)
    {
        if (kind == 1 && from == host)
            Say("connected in round " + round);
        else if (kind == 0 && from == host && channelId == channel && size == 4 && BitConverter.ToInt32(buffer, 0) == round * 100 + received)
        {
            if (++received < 10)
                return;
            Say("10 in order in round " + round);
            received = 0;
            if (round == 0)
            {
                NetworkTransport.RemoveHost(host);
                host = -1;
                round = 1;
                quietUntil = DateTime.UtcNow.AddSeconds(0.5);
            }
            else
                Finish();
        }
        else if (kind == 0 && from == host)
            Say("message out of order");
    }

    void Finish()
    {
        done = true;
        NetworkTransport.Shutdown();
        Application.Quit();
    }
}
