#include "app/qt_translations.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

using namespace morvane;

// Qt's own button texts are Korean whatever the system's locale.
class TestQtTranslations : public QObject
{
    Q_OBJECT
private slots:
    void koreanUnderAnyLocale();
};

namespace {

QString yesButtonText()
{
    // Built anew on each call, so the button takes the texts in force now.
    QMessageBox box(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("q"),
                    QMessageBox::Yes | QMessageBox::No);
    return box.button(QMessageBox::Yes)->text();
}

} // namespace

void TestQtTranslations::koreanUnderAnyLocale()
{
    // The test environment's locale is not Korean: the texts are all the same.
    QVERIFY(QLocale::system().language() != QLocale::Korean);
    QCOMPARE(yesButtonText(), QStringLiteral("&Yes"));
    QVERIFY(LoadQtTranslations(*QCoreApplication::instance()));
    QCOMPARE(yesButtonText(), QString::fromUtf8("예(&Y)"));
    QCOMPARE(QLocale().language(), QLocale::Korean);
}

QTEST_MAIN(TestQtTranslations)
#include "tst_qt_translations.moc"
