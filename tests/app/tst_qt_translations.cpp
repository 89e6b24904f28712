/*
 * Loads Qt's translations into the running application for two locales and, after each load, reads
 * the Yes button of a newly built message box. Nothing here undoes a load, and Qt Test runs the
 * slots in declaration order, so the English case has to come before the Korean one.
 */
#include "app/qt_translations.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

using namespace morvane;

// Qt's own button texts follow a Korean locale, and stay Qt's for any other.
class TestQtTranslations : public QObject
{
    Q_OBJECT
private slots:
    void otherLocalesKeepQtsTexts();
    void koreanLocaleTranslatesTheButtons();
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

void TestQtTranslations::otherLocalesKeepQtsTexts()
{
    QVERIFY(!LoadQtTranslations(*QCoreApplication::instance(), QLocale(QLocale::English)));
    QCOMPARE(yesButtonText(), QStringLiteral("&Yes"));
}

void TestQtTranslations::koreanLocaleTranslatesTheButtons()
{
    QVERIFY(LoadQtTranslations(*QCoreApplication::instance(),
                               QLocale(QLocale::Korean, QLocale::SouthKorea)));
    QCOMPARE(yesButtonText(), QString::fromUtf8("예(&Y)"));
}

QTEST_MAIN(TestQtTranslations)
#include "tst_qt_translations.moc"
