#pragma once

#include <QList>
#include <QString>

/// The seam through which the core shows a message box or asks a question.
/// The window installs a message-box implementation; tests and command-line
/// use install a ScriptedPrompt, so nothing ever blocks on a dialog there.
class UserPrompt
{
public:
    virtual ~UserPrompt() = default;
    /// A parentless information box with one OK button.
    virtual void information(const QString &title, const QString &text) = 0;
    /// A parentless warning box with one OK button.
    virtual void warning(const QString &title, const QString &text) = 0;
    /// An information box with OK and Cancel, Cancel the default. True for OK.
    virtual bool askOkCancel(const QString &title, const QString &text) = 0;
};

/// Answers questions from a script and records everything it was shown.
/// With an empty script every question is answered with the default, Cancel.
class ScriptedPrompt : public UserPrompt
{
public:
    enum class Kind { Information, Warning, Question };
    struct Shown {
        Kind kind;
        QString title;
        QString text;
    };

    void information(const QString &title, const QString &text) override;
    void warning(const QString &title, const QString &text) override;
    bool askOkCancel(const QString &title, const QString &text) override;

    /// Queues the answers to the next questions, in order (true = OK).
    void answerNext(bool ok) { answers.append(ok); }

    QList<Shown> shown;
    QList<bool> answers;
};
