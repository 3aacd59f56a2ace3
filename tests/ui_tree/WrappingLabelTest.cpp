// WrappingLabel answers a layout's height questions as a plain wrapped QLabel would, also
// after its text, font or margins change under the heights it has kept.
#include <gtest/gtest.h>

#include <QFont>
#include <QLabel>
#include <QString>

#include "ui/tree/WrappingLabel.h"

namespace {

// The two texts differ widely in length, so a height kept for one is unlikely to pass for the
// other.
const QString kShortText = QStringLiteral("The key is locked.");
const QString kLongText = QStringLiteral(
    "The PIN of this key has been entered wrongly too often, and the key is locked: ask the "
    "bank for the unblocking code before you try again.");
constexpr int kWidths[] = {40, 80, 120, 200, 400, 1000};

class WrappingLabelTest : public testing::Test {
protected:
    // Only the reference is told to wrap; m_label has to do so by itself, which the first test
    // checks.
    WrappingLabelTest() {
        m_reference.setWordWrap(true);
        setText(kLongText);
    }

    void setText(const QString& text) {
        m_label.setText(text);
        m_reference.setText(text);
    }

    // Asked twice, so that the second answer comes from the heights kept.
    void expectHeightsOfReference() const {
        // Each round goes through all six widths, so the second asks for a width again only after
        // the five others.
        for (int round = 0; round < 2; ++round) {
            for (const int width : kWidths) {
                EXPECT_EQ(m_label.heightForWidth(width), m_reference.heightForWidth(width))
                    << "width " << width << ", round " << round;
            }
        }
    }

    WrappingLabel m_label;
    QLabel m_reference;
};

TEST_F(WrappingLabelTest, WrapsAndAnswersAsAWrappedLabel) {
    EXPECT_TRUE(m_label.wordWrap());
    EXPECT_TRUE(m_label.hasHeightForWidth());
    expectHeightsOfReference();
}

TEST_F(WrappingLabelTest, NewTextIsMeasuredAfresh) {
    // Fills the kept heights first; without this call nothing stale could show after the change.
    expectHeightsOfReference();
    setText(kShortText);
    expectHeightsOfReference();
    setText(kLongText);
    expectHeightsOfReference();
}

TEST_F(WrappingLabelTest, NewFontIsMeasuredAfresh) {
    expectHeightsOfReference();
    QFont large = m_label.font();
    // Doubling the size calls for other heights, so one kept from the old font would differ from
    // the reference.
    large.setPointSizeF(large.pointSizeF() * 2);
    m_label.setFont(large);
    m_reference.setFont(large);
    expectHeightsOfReference();
}

TEST_F(WrappingLabelTest, NewMarginsAreMeasuredAfresh) {
    expectHeightsOfReference();
    // The side margins take 30 + 30 from the width: at 200 the text has 140 left, at 40 nothing.
    m_label.setContentsMargins(30, 10, 30, 10);
    m_reference.setContentsMargins(30, 10, 30, 10);
    expectHeightsOfReference();
}

}  // namespace
