#include "window/PictureBox.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include "image/ImageLibrary.h"

namespace quorlith {

// The captcha reaches the box as a GIF re-encoded within the picture bounds. Qt decodes a GIF
// into 4 bytes a pixel and refuses a picture whose pixels would pass the allocation limit, so
// every picture the re-encoding accepts must fit under that limit, or it would be fetched and
// re-encoded only to be refused here.
static_assert(kMaxImagePixels * 4 <= int64_t{kPictureAllocationLimitMb} << 20,
              "the largest picture ReencodeImage accepts must fit the picture allocation limit");

PictureBox::PictureBox(QWidget* parent) : QLabel(parent) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    setScaledContents(true);  // stretched, aspect ratio not kept
}

PictureBox::~PictureBox() {
    dropPicture();
}

void PictureBox::dropPicture() {
    // The label must let go of the movie before the movie and its buffer go away.
    clear();
    movie_.reset();
    buffer_.reset();
}

void PictureBox::setPictureBytes(const Bytes& image) {
    dropPicture();
    bytes_ = QByteArray(image.data(), image.size());
    if (!bytes_.isEmpty()) {
        buffer_ = std::make_unique<QBuffer>(&bytes_);
        buffer_->open(QIODevice::ReadOnly);
        movie_ = std::make_unique<QMovie>(buffer_.get());
        // Frames are decoded one by one from the buffer, never all held at once.
        movie_->setCacheMode(QMovie::CacheNone);
        if (movie_->isValid()) {
            setMovie(movie_.get());
            movie_->start();
        }
        if (!hasPicture()) dropPicture();
    }
    failed_ = !hasPicture();
    update();
}

void PictureBox::setNotice(const QString& notice) {
    notice_ = notice;
    update();
}

namespace {

constexpr int kSmallestNoticePixels = 8;

}  // namespace

void PictureBox::paintEvent(QPaintEvent* event) {
    QLabel::paintEvent(event);
    if (!showsNotice()) return;
    // Wrapped to the box, in the largest size up to the box's own font that fits it whole.
    const QRect area = contentsRect().adjusted(2, 1, -2, -1);
    constexpr int kFlags = static_cast<int>(Qt::AlignCenter) | static_cast<int>(Qt::TextWordWrap);
    QFont font = this->font();
    for (int pixels = QFontInfo(font).pixelSize(); pixels >= kSmallestNoticePixels; --pixels) {
        font.setPixelSize(pixels);
        const QRect needed = QFontMetrics(font).boundingRect(area, kFlags, notice_);
        if (needed.width() <= area.width() && needed.height() <= area.height()) break;
    }
    QPainter painter(this);
    painter.setFont(font);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(area, kFlags, notice_);
}

bool PictureBox::hasPicture() const {
    return movie_ && movie_->isValid() && !movie_->currentPixmap().isNull();
}

void PictureBox::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit leftButtonReleased();
    }
}

}  // namespace quorlith
