#pragma once

#include "core/ui/text_field.h"

class IconButton;

// A search field: a magnifier in front, the hint "Search files..." unless another is set, and a
// clear button at the end while the field holds text.
class SearchField : public TextField {
    Q_OBJECT

public:
    explicit SearchField(QWidget* parent = nullptr);

    [[nodiscard]] IconButton* clearButton() const { return m_clear; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeClearButton();

    IconButton* m_clear;
};
