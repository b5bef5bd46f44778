#pragma once
// Keeps the message boxes, the exception box and the timed notices shown
// while it lives, so that a command can tell them inside its own message;
// questions, input boxes and other forms reach the user as before.
// MeldungenAlsGruende gives the texts as reasons for a message.

#include "platform/ui/prompt_service.h"

#include <QString>
#include <QStringList>

#include <vector>

class TMeldungenSammeln : public TPromptService {
public:
    TMeldungenSammeln();
    ~TMeldungenSammeln() override;
    TMeldungenSammeln(const TMeldungenSammeln&) = delete;
    TMeldungenSammeln& operator=(const TMeldungenSammeln&) = delete;

    int Show(const TPrompt& prompt, QString* value) override;
    TModalResult ShowModal(TCustomForm& form) override;

    // The service before it is in use again.
    void Beenden();
    // The texts kept, each once, in their order; without the notices'.
    QStringList Texte(bool mitHinweisen = true) const;

private:
    TPromptService& Weiter();

    TPromptService* vorher_;
    TDialogPromptService echt_;
    std::vector<TPrompt> gesammelt_;
    std::vector<bool> hinweis_;  // for each one kept: a timed notice
    bool aktiv_ = true;
};

// Texts a command met (messages, an error's text) as the reasons in its
// message: each without the engine's "nothing was changed, try again later"
// (the command did change something), ending with a stop, each once, joined
// by blanks.
QString MeldungenAlsGruende(const QStringList& texte);
