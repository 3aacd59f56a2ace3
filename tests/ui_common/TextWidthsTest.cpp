// TextWidths gives the widths QFontMetrics gives, also when it is asked again and after the
// font changes under the widths it has kept.
#include "ui/common/TextWidths.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>

namespace {

TEST(TextWidthsTest, MeasuresAsTheFontsMetrics) {
    QFont large = QApplication::font();
    large.setPointSizeF(large.pointSizeF() * 2);
    QFont bold = QApplication::font();
    bold.setBold(true);
    const QString texts[] = {QString(), QStringLiteral("SN:SNkey0  LABEL:Label key0"),
                             QStringLiteral("SN:0011  LABEL:网银盾"), QStringLiteral("W")};
    TextWidths widths;
    // Each font twice: the second round comes from the widths kept.
    for (const QFont& font : {QApplication::font(), large, bold, QApplication::font()}) {
        for (int round = 0; round < 2; ++round) {
            for (const QString& text : texts) {
                EXPECT_EQ(widths.of(font, text), QFontMetrics(font).horizontalAdvance(text))
                    << font.key().toStdString() << " " << text.toStdString();
            }
        }
    }
}

}  // namespace
