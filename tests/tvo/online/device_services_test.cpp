// Device information, the location wrapper's checks and the feedback mail.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "TQDeviceInfo.h"
#include "TQHttpSettings.h"
#include "TQLog.h"
#include "TQUserFeedback.h"
#include "device_info.h"
#include "fake_opener.h"
#include "tarvoLocation.h"
#include "test_dir.h"
#include "wait_until.h"

namespace {

using namespace std::chrono;

TEST(DeviceInfo, HardwareCodesAndVersionNumbers)
{
    EXPECT_EQ(hardware_id_for_machine("iPhone1,1"), 1);
    EXPECT_EQ(hardware_id_for_machine("iPhone1,2"), 2);
    EXPECT_EQ(hardware_id_for_machine("iPod1,1"), 3);
    EXPECT_EQ(hardware_id_for_machine("iPod2,1"), 4);
    EXPECT_EQ(hardware_id_for_machine("x86_64"), 0);
    // Parts the text does not give are -1, which keeps them apart from a real 0; parts after the
    // sixth are dropped.
    EXPECT_EQ(os_version_from_text("3.1.2"), (std::array<int, 6>{3, 1, 2, -1, -1, -1}));
    EXPECT_EQ(os_version_from_text("1.2.3.4.5.6.7"), (std::array<int, 6>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(os_version_from_text("trixie"), (std::array<int, 6>{-1, -1, -1, -1, -1, -1}));
    EXPECT_EQ(build_id().find(" ("), 3u);
    EXPECT_EQ(build_id().substr(build_id().size() - 6), "-beta)");
}

class Location : public ::testing::Test
{
protected:
    // The location object is one instance for the whole process, so it is reset on both sides of a
    // test and no position or refusal carries over.
    void SetUp() override { tarvoLocation::sharedInstance().resetForTesting(); }
    void TearDown() override { tarvoLocation::sharedInstance().resetForTesting(); }
    // A larger age puts the time stamp further back: minutes(59) is a position taken 59 minutes
    // ago.
    static TQPosition position(minutes age, double accuracy)
    {
        return {60.0, 25.0, accuracy, system_clock::now() - age};
    }
};

TEST_F(Location, AgeAndAccuracyDecide)
{
    tarvoLocation& location = tarvoLocation::sharedInstance();
    EXPECT_FALSE(location.getLocation(3000));
    // The age limit lies between the 59 minutes accepted here and the 61 refused below, with the
    // accuracy kept the same so that only the age decides.
    location.didUpdateToLocation(position(minutes(59), 100));
    EXPECT_TRUE(location.getLocation(3000));
    location.didUpdateToLocation(position(minutes(61), 100));
    EXPECT_FALSE(location.getLocation(3000));
    // The argument of getLocation is the largest error accepted, so the same position with an
    // accuracy of 5000 is good enough for 8000 but not for 3000.
    location.didUpdateToLocation(position(minutes(1), 5000));
    EXPECT_TRUE(location.getLocation(8000));
    EXPECT_FALSE(location.getLocation(3000));
    // A negative accuracy marks an invalid position. It needs a check of its own, as -1 would pass
    // a plain comparison with the limit.
    location.didUpdateToLocation(position(minutes(1), -1));
    EXPECT_FALSE(location.getLocation(8000));
    EXPECT_EQ(location.getStatus(), "OK");
}

TEST_F(Location, TheDesktopAnswersAsARefusedServiceForGood)
{
    tarvoLocation& location = tarvoLocation::sharedInstance();
    location.startUpdatingLocation();
    EXPECT_TRUE(location.denied());
    EXPECT_FALSE(location.started());
    EXPECT_EQ(location.getStatus(), "kCLErrorDenied");
    // Fresh and accurate, so only the earlier refusal can be the reason that no location is given.
    location.didUpdateToLocation(position(minutes(0), 10));
    EXPECT_FALSE(location.getLocation(8000));
    location.startUpdatingLocation();
    EXPECT_FALSE(location.started());
}

// Percent-decoding, to read the mail address back.
std::string decoded(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A "%" with fewer than two characters behind it is copied as it is. The two digits are
        // skipped here and the loop steps over the sign itself.
        if (text[i] == '%' && i + 2 < text.size()) {
            out.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

TEST(Feedback, MailAddressCarriesSubjectAndEscapedBody)
{
    tqHttpSettings().supportEmailAddress = "support@example.org";
    // Holds characters with a meaning in an address, such as "&", "=", "?", "#" and "%", so a
    // missing escape would change the body read back below.
    std::string body = "\n\ndebug information\n--------------------\n" + TQUserFeedback::deviceReport(1) +
                       "a & b = c?#%\n";
    std::string url = TQUserFeedback::mailURL("Petal Slidehorn Feedback", body);
    EXPECT_EQ(url.rfind("mailto:support@example.org?subject=Petal%20Slidehorn%20Feedback&body=", 0), 0u) << url;
    // Only visible ASCII may be left: a space, a line break or a raw non-ASCII byte fails.
    for (char c : url)
        EXPECT_TRUE(c > ' ' && c < 0x7f) << url;
    // Skips the 6 characters of "&body=" and decodes the rest. An unescaped "&" in the body would
    // not be noticed here, but the subject must not contain this text.
    std::string bodyText = decoded(url.substr(url.find("&body=") + 6));
    EXPECT_EQ(bodyText, body);
    EXPECT_EQ(bodyText.find("\n\ndebug information\n--------------------\nReport type: Crash\nProduct: Petal Slidehorn\n"),
              0u);
}

TEST(DeviceIdentifier, EveryRequestCarriesThisInstallationsUnlessOverridden)
{
    // A value inherited from the environment would hide the identifier of the installation.
    unsetenv("PETAL_DEVICE_ID");
    const std::string installation = device_identifier();
    ASSERT_TRUE(is_uuid(installation));
    EXPECT_EQ(tqHttpSettingsFromEnvironment().deviceIdentifier, installation);
    EXPECT_EQ(tqHttpSettingsFromEnvironment().deviceIdentifier, installation); // the same on every start
    setenv("PETAL_DEVICE_ID", "override-7", 1);
    EXPECT_EQ(tqHttpSettingsFromEnvironment().deviceIdentifier, "override-7");
    // The environment belongs to the process, so the override is removed for the tests that
    // follow.
    unsetenv("PETAL_DEVICE_ID");
}

// The body of a mail address, decoded.
std::string mail_body(const std::string& url)
{
    return decoded(url.substr(url.find("&body=") + 6));
}

TEST(Feedback, ALongLogLosesItsOldestLinesWithANoteToFitTheLimit)
{
    tqHttpSettings().supportEmailAddress = "support@example.org";
    std::string logs;
    for (int i = 0; i < 400; ++i)
        logs += "line " + std::to_string(i) + " with an ampersand & and spaces\n";
    const std::string report = TQUserFeedback::deviceReport(0);
    // The limit of 1 MiB is far above what 400 short lines need, so this is the uncut mail that
    // the shortened one is measured against.
    const std::string whole = TQUserFeedback::feedbackMailURL("Feedback", report, logs, 1 << 20);
    EXPECT_EQ(mail_body(whole), "\n\ndebug information\n--------------------\n" + report + logs + "\n");

    // Derived from the uncut mail, so something has to be left out whatever the length of the
    // device report.
    const std::size_t limit = whole.size() / 3;
    const std::string cut = TQUserFeedback::feedbackMailURL("Feedback", report, logs, limit);
    EXPECT_LE(cut.size(), limit);
    // The slack of 200 bytes leaves room for the cut to move on to the start of a line.
    EXPECT_GT(cut.size(), limit - 200); // no more left out than needed
    const std::string body = mail_body(cut);
    // Ends with the first four characters of the note, so the number of bytes left out begins
    // right behind it.
    const std::string head = "\n\ndebug information\n--------------------\n" + report + "*** ";
    ASSERT_EQ(body.rfind(head, 0), 0u) << body.substr(0, 300);
    // stoul stops at the space after the digits. The number counts bytes of the log before
    // escaping, which lets it serve as an index into `logs` below.
    std::size_t leftOut = std::stoul(body.substr(head.size()));
    std::string note = "*** " + std::to_string(leftOut) + " bytes of log left out: the mail would be too long ***\n";
    // The note starts 4 characters before the end of `head`, since its "*** " is part of both.
    ASSERT_EQ(body.find(note), head.size() - 4);
    // What follows the note is the log's end, from the start of a line.
    EXPECT_EQ(body.substr(head.size() - 4 + note.size()), logs.substr(leftOut) + "\n");
    // The last byte left out is a line break, so no line is cut in half.
    EXPECT_EQ(logs[leftOut - 1], '\n');
}

// The feedback mail deletes every saved log: a run of these tests keeps its
// log under a folder of its own (when the log starts with the test, as it
// does when each test runs alone), so runs side by side leave each other's
// saved logs alone.
TQLog& own_log()
{
    setenv("PETAL_HOME", fresh_test_dir("home").c_str(), 1);
    return TQLog::sharedTQLog();
}

TEST(Feedback, ALogTooLongForOneArgumentStillReachesTheMailProgram)
{
    TQLog& log = own_log();
    tqHttpSettings().supportEmailAddress = "support@example.org";
    // 300 entries of over 600 bytes come to more than 180,000 bytes before escaping, beyond the
    // 128 KiB that Linux commonly allows for one program argument.
    for (int i = 0; i < 300; ++i)
        log.log("%s", ("entry " + std::to_string(i) + " " + std::string(600, 'w')).c_str());
    log.log("the newest entry");
    const std::string saved = log.savedLogDirectory() + "/saved_test.log";
    // The temporary stream closes at once, so the saved log is complete on disk before the mail is
    // put together.
    std::ofstream(saved) << "a saved log\n";

    FakeOpener opener;
    opener.install(true);
    ASSERT_TRUE(TQUserFeedback::generateFeedbackEmailWithType(0));
    const std::string url = opener.argument();
    ASSERT_FALSE(url.empty()) << "the mail program was not started";
    // The limit holds for the finished address, in which an escaped character takes three bytes.
    EXPECT_LE(url.size(), kMaxMailURLBytes);
    const std::string body = mail_body(url);
    EXPECT_NE(body.find("bytes of log left out"), std::string::npos);
    // The saved log must be in the mail although the log was shortened, since its file is deleted
    // afterwards.
    EXPECT_NE(body.find("a saved log"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(saved)) << "the saved logs go once the mail program has them";
}

TEST(Feedback, SavedLogsStayWhenTheMailProgramCannotStart)
{
    TQLog& log = own_log();
    const std::string saved = log.savedLogDirectory() + "/saved_test.log";
    std::ofstream(saved) << "a saved log\n";
    FakeOpener opener;
    opener.remove();
    opener.install(false);
    EXPECT_FALSE(TQUserFeedback::generateFeedbackEmailWithType(1));
    // The file may only go after a successful start; deleting it earlier would lose the log
    // together with the mail.
    EXPECT_TRUE(std::filesystem::exists(saved));
}

} // namespace
