// Every member of every instrument class, walked from a table per class: the
// getter before any set, an in-range set read back, a value above and one
// below the range with its clamp and its exact message, and the actions.
#include <limits>

#include "instrument_fixture.h"

namespace {

// Marks "nothing to check" in a row. NaN is unequal even to itself, so tests for it must use
// std::isnan; a comparison with == would never match, and the skipped probe would run with NaN as
// its argument.
constexpr double k_skip = std::numeric_limits<double>::quiet_NaN();

// A call with `arg`: what the setter returns, what the getter then
// returns, and the line it writes ("" for none; the text after the STK
// prefix otherwise).
struct Probe {
    // Left at k_skip, a default-built Probe {} is passed over by probe(), which is how a row says
    // that a side of the range is not tested.
    double arg = k_skip;
    // Kept apart from `get` because some setters return the argument while storing a limited
    // value: pluckPos given 1.5 returns 1.5 but then reads 1.0.
    double ret = 0;
    double get = 0;
    // Includes the class or method name that starts the text, which need not be the class under
    // test: Mandolin's rows expect lines from PluckTwo.
    std::string msg;
};

// One member under test. `initial` is read from an object that no setter has touched, and each
// probe makes an object of its own, so neither the order of the rows nor the order of the probes
// affects a result.
struct Member_Row {
    std::string name;
    double initial; // k_skip: not fixed
    Probe in_range;
    Probe above;
    Probe below;
    // Compared with the getter's declared return type in both directions: an int getter in a row
    // without this flag fails just as a float getter in a row with it does.
    bool is_int = false;
};

// One row here becomes one test. A class with no members, such as Sitar, still has its object and
// actions checked, and one with no actions has only its members walked.
struct Class_Table {
    const char* cls;
    std::vector<Member_Row> members;
    std::vector<std::string> actions;
};

// googletest finds this through the parameter's namespace and uses it to print a failing case by
// its class name instead of dumping the struct's bytes.
std::ostream& operator<<(std::ostream& os, const Class_Table& t) { return os << t.cls; }

// A control through controlChange: clamped to 0..1 with the class's lines.
Member_Row cc(const std::string& name, double initial, const std::string& cls)
{
    // The range applies to what is set, not to the starting value: Brass's slide starts at 801 yet
    // reads 1.0 after a set of 1.5. The expected text speaks of 128 although the member takes
    // 0..1.
    return {name, initial, {0.25, 0.25, 0.25, ""}, {1.5, 1.0, 1.0, cls + ": Control value greater than 128.0!"},
            {-0.2, 0.0, 0.0, cls + ": Control value less than zero!"}};
}

// A direct setter that records what it is given, without a range.
Member_Row direct(const std::string& name, double initial, double v, double outside = k_skip)
{
    // One value serves as argument, result and read-back. Both outer probes start empty, and
    // `below` stays so: a direct setter is never probed under its range through this helper.
    Member_Row r{name, initial, {v, v, v, ""}, {}, {}};
    // The outside value must come back unchanged and without a line: lfoDepth given 2.5 returns
    // 2.5 and reads 2.5.
    if (!std::isnan(outside)) r.above = {outside, outside, outside, ""};
    return r;
}

// The probes hold whole numbers as doubles, and the outer two are optional. Out-of-range results
// are spelled out by the caller since they follow no common rule: ModalBar's mode turns 7 and -1
// into 0, while Shakers' which turns 24 into 1 and keeps -1.
Member_Row integer(const std::string& name, double initial, Probe in, Probe above = {}, Probe below = {})
{
    Member_Row r{name, initial, in, above, below};
    r.is_int = true;
    return r;
}

// Takes the speed before the depth, although the rows list the depth first: (6.0, 0.005) expects
// lfoSpeed 6.0 and lfoDepth 0.005. `msg_cls` is the name that afterTouch's lines carry, "FM" for
// the voices that do not report under their own name.
std::vector<Member_Row> fm_members(double speed, double depth, const std::string& msg_cls)
{
    return {direct("lfoDepth", depth, 0.3, 2.5), direct("lfoSpeed", speed, 3.0), cc("afterTouch", 0.0, msg_cls),
            direct("controlOne", 0.5, 0.3), direct("controlTwo", 0.5, 0.7)};
}

std::vector<Class_Table> tables()
{
    // FMVoices shares the five common members and adds three, so its list is built up here before
    // the table takes it.
    auto fmv = fm_members(6.0, 0.005, "FMVoices");
    // Unlike a cc() row, these report a value outside the range but do not clamp it: 1.5 writes
    // the line and still reads 1.5.
    for (const char* m : {"vowel", "spectralTilt", "adsrTarget"})
        fmv.push_back({m, k_skip, {0.25, 0.25, 0.25, ""}, {1.5, 1.5, 1.5, "FMVoices: Control value greater than 128.0!"},
                       {-0.2, -0.2, -0.2, "FMVoices: Control value less than zero!"}});
    // Rows written out in braces are those the helpers cannot express, where argument, result and
    // read-back differ. Mandolin's stringDamping given 0.5 returns 0.5 and reads 0.985; VoicForm's
    // vibratoGain given 0.5 returns and reads 0.1.
    return {
        {"Clarinet",
         {direct("rate", 0.005, 0.01), cc("reed", 0.5385, "Clarinet"), cc("noiseGain", 0.5, "Clarinet"),
          direct("vibratoFreq", 0.4779, 6.0), cc("vibratoGain", 0.2, "Clarinet"), cc("pressure", 1.0, "Clarinet")},
         {"clear", "startBlowing", "stopBlowing"}},
        {"BandedWG",
         {direct("bowRate", 0.02, 0.01), cc("bowPressure", 0.0, "BandedWG"), cc("bowMotion", 0.0, "BandedWG"),
          cc("integrationConstant", 0.0, "BandedWG"), cc("modesGain", 0.99, "BandedWG"),
          integer("preset", 0, {2, 2, 2, ""}), direct("strikePosition", 0.0, 0.3, 1.7)},
         {"pluck", "startBowing", "stopBowing"}},
        {"BlowBotl",
         {direct("rate", 0.02, 0.01), cc("noiseGain", 0.6667, "BlowBotl"), direct("vibratoFreq", 0.4938, 6.0),
          cc("vibratoGain", 0.0, "BlowBotl"), cc("volume", 1.0, "BlowBotl")},
         {"startBlowing", "stopBlowing"}},
        {"BlowHole",
         {direct("vent", 0.0, 0.5, 2.0), direct("tonehole", 1.0, 0.5, 2.0), cc("reed", 0.5385, "BlowHole"),
          direct("rate", 0.001, 0.01), cc("noiseGain", 0.5, "BlowHole"), cc("pressure", 1.0, "BlowHole")},
         {"startBlowing", "stopBlowing"}},
        {"Bowed",
         {cc("bowPressure", 0.5, "Bowed"), cc("bowPosition", 0.5, "Bowed"), direct("vibratoFreq", 0.5106, 6.0),
          cc("vibratoGain", 0.0, "Bowed"), cc("volume", 1.0, "Bowed")},
         {"startBowing", "stopBowing"}},
        {"Brass",
         {cc("lip", 0.1, "Brass"), cc("slide", 801.0, "Brass"), direct("vibratoFreq", 0.5114, 6.0),
          cc("vibratoGain", 0.0, "Brass"), cc("volume", 1.0, "Brass"), direct("rate", 0.005, 0.01)},
         {"clear", "startBlowing", "stopBlowing"}},
        {"Flute",
         {direct("rate", 0.005, 0.01), direct("jetReflection", 0.5, 0.3), direct("jetDelay", 0.32, 0.4),
          direct("endReflection", 0.5, 0.3), cc("noiseGain", 0.375, "Flute"), direct("vibratoFreq", 0.4938, 6.0),
          cc("vibratoGain", 0.375, "Flute"), cc("pressure", 1.0, "Flute")},
         {"clear", "startBlowing", "stopBlowing"}},
        {"Mandolin",
         {{"pluckPos",
           0.4,
           {0.3, 0.3, 0.3, ""},
           {1.5, 1.5, 1.0, "PluckTwo: setPluckPosition parameter is greater than 1.0!"},
           {-0.5, -0.5, 0.0, "PluckTwo: setPluckPosition parameter is less than zero!"}},
          direct("bodySize", 1.0, 0.5, 2.0),
          {"stringDamping", 0.995, {0.5, 0.5, 0.985, ""}, {}, {}},
          {"stringDetune", 0.995, {0.5, 0.5, 0.95, ""}, {20.0, 20.0, 0.1, "PluckTwo: setDetune parameter less than or equal to zero!"}, {}}},
         {"pluck", "afterTouch"}},
        {"ModalBar",
         {integer("preset", 0, {3, 3, 3, ""}),
          {"stickHardness",
           0.42969,
           {0.5, 0.5, 0.5, ""},
           {1.5, 1.0, 1.0, "ModalBar: setStickHarness parameter is greater than 1.0!"},
           {-0.5, 0.0, 0.0, "ModalBar: setStickHardness parameter is less than zero!"}},
          direct("strikePosition", 0.44531, 0.3), cc("vibratoGain", 0.0, "ModalBar"), direct("vibratoFreq", 0.5, 6.0),
          direct("directGain", 0.09375, 0.2), direct("masterGain", 0.8734, 0.5),
          integer("mode", 0, {2, 2, 2, ""}, {7, 0, 0, ""}, {-1, 0, 0, ""}), direct("modeRatio", 1.0, 2.0),
          direct("modeRadius", 0.9996, 0.99), direct("modeGain", k_skip, 0.5), cc("volume", 1.0, "ModalBar")},
         {"strike", "damp", "clear"}},
        {"Moog",
         {direct("lfoSpeed", 6.122, 3.0), direct("lfoDepth", 0.0, 0.4), direct("modSpeed", 6.122, 3.0),
          direct("modDepth", 0.0, 0.4), cc("filterQ", 0.5, "Moog"), cc("filterSweepRate", 0.5, "Moog"),
          cc("volume", 1.0, "Moog"), direct("vibratoFreq", 6.122, 3.0), cc("vibratoGain", 0.0, "Moog")},
         {"afterTouch"}},
        {"Saxofony",
         {direct("rate", 0.005, 0.01), cc("stiffness", 0.5, "Saxofony"), cc("aperture", 0.5, "Saxofony"),
          cc("noiseGain", 0.5, "Saxofony"), cc("vibratoGain", 0.2, "Saxofony"), direct("vibratoFreq", 5.735, 6.0),
          {"blowPosition", 0.2, {0.3, 0.3, 0.3, ""}, {1.7, 1.0, 1.0, ""}, {-0.5, 0.0, 0.0, ""}},
          cc("pressure", 0.0, "Saxofony")},
         {"clear", "startBlowing", "stopBlowing"}},
        {"Shakers",
         {integer("which", 0, {5, 5, 5, ""}, {24, 1, 1, ""}, {-1, -1, -1, ""}),
          integer("preset", 0, {5, 5, 5, ""}, {24, 1, 1, ""}),
          {"energy", 0.0, {0.5, 0.5, 0.5, ""}, {1.5, 1.5, 1.5, "Shakers: Control value greater than 128.0!"},
           {-0.2, -0.2, -0.2, "Shakers: Control value less than zero!"}},
          {"decay", 0.999, {0.5, 0.5, 0.5, ""}, {1.5, 1.5, 1.5, "Shakers: Control value greater than 128.0!"}, {}},
          {"objects", 25.0, {40, 40, 40, ""}, {200, 200, 200, "Shakers: Control value greater than 128.0!"},
           {-1, -1, -1, "Shakers: Control value less than zero!"}},
          direct("freq", 220.0, 440.0)},
         {"noteOn", "noteOff"}},
        {"Sitar", {}, {"pluck", "clear"}},
        {"StifKarp",
         {direct("pickupPosition", 0.4, 0.3), direct("stretch", 0.9999, 0.95), direct("sustain", 0.9999, 0.95),
          direct("baseLoopGain", 0.995, 0.99)},
         {"pluck", "clear"}},
        {"VoicForm",
         // The envelopes have not moved before a tick: the levels stay 0.
         {{"voiced", 0.0, {0.8, 0.0, 0.0, ""}, {}, {}},
          {"unVoiced", 0.0, {0.8, 0.0, 0.0, ""}, {}, {}},
          {"pitchSweepRate", 440.0, {0.5, 440.0, 440.0, ""}, {}, {}},
          {"voiceMix", 0.0, {0.5, 0.0, 0.0, ""}, {1.5, 0.0, 0.0, "VoicForm: Control value greater than 128.0!"},
           {-0.2, 0.0, 0.0, "VoicForm: Control value less than zero!"}},
          integer("phonemeNum", 0, {40, 0, 0, ""}),
          direct("vibratoFreq", 6.0, 3.0),
          {"vibratoGain", 0.04, {0.5, 0.1, 0.1, ""}, {1.5, 0.2, 0.2, "VoicForm: Control value greater than 128.0!"},
           {-0.2, 0.0, 0.0, "VoicForm: Control value less than zero!"}},
          {"loudness", 0.0, {0.5, 0.0, 0.0, ""}, {1.5, 0.0, 0.0, "VoicForm: Control value greater than 128.0!"}, {}}},
         {"speak", "quiet"}},
        {"BeeThree", fm_members(6.0, 0.0, "FM"), {}},
        {"FMVoices", fmv, {}},
        {"HevyMetl", fm_members(5.5, 0.0, "FM"), {}},
        {"PercFlut", fm_members(6.0, 0.005, "FM"), {}},
        {"Rhodey", fm_members(6.0, 0.0, "FM"), {}},
        {"TubeBell", fm_members(2.0, 0.0, "FM"), {}},
        {"Wurley", fm_members(8.0, 0.0, "FM"), {}},
    };
}

class InstrumentMembers : public InstrumentTest, public testing::WithParamInterface<Class_Table> {
protected:
    // Sets one value on a new object and checks the result, the read-back and the text written.
    // `what` only names the side of the range in failure messages.
    void probe(const std::string& cls, const Member_Row& m, const Probe& p, const char* what)
    {
        if (std::isnan(p.arg)) return;
        // A new object each time keeps a clamped or odd value from an earlier probe out of this
        // one.
        Ruru_Object* obj = make(cls);
        auto [ret, err] = with_err(obj, m.name, {p.arg});
        EXPECT_NEAR(ret, p.ret, 1e-4) << cls << "." << m.name << "(" << p.arg << ") " << what;
        // Read after the capture has ended, so a line written by the getter itself would not count
        // towards `err`.
        EXPECT_NEAR(value(obj, m.name), p.get, 1e-4) << cls << "." << m.name << "() after " << p.arg;
        // The whole text is compared, so an empty msg demands silence and a second line fails.
        // Clarinet's reed given 1.5 must write exactly "[ruru](via STK): Clarinet: Control value
        // greater than 128.0!" and a newline.
        EXPECT_EQ(err, p.msg.empty() ? "" : "[ruru](via STK): " + p.msg + "\n") << cls << "." << m.name << " " << what;
    }
};

TEST_P(InstrumentMembers, EveryMemberStartsSetsAndClampsAsListed)
{
    const Class_Table& t = GetParam();
    Ruru_Object* fresh = make(t.cls);
    // ASSERT ends this class's test at once, as the checks below need a working instrument behind
    // the object.
    ASSERT_NE(state(fresh), nullptr) << t.cls;
    for (const Member_Row& m : t.members) {
        // The argument count picks the overload: 0 finds the getter, where the actions below ask
        // for 1. The null check must come before `def` is read.
        Ruru_Func* getter = overload(fresh, m.name, 0);
        ASSERT_NE(getter, nullptr) << t.cls << "." << m.name;
        EXPECT_EQ(getter->def->ret_type == t_int, m.is_int) << t.cls << "." << m.name;
        if (!std::isnan(m.initial)) {
            EXPECT_NEAR(value(fresh, m.name), m.initial, 1e-4) << t.cls << "." << m.name << "()";
        }
    }
    // A second loop, run once every starting value has been checked on `fresh`.
    for (const Member_Row& m : t.members) {
        probe(t.cls, m, m.in_range, "in range");
        probe(t.cls, m, m.above, "above");
        probe(t.cls, m, m.below, "below");
    }
    // Actions take one float, return float, write nothing and keep the
    // instrument playable.
    for (const std::string& a : t.actions) {
        // Each action starts from a new instrument, so stopBlowing, for instance, is called
        // without a startBlowing before it.
        Ruru_Object* obj = make(t.cls);
        Ruru_Func* f = overload(obj, a, 1);
        ASSERT_NE(f, nullptr) << t.cls << "." << a;
        EXPECT_EQ(f->def->ret_type, t_float) << t.cls << "." << a;
        auto [ret, err] = with_err(obj, a, {0.5});
        EXPECT_EQ(err, "") << t.cls << "." << a;
        // The 2000 ticks run on zero input. Only finiteness is asserted, not the peak, so an
        // action that leaves the instrument silent passes too.
        auto [most, finite] = peak(obj, 2000);
        EXPECT_TRUE(finite) << t.cls << "." << a;
    }
}

// The class name becomes the test's suffix, so it must be unique in the table and hold only
// characters googletest accepts in a name.
INSTANTIATE_TEST_SUITE_P(Stk, InstrumentMembers, testing::ValuesIn(tables()),
                         [](const testing::TestParamInfo<Class_Table>& info) { return std::string(info.param.cls); });

} // namespace
