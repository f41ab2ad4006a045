/*
 * Keeps the engine's start-up values in one function-local static; initialize copies the
 * messenger, the root view and the UTF-8 assets path into it.
 */
#include "platform/app_context.h"

namespace platform {

void AppContext::initialize(KivoraAppContextRef context)
{
    AppContext &self = instance();
    self._messenger = KivoraAppContextGetMessenger(context);
    self._rootWidget = static_cast<QWidget *>(KivoraAppContextGetRootWidget(context));
    self._assetsPath = QString::fromUtf8(KivoraAppContextGetAssetsPath(context));
}

AppContext &AppContext::instance()
{
    static AppContext context;
    return context;
}

} // namespace platform
