#pragma once
// The prompt service of a benchmark that drives a command as a user would:
// each prompt (message, question, file dialog, timed message, modal form)
// is answered by the first rule whose text part it contains (a form by its
// class). Every prompt is kept; one that no rule answers is a fault of the
// run (it is answered as Cancel would be, and named in Fehler()), and so is
// a rule marked as needed that no prompt met. Installed while it lives.

#include "platform/ui/forms.h"
#include "platform/ui/prompt_service.h"
#include "shared/nachrichten_dialog.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class TBenchAntworten : public TPromptService {
public:
    TBenchAntworten() { vorher_ = SetPromptService(this); }
    ~TBenchAntworten() override { SetPromptService(vorher_); }
    TBenchAntworten(const TBenchAntworten&) = delete;
    TBenchAntworten& operator=(const TBenchAntworten&) = delete;

    // A prompt whose text contains `teil` gets `antwort` (and `wert` for a
    // file dialog or input box). `noetig`: the run must show it.
    TBenchAntworten& Antwort(const QString& teil, int antwort, bool noetig = false)
    {
        regeln_.push_back({teil, std::nullopt, antwort, {}, {}, noetig});
        return *this;
    }
    // A file dialog (of `art`) or an input box is answered OK with `wert`.
    TBenchAntworten& Wert(TPromptKind art, const QString& wert, const QString& teil = {})
    {
        regeln_.push_back({teil, art, mrOk, wert, {}, true});
        return *this;
    }
    // A modal form of class F: `fn` sets what the user would and closes it
    // (an OK is given when it left the form open).
    template <typename F>
    TBenchAntworten& Formular(std::function<void(F&)> fn)
    {
        regeln_.push_back({{}, TPromptKind::Modal, mrOk, {},
                           [fn](TCustomForm& f) {
                               F* form = dynamic_cast<F*>(&f);
                               if (form)
                                   fn(*form);
                               return form != nullptr;
                           },
                           true});
        return *this;
    }

    // Prompts no rule answers get their first button (Yes, OK) instead of
    // being a fault: for setting up, not for the measured command.
    void Nachsichtig() { nachsichtig_ = true; }

    // Every prompt shown ("Art: Text"; a timed message with its text).
    const QStringList& Texte() const { return texte_; }
    // The prompts that contain `teil`.
    QStringList Mit(const QString& teil) const { return texte_.filter(teil); }
    // What went wrong: prompts no rule answered, needed rules never met.
    QStringList Fehler() const
    {
        QStringList fehler = fehler_;
        for (const TRegel& r : regeln_)
            if (r.noetig && r.gesehen == 0)
                fehler << QStringLiteral("Erwartete Abfrage kam nicht: ") +
                              (r.form ? QStringLiteral("Formular") : r.teil);
        return fehler;
    }

    int Show(const TPrompt& p, QString* wert) override
    {
        texte_ << PromptKindName(p.Kind) + QStringLiteral(": ") + p.Text;
        for (TRegel& r : regeln_) {
            if (r.form || (r.art && *r.art != p.Kind) || (!r.teil.isEmpty() && !p.Text.contains(r.teil)))
                continue;
            if (r.teil.isEmpty() && !r.art)
                continue;
            ++r.gesehen;
            if (wert && !r.wert.isEmpty())
                *wert = r.wert;
            return r.antwort;
        }
        if (nachsichtig_)
            return p.Kind == TPromptKind::Dialog ? mrYes
                   : p.Kind == TPromptKind::Box  ? MessageBoxButtons(p.Flags).front().second
                                                 : mrOk;
        fehler_ << QStringLiteral("Unerwartete Abfrage (") + PromptKindName(p.Kind) + QStringLiteral("): ") + p.Text;
        return Abbrechend(p);
    }

    TModalResult ShowModal(TCustomForm& form) override
    {
        form.BeginModal();
        if (auto* m = dynamic_cast<TMSGDLGForm*>(&form)) {
            // A timed message: its text is kept and answered like a message.
            const QString text = m->Label1->Caption();
            texte_ << QStringLiteral("Meldung: ") + text;
            bool bekannt = false;
            for (TRegel& r : regeln_)
                if (!r.form && !r.art && !r.teil.isEmpty() && text.contains(r.teil)) {
                    ++r.gesehen;
                    bekannt = true;
                    break;
                }
            if (!bekannt && !nachsichtig_)
                fehler_ << QStringLiteral("Unerwartete Meldung: ") + text;
            form.ModalResult = mrOk;
        } else {
            texte_ << QStringLiteral("Formular: ") + form.Name + QStringLiteral(" [") + form.Caption() +
                          QStringLiteral("]");
            bool bekannt = false;
            for (TRegel& r : regeln_)
                if (r.form && r.form(form)) {
                    ++r.gesehen;
                    bekannt = true;
                    break;
                }
            if (!bekannt) {
                fehler_ << QStringLiteral("Unerwartetes Formular: ") + form.Name + QStringLiteral(" [") +
                               form.Caption() + QStringLiteral("]");
                form.ModalResult = mrCancel;
            }
            if (form.ModalResult == mrNone)
                form.ModalResult = mrOk;
        }
        form.CloseModal();
        const TModalResult ergebnis = form.ModalResult;
        form.EndModal();
        return ergebnis;
    }

private:
    struct TRegel {
        QString teil;
        std::optional<TPromptKind> art;
        int antwort;
        QString wert;
        std::function<bool(TCustomForm&)> form;
        bool noetig;
        int gesehen = 0;
    };

    static int Abbrechend(const TPrompt& p)
    {
        if (p.Kind == TPromptKind::Box) {
            const int knoepfe = p.Flags & 0x0F;
            return knoepfe == MB_OK ? IDOK : knoepfe == MB_YESNO ? IDNO : IDCANCEL;
        }
        if (p.Kind == TPromptKind::Dialog && !p.Buttons.Contains(mbCancel))
            return p.Buttons.Contains(mbNo) ? mrNo : mrOk;
        return p.Kind == TPromptKind::Message || p.Kind == TPromptKind::Exception ? mrOk : mrCancel;
    }

    TPromptService* vorher_ = nullptr;
    bool nachsichtig_ = false;
    std::vector<TRegel> regeln_;
    QStringList texte_;
    QStringList fehler_;
};
