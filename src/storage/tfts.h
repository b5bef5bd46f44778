#pragma once
// TFts: the full-text index of an album (its ".IA" file) as a component.
// Each method forwards to one call of the full-text engine
// (platform/fts/fts.h, which documents the query grammar and the error
// codes); the component keeps the engine's handle.
//
// Texts are Windows-1252 bytes, as the album's record buffers hold them: a
// zero-terminated text, or a QByteArray (a zero byte inside counts as a
// blank). File names are Windows-form paths ("C:\Bilder\BILDER.IA") or Linux
// paths; they are mapped through the drive map.
//
// The engine waits for another program that writes the index as the DBF
// engine waits for an album's index lock: the same clock, limit and
// observer (the busy cursor and notice, events let through, Esc stops it);
// a search that waits for a check of the index's structures is told to the
// same observer, as a wait for a check.

#include <QByteArray>
#include <QString>

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/component.h"

struct FtsPendingMarks;

// Tells a wait of the full-text engine for the file `datei` (`pruefung`: a
// wait for a check of it) to the observer of the DBF engine's waits: the
// notice, the busy cursor, Esc. False when the wait is to stop.
bool WieDieDbfEngineWarten(const std::string& datei, std::chrono::milliseconds gewartet, bool vorbei, bool pruefung);

struct FtsFileStamp;
struct FtsCheckFailure;

class TFts : public TComponent {
public:
    explicit TFts(TComponent* AOwner);
    ~TFts() override;  // closes an index that is still open; drops a build

    // The new handle (also stored), negative on failure. An index still open
    // in this component is closed first. CreateIndex starts building the
    // index anew: Add fills it, Close puts it in place of the old entries as
    // one change; Discard, a failure, or the component freed before Close
    // leave the old entries.
    int OpenIndex(const QString& FileName, int A, int B);
    int CreateIndex(const QString& FileName, int A, int B, int C, int D);

    // The new entry's number (= the album record's number), negative on error.
    int Add(const char* Text);
    int Add(const QByteArray& Text);
    int Replace(const char* Text, int RecNo);
    int Replace(const QByteArray& Text, int RecNo);
    int Delete(int RecNo);
    // Stores the text as entry RecNo: replaced (1..count) or appended
    // (count + 1); RecNo, or a negative error code.
    int Put(const QByteArray& Text, int RecNo);
    // Stores the texts as the entries of their record numbers in one
    // change, on the disk when it returns: 0, or a negative error code (then
    // none is stored).
    int PutMany(const std::vector<std::pair<int, QByteArray>>& Entries);
    // Starts a search: the number of matches, 0 for none, -13 when the index
    // holds no keys.
    int SetQuery(const char* Query);
    int SetQuery(const QByteArray& Query);
    // The next matching entry number, 0 when there is none more.
    int NextRec();
    // The number of entries, -18 when there is no usable index.
    int NumRecs();
    // 1 when the text matches the query (the engine gets Mode + 1).
    int Verify(const char* Text, const char* Query, int Mode);
    int Verify(const QByteArray& Text, const QByteArray& Query, int Mode);
    // Closes the index (committing a build); 0 when there was none open.
    int Close();
    // Closes the index; a build is dropped and the old entries stay.
    void Discard();

    int Handle() const { return handle_; }

    // Entries left for later, kept beside the index file FileName (see
    // platform/fts/fts.h): the mark of record RecNo, the marks made, and the
    // drop of the marks read. 0, or a negative error code.
    static int MarkPending(const QString& FileName, int RecNo);
    // The marks of RecNos in one write, synced: Owned before this program
    // writes the records (see fts.h); Made receives them for DropPending.
    static int MarkPending(const QString& FileName, const std::vector<uint32_t>& RecNos, bool Owned,
                           FtsPendingMarks* Made);
    static int Pending(const QString& FileName, FtsPendingMarks& Marks);
    static int DropPending(const QString& FileName, const FtsPendingMarks& Marks);

    // A check of the index file's full-text structures (see fts.h): begun
    // here (the engine's FtsCheckRun runs it, on any thread); the stamp of
    // the file as it is now, and the files found sound and closed since, by
    // their Linux paths (NativePath).
    static int CheckBegin(const QString& FileName);
    // The file, open here, is taken as sound: its stamp before the open,
    // Before, was the one of its last sound check (see fts.h).
    static int TakeAsSound(const QString& FileName, const FtsFileStamp& Before);
    // Whether the last check of the file, open here, could not run, and why.
    static bool CheckNotRun(const QString& FileName, FtsCheckFailure& Failure);
    static int StampOf(const QString& FileName, FtsFileStamp& Stamp);
    static std::vector<std::pair<QString, FtsFileStamp>> SoundFilesClosed();
    static QString NativePath(const QString& FileName);

    // Why a check of a full-text file could not run, for the user: a clause
    // that names the check program and where it was looked for ("das
    // Prüfprogramm ... fehlt").
    static QString PruefGrund(const FtsCheckFailure& Failure);

    // Why a search cannot run, for the user, after a call answered the
    // negative `code` (kFtsErrNoKeys included).
    static QString Meldung(int code);
    // Why a change of the index failed, for a message that says what could
    // not be done ("... konnte nicht neu aufgebaut werden: " + Grund).
    static QString Grund(int code);
    // Why the marks kept beside the index FileName could not be read or
    // written (MarkPending, Pending, DropPending answered `code`): Grund,
    // and for a name that holds no regular file that name and what it is.
    static QString VormerkGrund(const QString& FileName, int code);

private:
    int handle_ = 0;
};
