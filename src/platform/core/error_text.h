#pragma once
// The reason of a failed system call (an errno value) in German, for the
// program's messages and logs: the C library's own texts follow the
// process locale, which is English on most machines (and "C" in the tests),
// and an English reason does not belong in a German message.

#include <QFileDevice>
#include <QString>

// The reason for `error` ("keine Berechtigung", "kein Platz mehr auf dem Datenträger", ...);
// for a value without a text of its own, "Systemfehler <n>".
QString FileErrorText(int error);
// The reason a call of `file` failed: of errno as it was right after the
// call (`savedErrno`, taken before anything else ran), else of the kind of
// failure the file reports (Qt's own texts are English).
QString FileErrorText(const QFileDevice& file, int savedErrno);
