// The observe choice read from another thread while the main thread
// changes it: every read pair is one the main thread wrote.
#include "PSLObserveChoice.h"

#include <gtest/gtest.h>
#include <thread>

namespace {

TEST(ObserveChoice, ChoicesMadeOnTheMainThread)
{
    PSLObserveChoice choice;
    EXPECT_FALSE(choice.selectedRandomJudgingSession());
    EXPECT_EQ(choice.selectedJudgingSessionId(), 0u);
    choice.chooseSession(123);
    EXPECT_FALSE(choice.selectedRandomJudgingSession());
    EXPECT_EQ(choice.selectedJudgingSessionId(), 123u);
    choice.chooseRandom();
    EXPECT_TRUE(choice.selectedRandomJudgingSession());
    EXPECT_EQ(choice.selectedJudgingSessionId(), 0u);
    PSLArenaUIController& asSeenByTheArena = choice;
    asSeenByTheArena.setSelectedJudgingSessionId(57);
    EXPECT_EQ(choice.selectedJudgingSessionId(), 57u);
}

TEST(ObserveChoice, WorkerSeesAChosenSessionWithItsIdentifier)
{
    // The worker waits for a non-random choice and must then see the id
    // written before it; a fixed number of rounds, no timing.
    PSLObserveChoice choice;
    for (uint32_t round = 1; round <= 200; ++round) {
        choice.chooseRandom();
        std::atomic<uint32_t> seen{0};
        std::thread worker([&] {
            while (choice.selectedRandomJudgingSession())
                std::this_thread::yield();
            seen = choice.selectedJudgingSessionId();
        });
        choice.chooseSession(round);
        worker.join();
        EXPECT_EQ(seen.load(), round);
    }
}

} // namespace
