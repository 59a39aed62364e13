// Position checks of the location wrapper, and its desktop behaviour: no
// service, so updates are refused at once.
#include "tarvoLocation.h"

#include <ctime>

#include "TQLog.h"

namespace {

// Error codes of a location service.
constexpr int kLocationUnknown = 0;
constexpr int kLocationDenied = 1;

} // namespace

// Initialising a function static is thread-safe, so first calls from several threads still create
// one object. Leaving it undestroyed keeps it usable during the teardown of other statics.
tarvoLocation& tarvoLocation::sharedInstance()
{
    static tarvoLocation* instance = new tarvoLocation; // never destroyed during the run
    return *instance;
}

// The lock is released before didFailWithError, which takes the same non-recursive mutex and would
// otherwise deadlock. That call records the denial and clears mStarted, so later starts return at
// the first check.
void tarvoLocation::startUpdatingLocation()
{
    {
        std::lock_guard<std::mutex> lock(mLock);
        if (mDenied || mStarted)
            return;
        mStarted = true;
    }
    // No location service on this desktop: it answers as a refused one.
    didFailWithError(kLocationDenied);
}

// A recorded denial, the status and the last position all stay as they are.
void tarvoLocation::stopUpdatingLocation()
{
    std::lock_guard<std::mutex> lock(mLock);
    mStarted = false;
}

// Empty until a position or a recognised error has been reported.
std::string tarvoLocation::getStatus() const
{
    std::lock_guard<std::mutex> lock(mLock);
    return mStatus.value_or("");
}

// Checks run in turn for denial, validity, age and accuracy, and the first failure decides. A
// denial or the lack of a position returns before anything is logged.
std::optional<TQPosition> tarvoLocation::getLocation(int accuracy) const
{
    std::lock_guard<std::mutex> lock(mLock);
    if (mDenied || !mLastPosition)
        return std::nullopt;
    TQLog& log = TQLog::sharedTQLog();
    log.log("tarvo Location requested with accuracy: %d", accuracy);
    const TQPosition& position = *mLastPosition;
    if (position.horizontalAccuracy < 0) {
        log.log("core location did not return valid data");
        return std::nullopt;
    }
    // A position aged exactly 3600 seconds is already refused; one of 3599 seconds passes.
    if (position.timestamp + std::chrono::seconds(3600) <= std::chrono::system_clock::now()) {
        std::time_t when = std::chrono::system_clock::to_time_t(position.timestamp);
        char text[64];
        // gmtime gives UTC, which is what the literal +0000 states.
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S +0000", std::gmtime(&when));
        log.log("core location returned data too stale: %s", text);
        return std::nullopt;
    }
    // The limit itself passes: for an accuracy of 100, 100.0 is accepted and 100.5 refused.
    if (position.horizontalAccuracy > accuracy) {
        log.log("core location returned data outside of accuracy requirement: %f", position.horizontalAccuracy);
        return std::nullopt;
    }
    log.log("core location returned valid data");
    return position;
}

// The delegate pointer is copied under the lock and called after its release, so the delegate may
// call getLocation without deadlocking. A position with negative accuracy is stored and sets the
// status to "OK", but the delegate is not told.
void tarvoLocation::didUpdateToLocation(const TQPosition& position)
{
    tarvoLocationDelegate* delegate;
    {
        std::lock_guard<std::mutex> lock(mLock);
        mLastPosition = position;
        mStatus = "OK";
        delegate = mDelegate;
    }
    if (delegate && position.horizontalAccuracy >= 0)
        delegate->newLocationUpdate(position);
}

// A denial lasts until resetForTesting. An unknown location changes just the status, so updates
// stay started and the last position remains available. Other codes are ignored.
void tarvoLocation::didFailWithError(int code)
{
    std::lock_guard<std::mutex> lock(mLock);
    if (code == kLocationDenied) {
        mStatus = "kCLErrorDenied";
        mDenied = true;
        mStarted = false;
        TQLog::sharedTQLog().log("core location returned kCLErrorDenied");
    } else if (code == kLocationUnknown) {
        mStatus = "kCLErrorLocationUnknown";
        TQLog::sharedTQLog().log("core location returned kCLErrorLocationUnknown");
    }
}

// The delegate is not owned and must outlive its registration; null ends the notifications.
void tarvoLocation::setDelegate(tarvoLocationDelegate* delegate)
{
    std::lock_guard<std::mutex> lock(mLock);
    mDelegate = delegate;
}

bool tarvoLocation::denied() const
{
    std::lock_guard<std::mutex> lock(mLock);
    return mDenied;
}

bool tarvoLocation::started() const
{
    std::lock_guard<std::mutex> lock(mLock);
    return mStarted;
}

void tarvoLocation::resetForTesting()
{
    std::lock_guard<std::mutex> lock(mLock);
    mLastPosition.reset();
    mStatus.reset();
    mDenied = false;
    mStarted = false;
    mDelegate = nullptr;
}
