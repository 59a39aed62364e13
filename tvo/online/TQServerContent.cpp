// Requests and reply parsers of the server content.
#include "TQServerContent.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "TQHttpSettings.h"
#include "TQLog.h"

namespace {

std::string content_body(const std::string& device, int appid, int affiliation)
{
    // The fixed text takes 20 characters and two 32-bit numbers at most 11 each, so 64 bytes are
    // enough.
    char numbers[64];
    std::snprintf(numbers, sizeof numbers, "&affiliation=%i&appid=%d", affiliation, appid);
    return "device=" + device + numbers;
}

// The body of a 200 reply, else none.
std::optional<std::string> post_for_answer(const std::string& name, const std::string& body)
{
    std::unique_ptr<TQHttpPostResult> result =
        TQHttpPost(tqHttpSettings().appRequestURL(name), body, nullptr, kTQDocumentReplyLimit);
    if (result->status != 200)
        return std::nullopt;
    return std::move(result->body);
}

// Reads a decimal length at `pos` ended by one of `ends`; none when malformed.
std::optional<std::size_t> read_length(const std::string& data, std::size_t& pos, const char* ends, char& end)
{
    std::size_t start = pos;
    std::size_t value = 0;
    while (pos < data.size() && data[pos] >= '0' && data[pos] <= '9') {
        // Tested before the multiplication, so a long run of digits is refused instead of wrapping
        // a 64-bit size. A value just under the bound can still gain one digit, so the result may
        // exceed it; parseData compares it with the data left.
        if (value > (1u << 30))
            return std::nullopt;
        value = value * 10 + static_cast<std::size_t>(data[pos] - '0');
        ++pos;
    }
    // Refuses a missing number, data that ends after the digits and a wrong terminator. On success
    // pos moves past the terminator.
    if (pos == start || pos >= data.size() || !std::strchr(ends, data[pos]))
        return std::nullopt;
    end = data[pos++];
    return value;
}

} // namespace

// All positions are found before the first field is set, so a malformed reply leaves the message
// as it was passed in.
void parseServerMessage(const std::string& reply, TQServerMessage& message)
{
    static const char* const markers[] = {"###TITLE###", "###BODY###", "###URL###", "###ID###",
                                          "###OK_B###", "###CANCEL_B###"};
    std::vector<std::size_t> starts;
    std::size_t from = 0;
    for (const char* marker : markers) {
        // Each marker's first occurrence, and they must stand in order.
        std::size_t at = reply.find(marker);
        if (at == std::string::npos || at < from)
            return;
        starts.push_back(at);
        from = at + std::strlen(marker);
    }
    // The last "###" ends the last field. It must lie behind the final marker, or that marker's
    // own trailing "###" would be taken: "###CANCEL_B###No###" gives "No", while
    // "###CANCEL_B###No" is refused.
    std::size_t closing = reply.rfind("###");
    if (closing == std::string::npos || closing < from)
        return;
    // The seventh position lets field(5) find its end at starts[i + 1] like the others.
    starts.push_back(closing);
    auto field = [&](int i) {
        std::size_t begin = starts[i] + std::strlen(markers[i]);
        return reply.substr(begin, starts[i + 1] - begin);
    };
    message.title = field(0);
    message.body = field(1);
    message.url = field(2);
    message.id = field(3);
    message.ok = field(4);
    message.cancel = field(5);
}

// The result is never null: when the request fails or the reply is malformed, the fields are
// absent.
std::unique_ptr<TQServerMessage> getServerMessage(const std::string& device, int appid, int affiliation)
{
    auto message = std::make_unique<TQServerMessage>();
    if (std::optional<std::string> reply = post_for_answer("motd", content_body(device, appid, affiliation)))
        parseServerMessage(*reply, *message);
    return message;
}

std::optional<std::string> getInfoText(const std::string& device, int appid, int affiliation)
{
    return post_for_answer("infotext", content_body(device, appid, affiliation));
}

std::optional<std::string> getSplashScreen(const std::string& device, int appid, int affiliation,
                                           double lastImageSeconds)
{
    char lasttime[64];
    // The time goes out with six decimals: 12.5 becomes "&lasttime=12.500000".
    std::snprintf(lasttime, sizeof lasttime, "&lasttime=%f", lastImageSeconds);
    std::optional<std::string> image = post_for_answer("splashscreen", content_body(device, appid, affiliation) + lasttime);
    if (!image || image->empty())
        return std::nullopt;
    return image;
}

// Takes two requests in a row: the first brings three texts and a path, one per line, and the
// second fetches the file at that path.
std::unique_ptr<TQRichContent> getRichContent(const std::string& device, int appid, const std::string& contentID)
{
    std::optional<std::string> reply =
        post_for_answer("getRichContent", "device=" + device + "&appid=" + std::to_string(appid) + "&contentID=" + contentID);
    if (!reply || reply->empty())
        return nullptr;
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = reply->find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(reply->substr(start, end - start));
    // The piece after the last newline counts as a line, even when empty, so "a\nb\nc\n" has four
    // lines. Lines beyond the fourth are ignored.
    lines.push_back(reply->substr(start));
    if (lines.size() < 4)
        return nullptr;
    auto content = std::make_unique<TQRichContent>();
    content->text1 = lines[0];
    content->text2 = lines[1];
    content->text3 = lines[2];
    // A failed fetch does not discard the texts; the content is returned with file absent.
    content->file = getFile(lines[3]);
    return content;
}

std::optional<std::string> getFile(const std::string& path)
{
    std::optional<std::string> bytes = post_for_answer("getFile", "path=" + path);
    if (!bytes || bytes->empty())
        return std::nullopt;
    return bytes;
}

TQServerObject::TQServerObject(std::string name, std::map<std::string, int> fieldTypes)
    : mName(std::move(name)), mFieldTypes(std::move(fieldTypes))
{
}

// For a name of type 5, "pic/3/2:abcXY" has text length 3 and file length 2, so newObject maps
// "pic" to "abc" and newFiles maps "abc" to "XY". When a name repeats, the later text replaces the
// earlier one.
void TQServerObject::parseData(const std::string& data)
{
    // Each call starts afresh, so results do not add up over several replies.
    mNewObject.clear();
    mNewFiles.clear();
    std::size_t pos = 0;
    while (pos < data.size()) {
        std::size_t slash = data.find('/', pos);
        if (slash == std::string::npos)
            return;
        std::string key = data.substr(pos, slash - pos);
        auto type = mFieldTypes.find(key);
        if (type == mFieldTypes.end())
            return;
        pos = slash + 1;
        char end = 0;
        std::optional<std::size_t> textLength = read_length(data, pos, "/:", end);
        if (!textLength)
            return;
        std::optional<std::size_t> fileLength;
        // A "/" after the first length announces a file length, which must end in ":". After a ":"
        // there is no file part.
        if (end == '/' && !(fileLength = read_length(data, pos, ":", end)))
            return;
        // Compared with what is left rather than by adding to pos, which could wrap for a huge
        // length. pos is at most data.size() here, so the subtraction cannot go below zero.
        if (*textLength > data.size() - pos)
            return;
        std::string text = data.substr(pos, *textLength);
        pos += *textLength;
        TQLog::sharedTQLog().log("key = %s", key.c_str());
        TQLog::sharedTQLog().log("value1 = %s", text.c_str());
        // Other types are read and dropped, so pos still lands on the next record.
        if (type->second == 4 || type->second == 5)
            mNewObject[key] = text;
        // The text is already stored at this point, so a file cut short leaves its text without a
        // file.
        if (fileLength) {
            if (*fileLength > data.size() - pos)
                return;
            std::string file = data.substr(pos, *fileLength);
            pos += *fileLength;
            TQLog::sharedTQLog().log("value2 = %s", file.c_str());
            // Files are keyed by the record's text, not by its name, so two records with equal
            // text share one entry and the later file wins.
            if (type->second == 5)
                mNewFiles[text] = file;
        }
    }
}
