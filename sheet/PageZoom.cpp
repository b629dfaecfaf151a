/*
 * Scales a freshly built QTextDocument by one factor. The default font, indent width and tab stop
 * distance change first, then each frame and table format, block format, block character format
 * and fragment character format. The Scaled helpers take a format by value and return a changed
 * copy, and ScaleProperties multiplies a list of properties, scaling only fixed lengths, ints and
 * reals. ScaleDocument reads every block and fragment format before changing any, then applies
 * them all inside one edit block.
 */
#include "sheet/PageZoom.h"

#include <QList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFormat>
#include <QTextFrame>
#include <QTextLength>
#include <QTextOption>
#include <QTextTable>
#include <QVariant>
#include <cmath>
#include <initializer_list>
#include <tuple>
#include <vector>

namespace quorlith {

namespace {

// Only fixed lengths scale; percentage and variable lengths follow the page width, so 50 % at
// factor 1.5 stays 50 %.
QTextLength Scaled(const QTextLength& length, qreal factor) {
    return length.type() == QTextLength::FixedLength
               ? QTextLength(QTextLength::FixedLength, length.rawValue() * factor)
               : length;
}

// Multiplies each property the format holds; whole numbers stay whole.
void ScaleProperties(QTextFormat& format, std::initializer_list<int> properties, qreal factor) {
    for (const int property : properties) {
        // Properties the format never set are skipped, so defaults stay unset instead of becoming
        // explicit values.
        if (!format.hasProperty(property)) continue;
        const QVariant value = format.property(property);
        if (value.userType() == qMetaTypeId<QTextLength>()) {
            format.setProperty(property, Scaled(value.value<QTextLength>(), factor));
        } else if (value.userType() == QMetaType::Int) {
            const int number = value.toInt();
            // A nonzero int never rounds down to 0: a border of 1 at factor 0.4 gives qRound(0.4)
            // = 0, which is raised to 1, while a 0 stays 0; a 3 at 1.5 gives qRound(4.5) = 5.
            format.setProperty(property, number == 0 ? 0 : std::max(1, qRound(number * factor)));
        } else if (value.canConvert<qreal>()) {
            format.setProperty(property, value.toReal() * factor);
        }
    }
}

QTextCharFormat ScaledCharFormat(QTextCharFormat format, qreal factor) {
    ScaleProperties(
        format,
        {QTextFormat::FontPointSize, QTextFormat::FontPixelSize, QTextFormat::FontWordSpacing,
         QTextFormat::ImageWidth, QTextFormat::ImageHeight, QTextFormat::TableCellTopPadding,
         QTextFormat::TableCellBottomPadding, QTextFormat::TableCellLeftPadding,
         QTextFormat::TableCellRightPadding, QTextFormat::TableCellTopBorder,
         QTextFormat::TableCellBottomBorder, QTextFormat::TableCellLeftBorder,
         QTextFormat::TableCellRightBorder},
        factor);
    // Letter spacing is a percentage unless it says otherwise.
    if (format.fontLetterSpacingType() == QFont::AbsoluteSpacing) {
        ScaleProperties(format, {QTextFormat::FontLetterSpacing}, factor);
    }
    return format;
}

QTextBlockFormat ScaledBlockFormat(QTextBlockFormat format, qreal factor) {
    ScaleProperties(format,
                    {QTextFormat::BlockTopMargin, QTextFormat::BlockBottomMargin,
                     QTextFormat::BlockLeftMargin, QTextFormat::BlockRightMargin,
                     QTextFormat::TextIndent, QTextFormat::BlockTrailingHorizontalRulerWidth},
                    factor);
    // Single and proportional line heights are relative and keep their value; the three types
    // checked hold lengths and are multiplied.
    const int heightType = format.lineHeightType();
    if (heightType == QTextBlockFormat::FixedHeight ||
        heightType == QTextBlockFormat::MinimumHeight ||
        heightType == QTextBlockFormat::LineDistanceHeight) {
        format.setLineHeight(format.lineHeight() * factor, heightType);
    }
    // Tab positions are lengths too; they are written back only when the block had any, so no
    // empty list is set.
    QList<QTextOption::Tab> tabs = format.tabPositions();
    if (!tabs.isEmpty()) {
        for (QTextOption::Tab& tab : tabs) tab.position *= factor;
        format.setTabPositions(tabs);
    }
    return format;
}

QTextFrameFormat ScaledFrameFormat(QTextFrameFormat format, qreal factor) {
    ScaleProperties(format,
                    {QTextFormat::FrameBorder, QTextFormat::FrameMargin, QTextFormat::FramePadding,
                     QTextFormat::FrameWidth, QTextFormat::FrameHeight, QTextFormat::FrameTopMargin,
                     QTextFormat::FrameBottomMargin, QTextFormat::FrameLeftMargin,
                     QTextFormat::FrameRightMargin, QTextFormat::TableCellSpacing,
                     QTextFormat::TableCellPadding},
                    factor);
    // Column width constraints exist only on table formats, so the format is taken as a table
    // format, each column's fixed width is scaled, and that table format is returned.
    if (format.hasProperty(QTextFormat::TableColumnWidthConstraints)) {
        QTextTableFormat table = format.toTableFormat();
        QList<QTextLength> widths = table.columnWidthConstraints();
        for (QTextLength& width : widths) width = Scaled(width, factor);
        table.setColumnWidthConstraints(widths);
        return table;
    }
    return format;
}

// Every frame in the document, tables included, each before those inside it.
QList<QTextFrame*> Frames(QTextDocument& document) {
    QList<QTextFrame*> frames{document.rootFrame()};
    // The list grows while it is walked, giving a breadth-first order in which every frame
    // precedes its children; tables are listed too, being frames.
    for (qsizetype i = 0; i < frames.size(); ++i) frames += frames[i]->childFrames();
    return frames;
}

}  // namespace

void ScaleDocument(QTextDocument& document, qreal factor) {
    if (factor == 1) return;
    QFont font = document.defaultFont();
    // A font sized in pixels reports a point size of -1, so its pixel size is scaled instead, kept
    // at least 1.
    if (font.pointSizeF() > 0) {
        font.setPointSizeF(font.pointSizeF() * factor);
    } else {
        font.setPixelSize(std::max(1, qRound(font.pixelSize() * factor)));
    }
    document.setDefaultFont(font);
    document.setIndentWidth(document.indentWidth() * factor);
    QTextOption option = document.defaultTextOption();
    option.setTabStopDistance(option.tabStopDistance() * factor);
    document.setDefaultTextOption(option);

    // What to change is read first: a change of format merges and splits the fragments read.
    std::vector<std::tuple<int, int, QTextCharFormat>> runs;
    std::vector<std::tuple<int, QTextBlockFormat, QTextCharFormat>> blocks;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // A block's character format is that of the separator before it: for the first block
        // of a table cell, the cell's own format with its paddings and borders.
        blocks.emplace_back(block.position(), ScaledBlockFormat(block.blockFormat(), factor),
                            ScaledCharFormat(block.charFormat(), factor));
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            runs.emplace_back(fragment.position(), fragment.length(),
                              ScaledCharFormat(fragment.charFormat(), factor));
        }
    }
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    for (QTextFrame* frame : Frames(document)) {
        const QTextFrameFormat scaled = ScaledFrameFormat(frame->frameFormat(), factor);
        // A table gets its scaled format through setFormat as a table format, so its spacing,
        // padding and column widths are taken as a table's.
        if (auto* table = qobject_cast<QTextTable*>(frame)) {
            table->setFormat(scaled.toTableFormat());
        } else {
            frame->setFrameFormat(scaled);
        }
    }
    // Block and block character formats are set by position alone; these changes move no text, so
    // positions read earlier still point at the same blocks.
    for (const auto& [position, blockFormat, charFormat] : blocks) {
        cursor.setPosition(position);
        cursor.setBlockFormat(blockFormat);
        cursor.setBlockCharFormat(charFormat);
    }
    // Each run is selected again by the position and length read before any change, so fragments
    // merged or split by earlier changes do not shift what is selected.
    for (const auto& [position, length, format] : runs) {
        cursor.setPosition(position);
        cursor.setPosition(position + length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(format);
    }
    cursor.endEditBlock();
}

}  // namespace quorlith
