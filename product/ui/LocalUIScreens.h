// Every screen the main controller pushes, written once: its name (the field
// of LocalUIScreens, and the name scripts and the window's keys use), the
// screen it is reached from ("" for the start screen) and its class. A new
// screen is one line here, then built by one of the controller's build
// steps (awakeFromNib); it is reachable by name and by its way from the
// start screen with nothing else to add. Each screen exists from launch to
// exit.
#pragma once

#include "PSLCountryPicker.h"
#include "PSLMyStatsController.h"
#include "PSLNotificationsViewController.h"
#include "PSLPerformanceBrowserController.h"
#include "PSLSettingsController.h"
#include "PSLSongBrowserController.h"
#include "PSLWorldRankingsController.h"
#include "UIViewController.h"

#include <memory>

// SCREEN(name, reached from, class), in the order scripts visit them.
#define LOCAL_UI_SCREENS(SCREEN)                                            \
    SCREEN(home, "", UIViewController)                                      \
    SCREEN(playSong, "home", UIViewController)                              \
    SCREEN(songBrowser, "playSong", PSLSongBrowserController)               \
    SCREEN(downloader, "playSong", UIViewController)                        \
    SCREEN(windOrTouch, "playSong", UIViewController)                       \
    SCREEN(instrument, "home", UIViewController)                            \
    SCREEN(arena, "home", UIViewController)                                 \
    SCREEN(perform, "arena", UIViewController)                              \
    SCREEN(performSubmit, "perform", UIViewController)                      \
    SCREEN(performSubmitProgress, "performSubmit", UIViewController)        \
    SCREEN(arenaInteraction, "arena", UIViewController)                     \
    SCREEN(observeInteraction, "arena", UIViewController)                   \
    SCREEN(performerObserveInteraction, "perform", UIViewController)        \
    SCREEN(performanceBrowser, "arena", PSLPerformanceBrowserController)    \
    SCREEN(worldRankings, "arena", PSLWorldRankingsController)              \
    SCREEN(myPerformances, "arena", PSLMyStatsController)                   \
    SCREEN(notifications, "arena", PSLNotificationsViewController)          \
    SCREEN(registerScreen, "arena", UIViewController)                       \
    SCREEN(countryPicker, "registerScreen", PSLCountryPicker)               \
    SCREEN(registerProgress, "registerScreen", UIViewController)            \
    SCREEN(signingInScreen, "arena", UIViewController)                      \
    SCREEN(loggedInAccountSettings, "arena", UIViewController)              \
    SCREEN(createPassword, "loggedInAccountSettings", UIViewController)     \
    SCREEN(alertSettingsNoAccount, "arena", UIViewController)               \
    SCREEN(alertSettings, "arena", UIViewController)                        \
    SCREEN(settings, "home", PSLSettingsController)                         \
    SCREEN(help, "home", UIViewController)                                  \
    SCREEN(helpHowToPlay, "help", UIViewController)                         \
    SCREEN(helpPlayASong, "help", UIViewController)                         \
    SCREEN(helpJudging, "help", UIViewController)                           \
    SCREEN(helpPerforming, "help", UIViewController)                        \
    SCREEN(helpObserving, "help", UIViewController)                         \
    SCREEN(helpEmoticon, "help", UIViewController)                          \
    SCREEN(helpComposing, "help", UIViewController)                         \
    SCREEN(helpAbout, "help", UIViewController)                             \
    SCREEN(moreTarvo, "help", UIViewController)

struct LocalUIScreens {
#define LOCAL_UI_SCREEN_FIELD(name, parent, Class) std::shared_ptr<Class> name;
    LOCAL_UI_SCREENS(LOCAL_UI_SCREEN_FIELD)
#undef LOCAL_UI_SCREEN_FIELD
};
