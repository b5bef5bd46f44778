#pragma once
// TAppException: the program's last-chance exception handler. Every
// exception that escapes an event or command handler is appended to the
// error log ("User: " line, date and time, message, empty line; CR LF,
// Windows-1252) and then shown as the framework shows exceptions.
//
// One message per user action: a failure with the same message as the one
// shown last, met again before the user pressed a key, a mouse button or
// turned the wheel since that message closed (or while it is still open),
// is neither shown nor logged again. Several handlers of one key press or
// click may meet one cause (an album another program keeps busy: the
// grid's move, the count panel, a view that reads the album again); the
// user is told once.

#include <exception>
#include <memory>

#include "platform/ui/component.h"

class QObject;

class TAppException : public TComponent {
public:
    explicit TAppException(TComponent* AOwner) : TComponent(AOwner) {}
    ~TAppException() override;

    QString ErrorLog() const { return errorLog_; }
    void SetErrorLog(const QString& v);
    QString UserName() const { return userName_; }
    void SetUserName(const QString& v);

    // The handler, of the form of the application's exception event.
    void HandleException(TObject* Sender, const std::exception& E);
    // Makes HandleException the application's exception event; it is taken
    // off again when the component goes.
    void Install();
    // Appends an entry to the error log without showing it; false when the
    // file can be neither appended to nor created (passed over in silence).
    bool WriteEntry(const QString& message);

private:
    // Whether `message` repeats the message shown last within one action.
    bool Repeated(const QString& message) const;

    QString errorLog_;
    QString userName_;
    bool installed_ = false;
    // Counts the user's actions (key presses, mouse presses, wheel turns).
    std::unique_ptr<QObject> actions_;
    QString shown_;           // the message shown last
    int showing_ = 0;         // how many of those are open now
    uint64_t shownAfter_ = 0;  // the action count when it closed
};

// The error log of the program: program folder + "LumadexLog.txt".
QString DefaultErrorLogName();
