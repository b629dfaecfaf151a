// PictureBox: the captcha picture 图片框1. It keeps its own copy of the encoded image and shows
// it stretched to its client area; animated images play. Bytes that are empty or no decodable
// image leave it without a picture, showing its notice (if it has one) on its background.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QLabel>
#include <QMovie>
#include <memory>

#include "text/Bytes.h"

namespace quorlith {

// The most memory, in megabytes, that decoding one picture may take; anything declaring more
// is refused before it is decoded. The program sets it as Qt's image allocation limit at start.
inline constexpr int kPictureAllocationLimitMb = 32;

class PictureBox : public QLabel {
    Q_OBJECT

public:
    explicit PictureBox(QWidget* parent = nullptr);
    ~PictureBox() override;

    void setPictureBytes(const Bytes& image);
    // What the box says, drawn on its background, once bytes handed to it gave no picture.
    void setNotice(const QString& notice);
    bool showsNotice() const { return failed_ && !notice_.isEmpty(); }

    // What the box holds: the last bytes handed to it, and whether they decoded to a picture.
    const QByteArray& pictureBytes() const { return bytes_; }
    bool hasPicture() const;
    QMovie* movie() const { return movie_.get(); }

signals:
    // The left mouse button was released over the box.
    void leftButtonReleased();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void dropPicture();

    QByteArray bytes_;
    std::unique_ptr<QBuffer> buffer_;
    std::unique_ptr<QMovie> movie_;
    QString notice_;
    bool failed_ = false;  // the last bytes handed to the box gave no picture
};

}  // namespace quorlith
