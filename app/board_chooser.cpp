/*
 * Fills a combo box from a board list, reusing items in place and changing only the texts or
 * serials that differ, then selects the chosen board, else the first one in use. Painting swaps in
 * a middle-elided text fitted to the edit field, or a placeholder when nothing is selected. The
 * open list widens to its longest entry, and wheel events are ignored.
 */
#include "board_chooser.h"

#include <QAbstractItemView>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QWheelEvent>

BoardChooser::BoardChooser(QWidget *parent)
    : QComboBox(parent)
{
    // Long entries must not widen the window beyond its minimum size.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // With this policy the box sizes itself to twelve characters plus icon rather than its longest
    // entry; showPopup widens the open list separately.
    setMinimumContentsLength(12);
}

QString BoardChooser::label(const ListedBoard &board)
{
    // An empty name shows the serial alone, e.g. "A1B2"; a name "Rig" gives "Rig · A1B2".
    QString text = board.Name.isEmpty() ? board.Serial : board.Name + QStringLiteral(" · ") + board.Serial;
    switch (board.State) {
    case ListedBoard::Presence::Attached:
        break;
    case ListedBoard::Presence::Unopenable:
        text += QStringLiteral(" (cannot be opened)");
        break;
    case ListedBoard::Presence::Missing:
        text += QStringLiteral(" (not attached)");
        break;
    }
    return text;
}

void BoardChooser::showBoards(const std::vector<ListedBoard> &boards)
{
    const int wanted = static_cast<int>(boards.size());
    // Surplus items go from the end, so items 0..wanted-1 keep their places and only fields that
    // changed are set below.
    while (count() > wanted)
        removeItem(count() - 1);
    int selected = -1;
    for (int i = 0; i < wanted; ++i) {
        const ListedBoard &board = boards[static_cast<size_t>(i)];
        const QString text = label(board);
        // The loop reaches index count() only when the list is still shorter, so new items are
        // only appended.
        if (i == count())
            addItem(text, board.Serial);
        if (itemText(i) != text)
            setItemText(i, text);
        if (serialAt(i) != board.Serial)
            setItemData(i, board.Serial);
        // A Chosen board always wins, even after an in-use one; otherwise only the first in-use
        // board is taken.
        if (board.Chosen || (selected < 0 && board.InUse))
            selected = i;
    }
    // The first item added selects itself: the selection is set in any case.
    setCurrentIndex(selected);
    setEnabled(count() > 0);
    setToolTip(currentText());
}

QString BoardChooser::serialAt(int index) const
{
    return itemData(index).toString();
}

QString BoardChooser::shownText() const
{
    if (currentIndex() < 0)
        return count() == 0 ? QStringLiteral("No board attached") : QStringLiteral("No board in use");
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    return fontMetrics().elidedText(currentText(), Qt::ElideMiddle, field.width() - 2);
}

void BoardChooser::showPopup()
{
    view()->setMinimumWidth(view()->sizeHintForColumn(0) + 2 * view()->frameWidth());
    QComboBox::showPopup();
}

void BoardChooser::paintEvent(QPaintEvent *)
{
    // QComboBox's own painting, with the shortened text.
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    option.currentText = shownText();
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

void BoardChooser::wheelEvent(QWheelEvent *event)
{
    event->ignore();
}
