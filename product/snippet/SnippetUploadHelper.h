// The signed POST of one snippet to the application server's
// "uploadperformance" request.
#pragma once

#include <cstdint>
#include <vector>

#include "TQHttpPostHelper.h"
#include "TQHttpRequest.h"

class SnippetUploadHelper : public TQHttpPostHelper
{
public:
    // Builds URL and body: device, latitude and longitude ("%f"; 0.000000
    // without a position), the snippet in Base64 and the extra fields,
    // signed with the application's request-signing secret over the plain
    // values; the Base64 text is sent with "=+/" percent-escaped. False
    // when nothing was prepared (no position while one is needed, or no
    // signing secret set).
    bool prepareSnippetUpload(const std::vector<uint8_t>& snippet, bool needLocation, const TQRequestDict& extra);
    // Posts on the calling thread and logs the reply's status.
    void uploadSnippet();
};
