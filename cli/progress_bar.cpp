#include "progress_bar.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "interrupt_cleanup.h"
#include "trace_report.h"

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace tabscatter::cli {

namespace {
// Work done within this long never shows a line.
constexpr double QuietSeconds = 0.5;
constexpr auto RedrawEvery = std::chrono::milliseconds(200);
// Narrow enough that the longest line fits a terminal of 80 columns.
constexpr int BarWidth = 20;
// An estimate is shown once the phase has run this long and done this share of its work,
// or has simply run long enough for its rate to tell.
constexpr double SteadyAfterSeconds = 2.0;
constexpr double SteadyAfterShare = 0.05;
constexpr double SteadyAnywayAfterSeconds = 10.0;
}  // namespace

double SteadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool StderrIsTerminal() {
#if defined(_WIN32)
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(fileno(stderr)) != 0;
#endif
}

double SteadyTimeLeft(double elapsedSeconds, std::uint64_t done, std::uint64_t total) {
    if (total == 0 || done == 0 || done >= total || elapsedSeconds < SteadyAfterSeconds)
        return -1.0;
    if (static_cast<double>(done) < SteadyAfterShare * static_cast<double>(total) &&
        elapsedSeconds < SteadyAnywayAfterSeconds)
        return -1.0;
    return elapsedSeconds * static_cast<double>(total - done) / static_cast<double>(done);
}

std::string ProgressText(const std::string& label, std::uint64_t done, std::uint64_t total,
                         const char* unit, double elapsedSeconds) {
    std::string text = label.empty() ? "" : label + "  ";
    // The time run so far says the work goes on where there is nothing to count, or no
    // estimate yet.
    const std::string soFar = DurationText(elapsedSeconds) + " so far";
    if (total == 0) return text + soFar;
    done = std::min(done, total);
    const double fraction = static_cast<double>(done) / static_cast<double>(total);
    const int filled = static_cast<int>(fraction * BarWidth);
    char percent[16];
    std::snprintf(percent, sizeof percent, "%3d %%", static_cast<int>(100 * fraction));
    text += "[" + std::string(filled, '#') + std::string(BarWidth - filled, '.') + "] " +
            percent + "  " + WithThousands(done) + " of " + WithThousands(total) + " " + unit;
    const double left = SteadyTimeLeft(elapsedSeconds, done, total);
    text += "  " + (left >= 0.0 ? DurationText(left) + " left" : soFar);
    return text;
}

ProgressBar::ProgressBar(std::uint64_t total, bool enabled, const char* unit,
                         ProgressClock clock)
    : enabled_(enabled), clock_(std::move(clock)), processStart_(clock_()), unit_(unit),
      total_(total), phaseStart_(processStart_) {
    if (enabled_) ticker_ = std::thread(&ProgressBar::Tick, this);
}

ProgressBar::~ProgressBar() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (ticker_.joinable()) ticker_.join();
    Finish();
}

void ProgressBar::Phase(std::string label, std::uint64_t total, const char* unit) {
    const std::lock_guard<std::mutex> lock(mutex_);
    label_ = std::move(label);
    total_ = total;
    unit_ = unit;
    done_ = 0;
    phaseStart_ = clock_();
    active_ = true;
    if (drawn_) Draw();
}

void ProgressBar::Show(std::uint64_t done) {
    done_ = done;
    if (!enabled_) return;
    const std::lock_guard<std::mutex> lock(mutex_);
    Draw();
}

std::string ProgressBar::Text() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return ProgressText(label_, done_.load(), total_, unit_, clock_() - phaseStart_);
}

void ProgressBar::Finish() {
    const std::lock_guard<std::mutex> lock(mutex_);
    Clear();
    active_ = false;
}

void ProgressBar::Interject(const std::function<void()>& write) {
    const std::lock_guard<std::mutex> lock(mutex_);
    const bool wasDrawn = drawn_;
    Clear();
    write();
    if (wasDrawn) Draw();
}

// Called with the mutex held.
void ProgressBar::Draw() {
    if (!enabled_ || !active_ || clock_() - processStart_ < QuietSeconds) return;
    const std::string text = ProgressText(label_, done_.load(), total_, unit_, clock_() - phaseStart_);
    // Padded over what the last line left, so no tail of it stays.
    std::fprintf(stderr, "\r%s%*s", text.c_str(),
                 static_cast<int>(drawnWidth_ > text.size() ? drawnWidth_ - text.size() : 0), "");
    std::fflush(stderr);
    drawnWidth_ = std::max(drawnWidth_, text.size());
    if (!drawn_) tools::EndLineOnInterrupt(true);
    drawn_ = true;
}

// Called with the mutex held.
void ProgressBar::Clear() {
    if (!drawn_) return;
    std::fprintf(stderr, "\r%*s\r", static_cast<int>(drawnWidth_), "");
    std::fflush(stderr);
    tools::EndLineOnInterrupt(false);
    drawn_ = false;
    drawnWidth_ = 0;
}

void ProgressBar::Tick() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!wake_.wait_for(lock, RedrawEvery, [this] { return stopping_; })) Draw();
}

std::string DurationText(double seconds) {
    char text[48];
    const double rounded = std::round(seconds);
    if (rounded < 60.0)
        std::snprintf(text, sizeof text, "%.0f s", std::max(rounded, 1.0));
    else if (rounded < 3600.0)
        std::snprintf(text, sizeof text, "%.0f min %02.0f s", std::floor(rounded / 60.0),
                      std::fmod(rounded, 60.0));
    else
        std::snprintf(text, sizeof text, "%.0f h %02.0f min", std::floor(rounded / 3600.0),
                      std::floor(std::fmod(rounded, 3600.0) / 60.0));
    return text;
}

std::string LongRunNotice(double elapsedSeconds, std::uint64_t done, std::uint64_t total) {
    if (done == 0 || done >= total) return {};
    const double whole = elapsedSeconds * static_cast<double>(total) / static_cast<double>(done);
    if (!(whole > 60.0)) return {};
    return "this run will take about " + DurationText(whole) + " (" +
           DurationText(whole - elapsedSeconds) + " from now); Ctrl-C stops it";
}

}  // namespace tabscatter::cli
