#include "cli_prompt.h"

#include <QTextStream>

void CliPrompt::information(const QString &title, const QString &text)
{
    err << title << ": " << text << '\n';
    err.flush();
}

void CliPrompt::warning(const QString &title, const QString &text)
{
    information(title, text);
}

bool CliPrompt::askOkCancel(const QString &title, const QString &text)
{
    err << title << ": " << text << " Answered: Cancel.\n";
    err.flush();
    return false;
}

QString CliPrompt::askSaveFileName(const QString &, const QString &)
{
    return QString();
}

QString CliPrompt::askOpenFileName(const QString &, const QString &)
{
    return QString();
}
