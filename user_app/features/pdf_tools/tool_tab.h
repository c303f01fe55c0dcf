#pragma once

#include <QList>
#include <QScrollArea>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class Button;
class IconButton;
class ProgressRing;
class QLabel;
class QVBoxLayout;

// A job's text under its tab's run button: while it runs, and what it ended with.
struct JobStatus {
    enum class Kind { Running, Succeeded, Failed };
    Kind kind = Kind::Running;
    QString text;

    friend bool operator==(const JobStatus&, const JobStatus&) = default;
};

// One tool tab of the PDF tools: what it does, the output folder, the area that picks (or takes
// dropped) PDFs, the chosen files, and the run button, or the job's progress while it runs. It
// is built once from what never changes and refreshed from the screen's state.
class ToolTab : public QScrollArea {
    Q_OBJECT

public:
    static constexpr int kPadding = 16;
    static constexpr int kSpacing = 16;
    static constexpr int kHeaderIconSize = 32;
    static constexpr int kRowIconSize = 20;
    static constexpr int kFolderIconSize = 24;
    static constexpr int kNoteIconSize = 18;
    static constexpr qreal kNoteTint = 0.1;
    static constexpr int kRunButtonHeight = 48;
    static constexpr int kSpinnerDiameter = 36;

    struct Actions {
        std::function<void()> clear;
        std::function<void()> browse;
        std::function<void()> folder;
        std::function<void()> run;
        std::function<void(int index)> remove;
        // Local paths of files dropped on the browse area.
        std::function<void(const QStringList& paths)> drop;
    };

    // What changes: refresh() shows it.
    struct Contents {
        QString buttonLabel;
        QStringList fileNames; // as shown, in list order
        std::optional<QString> outputDir;
        bool busy = false;
        std::optional<JobStatus> status;
    };

    ToolTab(const QString& title, const QString& description, const QString& iconName,
            int minimumFiles, Actions actions, QWidget* parent = nullptr);
    ~ToolTab() override;

    void refresh(const Contents& contents);

    // The parts, for focus order and for tests.
    [[nodiscard]] Button* runButton() const { return m_run; }
    [[nodiscard]] Button* folderButton() const { return m_folderButton; }
    [[nodiscard]] QWidget* browseArea() const;
    [[nodiscard]] Button* clearButton() const { return m_clear; }
    // The close icon of entry `index`; null when there is no such entry.
    [[nodiscard]] IconButton* removeButton(int index) const;
    [[nodiscard]] QString folderText() const;
    [[nodiscard]] QString countText() const;
    // The job's text as shown (while it runs, or its final text), empty when none shows.
    [[nodiscard]] QString statusText() const;
    [[nodiscard]] QStringList shownFileNames() const;
    [[nodiscard]] bool showsSpinner() const;

private:
    class BrowseArea;
    class ElidedLabel;
    struct FileRow;

    [[nodiscard]] QWidget* buildHeader(const QString& title, const QString& description,
                                       const QString& iconName);
    [[nodiscard]] QWidget* buildBatchNote();
    [[nodiscard]] QWidget* buildFolderRow();
    [[nodiscard]] QWidget* buildFileList();
    [[nodiscard]] QWidget* buildBottom(const QString& iconName);
    FileRow& row(int index);

    int m_minimumFiles;
    Actions m_actions;

    ElidedLabel* m_folderLabel = nullptr;
    Button* m_folderButton = nullptr;
    BrowseArea* m_browse = nullptr;
    QWidget* m_list = nullptr;
    QLabel* m_count = nullptr;
    Button* m_clear = nullptr;
    QVBoxLayout* m_rows = nullptr;
    QList<FileRow> m_fileRows;
    QWidget* m_busyView = nullptr;
    ProgressRing* m_spinner = nullptr;
    QLabel* m_progressText = nullptr;
    Button* m_run = nullptr;
    QLabel* m_finalText = nullptr;
    bool m_wasBusy = false;
};
