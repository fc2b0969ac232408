#pragma once

#include "user_prompt.h"

class QTextStream;

/// The link's messages and questions on a terminal: a message becomes one
/// line on standard error ("title: text"); a question is answered Cancel, its
/// default, and says so; there are no file dialogs (file names are arguments).
class CliPrompt : public UserPrompt
{
public:
    explicit CliPrompt(QTextStream &errorStream) : err(errorStream) {}

    void information(const QString &title, const QString &text) override;
    void warning(const QString &title, const QString &text) override;
    bool askOkCancel(const QString &title, const QString &text) override;
    QString askSaveFileName(const QString &caption, const QString &filter) override;
    QString askOpenFileName(const QString &caption, const QString &filter) override;

private:
    QTextStream &err;
};
