#pragma once

#include "toolkit/icon.h"

#include <QImage>
#include <optional>
#include <QPointer>
#include <QUrl>
#include <QWidget>

class QNetworkAccessManager;
class QNetworkReply;

namespace toolkit {

class ProgressRing;

// An image loaded from a URL: a progress ring while loading (showing the fraction received once
// the size is known), the image scaled to cover the widget (cropped, centred, rounded corners)
// or to fit inside it once loaded, and a placeholder icon on a neutral
// fill when there is no URL or loading failed. A new URL cancels the load of the previous one.
class UrlImage : public QWidget
{
    Q_OBJECT
public:
    enum class State { Empty, Loading, Loaded, Failed };
    Q_ENUM(State)
    // Cover fills the widget and crops; Contain shows the whole image inside it.
    enum class Fit { Cover, Contain };

    explicit UrlImage(QWidget *parent = nullptr);
    ~UrlImage() override;

    // The caller's manager (it must outlive the widget); without one the widget makes its own.
    void setNetworkAccessManager(QNetworkAccessManager *manager);
    // An empty or invalid URL shows the placeholder.
    void setUrl(const QUrl &url);
    QUrl url() const { return _url; }
    State state() const { return _state; }
    QImage image() const { return _image; }

    void setPlaceholderIcon(IconKind icon);
    void setCornerRadius(int radius);
    void setFit(Fit fit);
    Fit fit() const { return _fit; }
    // The ring's diameter (clamped to the ring's 16..40); 0, the default, follows the size.
    void setRingDiameter(int diameter);
    // The fraction received of a load whose size is known, else nullopt.
    std::optional<double> progress() const;

    QSize sizeHint() const override { return {120, 120}; }

Q_SIGNALS:
    void stateChanged(toolkit::UrlImage::State state);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void setState(State state);
    void finished(QNetworkReply *reply);
    void cancel();

    QPointer<QNetworkAccessManager> _manager;
    QPointer<QNetworkReply> _reply;
    ProgressRing *_ring;
    QUrl _url;
    QImage _image;
    State _state = State::Empty;
    IconKind _placeholder = IconKind::Image;
    int _radius = 8;
    Fit _fit = Fit::Cover;
    int _ringDiameter = 0;
};

} // namespace toolkit
