// Captures what the engine's message module writes, and keeps the log
// level, for the scope of a test.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

#include "ruru_errmsg.h"

// Collects everything the message module writes while alive.
class LogCapture {
public:
    LogCapture() { m_prev = EM_setsink(&LogCapture::sink); text().clear(); }
    ~LogCapture() { EM_setsink(m_prev); }
    static std::string& text()
    {
        static std::string s;
        return s;
    }
    // Marks where the text stands; since_mark() is what came after it.
    static void mark() { mark_at() = text().size(); }
    static std::string since_mark() { return mark_at() <= text().size() ? text().substr(mark_at()) : text(); }
    // What was written from byte `from` of the text on, without the
    // levelled log lines ("[ruru]:(5:INFORM): ..."): the messages a command
    // shows whatever the level.
    static std::string messages_since(size_t from)
    {
        std::string out;
        const std::string& all = text();
        for (size_t at = from; at < all.size();) {
            size_t end = all.find('\n', at);
            end = end == std::string::npos ? all.size() : end + 1;
            if (all.compare(at, 8, "[ruru]:(") != 0) out.append(all, at, end - at);
            at = end;
        }
        return out;
    }

private:
    static size_t& mark_at()
    {
        static size_t at = 0;
        return at;
    }
    // Threads write at once: each call's text is added whole.
    static void sink(const char* format, va_list args)
    {
        char buf[4096];
        vsnprintf(buf, sizeof buf, format, args);
        static std::mutex lock;
        std::lock_guard<std::mutex> guard(lock);
        text() += buf;
    }
    EM_sink_fn m_prev;
};

// Keeps the log level for the scope of a test.
class LogLevel {
public:
    explicit LogLevel(int level) : m_prev(g_loglevel.load()) { g_loglevel = level; }
    ~LogLevel() { g_loglevel = m_prev; }

private:
    int m_prev;
};
