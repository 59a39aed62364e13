// Content the maker changes on the server: the message of the day, the info
// text, the splash image and rich content. Each call blocks for its POSTs and
// runs on a worker thread.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "TQHttpPost.h"

struct TQServerMessage {
    std::unique_ptr<TQHttpPostResult> data; // attached data; never filled by the parser
    std::optional<std::string> id;
    std::optional<std::string> title;
    std::optional<std::string> body;
    std::optional<std::string> url;
    std::optional<std::string> cancel;
    std::optional<std::string> ok;
};

struct TQRichContent {
    std::string text1;
    std::string text2;
    std::string text3;
    std::optional<std::string> file; // absent when the file could not be fetched
};

// Fills the message's fields from a reply text; a reply without all seven
// markers in order leaves every field absent.
void parseServerMessage(const std::string& reply, TQServerMessage& message);

std::unique_ptr<TQServerMessage> getServerMessage(const std::string& device, int appid, int affiliation);
std::optional<std::string> getInfoText(const std::string& device, int appid, int affiliation);
std::optional<std::string> getSplashScreen(const std::string& device, int appid, int affiliation,
                                           double lastImageSeconds);
std::unique_ptr<TQRichContent> getRichContent(const std::string& device, int appid,
                                              const std::string& contentID);
std::optional<std::string> getFile(const std::string& path);

// Named server objects: records "name/N[/M]:text[file]" parsed into field
// texts and files by a table of field types (4 text, 5 text + file).
class TQServerObject
{
public:
    TQServerObject(std::string name, std::map<std::string, int> fieldTypes);
    // Reads records until the data ends, an unknown name comes or a length
    // runs past the end; what was read before stays.
    void parseData(const std::string& bytes);

    const std::string& name() const { return mName; }
    const std::map<std::string, std::string>& newObject() const { return mNewObject; }
    const std::map<std::string, std::string>& newFiles() const { return mNewFiles; }
    std::string userDefaultsKey() const { return "TQServerObject-" + mName; }

private:
    std::string mName;
    std::map<std::string, int> mFieldTypes;
    std::map<std::string, std::string> mNewObject;
    std::map<std::string, std::string> mNewFiles;
};
