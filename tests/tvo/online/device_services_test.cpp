// Device information, the location wrapper's checks and the feedback mail.
#include <gtest/gtest.h>

#include <chrono>

#include "TQDeviceInfo.h"
#include "TQHttpSettings.h"
#include "TQUserFeedback.h"
#include "tarvoLocation.h"

namespace {

using namespace std::chrono;

TEST(DeviceInfo, HardwareCodesAndVersionNumbers)
{
    EXPECT_EQ(hardware_id_for_machine("iPhone1,1"), 1);
    EXPECT_EQ(hardware_id_for_machine("iPhone1,2"), 2);
    EXPECT_EQ(hardware_id_for_machine("iPod1,1"), 3);
    EXPECT_EQ(hardware_id_for_machine("iPod2,1"), 4);
    EXPECT_EQ(hardware_id_for_machine("x86_64"), 0);
    EXPECT_EQ(os_version_from_text("3.1.2"), (std::array<int, 6>{3, 1, 2, -1, -1, -1}));
    EXPECT_EQ(os_version_from_text("1.2.3.4.5.6.7"), (std::array<int, 6>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(os_version_from_text("trixie"), (std::array<int, 6>{-1, -1, -1, -1, -1, -1}));
    EXPECT_EQ(build_id().find(" ("), 3u);
    EXPECT_EQ(build_id().substr(build_id().size() - 6), "-beta)");
}

class Location : public ::testing::Test
{
protected:
    void SetUp() override { tarvoLocation::sharedInstance().resetForTesting(); }
    void TearDown() override { tarvoLocation::sharedInstance().resetForTesting(); }
    static TQPosition position(minutes age, double accuracy)
    {
        return {60.0, 25.0, accuracy, system_clock::now() - age};
    }
};

TEST_F(Location, AgeAndAccuracyDecide)
{
    tarvoLocation& location = tarvoLocation::sharedInstance();
    EXPECT_FALSE(location.getLocation(3000));
    location.didUpdateToLocation(position(minutes(59), 100));
    EXPECT_TRUE(location.getLocation(3000));
    location.didUpdateToLocation(position(minutes(61), 100));
    EXPECT_FALSE(location.getLocation(3000));
    location.didUpdateToLocation(position(minutes(1), 5000));
    EXPECT_TRUE(location.getLocation(8000));
    EXPECT_FALSE(location.getLocation(3000));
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
    std::string body = "\n\ndebug information\n--------------------\n" + TQUserFeedback::deviceReport(1) +
                       "a & b = c?#%\n";
    std::string url = TQUserFeedback::mailURL("Petal Slidehorn Feedback", body);
    EXPECT_EQ(url.rfind("mailto:support@example.org?subject=Petal%20Slidehorn%20Feedback&body=", 0), 0u) << url;
    for (char c : url)
        EXPECT_TRUE(c > ' ' && c < 0x7f) << url;
    std::string bodyText = decoded(url.substr(url.find("&body=") + 6));
    EXPECT_EQ(bodyText, body);
    EXPECT_EQ(bodyText.find("\n\ndebug information\n--------------------\nReport type: Crash\nProduct: Petal Slidehorn\n"),
              0u);
}

} // namespace
