#pragma once

// The main window with a simulated board (BoardWindow) whose message boxes and
// file dialogs are answered by a script.

#include "board_window.h"
#include "user_prompt.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QtTest>

struct Desk : BoardWindow {
    ScriptedPrompt prompt;
    UserPrompt *previousPrompt = ZerodeDrv.Prompt;

    Desk() { ZerodeDrv.Prompt = &prompt; }
    /// The program's link outlives each window: the next one starts from clean records.
    ~Desk()
    {
        ZerodeDrv.Prompt = previousPrompt;
        ZerodeDrv.DrvSettings = {};
        ZerodeDrv.TrajectorySettings = {};
    }

    /// The commands the board has received with @p code since the last clear.
    int received(unsigned char code) const { return board->commandsWithCode(code).size(); }
    /// The codes of the commands received since the last clear, in order.
    QList<int> receivedCodes() const { return receivedCodes(*board); }
    /// The same for board @p b.
    static QList<int> receivedCodes(SimBoard &b)
    {
        b.sync();
        QList<int> codes;
        for (const SimBoard::Command &c : b.commands())
            codes << c.code();
        return codes;
    }
    /// The log entries without their time stamps.
    QStringList log() const
    {
        QStringList lines = widget<QPlainTextEdit>("pteLog")->toPlainText().split(QLatin1Char('\n'));
        for (QString &line : lines)
            line = line.mid(QStringLiteral("yyyy.MM.dd. hh:mm:ss ").size());
        return lines;
    }
    QStringList configurationNames() const
    {
        QStringList names;
        auto *combo = widget<QComboBox>("cbConfigurations");
        for (int i = 0; i < combo->count(); ++i)
            names << combo->itemText(i);
        return names;
    }
    void click(const char *button) { widget<QAbstractButton>(button)->click(); }
};
