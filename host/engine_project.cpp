/*
 * Joins the data folder with three fixed names once, at construction, and keeps the arguments as
 * strings. The engine is then lent C pointers into these members, so nothing is copied for it.
 */
#include "engine_project.h"

#include <utility>

namespace {

// The platform's own separator: the engine gets the paths as the platform writes them.
#if defined(_WIN32)
constexpr char separator = '\\';
#else
constexpr char separator = '/';
#endif

} // namespace

EngineProject::EngineProject(const std::string& dataFolder)
    : assetsPath_(dataFolder + separator + "assets")
    , icuDataPath_(dataFolder + separator + "icudtl.dat")
    , libraryPath_(dataFolder + separator + "app.so") {}

void EngineProject::setArguments(std::vector<std::string> arguments) {
    arguments_ = std::move(arguments);
}

// Rebuilds the pointer array on each call, because setArguments may have replaced the strings. A
// later call therefore also invalidates the argument array handed out before.
UiEngineProperties EngineProject::properties() const {
    argv_.clear();
    for (const std::string& argument : arguments_) {
        argv_.push_back(argument.c_str());
    }
    UiEngineProperties properties{};
    properties.struct_size = sizeof(UiEngineProperties);
    properties.assets_path = assetsPath_.c_str();
    properties.icu_data_path = icuDataPath_.c_str();
    properties.app_library_path = libraryPath_.c_str();
    properties.entry_point = nullptr;
    properties.entry_point_argc = int(argv_.size());
    properties.entry_point_argv = argv_.data();
    return properties;
}
