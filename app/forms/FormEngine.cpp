#include "app/forms/FormEngine.h"

#include "app/data/Files.h"
#include "app/data/RecordImage.h"
#include "app/data/UseCounts.h"
#include "app/forms/GuardedWrite.h"
#include "app/forms/ShowWarning.h"
#include "app/procedures/CallWords.h"
#include "app/procedures/Placement.h"
#include "platform/core/FileCommands.h"
#include "platform/core/Operations.h"
#include "platform/core/Runtime.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Program.h"
#include "platform/ui/Window.h"

#include <QLineEdit>
#include <string>
#include <vector>

namespace qz::app {
namespace {

constexpr int kInsert = 1;
constexpr int kChange = 2;
constexpr int kDelete = 3;
constexpr int kCompleted = 1;
constexpr int kCancelled = 2;

// The form's variables as the window binds them. Long fields of a record buffer are unaligned,
// so their entries edit aligned copies that go back and forth with the record.
class FormVariables {
public:
    explicit FormVariables(std::span<const FormVariable> variables) : variables_(variables) {
        longs_.resize(variables.size());
    }

    std::vector<ui::Binding> bindings(std::string& actionMessage, int actionControl) {
        std::vector<ui::Binding> out;
        for (size_t i = 0; i < variables_.size(); ++i) {
            const FormVariable& v = variables_[i];
            switch (v.kind) {
            case FormVariable::Kind::Field:
                out.push_back(ui::bindField(v.control, static_cast<uint8_t*>(v.data), v.width));
                break;
            case FormVariable::Kind::Byte:
                out.push_back(ui::bindByte(v.control, *static_cast<uint8_t*>(v.data)));
                break;
            case FormVariable::Kind::Long:
                out.push_back(ui::bindLong(v.control, longs_[i]));
                break;
            }
        }
        out.push_back(ui::bindString(actionControl, actionMessage));
        return out;
    }
    void fromRecord() {
        for (size_t i = 0; i < variables_.size(); ++i)
            if (variables_[i].kind == FormVariable::Kind::Long)
                longs_[i] = *static_cast<Long*>(variables_[i].data);
    }
    void toRecord() {
        for (size_t i = 0; i < variables_.size(); ++i)
            if (variables_[i].kind == FormVariable::Kind::Long)
                *static_cast<Long*>(variables_[i].data) = longs_[i];
    }

private:
    std::span<const FormVariable> variables_;
    std::vector<int32_t> longs_;
};

class UpdateForm {
public:
    explicit UpdateForm(const FormDefinition& form)
        : form_(form), file_(*form.file), variables_(form.variables),
          window_(*form.window, variables_.bindings(actionMessage_, form.actionMessage)) {}

    ui::Task<void> run();

private:
    void redisplay() {
        variables_.fromRecord();
        window_.redisplay();
    }
    // What was typed into an entry that has not been accepted yet counts as a change too.
    void acceptTyping() {
        for (const ui::ControlDef& c : form_.window->controls) {
            auto* edit = qobject_cast<QLineEdit*>(window_.widget(c.number));
            if (c.kind == ui::ControlKind::Entry && edit && edit->isModified())
                window_.update(c.number);
        }
        variables_.toRecord();
    }
    bool recordChanged() const { return recordImage(file_) != saved_; }

    ui::Task<void> confirmAndDelete();
    ui::Task<void> onClose();
    ui::Task<void> onCompletedChange();
    ui::Task<void> onCompletedInsert();

    const FormDefinition& form_;
    FileDeclaration& file_;
    FormVariables variables_;
    std::string actionMessage_;
    std::vector<uint8_t> saved_;
    int request_ = 0;
    int initialRequest_ = 0;
    int response_ = kCancelled;
    bool opened_ = false;
    ui::Window window_;
};

ui::Task<void> UpdateForm::confirmAndDelete() {
    auto confirm = ShowWarning(32, "", "", "", "");
    if (co_await confirm != ui::button::Ok) co_return;
    for (;;) {
        int failed;
        {
            ui::WaitCursor wait;
            auto erase = GuardedDelete(file_);
            failed = co_await erase;
        }
        if (!failed) {
            response_ = kCompleted;
            co_return;
        }
        auto again = ShowWarning(18, "", "", "", "");
        if (co_await again != ui::button::Yes) co_return;
    }
}

ui::Task<void> UpdateForm::onClose() {
    if (response_ == kCompleted || (request_ != kInsert && request_ != kChange)) co_return;
    acceptTyping();
    if (!recordChanged()) co_return;
    auto ask = ShowWarning(33, "", "", "", "");
    const int answer = co_await ask;
    if (answer == ui::button::Yes) {
        window_.cancelClose();
        window_.post(ui::event::Accepted, form_.okButton);
    } else if (answer != ui::button::No) {
        window_.cancelClose();
        window_.select(form_.firstEntry);
    }
}

ui::Task<void> UpdateForm::onCompletedChange() {
    for (;;) {
        response_ = kCancelled;
        int failed;
        {
            ui::WaitCursor wait;
            auto update = GuardedUpdate(file_, saved_.data(), saved_.size());
            failed = co_await update;
        }
        if (!failed) {
            response_ = kCompleted;
            window_.post(ui::event::CloseWindow);
            co_return;
        }
        redisplay();
        auto again = ShowWarning(16, "", "", "", "");
        const int answer = co_await again;
        if (answer == ui::button::Yes) continue;
        if (answer == ui::button::No)
            window_.post(ui::event::CloseWindow);
        else
            window_.select(form_.firstEntry);
        co_return;
    }
}

ui::Task<void> UpdateForm::onCompletedInsert() {
    files::add(file_);
    const int error = rt::errorCode();
    if (error == err::None) {
        response_ = kCompleted;
        window_.post(ui::event::CloseWindow);
        co_return;
    }
    if (error == err::DuplicateKey) {
        if (form_.uniqueKey && files::duplicate(file_)) {
            const std::string label(keyMessageLabel(*form_.uniqueKey));
            auto box = ShowWarning(24, label, "", "", "");
            co_await box;
            window_.select(form_.firstEntry);
        }
        co_return;
    }
    auto box = ShowWarning(14, "", "", "", "");
    co_await box;
    window_.select(form_.firstEntry);
}

ui::Task<void> UpdateForm::run() {
    request_ = CallRequest;
    initialRequest_ = CallRequest;
    response_ = kCancelled;
    CallRequest = 0;
    CallResponse = 0;
    useFile(file_);
    saved_ = recordImage(file_);
    if (request_ == kInsert && form_.prime) form_.prime();
    if (request_ == kDelete) {
        auto erase = confirmAndDelete();
        co_await erase;
    } else {
        window_.open();
        opened_ = true;
        restorePlacement(window_, form_.placementSection);
        actionMessage_ = request_ == kInsert   ? "Record will be Added"
                         : request_ == kChange ? "Record will be Changed"
                                               : "";
        while (auto ev = co_await window_.nextEvent()) {
            switch (ev.number) {
            case ui::event::OpenWindow:
                redisplay();
                window_.select(form_.firstEntry);
                break;
            case ui::event::GainFocus:
                redisplay();
                break;
            case ui::event::CloseWindow:
            case ui::event::CloseDown: {
                auto check = onClose();
                co_await check;
                break;
            }
            case ui::event::Completed:
                variables_.toRecord();
                if (request_ == kChange) {
                    auto change = onCompletedChange();
                    co_await change;
                } else if (request_ == kInsert) {
                    auto insert = onCompletedInsert();
                    co_await insert;
                }
                break;
            case ui::event::Accepted:
                if (ev.control == form_.okButton) {
                    if (initialRequest_ == kInsert || initialRequest_ == kChange)
                        window_.select(0);
                    else
                        window_.post(ui::event::Completed);
                } else if (ev.control == form_.cancelButton) {
                    response_ = kCancelled;
                    window_.post(ui::event::CloseWindow);
                } else {
                    variables_.toRecord();
                }
                break;
            default:
                break;
            }
        }
    }
    leaveFile(file_);
    if (opened_) {
        savePlacement(window_, form_.placementSection);
        window_.close();
    }
    CallResponse = response_ == 0 ? kCancelled : response_;
}

} // namespace

ui::Task<void> runUpdateForm(const FormDefinition& form) {
    UpdateForm updateForm(form);
    auto run = updateForm.run();
    co_await run;
}

} // namespace qz::app
