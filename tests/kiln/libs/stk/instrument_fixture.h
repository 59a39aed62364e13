// The module fixture with what the instrument tests share: the exact
// message a call wrote, and the state an instrument object keeps.
#pragma once

#include <cmath>
#include <string>

#include "stk_fixture.h"
#include "ugen_stk_voices.h"

class InstrumentTest : public StkTest {
protected:
    // "[ruru](via STK): <cls>: <text>\n".
    static std::string line(const std::string& cls, const std::string& text)
    {
        return "[ruru](via STK): " + cls + ": " + text + "\n";
    }

    // The result of a member and what it wrote to standard error.
    std::pair<double, std::string> with_err(Ruru_Object* obj, const std::string& name, std::vector<Stk_Arg> args = {})
    {
        double v = 0;
        auto [out, err] = captured([&] { v = value(obj, name, args); });
        return {v, err};
    }

    template <class V = rr_stk::Instrument>
    V* state(Ruru_Object* obj)
    {
        return rr_stk::voice_of<V>(obj);
    }

    // The peak magnitude of n ticks, and whether every sample was finite.
    std::pair<double, bool> peak(Ruru_Object* obj, size_t n)
    {
        double most = 0;
        bool finite = true;
        for (float s : run(obj, n, 0.0f)) {
            finite = finite && std::isfinite(s);
            most = std::max(most, static_cast<double>(std::fabs(s)));
        }
        return {most, finite};
    }
};
