#pragma once

#include <QList>
#include <QString>
#include <QStringList>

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
    /// The open-file dialog; the chosen path, empty when cancelled.
    virtual QString openFileName(const QString &caption, const QString &filter) = 0;
    /// The save-file dialog; the chosen path, empty when cancelled.
    virtual QString saveFileName(const QString &caption, const QString &filter) = 0;
};

/// Answers questions from a script and records everything it was shown.
/// With an empty script every question is answered with the default, Cancel,
/// and every file dialog is cancelled.
class ScriptedPrompt : public UserPrompt
{
public:
    enum class Kind { Information, Warning, Question, OpenFile, SaveFile };
    struct Shown {
        Kind kind;
        QString title;
        QString text;
    };

    void information(const QString &title, const QString &text) override;
    void warning(const QString &title, const QString &text) override;
    bool askOkCancel(const QString &title, const QString &text) override;
    /// Recorded with the caption as title and the filter as text.
    QString openFileName(const QString &caption, const QString &filter) override;
    QString saveFileName(const QString &caption, const QString &filter) override;

    /// Queues the answers to the next questions, in order (true = OK).
    void answerNext(bool ok) { answers.append(ok); }
    /// Queues the path the next file dialog returns (empty = cancelled).
    void answerNextFile(const QString &path) { fileAnswers.append(path); }

    QList<Shown> shown;
    QList<bool> answers;
    QStringList fileAnswers;
};
