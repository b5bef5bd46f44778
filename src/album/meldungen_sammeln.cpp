/*
 * Stands in as the prompt service while it lives and remembers the one set before. Message and
 * exception prompts and timed notices are kept and answered OK instead of shown. Everything else
 * goes on to the earlier service, or to a dialog service of its own when there was none. Beenden
 * puts the earlier service back, once.
 */
#include "album/meldungen_sammeln.h"

#include "shared/nachrichten_dialog.h"
#include "storage/dbf_routines.h"

TMeldungenSammeln::TMeldungenSammeln() : vorher_(SetPromptService(this)) {}

TMeldungenSammeln::~TMeldungenSammeln() { Beenden(); }

int TMeldungenSammeln::Show(const TPrompt& prompt, QString* value)
{
    if (prompt.Kind != TPromptKind::Message && prompt.Kind != TPromptKind::Exception)
        return Weiter().Show(prompt, value);
    gesammelt_.push_back(prompt);
    // One flag per kept prompt, in step with gesammelt_, so Texte can leave the notices out.
    hinweis_.push_back(false);
    return mrOk;
}

TModalResult TMeldungenSammeln::ShowModal(TCustomForm& form)
{
    // A timed notice (NachrichtenDialog) is a message too.
    if (auto* notiz = dynamic_cast<TMSGDLGForm*>(&form)) {
        TPrompt p;
        p.Kind = TPromptKind::Message;
        p.Caption = notiz->Caption();
        p.Text = notiz->Label1->Caption();
        gesammelt_.push_back(p);
        hinweis_.push_back(true);
        return mrOk;
    }
    return Weiter().ShowModal(form);
}

void TMeldungenSammeln::Beenden()
{
    // aktiv_ makes the destructor's call after an explicit Beenden do nothing.
    if (aktiv_)
        SetPromptService(vorher_);
    aktiv_ = false;
}

QStringList TMeldungenSammeln::Texte(bool mitHinweisen) const
{
    QStringList texte;
    for (size_t i = 0; i < gesammelt_.size(); ++i)
        if ((mitHinweisen || !hinweis_[i]) && !texte.contains(gesammelt_[i].Text))
            texte << gesammelt_[i].Text;
    return texte;
}

TPromptService& TMeldungenSammeln::Weiter() { return vorher_ ? *vorher_ : echt_; }

QString MeldungenAlsGruende(const QStringList& texte)
{
    QStringList gruende;
    for (const QString& text : texte) {
        QString grund = GrundOhneNichtsGeaendert(text);
        // For example, "Datei fehlt" gets a stop and "Fertig!" stays as it is; a text left empty
        // is dropped.
        if (!grund.isEmpty() && !grund.endsWith(QLatin1Char('.')) && !grund.endsWith(QLatin1Char('!')))
            grund += QLatin1Char('.');
        if (!grund.isEmpty() && !gruende.contains(grund))
            gruende << grund;
    }
    return gruende.join(QLatin1Char(' '));
}
