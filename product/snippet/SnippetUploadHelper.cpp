// The snippet upload request: fields, signature, escaping and the POST.
#include "SnippetUploadHelper.h"

#include <cstdio>
#include <string>

#include "TQBase64.h"
#include "TQHttpSettings.h"
#include "TQLog.h"
#include "tarvoLocation.h"

namespace {

// Six decimals, rounded: 37.5 becomes "37.500000". The longest value in degrees, "-180.000000",
// takes 11 characters, and snprintf cuts a longer text at the buffer's end instead of writing past
// it.
std::string coordinate(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%f", value);
    return text;
}

} // namespace

// Each false return comes before the body and URL are set, so a helper that failed here holds no
// request; TarvoVCRUploader then drops it.
bool SnippetUploadHelper::prepareSnippetUpload(const std::vector<uint8_t>& snippet, bool needLocation,
                                               const TQRequestDict& extra)
{
    const std::optional<TQPosition> position = tarvoLocation::sharedInstance().getLocation(3000);
    const TQHttpSettings& settings = tqHttpSettings();
    TQLog::sharedTQLog().log("preparing snippet upload of size: %d", static_cast<int>(snippet.size()));
    double latitude = 0.0, longitude = 0.0;
    if (position) {
        latitude = position->latitude;
        longitude = position->longitude;
    } else if (needLocation) {
        TQLog::sharedTQLog().log("no gps, no upload...");
        return false;
    }
    // The secret is a runtime setting; without one nothing is signed or sent.
    if (settings.shaHashSecret.empty()) {
        TQLog::sharedTQLog().log("snippet upload: no request-signing secret is set");
        return false;
    }
    // The caller's fields go in first, so the four set below replace any extra field of the same
    // name.
    TQRequestDict fields = extra;
    fields["device"] = settings.deviceIdentifier;
    fields["latitude"] = coordinate(latitude);
    fields["longitude"] = coordinate(longitude);
    // Building the string from the iterator range keeps zero bytes, which a C string would end at.
    fields["performance"] = base64encode(std::string(snippet.begin(), snippet.end()));
    // Signed over the plain Base64 text; the body carries it escaped.
    setPostData(tarvoSignedBody(fields, settings.shaHashSecret, {{"performance", BASE64_UNFRIENDLY_CHARACTERS}}));
    setPostURL(settings.appRequestURL("uploadperformance"));
    return true;
}

void SnippetUploadHelper::uploadSnippet()
{
    uploadData();
    // Null when there is no result to read, logged as -1. The outcome is only logged here; a
    // caller that must act on it reads postResult() itself, as TarvoVCRUploader does.
    const TQHttpPostResult* result = postResult();
    TQLog::sharedTQLog().log("Done uploading snippet, http code: %d", result ? result->status : -1);
}
