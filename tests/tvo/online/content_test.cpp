// Server content: the message of the day, info text, splash, rich content,
// files and server-object records.
#include <gtest/gtest.h>

#include "TQServerContent.h"
#include "loopback_fixture.h"

namespace {

// Each value runs from its marker to the next "###", so the text has to end with one to close the
// last value.
const std::string kMotd =
    "###TITLE###Hi###BODY###New songs###URL###u###ID###7###OK_B###Go###CANCEL_B###Later###";

// Takes out the first occurrence of the marker, which has to be in the text: erase throws when
// find gives npos.
std::string without(std::string text, const std::string& marker)
{
    text.erase(text.find(marker), marker.size());
    return text;
}

TEST(ServerMessage, ParsesTheSevenMarkers)
{
    TQServerMessage message;
    parseServerMessage(kMotd, message);
    EXPECT_EQ(message.title, "Hi");
    EXPECT_EQ(message.body, "New songs");
    EXPECT_EQ(message.url, "u");
    EXPECT_EQ(message.id, "7");
    EXPECT_EQ(message.ok, "Go");
    EXPECT_EQ(message.cancel, "Later");
}

TEST(ServerMessage, MalformedRepliesSetNoField)
{
    const std::string swapped =
        "###BODY###b###TITLE###t###URL###u###ID###7###OK_B###Go###CANCEL_B###Later###";
    // Only the end of the last value is missing, yet the title and the others that are complete
    // must stay unset too: the reply is taken whole or not at all.
    const std::string unclosed = "###TITLE###Hi###BODY###B###URL###u###ID###7###OK_B###Go###CANCEL_B###Later";
    for (const std::string& reply : {without(kMotd, "###URL###"), swapped, unclosed, std::string("")}) {
        TQServerMessage message;
        parseServerMessage(reply, message);
        EXPECT_FALSE(message.title || message.body || message.url || message.id || message.ok || message.cancel)
            << reply;
    }
}

TEST_F(LoopbackTest, ContentRequestsPostTheirFormsAndReadReplies)
{
    server->setRoutes({{"/psl/motd/", {{"body", kMotd}}},
                       {"/psl/infotext/", {{"body", ""}}},
                       {"/psl/splashscreen/", {{"body_hex", "89504e47"}}},
                       {"/psl/getRichContent/", {{"body", "one\ntwo\nthree\n/files/a.png\nextra"}}},
                       {"/psl/getFile/", {{"body", "PNGDATA"}}}});
    auto message = getServerMessage("DEV1", 6, 0);
    EXPECT_EQ(message->title, "Hi");
    // An empty reply is an empty text here, while a failed request gives none.
    EXPECT_EQ(getInfoText("DEV1", 6, 0), "");
    EXPECT_EQ(getSplashScreen("DEV1", 6, 0, 0.0), std::string("\x89PNG"));
    // The fourth line of the reply is a path, which getRichContent fetches with a request of its
    // own; the fifth line is ignored.
    auto rich = getRichContent("DEV1", 6, "c1");
    ASSERT_TRUE(rich);
    EXPECT_EQ(rich->text1, "one");
    EXPECT_EQ(rich->text3, "three");
    EXPECT_EQ(rich->file, "PNGDATA");

    auto requests = server->requests();
    // Four calls, and the fifth request is the file of the rich content.
    ASSERT_EQ(requests.size(), 5u);
    // The device leads and the other fields follow in key order, not in the order of the
    // arguments.
    EXPECT_EQ(requests[0]["body"], "device=DEV1&affiliation=0&appid=6");
    EXPECT_EQ(requests[2]["body"], "device=DEV1&affiliation=0&appid=6&lasttime=0.000000");
    EXPECT_EQ(requests[3]["body"], "device=DEV1&appid=6&contentID=c1");
    EXPECT_EQ(requests[4]["path"], "/psl/getFile/");
    EXPECT_EQ(requests[4]["body"], "path=/files/a.png");
}

TEST_F(LoopbackTest, MissingContentGivesNoneOrAnEmptyRecord)
{
    // There is no route for getFile, so the record arrives with its texts while its file stays
    // unset.
    server->setRoutes({{"/psl/getRichContent/", {{"body", "one\ntwo\nthree\n/missing.png"}}},
                       {"/psl/splashscreen/", {{"body", ""}}}});
    auto message = getServerMessage("DEV1", 6, 0); // 404
    EXPECT_FALSE(message->title);
    EXPECT_FALSE(getInfoText("DEV1", 6, 0));
    // Unlike the info text, an empty splash reply counts as none.
    EXPECT_FALSE(getSplashScreen("DEV1", 6, 0, 12.5));
    auto rich = getRichContent("DEV1", 6, "c1");
    ASSERT_TRUE(rich);
    EXPECT_EQ(rich->text2, "two");
    EXPECT_FALSE(rich->file);
    server->setRoutes({{"/psl/getRichContent/", {{"body", "one\ntwo\nthree"}}}});
    // Without a fourth line there is no record at all, not even one with the three texts.
    EXPECT_FALSE(getRichContent("DEV1", 6, "c1"));
}

TEST(ServerObject, ParsesTextAndFileRecordsAndStopsAtTheFirstBadOne)
{
    TQServerObject object("news", {{"title", 4}, {"icon", 5}, {"other", 3}});
    // A text record is name/length:value. A file record has two lengths, so icon/8/3 takes 8
    // characters as the file name and the next 3 bytes as content. "nosuch" is not among the
    // declared names and ends the parsing, which is why the second title does not replace "hello".
    object.parseData("title/5:hello" "icon/8/3:icon.pngPNG" "other/2:xx" "nosuch/1:z" "title/1:q");
    EXPECT_EQ(object.newObject().at("title"), "hello");
    EXPECT_EQ(object.newObject().at("icon"), "icon.png");
    EXPECT_EQ(object.newFiles().at("icon.png"), "PNG");
    EXPECT_EQ(object.newObject().count("other"), 0u);
    EXPECT_EQ(object.newObject().size(), 2u);

    // A length beyond the end of the data, a record without a length, a length that is no number,
    // and a file whose content would run past the end.
    for (const char* bad : {"title/99:short", "title", "title/x:y", "icon/3/99:abcd"}) {
        TQServerObject again("news", {{"title", 4}, {"icon", 5}});
        again.parseData(bad);
        EXPECT_TRUE(again.newFiles().empty()) << bad;
        EXPECT_EQ(again.newObject().count("title"), 0u) << bad;
    }
}

} // namespace
