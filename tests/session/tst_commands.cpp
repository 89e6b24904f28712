#include "session/commands.h"

#include <QSet>
#include <QTest>

using namespace morvane;

// The table every button, menu and key is made from.
class TestCommands : public QObject
{
    Q_OBJECT
private slots:
    // Object names are what tests and the menus find items by: each one once; every place a
    // list puts a command shows it as what it is there.
    void listsMatchTheTable()
    {
        QSet<QString> names;
        QSet<int> ids;
        for (const Command &c : Commands()) {
            QVERIFY(!ids.contains(int(c.id)));
            ids.insert(int(c.id));
            for (const char16_t *name : {c.action, c.button}) {
                if (!name)
                    continue;
                const QString n = QString::fromUtf16(name);
                QVERIFY2(!names.contains(n), qPrintable(n));
                names.insert(n);
            }
            QCOMPARE(bool(c.menuText), bool(c.action));
            QCOMPARE(bool(c.buttonText), bool(c.button));
            // A key with a shortcut runs something; a widget's own key is only listed.
            if (c.keys && !c.widgetKey)
                QVERIFY(c.run);
            QCOMPARE(bool(c.checked), c.checkable);
        }
        const auto inMenu = [](std::span<const CommandId> list) {
            for (CommandId id : list)
                if (int(id) >= 0 && !CommandFor(id).menuText)
                    return false;
            return true;
        };
        QVERIFY(inMenu(PlaybackMenu()));
        QVERIFY(inMenu(VolumeMenu()));
        QVERIFY(inMenu(PlayerRowMenu()));
        QVERIFY(inMenu(TrayMenu()));
        for (CommandId id : FeedRowButtons())
            QVERIFY(CommandFor(id).button);
    }

    void helpListsEveryKey()
    {
        const QStringList lines = KeyboardHelpText().split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 22);
        QCOMPARE(lines.first(), u"  F5              방송 목록 새로고침"_qs);
        QVERIFY(lines.contains(u"  Ctrl+PgDown     다음 방송 (목록에서 아래, 지난 방송)"_qs));
        QCOMPARE(lines.last(),
                 u"  Esc             다운로드 창 닫기 (받는 중이면 취소를 묻습니다)"_qs);
    }
};

QTEST_GUILESS_MAIN(TestCommands)
#include "tst_commands.moc"
