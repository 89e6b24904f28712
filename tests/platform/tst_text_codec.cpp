#include "platform/text_codec.h"
#include "tests/platform/cp949_encode.h"

#include <QTest>

using namespace morvane;
using morvane::test::ToCp949;

namespace {

QString U(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Text with NULs or lone surrogates in it.
QString S(const char16_t *units, qsizetype n)
{
    return QStringView(units, n).toString();
}

} // namespace

class TestTextCodec : public QObject
{
    Q_OBJECT
private slots:
    void decode_data();
    void decode();
    void decodeLongMixedText();
    void decodeNeverStopsEarly();
    void normalizeLines_data();
    void normalizeLines();
    void ansi_data();
    void ansi();
    void fromAnsiReplacesInvalidUtf8();
};

void TestTextCodec::decode_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");

    const QString bad(QChar(0xFFFD));
    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("ascii") << QByteArray("<rss>(2009.04.21)</rss>") << U("<rss>(2009.04.21)</rss>");
    QTest::newRow("hangul") << QByteArray("\xB0\xA1\xC8\xFE") << U("가힝");
    // Unified Hangul Code extension with a trail byte in the ASCII letter range.
    QTest::newRow("uhc ascii trail") << QByteArray("\x81\x41" "A") << U("갂A");
    QTest::newRow("uhc trail then markup") << QByteArray("<t>\x81\x61</t>") << U("<t>갵</t>");
    QTest::newRow("symbol") << QByteArray("\xA2\xE6") << U("€");
    QTest::newRow("nul kept") << QByteArray("a\0b", 3) << S(u"a\0b", 3);
    QTest::newRow("cut lead at end") << QByteArray("a\xB0") << U("a") + bad;
    QTest::newRow("lead before markup") << QByteArray("\xB0<b>") << bad + U("<b>");
    QTest::newRow("lead before space") << QByteArray("\xB0 \xB0\xA1") << bad + U(" 가");
    QTest::newRow("lone 0x80") << QByteArray("\x80x") << bad + U("x");
    QTest::newRow("lone 0xFF") << QByteArray("\xFF") << bad;
    // A pair of the user-defined area: well-formed, mapped to nothing. It must not take the
    // letter after it as the trail of a new pair.
    QTest::newRow("unassigned pair") << QByteArray("\xC9\xA1" "z") << bad + U("z");
    QTest::newRow("unassigned pair ascii trail") << QByteArray("\xC9\x41" "<") << bad + U("<");
    QTest::newRow("lead then non-trail") << QByteArray("\xB0\x7F" "a") << bad + U("\x7F" "a");
    QTest::newRow("bad then good") << QByteArray("\xFF\xB0\xA1") << bad + U("가");
}

void TestTextCodec::decode()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    QCOMPARE(DecodeCp949(bytes), expected);
}

// Many short runs of double-byte text between ASCII, as a feed has them.
void TestTextCodec::decodeLongMixedText()
{
    QString text;
    for (int i = 0; i < 2000; ++i)
        text += U("<title>오늘의 방송 (2009.04.21) 갂똠</title>\n") + QString::number(i);
    QCOMPARE(DecodeCp949(ToCp949(text)), text);
}

void TestTextCodec::decodeNeverStopsEarly()
{
    QByteArray bytes(5000, '\xFF');
    bytes += "\xB0\xA1 end";
    QString expected(5000, QChar(0xFFFD));
    expected += U("가 end");
    QCOMPARE(DecodeCp949(bytes), expected);
}

void TestTextCodec::normalizeLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    const auto row = [](const char *name, QString text, const char *expected) {
        QTest::newRow(name) << text << U(expected);
    };
    row("empty", QString(), "");
    row("one line", U("a"), "a\r\n");
    row("terminated", U("a\r\n"), "a\r\n");
    row("crlf", U("a\r\nb"), "a\r\nb\r\n");
    row("lone cr", U("a\rb"), "a\r\nb\r\n");
    row("lone lf", U("a\nb"), "a\r\nb\r\n");
    row("lf cr is two breaks", U("a\n\rb"), "a\r\n\r\nb\r\n");
    row("cr crlf", U("\r\r\n"), "\r\n\r\n");
    row("blank lines kept", U("a\n\n\nb"), "a\r\n\r\n\r\nb\r\n");
    row("only break", U("\n"), "\r\n");
    row("nul ends text", S(u"a\nb\0c\nd", 7), "a\r\nb\r\n");
    row("nul first", S(u"\0abc", 4), "");
    row("nul after cr", S(u"a\r\0\nb", 5), "a\r\n");
    row("hangul", U("가\r나"), "가\r\n나\r\n");
}

void TestTextCodec::normalizeLines()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(NormalizeLines(text), expected);
}

void TestTextCodec::ansi_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    const char16_t lone[] = {u'a', 0xD800, u'b'};
    const char16_t pair[] = {0xD83D, 0xDE00};
    QTest::newRow("empty") << QString() << QByteArray();
    QTest::newRow("ascii stays single bytes") << U("(2009.04.21)") << QByteArray("(2009.04.21)");
    QTest::newRow("hangul") << U("오를로") << QByteArray("\xEC\x98\xA4\xEB\xA5\xBC\xEB\xA1\x9C");
    QTest::newRow("surrogate pair") << S(pair, 2) << QByteArray("\xF0\x9F\x98\x80");
    QTest::newRow("unpaired surrogate") << S(lone, 3) << QByteArray("a?b");
}

void TestTextCodec::ansi()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(ToAnsi(text), bytes);
    if (!bytes.contains('?'))
        QCOMPARE(FromAnsi(bytes), text);
}

void TestTextCodec::fromAnsiReplacesInvalidUtf8()
{
    QCOMPARE(FromAnsi(QByteArray("a\xFF" "b")), U("a\xEF\xBF\xBD" "b"));
}

QTEST_GUILESS_MAIN(TestTextCodec)
#include "tst_text_codec.moc"
