/*
 * Runs one table of texts through StrToIntDef. Accepted texts have optional leading spaces, at
 * most one sign, an optional hex prefix and then digits to the very end; all others must give the
 * default.
 */
#include "platform/str_to_int.h"

#include <QTest>

using namespace morvane;

class TestStrToInt : public QObject
{
    Q_OBJECT
private slots:
    void conversion_data();
    void conversion();
};

// 77 stands for the caller's default: no valid text below converts to it.
void TestStrToInt::conversion_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");

    const auto row = [](const char *name, const char *text, int expected) {
        QTest::newRow(name) << QString::fromUtf8(text) << expected;
    };
    row("decimal", "123", 123);
    row("zero", "0", 0);
    row("leading zeros", "0004", 4);
    row("many leading zeros", "000000000000000000000042", 42);
    row("leading spaces", "   7", 7);
    row("plus", "+5", 5);
    row("minus", "-5", -5);
    row("space then sign", "  -12", -12);
    row("max", "2147483647", 2147483647);
    // Written as a subtraction because 2147483648 does not fit an int, so negating that literal
    // would not be an int expression.
    row("min", "-2147483648", -2147483647 - 1);
    row("dollar hex", "$1F", 31);
    row("x hex", "x10", 16);
    row("X hex", "X10", 16);
    row("0x hex", "0x20", 32);
    row("0X hex", "0XaB", 171);
    row("negative hex", "-$10", -16);
    // Hex digits fill the 32 bits directly, so the top bit makes the result negative. A ninth
    // significant digit, as in $100000000 below, is refused.
    row("hex all bits is -1", "$FFFFFFFF", -1);
    row("hex high bit", "0x80000000", -2147483647 - 1);

    row("empty", "", 77);
    row("only spaces", "   ", 77);
    row("only sign", "-", 77);
    row("only prefix", "$", 77);
    row("only 0x", "0x", 77);
    row("letters", "abc", 77);
    row("yes", "yes", 77);
    row("true", "true", 77);
    // Spaces count only in front: "   7" gives 7, but this gives the default.
    row("trailing space", "4 ", 77);
    row("trailing dot", "4.", 77);
    row("inner space", "1 2", 77);
    row("two signs", "--5", 77);
    row("plus minus", "+-5", 77);
    row("sign after prefix", "$-5", 77);
    row("leading tab", "\t5", 77);
    row("hex digit in decimal", "12a", 77);
    row("bad hex digit", "0x1G", 77);
    row("double prefix", "0x0x1", 77);
    row("decimal point", "1.5", 77);
    row("exponent", "1e3", 77);
    row("above max", "2147483648", 77);
    row("below min", "-2147483649", 77);
    row("far too long", "99999999999999999999999", 77);
    row("hex above 32 bits", "$100000000", 77);
    // U+FF14 is a digit to Unicode, so a check wider than ASCII 0 to 9 would accept it.
    row("full-width digit", "\xEF\xBC\x94", 77);
}

void TestStrToInt::conversion()
{
    QFETCH(QString, text);
    QFETCH(int, expected);
    QCOMPARE(StrToIntDef(text, 77), expected);
}

QTEST_GUILESS_MAIN(TestStrToInt)
#include "tst_str_to_int.moc"
