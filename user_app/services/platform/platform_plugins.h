#pragma once

#include <QString>
#include <functional>
#include <vector>

// One platform-side plug-in of the application and how to register it.
struct PluginRegistration {
    QString name;
    std::function<void()> registerPlugin; // throws when the plug-in cannot be registered
};

// Runs every registration on its own: one that fails prints a console line naming the plug-in and
// its error, and the others still run. The feature that needs a failed plug-in fails where used.
void registerPlugins(const std::vector<PluginRegistration>& registrations);
