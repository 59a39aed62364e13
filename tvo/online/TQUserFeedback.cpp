// Composing the feedback mail: device report, the current log and the saved
// logs, kept within the size one program argument may have; the saved logs
// are deleted once the mail program has them.
#include "TQUserFeedback.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "TQDeviceInfo.h"
#include "TQHttpPost.h"
#include "TQHttpRequest.h"
#include "TQHttpSettings.h"
#include "TQLog.h"
#include "device_info.h"
#include "open_url.h"
#include "tarvoLocation.h"

namespace {

// Builds a mailto address from a device report and the logs, and hands it to the mail program. The
// report is assembled line by line with fixed formats, each text line cut at 1023 characters. The
// logs are joined between begin and end markers, the current log first and the saved files after
// it. feedbackMailURL then escapes everything and measures the escaped size, dropping leading log
// lines when the limit is passed. The saved logs are purged as the last step, after a successful
// start of the mail program.
std::string line(const char* format, const std::string& a, const std::string& b = "")
{
    char text[1024];
    std::snprintf(text, sizeof text, format, a.c_str(), b.c_str());
    return text;
}

std::string number_line(const char* format, long long value)
{
    char text[128];
    // The formats use %d, which takes an int; passing the long long itself through the variadic
    // call would be undefined.
    std::snprintf(text, sizeof text, format, static_cast<int>(static_cast<std::int32_t>(value)));
    return text;
}

// sysconf gives -1 for a value it cannot supply, and the result is then 0. The multiplication is
// done in long long, so it does not depend on the width of long.
long long memory_bytes(int pages_name)
{
    long pages = sysconf(pages_name);
    long size = sysconf(_SC_PAGESIZE);
    return pages > 0 && size > 0 ? static_cast<long long>(pages) * size : 0;
}

// A file that cannot be opened reads as an empty string, so its markers still appear in the mail
// with nothing between them.
std::string read_file(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Characters of a mailto address's syntax, escaped inside its values.
constexpr const char* kMailValueCharacters = "?&=#%+";

} // namespace

std::string TQUserFeedback::deviceReport(int type)
{
    static const char* const types[] = {"Report type: General\n", "Report type: Crash\n", "Report type: Freeze\n"};
    const DeviceInfo& device = device_info();
    // A type outside 0 to 2 leaves out the report type line, and the other lines follow as usual.
    std::string report = type >= 0 && type <= 2 ? types[type] : "";
    report += line("Product: %s\n", product_name());
    report += line("Build: %s\n", build_id());
    report += line("Device Model: %s\n", device.model);
    report += line("Device System: %s %s\n", device.systemName, device.systemVersion);
    report += line("OS version: %s\n", device.kernelRelease);
    report += line("Device ID: %s\n", tqHttpSettings().deviceIdentifier);
    report += number_line("Location Services Enabled: %d\n", 0);
    report += line("Location Services Status: %s\n", tarvoLocation::sharedInstance().getStatus());
    report += "EAGL Version: 1.1\n";
    report += number_line("Tarvo is reachable: %d\n", isTarvoReachable());
    report += number_line("physical memory: %d\n", memory_bytes(_SC_PHYS_PAGES));
    report += number_line("real memory available: %d\n", memory_bytes(_SC_AVPHYS_PAGES));
    return report;
}

// Address, subject and body are escaped separately, before the separators are added. A subject
// "A&B" thus becomes "A%26B" and cannot start a new field. The body comes last, so a caller can
// lengthen it by appending more escaped text.
std::string TQUserFeedback::mailURL(const std::string& subject, const std::string& body)
{
    return "mailto:" + tqPercentEscape(tqHttpSettings().supportEmailAddress, kMailValueCharacters) +
           "?subject=" + tqPercentEscape(subject, kMailValueCharacters) +
           "&body=" + tqPercentEscape(body, kMailValueCharacters);
}

std::string TQUserFeedback::feedbackMailURL(const std::string& subject, const std::string& report,
                                            const std::string& logs, std::size_t maxBytes)
{
    // Ends inside the body value, so the escaped logs can be appended directly.
    const std::string head = mailURL(subject, "\n\ndebug information\n--------------------\n" + report);
    const std::string end = tqPercentEscape("\n", kMailValueCharacters);
    const std::string whole = tqPercentEscape(logs, kMailValueCharacters);
    if (head.size() + whole.size() + end.size() <= maxBytes)
        return head + whole + end;
    // The newest lines are kept: whole lines from the end while they fit
    // beside the note (room made for the longest count it can name).
    auto note = [](std::size_t leftOut) {
        return tqPercentEscape("*** " + std::to_string(leftOut) + " bytes of log left out: the mail would be too long ***\n",
                               kMailValueCharacters);
    };
    // The note is measured with the largest possible count, 20 digits where size_t has 64 bits, so
    // the real note is never longer than the space set aside.
    const std::size_t fixed = head.size() + end.size() + note(SIZE_MAX).size();
    // The comparison keeps the unsigned subtraction from wrapping to a huge number when the fixed
    // parts already fill the limit.
    const std::size_t room = maxBytes > fixed ? maxBytes - fixed : 0;
    // keptFrom is the offset where the kept tail begins, so logs.size() means nothing is kept yet.
    // keptEscaped is the size of that tail after escaping.
    std::size_t keptFrom = logs.size(), keptEscaped = 0;
    while (keptFrom > 0) {
        // The line ending at keptFrom starts after the line feed before its own.
        std::size_t before = keptFrom >= 2 ? logs.rfind('\n', keptFrom - 2) : std::string::npos;
        // With "aa\nbb\n" and keptFrom 6, the search from index 4 finds the line feed at 2, so the
        // line starts at 3. The next pass, with keptFrom 3, finds none and starts at 0.
        std::size_t lineStart = before == std::string::npos ? 0 : before + 1;
        // Measured after escaping, since one character such as "%" takes three bytes in the
        // address.
        std::size_t escaped = tqPercentEscape(logs.substr(lineStart, keptFrom - lineStart), kMailValueCharacters).size();
        // Stops at the first line that does not fit, even if a shorter one precedes it, so the
        // kept part has no gaps.
        if (keptEscaped + escaped > room)
            break;
        keptEscaped += escaped;
        keptFrom = lineStart;
    }
    // keptFrom is also the number of bytes left out, counted before escaping.
    return head + note(keptFrom) + tqPercentEscape(logs.substr(keptFrom), kMailValueCharacters) + end;
}

bool TQUserFeedback::generateFeedbackEmailWithType(int type)
{
    TQLog& log = TQLog::sharedTQLog();
    log.log("generateFeedbackEmailWithType flushing log");
    log.flushLog();
    std::string logs = "*** Begin Log ***\n";
    for (const std::string& entry : log.logEntries())
        logs += entry + "\n";
    logs += "*** End Log ***\n";
    // With an error code passed in, a directory that cannot be opened gives an empty range instead
    // of an exception, and the mail goes out with the current log alone.
    std::error_code ignored;
    std::string saved = log.savedLogDirectory();
    if (!saved.empty())
        for (const auto& file : std::filesystem::directory_iterator(saved, ignored)) {
            std::string name = file.path().filename().string();
            logs += "*** Begin Log (" + name + ") ***\n" + read_file(file.path()) + "*** End Log (" + name + ") ***\n";
        }
    // The saved logs go only once the mail program has them.
    if (!open_mail_url(feedbackMailURL(product_name() + " Feedback", deviceReport(type), logs))) {
        log.log("feedback mail: the mail program could not be started; the saved logs are kept");
        return false;
    }
    log.purgeSavedLogs();
    return true;
}
