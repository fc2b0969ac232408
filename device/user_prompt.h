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
    /// A file-save dialog titled @p caption offering @p filter ("PNG image
    /// (*.png);;PDF document (*.pdf)"); the chosen file name, empty when cancelled.
    virtual QString askSaveFileName(const QString &caption, const QString &filter) = 0;
    /// A file-open dialog titled @p caption offering @p filter; the chosen
    /// file name, empty when cancelled.
    virtual QString askOpenFileName(const QString &caption, const QString &filter) = 0;
};

/// Answers questions from a script and records everything it was shown.
/// With an empty script every question is answered with the default, Cancel.
class ScriptedPrompt : public UserPrompt
{
public:
    enum class Kind { Information, Warning, Question, SaveFileName, OpenFileName };
    struct Shown {
        Kind kind;
        QString title;
        QString text;
    };

    void information(const QString &title, const QString &text) override;
    void warning(const QString &title, const QString &text) override;
    bool askOkCancel(const QString &title, const QString &text) override;
    /// Records the caption (as title) and the filter (as text); answers the next queued name.
    QString askSaveFileName(const QString &caption, const QString &filter) override;
    /// Records and answers as askSaveFileName does, from the same queue.
    QString askOpenFileName(const QString &caption, const QString &filter) override;

    /// Queues the answers to the next questions, in order (true = OK).
    void answerNext(bool ok) { answers.append(ok); }
    /// Queues the answers to the next file-name questions; none queued: cancelled.
    void answerFileName(const QString &fileName) { fileNames.append(fileName); }

    QList<Shown> shown;
    QList<bool> answers;
    QStringList fileNames;
};
