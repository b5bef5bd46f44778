/*
 * Routes each prompt either to the service below or, once a system-requested end lets nobody be
 * asked, to a line on standard error (and sometimes the error log) with the unattended answer.
 * SystemEndeAngefordert must be called first, and EndeLaeuft is checked again on every prompt.
 */
#include "app/system_end_prompts.h"

#include "app/unattended_prompts.h"
#include "platform/ui/forms.h"
#include "platform/ui/std_ctrls.h"
#include "shared/app_exception.h"
#include "shared/nachrichten_dialog.h"

#include <cstdio>

void TSystemEndePrompts::SystemEndeAngefordert(const QString& fehlerprotokoll)
{
    angefordert_ = true;
    fehlerprotokoll_ = fehlerprotokoll;
}

bool TSystemEndePrompts::NiemandFragen() const
{
    // Both must hold: the system asked, and either the loop has terminated or the EndeLaeuft
    // callback reports the end running; an unset callback counts as not running.
    return angefordert_ && (Application->Terminated() || (EndeLaeuft && EndeLaeuft()));
}

void TSystemEndePrompts::Notieren(const QString& art, const QString& caption, const QString& text,
                                  bool insFehlerprotokoll) const
{
    const QString zeile = QStringLiteral("QV-Lumadex beim Beenden (") + art + QStringLiteral("): ") + caption +
                          QStringLiteral(": ") + QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')) +
                          QLatin1Char('\n');
    std::fputs(zeile.toUtf8().constData(), stderr);
    // The error log is written only when asked and when SystemEndeAngefordert gave a non-empty
    // path.
    if (!insFehlerprotokoll || fehlerprotokoll_.isEmpty())
        return;
    TAppException protokoll(nullptr);
    protokoll.SetErrorLog(fehlerprotokoll_);
    protokoll.WriteEntry(QStringLiteral("Beim Beenden: ") + text);
}

int TSystemEndePrompts::Show(const TPrompt& prompt, QString* value)
{
    if (!NiemandFragen())
        return darunter_->Show(prompt, value);
    Notieren(PromptKindName(prompt.Kind), prompt.Caption, prompt.Text, prompt.Kind != TPromptKind::Exception);
    // The caller's value gets the prompt's preset value, as if accepted unchanged.
    if (value)
        *value = prompt.Value;
    return TUnattendedPrompts::Antwort(prompt);
}

TModalResult TSystemEndePrompts::ShowModal(TCustomForm& form)
{
    if (!NiemandFragen())
        return darunter_->ShowModal(form);
    // A timed message is a message: its text is noted and it is closed.
    if (auto* meldung = dynamic_cast<TMSGDLGForm*>(&form)) {
        Notieren(QStringLiteral("Message"), form.Caption(), meldung->Label1->Caption(), false);
        return mrOk;
    }
    // Other modal forms have no known text, so their name is noted instead.
    Notieren(QStringLiteral("Modal"), form.Caption(), form.Name, false);
    return mrCancel;
}
