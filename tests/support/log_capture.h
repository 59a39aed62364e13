// Captures what the engine's message module writes, and keeps the log
// level, for the scope of a test.
#pragma once

#include <cstdarg>
#include <cstdio>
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

private:
    static void sink(const char* format, va_list args)
    {
        char buf[4096];
        vsnprintf(buf, sizeof buf, format, args);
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
