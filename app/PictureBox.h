// PictureBox: the captcha picture 图片框1. It keeps its own copy of the encoded image and shows
// it stretched to its client area; animated images play. Bytes that are empty or no decodable
// image leave it blank, showing only its background.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QLabel>
#include <QMovie>
#include <memory>

#include "text/Bytes.h"

namespace quorlith {

class PictureBox : public QLabel {
    Q_OBJECT

public:
    explicit PictureBox(QWidget* parent = nullptr);
    ~PictureBox() override;

    void setPictureBytes(const Bytes& image);

    // What the box holds: the last bytes handed to it, and whether they decoded to a picture.
    const QByteArray& pictureBytes() const { return bytes_; }
    bool hasPicture() const;
    QMovie* movie() const { return movie_.get(); }

signals:
    // The left mouse button was released over the box.
    void leftButtonReleased();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void dropPicture();

    QByteArray bytes_;
    std::unique_ptr<QBuffer> buffer_;
    std::unique_ptr<QMovie> movie_;
};

}  // namespace quorlith
