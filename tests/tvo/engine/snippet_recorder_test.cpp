// The snippet recorder and player with a handler of the product's sizes:
// the bytes of a recording, the hand-over to the uploader, the load checks
// with their log lines, playback, and the handlers' and bytes' lifetimes.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "TQSnippetCodec.h"
#include "TarvoVCR.h"
#include "log_lines.h"

namespace {

using Bytes = std::vector<uint8_t>;

// What the handlers of one test did.
struct Journal {
    int uploads = 0;
    int freed = 0;
    // Counts handler destructors, so a test can tell when the recorder lets go of a handler it was
    // given.
    int destroyed = 0;
    std::vector<Bytes> played;
};

// Header 22 bytes (6 of its own: "HDR" and 3 zeros), frames of 7 bytes:
// the n-th recorded frame is n repeated.
class TestHandler : public TQSnippetHandler
{
public:
    // Keeps a reference to the journal, which therefore has to outlive the handler. Passing false
    // for `acceptHeader` makes setHeader refuse, which is how a test reaches the last of the load
    // checks.
    explicit TestHandler(Journal& journal, bool acceptHeader = true) : m_journal(journal), m_accept(acceptHeader) {}
    ~TestHandler() override { m_journal.destroyed++; }
    int type() override { return 1; }
    int headerSize() override { return 22; }
    int frameSize() override { return 7; }
    bool setHeader(const uint8_t*) override { return m_accept; }
    bool headerToRuruObject(Ruru_Object*) override { return true; }
    bool frameToRuruObject(const uint8_t* frame, Ruru_Object*) override
    {
        // Copies the 7 bytes out, so the journal does not depend on how long the snippet's memory
        // lives.
        m_journal.played.emplace_back(frame, frame + 7);
        return true;
    }
    bool ruruObjectToFrame(Ruru_Object*, uint8_t* frame) override
    {
        // The counter goes up before the write, so the first frame is filled with 1. A refused
        // frame uses up its number as well: with refuseFrame = 2 the frames that remain are 1 and
        // 3.
        std::memset(frame, ++m_recorded, 7);
        return m_recorded != refuseFrame;
    }
    bool ruruObjectToHeader(Ruru_Object*) override { return true; }
    bool getHeader(uint8_t* snippet) override
    {
        // The first 16 bytes belong to the preamble, so the handler writes its own 6 behind them,
        // and 16 + 6 gives the 22 of headerSize().
        std::memcpy(snippet + 16, "HDR\0\0\0", 6);
        return true;
    }
    bool uploadSnippet() override
    {
        m_journal.uploads++;
        return true;
    }
    void freeSnippet(const uint8_t*) override { m_journal.freed++; }

    // The counter starts at 1, so -1 matches no frame and nothing is refused by default.
    int refuseFrame = -1;

private:
    Journal& m_journal;
    bool m_accept;
    int m_recorded = 0;
};

// Builds the leading bytes of a snippet. Fields not set here keep the defaults of Preamble, and
// the handler type matches TestHandler::type().
Bytes preamble(uint16_t headerSize, uint32_t bodySize, float duration = 0.0f)
{
    Bytes out(tq_snippet::kPreambleSize);
    tq_snippet::Preamble p;
    p.headerSize = headerSize;
    p.bodySize = bodySize;
    p.handlerType = 1;
    p.duration = duration;
    tq_snippet::write_preamble(out.data(), p);
    return out;
}

// A valid snippet of `frames` frames (frame i is i + 1 repeated).
Bytes snippet(int frames)
{
    // The body size has to equal the frames that follow: 3 frames give 21 bytes.
    Bytes out = preamble(22, static_cast<uint32_t>(frames * 7), 1.5f);
    // Grows the 16 preamble bytes to the full header of 22; the handler's own 6 bytes stay zero,
    // as TestHandler does not look at them on loading.
    out.resize(22, 0);
    for (int i = 0; i < frames; i++) out.insert(out.end(), 7, static_cast<uint8_t>(i + 1));
    return out;
}

class SnippetRecorder : public ::testing::Test
{
protected:
    // The handler set here is the recording one; each enqueued snippet brings a playback handler
    // of its own.
    void SetUp() override { vcr.setHandler(std::make_unique<TestHandler>(journal)); }

    // Leaves the recording running, so the caller decides whether stop() cancels it or hands it
    // over.
    void record(int frames)
    {
        vcr.startRecording();
        for (int i = 0; i < frames; i++) EXPECT_EQ(vcr.next(nullptr), 1);
    }

    void enqueue(const Bytes& bytes, bool acceptHeader = true)
    {
        // The recorder is handed a pointer and a length, so the bytes are kept here until the end
        // of the test, even after a newer snippet has replaced them.
        kept.push_back(std::make_unique<Bytes>(bytes));
        vcr.enqueueSnippet(kept.back()->data(), kept.back()->size(), std::make_unique<TestHandler>(journal, acceptHeader));
    }

    // Declared before the recorder and so destroyed after it: handlers the recorder still owns
    // write to the journal in their destructors.
    Journal journal;
    TarvoVCR vcr;
    std::vector<std::unique_ptr<Bytes>> kept;
};

} // namespace

TEST_F(SnippetRecorder, ThreeFramesMakeTheSnippetBytes)
{
    record(3);
    vcr.stop(false);
    EXPECT_EQ(journal.uploads, 1);
    Bytes out;
    // Taken after the stop, so the log line checked below comes from dataForUpload, although its
    // text names stop.
    const size_t mark = log_lines().size();
    ASSERT_TRUE(vcr.dataForUpload(out));
    // Numbers are little-endian: 0x16 at offset 4 is the header size 22, 0x15 at offset 6 the body
    // size 21, and the 1 at offset 10 the handler type. The four zeros before "HDR" are the
    // duration.
    Bytes expected = {0x0D, 0xF0, 0x01, 0x00, 0x16, 0x00, 0x15, 0x00, 0x00, 0x00, 0x01, 0x00,
                      0x00, 0x00, 0x00, 0x00, 'H',  'D',  'R',  0,    0,    0};
    for (uint8_t n : {1, 2, 3}) expected.insert(expected.end(), 7, n);
    EXPECT_EQ(out, expected);
    // 22 header bytes and 3 frames of 7.
    EXPECT_EQ(out.size(), 43u);
    EXPECT_EQ(log_lines_since(mark), (std::vector<std::string>{"TarvoVCR::stop: snippet size = 43; duration = 0.000000"}));
}

TEST_F(SnippetRecorder, EmptyRecordingIsHeaderOnly)
{
    record(0);
    vcr.stop(false);
    Bytes out;
    ASSERT_TRUE(vcr.dataForUpload(out));
    ASSERT_EQ(out.size(), 22u);
    EXPECT_EQ(tq_snippet::read_preamble(out.data()).bodySize, 0u);
}

TEST_F(SnippetRecorder, RecordingIsHandedOverOnce)
{
    record(2);
    vcr.stop(false);
    // A frame after the stop is not recorded, and a second stop hands
    // nothing over and starts no second upload.
    EXPECT_EQ(vcr.next(nullptr), 0);
    vcr.stop(false);
    EXPECT_EQ(journal.uploads, 1);
    // The state still reads kRecording after a stop, so it does not tell whether frames are being
    // taken; the 0 from next() does.
    EXPECT_EQ(vcr.state(), TarvoVCR::kRecording);
    Bytes out;
    ASSERT_TRUE(vcr.dataForUpload(out));
    EXPECT_EQ(out.size(), 22u + 14u);
    // The first call gave the bytes away. This one has to clear `out` too, which still holds the
    // 36 bytes from before.
    EXPECT_FALSE(vcr.dataForUpload(out));
    EXPECT_TRUE(out.empty());
}

TEST_F(SnippetRecorder, NewestOfUncollectedRecordingsIsUploaded)
{
    record(1);
    vcr.stop(false);
    record(2);
    vcr.stop(false);
    Bytes out;
    ASSERT_TRUE(vcr.dataForUpload(out));
    // 36 bytes are the two-frame recording; the older one would have given 29.
    EXPECT_EQ(out.size(), 22u + 14u);
    // The older recording is dropped, not queued behind the newer one.
    EXPECT_FALSE(vcr.dataForUpload(out));
}

TEST_F(SnippetRecorder, CancelAndPlaybackStopsUploadNothing)
{
    record(2);
    vcr.stop(true);
    enqueue(snippet(1));
    vcr.startPlayback();
    // Not a cancel, yet there is nothing to upload, since the recorder was playing and not
    // recording.
    vcr.stop(false);
    EXPECT_EQ(journal.uploads, 0);
    Bytes out;
    EXPECT_FALSE(vcr.dataForUpload(out));
}

TEST_F(SnippetRecorder, RefusedFrameIsNotRecorded)
{
    auto handler = std::make_unique<TestHandler>(journal);
    // Set before the move, because afterwards the test no longer has a pointer to the handler.
    handler->refuseFrame = 2;
    vcr.setHandler(std::move(handler));
    vcr.startRecording();
    EXPECT_EQ(vcr.next(nullptr), 1);
    // A refusal gives 0 for this frame alone; the recording goes on and takes the next one.
    EXPECT_EQ(vcr.next(nullptr), 0);
    EXPECT_EQ(vcr.next(nullptr), 1);
    EXPECT_EQ(vcr.frameCount(), 2u);
}

TEST_F(SnippetRecorder, IdleAndMissingHandler)
{
    EXPECT_EQ(vcr.next(nullptr), 0);
    EXPECT_EQ(vcr.header(nullptr), 0);
    // Without a handler startRecording logs an error and leaves the state idle.
    TarvoVCR bare;
    const size_t mark = log_lines().size();
    bare.startRecording();
    EXPECT_EQ(bare.state(), TarvoVCR::kIdle);
    EXPECT_EQ(log_lines_since(mark), (std::vector<std::string>{"error: TarvoVCR::startRecording: "}));
}

TEST_F(SnippetRecorder, PlaysTheLoadedFramesThenNothing)
{
    enqueue(snippet(3));
    vcr.startPlayback();
    EXPECT_EQ(vcr.state(), TarvoVCR::kPlayback);
    EXPECT_EQ(vcr.header(nullptr), 1);
    for (int i = 0; i < 3; i++) EXPECT_EQ(vcr.next(nullptr), 1);
    // Past the last frame next() answers 0, and the journal below shows that no fourth frame
    // reached the handler.
    EXPECT_EQ(vcr.next(nullptr), 0);
    ASSERT_EQ(journal.played.size(), 3u);
    EXPECT_EQ(journal.played[2], Bytes(7, 3));
}

TEST_F(SnippetRecorder, RecordedSnippetPlaysBack)
{
    record(3);
    vcr.stop(false);
    Bytes out;
    ASSERT_TRUE(vcr.dataForUpload(out));
    enqueue(out);
    vcr.startPlayback();
    while (vcr.next(nullptr)) {
    }
    EXPECT_EQ(journal.played, (std::vector<Bytes>{Bytes(7, 1), Bytes(7, 2), Bytes(7, 3)}));
}

TEST_F(SnippetRecorder, LoadChecksRefuseWithTheirLogLine)
{
    // Takes the snippet by value and overwrites bytes from `at` on, so `good` stays intact for the
    // other cases.
    auto with = [](Bytes b, size_t at, std::initializer_list<uint8_t> values) {
        for (uint8_t v : values) b[at++] = v;
        return b;
    };
    Bytes good = snippet(3);
    Bytes longer = good;
    longer.push_back(0);
    // Two bytes are cut off so that the length still agrees, 20 + 21 = 41. Otherwise the length
    // check would refuse first and the header size check would not be reached.
    Bytes header20 = with(snippet(3), 4, {20});
    header20.resize(header20.size() - 2);
    // One byte is added so that 22 + 22 = 44 agrees with the length; what remains wrong is that 22
    // is no multiple of the 7-byte frame.
    Bytes body22 = with(snippet(3), 6, {22});
    body22.push_back(0);
    // A body size that wraps a 32-bit sum around to the length.
    Bytes wrapping = with(snippet(0), 6, {0xFF, 0xFF, 0xFF, 0xFF});
    // 22 + 0xFFFFFFFF is 2^32 + 21, which in 32 bits is 21. With 21 bytes a 32-bit comparison
    // would pass, so the sum has to be formed in a wider type.
    wrapping.resize(21);
    struct Case {
        const char* name;
        Bytes bytes;
        bool acceptHeader;
        const char* line;
    } cases[] = {
        {"15 bytes", Bytes(good.begin(), good.begin() + 15), true,
         "error: TarvoVCR::loadSnippet: data size is not long enough to have a generic header"},
        {"magic", with(good, 0, {0x0E, 0xF0}), true,
         "error: TarvoVCR::loadSnippet: preamble check failed (snippet preamble: F00E)"},
        {"major version", with(good, 2, {2}), true,
         "error: TarvoVCR::loadSnippet: version number incompatible (snippet major_version: 2; compiled major_version: 1)"},
        {"length 44", longer, true,
         "error: TarvoVCR::loadSnippet: data length not equal to snippet header and body size"},
        {"wrapping body size", wrapping, true,
         "error: TarvoVCR::loadSnippet: data length not equal to snippet header and body size"},
        {"header size 20", header20, true, "error: TarvoVCR::loadSnippet: header size not valid"},
        {"body size 22", body22, true, "error: TarvoVCR::loadSnippet: body size not valid"},
        {"handler refuses", good, false,
         "error: TarvoVCR::loadSnippet: header failed verification by snippet handler"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        enqueue(c.bytes, c.acceptHeader);
        // Taken after the enqueue: the checks run when playback starts, and their line has to be
        // the only one logged there.
        const size_t mark = log_lines().size();
        vcr.startPlayback();
        // A refused snippet still switches the state to playback; the failure shows in next()
        // giving 0 and in the log.
        EXPECT_EQ(vcr.state(), TarvoVCR::kPlayback);
        EXPECT_EQ(vcr.next(nullptr), 0);
        EXPECT_EQ(log_lines_since(mark), (std::vector<std::string>{c.line}));
    }
    EXPECT_TRUE(journal.played.empty());
}

TEST_F(SnippetRecorder, FailedLoadKeepsTheRecordingHandler)
{
    // Shorter than the 16-byte preamble, so the load fails at its first check.
    enqueue(Bytes(10, 0));
    vcr.startPlayback();
    // Each next() in here must return 1, which needs a working recording handler after the failed
    // load.
    record(2);
    EXPECT_EQ(vcr.state(), TarvoVCR::kRecording);
    vcr.stop(false);
    EXPECT_EQ(journal.uploads, 1);
    Bytes out;
    ASSERT_TRUE(vcr.dataForUpload(out));
    EXPECT_EQ(out.size(), 22u + 14u);
}

TEST_F(SnippetRecorder, SameSnippetReplaysAndIsFreedOnlyWhenReplaced)
{
    enqueue(snippet(2));
    for (int round = 0; round < 3; round++) {
        vcr.startPlayback();
        while (vcr.next(nullptr)) {
        }
    }
    // 3 rounds of 2 frames: each start of playback begins again at the first frame.
    EXPECT_EQ(journal.played.size(), 6u);
    EXPECT_EQ(journal.freed, 0);
    // Still under the player's hazard: replacing it frees nothing yet.
    enqueue(snippet(1));
    EXPECT_EQ(journal.freed, 0);
    // Starting again moves the player on to the newer snippet, so the first one is no longer in
    // use and the next enqueue can free it.
    vcr.startPlayback();
    enqueue(snippet(1));
    EXPECT_EQ(journal.freed, 1);
    // Only the replaced snippet's handler is gone; the recording handler from SetUp and those of
    // the two later snippets are still alive.
    EXPECT_EQ(journal.destroyed, 1);
}
