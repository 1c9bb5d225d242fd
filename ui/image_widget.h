#pragma once
// A picture that stretches to its size and reports clicks while enabled.
#include <QPixmap>
#include <QWidget>

namespace ui {

class ImageWidget : public QWidget {
    Q_OBJECT
public:
    explicit ImageWidget(QWidget* parent) : QWidget(parent) {}
    void setPicture(const QString& resource) {
        resource_ = resource;
        update();
    }
    QString picture() const { return resource_; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    QString resource_;
};

}  // namespace ui
