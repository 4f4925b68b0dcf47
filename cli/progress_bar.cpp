#include "progress_bar.h"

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
    std::fprintf(stderr, "\r[%s] %3d %%  %llu of %llu %s", bar, static_cast<int>(100 * fraction),
                 static_cast<unsigned long long>(done), static_cast<unsigned long long>(total_),
                 unit_);
    std::fflush(stderr);
    drawn_ = true;
}

void ProgressBar::Finish() {
    if (!drawn_) return;
    // Clear the line so that what follows starts clean.
    std::fprintf(stderr, "\r%*s\r", BarWidth + 40, "");
    std::fflush(stderr);
    drawn_ = false;
}

}  // namespace tabscatter::cli
