// The feedback mail: a device report and the application's logs, handed to
// the desktop's mail program as a "mailto:" address.
#pragma once

#include <cstddef>
#include <string>

// Linux hands a new program at most 32 pages (128 KiB) per argument, its
// ending zero included; a longer address never reaches the mail program.
inline constexpr std::size_t kMaxMailURLBytes = 128 * 1024 - 1;

struct TQUserFeedback {
    // 0 general, 1 crash, 2 freeze. The saved logs are deleted once the mail
    // program has been started with them, and kept when it could not be;
    // returns whether it was.
    static bool generateFeedbackEmailWithType(int type);
    // The report's device lines for a report type (no logs).
    static std::string deviceReport(int type);
    // "mailto:<support>?subject=...&body=..." with both values percent-escaped.
    static std::string mailURL(const std::string& subject, const std::string& body);
    // The mail with `report` and then `logs` in its body, within `maxBytes`:
    // when too long, the logs lose whole lines from their start and a note
    // saying how much was left out takes their place.
    static std::string feedbackMailURL(const std::string& subject, const std::string& report, const std::string& logs,
                                       std::size_t maxBytes = kMaxMailURLBytes);
};
