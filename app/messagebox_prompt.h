#pragma once

#include "user_prompt.h"

/// Shows the core's messages and questions as parentless Qt message boxes
/// and file dialogs.
class MessageBoxPrompt : public UserPrompt
{
public:
    void information(const QString &title, const QString &text) override;
    void warning(const QString &title, const QString &text) override;
    bool askOkCancel(const QString &title, const QString &text) override;
    QString askSaveFileName(const QString &caption, const QString &filter) override;
    QString askOpenFileName(const QString &caption, const QString &filter) override;
};
