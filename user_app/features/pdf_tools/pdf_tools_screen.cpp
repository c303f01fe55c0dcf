/*
 * Holds the file list, output folder, busy flag and last job text of each tool, and redraws both
 * tabs from them. A tab reports what the member does through the callbacks of actionsOf(), the
 * handlers change the fields inside setState(), and refresh() hands each tab a fresh contentsOf().
 * The widgets that refresh() touches must therefore exist before the constructor calls it. List
 * changes made in a tab go through changeList(), which refuses them while the tool's job runs. A
 * check of the hub's PDF engine runs alongside and sets just the indicator in the app bar.
 */
#include "features/pdf_tools/pdf_tools_screen.h"

#include "core/theme.h"
#include "core/ui/app_bar.h"
#include "core/ui/pill.h"
#include "core/ui/progress_ring.h"
#include "core/ui/snack_bar.h"
#include "core/ui/swipe_pages.h"
#include "core/ui/tab_bar.h"
#include "core/ui/tab_controller.h"
#include "core/ui/text_style.h"
#include "platform/file_dialogs.h"
#include "services/multipart_body.h"

#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

PdfToolsScreen::PdfToolsScreen(ApiService& api, QWidget* parent)
    : QWidget(parent)
    , m_api(api)
    , _tabController(new TabController(toolCount, this)) {
    Palette::fill(*this, Role::background);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildAppBar());
    // The texts stay empty here because refresh() writes them with the file counts.
    m_tabBar = new TabBar(_tabController, {QString(), QString()});
    layout->addWidget(m_tabBar);
    m_pages = new SwipePages(_tabController);
    m_mergeTab = _buildMergeTab();
    m_mergeTab->setObjectName(QStringLiteral("mergeTab"));
    m_grayTab = _buildGrayscaleTab();
    m_grayTab->setObjectName(QStringLiteral("grayscaleTab"));
    // Pages go in the order of the Tool enum: mergeTool is 0 and grayTool 1, and refresh() uses
    // these values as tab indexes.
    m_pages->addPage(m_mergeTab);
    m_pages->addPage(m_grayTab);
    layout->addWidget(m_pages, 1);

    refresh();
    _checkGs();
}

PdfToolsScreen::~PdfToolsScreen() = default;

// Sets m_engineSpinner and m_pill, which refresh() uses without a null test, so it must run before
// the first refresh.
QWidget* PdfToolsScreen::buildAppBar() {
    auto* bar = new AppBar(tr("PDF Tools"));
    m_engineSpinner = new ProgressRing;
    m_engineSpinner->setDiameter(kEngineSpinnerDiameter);
    m_engineSpinner->setStrokeWidth(2);
    m_engineSpinner->setColor(Role::accent);
    m_engineSpinner->setAccessibleName(tr("Checking the PDF engine"));
    bar->addAction(m_engineSpinner);
    m_pill = new Pill(QString(), Role::success);
    m_pill->setObjectName(QStringLiteral("enginePill"));
    bar->addAction(m_pill);
    return bar;
}

ToolTab* PdfToolsScreen::_buildToolTabTemplate(const QString& description, const QString& iconName,
                                               int minimumFiles, ToolTab::Actions actions,
                                               const QString& title) {
    return new ToolTab(title, description, iconName, minimumFiles, std::move(actions));
}

// The minimum of 2 matches the test in _mergePdfs() and the button's label in contentsOf(); change
// the three together.
ToolTab* PdfToolsScreen::_buildMergeTab() {
    return _buildToolTabTemplate(tr("Combine multiple PDF files into one document."),
                                 QStringLiteral("merge_type"), 2, actionsOf(mergeTool),
                                 tr("Merge PDFs"));
}

ToolTab* PdfToolsScreen::_buildGrayscaleTab() {
    return _buildToolTabTemplate(tr("Turn color PDFs into black & white (saves printer ink)."),
                                 QStringLiteral("invert_colors"), 1, actionsOf(grayTool),
                                 tr("Convert to Grayscale"));
}

ToolTab::Actions PdfToolsScreen::actionsOf(Tool tool) {
    return {
        .clear = [this, tool] { changeList(tool, [](QStringList& list) { list.clear(); }); },
        .browse = [this, tool] { browse(tool); },
        .folder = [this, tool] { chooseOutputDir(tool); },
        .run =
            [this, tool] {
                // The returned task is dropped; the job goes on by itself and reports through the
                // tab's status.
                if (tool == mergeTool)
                    _mergePdfs();
                else
                    _convertGrayscale();
            },
        .remove =
            [this, tool](int index) {
                changeList(tool, [index](QStringList& list) {
                    // An index past the end leaves the list as it is, and with it the last job's
                    // text.
                    if (index < list.size())
                        list.removeAt(index);
                });
            },
        .drop =
            [this, tool](const QStringList& paths) {
                if (tool == mergeTool)
                    _addMergeFiles(paths);
                else
                    _addGrayFiles(paths);
            },
    };
}

const QStringList& PdfToolsScreen::files(Tool tool) const {
    return tool == mergeTool ? _mergeFiles : _grayFiles;
}

std::optional<QString> PdfToolsScreen::outputDir(Tool tool) const {
    return tool == mergeTool ? _mergeOutputDir : _grayOutputDir;
}

bool PdfToolsScreen::isBusy(Tool tool) const {
    return tool == mergeTool ? _merging : _converting;
}

std::optional<JobStatus> PdfToolsScreen::status(Tool tool) const {
    return tool == mergeTool ? _mergeStatus : _grayStatus;
}

ToolTab* PdfToolsScreen::toolTab(Tool tool) const {
    return tool == mergeTool ? m_mergeTab : m_grayTab;
}

QString PdfToolsScreen::_fileName(const QString& path) {
    // The same rule as the name a file is uploaded under.
    return MultipartBody::fileName(path);
}

void PdfToolsScreen::setState(const std::function<void()>& change) {
    change();
    refresh();
}

// Builds the whole state a tab shows. One file gives "Select 2+ PDFs" on Merge but "Convert 1
// PDF(s)" on Grayscale; three give "Merge 3 PDFs".
ToolTab::Contents PdfToolsScreen::contentsOf(Tool tool) const {
    const QStringList& list = files(tool);
    const auto n = list.size();
    ToolTab::Contents contents;
    if (tool == mergeTool)
        contents.buttonLabel = n < 2 ? tr("Select 2+ PDFs") : tr("Merge %1 PDFs").arg(n);
    else
        contents.buttonLabel = n == 0 ? tr("Select PDFs") : tr("Convert %1 PDF(s)").arg(n);
    for (const QString& path : list)
        contents.fileNames.append(_fileName(path));
    contents.outputDir = outputDir(tool);
    contents.busy = isBusy(tool);
    contents.status = status(tool);
    return contents;
}

void PdfToolsScreen::refresh() {
    // Until the check ends the spinner stands in for the pill, as _gsAvailable is still false and
    // would read as "GS Offline".
    m_engineSpinner->setVisible(_checkingGs);
    m_pill->setVisible(!_checkingGs);
    m_pill->setText(_gsAvailable ? tr("GS Ready") : tr("GS Offline"));
    m_pill->setColor(_gsAvailable ? Role::success : Role::danger);

    m_tabBar->setTabText(mergeTool, tr("📎 Merge (%1)").arg(_mergeFiles.size()));
    m_tabBar->setTabText(grayTool, tr("🎯 Grayscale (%1)").arg(_grayFiles.size()));
    m_mergeTab->refresh(contentsOf(mergeTool));
    m_grayTab->refresh(contentsOf(grayTool));
}

// Runs once, from the constructor. The result drives the indicator alone: runJob() does not look
// at it, so a job doesn't wait for the check.
QCoro::Task<> PdfToolsScreen::_checkGs() {
    QPointer<PdfToolsScreen> self(this);
    bool available = false;
    try {
        const QJsonObject answer = co_await m_api.get(QStringLiteral("/api/pdf/status"));
        // Only the JSON value true counts: a missing key, "true" as text or 1 do not.
        const QJsonValue value = answer.value(QStringLiteral("ghostscriptAvailable"));
        available = value.isBool() && value.toBool();
    } catch (...) {
        // The indicator is information only; a failed check reads as offline.
        available = false;
    }
    if (!self)
        co_return;
    setState([&] {
        _gsAvailable = available;
        _checkingGs = false;
    });
}

QStringList PdfToolsScreen::_pickPdfs() {
    QStringList paths = FileDialogs::instance().pickFiles(this, QString(), {QStringLiteral("pdf")});
    paths.removeAll(QString()); // an entry without a local path
    return paths;
}

void PdfToolsScreen::_addMergeFiles(const QStringList& paths) {
    addFiles(mergeTool, paths);
}

void PdfToolsScreen::_addGrayFiles(const QStringList& paths) {
    addFiles(grayTool, paths);
}

void PdfToolsScreen::addFiles(Tool tool, const QStringList& paths) {
    changeList(tool, [&paths](QStringList& list) {
        for (const QString& path : paths)
            if (!list.contains(path) && path.toLower().endsWith(QLatin1String(".pdf")))
                list.append(path);
    });
}

void PdfToolsScreen::changeList(Tool tool, const std::function<void(QStringList&)>& change) {
    // The tab's controls are disabled while its job runs; the list stays as the job sent it.
    if (isBusy(tool))
        return;
    setState([&] {
        QStringList& list = tool == mergeTool ? _mergeFiles : _grayFiles;
        // QStringList shares its data until one copy is written to, so this snapshot is cheap.
        // Adding nothing but duplicates leaves the list equal and the job's text in place.
        const QStringList before = list;
        change(list);
        // A finished job's text stays until the list it was about changes.
        if (list != before)
            (tool == mergeTool ? _mergeStatus : _grayStatus).reset();
    });
}

void PdfToolsScreen::browse(Tool tool) {
    if (isBusy(tool))
        return;
    // The screen can be destroyed while the dialog is open, so no member is touched before this
    // pointer is tested. changeList() tests the busy flag again afterwards.
    QPointer<PdfToolsScreen> self(this);
    const QStringList picked = _pickPdfs();
    if (!self || picked.isEmpty())
        return;
    if (tool == mergeTool)
        _addMergeFiles(picked);
    else
        _addGrayFiles(picked);
}

// An empty answer becomes no value, so a stored folder is never an empty text and runJob() need
// only test that there is one.
std::optional<QString> PdfToolsScreen::_pickOutputDir() {
    const QString folder = FileDialogs::instance().pickFolder(this, QString());
    if (folder.isEmpty())
        return std::nullopt;
    return folder;
}

void PdfToolsScreen::chooseOutputDir(Tool tool) {
    if (isBusy(tool))
        return;
    QPointer<PdfToolsScreen> self(this);
    const std::optional<QString> folder = _pickOutputDir();
    if (!self || !folder)
        return; // a cancelled dialog keeps the folder chosen before
    // Unlike a changed list, a new folder leaves the last job's text in place.
    setState([&] { (tool == mergeTool ? _mergeOutputDir : _grayOutputDir) = folder; });
}

void PdfToolsScreen::_showSnack(const QString& message) {
    SnackBar::showMessage(this, message, Role::success);
}
