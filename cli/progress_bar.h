// A progress bar for long traces, on stderr, only when stderr is a terminal: redirected
// output stays clean.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace tabscatter::cli {

class ProgressBar {
public:
    // `unit` names what is counted ("rays", "tables").
    ProgressBar(std::uint64_t total, bool enabled, const char* unit = "rays");
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    // Draws the bar, but not before the work has taken a moment.
    void Show(std::uint64_t done);
    // Removes the bar, if it was drawn.
    void Finish();

private:
    std::uint64_t total_;
    bool enabled_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point start_;
    const char* unit_;
};

bool StderrIsTerminal();

// A duration for people: "40 s", "3 min 20 s", "2 h 05 min".
std::string DurationText(double seconds);

// After `elapsedSeconds` with `done` of `total` items done: the note that the whole run will
// take more than a minute, or an empty string.
std::string LongRunNotice(double elapsedSeconds, std::uint64_t done, std::uint64_t total);

}  // namespace tabscatter::cli
