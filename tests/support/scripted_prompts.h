/*
 * Answers the program's prompts without a screen, so a test can run a command straight through and
 * check afterwards what the user would have seen. Overrides that display text append to one
 * ordered list; those that need a reply also take the front of a queue the test filled beforehand.
 * The two file pickers leave no entry in that list and only overwrite the last-argument fields.
 * Nothing resets itself, so a test that wants a fresh log clears it.
 */
#pragma once

#include "platform/prompts.h"

#include <QStringList>
#include <algorithm>
#include <deque>

namespace morvane::test {

// Records every prompt and answers from queues set up by the test.
class ScriptedPrompts : public Prompts
{
public:
    struct Shown
    {
        QString kind; // "message", "question", "information", "confirm", "error"
        QString text;
        QString caption;
        Icon icon = Icon::None;
        bool defaultNo = false;
    };

    std::vector<Shown> shown;
    std::deque<Answer> answers;    // for question and confirm; Yes when empty
    std::deque<QString> fileNames; // for saveFileName; empty (cancel) when empty
    std::deque<QString> folders;   // for chooseFolder; empty (cancel) when empty
    std::deque<int> numbers;       // for number; cancel when empty
    // These keep the latest picker call only. An empty lastFilter after a command tells a test
    // that no save dialog was reached.
    QString lastInitialDir, lastOfferedName, lastFilter, lastFolderTitle;

    void showMessage(const QString &text) override
    {
        shown.push_back({u"message"_qs, text, {}, Icon::None, false});
    }
    Answer question(const QString &text, const QString &caption, Icon icon, bool defaultNo) override
    {
        shown.push_back({u"question"_qs, text, caption, icon, defaultNo});
        return next();
    }
    void information(const QString &text, const QString &caption) override
    {
        shown.push_back({u"information"_qs, text, caption, Icon::Information, false});
    }
    Answer confirm(QWidget *, const QString &text, Icon icon) override
    {
        shown.push_back({u"confirm"_qs, text, {}, icon, false});
        return next();
    }
    void error(const QString &text) override
    {
        shown.push_back({u"error"_qs, text, {}, Icon::Error, false});
    }
    QString saveFileName(QWidget *, const QString &initialDir, const QString &fileName,
                         const QString &filter) override
    {
        lastInitialDir = initialDir;
        lastOfferedName = fileName;
        lastFilter = filter;
        if (fileNames.empty())
            return QString();
        QString f = fileNames.front();
        fileNames.pop_front();
        return f;
    }
    QString chooseFolder(QWidget *, const QString &title) override
    {
        lastFolderTitle = title;
        if (folders.empty())
            return QString();
        QString f = folders.front();
        folders.pop_front();
        return f;
    }

    QStringList texts(const QString &kind = QString()) const
    {
        QStringList out;
        for (const Shown &s : shown)
            if (kind.isEmpty() || s.kind == kind)
                out << s.text;
        return out;
    }

    // The first int is ignored, so an empty queue cancels instead of accepting a suggested value.
    std::optional<int> number(QWidget *, const QString &text, int, int min, int max) override
    {
        shown.push_back({u"number"_qs, text, {}, Icon::None, false});
        if (numbers.empty())
            return std::nullopt;
        const int n = numbers.front();
        numbers.pop_front();
        // As the real dialog: nothing outside the range can be entered.
        return std::clamp(n, min, max);
    }

private:
    // Replies go out in question order: with only No queued, the first question gets No and later
    // ones get Yes. A test that expects a refusal must queue it at the right place.
    Answer next()
    {
        if (answers.empty())
            return Answer::Yes;
        Answer a = answers.front();
        answers.pop_front();
        return a;
    }
};

} // namespace morvane::test
