/*
 * Checks that the popup's width follows the titles through adding, clearing, renaming and
 * refilling, by opening it after each change and comparing with the widths measured earlier.
 */
#include "app/episode_list.h"

#include <QAbstractItemView>
#include <QTest>

using morvane::EpisodeList;

class TestEpisodeList : public QObject
{
    Q_OBJECT

private slots:
    void popupFitsTheLongestTitleOfEachFill();
};

// The width is kept between openings: a fill or a changed title must be measured again.
void TestEpisodeList::popupFitsTheLongestTitleOfEachFill()
{
    QWidget host;
    auto *list = new EpisodeList(&host);
    list->setGeometry(0, 0, 120, 22);
    host.show();
    const QFontMetrics metrics(list->view()->font());
    // The width is read while the popup is open, since opening is what brings it up to date.
    const auto openWidth = [list] {
        list->showPopup();
        const int width = list->view()->width();
        list->hidePopup();
        return width;
    };

    const QString shortTitle = QStringLiteral("오를로 (2009.04.21)");
    const QString longTitle =
        QStringLiteral("오를로 라디오 (2009.04.22) 아주 긴 제목이 붙은 특집 방송 %1")
            .arg(QString(20, u'가'));
    list->addItems({shortTitle, shortTitle});
    openWidth(); // the first opening lays the popup out
    const int narrow = openWidth();
    QVERIFY(narrow >= metrics.horizontalAdvance(shortTitle));
    QCOMPARE(openWidth(), narrow);

    list->addItem(longTitle);
    const int wide = openWidth();
    QVERIFY(wide >= metrics.horizontalAdvance(longTitle));

    list->clear();
    list->addItems({shortTitle});
    // The popup must shrink again too: a width that only ever grew would still be `wide` here.
    QCOMPARE(openWidth(), narrow);

    list->setItemText(0, longTitle);
    QCOMPARE(openWidth(), wide);

    // The fill replaces the title already there, so the count is 2 and not 1 + 2 = 3.
    list->setTitles({shortTitle, shortTitle}); // a feed load's fill
    QCOMPARE(list->count(), 2);
    QCOMPARE(openWidth(), narrow);
}

QTEST_MAIN(TestEpisodeList)
#include "tst_episode_list.moc"
