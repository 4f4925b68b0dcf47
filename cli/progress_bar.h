// Progress on long work, on stderr, only when stderr is a terminal: redirected output stays
// clean. The work goes in phases ("reading diffuser.csv", "tables"); a phase with a count
// shows a bar, one without shows how long it has run. The line is redrawn from a thread of
// its own, so that a phase that reports nothing still shows that it runs.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace tabscatter::cli {

// Seconds on a clock that never goes back; tests give one of their own.
using ProgressClock = std::function<double()>;
double SteadySeconds();

// The time left, from `done` of `total` after `elapsedSeconds`; negative until the rate is
// steady (the phase has run a few seconds and done a share of its work, or run ten
// seconds), so that a slow start never reads as an hour to go.
double SteadyTimeLeft(double elapsedSeconds, std::uint64_t done, std::uint64_t total);

// One line of the display: "[####....]  40 %  12,288 of 30,000 rays  4 s left" or, with no
// count, "reading diffuser.csv  3 s so far".
std::string ProgressText(const std::string& label, std::uint64_t done, std::uint64_t total,
                         const char* unit, double elapsedSeconds);

class ProgressBar {
public:
    // A first phase counting `total` items of `unit` ("rays", "tables").
    ProgressBar(std::uint64_t total, bool enabled, const char* unit = "rays",
                ProgressClock clock = SteadySeconds);
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    // Starts a phase of its own clock: `total` items of `unit`, or none (0) to show only
    // the time it has run.
    void Phase(std::string label, std::uint64_t total = 0, const char* unit = "");
    // Counts the phase's work; the line follows, but not before the work has taken a moment.
    void Show(std::uint64_t done);
    // Removes the line, if it was drawn, and stops drawing until the next phase.
    void Finish();
    // Writes what `write` writes on a line of its own, the bar cleared first and redrawn
    // after: a notice never lands inside the bar.
    void Interject(const std::function<void()>& write);

    // The line as it reads now.
    std::string Text() const;

private:
    void Draw();
    void Clear();
    void Tick();

    bool enabled_;
    ProgressClock clock_;
    double processStart_;
    mutable std::mutex mutex_;
    std::string label_;
    const char* unit_;
    std::uint64_t total_ = 0;
    std::atomic<std::uint64_t> done_{0};
    double phaseStart_ = 0.0;
    bool active_ = true;
    bool drawn_ = false;
    std::size_t drawnWidth_ = 0;
    bool stopping_ = false;
    std::condition_variable wake_;
    std::thread ticker_;
};

bool StderrIsTerminal();

// A duration for people: "40 s", "3 min 20 s", "2 h 05 min".
std::string DurationText(double seconds);

// After `elapsedSeconds` with `done` of `total` items done: the note that the whole run will
// take more than a minute, or an empty string.
std::string LongRunNotice(double elapsedSeconds, std::uint64_t done, std::uint64_t total);

}  // namespace tabscatter::cli
