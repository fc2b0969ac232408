#pragma once

#include "user_prompt.h"

#include <QStringList>

class QTextStream;

/// The link's messages and questions on a terminal: a message becomes one
/// line on standard error ("title: text"); a question is answered by the
/// policy below; there are no file dialogs (file names are arguments).
class CliPrompt : public UserPrompt
{
public:
    /// How the questions (the firmware check's) are answered.
    enum class Policy {
        Decline, ///< Cancel, the default answer; said in one line only when verbose
        Accept,  ///< OK without asking (update --yes)
        Ask,     ///< the question on standard error, "y" or "yes" on standard input for OK
    };

    CliPrompt(QTextStream &errorStream, QTextStream *inputStream) : err(errorStream), in(inputStream) {}

    void setPolicy(Policy answers) { policy = answers; }
    void setVerbose(bool on) { verbose = on; }
    /// While held, a message's text is kept instead of written, so that a
    /// command can report the link's refusal as its own error line.
    void holdMessages(bool on) { holding = on; }
    /// The texts kept while held, oldest first; they are forgotten here.
    QStringList takeHeldMessages();

    void information(const QString &title, const QString &text) override;
    void warning(const QString &title, const QString &text) override;
    bool askOkCancel(const QString &title, const QString &text) override;
    QString askSaveFileName(const QString &caption, const QString &filter) override;
    QString askOpenFileName(const QString &caption, const QString &filter) override;

private:
    QTextStream &err;
    QTextStream *in;
    Policy policy = Policy::Decline;
    bool verbose = false;
    bool holding = false;
    QStringList held;
};
