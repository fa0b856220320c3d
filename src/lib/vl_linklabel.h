// A label that looks and acts like a link: blue, underlined, with a hand cursor, clickable.
#pragma once

#include <QLabel>

namespace vmc {

class TvmLinkLabel : public QLabel {
    Q_OBJECT
public:
    TvmLinkLabel(QWidget* parent, const char* name);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

} // namespace vmc
