/*
 * Answers the user prompt's calls with Qt's static message boxes and file dialogs, each opened
 * without a parent window and waiting until the user closes it.
 */
#include "messagebox_prompt.h"

#include <QFileDialog>
#include <QMessageBox>

void MessageBoxPrompt::information(const QString &title, const QString &text)
{
    QMessageBox::information(nullptr, title, text, QMessageBox::Ok);
}

void MessageBoxPrompt::warning(const QString &title, const QString &text)
{
    QMessageBox::warning(nullptr, title, text, QMessageBox::Ok);
}

bool MessageBoxPrompt::askOkCancel(const QString &title, const QString &text)
{
    // Cancel is the default button, so the answer is true only when Ok is pressed.
    return QMessageBox::information(nullptr, title, text, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel)
        == QMessageBox::Ok;
}

QString MessageBoxPrompt::askSaveFileName(const QString &caption, const QString &filter)
{
    // A cancelled dialog returns an empty string, which callers treat as "canceled".
    return QFileDialog::getSaveFileName(nullptr, caption, QString(), filter);
}

QString MessageBoxPrompt::askOpenFileName(const QString &caption, const QString &filter)
{
    return QFileDialog::getOpenFileName(nullptr, caption, QString(), filter);
}
