#pragma once
// The prompt service of an end the system asked for (SIGTERM, SIGINT: the
// session ends). Once that end runs (its steps save the settings and close
// the albums) and after it, nobody is asked anything: the session is going
// away and does not wait for an answer. Each message and question is then
// written to standard error and, when it is no exception (those the
// program's exception handler has logged already), to the error log, and
// answered with its safe choice as TUnattendedPrompts answers it (OK, No,
// Cancel; a modal form closes with Cancel). Before the end runs (while
// dialogs close and a command stops, or a dialog the user still works in
// holds the end) and in a run the user ends, every prompt goes to the
// service below.

#include "platform/ui/prompt_service.h"

#include <QString>

#include <functional>

class TSystemEndePrompts : public TPromptService {
public:
    explicit TSystemEndePrompts(TPromptService* darunter) : darunter_(darunter) {}

    // The system asked for the end; `fehlerprotokoll` is the error log
    // (Windows form; empty: none).
    void SystemEndeAngefordert(const QString& fehlerprotokoll);
    bool SystemEnde() const { return angefordert_; }
    // Whether the program's end runs (or ran); the end of the main loop
    // counts as well.
    std::function<bool()> EndeLaeuft;

    int Show(const TPrompt& prompt, QString* value) override;
    TModalResult ShowModal(TCustomForm& form) override;

private:
    bool NiemandFragen() const;
    void Notieren(const QString& art, const QString& caption, const QString& text, bool insFehlerprotokoll) const;

    TPromptService* darunter_;
    bool angefordert_ = false;
    QString fehlerprotokoll_;
};
