// The main controller's choice of the session to observe on the Arena: a
// random session, or one by its identifier. Written on the main thread when
// the player chooses; the Arena network manager may read it from its worker
// thread, so both fields are atomics.
#pragma once

#include "PSLNetworkMgrDelegates.h"

#include <atomic>
#include <cstdint>

class PSLObserveChoice : public PSLArenaUIController {
public:
    bool selectedRandomJudgingSession() const override { return m_random.load(std::memory_order_acquire); }
    uint32_t selectedJudgingSessionId() const override { return m_sessionId.load(std::memory_order_acquire); }
    void setSelectedJudgingSessionId(uint32_t sessionId) override
    {
        m_sessionId.store(sessionId, std::memory_order_release);
    }
    void setSelectedRandomJudgingSession(bool random) { m_random.store(random, std::memory_order_release); }

    // A random session, or the given one: the identifier is written first so
    // that a reader who sees the flag cleared also sees the new identifier.
    void chooseRandom()
    {
        m_sessionId.store(0, std::memory_order_release);
        m_random.store(true, std::memory_order_release);
    }
    void chooseSession(uint32_t sessionId)
    {
        m_sessionId.store(sessionId, std::memory_order_release);
        m_random.store(false, std::memory_order_release);
    }

private:
    std::atomic<bool> m_random{false};
    std::atomic<uint32_t> m_sessionId{0};
};
