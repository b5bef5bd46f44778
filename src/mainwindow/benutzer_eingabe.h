#pragma once
// What counts as the user's own input (a key, a mouse button, the wheel, a
// drop, a window closed from the desktop), and TEingabeWaechter, which notes
// whether such input reached any window of the program since it began to
// watch. A dialog the program opens by itself at the start takes the click
// or key the user meant for the window: it comes only while the user has not
// begun to work.

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

inline bool IstBenutzerEingabe(const QEvent& ev)
{
    switch (ev.type()) {
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::Drop:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
        return true;
    case QEvent::Close:
        // The program closes its own windows too; the desktop's close of a
        // window comes as a spontaneous event.
        return ev.spontaneous();
    default:
        return false;
    }
}

class TEingabeWaechter : public QObject {
public:
    TEingabeWaechter() = default;
    ~TEingabeWaechter() override { Aufhoeren(); }
    TEingabeWaechter(const TEingabeWaechter&) = delete;
    TEingabeWaechter& operator=(const TEingabeWaechter&) = delete;

    // Watches from now on (again from the start when it watched before).
    void Beobachten()
    {
        Aufhoeren();
        gehandelt_ = false;
        if (QCoreApplication* app = QCoreApplication::instance()) {
            app->installEventFilter(this);
            beobachtet_ = true;
        }
    }
    bool Gehandelt() const { return gehandelt_; }

    bool eventFilter(QObject* obj, QEvent* ev) override
    {
        if (IstBenutzerEingabe(*ev)) {
            gehandelt_ = true;
            // Once is enough: no filter stays in every event's way.
            Aufhoeren();
        }
        return QObject::eventFilter(obj, ev);
    }

private:
    void Aufhoeren()
    {
        if (beobachtet_ && QCoreApplication::instance())
            QCoreApplication::instance()->removeEventFilter(this);
        beobachtet_ = false;
    }

    bool beobachtet_ = false;
    bool gehandelt_ = false;
};
