// The audio layer's answers to session events: route changes,
// interruptions and lost devices.
#include "tqall_fixture.h"

using namespace audio_test;
using platform::AudioEvent;

namespace {

// A device whose failures and events the test decides.
class ScriptedDevice : public platform::AudioDevice {
public:
    // Stops event delivery while this class's mutex and route are still alive; they are destroyed
    // before the base destructor runs, so a late event could otherwise reach a dead object through
    // route().
    ~ScriptedDevice() override { stop_notifier(); }
    const char* backend_name() const override { return "scripted"; }
    bool start(const platform::AudioDeviceConfig&, platform::AudioRenderFn, void*, std::string& error) override
    {
        // A refused start returns before the counter and the running flag are touched, so starts
        // counts successful openings alone and running_ keeps its former value.
        if (fail_start.load()) {
            error = "no device present";
            return false;
        }
        starts.fetch_add(1);
        running_ = true;
        return true;
    }
    void stop() override { running_ = false; }
    bool running() const override { return running_.load(); }
    std::string route() const override
    {
        // The test may rename the route while the layer reads it on another thread; the string is
        // copied out under the lock.
        std::lock_guard<std::mutex> lock(mutex_);
        return route_;
    }
    double hardware_rate() const override { return 16000; }
    std::string describe() const override { return "scripted device"; }

    void set_route(const std::string& route)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        route_ = route;
    }
    // Opens the base class's event posting to the tests. Set the route or fail_start first, then
    // emit, so that whoever handles the event finds the new state.
    void emit(AudioEvent event) { post_event(event); }

    std::atomic<bool> fail_start{false};
    std::atomic<int> starts{0};

private:
    std::atomic<bool> running_{false};
    mutable std::mutex mutex_;
    std::string route_ = "Speaker";
};

// Stands in where start() needs a callback that is not null; ScriptedDevice ignores the render
// function it is given, so this is not called through it.
void noop(float*, unsigned long, void*) {}

// Blocks of 64 frames last 4 ms at 16000 Hz, so at realtime pace the calls come in small, steady
// steps while a test posts its events.
platform::FileAudioSettings realtimeSilence()
{
    platform::FileAudioSettings s;
    s.pace = platform::AudioPace::realtime;
    s.block_frames = 64;
    return s;
}

TEST_F(TQALLTest, ARouteChangeRestartsTheDeviceWithTheNewRoutesGains)
{
    platform::FileAudioDevice* device = useFileDevice(realtimeSilence());
    ASSERT_TRUE(TQALL::init(16000, 256, 1));
    Slices slices;
    ASSERT_TRUE(TQALL::start(&Slices::callback, &slices));
    EXPECT_EQ(TQALL::routeName(), "File");
    // "File" holds none of the words in the gain table, so the output gain stays at 1.0; "Headset"
    // on model 2 raises it to 4.0 below.
    EXPECT_EQ(TQALL::m_outputGain, 1.0);

    device->change_route("Headset");
    ASSERT_TRUE(wait_until([] { return TQALL::routeName() == "Headset"; }));
    EXPECT_EQ(TQALL::m_outputGain, 4.0);
    EXPECT_TRUE(LogCapture::contains("new route is 'Headset'\n"));
    // Counting starts after the new route is seen, and three more slices are required, so calls
    // made before the change cannot satisfy the wait.
    const size_t calls = slices.count.load();
    ASSERT_TRUE(wait_until([&] { return slices.count.load() > calls + 2; })) << "running again";
    EXPECT_TRUE(device->running());
}

TEST_F(TQALLTest, ARouteChangeWhileStoppedLeavesTheDeviceStopped)
{
    platform::FileAudioDevice* device = useFileDevice(realtimeSilence());
    ASSERT_TRUE(TQALL::init(16000, 256, 1));
    Slices slices;
    ASSERT_TRUE(TQALL::start(&Slices::callback, &slices));
    TQALL::stop();
    const size_t calls = slices.count.load();
    // The name and the gain follow the route even while stopped (6.0 for "Receiver" on model 2),
    // ready for the next start; just the restart is left out.
    device->change_route("Receiver");
    ASSERT_TRUE(wait_until([] { return TQALL::routeName() == "Receiver"; }));
    EXPECT_EQ(TQALL::m_outputGain, 6.0);
    EXPECT_TRUE(staysAt(slices, calls));
    EXPECT_FALSE(device->running());
}

TEST_F(TQALLTest, AnInterruptionStopsTheDeviceUntilItEnds)
{
    platform::FileAudioDevice* device = useFileDevice(realtimeSilence());
    ASSERT_TRUE(TQALL::init(16000, 256, 1));
    Slices slices;
    ASSERT_TRUE(TQALL::start(&Slices::callback, &slices));
    // Without a first call before the interruption, the unchanged count further down could also
    // mean that the device had not yet begun to render.
    ASSERT_TRUE(wait_until([&] { return slices.count.load() > 0; }));

    device->interrupt(true);
    ASSERT_TRUE(wait_until([] { return TQALL::m_isInterrupted.load(); }));
    EXPECT_TRUE(LogCapture::contains("Session interrupted --- Begin Interruption ---\n"));
    EXPECT_TRUE(TQALL::m_isRunning) << "an interruption leaves the running flag";
    const size_t calls = slices.count.load();
    EXPECT_TRUE(staysAt(slices, calls));

    device->interrupt(false);
    ASSERT_TRUE(wait_until([] { return !TQALL::m_isInterrupted.load(); }));
    EXPECT_TRUE(LogCapture::contains("Session interrupted --- End Interruption ---\n"));
    ASSERT_TRUE(wait_until([&] { return slices.count.load() > calls + 2; }));
}

// The end of an interruption does not bring back a layer that was stopped
// meanwhile: no callback may follow a stop until the layer is resumed.
TEST_F(TQALLTest, AnInterruptionEndingAfterStopKeepsTheLayerStopped)
{
    platform::FileAudioDevice* device = useFileDevice(realtimeSilence());
    ASSERT_TRUE(TQALL::init(16000, 256, 1));
    Slices slices;
    ASSERT_TRUE(TQALL::start(&Slices::callback, &slices));
    device->interrupt(true);
    ASSERT_TRUE(wait_until([] { return TQALL::m_isInterrupted.load(); }));
    TQALL::stop();
    // A refused resume is not remembered either: when the interruption ends below, the count stays
    // where it was until resume() is called again.
    EXPECT_FALSE(TQALL::resume());
    EXPECT_TRUE(LogCapture::contains("resume called when interrupted\n"));
    const size_t calls = slices.count.load();
    device->interrupt(false);
    // The logged line shows that the end has been handled; checking the count before that would
    // prove nothing.
    ASSERT_TRUE(wait_until([] { return LogCapture::contains("End Interruption"); }));
    EXPECT_TRUE(staysAt(slices, calls));
    EXPECT_FALSE(device->running());
    ASSERT_TRUE(TQALL::resume());
    ASSERT_TRUE(wait_until([&] { return slices.count.load() > calls; }));
}

// A lost device is reopened on the current route; when none can be opened
// the layer counts as interrupted until a device appears.
TEST_F(TQALLTest, ALostDeviceIsReopenedOrWaitsForTheNextOne)
{
    auto owned = std::make_unique<ScriptedDevice>();
    // Ownership moves to the layer with useDevice(), so the plain pointer is taken first; the test
    // steers the device through it for as long as the layer holds it.
    ScriptedDevice* device = owned.get();
    ASSERT_TRUE(TQALL::useDevice(std::move(owned)));
    ASSERT_TRUE(TQALL::init(16000, 256, 1));
    ASSERT_TRUE(TQALL::start(&noop, nullptr));
    EXPECT_EQ(device->starts.load(), 1);

    // The route is renamed before the loss is posted, so the reopening itself has to pick up the
    // new name; no separate route event is sent.
    device->set_route("USB Headphones");
    device->emit(AudioEvent::device_lost);
    ASSERT_TRUE(wait_until([&] { return device->starts.load() == 2; }));
    EXPECT_EQ(TQALL::routeName(), "USB Headphones");
    EXPECT_FALSE(TQALL::m_isInterrupted);

    device->fail_start = true;
    device->emit(AudioEvent::device_lost);
    ASSERT_TRUE(wait_until([] { return TQALL::m_isInterrupted.load(); }));
    // A failing start() leaves running_ alone and stop() is what clears it, so false here means
    // the layer stopped the lost device as well as failing to reopen it.
    EXPECT_FALSE(device->running());
    EXPECT_TRUE(LogCapture::contains("Session interrupted --- Begin Interruption ---\n"));

    device->emit(AudioEvent::devices_changed); // still nothing to open
    // The interrupted flag is already set and cannot show that this event was handled, so the test
    // waits for the message of the failed attempt instead.
    ASSERT_TRUE(wait_until([] { return LogCapture::contains("couldn't setup remote i/o unit\n"); }));
    EXPECT_TRUE(TQALL::m_isInterrupted);

    device->fail_start = false;
    device->emit(AudioEvent::devices_changed);
    ASSERT_TRUE(wait_until([] { return !TQALL::m_isInterrupted.load(); }));
    EXPECT_TRUE(device->running());
    // The first start, the reopening on the headphones and this one make three; the refused
    // attempts in between were not counted.
    EXPECT_EQ(device->starts.load(), 3);
    EXPECT_TRUE(TQALL::m_isRunning);
}

TEST_F(TQALLTest, ADeviceChangeOnTheSameRouteLeavesTheDeviceAlone)
{
    auto owned = std::make_unique<ScriptedDevice>();
    ScriptedDevice* device = owned.get();
    ASSERT_TRUE(TQALL::useDevice(std::move(owned)));
    ASSERT_TRUE(TQALL::init(16000, 256, 1));
    ASSERT_TRUE(TQALL::start(&noop, nullptr));
    // The first event may be handled before or after the route is renamed below. Either way one of
    // the two finds a new name and the other finds nothing changed, so one restart is expected.
    device->emit(AudioEvent::devices_changed);
    device->set_route("Receiver");
    device->emit(AudioEvent::devices_changed);
    ASSERT_TRUE(wait_until([] { return TQALL::routeName() == "Receiver"; }));
    EXPECT_EQ(device->starts.load(), 2); // one restart, for the new route only
}

TEST_F(TQALLTest, TheDeviceCannotBeSwappedWhileRunning)
{
    ASSERT_TRUE(TQALL::useDevice(std::make_unique<ScriptedDevice>()));
    ASSERT_TRUE(TQALL::init(16000, 256, 1));
    ASSERT_TRUE(TQALL::start(&noop, nullptr));
    // The refusal depends on the layer running, not on its being initialised: after stop() the
    // same call succeeds without a shutdown.
    EXPECT_FALSE(TQALL::useDevice(std::make_unique<ScriptedDevice>()));
    TQALL::stop();
    EXPECT_TRUE(TQALL::useDevice(std::make_unique<ScriptedDevice>()));
}

} // namespace
