#include "platform/ui/closing_keys.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QKeyEvent>
#include <QSet>
#include <QWidget>

#include <optional>
#include <utility>

namespace {

const char* const kByItself = "lumadexVonSelbstGeschlossen";

// Sees every key event the window system delivers and the hiding of every
// window. A key event passes once for each widget it is passed on to, until
// one takes it: each step answers the same when taken again.
class TClosingKeyWatch : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            // Key events the program sends itself are copies of one seen.
            return e->spontaneous() && Key(*static_cast<QKeyEvent*>(e));
        case QEvent::MouseButtonPress:
            if (e->spontaneous())
                grace_.invalidate();  // the user went on with the mouse
            return false;
        case QEvent::Hide:
            if (auto* w = qobject_cast<QWidget*>(watched); w && w->isWindow() && w->isModal()) {
                for (int key : std::as_const(held_))
                    closing_[key].reset();
                // Gone by itself: the user may be pressing its key just now.
                if (w->property(kByItself).toBool())
                    grace_.start();
            }
            return false;
        default:
            return false;
        }
    }

private:
    // True when the event belongs to a stroke that closed a modal window.
    bool Key(const QKeyEvent& k)
    {
        const int key = k.key();
        const auto it = closing_.find(key);
        if (k.isAutoRepeat())
            return it != closing_.end();
        if (k.type() == QEvent::KeyRelease) {
            held_.remove(key);
            if (it == closing_.end())
                return false;
            it.value() = k.timestamp();
            return true;
        }
        held_.insert(key);
        // The first stroke after a window went by itself: a key that would
        // have closed it ends there, any other key passes and ends the
        // watch for it.
        const bool meant = grace_.isValid() && !grace_.hasExpired(kGoneByItselfGraceMs) && ClosesWindows(key);
        grace_.invalidate();
        if (it != closing_.end()) {
            // A held key comes as release and press at one time where the
            // window system does not mark its repeats (X, when the press has
            // not arrived yet as the release is read): the stroke goes on.
            if (it.value() && *it.value() != 0 && *it.value() == k.timestamp()) {
                it.value().reset();
                return true;
            }
            // Pressed anew: the user's next stroke.
            closing_.erase(it);
        }
        if (!meant)
            return false;
        closing_[key].reset();
        return true;
    }

    static bool ClosesWindows(int key)
    {
        return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape || key == Qt::Key_Space;
    }

    QSet<int> held_;  // pressed and not yet released
    QElapsedTimer grace_;  // since a modal window went by itself
    // The keys held when a modal window went, with the time of their
    // release once it came.
    QHash<int, std::optional<quint64>> closing_;
};

}  // namespace

void MarkClosedByItself(QWidget* window, bool byItself)
{
    if (window)
        window->setProperty(kByItself, byItself);
}

void WatchClosingKeys()
{
    static TClosingKeyWatch* watch = nullptr;
    if (watch || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    watch = new TClosingKeyWatch();
    watch->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(watch);
}
