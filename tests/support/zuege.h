#pragma once
// The moves of an album's work area through the engine's move seam: a
// call run after the n-th move, between two entries of a walk, or the n-th
// move failed.

#include "platform/dbf/file_io.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <functional>
#include <memory>
#include <string>

namespace lxtest {

// Runs `fn` once the work areas of the table `tabelle` (a Linux path) made
// `zuege` moves, at the next point where the running command lets events
// through (a walk's gauge does so before each entry): outside every call
// of the engine. The seam posts it, and a posted call runs at the command's
// next turn of the event loop, however busy the machine is.
class TNachZuegen {
public:
    TNachZuegen(std::string tabelle, int zuege, std::function<void()> fn) : stand_(std::make_shared<TStand>())
    {
        stand_->fn = std::move(fn);
        dbf::SetMoveFaultHook([stand = stand_, tabelle = std::move(tabelle), zuege](const std::string& pfad) {
            if (pfad == tabelle && ++stand->zuege == zuege)
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [stand] {
                        if (stand->aus)
                            return;
                        stand->erreicht = true;
                        stand->fn();
                    },
                    Qt::QueuedConnection);
            return false;
        });
    }
    ~TNachZuegen()
    {
        dbf::SetMoveFaultHook({});
        stand_->aus = true;
    }
    TNachZuegen(const TNachZuegen&) = delete;
    TNachZuegen& operator=(const TNachZuegen&) = delete;
    bool Erreicht() const { return stand_->erreicht; }

private:
    struct TStand {
        std::function<void()> fn;
        int zuege = 0;
        bool erreicht = false;
        bool aus = false;  // the test is past it: a late call does nothing
    };
    std::shared_ptr<TStand> stand_;
};

// Fails the `zug`-th move of the work areas of `tabelle` from now, that one
// only (as an unreadable record fails it); 0: none fails, the moves are only
// counted. Gone at its end.
class TZugFehler {
public:
    TZugFehler(std::string tabelle, int zug) : tabelle_(std::move(tabelle)), zug_(zug)
    {
        dbf::SetMoveFaultHook([this](const std::string& pfad) {
            if (pfad != tabelle_)
                return false;
            const bool dran = ++zuege_ == zug_;
            fehler_ += dran ? 1 : 0;
            return dran;
        });
    }
    ~TZugFehler() { dbf::SetMoveFaultHook({}); }
    TZugFehler(const TZugFehler&) = delete;
    TZugFehler& operator=(const TZugFehler&) = delete;
    // How often the chosen move failed (1 once it was reached).
    int Fehler() const { return fehler_; }
    int Zuege() const { return zuege_; }

private:
    std::string tabelle_;
    int zug_;
    int zuege_ = 0;
    int fehler_ = 0;
};

// The moves of the work areas of `tabelle` through the seam: counted, and
// failed from a point the test chooses (`einmal`: only that one, else every
// one after it). Gone at its end.
class TZuege {
public:
    explicit TZuege(std::string tabelle, bool einmal = true) : tabelle_(std::move(tabelle)), einmal_(einmal)
    {
        dbf::SetMoveFaultHook([this](const std::string& pfad) {
            if (pfad != tabelle_)
                return false;
            ++zuege_;
            const bool dran = ab_ != 0 && zuege_ >= ab_ && !(einmal_ && fehler_ > 0);
            fehler_ += dran ? 1 : 0;
            return dran;
        });
    }
    ~TZuege() { dbf::SetMoveFaultHook({}); }
    TZuege(const TZuege&) = delete;
    TZuege& operator=(const TZuege&) = delete;
    // The k-th move from now fails (and, unless `einmal`, every one after).
    void Zaehlen(int k) { ab_ = zuege_ + k; }
    int Fehler() const { return fehler_; }

private:
    std::string tabelle_;
    bool einmal_;
    int zuege_ = 0;
    int ab_ = 0;
    int fehler_ = 0;
};

}  // namespace lxtest
