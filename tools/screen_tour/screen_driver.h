#pragma once

#include <QDir>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <chrono>
#include <functional>

class AnimationClock;
class QAbstractItemView;

// Uses the client's window as its user does, and photographs it. Widgets are found by what a
// screen reader calls them (their accessible name, else the text they show), clicks land where
// the pointer would, keys go to the focus. Waiting is for events: a wait for the hub or the
// screen lets the wall clock and the network run but not the animations; the animations run
// only before a click and a photograph, when the screen is left to settle. A step that does not
// come to pass throws, with what was expected.
class ScreenDriver {
public:
    // How long the animations run before a click or a photograph: longer than the longest of
    // them, and of a sheet closing and the next opening.
    static constexpr int kSettleMs = 1200;
    static constexpr std::chrono::seconds kWaitLimit{30};

    ScreenDriver(AnimationClock& clock, const QDir& photos);

    // Shows `window` at the tour's size and waits until it is active.
    void showWindow(QWidget* window, QSize size);

    // --- What the window shows. ---
    // The widgets called `name` that are not hidden, on screen or not (a page coming in, one
    // behind another, one behind a barrier).
    [[nodiscard]] QList<QWidget*> present(const QString& name) const;
    [[nodiscard]] bool isPresent(const QString& name) const { return !present(name).isEmpty(); }
    // Those that a click at their centre would reach, top to bottom, left to right.
    [[nodiscard]] QList<QWidget*> clickable(const QString& name) const;
    // The list view called `name` that is not hidden; null when there is none.
    [[nodiscard]] QAbstractItemView* list(const QString& name) const;
    // The texts of its rows, as a screen reader reads them.
    [[nodiscard]] QStringList rows(const QString& listName) const;
    // Whether the keyboard focus is in the widget called `name`.
    [[nodiscard]] bool hasFocus(const QString& name) const;

    // --- What the user does. ---
    // Lets the screen settle, then clicks the one widget called `name` that a click reaches, or
    // the `ordinal`-th of several from the top.
    void click(const QString& name, int ordinal = -1);
    // Clicks the row of the list `listName` that reads `rowText`.
    void clickRow(const QString& listName, const QString& rowText);
    // Types into the widget that has the focus, or presses a key there.
    void type(const QString& text);
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // Selects all in the focused field and types `text` over it.
    void retype(const QString& text);
    // The centre of the row of `listName` that reads `rowText`, in the window.
    [[nodiscard]] QPoint rowCentre(const QString& listName, const QString& rowText);
    // Turns the mouse wheel over the widget called `name` by `notches`, downwards when positive.
    void scroll(const QString& name, int notches);
    // A drag as the pointer makes it: press, moves in steps, and the release.
    void pressAt(QPoint at);
    void dragTo(QPoint from, QPoint to, int steps);
    void releaseAt(QPoint at);

    // --- Waiting and photographing. ---
    void waitFor(const QString& what, const std::function<bool()>& done);
    void waitForPresent(const QString& name);
    // Runs the animations on by `ms`.
    void settle(int ms = kSettleMs);
    // Settles, checks that each of `expected` can be seen, and saves the window as `name`.png.
    void photograph(const QString& name, const QStringList& expected = {},
                    int settleMs = kSettleMs);
    [[nodiscard]] const QStringList& photographs() const { return m_photos; }

private:
    [[nodiscard]] QWidget* window() const;
    [[nodiscard]] QWidget* focus() const;
    [[nodiscard]] bool lands(const QWidget* widget) const;
    // The widget's centre in the window.
    [[nodiscard]] QPoint centre(const QWidget* widget) const;

    AnimationClock& m_clock;
    QDir m_dir;
    QPointer<QWidget> m_window;
    QStringList m_photos;
};
