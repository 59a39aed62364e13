/*
 * Tests CBufferSimple, a ring of fixed-width records with one shared read position, first by
 * tables of puts and gets and then with threads. A put stores its whole group or nothing. A get
 * reports only 1 or 0, not how many records it copied, so tests that ask for more than may be
 * there fill the output with a value no record has and look for where it remains. The threaded
 * tests number their records, which makes a loss, a repeat or a change of order show as a wrong
 * number.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "util_buffers.h"

namespace {

// One step of a put/get script on a ring of 4-byte records. A put writes
// `count` records valued value, value+1, ...; a get asks for `count` records
// and expects the result and the values read.
struct Step {
    char op; // 'P' put, 'G' get
    unsigned long count;
    int value;              // first value written
    long result;            // put: 1 accepted / 0 refused; get: the result
    std::vector<int> read;  // get: the values copied
};

// Runs the steps in order on one ring, so each step depends on what the earlier ones left. The
// script's name and the step's index go into every failure message.
void run_script(CBufferSimple& ring, const std::vector<Step>& script, const std::string& name)
{
    int index = 0;
    for (const Step& s : script) {
        std::string where = name + " step " + std::to_string(index++);
        if (s.op == 'P') {
            std::vector<int32_t> values(s.count);
            for (unsigned long i = 0; i < s.count; i++)
                values[i] = s.value + static_cast<int>(i);
            EXPECT_EQ(ring.put(values.data(), s.count), s.result == 1) << where;
        } else {
            // The -1 marks places get did not write, so no script may use -1 as a record. The one
            // place beyond the count would reveal a record too many.
            std::vector<int32_t> out(s.count + 1, -1);
            EXPECT_EQ(static_cast<long>(ring.get(out.data(), s.count)), s.result) << where;
            std::vector<int> got;
            for (int32_t v : out)
                if (v != -1)
                    got.push_back(v);
            EXPECT_EQ(got, s.read) << where;
        }
    }
}

} // namespace

TEST(CBufferSimpleTest, PutGetScripts)
{
    struct Script {
        const char* name;
        unsigned long capacity;
        std::vector<Step> steps;
    };
    // In the wrap-around script, three places hold 4, 5, 6 after the third put, so 7 is refused
    // until they are read. A get of 0 records returns 1 while something is unread and 0 on an
    // empty ring: the result tells whether there was anything to read. In the group script, three
    // records are refused although two places are free, and none of them is stored.
    const std::vector<Script> scripts = {
        {"three in, three out",
         4,
         {{'P', 1, 1, 1, {}}, {'P', 1, 2, 1, {}}, {'P', 1, 3, 1, {}},
          {'G', 1, 0, 1, {1}}, {'G', 1, 0, 1, {2}}, {'G', 1, 0, 1, {3}}, {'G', 1, 0, 0, {}}}},
        {"full ring refuses, keeps what it has",
         4,
         {{'P', 1, 1, 1, {}}, {'P', 1, 2, 1, {}}, {'P', 1, 3, 1, {}}, {'P', 1, 4, 1, {}},
          {'P', 1, 5, 0, {}},
          {'G', 1, 0, 1, {1}}, {'P', 1, 5, 1, {}}, {'P', 1, 6, 0, {}},
          {'G', 10, 0, 1, {2, 3, 4, 5}}, {'G', 1, 0, 0, {}}}},
        {"get of 10 with 2 unread copies 2",
         4,
         {{'P', 2, 7, 1, {}}, {'G', 10, 0, 1, {7, 8}}, {'G', 10, 0, 0, {}}}},
        {"group put is all or nothing",
         4,
         {{'P', 2, 1, 1, {}}, {'P', 3, 10, 0, {}}, {'P', 2, 3, 1, {}}, {'P', 5, 20, 0, {}},
          {'G', 4, 0, 1, {1, 2, 3, 4}}}},
        {"wrap-around keeps order",
         3,
         {{'P', 2, 1, 1, {}}, {'G', 1, 0, 1, {1}}, {'P', 2, 3, 1, {}}, {'G', 2, 0, 1, {2, 3}},
          {'P', 2, 5, 1, {}}, {'P', 1, 7, 0, {}}, {'G', 3, 0, 1, {4, 5, 6}}, {'P', 2, 7, 1, {}},
          {'G', 0, 0, 1, {}},
          {'G', 5, 0, 1, {7, 8}}, {'G', 0, 0, 0, {}}}},
        {"puts of nothing succeed and change nothing",
         2,
         {{'P', 0, 0, 1, {}}, {'G', 1, 0, 0, {}}}},
    };
    for (const Script& s : scripts) {
        CBufferSimple ring;
        ASSERT_EQ(ring.initialize(s.capacity, sizeof(int32_t)), 1u);
        run_script(ring, s.steps, s.name);
    }
}

TEST(CBufferSimpleTest, LifecycleAndRefusals)
{
    CBufferSimple ring;
    int32_t v = 1;
    EXPECT_FALSE(ring.put(&v, 1)) << "no storage before initialize";
    EXPECT_EQ(ring.get(&v, 1), 0u);
    // A refused initialize must not spoil the ring: the same object is initialized properly below.
    EXPECT_EQ(ring.initialize(0, 4), 0u);
    EXPECT_EQ(ring.initialize(4, 0), 0u);
    // The capacity times the width does not fit an unsigned long, so an unchecked product would
    // ask for the wrong amount of storage.
    EXPECT_EQ(ring.initialize(~0UL / 2, 16), 0u) << "size overflow";

    ASSERT_EQ(ring.initialize(2, sizeof v), 1u);
    EXPECT_TRUE(ring.put(&v, 1));
    ASSERT_EQ(ring.initialize(2, sizeof v), 1u) << "a second initialize discards records";
    EXPECT_TRUE(ring.empty());
    EXPECT_EQ(ring.get(&v, 1), 0u);
}

// Records of different widths come back byte for byte.
TEST(CBufferSimpleTest, WideRecords)
{
    struct Record {
        char text[37];
    };
    CBufferSimple ring;
    ASSERT_EQ(ring.initialize(5, sizeof(Record)), 1u);
    // Seven rounds of three records pass 21 records through five places, so places are reused. The
    // round number in the text makes a leftover from an earlier round differ from what is
    // expected.
    for (int round = 0; round < 7; round++) {
        Record in[3];
        for (int i = 0; i < 3; i++)
            snprintf(in[i].text, sizeof in[i].text, "round %d record %d", round, i);
        ASSERT_TRUE(ring.put(in, 3));
        Record out[3] = {};
        ASSERT_EQ(ring.get(out, 3), 1u);
        for (int i = 0; i < 3; i++)
            EXPECT_STREQ(out[i].text, in[i].text);
    }
}

// One writer, one reader, a million records through a small ring: none
// lost, none repeated, all in order. Run under the tsan preset as well.
TEST(CBufferSimpleStress, OneWriterOneReader)
{
    constexpr uint64_t kRecords = 1000000;
    CBufferSimple ring;
    ASSERT_EQ(ring.initialize(64, sizeof(uint64_t)), 1u);
    uint64_t refused = 0;
    std::thread writer([&] {
        // The index moves on only after the ring has accepted the record, so a refusal delays a
        // record but never skips it.
        for (uint64_t i = 0; i < kRecords; i++)
            while (!ring.put(&i, 1)) {
                refused++;
                std::this_thread::yield();
            }
    });
    uint64_t expected = 0;
    while (expected < kRecords) {
        uint64_t got[8];
        uint64_t before = expected;
        // All bits set cannot be a record, as the values stop at 999999. The marks are renewed
        // before each get because the first one left ends the batch.
        for (int i = 0; i < 8; i++)
            got[i] = ~0ULL;
        if (ring.get(got, 8) == 0) {
            std::this_thread::yield();
            continue;
        }
        for (int i = 0; i < 8 && got[i] != ~0ULL; i++) {
            ASSERT_EQ(got[i], expected) << "after " << before;
            expected++;
        }
    }
    writer.join();
    EXPECT_TRUE(ring.empty());
}

// Several writers post single records and groups of three at once: every
// record arrives exactly once, each writer's records in its order, and each
// group's records side by side.
TEST(CBufferSimpleStress, ManyWriters)
{
    constexpr int kWriters = 4;
    constexpr uint32_t kGroups = 60000;
    struct Record {
        uint32_t writer;
        uint32_t seq;   // per writer
        uint32_t part;  // 0 for single records, 1..3 inside a group
    };
    CBufferSimple ring;
    ASSERT_EQ(ring.initialize(32, sizeof(Record)), 1u);
    std::vector<std::thread> writers;
    // Each thread takes its own copy of w, since the loop variable changes while the threads run;
    // the ring is shared by reference.
    for (int w = 0; w < kWriters; w++)
        writers.emplace_back([&ring, w] {
            uint32_t seq = 0;
            for (uint32_t g = 0; g < kGroups; g++) {
                if (g % 2 == 0) {
                    // The record is built once, outside the retry loop, so a refused put does not
                    // use up another sequence number.
                    Record r{static_cast<uint32_t>(w), seq++, 0};
                    while (!ring.put(&r, 1))
                        std::this_thread::yield();
                } else {
                    Record rs[3];
                    for (uint32_t p = 0; p < 3; p++)
                        rs[p] = {static_cast<uint32_t>(w), seq++, p + 1};
                    // The whole group is offered again after a refusal, which is right only
                    // because a refused put stores none of it.
                    while (!ring.put(rs, 3))
                        std::this_thread::yield();
                }
            }
        });

    // Every two rounds of a writer give one single record and one group of three, so 4 * 30000 * 4
    // = 480000 records. This holds only while kGroups is even.
    const uint64_t total = uint64_t(kWriters) * (kGroups / 2) * 4;
    std::vector<uint32_t> next(kWriters, 0);
    uint32_t expected_part = 0; // inside a group: the part that must come next
    uint32_t group_writer = 0;
    for (uint64_t received = 0; received < total;) {
        Record r;
        if (ring.get(&r, 1) == 0) {
            std::this_thread::yield();
            continue;
        }
        received++;
        // Checked first because the writer's number is the index into next.
        ASSERT_LT(r.writer, uint32_t(kWriters));
        // Records of different writers may interleave freely, but each writer's own numbers must
        // come without a gap or a repeat.
        ASSERT_EQ(r.seq, next[r.writer]) << "writer " << r.writer;
        next[r.writer]++;
        // Part 1 opens a group, then parts 2 and 3 must follow at once from the same writer, and
        // part 3 sets the expectation back to 0. Outside a group only a single record or a part 1
        // may come.
        if (expected_part != 0) {
            ASSERT_EQ(r.writer, group_writer) << "a group was split";
            ASSERT_EQ(r.part, expected_part);
            expected_part = r.part == 3 ? 0 : r.part + 1;
        } else {
            ASSERT_TRUE(r.part == 0 || r.part == 1);
            if (r.part == 1) {
                expected_part = 2;
                group_writer = r.writer;
            }
        }
    }
    // Joined only after the reading loop, since a writer facing a full ring retries until records
    // are taken out.
    for (auto& t : writers)
        t.join();
    for (int w = 0; w < kWriters; w++)
        EXPECT_EQ(next[w], kGroups / 2 * 4);
    EXPECT_TRUE(ring.empty());
}
