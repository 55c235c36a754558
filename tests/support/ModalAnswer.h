// Driving a modal dialog from a test: the code under test runs it in a loop of its own, so the
// answer has to come from a timer of that loop.
#pragma once

#include <functional>

class QWidget;

// Runs answer on the next modal dialog once it shows (after the boxes the prompter answers); a
// test failure if none shows within a generous bound.
void MfAnswerNextModal(const std::function<void(QWidget*)>& answer);
