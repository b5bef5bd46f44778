#pragma once
// The full-text engine of the albums: one index file (the album's ".IA") per
// album, one entry per album record, searched with word queries.
//
// Entries. Entry n belongs to album record n. FtsAdd appends entry
// count + 1; FtsReplace and FtsDelete work on an existing entry number and
// never renumber; a deleted entry keeps its number (it simply holds no text
// and matches nothing), so FtsNumRecs stays equal to the album's record count,
// deleted records included.
//
// Indexed text. Texts arrive as Windows-1252 bytes, typically the raw image
// of a DBF record (deletion flag, then the fields, blank padded). Case is
// folded (A-Z, the umlauts Ä Ö Ü and the other Windows-1252 capitals À-Þ, Š,
// Œ, Ž, Ÿ become lower case; ß stays), zero and control bytes count as
// blanks, and every run of blanks becomes one blank, so the padding takes no
// room in the index. The folded text is stored in UTF-8.
//
// Query grammar. A query is Windows-1252 text made of words separated by
// blanks (or control characters):
//     query := word { blank word }
// Every word must occur in an entry for the entry to match (the words are
// ANDed). A word matches wherever it stands as a substring, also inside a
// longer word: "urlaub" finds "Sommerurlaub", "müller" finds "MÜLLER". Case
// is folded as for indexed text. No character has a special meaning: quotes,
// "*", "-", "OR" and the like are searched for literally. Words of three or
// more characters are looked up in the trigram index; words of one or two
// characters are checked by scanning the stored texts (slower on large
// albums, but correct). A query without any word finds nothing.
//
// Results. Handles are positive; every function answers a negative error
// code on failure (the constants below). FtsSet answers the number of
// matching entries (0 for none) and prepares them for FtsNextRec in
// ascending entry order; FtsSet answers kFtsErrNoKeys when the index holds no
// entry with text at all. FtsVerify tests one text against a query with the
// same folding and matching rules as the index.
//
// File and safety. The file is an SQLite database (application id "LXIA")
// with two FTS5 tables using the trigram tokenizer, one column "body" each,
// rowid = entry number: "fts" holds the entries as built, "recent" the
// entries changed since (it hides the same entry in "fts" and is moved into
// it in one transaction every 2 000 entries, which keeps single changes
// cheap). A file that is missing, not an index of ours, truncated or found
// corrupt answers kFtsErrUnusable (-18) and is never trusted further; so
// does a search that meets damage (SQLite's "corrupt" or "not a
// database"). Every change commits as one transaction (write-ahead log
// from the first change of a connection until its close), so a crash
// leaves the state before or after the change. A connection that changes
// nothing writes nothing: its open, searches and close leave the file as
// it was, byte for byte and with its times, and nothing beside it.
//
// Damage inside the full-text structures can leave every page sound: the
// file opens and searches miss entries without an error. FTS5's own check
// finds it, but reads the whole index (under a second for 100 000
// entries), so it runs at the first open after the file was left unclosed:
// its log, shared-memory file or journal still beside it while no program
// has it open, which only a program that died (killed, a power cut) after
// it began to write leaves. A file it finds damaged answers kFtsErrUnusable; the build makes
// it whole (it drops the full-text tables whole and makes them again). The
// check runs in a process of its own (see "Checks of the structures"); the
// open waits for it as for another program (told to the observer of
// checks, which may stop it: the open answers kFtsErrBusy then).
//
// Several programs may have the same index open. The file is never removed
// or replaced: FtsCreate rewrites the rows of an existing index inside one
// write transaction of the file itself, held until FtsClose commits it.
// Meanwhile the other programs keep their handles and search the old rows;
// they see the new ones when the build commits. A build that fails, is
// dropped (FtsDiscard) or whose process dies leaves the old rows. Before a
// build writes into the file it checks the file's pages (a file can open
// and still be damaged where the open does not look). Only a missing file,
// an unusable one, or one whose pages the build found damaged is made anew,
// in place: first an empty index, committed, then the build as above. A
// file that another program still has open is not touched then
// (kFtsErrInUse): every connection holds a read lock on a byte of the file
// (outside SQLite's) for as long as it has the file open, also one that
// only reads, and the file is made anew only under a write lock on that
// byte; SQLite's own locks are looked at as well. A log or shared-memory
// file that no program uses any more is removed before the new file is
// made, so it is never replayed onto it. Damage that a change or a build
// meets later answers kFtsErrUnusable, never a write error. A file that
// cannot be written (for example on a CD) opens for reading; changes then
// answer kFtsErrReadOnly.
//
// Waits. A change waits while another program writes the index (a single
// change for a moment, a build until it commits): in steps, up to a limit
// (30 s unless set), telling an observer every 25 ms of it, which may stop
// the wait (the program lets events through and stops on Esc). A wait that
// ran out or was stopped answers kFtsErrBusy and changes nothing; for as long
// as the limit after it, that handle's changes answer kFtsErrBusy at once
// instead of waiting again while the other program is still at work. A call
// made while the observer runs (from an event it let through) answers
// kFtsErrBusy.
//
// The numeric arguments of FtsOpen and FtsCreate (the callers pass 20, 0 and
// 20, 2, 1, 1) and the mode of FtsVerify are accepted for the callers' sake
// and do not change how the engine works; only FtsOpen's last argument
// kFtsOpenReadOnly opens the file for reading only: nothing is written to it
// (no change of its journal mode, no log beside it), changes answer
// kFtsErrReadOnly, searches answer as ever.
//
// A file put in place of the one a handle has open from outside (copied
// over, or removed) is followed: every call but FtsNextRec and FtsVerify
// first looks whether the file at the index's name is still the one it
// reads, and opens the new one when it is not (a handle whose file was
// removed, or replaced by no index of ours, answers kFtsErrUnusable). A
// handle that found its file unusable tries again once the file has changed.
//
// Entries left for later. An entry whose text may differ from its record's
// is marked beside the index in the file "<index>-pending", one mark a line
// (FtsMarkPending): a record about to be written is marked before its write
// by the program that writes it ("owned"), and an entry whose change could
// not be made after its record was written (another program keeps the
// index past the wait, the wait was stopped, a write failed) is marked
// "written". Marks are on the disk when the call that made them returns
// (the file synced), so a record written after its mark is never on the
// disk without it. The file outlives the program that made the mark, and it
// can be written while another program holds the index for a build; once
// made it stays (with no mark in it when all are dropped), so only the mark
// that makes it syncs its folder. A
// search checks every marked record against its text as it is now
// (FtsPending: recNos). Whichever program writes the index next, ends a
// build of it or opens it puts the entries of the "free" marks from the
// records as they are then, and drops those marks (FtsDropPending): the
// written ones, and the owned ones whose program has ended (killed, a power
// cut) — never a mark another program made after it read them, and never
// one another program owns while it still runs (it may not have written
// its record yet; it puts the entry and drops the mark itself). A program
// on another machine counts as running. Marks are read, made and dropped
// under a lock of that file alone, held only for the moment of it; the
// index is not touched. Only a regular file of one name is taken for the
// marks: anything else of that name (a symbolic link, a hard link to
// another file, a FIFO, a folder, a device) is left as it is, unread and
// unwritten, and the calls answer kFtsErrNotAFile at once. A mark whose
// write failed leaves no part of its line behind.
//
// Checks of the structures. FTS5's own check (see "Damage inside the
// full-text structures") can also run while the program works:
// FtsCheckBegin registers it for a file the program has open, FtsCheckRun
// runs it (on a thread of the caller's). It always runs in a process of its
// own, the program "lumadex-fts-check" (fts_check.h; it uses the same
// SQLite): SQLite may crash inside that check on some damaged files, and
// only that process dies then. Only a process that answers this build's
// handshake counts. One that says the file is damaged, dies of a fault of
// its own (a crash inside the check) or whose check of its copy runs past
// its limit (a minute and a second for every MB of the file, unless set)
// counts as a damaged file, unless its read of the file ran slower than a
// MB a second for a second or more (a slow medium: the check could not
// run); its read of the file has no limit while it reads on. A check that could not run is an outcome of
// its own (kFtsErrNotChecked, FtsCheckFailure says why): the program
// missing, not executable, not started, no answer of this build, killed
// from outside, out of memory, no room for its copy, silent, or its read
// of the file standing still. Such a file is searched as it is, but never
// taken as sound (FtsCheckNotRun tells it). The check copies the file in
// one read transaction, so it holds no program's change up; it writes
// nothing. While it runs, a search
// of that file waits for it, told to the observer of checks (every 25 ms,
// which may stop the wait: the search answers kFtsErrStopped and does not
// run); a file it finds damaged answers kFtsErrUnusable to every handle of
// this program (searches included, never with hits missing) until the
// index is built anew, or this program has closed it with all of its
// handles (the next open's check finds it again).
//
// A file this program found sound (a check, or a build it committed), took
// as sound (FtsTakeAsSound: the caller knows its stamp as the one of its
// last sound check), or opens again unchanged since it closed it so, is
// reported with its stamp once this program has closed it
// (FtsSoundFilesClosed), unless a handle met damage in it meanwhile, or
// another program changed it meanwhile: the file's stamp is compared with
// the one this program's own last write or check left before each write,
// check and take as sound, and at the close. A caller that keeps the stamp
// need not check the file again while it finds that stamp: it means
// "unchanged since this program last wrote or checked it".
//
// All functions may be called from any thread; calls are serialised.

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

constexpr int kFtsErrArgument = -2;   // unknown handle, bad record number or file name
constexpr int kFtsErrReadOnly = -8;   // the index file cannot be written
constexpr int kFtsErrWrite = -9;      // the change could not be written (disk full, I/O)
constexpr int kFtsErrBusy = -10;      // another program keeps the index locked past the wait
constexpr int kFtsErrInUse = -11;     // unusable or damaged, but another program still has the file open
constexpr int kFtsErrNotAFile = -12;  // the marks file's name holds no regular file (a link, a FIFO, a folder)
constexpr int kFtsErrNoKeys = -13;    // the index holds no entry with text
constexpr int kFtsErrStopped = -14;   // the wait for a check of the file's structures was stopped
constexpr int kFtsErrNotChecked = -15;  // the check of the file's structures could not run
constexpr int kFtsErrUnusable = -18;  // missing, foreign, truncated or corrupt index file

// FtsOpen's last argument for an index used for reading only.
constexpr int kFtsOpenReadOnly = 1;

// Opens an existing index file; a positive handle, kFtsErrUnusable, or
// kFtsErrBusy when another program kept it locked past the wait.
// `b` kFtsOpenReadOnly: for reading only (see "File and safety").
int FtsOpen(const char* fileName, int a, int b);
// Starts building the index of the file anew (see "File and safety"): the
// handle holds the file's write transaction with no entries; FtsAdd fills
// it, FtsClose commits it, FtsDiscard drops it. A file that is missing,
// unusable or damaged is made anew first. A positive handle, or a negative
// error code (kFtsErrBusy, kFtsErrInUse for a file that would have to be
// made anew while another program has it open, kFtsErrReadOnly,
// kFtsErrWrite, kFtsErrUnusable when a file made anew is still unusable).
int FtsCreate(const char* fileName, int a, int b, int c, int d);
// Appends one entry; its number (count + 1), or a negative error code.
int FtsAdd(int handle, std::string_view text);
// Replaces the text of entry recNo (1..count); recNo, or a negative error code.
int FtsReplace(int handle, std::string_view text, int recNo);
// Stores the text as entry recNo, replacing it (1..count) or appending it
// (count + 1); recNo, or a negative error code. Two programs that store the
// same record's entry at once both land on its number.
int FtsPut(int handle, std::string_view text, int recNo);
// Deletes the text of entry recNo (1..count), keeping its number; recNo, or a
// negative error code.
int FtsDelete(int handle, int recNo);
// Sets a query and starts a search; the number of matches, or kFtsErrNoKeys
// or another negative error code.
int FtsSet(int handle, std::string_view query);
// The next matching entry number of the search, or 0 when there is none more.
int FtsNextRec(int handle);
// The number of entries (deleted ones included), or kFtsErrUnusable (or
// another negative error code).
int FtsNumRecs(int handle);
// 1 when the text matches the query, 0 when not, or a negative error code.
int FtsVerify(int handle, std::string_view text, std::string_view query, int mode);
// Closes the handle; a build is committed (its entries replace the old ones
// as one change). 0, or a negative error code (a build that could not be
// committed left the old entries; kFtsErrUnusable when it met damage).
int FtsClose(int handle);
// Closes the handle; a build is dropped and the old entries stay. 0, or
// kFtsErrArgument for an unknown handle.
int FtsDiscard(int handle);

// How the engine waits for another program (see "Waits"). Each part may be
// left empty: the steady clock, a sleep, 30 s, no observer. The observer is
// told on the waiting thread every 25 ms of a wait (`over` false; false
// stops the wait) and once when a wait it was told of ends (`over` true).
struct FtsWaiting {
    std::function<std::chrono::steady_clock::time_point()> now;
    std::function<void(std::chrono::microseconds)> pause;
    std::function<std::chrono::milliseconds()> limit;
    std::function<bool(const std::string& file, std::chrono::milliseconds waited, bool over)> observer;
};
void FtsSetWaiting(FtsWaiting waiting);

// The marks of entries left for later, as FtsPending read them (or as
// FtsMarkPending made them).
struct FtsPendingMarks {
    // Every record marked, ascending, each once: their entries may not hold
    // their records' texts.
    std::vector<int> recNos;
    // The records whose marks may be put now by any program (the record was
    // written, or the program that owned the mark has ended), ascending.
    std::vector<int> free;
    // What a drop removes: the lines of `free` (or those made), and the file
    // they were read from (the tag its first line holds) and how far.
    std::vector<std::string> ids;
    std::string generation;
    long long end = 0;
};
// Marks the records' entries for later (see "Entries left for later"), in
// one write, synced: `owned` before this program writes the records (only
// it puts and drops these marks while it runs), else as written. `made`
// (may be null) receives the marks made, for FtsDropPending once their
// entries are put. 0, or kFtsErrWrite / kFtsErrReadOnly when the marks
// could not be written (none of them then), kFtsErrNotAFile when the marks
// file's name holds no regular file of one name, kFtsErrBusy when another
// program kept the marks locked past a moment, kFtsErrArgument for a
// record number below 1.
int FtsMarkPending(const char* indexFileName, const std::vector<int>& recNos, bool owned, FtsPendingMarks* made);
// The written mark of one record.
int FtsMarkPending(const char* indexFileName, int recNo);
// Reads the marks (none when there is no file). 0, or a negative error code.
int FtsPending(const char* indexFileName, FtsPendingMarks& marks);
// Drops the marks listed in `marks` (the free ones FtsPending read, or the
// ones FtsMarkPending made); every other mark stays. 0, or a negative
// error code (the marks then stay).
int FtsDropPending(const char* indexFileName, const FtsPendingMarks& marks);

// Stores the texts as the entries of their records in one transaction, in
// their order, each as FtsPut stores it (replaced, or appended as count + 1);
// the change is on the disk when the call returns. 0, or a negative error
// code: then none of them is stored.
struct FtsEntry {
    int recNo = 0;
    std::string text;
};
int FtsPutMany(int handle, const std::vector<FtsEntry>& entries);

// Told of every sync the full-text engine makes (fsync or fdatasync of the
// index file or its log through SQLite, of the marks file, of a folder),
// with the path synced, just before it is made; for the tests and benches
// that count them. Only connections opened while an observer is set tell
// their index's syncs. Empty (the default): nobody is told.
using FtsSyncObserver = std::function<void(const std::string& path)>;
void FtsSetSyncObserver(FtsSyncObserver observer);
// Tells the observer of a sync of `path` (the engine's own syncs).
void FtsNoteSync(const std::string& path);

// An index file as it is: its identity, size, time of change and time of
// its last change of any kind (its status, which no program can set back),
// and two fields of its SQLite header: the write version (byte 18: 1 for
// a rollback journal, 2 for a write-ahead log) and the file change counter
// (bytes 24..27), which every writing transaction of any SQLite program
// counts up while the file is in rollback mode. Times alone prove nothing
// on media that keep them coarsely (FAT keeps the time of change in steps
// of 2 s): a change within the same step leaves them as they were, the
// counter not. In WAL mode the counter stays while transactions go into
// the log; a file closed by the engine is in rollback mode (it leaves its
// log only while open), and one found in WAL mode is not proven unchanged.
struct FtsFileStamp {
    unsigned long long device = 0, inode = 0;
    long long size = 0, changed = 0, statusChanged = 0;
    unsigned writeVersion = 0;  // 0: the header could not be read
    unsigned long changeCounter = 0;
    bool operator==(const FtsFileStamp&) const = default;
};
int FtsStampOf(const char* fileName, FtsFileStamp& stamp);
// The header's write version of a file in rollback mode.
constexpr unsigned kRollbackVersion = 1;
// Whether the stamp `kept` proves the file whose stamp is now `now`
// unchanged since: equal in all, and in rollback mode (where every
// writer's commit counts the change counter up).
bool FtsStampHolds(const FtsFileStamp& kept, const FtsFileStamp& now);
// The grain of the file times the engine reads (0, the default: as the
// file system gives them); tests set 2 s to stand for a FAT medium.
void FtsSetTimeGrain(std::chrono::nanoseconds grain);
// Registers a check of the full-text structures of the index file (see
// "Checks of the structures"); the file must be open through a handle of
// this program. A ticket for FtsCheckRun (which must follow), or a negative
// error code (kFtsErrArgument when no handle has the file open).
// `waitForEngine` false: kFtsErrBusy at once while another call holds the
// engine (a search that waits for a begun check holds it: whoever runs the
// checks must not wait for it).
int FtsCheckBegin(const char* fileName, bool waitForEngine = true);
// Why a check of the file's structures could not run.
struct FtsCheckFailure {
    enum class Why {
        None,
        Missing,        // the check program is not there (`program`)
        NotExecutable,  // it is there but cannot be run
        StartFailed,    // it could not be started (`detail`: the system's error number)
        NoMemory,       // not enough memory to start it, or for its copy of the file
        NoRoom,         // no room for its temporary copy of a large file
        NotOurs,        // it gave no handshake of this build (`detail`: its exit code, -1 while it ran)
        Killed,         // ended from outside (`detail`: the signal)
        Silent,         // it stopped answering
        Unreadable,     // its read of the file stood still (a medium that reads nothing more)
        Slow,           // its check ran past its limit after a read slower than a MB a second
        Busy,           // the file could not be read at any try (told by callers that gave up)
    };
    Why why = Why::None;
    std::string program;
    int detail = 0;
};
// Runs the check of the ticket, on any thread, in a process of its own. 0
// when the file is sound, kFtsErrUnusable when it is damaged (every handle
// of this program answers so while it has the file open, until the index
// is built anew), kFtsErrNotChecked when the check could not run (why in
// `failure`; trying again at once would meet the same), kFtsErrBusy when
// it could not be checked now (another program held the file, the file
// was put in place of another meanwhile: try again later), kFtsErrStopped
// when it was stopped (FtsStopChecks, or a build of the file),
// kFtsErrReadOnly when the file cannot be opened for the check,
// kFtsErrArgument for a ticket that is not (or no more) waiting to run (a
// build of the file or FtsStopChecks ended it before it ran).
int FtsCheckRun(int ticket, FtsCheckFailure* failure = nullptr);
// The file, open through a handle of this program, is taken as sound: its
// stamp before this program opened it, `before`, was the one of its last
// sound check. 0; kFtsErrArgument when no handle has it open, or its stamp
// when this program took its hold was not `before`, or another program
// changed it since; kFtsErrUnusable when a check found it damaged;
// kFtsErrNotChecked when its check at the open could not run.
int FtsTakeAsSound(const char* fileName, const FtsFileStamp& before);
// Whether the last check of the file, open through a handle of this
// program, could not run (the check at its open after an unclean close, or
// FtsCheckRun's), and why; false once a check of it ran, or a build of it
// was committed.
bool FtsCheckNotRun(const char* fileName, FtsCheckFailure& failure);
// Whether the check program in use answers this build's handshake: 0, or
// kFtsErrNotChecked and why not.
int FtsCheckProgramAnswers(FtsCheckFailure* failure = nullptr);
// The files a check of this program found sound, or that it built or took
// as sound (see "Checks of the structures"), and that it has closed since
// with all of its handles, each with its stamp as its last close left it
// (each reported once): while a file's stamp stays so, it holds what was
// checked, changed only by the transactions of the programs that keep it.
std::vector<std::pair<std::string, FtsFileStamp>> FtsSoundFilesClosed();
// Stops the checks that run (they answer kFtsErrStopped) and ends those
// registered that have not begun; before the program ends.
void FtsStopChecks();
// The same for the checks of one file (a command is about to hold it
// alone); returns at once: FtsChecksRunning tells when they are over.
void FtsStopChecksOf(const char* fileName);
// Whether a check of that file runs or is registered.
bool FtsChecksRunning(const char* fileName);

// How checks run. Each part may be left empty: the program
// "lumadex-fts-check" beside the running program's binary (a binary of the
// build tree, a test or a bench, uses the one the build put there), a limit
// of a minute and a second for every MB of the file for the check of its
// copy, a minute for a process to give its handshake, to say anything, and
// to read more of the file, and the observer of FtsWaiting. The observer is
// told of the waits for a check (see "Checks of the structures") as
// FtsWaiting's is of its waits.
struct FtsCheckSettings {
    std::string program;
    std::function<std::chrono::milliseconds(long long fileBytes)> limit;
    std::chrono::milliseconds quiet{0};
    std::function<bool(const std::string& file, std::chrono::milliseconds waited, bool over)> observer;
};
void FtsSetCheckSettings(FtsCheckSettings settings);
FtsCheckSettings FtsGetCheckSettings();
// The check program in use.
std::string FtsCheckProgram();
// The check program's file name, as it lies beside the program's binary
// (also in the program folder of a CD-R tree).
inline constexpr char kFtsCheckProgramName[] = "lumadex-fts-check";
