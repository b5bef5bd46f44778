// The information boxes of the database bridge reach the user through the
// program's prompt service (an OK box), so tests script them like any other;
// a failure at the end of a scope guard goes where a failed command's
// exception goes; the engine's waits for a busy album show on screen and
// stop on Esc or when the program is to end.

#include "platform/data/dbi.h"
#include "platform/dbf/lock_wait.h"
#include "platform/ui/forms.h"
#include "platform/ui/prompt_service.h"
#include "storage/database_bridge.h"

#include <QFile>
#include <QFileInfo>

#include <atomic>

namespace {

std::function<void(const QString&)>& WaitNotice()
{
    static std::function<void(const QString&)> notice;
    return notice;
}

// The album a wait is about: the table beside the index file.
QString AlbumOf(const std::string& indexPath)
{
    const QFileInfo index(QFile::decodeName(QByteArray::fromStdString(indexPath)));
    return index.completeBaseName() + QStringLiteral(".DBF");
}

std::function<bool()>& WaitStop()
{
    static std::function<bool()> stop;
    return stop;
}

std::atomic<uint64_t> escStopps{0};

// The innermost TNurWasSofortGeht alive (nullptr: none).
TNurWasSofortGeht*& NurSofort()
{
    static TNurWasSofortGeht* innen = nullptr;
    return innen;
}

}  // namespace

uint64_t AlbumWartenMitEscGestoppt() { return escStopps.load(); }

TNurWasSofortGeht::TNurWasSofortGeht() : aussen_(NurSofort()) { NurSofort() = this; }

TNurWasSofortGeht::~TNurWasSofortGeht() { NurSofort() = aussen_; }

void SetAlbumWaitNotice(std::function<void(const QString& text)> notice) { WaitNotice() = std::move(notice); }

void SetAlbumWaitStop(std::function<bool()> stop) { WaitStop() = std::move(stop); }

void ConnectLockWaitToUser()
{
    dbf::SetLockWaitObserver([shown = false, before = crDefault](const dbf::LockWaitState& state) mutable {
        const auto& notice = WaitNotice();
        if (state.over) {
            if (shown) {
                Screen->SetCursor(before);
                if (notice)
                    notice(QString());
            }
            shown = false;
            return true;
        }
        // The program ends (or is to end): the album is left to the other
        // program at once, without letting events run.
        if (const auto& stop = WaitStop(); stop && stop())
            return false;
        // Work nobody asked for does not wait, nor read a whole table.
        if (TNurWasSofortGeht* nurSofort = NurSofort()) {
            nurSofort->gestoppt_ = true;
            return false;
        }
        if (!shown) {
            shown = true;
            before = Screen->Cursor();
            Screen->SetCursor(crHourGlass);
            if (notice && !state.records)
                notice((state.check ? QStringLiteral("Warte auf die Prüfung der Volltextdatenbank des Albums %1 "
                                                     "(Esc bricht ab) ...")
                                    : QStringLiteral("Warte auf das Album %1, das ein anderes Programm gerade benutzt "
                                                     "(Esc bricht ab) ..."))
                           .arg(AlbumOf(state.file)));
        }
        // The read that holds an index another program writes against the
        // album's entries: told with how far it got.
        if (notice && state.records)
            notice(QStringLiteral("Prüfe den Index des Albums %1 an seinen Einträgen: %2 % (Esc bricht ab) ...")
                       .arg(AlbumOf(state.file))
                       .arg(state.percent));
        if (!Application->EscapePressed())
            return true;
        ++escStopps;
        return false;
    });
}

void ConnectDatabaseInfoToPrompts()
{
    SetDatabaseInfoHandler([](const QString& text) {
        TPrompt prompt;
        prompt.Kind = TPromptKind::Box;
        prompt.Caption = QStringLiteral("Information");
        prompt.Text = text;
        prompt.Flags = MB_OK | MB_ICONINFORMATION;
        PromptService()->Show(prompt, nullptr);
    });
}

void ConnectDatabaseErrorsToApplication()
{
    SetDatabaseErrorHandler([](const std::exception& error) { Application->HandleException(nullptr, error); });
}
