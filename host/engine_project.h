#pragma once

#include "ui_engine/ui_engine.h"

#include <string>
#include <vector>

// What the engine is to load: the asset folder, the ICU data and the application library in a
// data folder, the default entry point, and the arguments for it. The paths stay relative; the
// engine takes them relative to the executable's folder.
class EngineProject {
public:
    explicit EngineProject(const std::string& dataFolder);

    void setArguments(std::vector<std::string> arguments);

    [[nodiscard]] const std::string& assetsPath() const { return assetsPath_; }
    [[nodiscard]] const std::string& icuDataPath() const { return icuDataPath_; }
    [[nodiscard]] const std::string& libraryPath() const { return libraryPath_; }
    [[nodiscard]] const std::vector<std::string>& arguments() const { return arguments_; }

    // The engine's properties, pointing into this project: valid while it lives unchanged.
    [[nodiscard]] UiEngineProperties properties() const;

private:
    std::string assetsPath_;
    std::string icuDataPath_;
    std::string libraryPath_;
    std::vector<std::string> arguments_;
    mutable std::vector<const char*> argv_;
};
