// KeptTitleButton draws the same pixels as a plain push button, in the states the window
// shows its Refresh button in, with both languages' titles, also after its title or font
// changed under the layout it keeps.
#include "ui/tree/KeptTitleButton.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <QFont>
#include <QImage>
#include <QPushButton>

namespace {

// The button drawn twice over: the second time from the layout kept.
QImage drawn(QPushButton& button) {
    button.grab();
    return button.grab().toImage();
}

void expectDrawnAlike(QPushButton& kept, QPushButton& plain, const std::string& what) {
    EXPECT_EQ(drawn(kept), drawn(plain)) << what;
}

TEST(KeptTitleButtonTest, DrawsAsAPlainButton) {
    const struct {
        const char* state;
        bool enabled;
        bool isDefault;
        bool down;
    } states[] = {
        {"enabled", true, false, false},
        {"disabled", false, false, false},
        {"default", true, true, false},
        {"pressed", true, false, true},
    };
    for (const QString& title :
         {QStringLiteral("Refresh"), QStringLiteral("刷新"), QStringLiteral(" spaced "),
          QStringLiteral("Reads the plugged UKeys again")}) {
        // Even and odd sizes centre on whole and half pixels; the narrow one cuts the title.
        for (const QSize size : {QSize(80, 22), QSize(81, 23), QSize(40, 30)}) {
            for (const auto& state : states) {
                KeptTitleButton kept(title);
                QPushButton plain(title);
                for (QPushButton* button : {static_cast<QPushButton*>(&kept), &plain}) {
                    button->resize(size);
                    button->setEnabled(state.enabled);
                    button->setDefault(state.isDefault);
                    button->setDown(state.down);
                }
                expectDrawnAlike(
                    kept, plain,
                    title.toStdString() + " " + state.state + " " + std::to_string(size.width()));
            }
        }
    }
}

TEST(KeptTitleButtonTest, FollowsANewTitleAndFont) {
    KeptTitleButton kept(QStringLiteral("Refresh"));
    QPushButton plain(QStringLiteral("Refresh"));
    const auto both = [&](const std::function<void(QPushButton&)>& change) {
        change(kept);
        change(plain);
    };
    both([](QPushButton& button) { button.resize(81, 23); });
    expectDrawnAlike(kept, plain, "first title");
    both([](QPushButton& button) { button.setText(QStringLiteral("刷新")); });
    expectDrawnAlike(kept, plain, "new title");
    both([](QPushButton& button) {
        QFont bold = button.font();
        bold.setBold(true);
        button.setFont(bold);
    });
    expectDrawnAlike(kept, plain, "new font");
    both([](QPushButton& button) { button.setLayoutDirection(Qt::RightToLeft); });
    expectDrawnAlike(kept, plain, "right to left");
    // The style's own to draw.
    both([](QPushButton& button) { button.setText(QStringLiteral("&Refresh")); });
    expectDrawnAlike(kept, plain, "a mnemonic");
}

}  // namespace
