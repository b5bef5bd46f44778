#include "album/meldungen_sammeln.h"

#include "storage/dbf_routines.h"

TMeldungenSammeln::TMeldungenSammeln() : vorher_(SetPromptService(this)) {}

TMeldungenSammeln::~TMeldungenSammeln() { Beenden(); }

int TMeldungenSammeln::Show(const TPrompt& prompt, QString* value)
{
    if (prompt.Kind != TPromptKind::Message && prompt.Kind != TPromptKind::Exception)
        return Weiter().Show(prompt, value);
    gesammelt_.push_back(prompt);
    return mrOk;
}

TModalResult TMeldungenSammeln::ShowModal(TCustomForm& form) { return Weiter().ShowModal(form); }

void TMeldungenSammeln::Beenden()
{
    if (aktiv_)
        SetPromptService(vorher_);
    aktiv_ = false;
}

QStringList TMeldungenSammeln::Texte() const
{
    QStringList texte;
    for (const TPrompt& p : gesammelt_)
        if (!texte.contains(p.Text))
            texte << p.Text;
    return texte;
}

void TMeldungenSammeln::Zeigen()
{
    Beenden();
    for (const TPrompt& p : gesammelt_)
        PromptService()->Show(p, nullptr);
    gesammelt_.clear();
}

TPromptService& TMeldungenSammeln::Weiter() { return vorher_ ? *vorher_ : echt_; }

QString MeldungenAlsGruende(const QStringList& texte)
{
    QStringList gruende;
    for (const QString& text : texte) {
        QString grund = GrundOhneNichtsGeaendert(text);
        if (!grund.isEmpty() && !grund.endsWith(QLatin1Char('.')) && !grund.endsWith(QLatin1Char('!')))
            grund += QLatin1Char('.');
        if (!grund.isEmpty() && !gruende.contains(grund))
            gruende << grund;
    }
    return gruende.join(QLatin1Char(' '));
}
