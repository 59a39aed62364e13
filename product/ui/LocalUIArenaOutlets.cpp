// The main controller's calls on the process's objects for the Arena
// sessions and the account flows.
#include "LocalUIOutlets.h"

#include "PSLController.h"
#include "PSLRuruBridge.h"
#include "PSLServerPrefs.h"
#include "TQHttpPost.h"
#include "TarvoVCRUploader.h"

std::uint32_t LocalUIOutlets::tokensToPerform() const
{
    // Made with default settings on the first call and reused by later ones.
    static const PSLServerPrefs defaults;
    return defaults.tokensToPerform();
}

bool LocalUIAppOutlets::isTarvoReachable() const
{
    // The leading :: picks the global function; without it the name would find this method, which
    // would call itself.
    return ::isTarvoReachable() != 0;
}

void LocalUIAppOutlets::enterFreeform()
{
    // Without a bridge the request is silently dropped.
    if (PSLRuruBridge* bridge = PSLRuruBridge::instance())
        bridge->enterFreeform();
}

void LocalUIAppOutlets::terminateArenaSession()
{
    m_mode.terminateArenaSession();
}

int LocalUIAppOutlets::globeSessionState() const
{
    return m_mode.globe.sessionState();
}

void LocalUIAppOutlets::pressGlobeCancel() { m_mode.globe.simulateHitCancel(); }

void LocalUIAppOutlets::uploadPerformance(TarvoVCRUploaderDelegate* delegate)
{
    // Returns once the upload is queued; with nothing prepared and no cancel, the delegate hears
    // uploadFailed.
    TarvoVCRUploader::defaultInstance().doUpload(delegate);
}
