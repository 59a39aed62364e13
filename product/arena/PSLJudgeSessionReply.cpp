// Filling the session record from reply lines, with the defaults for lines
// that are too short.
#include "PSLJudgeSessionReply.h"

#include "PSLArenaText.h"
#include "TQLog.h"

namespace {

// Builds a session record and a short id from the split text of two kinds of server reply. Both
// builders take the same path: a line is cut at tabs, its field count is tested, and then a fill
// helper copies the fields or a default helper logs the line and writes placeholders. The fill
// helpers index without checking, so the size test before each call keeps them in bounds. The
// start reply has its fields from index 0, while the observe reply has one extra field in front,
// hence the `first` offset.
constexpr int kFirstEmoticon = 100;
const char* const kMissing = "borken"; // what a player without data is called

// An absent or empty line still gives one empty field, so it fails the size tests below and takes
// the defaults.
std::vector<std::string> fieldsOf(const std::string& line) { return arenaSplit(line, "\t"); }

// Positions, song id and performance id are not touched here; they stay as the new record has
// them.
void defaultPerformer(JudgeSession& session)
{
    TQLog::sharedTQLog().log("Server sent bad arguments (performer)");
    session.performer.name = kMissing;
    session.performer.countryId = "US";
    session.performer.level = kMissing;
    session.song.name = kMissing;
}

void defaultJudge(JudgeInfo& judge)
{
    TQLog::sharedTQLog().log("Server sent bad arguments (judge)");
    judge.name = kMissing;
    judge.countryId = "US";
    judge.level = kMissing;
    judge.alignment = 0.5f;
}

// Fields from `first` on: handle, country, level, alignment, latitude, longitude.
void fillJudge(JudgeInfo& judge, const std::vector<std::string>& f, size_t first)
{
    judge.name = f[first];
    judge.countryId = arenaUpperCase(f[first + 1]);
    judge.level = f[first + 2];
    // A field that is not a number gives 0 here, not the 0.5 that a line with too few fields gets.
    judge.alignment = arenaFloatValue(f[first + 3]);
    judge.posLat = arenaFloatValue(f[first + 4]);
    judge.posLong = arenaFloatValue(f[first + 5]);
}

// Fields from `first` on: handle, country, level, latitude, longitude,
// performance id, song id, song name.
void fillPerformer(JudgeSession& session, const std::vector<std::string>& f, size_t first)
{
    // Reads up to index first + 7: eight fields are enough when first is 0, nine when it is 1.
    session.performer.name = f[first];
    session.performer.countryId = arenaUpperCase(f[first + 1]);
    session.performer.level = f[first + 2];
    session.performer.posLat = arenaFloatValue(f[first + 3]);
    session.performer.posLong = arenaFloatValue(f[first + 4]);
    session.song.performanceId = arenaIntValue(f[first + 5]);
    session.song.songId = arenaIntValue(f[first + 6]);
    session.song.name = f[first + 7];
}

void startJudges(JudgeSession& session)
{
    for (JudgeInfo& judge : session.judges) {
        judge.iconId = kFirstEmoticon;
        judge.comment.clear();
    }
}

} // namespace

PSLJudgeSessionReply judgeSessionFromInit(const std::vector<std::string>& lines, bool performerSession,
                                          const std::string& sessionId)
{
    PSLJudgeSessionReply reply;
    reply.session = std::make_shared<JudgeSession>();
    JudgeSession& session = *reply.session;
    std::vector<std::string> performer = fieldsOf(arenaField(lines, 0));
    if (performer.size() >= 8) {
        fillPerformer(session, performer, 0);
        // The ninth field is optional: with exactly eight, arenaField gives the empty text and the
        // performer is still filled.
        reply.shortSessionId = arenaField(performer, 8);
    } else {
        defaultPerformer(session);
    }
    for (int k = 0; k < JudgeSession::kJudges; ++k) {
        std::vector<std::string> judge = fieldsOf(arenaField(lines, 1 + k));
        if (judge.size() >= 6)
            fillJudge(session.judges[k], judge, 0);
        else
            defaultJudge(session.judges[k]);
    }
    // Runs after both branches, so filled and defaulted judges alike start with the same icon and
    // no comment.
    startJudges(session);
    session.localIsJudge = !performerSession;
    session.liveSession = true;
    session.nrJudges = JudgeSession::kJudges;
    session.sessionId = sessionId;
    return reply;
}

PSLJudgeSessionReply judgeSessionFromObserve(const std::vector<std::string>& paragraphs,
                                             const std::string& sessionId)
{
    PSLJudgeSessionReply reply;
    reply.session = std::make_shared<JudgeSession>();
    JudgeSession& session = *reply.session;
    std::vector<std::string> lines = arenaSplit(arenaField(paragraphs, 0), "\n");
    // The performer line: short id, the performer's eight fields, the date
    // (which may be missing).
    std::vector<std::string> performer = fieldsOf(arenaField(lines, 0));
    if (performer.size() >= 9) {
        reply.shortSessionId = performer[0];
        fillPerformer(session, performer, 1);
        session.performer.dateStr = arenaField(performer, 9);
    } else {
        defaultPerformer(session);
    }
    // Judge lines: an unused first field, the judge's six, final score and comment.
    for (int k = 0; k < JudgeSession::kJudges; ++k) {
        std::vector<std::string> judge = fieldsOf(arenaField(lines, 1 + k));
        JudgeInfo& slot = session.judges[k];
        // fillJudge needs only indices 1 to 6, but the comment at index 8 is read too, so nine
        // fields are required.
        if (judge.size() >= 9) {
            fillJudge(slot, judge, 1);
            slot.finalScore = arenaIntValue(judge[7]);
            slot.finalComment = judge[8];
        } else {
            defaultJudge(slot);
        }
        // Stored whether or not the judge's own line was long enough; a missing paragraph gives
        // empty events.
        session.judgeEvents[k] = arenaField(paragraphs, 1 + k);
    }
    session.hasJudgeEvents = true;
    // Clears the running comment only; the final score and final comment read above remain.
    startJudges(session);
    session.localIsJudge = false;
    session.liveSession = false;
    session.nrJudges = JudgeSession::kJudges;
    session.sessionId = sessionId;
    return reply;
}
