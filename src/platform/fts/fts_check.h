#pragma once
// The check of an index file's full-text structures (FTS5's own check) as
// the program "lumadex-fts-check" runs it, in a process of its own: on some
// damaged files SQLite dies inside that check, and only this process dies
// then. The engine (fts.cpp) starts it, reads what it says on its standard
// output and its exit code.
//
// What it says, one line each, in this order:
//   - the handshake (CheckHandshake()), at once, whatever its arguments:
//     the engine takes nothing else from a program that does not answer so
//     (another program of that name, another version of this one);
//   - "S <schema version>" once the file is read in one transaction (a
//     build of the index counts the version up);
//   - "R <bytes>" while it reads the file: the bytes read so far (at the
//     start, then every kCheckTellEvery, and when all is read);
//   - "C" once FTS5's check runs, again every kCheckTellEvery while it runs;
//   - "K <signal>" when a fault signal (SIGSEGV and the like) was sent to it
//     from outside; it then ends with kCheckKilled. A fault of its own (a
//     crash inside the check) kills it with that signal as ever.
// So the engine tells a check that reads a slow medium (its bytes grow)
// from one that hangs inside the check (its time there has a limit).
//
// The check copies the file in one read transaction (never under the
// file's write lock: other programs go on writing meanwhile) and runs
// FTS5's check on that copy. The copy is kept in memory up to
// kCheckInMemoryBytes; a larger file is copied into a temporary file (in
// SQLite's folder for such files), so the check needs no more memory than a
// small file's. It writes nothing to the file.
//
// Plain C++ over SQLite and POSIX, so the program stays small and starts
// at once.

#include <chrono>
#include <cstdint>

namespace fts {

// How the check process ends: its exit code (after its handshake).
enum CheckExit : int {
    kCheckSound = 0,       // the full-text structures hold together
    kCheckDamaged = 1,     // they do not, or the file is no database at all
    kCheckBusy = 2,        // the file could not be read now (another program holds it)
    kCheckCannotOpen = 3,  // the file cannot be opened (missing, no permission)
    kCheckUsage = 4,       // called with other arguments
    kCheckNoMemory = 5,    // not enough memory for the copy or its check
    kCheckNoRoom = 6,      // the temporary copy could not be written (no room)
    kCheckKilled = 7,      // a fault signal was sent to it from outside ("K <signal>")
};

// The handshake line (without its line end): the program's name and the
// version of this build.
const char* CheckHandshake();

// How often the program says how far it is.
inline constexpr std::chrono::milliseconds kCheckTellEvery{200};
// Files up to this size are copied into memory for the check.
inline constexpr int64_t kCheckInMemoryBytes = int64_t{32} << 20;

// Checks the index file at `path`; a CheckExit. Its lines after the
// handshake go to `tellFd` (see above). `inMemoryBytes`: files up to this
// size are copied into memory, larger ones into a temporary file.
int CheckStructures(const char* path, int tellFd, int64_t inMemoryBytes = kCheckInMemoryBytes);

// The program's main: `argv` is {program, the starting process's id, path};
// its lines go to its standard output. It ends with the process that
// started it, and a crash leaves no core file behind.
int CheckProgramMain(int argc, char** argv);

}  // namespace fts
