// Albums on inserted CDs: the search over the CD-ROM drives, the check of
// each album found and its registration in the album manager table.
#include "mainwindow/main_form.h"

#include "datagrid/dk_table.h"
#include "platform/core/file_utils.h"
#include "platform/core/win_path.h"
#include "platform/ui/dialogs.h"
#include "shared/general_files.h"
#include "shared/general_texts.h"
#include "shared/nachrichten_dialog.h"
#include "shared/qk_find.h"
#include "shared/utility_files.h"
#include "storage/tdbe.h"

// Only drives D to Z that report CDROM and hold a DATA folder are searched. The result is 1 as
// soon as any album found on them passes the check, whether it was already registered or not, and
// 0 otherwise.
int TMainForm::CheckObNeueAlbenAufCDR(bool beimStart)
{
    int ergebnis = 0;
    for (char buchstabe = 'D'; buchstabe <= 'Z'; ++buchstabe) {
        const QString wurzel = QString(QLatin1Char(buchstabe)) + QStringLiteral(":\\");
        const QString daten = wurzel + QStringLiteral("DATA\\");
        if (LaufwerksTyp(wurzel) != QLatin1String("CDROM") || !DirectoryExists(daten))
            continue;
        // The marker is cleared before the first search, so an empty value afterwards means that
        // search reported no file and the drive is skipped.
        letzteGefundeneDatei_.clear();
        QKFind1->SetStartPath(daten);
        QKFind1->SetFilePattern(QStringLiteral("*.DBF"));
        QKFind1->Subdirs = true;
        QKFind1->Execute();
        if (letzteGefundeneDatei_.isEmpty())
            continue;
        gefundeneAlben_.Clear();
        QKFind2->SetStartPath(daten);
        QKFind2->SetFilePattern(QStringLiteral("*.dbf"));
        QKFind2->Subdirs = true;
        QKFind2->Execute();
        // The loop works on its own copy of the found albums.
        const TStringList alben = gefundeneAlben_;
        for (int i = 0; i < alben.Count(); ++i) {
            const QString eintrag = alben[i];
            if (BilderDBFChecken2(ExtractFilePath(eintrag), ExtractFileName(eintrag)) <= 0)
                continue;
            ergebnis = 1;
            // Without an open manager table, albums are only checked and counted, never
            // registered.
            if (!TableBilderDatenbanken->Active())
                continue;
            // Linear search over the rows: by the full path, else by the
            // bare file name that some rows hold.
            const QString gesucht = eintrag.trimmed().toLower();
            const QString nurName = ExtractFileName(eintrag).trimmed().toLower();
            bool vollerPfad = false;
            // A value of 0 serves as "no row found by name yet".
            uint32_t namensZeile = 0;
            double namensBytes = 0;
            DbeBilderDatenbanken->GoTop();
            while (!DbeBilderDatenbanken->Eof()) {
                const QString pfad = DbeBilderDatenbanken->GetTrimString(QStringLiteral("PFAD")).trimmed().toLower();
                if (pfad == gesucht) {
                    vollerPfad = true;
                    break;
                }
                if (pfad == nurName && namensZeile == 0) {
                    namensZeile = DbeBilderDatenbanken->RecNo();
                    namensBytes = DbeBilderDatenbanken->GetDouble(QStringLiteral("BYTESDBF"));
                }
                DbeBilderDatenbanken->Skip(1);
            }
            if (vollerPfad)
                continue;
            if (namensZeile != 0) {
                // A row found by name is updated only when the file's size differs from its stored
                // BYTESDBF. With 40960 stored and 40960 on the CD, nothing is written.
                if (static_cast<double>(qktFileSize(eintrag)) != namensBytes) {
                    DbeBilderDatenbanken->Go(namensZeile);
                    BilderDBFinDBFVerwaltungEintragen(eintrag, 0, 1);
                }
            } else {
                const auto anbieten = [this, &eintrag] {
                    if (MessageDlg(QStringLiteral("Neues Fotoalbum (Bilderdatenbank) auf CD(R) gefunden, ") + eintrag +
                                       QStringLiteral(" jetzt in Fotoalben-Manager eintragen ?"),
                                   mtConfirmation, TMsgDlgButtons{mbYes, mbNo}) == mrYes)
                        BilderDBFinDBFVerwaltungEintragen(eintrag, 1, 0);
                };
                // At program start the question is handed to StartHinweis; otherwise it is asked
                // at once.
                if (beimStart)
                    StartHinweis(anbieten);
                else
                    anbieten();
            }
        }
    }
    // The list is emptied so it keeps no paths from the last drive searched.
    gefundeneAlben_.Clear();
    return ergebnis;
}

void TMainForm::NeueFotoalbenaufCDsuchen1Click(TObject* Sender)
{
    if (auto* component = dynamic_cast<TComponent*>(Sender))
        PrgWavSpielen(component->Tag);
    // The caption is kept, cut to its first 100 characters, and that shortened form is set back
    // after the search.
    const QString caption = Caption().left(100);
    SetCaption(QStringLiteral("Suche nach neuen Fotoalben auf eingelegten CD´s ...."));
    // The hint appears only when no album on any CD passed the check.
    if (CheckObNeueAlbenAufCDR() == 0)
        Hinweis(QStringLiteral("Abschlußmeldung"),
                QStringLiteral("Keine neuen Fotoalben auf eingelegten CD(R)s gefunden !"), 110);
    SetCaption(caption);
}
