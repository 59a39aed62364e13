// The main controller with every screen, on a manual clock, over stand-ins
// that write down what the flows ask of the engine, the mode controller,
// the uploader, the data manager's downloads and the usage statistics; the
// preferences, main user statistics and tokens are the real ones, in a
// fresh documents folder.
#pragma once

#include "LocalUIController.h"
#include "PSLAchievementMgr.h"
#include "PSLAppDelegate.h"
#include "PSLArenaListSource.h"
#include "PSLController.h"
#include "PSLDataManager.h"
#include "PSLPrefs.h"
#include "TQBackgroundQueue.h"
#include "UIAlertView.h"
#include "TQCredentialStore.h"
#include "test_dir.h"
#include "ui_cells_fixture.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

// Counts like the usage statistics: a key's usage includes the use just recorded.
struct FlowOutlets : LocalUIOutlets {
    // One list takes the entries of all the recorders, in call order, so a test can see what was
    // asked, of whom and with which value. Tests clear it when they need to look at one step
    // alone.
    std::vector<std::string> calls;
    std::map<std::string, std::int32_t> usage;
    bool reachable = true;
    int hardware = 0;
    // The answer of both load methods. The call is written down before the answer is given, so a
    // refused load still leaves its entry.
    bool loads = true;
    std::uint32_t price = 2;

    void trackFeature(const std::string& key) override { ++usage[key]; }
    void startCountingTime(const std::string& name) override { calls.push_back("start " + name); }
    void stopCountingTime(const std::string& name) override { calls.push_back("stop " + name); }
    bool isTarvoReachable() const override { return reachable; }
    int hardwareId() const override { return hardware; }
    std::int32_t getUsage(const std::string& key) const override
    {
        // Looks the key up without adding it, which a const method needs; a key that was never
        // tracked reads 0, while the first trackFeature brings it to 1.
        auto found = usage.find(key);
        return found == usage.end() ? 0 : found->second;
    }
    void appendUint32ValueToList(std::uint32_t value, const std::string& list) override
    {
        calls.push_back(list + " " + std::to_string(value));
    }
    std::uint32_t tokensToPerform() const override { return price; }
    void downloadSong(std::uint32_t songId, PSLDataManagerDelegate*, bool saveToFile) override
    {
        // The delegate is ignored, so no answer comes by itself: a test plays the data manager and
        // calls the controller's completion or failure method when it wants one.
        calls.push_back("download " + std::to_string(songId) + (saveToFile ? " file" : " text"));
    }
    bool loadSong(const std::string& path) override
    {
        calls.push_back("load file " + std::filesystem::path(path).filename().string());
        return loads;
    }
    bool loadSongFromSongData(const std::string& text) override
    {
        calls.push_back("load text " + text);
        return loads;
    }
    void bridgePreviewCurrentSong() override { calls.push_back("engine preview"); }
    void bridgePracticeCurrentSong() override { calls.push_back("engine practice"); }
    void bridgePerformCurrentSong() override { calls.push_back("engine perform"); }
    void enterFreeform() override { calls.push_back("engine freeform"); }
    void previewCurrentSong() override { calls.push_back("mode preview"); }
    void practiceCurrentSong() override { calls.push_back("mode practice"); }
    void enterInstrument() override { calls.push_back("mode instrument"); }
    void terminateArenaSession() override { calls.push_back("end arena session"); }
    void softPauseRuru() override { calls.push_back("soft pause"); }
    void setCurrentSongId(std::uint32_t id) override { calls.push_back("snippet song " + std::to_string(id)); }
    // As with downloads, the answer is left to the test, which calls uploadSucceeded or
    // uploadFailed on the controller.
    void uploadPerformance(TarvoVCRUploaderDelegate*) override { calls.push_back("upload"); }
    void cancelUpload() override { calls.push_back("cancel upload"); }
    void clearData() override { calls.push_back("clear upload"); }

    bool called(const std::string& call) const
    {
        // Matches a whole entry anywhere in the list, so neither order nor number of calls is
        // checked; "load file" would not match "load file song910002.txt".
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }
};

struct FlowAppDelegate : PSLAppDelegate {
    std::vector<std::pair<std::string, std::string>> alerts;
    int networkRequired = 0;
    int popupsKilled = 0;
    void drawView() override {}
    void startAnimation() override {}
    void stopAnimation() override {}
    void showAlert(std::shared_ptr<UIAlertView> alert) override
    {
        alerts.emplace_back(alert->title(), alert->message());
    }
    void alertNetworkRequired() override { ++networkRequired; }
    void killPopups() override { ++popupsKilled; }
};

// A fresh documents folder, with the credential store in a file there.
struct FlowDocuments {
    // The folder is declared before the credentials and is therefore ready when the body builds a
    // path from it.
    FlowDocuments() : folder(fresh_test_dir("documents"))
    {
        // The last argument overwrites a value that an earlier test in the same process left
        // behind.
        setenv("PETAL_HOME", folder.c_str(), 1);
        credentials = makeFileCredentialStore(folder + "/credentials.plist");
        TQCredentialStore::setShared(credentials.get());
    }
    // Runs before the members are destroyed, so the shared pointer is taken back while the store
    // it points to still exists.
    ~FlowDocuments() { TQCredentialStore::setShared(nullptr); }
    std::string folder;
    std::unique_ptr<TQCredentialStore> credentials;
};

struct NoAchievementSync : PSLAchievementSync {
    void synchAchievements(const std::string&) override {}
};

class PlayFlowsTest : public UICellsTest {
protected:
    // The old song is stored and selected before every test starts; the new one has no file until
    // a test asks song() to write it.
    static constexpr std::uint32_t kOldSong = 910001;
    static constexpr std::uint32_t kNewSong = 910002;

    PlayFlowsTest()
    {
        accounts.setAppPrefs(&prefs);
        data.setAppPrefs(&prefs);
        achievements.setAchievementSync(&noSync);
        // Set before awakeFromNib, so the controller wakes with a stored song already in the
        // preferences.
        prefs.selectedSong = song(kOldSong, "Old Tune", true);
        window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
        window->backgroundColor = UIColor::blackColor();
        window->makeKeyAndVisible();
        app.glView = std::make_shared<UIView>(CGRectMake(0, 0, 320, 480));
        app.glView->backgroundColor = UIColor::blackColor();
        window->addSubview(app.glView);
        ui.awakeFromNib();
        // Hands over a copy, so the controller's record and the one in the preferences are
        // separate objects.
        ui.setSelectedSong(std::make_shared<SongMetaData>(prefs.selectedSong));
        // Drops what waking and selecting wrote down. The usage counts are not cleared here.
        outlets.calls.clear();
        runFor(1);
    }
    ~PlayFlowsTest() override
    {
        RunLoop::main().runPending();
        app.glView.reset();
    }

    // A song record; in the library when its file is written.
    SongMetaData song(std::uint32_t id, const std::string& name, bool inLibrary, bool published = true)
    {
        SongMetaData record;
        record.objID = id;
        record.name = name;
        record.creatorHandle = "petal";
        record.published = published ? 1 : 0;
        if (inLibrary) {
            // An output stream does not create missing folders; without this the file would
            // silently not be written and the song would not count as stored.
            std::filesystem::create_directories(std::filesystem::path(record.getFullDocumentPath()).parent_path());
            std::ofstream(record.getFullDocumentPath()) << "song " << id << "\n";
        }
        return record;
    }
    std::shared_ptr<SongMetaData> songPtr(std::uint32_t id, const std::string& name, bool inLibrary,
                                          bool published = true)
    {
        return std::make_shared<SongMetaData>(song(id, name, inLibrary, published));
    }
    // A reference to the live record, so a write through it changes what the flows read next.
    UserStats& stats() { return *data.getMainUserStats(); }
    void setTokens(std::uint32_t tokens) { stats().tokens = tokens; }
    UIViewController* top() const { return ui.nav->topViewController(); }
    // Bottom screen first, as plain pointers, so tests compare identity and not content.
    std::vector<UIViewController*> stack() const
    {
        std::vector<UIViewController*> screens;
        for (const auto& screen : ui.nav->viewControllers())
            screens.push_back(screen.get());
        return screens;
    }
    void showStack(std::initializer_list<std::shared_ptr<UIViewController>> screens)
    {
        ui.nav->setViewControllers(std::vector<std::shared_ptr<UIViewController>>(screens), false);
        // This half second passes on the same clock as the flows' own delays, so a step still
        // waiting from earlier moves closer or runs here.
        runFor(0.5);
    }
    std::vector<std::string> alertTitles() const
    {
        std::vector<std::string> titles;
        for (const auto& alert : app.alerts)
            titles.push_back(alert.first);
        return titles;
    }

    // The order of the members matters: the folder and environment are set up first, the data
    // manager takes the queue, its users take the data manager, and the controller takes them all.
    // Destruction runs backwards, so the controller goes before everything it refers to.
    FlowDocuments documents;
    PSLPrefs prefs;
    PSLController modeController;
    FlowAppDelegate app;
    FlowOutlets outlets;
    NoAchievementSync noSync;
    TQBackgroundQueue queue;
    PSLDataManager data{queue};
    PSLAccountManager accounts{data};
    PSLAchievementMgr achievements{data};
    PSLDataManagerListSource lists{data};
    std::shared_ptr<UIWindow> window;
    LocalUIController ui{LocalUIContext{modeController, app, outlets, prefs, data, accounts, achievements, lists}};
};
