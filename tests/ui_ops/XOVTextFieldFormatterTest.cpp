// The input limit of the label field: the partial-string check alone, then a real line edit
// driven by keys, the clipboard and an input method.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

#include <ostream>

#include "ui/ops/XOVTextFieldFormatter.h"
#include "ui/ops/XOVTextFieldValidator.h"

namespace {

using Verdict = XOVTextFieldFormatter::Verdict;

// Twelve letters are two over the length limit of 10 used in most cases, so slices of 11 and 10
// letters stand for a label that is still too long and one that just fits.
const QString kLong12 = QStringLiteral("ABCDEFGHIJKL");
// Lies outside the Basic Multilingual Plane: two UTF-16 units in a QString, so it counts 2 towards
// the length, and four bytes in UTF-8, so it counts 4 towards the size.
const QString kEmoji = QStringLiteral("\U0001F600");

// One edit, described by its outcome: proposed is the whole text the field would hold, and the
// part between selectionStartBefore and caret is what the edit inserted. In "abcdXYZWefgh" with a
// start of 4 and a caret of 8 that is "XYZW". A start at or beyond the caret means that nothing
// was inserted, as after a deletion.
struct PartialCase {
    const char* name;
    int maxLength;
    int maxSize;
    QString proposed;
    qsizetype caret;
    qsizetype selectionStartBefore;
    Verdict verdict;
    QString text;  // the field's text afterwards (Shortened only)
    qsizetype caretAfter;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in a failure,
// instead of a byte dump of the struct.
void PrintTo(const PartialCase& c, std::ostream* out) {
    *out << c.name;
}

class PartialStringTest : public testing::TestWithParam<PartialCase> {};

// Text and caret are compared for Shortened alone, so the other cases leave them empty and 0.
TEST_P(PartialStringTest, KeepsWhatFitsOfTheInsertedText) {
    const PartialCase& c = GetParam();
    XOVTextFieldFormatter formatter;
    formatter.setMaximumLength(c.maxLength);
    formatter.setMaximumSize(c.maxSize);
    const XOVTextFieldFormatter::PartialString result =
        formatter.isPartialStringValid(c.proposed, c.caret, c.selectionStartBefore);
    EXPECT_EQ(result.verdict, c.verdict);
    if (c.verdict == Verdict::Shortened) {
        EXPECT_EQ(result.text, c.text);
        EXPECT_EQ(result.caret, c.caretAfter);
    }
}

// Only inserted text may be cut, and from its tail. "ab12345efghij" has 13 units, three over, so
// "12345" keeps "12" and the caret lands at 2 + 2 = 4. With nothing inserted to cut, a text still
// too long is rejected: 11 letters left of 12 fail, 10 pass. Size works alike: "中文字" takes 9 bytes
// against 8, so two characters (6 bytes) stay. A cut that would split a surrogate pair moves
// before it: nine letters and an emoji make 11 units and end at 9, not 10. Control characters
// count only inside the inserted part.
INSTANTIATE_TEST_SUITE_P(
    Label, PartialStringTest,
    testing::Values(
        PartialCase{
            "TenTypedFits", 10, 32, QStringLiteral("abcdefghij"), 10, 9, Verdict::Accepted, {}, 0},
        // The eleventh character is the inserted part, and all of it goes.
        PartialCase{"EleventhTypedIsCutAway", 10, 32, QStringLiteral("abcdefghijk"), 11, 10,
                    Verdict::Shortened, QStringLiteral("abcdefghij"), 10},
        PartialCase{"TwelveLettersPastedKeepTen", 10, 32, kLong12, 12, 0, Verdict::Shortened,
                    QStringLiteral("ABCDEFGHIJ"), 10},
        PartialCase{"ElevenThreeByteCharactersKeepTen", 10, 32,
                    QStringLiteral("一二三四五六七八九十百"), 11, 0, Verdict::Shortened,
                    QStringLiteral("一二三四五六七八九十"), 10},
        PartialCase{"PastedInTheMiddleCutsOnlyItsTail", 10, 32, QStringLiteral("abcdXYZWefgh"), 8,
                    4, Verdict::Shortened, QStringLiteral("abcdXYefgh"), 6},
        PartialCase{"ReplacedSelectionKeepsTheRestOfTheText", 10, 32,
                    QStringLiteral("ab12345efghij"), 7, 2, Verdict::Shortened,
                    QStringLiteral("ab12efghij"), 4},
        PartialCase{"LongLabelLosingOneCharacterRefused",
                    10,
                    32,
                    kLong12.left(11),
                    11,
                    12,
                    Verdict::Rejected,
                    {},
                    0},
        PartialCase{"LongLabelDeletedAtTheStartRefused",
                    10,
                    32,
                    kLong12.mid(1),
                    0,
                    0,
                    Verdict::Rejected,
                    {},
                    0},
        PartialCase{"LongLabelLosingTwoAtOnceAccepted",
                    10,
                    32,
                    kLong12.left(10),
                    10,
                    10,
                    Verdict::Accepted,
                    {},
                    0},
        PartialCase{"LongLabelPartReplacedByTooMuchKeepsTheRemoval", 10, 32,
                    QStringLiteral("XY") + kLong12.mid(2), 2, 0, Verdict::Shortened, kLong12.mid(2),
                    0},
        PartialCase{"EmptyFieldAccepted", 10, 32, QString(), 0, 0, Verdict::Accepted, {}, 0},
        PartialCase{"SizeLimitCountsUtf8Bytes", 100, 8, QStringLiteral("中文字"), 3, 0,
                    Verdict::Shortened, QStringLiteral("中文"), 2},
        PartialCase{"EmojiIsNeverCutInHalf", 10, 32, QStringLiteral("abcdefghi") + kEmoji, 11, 9,
                    Verdict::Shortened, QStringLiteral("abcdefghi"), 9},
        PartialCase{"WholeEmojiKeptBeforeTheCut", 10, 32,
                    QStringLiteral("abcdefx") + kEmoji + kEmoji, 11, 6, Verdict::Shortened,
                    QStringLiteral("abcdefx") + kEmoji, 9},
        PartialCase{"EmojiCountsFourBytes", 100, 9, QStringLiteral("ab") + kEmoji + kEmoji, 6, 0,
                    Verdict::Shortened, QStringLiteral("ab") + kEmoji, 4},
        // The key refuses control characters: an edit that brings one is refused whole.
        PartialCase{
            "PastedTabRefused", 10, 32, QStringLiteral("ab\tc"), 4, 0, Verdict::Refused, {}, 0},
        PartialCase{"PastedLineBreakRefused",
                    10,
                    32,
                    QStringLiteral("xab\ncd"),
                    6,
                    1,
                    Verdict::Refused,
                    {},
                    0},
        PartialCase{"TypedDeleteCharacterRefused",
                    10,
                    32,
                    QStringLiteral("ab\x7f"),
                    3,
                    2,
                    Verdict::Refused,
                    {},
                    0},
        PartialCase{
            "C1ControlRefused", 10, 32, QStringLiteral("a\u0085"), 2, 1, Verdict::Refused, {}, 0},
        PartialCase{"EditBesideAnOldControlCharacterAccepted",
                    10,
                    32,
                    QStringLiteral("a\tbc"),
                    4,
                    3,
                    Verdict::Accepted,
                    {},
                    0}),
    [](const testing::TestParamInfo<PartialCase>& info) { return info.param.name; });

// A label field as the label dialog sets it up, with a current text.
class LimitedFieldTest : public testing::Test {
protected:
    // Uses the limits of most table cases, 10 units and 32 bytes, so the same edits can be
    // expected to give the same results through a real widget. The limits are set before the
    // formatter is handed to the validator.
    explicit LimitedFieldTest() {
        XOVTextFieldFormatter formatter;
        formatter.setMaximumLength(10);
        formatter.setMaximumSize(32);
        validator = new XOVTextFieldValidator(formatter, &field);
    }

    // Goes through the application's clipboard and QLineEdit's own paste, which replaces the
    // selection if there is one.
    void paste(const QString& text) {
        QGuiApplication::clipboard()->setText(text);
        field.paste();
    }
    // Preedit is text still being composed, commit is text to insert. sendEvent delivers the event
    // before it returns, so the field can be checked on the next line.
    void compose(const QString& preedit, const QString& commit) {
        QInputMethodEvent event(preedit, {});
        event.setCommitString(commit);
        QApplication::sendEvent(&field, &event);
    }

    QLineEdit field;
    XOVTextFieldValidator* validator;
};

// Each key is an edit of its own: "k" and then "l" arrive as an eleventh character and are cut
// away entirely.
TEST_F(LimitedFieldTest, TypingStopsAtTenCharacters) {
    QTest::keyClicks(&field, QStringLiteral("abcdefghijkl"));
    EXPECT_EQ(field.text(), QStringLiteral("abcdefghij"));
}

// Eight letters plus four make 12, so the last two pasted ones go. The caret has to follow "XY" at
// 4 + 2 = 6, not jump to the end of the field.
TEST_F(LimitedFieldTest, PasteKeepsItsHeadWithTheCaretAfterIt) {
    validator->showText(QStringLiteral("abcdefgh"));
    field.setCursorPosition(4);
    paste(QStringLiteral("XYZW"));
    EXPECT_EQ(field.text(), QStringLiteral("abcdXYefgh"));
    EXPECT_EQ(field.cursorPosition(), 6);
}

// The selection covers "cd". Without it 8 letters remain, so only 2 of the 5 pasted digits fit,
// and "efghij" behind them must stay whole.
TEST_F(LimitedFieldTest, PasteOverASelectionCutsOnlyThePastedText) {
    validator->showText(QStringLiteral("abcdefghij"));
    field.setSelection(2, 2);
    paste(QStringLiteral("12345"));
    EXPECT_EQ(field.text(), QStringLiteral("ab12efghij"));
    EXPECT_EQ(field.cursorPosition(), 4);
}

// showText may exceed the limit, but user edits may not leave the text above it. One Backspace
// would leave 11 letters and is refused; removing the selected last two leaves 10 and passes.
// After that the limit works as usual, so the typed "x" is dropped.
TEST_F(LimitedFieldTest, LongCurrentTextIsShownInFullAndShrinksOnlyEnoughAtOnce) {
    validator->showText(kLong12);
    EXPECT_EQ(field.text(), kLong12);

    field.end(false);
    QTest::keyClick(&field, Qt::Key_Backspace);
    EXPECT_EQ(field.text(), kLong12);

    field.setSelection(10, 2);
    QTest::keyClick(&field, Qt::Key_Backspace);
    EXPECT_EQ(field.text(), kLong12.left(10));
    QTest::keyClicks(&field, QStringLiteral("x"));
    EXPECT_EQ(field.text(), kLong12.left(10));
}

// The label has nine characters, 27 bytes in UTF-8, which leaves room for one more. Of the two
// committed characters the first makes it ten characters and 30 bytes, and the second is cut.
TEST_F(LimitedFieldTest, InputMethodCommitIsLimitedButNotItsComposition) {
    validator->showText(QStringLiteral("标签一二三四五六七"));
    field.end(false);
    // The composition is shown, not inserted: it may run beyond the limit.
    compose(QStringLiteral("zhongwenbiaoqian"), QString());
    EXPECT_EQ(field.text(), QStringLiteral("标签一二三四五六七"));
    compose(QString(), QStringLiteral("中文"));
    EXPECT_EQ(field.text(), QStringLiteral("标签一二三四五六七中"));
}

// The whole paste is dropped, not just the tab, so not even "d" arrives. The refusal flag
// describes the latest edit: the accepted key that follows clears it.
TEST_F(LimitedFieldTest, PastedTabIsRefusedAndSaysSo) {
    validator->showText(QStringLiteral("abc"));
    field.end(false);
    EXPECT_FALSE(validator->refusedControlCharacter());
    paste(QStringLiteral("d\te"));
    EXPECT_EQ(field.text(), QStringLiteral("abc"));
    EXPECT_TRUE(validator->refusedControlCharacter());
    QTest::keyClicks(&field, QStringLiteral("d"));
    EXPECT_EQ(field.text(), QStringLiteral("abcd"));
    EXPECT_FALSE(validator->refusedControlCharacter());
}

// Nine letters leave one unit free, but the emoji needs two. Keeping one would leave a lone
// surrogate in the field.
TEST_F(LimitedFieldTest, TypedEmojiBeyondTheLimitIsDroppedWhole) {
    validator->showText(QStringLiteral("abcdefghi"));
    field.end(false);
    // One key event with the whole character, as a keyboard or input method sends it.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, kEmoji);
    QApplication::sendEvent(&field, &press);
    EXPECT_EQ(field.text(), QStringLiteral("abcdefghi"));
}

}  // namespace
