#pragma once

#include "features/pdf_tools/tool_tab.h"
#include "services/api_service.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class Pill;
class ProgressRing;
class QStackedWidget;
class SwipePages;
class TabBar;
class TabController;

// The PDF tools: Merge (several PDFs into one) and Grayscale (PDFs to black and white), each on
// its own tab with its own files, output folder and job. The hub does the work; the results are
// saved into the tab's folder. The app bar tells whether the hub's PDF engine is ready.
class PdfToolsScreen : public QWidget {
    Q_OBJECT

public:
    enum Tool { mergeTool, grayTool, toolCount };

    static constexpr int kEngineSpinnerDiameter = 20;

    explicit PdfToolsScreen(ApiService& api, QWidget* parent = nullptr);
    ~PdfToolsScreen() override;

    [[nodiscard]] bool gsAvailable() const { return _gsAvailable; }
    [[nodiscard]] bool checkingGs() const { return _checkingGs; }
    [[nodiscard]] const QStringList& files(Tool tool) const;
    [[nodiscard]] std::optional<QString> outputDir(Tool tool) const;
    [[nodiscard]] bool isBusy(Tool tool) const;
    [[nodiscard]] std::optional<JobStatus> status(Tool tool) const;

    [[nodiscard]] TabController* tabController() const { return _tabController; }
    [[nodiscard]] TabBar* tabBar() const { return m_tabBar; }
    [[nodiscard]] ToolTab* toolTab(Tool tool) const;
    // The engine indicator: the pill, shown once the check has ended.
    [[nodiscard]] Pill* enginePill() const { return m_pill; }
    [[nodiscard]] ProgressRing* engineSpinner() const { return m_engineSpinner; }

    // The displayed name of a local path: the text after its last backslash, else after its last
    // slash, else the whole path.
    [[nodiscard]] static QString _fileName(const QString& path);

private:
    void setState(const std::function<void()>& change);
    void refresh();

    QCoro::Task<> _checkGs();
    [[nodiscard]] QWidget* buildAppBar();
    [[nodiscard]] ToolTab* _buildMergeTab();
    [[nodiscard]] ToolTab* _buildGrayscaleTab();
    [[nodiscard]] ToolTab* _buildToolTabTemplate(const QString& description,
                                                 const QString& iconName, int minimumFiles,
                                                 ToolTab::Actions actions, const QString& title);
    [[nodiscard]] ToolTab::Actions actionsOf(Tool tool);
    [[nodiscard]] ToolTab::Contents contentsOf(Tool tool) const;

    [[nodiscard]] QStringList _pickPdfs();
    void _addMergeFiles(const QStringList& paths);
    void _addGrayFiles(const QStringList& paths);
    void addFiles(Tool tool, const QStringList& paths);
    void browse(Tool tool);
    [[nodiscard]] std::optional<QString> _pickOutputDir();
    void chooseOutputDir(Tool tool);
    void changeList(Tool tool, const std::function<void(QStringList&)>& change);
    void _showSnack(const QString& message);

    // The jobs and the download of their results (pdf_tools_screen_jobs.cpp).
    QCoro::Task<> _mergePdfs();
    QCoro::Task<> _convertGrayscale();
    // What a job does with the hub's answer: fetches the results into `folder` and tells how the
    // job ended; no value when the screen went away meanwhile.
    using SaveResults = QCoro::Task<std::optional<JobStatus>> (PdfToolsScreen::*)(QJsonObject,
                                                                                  QString);
    // A job of `tool`: uploads the tab's files to `path`, then saves the results with `save`.
    QCoro::Task<> runJob(Tool tool, QString path, QString startText, SaveResults save);
    QCoro::Task<std::optional<JobStatus>> saveMerged(QJsonObject answer, QString folder);
    QCoro::Task<std::optional<JobStatus>> saveConverted(QJsonObject answer, QString folder);
    // Saves one result into `folder`; completes with the name it was saved under. The tab of
    // `tool` shows the bytes received meanwhile.
    QCoro::Task<QString> _downloadToFolder(Tool tool, QString token, QString filename,
                                           QString folder);
    void showDownloadProgress(Tool tool, const QString& name, qint64 received);

    ApiService& m_api;

    TabController* _tabController;
    bool _gsAvailable = false;
    bool _checkingGs = true;
    QStringList _mergeFiles;
    std::optional<QString> _mergeOutputDir;
    bool _merging = false;
    QStringList _grayFiles;
    std::optional<QString> _grayOutputDir;
    bool _converting = false;
    // Each tab keeps its own job's text, so that one job's progress never shows on the other tab.
    std::optional<JobStatus> _mergeStatus;
    std::optional<JobStatus> _grayStatus;

    QStackedWidget* m_engine = nullptr;
    ProgressRing* m_engineSpinner = nullptr;
    Pill* m_pill = nullptr;
    TabBar* m_tabBar = nullptr;
    SwipePages* m_pages = nullptr;
    ToolTab* m_mergeTab = nullptr;
    ToolTab* m_grayTab = nullptr;
};
