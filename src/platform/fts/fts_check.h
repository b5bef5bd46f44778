#pragma once
// The check of an index file's full-text structures (FTS5's own check) as
// the program "lumadex-fts-check" runs it, in a process of its own: on some
// damaged files SQLite dies inside that check, and only this process dies
// then. The engine (fts.cpp) starts it and reads its exit code; a process
// that died or ran past its limit counts as a damaged file.
//
// The check reads the file in one read transaction (never under the file's
// write lock: other programs go on writing meanwhile) into memory, and
// runs FTS5's check on that copy. It writes nothing to the file.
//
// Plain C++ over SQLite and POSIX, so the program stays small and starts
// at once.

namespace fts {

// How the check process ends: its exit code.
enum CheckExit : int {
    kCheckSound = 0,       // the full-text structures hold together
    kCheckDamaged = 1,     // they do not, or the file is no database at all
    kCheckBusy = 2,        // the file could not be read now (another program holds it)
    kCheckCannotOpen = 3,  // the file cannot be opened (missing, no permission)
    kCheckUsage = 4,       // called with other arguments
};

// Checks the index file at `path`; a CheckExit. Once the file is read, its
// schema version (which a build of the index counts up) is written to
// `schemaFd` as decimal text and a line end, before the check runs.
int CheckStructures(const char* path, int schemaFd);

// The program's main: `argv` is {program, the starting process's id, path};
// the schema version goes to its standard output. It ends with the process
// that started it, and a crash leaves no core file behind.
int CheckProgramMain(int argc, char** argv);

}  // namespace fts
