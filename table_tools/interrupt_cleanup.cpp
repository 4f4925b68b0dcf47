/*
 * Keeps a fixed table of 128 paths that a signal handler removes before letting the signal end the
 * program. MarkTemporary takes a slot and ForgetTemporary frees it; RemoveTemporariesOnInterrupt
 * installs OnStopSignal, which unlinks every marked file, then removes marked folders, and raises
 * the signal again under its default action. Each SignalsHeld raises a shared hold depth; while it
 * is above zero the handler only records the signal, and the outermost destructor raises it again.
 */
#include "interrupt_cleanup.h"

#include <atomic>
#include <csignal>
#include <cstring>

#if defined(_WIN32)
#include <direct.h>
#include <io.h>
#else
#include <unistd.h>
#endif

namespace tabscatter::tools {

namespace {

constexpr int MaxTemporaries = 128;
constexpr std::size_t MaxPathBytes = 4096;

// Each slot goes from Free to Claimed to a Marked state; the handler acts only on Marked slots, so
// it never reads a path that is still being copied under Claimed.
enum State : int { Free, Claimed, MarkedFile, MarkedFolder };

struct Temporary {
    std::atomic<int> state{Free};
    char path[MaxPathBytes];
};

Temporary temporaries[MaxTemporaries];
std::atomic<int> holdDepth{0};
volatile std::sig_atomic_t heldSignal = 0;
std::atomic<bool> lineOpen{false};

// Only calls that are safe inside a signal handler: unlink and rmdir.
void RemoveMarked() {
    for (Temporary& temporary : temporaries)
        if (temporary.state.load() == MarkedFile) {
#if defined(_WIN32)
            _unlink(temporary.path);
#else
            unlink(temporary.path);
#endif
        }
    // A folder holding another marked folder goes only once that one has gone.
    for (bool removed = true; removed;) {
        removed = false;
        for (Temporary& temporary : temporaries) {
            int expected = MarkedFolder;
#if defined(_WIN32)
            const bool gone = temporary.state.load() == MarkedFolder && _rmdir(temporary.path) == 0;
#else
            const bool gone = temporary.state.load() == MarkedFolder && rmdir(temporary.path) == 0;
#endif
            if (gone && temporary.state.compare_exchange_strong(expected, Claimed)) removed = true;
        }
    }
}

extern "C" void OnStopSignal(int signal) {
    // A second signal during a hold overwrites the first, so only the last one is raised when the
    // hold ends.
    if (holdDepth.load() > 0) {
        heldSignal = signal;
        return;
    }
    RemoveMarked();
    if (lineOpen.load()) {
#if defined(_WIN32)
        _write(2, "\n", 1);
#else
        (void)!write(2, "\n", 1);
#endif
    }
    // The signal is blocked while its handler runs; raised again under the default action,
    // it ends the program as soon as the handler returns, with the status a shell expects.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

}  // namespace

void RemoveTemporariesOnInterrupt() {
    static std::atomic<bool> installed{false};
    if (installed.exchange(true)) return;
#if defined(_WIN32)
    for (int signal : {SIGINT, SIGTERM, SIGBREAK}) std::signal(signal, OnStopSignal);
#else
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART makes a call that was interrupted by a held signal resume, rather than fail with
    // EINTR, once the handler returns.
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
#endif
}

int MarkTemporary(const std::string& path, TemporaryKind kind) {
    // The path and its terminating NUL must both fit the 4096-byte buffer that the handler reads.
    if (path.size() >= MaxPathBytes) return -1;
    for (int ticket = 0; ticket < MaxTemporaries; ++ticket) {
        int expected = Free;
        if (!temporaries[ticket].state.compare_exchange_strong(expected, Claimed)) continue;
        std::memcpy(temporaries[ticket].path, path.c_str(), path.size() + 1);
        temporaries[ticket].state.store(kind == TemporaryKind::File ? MarkedFile : MarkedFolder);
        return ticket;
    }
    return -1;
}

void ForgetTemporary(int ticket) {
    if (ticket >= 0 && ticket < MaxTemporaries) temporaries[ticket].state.store(Free);
}

void EndLineOnInterrupt(bool pending) { lineOpen = pending; }

SignalsHeld::SignalsHeld() { ++holdDepth; }

SignalsHeld::~SignalsHeld() {
    if (--holdDepth == 0 && heldSignal != 0) {
        const int signal = heldSignal;
        heldSignal = 0;
        std::raise(signal);
    }
}

}  // namespace tabscatter::tools
