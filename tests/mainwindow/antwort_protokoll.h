#pragma once
// A user who answers every question the same way and keeps every text shown:
// a question (Yes/No) with the answer given, a message box with its first
// button, every other prompt and every modal notice with OK.

#include "platform/ui/prompt_service.h"
#include "shared/nachrichten_dialog.h"

#include <QString>

#include <vector>

class TAntwortProtokoll : public TPromptService {
public:
    explicit TAntwortProtokoll(int frageAntwort) : frageAntwort_(frageAntwort) { vorher_ = SetPromptService(this); }
    ~TAntwortProtokoll() override { SetPromptService(vorher_); }
    TAntwortProtokoll(const TAntwortProtokoll&) = delete;
    TAntwortProtokoll& operator=(const TAntwortProtokoll&) = delete;

    int Show(const TPrompt& p, QString*) override
    {
        Texte.push_back(p.Text);
        switch (p.Kind) {
        case TPromptKind::Dialog: return frageAntwort_;
        case TPromptKind::Box: return MessageBoxButtons(p.Flags).front().second;
        default: return mrOk;
        }
    }
    TModalResult ShowModal(TCustomForm& form) override
    {
        form.BeginModal();
        if (auto* m = dynamic_cast<TMSGDLGForm*>(&form))
            Texte.push_back(m->Label1->Caption());
        form.ModalResult = mrOk;
        form.CloseModal();
        const TModalResult r = form.ModalResult;
        form.EndModal();
        return r;
    }
    bool Enthaelt(const char* teil) const
    {
        for (const QString& t : Texte)
            if (t.contains(QString::fromUtf8(teil)))
                return true;
        return false;
    }
    std::vector<QString> Texte;

private:
    int frageAntwort_;
    TPromptService* vorher_;
};
