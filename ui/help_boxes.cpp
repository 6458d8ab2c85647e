/*
 * Pairs each Help title with its freshly built text and blocks in MessageBox::information() until
 * that returns, ignoring the answer.
 */
#include "ui/help_boxes.h"

#include "ui/help_texts.h"
#include "ui/message_box.h"

namespace korvex {

void showAboutBox(QWidget* parent) {
    MessageBox::information(parent, QString::fromLatin1(kAboutTitle), aboutText());
}

void showTipsBox(QWidget* parent) {
    MessageBox::information(parent, QString::fromLatin1(kTipsTitle), tipsText());
}

} // namespace korvex
