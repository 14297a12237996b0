/*
 * Checks that PickColorWithDialog opens a Qt colour dialog on the given colour and returns the
 * accepted colour, or nothing when the dialog is rejected.
 */
#include <QApplication>
#include <QColorDialog>
#include <QTimer>
#include <gtest/gtest.h>

#include "ColorPicker.h"

using namespace kz;

namespace {

// Answers the next modal colour dialog once it is up, noting the colour it
// started with.
void AnswerPicker(QColor* startedWith, std::optional<QColor> choice) {
    // A zero-delay timer runs only once an event loop turns, which the modal dialog opened by the
    // call under test provides.
    QTimer::singleShot(0, [=] {
        auto* picker = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(picker, nullptr);
        *startedWith = picker->currentColor();
        if (choice) {
            picker->setCurrentColor(*choice);
            picker->accept();
        } else {
            picker->reject();
        }
    });
}

} // namespace

TEST(ColorPicker, QtDialogStartsWithTheGivenColourAndReturnsTheConfirmedOne) {
    QColor startedWith;
    AnswerPicker(&startedWith, QColor(0x10, 0x20, 0x30));
    // TColor holds blue, green, red from high to low: 0x563412 starts the dialog at (0x12, 0x34,
    // 0x56), and (0x10, 0x20, 0x30) returns as 0x302010.
    EXPECT_EQ(PickColorWithDialog(nullptr, 0x563412), std::optional<TColor>(0x302010));
    EXPECT_EQ(startedWith, QColor(0x12, 0x34, 0x56));

    AnswerPicker(&startedWith, std::nullopt);
    EXPECT_EQ(PickColorWithDialog(nullptr, clBlack), std::nullopt);
    EXPECT_EQ(startedWith, QColor(Qt::black));
}
