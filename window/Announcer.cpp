#include "window/Announcer.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace quorlith {

namespace {

QAccessibleInterface* MakeInterface(const QString& className, QObject* object) {
    if (className != QLatin1String(Notice::staticMetaObject.className())) return nullptr;
    auto* widget = qobject_cast<QWidget*>(object);
    // Its name is the line said (the widget's accessible name).
    return widget ? new QAccessibleWidget(widget, QAccessible::Notification) : nullptr;
}

}  // namespace

Notice::Notice(QWidget* parent) : QWidget(parent) {
    static const bool installed = [] {
        QAccessible::installFactory(MakeInterface);
        return true;
    }();
    (void)installed;
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(0, 0, 0, 0);
    // Out of view until its first line.
    hide();
}

Announcer::Announcer(QWidget* parent) {
    for (Notice*& notice : notices_) notice = new Notice(parent);
}

void Announcer::announce(const QString& text) {
    if (text.isEmpty()) return;
    Notice* notice = notices_[next_];
    next_ = (next_ + 1) % notices_.size();
    notice->setAccessibleName(text);
    // Showing raises the event a screen reader hears (a notification coming into view); hiding
    // first makes it come into view again.
    notice->hide();
    notice->show();
}

}  // namespace quorlith
