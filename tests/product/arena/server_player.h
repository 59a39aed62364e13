// Another player of the game's server, writing requests as the application
// does: judging lines, an account and a performance upload.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TQBase64.h"
#include "TQHttpPost.h"
#include "TQHttpRequest.h"
#include "game_server.h"

// Holds only a reference to the server, which must outlive the player. Several players with
// different device strings can share one server.
struct Player {
    GameServer& server;
    std::string device;

    TQHttpPostResult post(const std::string& url, const std::string& body) const
    {
        return *TQHttpPost(url, body, nullptr);
    }
    TQHttpPostResult judging(const std::string& verb, const std::vector<std::string>& lines) const
    {
        // The device goes first and every line is closed with a line feed: device "D" with the
        // line "S" gives "D\nS\n".
        std::string body = device + "\n";
        for (const std::string& line : lines)
            body += line + "\n";
        return post(server.judgingURL() + "/psl/" + verb + "/", body);
    }
    void createAccount(const std::string& handle, const std::string& country) const
    {
        TQRequestDict fields = {{"h", handle}, {"c", country}, {"p", ""}, {"device", device}};
        std::string body = tarvoSignedBody(fields, tqHttpSettings().tarvoShaHashSecret, {{"p", "=+/%&"}});
        // A failed ASSERT leaves only this function, so the calling test goes on.
        ASSERT_EQ(post(tqHttpSettings().tarvoRequestURL("accountsetupwithhandle"), body).body, "ok");
    }
    int upload(const std::string& snippet) const
    {
        TQRequestDict fields = {{"latitude", "1.000000"}, {"longitude", "2.000000"}, {"track", "2"},
                                {"performance", base64encode(snippet)}, {"device", device}};
        // Signed with another secret than the account setup above; the two must not be swapped.
        std::string body = tarvoSignedBody(fields, tqHttpSettings().shaHashSecret, {{"performance", "=+/"}});
        // std::stoi throws when the reply does not start with a number, so a refused upload cannot
        // pass for an id.
        return std::stoi(post(tqHttpSettings().appRequestURL("uploadperformance"), body).body);
    }
};
