// The one wrapper around the device's location service. The desktop has no
// location service: starting updates answers as a refused one would, so
// every request for a position gets none. Positions and errors enter through
// the two callbacks, as a location service would call them.
#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <string>

struct TQPosition {
    double latitude = 0.0;
    double longitude = 0.0;
    double horizontalAccuracy = -1.0; // metres; negative when invalid
    std::chrono::system_clock::time_point timestamp;
};

class tarvoLocationDelegate
{
public:
    virtual ~tarvoLocationDelegate() = default;
    virtual void newLocationUpdate(const TQPosition& position) = 0;
};

class tarvoLocation
{
public:
    static tarvoLocation& sharedInstance();

    void startUpdatingLocation();
    void stopUpdatingLocation();
    std::string getStatus() const;
    // The last position when it is valid, at most 3600 s old and within
    // `accuracy` metres; none otherwise or after a denial.
    std::optional<TQPosition> getLocation(int accuracy) const;

    // Location-service callbacks: a new position; an error (1 denied, 0 unknown).
    void didUpdateToLocation(const TQPosition& position);
    void didFailWithError(int code);

    void setDelegate(tarvoLocationDelegate* delegate);
    bool denied() const;
    bool started() const;

    // Tests only: a fresh state, as at process start.
    void resetForTesting();

private:
    tarvoLocation() = default;
    mutable std::mutex mLock; // positions arrive on the main thread, requests come from workers
    std::optional<TQPosition> mLastPosition;
    std::optional<std::string> mStatus;
    bool mDenied = false;
    bool mStarted = false;
    tarvoLocationDelegate* mDelegate = nullptr;
};
