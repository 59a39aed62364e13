// The feedback mail: a device report and the application's logs, handed to
// the desktop's mail program as a "mailto:" address.
#pragma once

#include <string>

struct TQUserFeedback {
    // 0 general, 1 crash, 2 freeze.
    static void generateFeedbackEmailWithType(int type);
    // The report's device lines for a report type (no logs).
    static std::string deviceReport(int type);
    // "mailto:<support>?subject=...&body=..." with both values percent-escaped.
    static std::string mailURL(const std::string& subject, const std::string& body);
};
