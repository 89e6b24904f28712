/*
 * Checks the conversions between CP949 bytes, QString text and the UTF-8 bytes that ToAnsi()
 * returns. DecodeCp949(), NormalizeLines() and ToAnsi() are first tested singly against fixed
 * rows, the decoder also against iconv. Their composition is then the reference for two shortcuts:
 * Cp949ToAnsiText() for a whole body, and Cp949AnsiDecoder, which takes the body through append()
 * and returns the text from finish(). A change to how one step treats line breaks, NULs or bad
 * bytes therefore has to be matched in both shortcuts.
 */
#include "platform/text_codec.h"
#include "tests/platform/cp949_encode.h"

#include <QTest>
#include <cstdint>
#include <iconv.h>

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
    // The count is explicit because a NUL would otherwise end the text, and U() cannot carry a
    // lone surrogate, which has no valid UTF-8 form. toString() copies the units out of the
    // caller's array.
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
    void decodeAgreesWithIconvOnEveryPair();
    void oneStepTextEqualsTheComposition_data();
    void oneStepTextEqualsTheComposition();
    // Both tests are held to the same reference, so a row added for one covers the other.
    void textInPiecesEqualsTheComposition_data() { oneStepTextEqualsTheComposition_data(); }
    void textInPiecesEqualsTheComposition();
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
    QTest::newRow("uhc ascii trail") << QByteArray("\x81\x41"
                                                   "A")
                                     << U("갂A");
    QTest::newRow("uhc trail then markup") << QByteArray("<t>\x81\x61</t>") << U("<t>갵</t>");
    QTest::newRow("symbol") << QByteArray("\xA2\xE6") << U("€");
    QTest::newRow("nul kept") << QByteArray("a\0b", 3) << S(u"a\0b", 3);
    // A lead byte with nothing after it still gives one U+FFFD instead of vanishing.
    QTest::newRow("cut lead at end") << QByteArray("a\xB0") << U("a") + bad;
    QTest::newRow("lead before markup") << QByteArray("\xB0<b>") << bad + U("<b>");
    QTest::newRow("lead before space") << QByteArray("\xB0 \xB0\xA1") << bad + U(" 가");
    QTest::newRow("lone 0x80") << QByteArray("\x80x") << bad + U("x");
    QTest::newRow("lone 0xFF") << QByteArray("\xFF") << bad;
    // A pair of the user-defined area: well-formed, mapped to nothing. It must not take the
    // letter after it as the trail of a new pair.
    QTest::newRow("unassigned pair") << QByteArray("\xC9\xA1"
                                                   "z")
                                     << bad + U("z");
    QTest::newRow("unassigned pair ascii trail") << QByteArray("\xC9\x41"
                                                               "<")
                                                 << bad + U("<");
    // glibc reports this one after moving past it; decoding per run then lost the next byte.
    QTest::newRow("unassigned pair before markup") << QByteArray("\xA2\xE8<b>") << bad + U("<b>");
    QTest::newRow("unassigned pair before hangul")
        << QByteArray("\xA2\xE8\xB0\xA1") << bad + U("가");
    // 7F is not a valid trail byte, so only B0 is replaced and 7F is read again as itself. In C9
    // 41 above, 41 is a valid trail and is consumed with its lead.
    QTest::newRow("lead then non-trail") << QByteArray("\xB0\x7F"
                                                       "a")
                                         << bad + U("\x7F"
                                                    "a");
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
    // The running number makes the lines differ, so a lost or repeated run shows in the
    // comparison.
    for (int i = 0; i < 2000; ++i)
        text += U("<title>오늘의 방송 (2009.04.21) 갂똠</title>\n") + QString::number(i);
    QCOMPARE(DecodeCp949(ToCp949(text)), text);
}

void TestTextCodec::decodeNeverStopsEarly()
{
    // Each FF becomes one U+FFFD, so 5000 of them precede the five characters of "가 end". A
    // decoder that gave up after a number of errors would lose that tail.
    QByteArray bytes(5000, '\xFF');
    bytes += "\xB0\xA1 end";
    QString expected(5000, QChar(0xFFFD));
    expected += U("가 end");
    QCOMPARE(DecodeCp949(bytes), expected);
}

// Every lead byte with every following byte, against iconv asked directly: a pair it maps is that
// character; an unmapped pair with a trail byte in range is one U+FFFD; otherwise the lead alone is
// U+FFFD and the next byte is read again.
void TestTextCodec::decodeAgreesWithIconvOnEveryPair()
{
    // With the byte order named, iconv writes no byte-order mark, so a BMP character takes exactly
    // two bytes. The outLeft test below relies on that.
    iconv_t cd = iconv_open("UTF-16LE", "CP949");
    QVERIFY(cd != reinterpret_cast<iconv_t>(-1));
    const auto iconvOne = [&](const char *bytes, size_t n) -> QString {
        char16_t unit[2] = {};
        char *in = const_cast<char *>(bytes);
        char *out = reinterpret_cast<char *>(unit);
        size_t inLeft = n, outLeft = sizeof unit;
        // Resets the descriptor so that state left by the previous conversion, which may have
        // failed, does not affect this one.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        // A pair counts as mapped only if iconv reports no error, uses up the input and writes one
        // unit, leaving 2 of the 4 output bytes. Otherwise the empty string marks it as unmapped.
        if (iconv(cd, &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1) || inLeft ||
            outLeft != 2)
            return {};
        return QString(QChar(unit[0]));
    };
    const QString bad(QChar(0xFFFD));
    int mapped = 0;
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0; trail <= 0xFF; ++trail) {
            // The z after the pair shows whether decoding resumes at the right byte.
            const char bytes[3] = {static_cast<char>(lead), static_cast<char>(trail), 'z'};
            QString expected = iconvOne(bytes, 2);
            if (!expected.isEmpty()) {
                ++mapped;
            } else {
                const bool inRange = (trail >= 0x41 && trail <= 0x5A) ||
                                     (trail >= 0x61 && trail <= 0x7A) ||
                                     (trail >= 0x81 && trail <= 0xFE);
                // C9 41 gives one U+FFFD, and B0 20 gives U+FFFD and a space. B0 80 gives two
                // U+FFFD, because 80 is neither a trail byte nor a character of its own.
                expected = inRange ? bad : bad + (trail < 0x80 ? QString(QChar(trail)) : bad);
            }
            expected += u'z';
            const QString got = DecodeCp949(QByteArrayView(bytes, 3));
            if (got != expected)
                QFAIL(qPrintable(
                    QStringLiteral("%1 %2: %3").arg(lead, 2, 16).arg(trail, 2, 16).arg(got)));
        }
    }
    iconv_close(cd);
    QVERIFY2(mapped > 17000,
             qPrintable(QString::number(mapped))); // iconv knows the code page: not vacuous
}

void TestTextCodec::oneStepTextEqualsTheComposition_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const auto row = [](const char *name, const QByteArray &bytes) {
        QTest::newRow(name) << bytes;
    };
    row("empty", QByteArray());
    row("one line", "a");
    row("only breaks", "\n\r\r\n\n");
    row("mixed breaks", "a\rb\nc\r\nd");
    row("nul ends", QByteArray("ab\r\ncd\0ef\n", 11));
    row("nul first", QByteArray("\0abc", 4));
    row("nul after break", QByteArray("a\n\0", 3));
    row("lead at end", "\xB0\xA1\xB0");
    row("lead before break", "\xB0\n\xB0\r\n");
    row("lead before nul", QByteArray("\xB0\0x", 3));
    row("unmapped pairs", "\xC9\xA1z\xC9\x41<\xFE\xFE");
    row("high singles", "\x80\xFF\x80");
    row("uhc letter trails", "\x81\x41\x81\x61\xC6\x52 ");
    // Symbol rows hold two-byte UTF-8 (Greek, Cyrillic, the degree sign) beside three-byte ones.
    row("symbol rows between hangul", "\xB0\xA1\xA5\xC1\xAC\xA1 \xA1\xC6\xA2\xE6\xB0\xA1\xA5\xC1");
    // The lead is byte 4095 and its trail byte 4096, so the pair straddles a 4096-byte boundary.
    // The final lone lead is byte 8192, the first of the third block.
    row("pair across a block", QByteArray(4095, 'a') + "\xB0\xA1" + QByteArray(4095, 'b') + "\xB0");
    // The output outgrows the input: 50000 LF become 100000 bytes of CR LF. In the next row 30000
    // bad bytes become 90000 bytes of U+FFFD and a closing CR LF.
    row("lf only, text doubles", QByteArray(50000, '\n'));
    row("bad bytes, text triples", QByteArray(30000, '\xFF'));
    // The CR is byte 4095 and its LF byte 4096, which must still make one break. The last CR is
    // byte 8191, the end of both the second block and the input.
    row("cr then block edge", QByteArray(4095, 'a') + "\r\n" + QByteArray(4094, 'a') + "\r");
    // Many lines, ended by CR LF, LF or a NUL.
    QByteArray lines;
    // Multiples of 7 are the odd lines: an odd i puts a lone lead before LF, and an even one gives
    // an empty line followed by a lone CR.
    for (int i = 0; i < 3000; ++i)
        lines += i % 7 ? "\xB0\xA1 <b>\r\n" : i % 2 ? "\xB0\n" : "\r\n\r";
    row("many lines", lines);
    row("nul in a later line", lines.left(lines.size() * 3 / 5) + '\0' + lines);
    row("nul after a lf", "ab\n" + QByteArray(1, '\0') + "cd\n");
    // A fixed seed makes the random rows the same in each run, so a failure can be repeated. The
    // unsigned arithmetic wraps by definition.
    std::uint32_t seed = 949;
    for (int n : {7, 100, 4097, 20000}) {
        QByteArray random(n, '\0');
        for (char &c : random) {
            seed = seed * 1664525u + 1013904223u;
            // Mostly Hangul and markup, now and then anything.
            const unsigned pick = seed >> 24;
            // Of 256 values of pick, 96 give a byte from B0 to C8, 96 one from A1 to FE, 58
            // printable ASCII and the last 6 an unrestricted byte. Pairs thus form often but are
            // also cut and misaligned.
            c = static_cast<char>(pick < 96    ? 0xB0 + (seed >> 8) % 25
                                  : pick < 192 ? 0xA1 + (seed >> 8) % 94
                                  : pick < 250 ? 0x20 + (seed >> 8) % 95
                                               : (seed >> 8) & 0xFF);
        }
        QTest::addRow("random %d", n) << random;
    }
}

void TestTextCodec::oneStepTextEqualsTheComposition()
{
    QFETCH(QByteArray, bytes);
    QCOMPARE(Cp949ToAnsiText(bytes), ToAnsi(NormalizeLines(DecodeCp949(bytes))));
}

// However the body is cut as it arrives (a pair, a CR LF or a NUL split between pieces), the
// text is the same.
void TestTextCodec::textInPiecesEqualsTheComposition()
{
    QFETCH(QByteArray, bytes);
    const QByteArray expected = ToAnsi(NormalizeLines(DecodeCp949(bytes)));
    const auto inPieces = [&bytes](qsizetype first, qsizetype each, qsizetype expect) {
        morvane::Cp949AnsiDecoder decoder(expect);
        decoder.append(QByteArrayView(bytes).first(qMin(first, bytes.size())));
        // Here each must be above zero or the loop would not advance. An empty body passes zero
        // but never enters the loop, as at is then not below the size.
        for (qsizetype at = first; at < bytes.size(); at += each)
            decoder.append(QByteArrayView(bytes).sliced(at, qMin(each, bytes.size() - at)));
        return decoder.finish();
    };
    // A cut decodes the whole body again, so only the first 300 positions are tried in long rows.
    // Cut 0 starts with an empty piece, and a cut at the full size leaves nothing for a second
    // one.
    const qsizetype cuts = qMin<qsizetype>(bytes.size(), 300);
    for (qsizetype cut = 0; cut <= cuts; ++cut) {
        if (inPieces(cut, bytes.size(), 0) != expected)
            QFAIL(qPrintable(QStringLiteral("cut at %1").arg(cut)));
    }
    // One byte at a time splits each pair and each CR LF. The runs below use uneven pieces, and
    // one of them passes the body's size to the constructor, which must not change the text.
    QCOMPARE(inPieces(1, 1, 0), expected);
    QCOMPARE(inPieces(3, 7, bytes.size()), expected);
    QCOMPARE(inPieces(4097, 4097, 0), expected);
}

void TestTextCodec::normalizeLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    // CR LF, a lone CR and a lone LF each count as one break and come out as CR LF. Text that does
    // not end in a break gets one, but empty text stays empty.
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
    // The NUL ends the text right after the CR, so the CR is a complete break and the LF behind
    // the NUL is not joined to it.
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
    // D83D DE00 combine to U+1F600, which is one four-byte sequence, not two of three bytes.
    QTest::newRow("surrogate pair") << S(pair, 2) << QByteArray("\xF0\x9F\x98\x80");
    QTest::newRow("unpaired surrogate") << S(lone, 3) << QByteArray("a?b");
}

void TestTextCodec::ansi()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(ToAnsi(text), bytes);
    // An unpaired surrogate was written as a question mark and cannot be restored, so the way back
    // is checked only for rows without one.
    if (!bytes.contains('?'))
        QCOMPARE(FromAnsi(bytes), text);
}

void TestTextCodec::fromAnsiReplacesInvalidUtf8()
{
    // The stray FF becomes one U+FFFD, EF BF BD in UTF-8, and the letters on both sides stay. The
    // literals are split so that b is not read as a hex digit.
    QCOMPARE(FromAnsi(QByteArray("a\xFF"
                                 "b")),
             U("a\xEF\xBF\xBD"
               "b"));
}

QTEST_GUILESS_MAIN(TestTextCodec)
#include "tst_text_codec.moc"
