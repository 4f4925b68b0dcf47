// Temporaries that a program removes when a signal stops it (Ctrl-C, a hang-up, a request to
// terminate): a half-written table set, a private copy of the plug-in. The paths live in a
// fixed table that the signal handler reads without allocating or locking; it removes them
// and then lets the signal take its usual course.
#pragma once

#include <string>

namespace tabscatter::tools {

// Installs the handler for SIGINT, SIGTERM and SIGHUP (SIGBREAK on Windows). A program calls
// it once; until then a signal removes nothing.
void RemoveTemporariesOnInterrupt();

enum class TemporaryKind { File, Folder };

// Marks `path` for removal should a signal stop the program; folders go after the files and
// only when empty. Returns a ticket for ForgetTemporary, or -1 when the path cannot be marked
// (too long, or the table is full).
int MarkTemporary(const std::string& path, TemporaryKind kind = TemporaryKind::File);
void ForgetTemporary(int ticket);

// While set, a signal ends the line on stderr first (a progress line being drawn), so that
// what the shell writes next starts on a line of its own.
void EndLineOnInterrupt(bool pending);

// While one lives, a signal waits for its end: for steps that must not stop halfway, such as
// moving a finished table set into place.
class SignalsHeld {
public:
    SignalsHeld();
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;
};

}  // namespace tabscatter::tools
