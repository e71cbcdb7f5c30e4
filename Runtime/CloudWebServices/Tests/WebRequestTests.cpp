/*
 * Checks the header parser on plain strings, then follows web request jobs from queueing to the
 * listener's callback. The handler runs on real worker queues, but a scripted service answers by
 * post number and a stepped clock supplies the time, so retry waits can be compared exactly. A job
 * without a retry list gets one attempt; with a list, even an empty one, connection failures and
 * server errors are tried again. Tests wait for the listener's done flag before they read the
 * outcome.
 */
#include <gtest/gtest.h>
#include "Runtime/CloudWebServices/Tests/CloudTestSupport.h"
#include "Runtime/CloudWebServices/WebRequest/CloudJobScheduler.h"
#include "Runtime/CloudWebServices/WebRequest/WebRequestJob.h"

using namespace CloudTests;

namespace
{
    TEST(CloudHTTPHeaders, ParseGivesStatusAndUpperCaseNames)
    {
        struct Case
        {
            const char* text;
            const char* error;
            uint32_t status;
            bool result;
            const char* key;
            const char* value;
        };
        // The cases fix the precedence: an error text's number beats the status line (404 over
        // 200), an error without a number gives 0, and only a missing status without error becomes
        // 200. Names differing in case share one entry, where the last value wins, and a value may
        // itself contain the separator.
        const Case kCases[] = {
            {"HTTP/1.1 304 Not Modified\nETag: x", nullptr, 304, true, "ETAG", "x"},
            {"HTTP/1.1 304 Not Modified\nETag: x", nullptr, 304, true, "STATUS", "HTTP/1.1 304 Not Modified"},
            {"HTTP/1.1 200 OK\nETag: x", "404 Not Found", 404, true, "ETAG", "x"},
            {"", nullptr, 200, false, nullptr, nullptr},
            {"", "Couldn't connect to server", 0, false, nullptr, nullptr},
            {"Content-Type: a\ncontent-type: b: c\nno separator here", nullptr, 200, true, "CONTENT-TYPE", "b: c"},
            {"HTTP/1.0 500 Internal Server Error\nX-A: 1", nullptr, 500, true, "X-A", "1"},
        };
        for (const Case& c : kCases)
        {
            HeaderMap headers;
            // No case expects 7, so a parser that left the status unset would be caught.
            uint32_t status = 7;
            EXPECT_EQ(ParseHTTPHeaderString(c.text, headers, status, c.error), c.result) << c.text;
            EXPECT_EQ(status, c.status) << c.text;
            if (c.key != nullptr)
            {
                EXPECT_EQ(headers[c.key], c.value) << c.text;
            }
            // A search from the end limited to position 0 is a "starts with" test; it picks the
            // one case whose first line is an ordinary header.
            if (std::string(c.text).rfind("Content", 0) == 0)
            {
                EXPECT_EQ(headers.count("STATUS"), 0u) << "a first line without HTTP is a header line";
            }
        }
    }

    TEST(CloudWebRequestJob, HeaderNamesAreFoundExactlyOrUpperCase)
    {
        // One name is stored in upper case, as the parser does, and one as written; the lookup has
        // to find both from the mixed-case spelling.
        HeaderMap response = {{"ETAG", "abc"}, {"If-None-Match", "xyz"}};
        std::string value;
        EXPECT_TRUE(WebRequestJob::ExtractHeaderValue(response, "ETag", value));
        EXPECT_EQ(value, "abc");
        EXPECT_TRUE(WebRequestJob::ExtractHeaderValue(response, "If-None-Match", value));
        EXPECT_EQ(value, "xyz");
        EXPECT_FALSE(WebRequestJob::ExtractHeaderValue(response, "etag-x", value));
        EXPECT_FALSE(WebRequestJob::ExtractHeaderValue(HeaderMap(), "ETag", value));
    }

    struct DoneListener : IWebRequestJobListener
    {
        void OnWebRequestDone(WebRequestJob& job) override
        {
            failed = job.m_Failed;
            status = job.m_Status;
            body.assign(reinterpret_cast<const char*>(job.m_ResponseBody), size_t(job.m_ResponseBodyLength));
            // Set last: a test thread that sees the atomic flag also sees the plain fields written
            // before it.
            done.store(true);
        }
        std::atomic<bool> done{false};
        bool failed = false;
        uint32_t status = 0;
        std::string body;
    };

    // A handler over the scripted service on real worker queues, steps counted.
    struct RequestRig : ::testing::Test
    {
        StepClock clock;
        CloudJobScheduler scheduler;
        ScriptedRestService rest;
        WebRequestHandler handler;
        DoneListener listener;
        // Empty, and not attached to the job until a test does so. Without a list the first
        // failure is final. The job comes after the listener and handler because its initializer
        // refers to them.
        RetryTimeouts timeouts{kMemCloudService};
        WebRequestJob job{listener, &handler};

        void SetUp() override
        {
            ASSERT_TRUE(scheduler.Initialize());
            ASSERT_TRUE(handler.Initialize(&rest, &scheduler));
            job.m_URL = "http://127.0.0.1:1/";
        }
        void TearDown() override
        {
            // The handler closes before the scheduler whose queues it uses.
            handler.Close();
            scheduler.Close();
        }
        static ScriptedRestService::Answer NoAnswer()
        {
            ScriptedRestService::Answer answer;
            // No header lines and an error without a leading number parse to status 0, which marks
            // a failed connection rather than an HTTP error.
            answer.headerText.clear();
            answer.error = "Couldn't connect to server";
            return answer;
        }
    };

    TEST_F(RequestRig, RetriesWaitEachTimeoutThenAQuarterSecond)
    {
        timeouts.push_back(5);
        timeouts.push_back(10);
        job.m_NetworkRetryTimeouts = &timeouts;
        rest.script = [](size_t) { return NoAnswer(); };
        ASSERT_TRUE(handler.QueueWebRequest(job));
        // Six posts give five gaps: one for each of the two timeouts and three after the list is
        // used up.
        ASSERT_TRUE(WaitUntil([&] { return rest.PostCount() >= 6; }));
        // This script never succeeds and retries go on past the end of the list, so closing the
        // handler is what ends the job, as failed.
        handler.Close();
        ASSERT_TRUE(WaitUntil([&] { return listener.done.load(); }));
        EXPECT_TRUE(listener.failed);
        const std::vector<PostRecord> posts = rest.Posts();
        // A wait ends on the first step past its time.
        EXPECT_DOUBLE_EQ(posts[1].atSeconds - posts[0].atSeconds, 5.25);
        EXPECT_DOUBLE_EQ(posts[2].atSeconds - posts[1].atSeconds, 10.25);
        // Past the list the timeout is 0, and the first step beyond it comes a quarter second
        // later.
        for (size_t i = 3; i < 6; ++i)
            EXPECT_DOUBLE_EQ(posts[i].atSeconds - posts[i - 1].atSeconds, 0.25) << i;
    }

    TEST_F(RequestRig, AnEmptyRetryListRetriesEveryQuarterSecond)
    {
        job.m_NetworkRetryTimeouts = &timeouts;
        // Posts 0, 1 and 2 fail and post 3 gets the default answer: four posts with three gaps of
        // 0.25, hence 0.75 seconds.
        rest.script = [](size_t post) { return post < 3 ? NoAnswer() : ScriptedRestService::Answer(); };
        ASSERT_TRUE(handler.QueueWebRequest(job));
        ASSERT_TRUE(WaitUntil([&] { return listener.done.load(); }));
        EXPECT_FALSE(listener.failed);
        EXPECT_EQ(listener.status, 200u);
        const std::vector<PostRecord> posts = rest.Posts();
        ASSERT_EQ(posts.size(), 4u);
        EXPECT_DOUBLE_EQ(posts[3].atSeconds - posts[0].atSeconds, 0.75);
    }

    TEST_F(RequestRig, AServerErrorIsRetriedNotTaken)
    {
        job.m_NetworkRetryTimeouts = &timeouts;
        rest.script = [](size_t post) {
            ScriptedRestService::Answer answer;
            if (post < 2)
            {
                answer.headerText = "HTTP/1.1 500 Internal Server Error\nX-Reason: busy";
                answer.error = "500 Internal Server Error";
            }
            // The failing answers carry this body too, so the count of three posts is what shows
            // that both errors were passed over.
            answer.body = "taken";
            return answer;
        };
        ASSERT_TRUE(handler.QueueWebRequest(job));
        ASSERT_TRUE(WaitUntil([&] { return listener.done.load(); }));
        EXPECT_FALSE(listener.failed);
        EXPECT_EQ(listener.status, 200u);
        EXPECT_EQ(listener.body, "taken");
        EXPECT_EQ(rest.PostCount(), 3u);
    }

    TEST_F(RequestRig, WithoutRetriesAServerErrorFailsWithItsStatus)
    {
        // No retry list is attached, so the 503 is final after one post, and its status still
        // reaches the listener.
        rest.script = [](size_t) {
            ScriptedRestService::Answer answer;
            answer.headerText = "HTTP/1.1 503 Service Unavailable";
            answer.error = "503 Service Unavailable";
            return answer;
        };
        ASSERT_TRUE(handler.QueueWebRequest(job));
        ASSERT_TRUE(WaitUntil([&] { return listener.done.load(); }));
        EXPECT_TRUE(listener.failed);
        EXPECT_EQ(listener.status, 503u);
        EXPECT_EQ(rest.PostCount(), 1u);
    }

    TEST_F(RequestRig, AClientErrorWithHeadersIsAnAnswer)
    {
        // Unlike the 503, a 404 that came with headers counts as a completed request, and the
        // caller judges the status.
        rest.script = [](size_t) {
            ScriptedRestService::Answer answer;
            answer.headerText = "HTTP/1.1 404 Not Found";
            answer.error = "404 Not Found";
            return answer;
        };
        ASSERT_TRUE(handler.QueueWebRequest(job));
        ASSERT_TRUE(WaitUntil([&] { return listener.done.load(); }));
        EXPECT_FALSE(listener.failed);
        EXPECT_EQ(listener.status, 404u);
    }

    TEST_F(RequestRig, ARequestThatCannotBeMadeFailsAtOnce)
    {
        // The list is attached so that a retry would be possible; the single post shows that
        // failing to create a request is not treated as a network failure.
        job.m_NetworkRetryTimeouts = &timeouts;
        rest.script = [](size_t) {
            ScriptedRestService::Answer answer;
            answer.create = false;
            return answer;
        };
        ASSERT_TRUE(handler.QueueWebRequest(job));
        ASSERT_TRUE(WaitUntil([&] { return listener.done.load(); }));
        EXPECT_TRUE(listener.failed);
        EXPECT_EQ(rest.PostCount(), 1u);
    }

    TEST_F(RequestRig, AClosedHandlerRefusesJobs)
    {
        handler.Close();
        EXPECT_FALSE(handler.QueueWebRequest(job));
        EXPECT_FALSE(handler.Close());
        // Closing is not final: the handler can be initialized again, but not twice in a row.
        EXPECT_TRUE(handler.Initialize(&rest, &scheduler));
        EXPECT_FALSE(handler.Initialize(&rest, &scheduler));
    }

    TEST(CloudWebRequestJob, RetryIndexStopsAtTheEnd)
    {
        struct NoListener : IWebRequestJobListener { void OnWebRequestDone(WebRequestJob&) override {} } listener;
        WebRequestJob job(listener, nullptr);
        EXPECT_FALSE(job.IsNetworkRetry());
        EXPECT_EQ(job.GetNetworkRetryTimeoutInSec(), 0);
        RetryTimeouts timeouts(kMemCloudService);
        timeouts.push_back(5);
        timeouts.push_back(10);
        job.m_NetworkRetryTimeouts = &timeouts;
        // Four rounds over two entries: the index goes 0, 1, 2 and then stays at 2, the list's
        // size, where the timeout reads as 0.
        const int32_t kExpected[] = {5, 10, 0, 0};
        for (int32_t expected : kExpected)
        {
            EXPECT_EQ(job.GetNetworkRetryTimeoutInSec(), expected);
            job.UpdateNetworkRetryIndex();
        }
        EXPECT_EQ(job.m_RetryIndex, 2u);
    }
}
