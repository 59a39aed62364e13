// The end of a run once it has saved what it keeps. What is left (the
// window's close, the threads of libraries such as the GL driver, the
// workers' joins, the exit handlers) should take moments; a library whose
// thread never wakes would otherwise keep the process alive for ever after
// its window has gone. From begin() on, each step of the teardown has
// kStepSeconds: one that takes longer is given up on, a line names it, the
// files that must not outlive the process are removed, and the process ends
// with the run's status.
#pragma once

#include <functional>
#include <string>

namespace teardown_bound {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TEARDOWN_BOUND_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TEARDOWN_BOUND_SANITIZED 1
#endif
#endif

#ifdef TEARDOWN_BOUND_SANITIZED
// The sanitizers' builds run several times slower and look for leaks at
// the exit, with every thread stopped meanwhile.
constexpr double kStepSeconds = 60.0;
#else
constexpr double kStepSeconds = 5.0;
#endif

// Starts bounding the teardown with its first step; each step gets
// `stepSeconds`. `status` gives the process's status should a step be given
// up on; `say` writes the line that names the step (it gets a second;
// standard error gets the line directly when it has not returned by then).
// Later calls only name the step.
void begin(const std::string& step, std::function<int()> status, std::function<void(const std::string&)> say,
           double stepSeconds = kStepSeconds);
// Names the step that starts now, with a fresh bound; nothing before begin().
void step(const std::string& what);

} // namespace teardown_bound
