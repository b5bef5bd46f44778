#pragma once
// TEreignisBlick: runs a test's check whenever a widget gets an event of a
// kind (a title change, a paint), while the command under test runs.

#include <QEvent>
#include <QObject>

#include <functional>
#include <utility>

class TEreignisBlick : public QObject {
public:
    TEreignisBlick(QObject* ziel, QEvent::Type art, std::function<void()> wenn)
        : ziel_(ziel), art_(art), wenn_(std::move(wenn))
    {
        ziel_->installEventFilter(this);
    }
    ~TEreignisBlick() override { ziel_->removeEventFilter(this); }
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (o == ziel_ && e->type() == art_)
            wenn_();
        return false;
    }

private:
    QObject* ziel_;
    QEvent::Type art_;
    std::function<void()> wenn_;
};
