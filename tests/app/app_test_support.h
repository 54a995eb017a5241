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

namespace korvel::test {

class ScratchFolder {
public:
    ScratchFolder()
    {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = "korvel_app_" + std::string(info->test_suite_name()) + "_" + info->name() + "_" +
                           std::to_string(getpid());
        for (char& c : name)
            if (c == '/')
                c = '_';
        path_ = std::filesystem::temp_directory_path() / name;
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~ScratchFolder() { std::filesystem::remove_all(path_); }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

inline void WriteBytes(const std::filesystem::path& path, const std::string& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::string ReadBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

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
};

// Answers every message box with `answer` (OK where the box has no such
// button), or with its close box when `answer` is NoButton; records each box.
class MessageBoxAnswerer {
public:
    explicit MessageBoxAnswerer(QMessageBox::StandardButton answer)
        : watcher_([this, answer](QWidget* modal) {
              auto* box = qobject_cast<QMessageBox*>(modal);
              if (box == nullptr)
                  return;
              seen.push_back({box->windowTitle(), box->text(), box->icon(), box->standardButton(box->defaultButton()),
                              box->standardButton(box->escapeButton())});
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
