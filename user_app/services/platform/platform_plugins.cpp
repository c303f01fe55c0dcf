/*
 * Runs the registrations in list order, with the try block inside the loop so that an exception
 * ends one entry and not the rest.
 */
#include "services/platform/platform_plugins.h"

#include "core/console.h"

#include <exception>

void registerPlugins(const std::vector<PluginRegistration>& registrations) {
    for (const PluginRegistration& registration : registrations) {
        try {
            // An empty function throws std::bad_function_call, which the first handler reports.
            registration.registerPlugin();
        } catch (const std::exception& error) {
            consoleLine(QStringLiteral("Failed to register plug-in %1: %2")
                            .arg(registration.name, QString::fromUtf8(error.what())));
        } catch (...) {
            consoleLine(QStringLiteral("Failed to register plug-in %1: unknown error")
                            .arg(registration.name));
        }
    }
}
