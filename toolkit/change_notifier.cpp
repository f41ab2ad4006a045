#include "toolkit/change_notifier.h"

namespace toolkit {

ChangeNotifier::ChangeNotifier(QObject *parent)
    : QObject(parent)
{
}

void ChangeNotifier::notifyListeners()
{
    Q_EMIT changed();
}

} // namespace toolkit
