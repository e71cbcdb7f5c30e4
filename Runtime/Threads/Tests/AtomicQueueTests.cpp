/*
 * Checks the queue, stack and list alone and under contention. An enqueued node stays inside as
 * the new dummy while the previous dummy comes out, so the queue tests exchange nodes at the end:
 * they enqueue the queue's own first dummy and dequeue once, because DestroyAtomicQueue frees the
 * dummy it finds and the test's nodes are not its to free. The contention tests share one
 * heap-allocated load between threads, and the test body reads the results only after WaitForExit.
 */
#include "Runtime/Threads/AtomicQueue.h"
#include "Runtime/Threads/Thread.h"
#include <gtest/gtest.h>
#include <atomic>
#include <vector>

namespace
{
TEST(AtomicQueueTest, DequeueHandsBackTheFormerDummyWithThePayload)
{
    AtomicQueue* queue = CreateAtomicQueue();
    EXPECT_TRUE(queue->IsEmpty());
    EXPECT_EQ(queue->Dequeue(), nullptr);

    AtomicNode node = {};
    node.data[0] = (void*)1;
    node.data[1] = (void*)2;
    node.data[2] = (void*)3;
    queue->Enqueue(&node);
    EXPECT_FALSE(queue->IsEmpty());

    AtomicNode* out = queue->Dequeue();
    ASSERT_NE(out, nullptr);
    // What comes out is the node made by CreateAtomicQueue, with the payload of node copied into
    // it.
    EXPECT_NE(out, &node);
    EXPECT_EQ(out->data[0], (void*)1);
    EXPECT_EQ(out->data[1], (void*)2);
    EXPECT_EQ(out->data[2], (void*)3);
    EXPECT_TRUE(queue->IsEmpty());
    EXPECT_EQ(queue->Dequeue(), nullptr);

    // The enqueued node is now the dummy: give the queue its own node back to free.
    EXPECT_EQ(queue->GetTailNode(), &node);
    queue->Enqueue(out);
    EXPECT_EQ(queue->Dequeue(), &node);
    DestroyAtomicQueue(queue);
}

TEST(AtomicQueueTest, EnqueueAllKeepsChainOrder)
{
    AtomicQueue* queue = CreateAtomicQueue();
    AtomicNode nodes[4] = {};
    for (int i = 0; i < 4; ++i)
    {
        nodes[i].data[0] = (void*)(intptr_t)i;
        if (i > 0)
            nodes[i - 1].Link(&nodes[i]);
    }
    queue->EnqueueAll(&nodes[0], &nodes[3]);
    std::vector<AtomicNode*> returned;
    for (int i = 0; i < 4; ++i)
    {
        AtomicNode* node = queue->Dequeue();
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->data[0], (void*)(intptr_t)i);
        returned.push_back(node);
    }
    EXPECT_TRUE(queue->IsEmpty());
    // Returned: the first dummy and nodes 0..2; node 3 is the dummy.
    EXPECT_EQ(queue->GetTailNode(), &nodes[3]);
    AtomicNode* dummy = returned[0];
    queue->Enqueue(dummy);
    // Hands back nodes[3], a local, and leaves the queue's first dummy inside to be freed.
    queue->Dequeue();
    DestroyAtomicQueue(queue);
}

// Shared by four producers and two consumers, 80000 items in all. The nodes are sized before the
// threads start, as growing the vector would move nodes that the queue points to. Each consumer
// fills its own returned list, so no lock is needed.
struct QueueLoad
{
    static constexpr int kProducers = 4;
    static constexpr int kItems = 20000;
    AtomicQueue* queue;
    std::vector<AtomicNode> nodes;
    std::atomic<int> received{0};
    std::atomic<int> seen[kProducers * kItems];
    std::atomic<bool> orderBroken{false};
    std::vector<AtomicNode*> returned[2];
};

struct ProducerArgs
{
    QueueLoad* load;
    int producer;
};

void* ProduceNodes(void* data)
{
    ProducerArgs* args = static_cast<ProducerArgs*>(data);
    QueueLoad* load = args->load;
    for (int i = 0; i < QueueLoad::kItems; ++i)
    {
        AtomicNode* node = &load->nodes[args->producer * QueueLoad::kItems + i];
        // The payload identifies the item, since it leaves in a different node from the one filled
        // here.
        node->data[0] = (void*)(intptr_t)args->producer;
        node->data[1] = (void*)(intptr_t)i;
        load->queue->Enqueue(node);
    }
    return nullptr;
}

struct ConsumerArgs
{
    QueueLoad* load;
    int consumer;
};

void* ConsumeNodes(void* data)
{
    ConsumerArgs* args = static_cast<ConsumerArgs*>(data);
    QueueLoad* load = args->load;
    int last[QueueLoad::kProducers];
    for (int& l : last)
        l = -1;
    const int total = QueueLoad::kProducers * QueueLoad::kItems;
    // An empty queue does not end the loop, as producers may still be running; the count shared by
    // both consumers does.
    while (load->received.load(std::memory_order_relaxed) < total)
    {
        AtomicNode* node = load->queue->Dequeue();
        if (node == nullptr)
        {
            AtomicRelax();
            continue;
        }
        int producer = (int)(intptr_t)node->data[0];
        int index = (int)(intptr_t)node->data[1];
        // One producer's items leave in the order they went in.
        if (index <= last[producer])
            load->orderBroken = true;
        // The other consumer takes items too, so gaps are normal: 0, 3, 4 passes, while 3 followed
        // by 1 is out of order.
        last[producer] = index;
        load->seen[producer * QueueLoad::kItems + index].fetch_add(1);
        load->returned[args->consumer].push_back(node);
        load->received.fetch_add(1);
    }
    return nullptr;
}

TEST(AtomicQueueTest, ManyProducersAndConsumersDeliverEachItemOnce)
{
    QueueLoad* load = new QueueLoad();
    load->nodes.resize(QueueLoad::kProducers * QueueLoad::kItems);
    for (auto& s : load->seen)
        s = 0;
    load->queue = CreateAtomicQueue();

    Thread producers[QueueLoad::kProducers], consumers[2];
    ProducerArgs producerArgs[QueueLoad::kProducers];
    ConsumerArgs consumerArgs[2];
    for (int c = 0; c < 2; ++c)
    {
        consumerArgs[c] = {load, c};
        consumers[c].Run(ConsumeNodes, &consumerArgs[c]);
    }
    for (int p = 0; p < QueueLoad::kProducers; ++p)
    {
        producerArgs[p] = {load, p};
        producers[p].Run(ProduceNodes, &producerArgs[p]);
    }
    for (Thread& t : producers)
        t.WaitForExit();
    for (Thread& t : consumers)
        t.WaitForExit();

    EXPECT_FALSE(load->orderBroken);
    // Counts duplicates as well as losses: a counter of 0 or 2 is not 1.
    int missing = 0;
    for (auto& s : load->seen)
        missing += s.load() != 1;
    EXPECT_EQ(missing, 0);
    EXPECT_TRUE(load->queue->IsEmpty());

    // Exactly one returned node is the queue's first dummy.
    AtomicNode* first = load->nodes.data();
    AtomicNode* end = first + load->nodes.size();
    // With the first dummy there are 80001 nodes; 80000 came back, and the one left is the dummy
    // still inside, which belongs to the vector.
    AtomicNode* originalDummy = nullptr;
    for (auto& list : load->returned)
        for (AtomicNode* node : list)
            if (node < first || node >= end)
                originalDummy = node;
    ASSERT_NE(originalDummy, nullptr);
    load->queue->Enqueue(originalDummy);
    load->queue->Dequeue();
    DestroyAtomicQueue(load->queue);
    delete load;
}

// An owner counter is 1 while a thread has its node marked as held, else 0. Raising it from
// anything but 0 means two threads got the same node.
struct StackLoad
{
    static constexpr int kNodes = 64;
    static constexpr int kThreads = 4;
    static constexpr int kRounds = 50000;
    AtomicStack* stack;
    AtomicNode nodes[kNodes];
    std::atomic<int> owner[kNodes];
    std::atomic<bool> doubleOwned{false};
};

void* ChurnStack(void* data)
{
    StackLoad* load = static_cast<StackLoad*>(data);
    for (int round = 0; round < StackLoad::kRounds; ++round)
    {
        AtomicNode* a = load->stack->Pop();
        AtomicNode* b = load->stack->Pop();
        for (AtomicNode* node : {a, b})
            if (node && load->owner[node - load->nodes].fetch_add(1) != 0)
                load->doubleOwned = true;
        // With b pushed first, a returns to the top, the pointer a slower thread may have read,
        // while another thread may have taken b in between. Then only the tag shows that the link
        // it read is stale.
        for (AtomicNode* node : {b, a})
            if (node)
            {
                // Lowered before the push, as another thread may pop the node at once and would
                // find the counter still at 1.
                load->owner[node - load->nodes].fetch_sub(1);
                load->stack->Push(node);
            }
    }
    return nullptr;
}

TEST(AtomicStackTest, PopAndPushUnderContentionNeverHandOutANodeTwice)
{
    StackLoad* load = new StackLoad();
    load->stack = CreateAtomicStack();
    for (int i = 0; i < StackLoad::kNodes; ++i)
    {
        load->owner[i] = 0;
        load->stack->Push(&load->nodes[i]);
    }
    Thread threads[StackLoad::kThreads];
    for (Thread& t : threads)
        t.Run(ChurnStack, load);
    for (Thread& t : threads)
        t.WaitForExit();
    EXPECT_FALSE(load->doubleOwned);

    AtomicNode* all = load->stack->PopAll();
    EXPECT_TRUE(load->stack->IsEmpty());
    int count = 0;
    for (AtomicNode* node = all; node; node = node->Next())
        ++count;
    EXPECT_EQ(count, StackLoad::kNodes);
    DestroyAtomicStack(load->stack);
    delete load;
}

TEST(AtomicStackTest, PushAllPushesAChainInOrder)
{
    AtomicStack* stack = CreateAtomicStack();
    AtomicNode nodes[3] = {};
    AtomicNode top = {};
    stack->Push(&top);
    nodes[0].Link(&nodes[1]);
    nodes[1].Link(&nodes[2]);
    stack->PushAll(&nodes[0], &nodes[2]);
    EXPECT_EQ(stack->Pop(), &nodes[0]);
    EXPECT_EQ(stack->Pop(), &nodes[1]);
    EXPECT_EQ(stack->Pop(), &nodes[2]);
    // The chain's last node was linked to the former top, so top follows it.
    EXPECT_EQ(stack->Pop(), &top);
    EXPECT_EQ(stack->Pop(), nullptr);
    DestroyAtomicStack(stack);
}

TEST(AtomicListTest, ClearFailsOnceTheTagMoved)
{
    AtomicList list;
    list.Init();
    AtomicNode a = {}, b = {};
    list.Reset(&a, 4);
    uint64_t tag;
    AtomicNode* head = list.Load(tag);
    EXPECT_EQ(head, &a);
    EXPECT_EQ(tag, 4u);

    // Another thread takes the chain and puts the same head back: the stale clear fails.
    EXPECT_EQ(list.Clear(&a, 4), &a);
    EXPECT_EQ(list.Tag(), 5u);
    list.Reset(&a, 5);
    // The head matches, but the tag read earlier is 4 and the list's is 5.
    EXPECT_EQ(list.Clear(head, tag), nullptr);
    EXPECT_EQ(list.Peek(), &a);

    list.Reset(&b, 6);
    // Touch compares nothing: it drops b and sets the tag to the value given, here from 6 to 8.
    list.Touch(8);
    EXPECT_EQ(list.Peek(), nullptr);
    EXPECT_EQ(list.Tag(), 8u);
}
}
