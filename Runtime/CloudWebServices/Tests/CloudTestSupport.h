#pragma once

// What the cloud service tests share: a folder of their own, a scripted REST service
// that records what was posted, a listener that records the containers it was handed,
// and a wait for a condition that another thread makes true.

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include "Runtime/CloudWebServices/Container/SessionContainer.h"
#include "Runtime/CloudWebServices/Session/SessionEventManager.h"
#include "Runtime/CloudWebServices/WebRequest/RestService.h"
#include "Runtime/CloudWebServices/WebRequest/WebRequestHandler.h"

namespace CloudTests
{
    using namespace OrlimEngine::CloudWebService;

    struct TemporaryFolder
    {
        TemporaryFolder()
        {
            char pattern[] = "/tmp/orlim-cloud-XXXXXX";
            path = mkdtemp(pattern) != nullptr ? pattern : "";
        }
        ~TemporaryFolder()
        {
            std::error_code error;
            std::filesystem::remove_all(path, error);
        }
        std::string path;
    };

    inline std::string ReadWholeFile(const std::string& path)
    {
        std::ifstream file(path, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    inline void WriteWholeFile(const std::string& path, const std::string& bytes)
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file << bytes;
    }

    inline std::vector<std::string> SubFolders(const std::string& folder)
    {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error))
            if (entry.is_directory())
                names.push_back(entry.path().filename().string());
        return names;
    }

    // Polls a condition another thread makes true; false when it did not within the limit.
    inline bool WaitUntil(const std::function<bool()>& condition, double seconds = 20.0)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!condition())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    inline CloudEventInfo* NewEvent(const std::string& data, CloudEventFlags flags = 0)
    {
        return CloudEventInfo::Create(data.data(), data.size(), flags);
    }

    // Counts the handler's quarter-second steps without sleeping them: the request
    // schedules are read off this clock.
    struct StepClock
    {
        static std::atomic<int64_t>& Steps()
        {
            static std::atomic<int64_t> steps(0);
            return steps;
        }
        static void Step(double)
        {
            Steps().fetch_add(1);
            std::this_thread::yield();
        }
        StepClock() { Steps().store(0); WebRequestHandler::SetSleepFunction(&Step); }
        ~StepClock() { WebRequestHandler::SetSleepFunction(nullptr); }
        static double Seconds() { return double(Steps().load()) * 0.25; }
    };

    // One post as the service made it.
    struct PostRecord
    {
        std::string url;
        HeaderMap headers;
        std::string body;
        double atSeconds;
    };

    // Answers every post at once with the header text and error the script returns;
    // an empty header text with no error is a request that got no answer.
    class ScriptedRestService : public IRestService
    {
    public:
        struct Answer
        {
            std::string headerText = "HTTP/1.1 200 OK\nContent-Type: text/plain";
            std::string error;
            std::string body;
            bool create = true;
        };
        std::function<Answer(size_t postIndex)> script = [](size_t) { return Answer(); };

        void Cleanup() override { std::lock_guard<std::mutex> lock(m_Mutex); m_Active = false; }
        bool Post(const std::string& url, const HeaderMap& headers, const uint8_t* body, size_t length) override
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Answer = script(m_Posts.size());
            m_Posts.push_back({url, headers, body != nullptr ? std::string(reinterpret_cast<const char*>(body), length) : std::string(), StepClock::Seconds()});
            m_Active = m_Answer.create;
            return m_Answer.create;
        }
        bool IsDone() override { std::lock_guard<std::mutex> lock(m_Mutex); return m_Active && !hold.load(); }
        // While set, a request made stays unanswered.
        std::atomic<bool> hold{false};
        const uint8_t* GetResponseData(size_t& size) override
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            size = m_Answer.body.size();
            return reinterpret_cast<const uint8_t*>(m_Answer.body.data());
        }
        bool GetResponseHeaders(HeaderMap& headers, uint32_t& status) override
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            return ParseHTTPHeaderString(m_Answer.headerText, headers, status, m_Answer.error.empty() ? nullptr : m_Answer.error.c_str());
        }
        std::vector<PostRecord> Posts() { std::lock_guard<std::mutex> lock(m_Mutex); return m_Posts; }
        size_t PostCount() { std::lock_guard<std::mutex> lock(m_Mutex); return m_Posts.size(); }

    private:
        std::mutex m_Mutex;
        Answer m_Answer;
        bool m_Active = false;
        std::vector<PostRecord> m_Posts;
    };

    // What the session handler handed on, with the container's contents at that moment.
    class RecordingListener : public ISessionContainerListener
    {
    public:
        struct Handed
        {
            std::string folderName;
            std::vector<std::string> events;
            bool dirty;
        };
        void OnSessionContainerArchived(SessionContainer& container) override
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Archived.push_back(Describe(container));
        }
        void OnSessionContainerArchivedAndReady(SessionContainer& container) override
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Ready.push_back(Describe(container));
        }
        std::vector<Handed> Archived() { std::lock_guard<std::mutex> lock(m_Mutex); return m_Archived; }
        std::vector<Handed> Ready() { std::lock_guard<std::mutex> lock(m_Mutex); return m_Ready; }

    private:
        static Handed Describe(const SessionContainer& container)
        {
            Handed handed{container.m_FolderName, {}, container.m_Dirty};
            for (size_t i = 0; i < container.m_EventQueue.GetSize(); ++i)
                handed.events.push_back(container.m_EventQueue.GetEvent(i).m_Data);
            return handed;
        }
        std::mutex m_Mutex;
        std::vector<Handed> m_Archived;
        std::vector<Handed> m_Ready;
    };
}
