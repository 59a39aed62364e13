// The user's account on the maker-wide account service: the handle bound to
// this device (kept in the preferences), login, account creation, the
// handle the server knows for this device, and the password. The requests
// run as jobs in the data manager's download queue at the songs' priority,
// with no owner, so they are never aborted and run ahead of waiting lists;
// answers reach the delegate on the main thread.
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>

class PSLDataManager;
class PSLPrefs;

class PSLAccountManagerDelegate
{
public:
    virtual ~PSLAccountManagerDelegate() = default;
    virtual void loginSucceeded() {}
    virtual void loginFailed() {}
    virtual void createAccountSucceeded() {}
    // The create request's result, 1 to 4 (PSLHttpClient).
    virtual void createAccountFailedWithError(int /*error*/) {}
    virtual void deviceAttachedToHandle(const std::string& /*handle*/) {}
    virtual void setPasswordSucceeded() {}
    virtual void setPasswordFailed() {}
};

class PSLAccountManager
{
public:
    // The application's account manager, on the default data manager.
    static PSLAccountManager& defaultInstance();

    explicit PSLAccountManager(PSLDataManager& dataManager);
    PSLAccountManager(const PSLAccountManager&) = delete;
    PSLAccountManager& operator=(const PSLAccountManager&) = delete;

    // Main thread, as is every operation below unless it says otherwise.
    PSLAccountManagerDelegate* delegate() const { return mDelegate; }
    void setDelegate(PSLAccountManagerDelegate* delegate) { mDelegate = delegate; }
    // The preferences that keep the handle (tarvoUserHandle).
    void setAppPrefs(PSLPrefs* prefs) { mAppPrefs = prefs; }

    std::optional<std::string> handle() const;
    void setHandle(const std::optional<std::string>& handle);
    bool hasCachedAccountCredentials() const;

    bool loggingIn() const { return mLoggingIn.load(); }
    bool loggedIn() const { return mLoggedIn.load(); }
    const std::optional<std::string>& foundHandle() const { return mFoundHandle; }

    // Queues a login unless one is queued or running.
    void loginInBackground();
    // The login itself, on any thread: 2 without a handle (no request), 0 on
    // success, 3 on failure.
    int login(const std::optional<std::string>& handle);
    // The login with the stored handle.
    int login() { return login(handle()); }
    void createAccountWithHandle(const std::string& handle, const std::string& countryCode,
                                 const std::string& password);
    void checkHandleForDevice();
    void setAccountPassword(const std::string& password);
    // The current operation's answer is dropped: nothing is stored or reported.
    void cancelCurrentOperation();

private:
    // An operation remembers the cancel count when it is queued; a cancel
    // after that drops it, and operations queued later are not affected.
    using Ticket = unsigned;
    bool cancelled(Ticket ticket) const { return mCancelCount.load() != ticket; }
    void enqueue(std::function<void(Ticket)> job);
    void _doLoginInBackground(Ticket ticket, const std::optional<std::string>& handle);
    void _createAccountWithHandle(Ticket ticket, const std::string& handle, const std::string& countryCode,
                                  const std::string& password);
    void _createAccountSucceeded(Ticket ticket, const std::string& handle);
    void _checkHandleForDevice();
    void _setAccountPassword(Ticket ticket, const std::string& password, const std::optional<std::string>& handle);
    // Runs `report` on the main thread unless the operation was cancelled by then.
    void reportUnlessCancelled(Ticket ticket, std::function<void(PSLAccountManagerDelegate&)> report);

    PSLDataManager& mDataManager;
    PSLAccountManagerDelegate* mDelegate = nullptr;
    PSLPrefs* mAppPrefs = nullptr;
    // Written on the main thread, read on the queue's.
    std::atomic<bool> mLoggingIn{false};
    std::atomic<bool> mLoggedIn{false};
    std::atomic<Ticket> mCancelCount{0};
    std::optional<std::string> mFoundHandle;
};
