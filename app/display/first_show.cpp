/*
 * Runs work once when a widget is first shown: at once if it is already visible, otherwise through
 * an event filter parented to the widget that fires on the first Show event.
 */
#include "first_show.h"

#include <QEvent>
#include <QObject>
#include <QWidget>

namespace {

class FirstShowFilter : public QObject {
public:
    FirstShowFilter(QWidget* widget, std::function<void()> work) : QObject(widget), work(std::move(work))
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && work) {
            watched->removeEventFilter(this);
            // Cleared before running, so a Show sent during the work cannot run it again.
            std::function<void()> once = std::move(work);
            work = nullptr;
            once();
            deleteLater();
        }
        return false;
    }

private:
    std::function<void()> work;
};

}  // namespace

void onFirstShow(QWidget* widget, std::function<void()> work)
{
    if (!widget || !work)
        return;
    if (widget->isVisible()) {
        work();
        return;
    }
    new FirstShowFilter(widget, std::move(work));
}
