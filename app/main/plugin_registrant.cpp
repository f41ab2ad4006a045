/*
 * Calls each application-side plug-in's registration in list order, catching anything it throws,
 * so one failing plug-in costs only its own registration and its error goes to the debug log.
 */
#include "main/plugin_registrant.h"

#include <QDebug>

#include <exception>

void PluginRegistrant::registerAll(const QList<platform::AppPlugin> &plugins)
{
    for (const auto &plugin : plugins) {
        try {
            plugin.registerPlugin();
        } catch (const std::exception &error) {
            qDebug().noquote() << "`" + plugin.name + "` threw an error: "
                                      + QString::fromUtf8(error.what())
                                      + ". The app may not function as expected until this "
                                        "plug-in is fixed.";
        } catch (...) {
            // A throw that is not a std::exception carries no message, so only the plug-in's name
            // is printed.
            qDebug().noquote() << "`" + plugin.name + "` threw an unknown error. The app may not "
                                                      "function as expected until this plug-in "
                                                      "is fixed.";
        }
    }
}
