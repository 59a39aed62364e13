// Account jobs in the download queue and their answers on the main thread.
#include "PSLAccountManager.h"

#include "PSLDataManager.h"
#include "PSLHttpClient.h"
#include "PSLPrefs.h"
#include "TQHttpSettings.h"
#include "TQLog.h"
#include "run_loop.h"

namespace {

// The pointer belongs to the optional passed in, so use it only while that lives, as the log calls
// here do.
const char* shown(const std::optional<std::string>& handle)
{
    return handle ? handle->c_str() : "(null)";
}

} // namespace

PSLAccountManager& PSLAccountManager::defaultInstance()
{
    // Built on the first call, and bound to the shared data manager from then on.
    static PSLAccountManager instance(PSLDataManager::defaultInstance());
    return instance;
}

PSLAccountManager::PSLAccountManager(PSLDataManager& dataManager) : mDataManager(dataManager) {}

std::optional<std::string> PSLAccountManager::handle() const
{
    // Without preferences attached the answer is the same as when no handle was ever stored.
    return mAppPrefs ? mAppPrefs->tarvoUserHandle : std::nullopt;
}

void PSLAccountManager::setHandle(const std::optional<std::string>& handle)
{
    if (mAppPrefs)
        mAppPrefs->tarvoUserHandle = handle;
}

bool PSLAccountManager::hasCachedAccountCredentials() const
{
    std::optional<std::string> stored = handle();
    // A stored but empty handle counts as none, as it does in login().
    return stored && !stored->empty();
}

void PSLAccountManager::enqueue(std::function<void(Ticket)> job)
{
    // The ticket is taken when the job is queued, not when it runs. If the count is 3 here and a
    // cancel raises it to 4 while the job waits, the job still carries 3 and can tell that it is
    // out of date.
    Ticket ticket = mCancelCount.load();
    mDataManager.queue().enqueueSelector([job = std::move(job), ticket] { job(ticket); }, PSL_PRIORITY_SONG,
                                         nullptr, nullptr);
}

void PSLAccountManager::reportUnlessCancelled(Ticket ticket, std::function<void(PSLAccountManagerDelegate&)> report)
{
    // The ticket is tested again inside the posted block, because a cancel can still arrive
    // between the post and its turn on the main thread. The delegate is read there too, so the one
    // set at that moment gets the report, or nobody if it is null.
    tqPostToMain([this, ticket, report = std::move(report)] {
        if (!cancelled(ticket) && mDelegate)
            report(*mDelegate);
    });
}

void PSLAccountManager::cancelCurrentOperation()
{
    // This does not interrupt a request already under way; it only makes the tickets handed out so
    // far stale, so their results are dropped at the next check. Clearing the login mark lets a
    // new login be queued at once.
    ++mCancelCount;
    mLoggingIn = false;
}

// Login --------------------------------------------------------------------

void PSLAccountManager::loginInBackground()
{
    // While one login is pending, further calls do nothing and get no callback of their own.
    if (mLoggingIn)
        return;
    mLoggingIn = true;
    // The handle is read here, by the caller, and travels with the job as a copy, so a later
    // change of the stored one does not affect this login.
    enqueue([this, stored = handle()](Ticket ticket) { _doLoginInBackground(ticket, stored); });
}

int PSLAccountManager::login(const std::optional<std::string>& handle)
{
    // Stands for failure when no request is made: a missing or empty handle never reaches the
    // server. Only 0 means success.
    int result = 2;
    if (handle && !handle->empty())
        result = PSLHttpClient::loginWithHandle(*handle);
    if (result == 0) {
        TQLog::sharedTQLog().log("login successful for '%s'", handle->c_str());
        mLoggedIn = true;
    } else {
        TQLog::sharedTQLog().log("login failed for '%s'", shown(handle));
    }
    return result;
}

void PSLAccountManager::_doLoginInBackground(Ticket ticket, const std::optional<std::string>& handle)
{
    // A cancel has already cleared the login mark.
    if (cancelled(ticket))
        return;
    int result = login(handle);
    // The request may have taken a while. If it was cancelled meanwhile, the mark may already
    // belong to a newer login, so it must not be cleared here.
    if (cancelled(ticket))
        return;
    mLoggingIn = false;
    reportUnlessCancelled(ticket, [result](PSLAccountManagerDelegate& delegate) {
        if (result == 0)
            delegate.loginSucceeded();
        else
            delegate.loginFailed();
    });
}

// Account creation ---------------------------------------------------------

void PSLAccountManager::createAccountWithHandle(const std::string& handle, const std::string& countryCode,
                                                const std::string& password)
{
    // The strings are captured by value because the job runs after the caller's references may be
    // gone.
    enqueue([this, handle, countryCode, password](Ticket ticket) {
        _createAccountWithHandle(ticket, handle, countryCode, password);
    });
}

void PSLAccountManager::_createAccountWithHandle(Ticket ticket, const std::string& handle,
                                                 const std::string& countryCode, const std::string& password)
{
    if (cancelled(ticket))
        return;
    int result = PSLHttpClient::createAccountWithHandle(handle, countryCode, password);
    if (cancelled(ticket))
        return;
    // Failure only needs a report, with the server call's result passed on as the error. Success
    // also changes the stored handle and the statistics, so it goes through a main thread step of
    // its own.
    if (result != 0) {
        TQLog::sharedTQLog().log("create account failed for %s", handle.c_str());
        reportUnlessCancelled(ticket,
                              [result](PSLAccountManagerDelegate& delegate) { delegate.createAccountFailedWithError(result); });
        return;
    }
    TQLog::sharedTQLog().log("create account succeeded for %s", handle.c_str());
    tqPostToMain([this, ticket, handle] { _createAccountSucceeded(ticket, handle); });
}

void PSLAccountManager::_createAccountSucceeded(Ticket ticket, const std::string& handle)
{
    // Decided on the main thread, where cancels happen: a cancelled creation
    // leaves neither a handle nor a callback behind.
    if (cancelled(ticket))
        return;
    setHandle(handle);
    mLoggedIn = true;
    std::shared_ptr<UserStats> stats = mDataManager.getMainUserStats();
    // The new account starts from fresh statistics. They are reset before the synchronize call, so
    // that it does not begin with the numbers left from before.
    stats->performancesJudged = 0;
    stats->performancesBailed = 0;
    stats->alignmentValue = 50;
    stats->performances = 0;
    stats->chickenExits = 0;
    mDataManager.synchronizeMainUserStatsWithServer();
    if (mDelegate)
        mDelegate->createAccountSucceeded();
}

// Handle check and password ------------------------------------------------

void PSLAccountManager::checkHandleForDevice()
{
    // The ticket is ignored, so a cancel neither stops this check nor holds back its answer.
    enqueue([this](Ticket) { _checkHandleForDevice(); });
}

void PSLAccountManager::_checkHandleForDevice()
{
    std::optional<std::string> found = PSLHttpClient::handleForDevice();
    // Waiting for the block is what allows found to be captured by reference; with a plain post
    // this function could return first and leave the reference dangling.
    RunLoop::main().postAndWait([this, &found] {
        // Stored even when nothing was found, which replaces an earlier answer; the delegate hears
        // only of a handle that exists.
        mFoundHandle = found;
        if (found && mDelegate)
            mDelegate->deviceAttachedToHandle(*found);
    });
}

void PSLAccountManager::setAccountPassword(const std::string& password)
{
    // The stored handle goes along only for the log line; the request itself is given just the
    // password.
    enqueue([this, password, stored = handle()](Ticket ticket) { _setAccountPassword(ticket, password, stored); });
}

void PSLAccountManager::_setAccountPassword(Ticket ticket, const std::string& password,
                                            const std::optional<std::string>& handle)
{
    if (cancelled(ticket))
        return;
    int result = PSLHttpClient::setAccountPassword(password);
    if (cancelled(ticket))
        return;
    if (result != 0)
        TQLog::sharedTQLog().log("set account password failed for %s", shown(handle));
    reportUnlessCancelled(ticket, [result](PSLAccountManagerDelegate& delegate) {
        if (result == 0)
            delegate.setPasswordSucceeded();
        else
            delegate.setPasswordFailed();
    });
}
