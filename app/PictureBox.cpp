#include "app/PictureBox.h"

#include <QMouseEvent>

namespace quorlith {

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
    update();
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
