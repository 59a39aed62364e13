// Impulse responses of every filter setting in impulse_refs.txt, which
// make_impulse_refs.py computed with scipy.signal.lfilter from the filters'
// own coefficient formulas. The engine computes in 4-byte floats, the
// reference in doubles from the same 4-byte coefficients.
#include <cmath>
#include <fstream>
#include <set>
#include <sstream>

#include "filter_fixture.h"

namespace {

// Replays recorded filter settings and compares the engine's impulse responses with reference
// samples read from a text file. The loader turns each entry into a Reference_Case, and
// all_cases() keeps the list for the whole run. One test checks that the list is complete; the
// parameterised one takes an index into it, applies the controls in file order and measures the
// largest deviation.
struct Reference_Case {
    std::string name;
    std::string cls;
    // Control name and its arguments, applied in order.
    std::vector<std::pair<std::string, std::vector<double>>> controls;
    std::vector<double> response;
};

// An entry is a header line, "case", name, class and controls, followed directly by one line of
// samples. A control such as set=1000,2 becomes the name "set" with the arguments 1000 and 2.
// Lines outside an entry are skipped.
std::vector<Reference_Case> load_cases()
{
    std::vector<Reference_Case> cases;
    // If the file cannot be opened the list stays empty, which HoldsEveryClassAtFullLength reports
    // as missing classes.
    std::ifstream in(FILTER_REFS);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("case ", 0) != 0) continue;
        Reference_Case c;
        std::istringstream head(line.substr(5));
        head >> c.name >> c.cls;
        std::string token;
        while (head >> token) {
            const size_t eq = token.find('=');
            std::vector<double> args;
            std::istringstream values(token.substr(eq + 1));
            std::string v;
            while (std::getline(values, v, ',')) args.push_back(std::stod(v));
            c.controls.emplace_back(token.substr(0, eq), args);
        }
        std::getline(in, line);
        std::istringstream values(line);
        double v;
        while (values >> v) c.response.push_back(v);
        cases.push_back(std::move(c));
    }
    return cases;
}

const std::vector<Reference_Case>& all_cases()
{
    // Parsed on the first call only, so the references handed out stay valid and indexes mean the
    // same case everywhere.
    static const std::vector<Reference_Case> cases = load_cases();
    return cases;
}

class ImpulseReference : public FilterTest, public ::testing::WithParamInterface<size_t> {};

TEST(ImpulseReferenceFile, HoldsEveryClassAtFullLength)
{
    std::set<std::string> classes;
    for (const Reference_Case& c : all_cases()) {
        classes.insert(c.cls);
        EXPECT_EQ(c.response.size(), 4096u) << c.name;
    }
    // Comparing whole sets fails on an unexpected class as well as on a missing one.
    EXPECT_EQ(classes, (std::set<std::string>{"BPF", "BRF", "LPF", "HPF", "ResonZ", "BiQuad"}));
}

TEST_P(ImpulseReference, MatchesScipyWithin1e5)
{
    const Reference_Case& c = all_cases()[GetParam()];
    Ruru_Object* filter = make(c.cls);
    ASSERT_NE(filter, nullptr);
    for (const auto& [name, args] : c.controls) {
        switch (args.size()) {
        case 1: call(filter, name, {args[0]}); break;
        case 2: call(filter, name, {args[0], args[1]}); break;
        default: FAIL() << "control " << name << " with " << args.size() << " arguments";
        }
    }
    // A single 1 padded with zeros to the reference's length, so both sequences can be indexed by
    // the same n.
    const std::vector<SAMPLE> out = run(filter, {1.0f}, c.response.size());
    double worst = 0;
    size_t worst_at = 0;
    for (size_t n = 0; n < out.size(); n++) {
        const double err = std::fabs(out[n] - c.response[n]);
        if (!(err <= worst)) {
            worst = err;
            worst_at = n;
        }
    }
    // The limit is absolute, not relative to the sample's size, and one check covers the whole
    // case.
    EXPECT_LE(worst, 1e-5) << c.name << ": sample " << worst_at << " is " << out[worst_at] << ", reference "
                           << c.response[worst_at];
}

std::string case_name(const ::testing::TestParamInfo<size_t>& info) { return all_cases()[info.param].name; }

// The range excludes its end, and its size is needed when the tests are registered, so the file is
// read before any of them runs.
INSTANTIATE_TEST_SUITE_P(Settings, ImpulseReference, ::testing::Range<size_t>(0, all_cases().size()), case_name);

} // namespace
