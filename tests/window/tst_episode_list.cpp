#include "platform/text_codec.h"
#include "window/episode_list.h"

#include <QAbstractItemView>
#include <QProxyStyle>
#include <QScreen>
#include <QScrollBar>
#include <QStyleOptionComboBox>
#include <QTest>

using morvane::EpisodeList;
using morvane::RSSItems;

class TestEpisodeList : public QObject
{
    Q_OBJECT

private slots:
    void popupFitsTheLongestTitleOfEachFill();
    void popupFitsTheWidestTitleAmongMany_data();
    void popupFitsTheWidestTitleAmongMany();
    void popupStaysOnTheScreen();
    void longPickedTitleEndsInAnEllipsis();
    void titlesInTheFeedsOrder_data();
    void titlesInTheFeedsOrder();
};

// The width is kept between openings: a fill or a changed title must be measured again.
void TestEpisodeList::popupFitsTheLongestTitleOfEachFill()
{
    QWidget host;
    auto *list = new EpisodeList(&host);
    list->setGeometry(0, 0, 120, 22);
    host.show();
    const QFontMetrics metrics(list->view()->font());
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
    QCOMPARE(openWidth(), narrow);

    list->setItemText(0, longTitle);
    QCOMPARE(openWidth(), wide);

    RSSItems loaded(2);
    loaded[0].title = loaded[1].title = morvane::ToAnsi(shortTitle);
    list->setTitles(loaded); // a feed load's fill
    QCOMPARE(list->count(), 2);
    QCOMPARE(openWidth(), narrow);
}

void TestEpisodeList::popupFitsTheWidestTitleAmongMany_data()
{
    QTest::addColumn<QString>("widest");
    QTest::addColumn<QStringList>("others");
    // Neither the most bytes nor the most characters make the widest title.
    QTest::newRow("wide letters beat more bytes")
        << QStringLiteral("WWWWWWWWWWWWWWWWWWWWWWWWWWWW")
        << QStringList{QString(60, u'i'), QString(12, u'가'),
                       QStringLiteral("오를로 (2009.04.21)")};
    QTest::newRow("Hangul beats more ASCII")
        << QString(30, u'한')
        << QStringList{QString(40, u'l'), QStringLiteral("(2009.04.21) ....."), QString(29, u'한')};
    QTest::newRow("mixed scripts and a supplementary character")
        << QStringLiteral("오를로 라디오 (2009.04.21) 漢字와 기호 ♪♪ \U0001F3B5 마지막 곡")
        << QStringList{QStringLiteral("오를로 라디오 (2009.04.21) 漢字와 기호"),
                       QStringLiteral("ab\u0301c\u0301 ") + QString(30, u'.'), QString()};
}

// Among many titles the popup is exactly as wide as when the widest one stands alone.
void TestEpisodeList::popupFitsTheWidestTitleAmongMany()
{
    QFETCH(QString, widest);
    QFETCH(QStringList, others);
    QWidget host;
    auto *list = new EpisodeList(&host);
    list->setGeometry(0, 0, 120, 22);
    host.show();
    const QFontMetrics metrics(list->view()->font());
    for (const QString &other : others)
        QVERIFY(metrics.horizontalAdvance(other) < metrics.horizontalAdvance(widest));
    const auto openWidth = [list](const QStringList &titles) {
        RSSItems items;
        for (const QString &title : titles) {
            items.emplace_back();
            items.back().title = morvane::ToAnsi(title);
        }
        list->setTitles(items);
        list->showPopup();
        const int width = list->view()->width();
        list->hidePopup();
        return width;
    };
    openWidth({widest}); // the first opening lays the popup out
    const int alone = openWidth({widest});
    QStringList many;
    for (int i = 0; i < 500; ++i)
        many += others;
    many.insert(many.size() / 3, widest);
    QCOMPARE(openWidth(many), alone);
}

// A title wider than the screen: the rows end in an ellipsis and the scroll bar stays in sight,
// instead of both running off the screen's edge.
void TestEpisodeList::popupStaysOnTheScreen()
{
    QWidget host;
    auto *list = new EpisodeList(&host);
    list->setGeometry(0, 0, 120, 22);
    host.show();
    const QRect screen = list->screen()->availableGeometry();
    const QFontMetrics metrics(list->view()->font());
    QString longTitle = QStringLiteral("오를로 라디오 (2009.04.22) 아주 긴 제목");
    while (metrics.horizontalAdvance(longTitle) < 2 * screen.width())
        longTitle += QStringLiteral(" 봄날의 노래");
    for (int i = 0; i < 12; ++i) // more than the ten rows shown: a scroll bar
        list->addItem(i % 2 ? longTitle : QStringLiteral("짧은 제목"));
    list->showPopup();
    QAbstractItemView *view = list->view();
    const QRect shown(view->mapToGlobal(QPoint(0, 0)), view->size());
    QVERIFY2(screen.contains(shown), qPrintable(QStringLiteral("list at %1,%2 %3x%4 on %5x%6")
                                                    .arg(shown.x())
                                                    .arg(shown.y())
                                                    .arg(shown.width())
                                                    .arg(shown.height())
                                                    .arg(screen.width())
                                                    .arg(screen.height())));
    QVERIFY(view->verticalScrollBar()->isVisible());
    list->hidePopup();
}

namespace {

// Keeps the text the box hands the style to draw as its label.
class LabelRecorder : public QProxyStyle
{
public:
    mutable QString label;
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override
    {
        if (element == CE_ComboBoxLabel)
            label = static_cast<const QStyleOptionComboBox *>(option)->currentText;
        QProxyStyle::drawControl(element, option, painter, widget);
    }
};

} // namespace

// The closed box shows a picked title too long for it with an ellipsis, not cut mid-character.
void TestEpisodeList::longPickedTitleEndsInAnEllipsis()
{
    QWidget host;
    auto *list = new EpisodeList(&host);
    list->setGeometry(0, 0, 240, 22);
    LabelRecorder recorder;
    list->setStyle(&recorder);
    const QString shortTitle = QStringLiteral("오를로 (2009.04.21)");
    const QString longTitle =
        QStringLiteral("오를로 라디오 (2009.04.22) 청취자 여러분과 함께하는 아주 긴 특집 방송");
    list->addItems({shortTitle, longTitle});
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    list->setCurrentIndex(0);
    list->grab();
    QCOMPARE(recorder.label, shortTitle);
    list->setCurrentIndex(1);
    list->grab();
    QVERIFY2(recorder.label.endsWith(u'…') && recorder.label.size() < longTitle.size(),
             qPrintable(recorder.label));
    QVERIFY(longTitle.startsWith(recorder.label.chopped(1)));
    list->setStyle(nullptr);
}

void TestEpisodeList::titlesInTheFeedsOrder_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("none") << 0;
    QTest::newRow("one") << 1;
    QTest::newRow("long") << 10000;
}

// The titles are kept as the feed gives them and shown as they are asked for: each lands at its
// own episode's row.

void TestEpisodeList::titlesInTheFeedsOrder()
{
    QFETCH(int, count);
    const auto title = [](int i) { return QStringLiteral("오를로 %1회 (2009.04.21)").arg(i); };
    RSSItems items(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        items[static_cast<std::size_t>(i)].title = morvane::ToAnsi(title(i));
    EpisodeList list;
    list.setTitles(items);
    QCOMPARE(list.count(), count);
    for (int i = 0; i < count; ++i) {
        if (list.itemText(i) != title(i))
            QFAIL(qPrintable(QStringLiteral("row %1: %2").arg(i).arg(list.itemText(i))));
    }
}

QTEST_MAIN(TestEpisodeList)
#include "tst_episode_list.moc"
