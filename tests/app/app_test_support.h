#pragma once

// Scratch shops, answering modal boxes and finding controls by name for the
// tests of the wizard's windows.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace korvel::test {

// The control `name` under `root`; fails the test when there is none.
template <typename Control>
Control* Find(const QObject& root, const char* name)
{
    auto* control = root.findChild<Control*>(name);
    EXPECT_NE(control, nullptr) << "no control named " << name;
    return control;
}

// While it lives, acts on every modal window that opens (a message box, a
// dialog shown with exec), once each, from the modal window's own event loop.
class ModalWatcher {
public:
    explicit ModalWatcher(std::function<void(QWidget*)> act) : act_(std::move(act))
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
        timer_.start(5);
    }

private:
    void Poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || std::find(seen_.begin(), seen_.end(), modal) != seen_.end())
            return;
        seen_.emplace_back(modal);
        act_(modal);
    }

    std::function<void(QWidget*)> act_;
    std::vector<QPointer<QWidget>> seen_;  // a deleted window's entry turns null
    QTimer timer_;
};

struct SeenBox {
    QString title;
    QString text;
    QMessageBox::Icon icon;
    QMessageBox::StandardButton defaultButton;
    QMessageBox::StandardButton escapeButton;
    QString detail;  // the box's detailed text
};

// Answers every message box with `answer` (OK where the box has no such
// button), or with its close box when `answer` is NoButton; records each box.
// With a `questionAnswer`, a box that asks Yes or No is answered with it
// instead and recorded in `questions`, not in `seen`.
class MessageBoxAnswerer {
public:
    explicit MessageBoxAnswerer(QMessageBox::StandardButton answer,
                                QMessageBox::StandardButton questionAnswer = QMessageBox::NoButton)
        : watcher_([this, answer, questionAnswer](QWidget* modal) {
              auto* box = qobject_cast<QMessageBox*>(modal);
              if (box == nullptr)
                  return;
              const SeenBox shown{box->windowTitle(),
                                  box->text(),
                                  box->icon(),
                                  box->standardButton(box->defaultButton()),
                                  box->standardButton(box->escapeButton()),
                                  box->detailedText()};
              if (questionAnswer != QMessageBox::NoButton && box->button(QMessageBox::Yes) != nullptr) {
                  questions.push_back(shown);
                  box->button(questionAnswer)->click();
                  return;
              }
              seen.push_back(shown);
              if (answer == QMessageBox::NoButton) {
                  box->close();
                  return;
              }
              QAbstractButton* button = box->button(answer);
              (button != nullptr ? button : box->button(QMessageBox::Ok))->click();
          })
    {
    }

    std::vector<SeenBox> seen;
    std::vector<SeenBox> questions;

    std::vector<QString> Texts() const
    {
        std::vector<QString> texts;
        for (const SeenBox& box : seen)
            texts.push_back(box.text);
        return texts;
    }

private:
    ModalWatcher watcher_;
};

}  // namespace korvel::test
