#pragma once
// TFortschrittsTakt: the pace at which a long command of the window shows
// where it stands and lets events through. Its progress (a caption, a
// gauge) moves at each new percent of its steps, and events go through with
// it; in between, events go through at least every kEreignisseMs, so an Esc
// is seen also while a percent takes long. A caption or a gauge painted for
// every step cost many times the work itself in a shown window (each one a
// repaint of the control, in a real window also the window manager's).

#include <QElapsedTimer>

#include <cstdint>

class TFortschrittsTakt {
public:
    static constexpr qint64 kEreignisseMs = 50;
    enum class TSchritt {
        Nichts,       // go on
        Ereignisse,   // let events through
        Fortschritt,  // a new percent: show the progress and let events through
    };

    // `gesamt` steps (at least 1 counts).
    explicit TFortschrittsTakt(int64_t gesamt) : gesamt_(gesamt > 0 ? gesamt : 1) { seitEreignissen_.start(); }

    // Step `position` (1 to gesamt) is reached: what the command does now.
    // The first step is always a new percent.
    TSchritt Schritt(int64_t position)
    {
        if (const int64_t prozent = position * 100 / gesamt_; prozent != letztesProzent_) {
            letztesProzent_ = prozent;
            seitEreignissen_.restart();
            return TSchritt::Fortschritt;
        }
        if (seitEreignissen_.elapsed() >= kEreignisseMs) {
            seitEreignissen_.restart();
            return TSchritt::Ereignisse;
        }
        return TSchritt::Nichts;
    }

private:
    int64_t gesamt_;
    int64_t letztesProzent_ = -1;
    QElapsedTimer seitEreignissen_;
};
