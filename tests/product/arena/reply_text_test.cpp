// Reading the Arena's replies: lines and fields, forgiving numbers, the
// judging-server address a reply may name, cleaned comments, and session
// records from whole, short and malformed replies.
#include <gtest/gtest.h>

#include "PSLArenaText.h"
#include "PSLJudgeSessionReply.h"

namespace {

// A text with n separators always gives n + 1 pieces, empty ones included, so a field or line
// keeps its index even when its neighbours are empty.
TEST(ArenaText, SplitsKeepEveryPieceBetweenSeparators)
{
    using Pieces = std::vector<std::string>;
    // The two line feeds give three pieces: the closing one leaves an empty piece at the end,
    // which readers of a reply have to expect.
    EXPECT_EQ(arenaSplit("a\nb\n", "\n"), (Pieces{"a", "b", ""}));
    EXPECT_EQ(arenaSplit("", "\n"), (Pieces{""}));
    EXPECT_EQ(arenaSplit("\t\t", "\t"), (Pieces{"", "", ""}));
    EXPECT_EQ(arenaSplit("p\n\n\n\nq", "\n\n"), (Pieces{"p", "", "q"}));
    // The scan goes from left to right without overlap: the first two line feeds are the separator
    // and the third stays at the start of the next piece. With four, as above, there are two
    // separators and an empty piece between them.
    EXPECT_EQ(arenaSplit("p\n\n\nq", "\n\n"), (Pieces{"p", "\nq"}));
    // An index past the end reads as an empty field, so a short line can be read without checking
    // its length first.
    EXPECT_EQ(arenaField(Pieces{"x"}, 3), "");
}

// An observe reply's paragraphs: a judge's events keep their closing line
// feed (so a single event is a line, not an ended stream), empty judges
// stay in their places, and replies without closing line feeds split as
// before.
TEST(ArenaText, ObserveParagraphsKeepEachJudgesClosingLineFeed)
{
    using Pieces = std::vector<std::string>;
    // In these rows an odd run of line feeds gives its first one to the text before it, and the
    // rest are separators in pairs. Three after e give "e\n" and then f; five give "e\n", an empty
    // paragraph and then k. An even run is separators only, so four after e give "e" and an empty
    // paragraph.
    struct Case {
        const char* reply;
        Pieces paragraphs;
    } cases[] = {
        {"h\n\ne\n\n\nf\ng\n\n\nk\n", {"h", "e\n", "f\ng\n", "k\n"}},
        {"h\n\ne\n\n\n\n\nk\n", {"h", "e\n", "", "k\n"}},
        {"h\n\n\n\nf\n\n\n", {"h", "", "f\n", ""}},
        {"h\n\n\n\n\n\n", {"h", "", "", ""}},
        {"h\n\ne\n\nf\ng\n\nk", {"h", "e", "f\ng", "k"}},
        {"h\n\ne\n\n\n\nk", {"h", "e", "", "k"}},
        {"", {""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(arenaParagraphs(c.reply), c.paragraphs) << c.reply;
}

TEST(ArenaText, NumbersAreReadForgivingly)
{
    // Each text is read both ways, as the two readers stop at different places: "1e3" is 1 as an
    // integer, which ends at the e, and 1000 as a decimal.
    struct Case {
        const char* text;
        int integer;
        float decimal;
    };
    // Reading skips leading blanks, takes a sign and stops at the first character that does not
    // fit, so "-7x" is -7 and "2e" is 2. Text without a leading number is 0, and so are
    // hexadecimal, "inf" and "nan". Integers too large are held at the int limits; the lowest is
    // written as -2147483647 - 1 because 2147483648 does not fit an int literal.
    for (const Case& c :
         {Case{"42", 42, 42.0f}, Case{"  -7x", -7, -7.0f}, Case{"+3.75", 3, 3.75f}, Case{"", 0, 0.0f},
          Case{"abc", 0, 0.0f}, Case{"-", 0, 0.0f}, Case{".5", 0, 0.5f}, Case{"1e3", 1, 1000.0f}, Case{"2e", 2, 2.0f},
          Case{"0x1A", 0, 0.0f}, Case{"inf", 0, 0.0f}, Case{"nan", 0, 0.0f},
          Case{"99999999999999999999", 2147483647, 1e20f}, Case{"-99999999999999999999", -2147483647 - 1, -1e20f},
          // Past the float range a decimal is no number: a
          // coordinate there would stand for no place.
          Case{"1e39", 1, 0.0f}, Case{"1e400", 1, 0.0f}, Case{"-1e39", -1, 0.0f}, Case{"3.4e38", 3, 3.4e38f}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(arenaIntValue(c.text), c.integer);
        EXPECT_FLOAT_EQ(arenaFloatValue(c.text), c.decimal);
    }
}

TEST(ArenaText, OnlyAnAbsoluteHttpAddressNamesAJudgingServer)
{
    // An accepted address keeps its letter case and loses its closing slash. Ports run from 1 to
    // 65535, so 0 and 65536 are both refused, and so are a user name, a query, a fragment, blanks
    // and a stray carriage return.
    struct Case {
        const char* line;
        const char* address; // null: refused
    };
    for (const Case& c : {Case{"http://judge.example:13000", "http://judge.example:13000"},
                          Case{"HTTPS://Judge.Example/arena/", "HTTPS://Judge.Example/arena"},
                          Case{"http://127.0.0.1:8080/", "http://127.0.0.1:8080"},
                          Case{"http://[::1]:13000", "http://[::1]:13000"},
                          Case{"", nullptr}, Case{"httpjunk", nullptr}, Case{"see http://x", nullptr},
                          Case{"ftp://x", nullptr}, Case{"http://", nullptr}, Case{"http://:80", nullptr},
                          Case{"http://-x", nullptr}, Case{"http://x:0", nullptr}, Case{"http://x:65536", nullptr},
                          Case{"http://x:123456", nullptr}, Case{"http://user@x", nullptr},
                          Case{"http://x y", nullptr}, Case{"http://x/p?q", nullptr}, Case{"http://x#f", nullptr},
                          Case{"http://x\r", nullptr}, Case{"http://[]", nullptr}, Case{"http://[zz]", nullptr}}) {
        SCOPED_TRACE(c.line);
        std::optional<std::string> address = arenaJudgingServerAddress(c.line);
        if (c.address) {
            // Compared as optionals, so a refused address shows up as a failed check and an empty
            // optional is never read.
            EXPECT_EQ(address, std::optional<std::string>(c.address));
        } else {
            EXPECT_FALSE(address);
        }
    }
}

TEST(ArenaText, CommentsLoseTheirLineBreaksAndTabs)
{
    // Each break or tab becomes one space, so "\r\n" leaves two between c and d. Tabs and line
    // feeds separate the fields and lines of the protocol and must not come from a comment.
    EXPECT_EQ(arenaCleanComment("a\tb\nc\r\nd"), "a b c  d");
    EXPECT_EQ(arenaCleanComment("plain, with \"quotes\" & = signs"), "plain, with \"quotes\" & = signs");
}

TEST(ArenaRecords, AnInitialisationReplyFillsTheRecord)
{
    // The performer's line has nine fields, with latitude and longitude fourth and fifth and the
    // short session id last. A judge's line has six, with the alignment fourth. The closing line
    // feed adds an empty fifth line, which must not count as a judge.
    std::vector<std::string> lines = arenaSplit("piper\tse\tNovice\t37.5\t-122.25\t77\t7\tSlide & Glide\tAB12\n"
                                                "me\tfr\tRookie\t50\t1\t2\n"
                                                "judge1\tus\tPro\t20.5\t3\t4\n"
                                                "judge2\tde\tMaster\t80\t5\t6\n",
                                                "\n");
    // The flag false makes the local player a judge; the last check of this test passes true for
    // the same lines and gets the opposite.
    PSLJudgeSessionReply reply = judgeSessionFromInit(lines, false, "S1");
    const JudgeSession& s = *reply.session;
    EXPECT_EQ(reply.shortSessionId, "AB12");
    // The reply says "se"; country codes are stored in capitals.
    EXPECT_EQ(s.performer.countryId, "SE");
    EXPECT_EQ(s.performer.posLat, 37.5f);
    EXPECT_EQ(s.song.performanceId, 77);
    EXPECT_EQ(s.judges[1].alignment, 20.5f);
    EXPECT_EQ(s.judges[2].posLong, 6.0f);
    EXPECT_TRUE(s.localIsJudge);
    EXPECT_TRUE(s.liveSession);
    EXPECT_EQ(s.nrJudges, 3);
    EXPECT_EQ(s.sessionId, "S1");
    EXPECT_EQ(s.slotOfJudge("judge2"), 2);
    EXPECT_EQ(s.slotOfJudge("nobody"), -1);
    EXPECT_FALSE(judgeSessionFromInit(lines, true, "S1").session->localIsJudge);
}

TEST(ArenaRecords, ShortInitialisationLinesTakeTheDefaults)
{
    // The performer's line counts from eight fields on and the ninth is optional. With seven,
    // nothing of it is used: even the name that was sent gives way to the default.
    struct Case {
        const char* performer;
        const char* name;
        const char* country;
        const char* shortId;
    };
    for (const Case& c : {Case{"p\tse\tL\t1\t2\t3\t4\tsong\tID", "p", "SE", "ID"},
                          Case{"p\tse\tL\t1\t2\t3\t4\tsong", "p", "SE", ""}, // eight fields: no short id
                          Case{"p\tse\tL\t1\t2\t3\t4", "borken", "US", ""}, Case{"", "borken", "US", ""}}) {
        SCOPED_TRACE(c.performer);
        // The judges cover the cases around six fields: five are too few, an empty line is a
        // default judge that still takes its slot, and a seventh field is ignored.
        std::vector<std::string> lines = {c.performer, "j0\tfr\tL\t50\t1", "", "j2\tde\tL\t50\t1\t2\textra"};
        PSLJudgeSessionReply reply = judgeSessionFromInit(lines, false, "S");
        const JudgeSession& s = *reply.session;
        EXPECT_EQ(s.performer.name, c.name);
        EXPECT_EQ(s.performer.countryId, c.country);
        EXPECT_EQ(reply.shortSessionId, c.shortId);
        EXPECT_EQ(s.judges[0].name, "borken"); // five fields
        // The line said 50, so 0.5 shows that the default record was used and not part of the
        // short line.
        EXPECT_EQ(s.judges[0].alignment, 0.5f);
        EXPECT_EQ(s.judges[1].countryId, "US");
        EXPECT_EQ(s.judges[2].name, "j2");
        for (const JudgeInfo& judge : s.judges)
            EXPECT_EQ(judge.iconId, 100);
    }
}

TEST(ArenaRecords, ObserveRepliesOfAnyShapeMakeARecord)
{
    struct Case {
        const char* reply;
        const char* performer;
        const char* date;
        const char* judge0;
        int judge0Score;
    };
    // An observe reply puts the session id before the performer's fields, and the date at the end
    // may be missing. A judge's line starts with one extra field and needs all nine: in the second
    // row it ends after the score, so the whole judge falls back to the default, score 0 included.
    for (const Case& c : {
             Case{"ID\tp\tse\tL\t1\t2\t3\t4\tsong\t2009-05-17\n9\tj0\tfr\tL\t50\t1\t2\t7\tok\n\n\n\n\n\n", "p",
                  "2009-05-17", "j0", 7},
             Case{"ID\tp\tse\tL\t1\t2\t3\t4\tsong\n9\tj0\tfr\tL\t50\t1\t2\t7\n\n\n\n\n\n", "p", "", "borken", 0},
             Case{"ID\tp\n\n\n\n\n\n", "borken", "", "borken", 0},
             Case{"\n\n\n\n\n\n", "borken", "", "borken", 0},
         }) {
        SCOPED_TRACE(c.reply);
        // Six line feeds are three separators, hence four paragraphs: the record and one set of
        // events for each of the three judges, all empty here.
        std::vector<std::string> paragraphs = arenaSplit(c.reply, "\n\n");
        ASSERT_GE(paragraphs.size(), 4u);
        PSLJudgeSessionReply reply = judgeSessionFromObserve(paragraphs, "S");
        const JudgeSession& s = *reply.session;
        EXPECT_EQ(s.performer.name, c.performer);
        EXPECT_EQ(s.performer.dateStr, c.date);
        EXPECT_EQ(s.judges[0].name, c.judge0);
        EXPECT_EQ(s.judges[0].finalScore, c.judge0Score);
        EXPECT_EQ(s.judges[2].name, "borken");
        EXPECT_FALSE(s.localIsJudge);
        EXPECT_FALSE(s.liveSession);
        // Set for an observed session even when the judges' events are empty.
        EXPECT_TRUE(s.hasJudgeEvents);
    }
}

} // namespace
