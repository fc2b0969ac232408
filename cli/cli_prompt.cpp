/*
 * Sends the link's messages and questions to a terminal. Messages go to the error stream, or into
 * a held list while holding is on. Questions follow the policy, and both file dialogs return empty
 * names.
 */
#include "cli_prompt.h"

#include <QTextStream>

void CliPrompt::information(const QString &title, const QString &text)
{
    if (holding) {
        held << text;
        return;
    }
    err << title << ": " << text << '\n';
    err.flush();
}

void CliPrompt::warning(const QString &title, const QString &text)
{
    information(title, text);
}

QStringList CliPrompt::takeHeldMessages()
{
    QStringList texts;
    // The swap empties the held list, so each text is returned only once.
    texts.swap(held);
    return texts;
}

bool CliPrompt::askOkCancel(const QString &title, const QString &text)
{
    switch (policy) {
    case Policy::Accept:
        return true;
    case Policy::Ask: {
        err << text << " [y/N] ";
        err.flush();
        // With no input stream the answer is empty and counts as Cancel.
        const QString answer = in ? in->readLine().trimmed().toLower() : QString();
        return answer == QLatin1String("y") || answer == QLatin1String("yes");
    }
    case Policy::Decline:
        break;
    }
    if (verbose) {
        err << title << " Answered Cancel; 'zerode60-cli update' updates the firmware.\n";
        err.flush();
    }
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
