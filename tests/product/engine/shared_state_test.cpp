// The registry and the application log used from the engine's threads while
// the main thread uses them too, and a bridge that goes while its engine runs.
#include "sound_fixture.h"

namespace {

class SharedState : public SoundTest {};

TEST_F(SharedState, RegistryAndLogServeTheEngineAndTheMainThreadAtOnce)
{
    if (ran_in_a_process_of_its_own()) return;
    Tarvo_Integration& reg = Tarvo_Integration::instance();
    std::atomic<int> powers{0};
    struct Power {
        static void set(void* data, const std::string& key)
        {
            static_cast<std::atomic<int>*>(data)->fetch_add(1);
            TQ_logf("power %f\n", Tarvo_Integration::instance().get_float(key));
        }
    };
    reg.register_set_callback("test: engine power", {Power::set, &powers});
    int main_keys = 0;
    run(R"(
        for (0 => int i; i < 400; i++) {
            TQIgn.setInt("engine key " + i, i);
            TQIgn.setFloat("test: engine power", i * 0.5);
            TQIgn.getInt("main key " + (i / 2));
            1::ms => now;
        }
        TQIgn.setInt("test: engine done", 1);
        1000::second => now;
    )", 1000, "", [&] {
        // The main thread writes and reads keys and logs while the engine runs.
        for (int k = 0; k < 40 && main_keys < 400; k++, main_keys++) {
            reg.set_int("main key " + std::to_string(main_keys), main_keys);
            reg.get_int("engine key " + std::to_string(main_keys));
            TQ_logf("main line %d\n", main_keys);
        }
        if (reg.get_int("test: engine done") == 1 && main_keys == 400) tq_stop_engine();
    });
    EXPECT_EQ(powers.load(), 400);
    for (int i = 0; i < 400; i++) {
        EXPECT_EQ(reg.get_int("engine key " + std::to_string(i)), i);
        EXPECT_EQ(reg.get_int("main key " + std::to_string(i)), i);
    }
    EXPECT_DOUBLE_EQ(reg.get_float("test: engine power"), 199.5);
    EXPECT_TRUE(log_has("power 199.500000"));
    EXPECT_TRUE(log_has("main line 399"));
}

class BridgeLifetime : public EngineTest {};

// Destroying the bridge stops its engine and waits for the engine thread
// before anything it uses can go.
TEST_F(BridgeLifetime, ABridgeDestroyedWhileItsEngineRunsJoinsTheEngineThread)
{
    if (ran_in_a_process_of_its_own()) return;
    LifecycleRecorder rec;
    auto bridge = std::make_unique<PSLRuruBridge>();
    bridge->delegate = &rec;
    bridge->startRuruWithFiles({"Portal.rr", "PetalSlidehorn.rr", "slidehorn.rr"});
    ASSERT_TRUE(run_until([&] { return rec.ready > 0; }, 60));
    bridge.reset();
    EXPECT_EQ(getRuruBridge(), nullptr);
    EXPECT_TRUE(entries(tmp_dir()).empty());
    run_until([&] { return rec.finished > 0; }, 5);
    EXPECT_EQ(rec.finished, 1);
}

} // namespace
