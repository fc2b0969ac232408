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
    return answers.isEmpty() ? false : answers.takeFirst();
}

QString ScriptedPrompt::openFileName(const QString &caption, const QString &filter)
{
    shown.append({Kind::OpenFile, caption, filter});
    return fileAnswers.isEmpty() ? QString() : fileAnswers.takeFirst();
}

QString ScriptedPrompt::saveFileName(const QString &caption, const QString &filter)
{
    shown.append({Kind::SaveFile, caption, filter});
    return fileAnswers.isEmpty() ? QString() : fileAnswers.takeFirst();
}
