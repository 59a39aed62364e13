// The base of the judge and performer detail screens: the user shown,
// whether that is the player, and the delegate that choices go to.
#pragma once

#include "JudgingSessionMetaData.h"
#include "PerformanceMetaData.h"
#include "UserStats.h"
#include "UIViewController.h"

#include <memory>

class PSLUserDetailController;
class UINavigationController;

class PSLUserDetailControllerDelegate {
public:
    virtual ~PSLUserDetailControllerDelegate() = default;
    virtual void userDetailControllerDidSelectPerformance(PSLUserDetailController*,
                                                          const std::shared_ptr<PerformanceMetaData>&) = 0;
    virtual void userDetailControllerDidSelectJudgingSession(PSLUserDetailController*,
                                                             const std::shared_ptr<JudgingSessionMetaData>&) = 0;
    virtual UINavigationController* navigationControllerForUserDetailController(PSLUserDetailController*) = 0;
    virtual void homeFromUserDetailController(PSLUserDetailController*) = 0;
};

class PSLUserDetailController : public UIViewController {
public:
    const char* className() const override { return "PSLUserDetailController"; }

    // The home button.
    void home()
    {
        if (userDetailDelegate)
            userDetailDelegate->homeFromUserDetailController(this);
    }

    const std::shared_ptr<UserStats>& user() const { return m_user; }
    void setUser(std::shared_ptr<UserStats> user) { m_user = std::move(user); }
    bool isLocalUser = false;
    PSLUserDetailControllerDelegate* userDetailDelegate = nullptr; // not owned

private:
    std::shared_ptr<UserStats> m_user;
};
