#pragma once

#include "zerodedrv.h"

#include <QComboBox>
#include <vector>

/// The board chooser above the main tabs: one item per board of
/// the link's list (ZerodeDRV::Boards), its custom name and USB serial number
/// (the serial alone until the name is known) and why it cannot be taken.
/// The closed box shortens a long text in its middle, so that the name and
/// that reason stay in sight; the open list is as wide as its texts.
class BoardChooser : public QComboBox
{
    Q_OBJECT
public:
    explicit BoardChooser(QWidget *parent = nullptr);

    /// Shows @p boards and selects the chosen board, else the one in use, else
    /// none; only the items that differ are touched. Emits currentIndexChanged
    /// when the selection moves: the caller cuts its reaction first.
    void showBoards(const std::vector<ListedBoard> &boards);
    /// The USB serial number of item @p index.
    QString serialAt(int index) const;
    /// The text the closed box shows now.
    QString shownText() const;
    /// The item text of @p board.
    static QString label(const ListedBoard &board);

    void showPopup() override;

protected:
    void paintEvent(QPaintEvent *event) override;
    /// Ignored: a wheel turned while the pointer passes over must not switch boards.
    void wheelEvent(QWheelEvent *event) override;
};
