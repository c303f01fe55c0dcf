/*
 * Builds the property structure for an engine, starts the engine inside a view controller and
 * gives access to its widgets. Project owns the strings that the structure points to, and
 * RunningEngine makes the engine and then the controller from them, destroying the controller at
 * its end. Tests call flushDeferredDeletes() when they need the view's delayed deletion to have
 * happened.
 */
#pragma once

// Starting an engine with the test application, for the engine's tests.

#include "ui_engine/ui_engine.h"
#include "ui_engine/ui_engine_linux.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QEvent>
#include <QStringList>
#include <QWidget>
#include <utility>
#include <vector>

// The project of an engine: the test application library and its entry point and arguments.
class Project {
public:
    Project(QByteArray library, QByteArray entryPoint, const QStringList& arguments = {})
        : library_(std::move(library))
        , entryPoint_(std::move(entryPoint)) {
        for (const QString& argument : arguments) {
            arguments_.push_back(argument.toUtf8());
        }
        // argv_ points into the byte arrays of arguments_, so arguments_ must not change after
        // this.
        for (const QByteArray& argument : arguments_) {
            argv_.push_back(argument.constData());
        }
    }

    // The result borrows its strings from this object and must not be used after it.
    [[nodiscard]] UiEngineProperties properties() const {
        UiEngineProperties properties{};
        properties.struct_size = sizeof(properties);
        properties.assets_path = "assets";
        properties.icu_data_path = "icudtl.dat";
        properties.app_library_path = library_.constData();
        // An empty entry point is passed as null, not as an empty string.
        properties.entry_point = entryPoint_.isEmpty() ? nullptr : entryPoint_.constData();
        properties.entry_point_argc = int(argv_.size());
        properties.entry_point_argv = argv_.data();
        return properties;
    }

private:
    QByteArray library_;
    QByteArray entryPoint_;
    std::vector<QByteArray> arguments_;
    std::vector<const char*> argv_;
};

// An engine started in a view controller, destroyed with it.
struct RunningEngine {
    explicit RunningEngine(const Project& project, int width = 400, int height = 300) {
        const UiEngineProperties properties = project.properties();
        engine = UiEngineCreate(&properties);
        controller = UiEngineViewControllerCreate(width, height, engine);
        // Leaves both handles null when no controller could be made, so a test can check either.
        if (!controller)
            engine = nullptr;
    }
    ~RunningEngine() { UiEngineViewControllerDestroy(controller); }
    RunningEngine(const RunningEngine&) = delete;
    RunningEngine& operator=(const RunningEngine&) = delete;

    [[nodiscard]] QWidget* view() const {
        return reinterpret_cast<QWidget*>(
            UiEngineLinuxViewGetWidget(UiEngineViewControllerGetView(controller)));
    }
    [[nodiscard]] QWidget* root() const {
        // The root is found by its object name, at any depth below the view; null when there is no
        // view or no such widget.
        return view() ? view()->findChild<QWidget*>("testAppRoot") : nullptr;
    }

    UiEngineRef engine = nullptr;
    UiEngineViewControllerRef controller = nullptr;
};

// The engine frees the view later; this is "later".
inline void flushDeferredDeletes() {
    // A null receiver means all objects of this thread. Only deferred deletions are handled; other
    // posted events stay queued.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
