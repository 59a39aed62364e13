// Where the player's input records go, whether they come from the window or
// from a script: fingers to the host (a view under the finger, or the
// scene), Escape back as the phone's back button, the play keys (T touch
// mode, P preview, F free play) while no keyboard shows, text and the
// editing keys to the keyboard model, minimising and restoring to the
// session, and a closed window ends the run.
#pragma once

#include "input_record.h"

class AppSession;
class PetalHost;
class RunLoop;

class InputRouter {
public:
    InputRouter(PetalHost& host, RunLoop& loop) : m_host(host), m_loop(loop) {}

    void apply(const InputRecord& record);
    PetalHost& host() { return m_host; }
    // The session that the play keys command; none (the views' test screen):
    // the keys go to the keyboard model only.
    AppSession* session = nullptr;

private:
    bool playKey(const std::string& key);

    PetalHost& m_host;
    RunLoop& m_loop;
};
