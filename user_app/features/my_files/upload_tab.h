#pragma once

#include <QScrollArea>

class Button;
class QVBoxLayout;

// The Upload tab: the "Create Folder" button, the upload area, and the kinds of file the hub
// takes, as chips that wrap onto as many lines as they need.
class UploadTab : public QScrollArea {
    Q_OBJECT

public:
    static constexpr int kPadding = 16;
    static constexpr int kSpacing = 16;

    // Takes `uploadArea` and shows it under the button.
    explicit UploadTab(QWidget* uploadArea, QWidget* parent = nullptr);

    [[nodiscard]] Button* createFolderButton() const { return m_createFolder; }

private:
    QVBoxLayout* m_layout;
    Button* m_createFolder;
};
