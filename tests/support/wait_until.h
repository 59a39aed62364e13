// Waiting in tests for something another thread does.
#pragma once

#include <chrono>
#include <thread>

// Polls `done` every millisecond until it holds (true) or `seconds` pass
// (false).
template <class Done>
bool wait_until(Done done, int seconds = 20)
{
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
