// Session records from the server's replies: the four lines of a session
// initialisation and the paragraphs of an observed session. Short or
// malformed lines never fail: a line that lacks fields is logged and its
// part of the record takes the defaults.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "JudgeSession.h"

struct PSLJudgeSessionReply {
    std::shared_ptr<JudgeSession> session;
    std::string shortSessionId;
};

// From the performer line and three judge lines of a session_init reply
// (at least four lines). A live session: the local user judges (slot 0 is
// theirs) unless they perform.
PSLJudgeSessionReply judgeSessionFromInit(const std::vector<std::string>& lines, bool performerSession,
                                          const std::string& sessionId);

// From an observe reply split into paragraphs (at least four): the session
// paragraph, then one paragraph of recorded events per judge.
PSLJudgeSessionReply judgeSessionFromObserve(const std::vector<std::string>& paragraphs,
                                             const std::string& sessionId);
