#pragma once
// Runs work the first time a widget is shown, for views that cost time or
// memory to draw and may never be looked at.

#include <functional>

class QWidget;

// `work` runs once, on the GUI thread, when `widget` is first shown (at once
// if it is visible already). Nothing runs if the widget goes first.
void onFirstShow(QWidget* widget, std::function<void()> work);
