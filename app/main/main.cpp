#include "main/main.h"

#include "platform/app_context.h"

#include <QLayout>
#include <QWidget>

void kivoraMain(const QStringList &)
{
    QWidget *view = platform::AppContext::instance().rootWidget();
    if (!view)
        return;
    auto *root = new QWidget;
    root->setObjectName(QStringLiteral("KivoraRoot"));
    view->layout()->addWidget(root);
}
