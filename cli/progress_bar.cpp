#include "progress_bar.h"

#include <algorithm>
#include <cmath>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace tabscatter::cli {

namespace {
constexpr auto QuietPeriod = std::chrono::milliseconds(500);
constexpr int BarWidth = 40;
}  // namespace

bool StderrIsTerminal() {
#if defined(_WIN32)
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(fileno(stderr)) != 0;
#endif
}

ProgressBar::ProgressBar(std::uint64_t total, bool enabled, const char* unit)
    : total_(total), enabled_(enabled && total > 0), start_(std::chrono::steady_clock::now()),
      unit_(unit) {}

ProgressBar::~ProgressBar() { Finish(); }

void ProgressBar::Show(std::uint64_t done) {
    if (!enabled_ || std::chrono::steady_clock::now() - start_ < QuietPeriod) return;
    const double fraction = static_cast<double>(done) / static_cast<double>(total_);
    const int filled = static_cast<int>(fraction * BarWidth);
    char bar[BarWidth + 1];
    for (int i = 0; i < BarWidth; ++i) bar[i] = i < filled ? '#' : '.';
    bar[BarWidth] = '\0';
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    const std::string left =
        done > 0 ? DurationText(elapsed * static_cast<double>(total_ - done) / done) + " left"
                 : std::string();
    std::fprintf(stderr, "\r[%s] %3d %%  %llu of %llu %s  %-16s", bar,
                 static_cast<int>(100 * fraction), static_cast<unsigned long long>(done),
                 static_cast<unsigned long long>(total_), unit_, left.c_str());
    std::fflush(stderr);
    drawn_ = true;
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

void ProgressBar::Finish() {
    if (!drawn_) return;
    // Clear the line so that what follows starts clean.
    std::fprintf(stderr, "\r%*s\r", BarWidth + 60, "");
    std::fflush(stderr);
    drawn_ = false;
}

}  // namespace tabscatter::cli
