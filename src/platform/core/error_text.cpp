/*
 * Turns errno values into short German reasons for messages and logs. Related codes share one
 * text, for example EACCES and EPERM, or all the network failures. A value without a case of its
 * own becomes "Systemfehler" with its number. The QFileDevice overload prefers an errno saved by
 * the caller and falls back to the kind of failure Qt records.
 */
#include "platform/core/error_text.h"

#include <cerrno>

QString FileErrorText(int error)
{
    switch (error) {
    // 0 means no errno was recorded, so the reason is unknown rather than a system error.
    case 0: return QStringLiteral("unbekannter Fehler");
    case ENOENT: return QStringLiteral("Datei oder Verzeichnis nicht gefunden");
    case ENOTDIR: return QStringLiteral("ein Teil des Pfades ist kein Verzeichnis");
    case EACCES:
    case EPERM: return QStringLiteral("keine Berechtigung");
    case ENOSPC:
    case EDQUOT: return QStringLiteral("kein Platz mehr auf dem Datenträger");
    case EFBIG: return QStringLiteral("Datei zu groß");
    case EROFS: return QStringLiteral("Datenträger schreibgeschützt");
    case EIO: return QStringLiteral("Ein-/Ausgabefehler (Datenträger beschädigt oder entfernt?)");
    case ENODEV:
    case ENXIO: return QStringLiteral("Datenträger nicht im Zugriff");
    case EEXIST: return QStringLiteral("Datei schon vorhanden");
    case EISDIR: return QStringLiteral("ist ein Verzeichnis");
    case ENOTEMPTY: return QStringLiteral("Verzeichnis nicht leer");
    // ELOOP and EMLINK have texts that say a link is left alone. These are the codes for a
    // symbolic link or a file with several names that is not replaced.
    case ELOOP: return QStringLiteral("ist eine symbolische Verknüpfung, sie wird nicht überschrieben");
    case EMLINK:
        return QStringLiteral("hat weitere feste Verknüpfungen (Hardlinks), sie wird nicht ersetzt, damit alle Namen "
                              "denselben Inhalt behalten");
    case ENAMETOOLONG: return QStringLiteral("Name zu lang");
    case EMFILE:
    case ENFILE: return QStringLiteral("zu viele offene Dateien");
    case ENOMEM: return QStringLiteral("zu wenig Arbeitsspeicher");
    case EBUSY:
    case ETXTBSY: return QStringLiteral("Datei wird gerade benutzt");
    case EAGAIN: return QStringLiteral("vorübergehend nicht möglich");
    case EINTR: return QStringLiteral("unterbrochen");
    case EINVAL: return QStringLiteral("ungültiger Name oder Vorgang");
    case EXDEV: return QStringLiteral("Ziel liegt auf einem anderen Datenträger");
    case EBADF: return QStringLiteral("Datei nicht geöffnet");
    case ENOLCK: return QStringLiteral("Datenträger kennt keine Sperren");
    case ENOSYS:
    case EOPNOTSUPP: return QStringLiteral("vom Datenträger nicht unterstützt");
    case ESTALE: return QStringLiteral("Netzlaufwerk nicht mehr erreichbar");
    case ENOTCONN:
    case ECONNREFUSED:
    case ECONNRESET:
    case EHOSTUNREACH:
    case ENETUNREACH:
    case ENETDOWN: return QStringLiteral("Netzverbindung unterbrochen");
    case ETIMEDOUT: return QStringLiteral("Zeitüberschreitung");
    // Any other value keeps its number. For example, errno 123 without a case reads "Systemfehler
    // 123".
    default: return QStringLiteral("Systemfehler %1").arg(error);
    }
}

QString FileErrorText(const QFileDevice& file, int savedErrno)
{
    // A saved errno wins over Qt's kind. A write that failed with ENOSPC reads "kein Platz mehr
    // auf dem Datenträger", not "Schreibfehler".
    if (savedErrno != 0)
        return FileErrorText(savedErrno);
    switch (file.error()) {
    case QFileDevice::ReadError: return QStringLiteral("Lesefehler");
    case QFileDevice::WriteError: return QStringLiteral("Schreibfehler");
    case QFileDevice::OpenError: return QStringLiteral("lässt sich nicht öffnen");
    case QFileDevice::ResourceError: return QStringLiteral("Datenträger voll oder keine Mittel mehr frei");
    case QFileDevice::PermissionsError: return QStringLiteral("keine Berechtigung");
    case QFileDevice::TimeOutError: return QStringLiteral("Zeitüberschreitung");
    // NoError and every kind without its own case land here.
    default: return QStringLiteral("unbekannter Fehler");
    }
}
