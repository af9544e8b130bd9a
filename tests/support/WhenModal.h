#pragma once

#include <functional>

class QWidget;

// Answers the next modal dialog once it runs: looks for it every few milliseconds, since the
// dialog may take a while to come up on a busy machine; fails the test when none comes within 30
// seconds.
void whenModal(std::function<void(QWidget*)> answer);
