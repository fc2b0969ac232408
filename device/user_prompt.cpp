/*
 * ScriptedPrompt appends every call to shown in call order and answers each question by taking
 * from the front of its queue. An empty queue answers Cancel, which is false, or an empty file
 * name.
 */
#include "user_prompt.h"

void ScriptedPrompt::information(const QString &title, const QString &text)
{
    shown.append({Kind::Information, title, text});
}

void ScriptedPrompt::warning(const QString &title, const QString &text)
{
    shown.append({Kind::Warning, title, text});
}

bool ScriptedPrompt::askOkCancel(const QString &title, const QString &text)
{
    shown.append({Kind::Question, title, text});
    // takeFirst consumes the answer, so each queued answer is used once.
    return answers.isEmpty() ? false : answers.takeFirst();
}

QString ScriptedPrompt::askSaveFileName(const QString &caption, const QString &filter)
{
    shown.append({Kind::SaveFileName, caption, filter});
    // Save and open dialogs draw from one queue, so a queued name goes to whichever dialog asks
    // first.
    return fileNames.isEmpty() ? QString() : fileNames.takeFirst();
}

QString ScriptedPrompt::askOpenFileName(const QString &caption, const QString &filter)
{
    shown.append({Kind::OpenFileName, caption, filter});
    return fileNames.isEmpty() ? QString() : fileNames.takeFirst();
}
