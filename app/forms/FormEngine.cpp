/*
 * Carries one insert, change or delete of a record from the caller's request to its answer. An
 * event loop moves values between the record buffer and the window, and sends OK through hooks and
 * field checks before a Completed event starts the write. Changes and deletes go by a saved record
 * position, since other windows may move the file's current record meanwhile. The image saved at
 * the start serves twice: to tell whether the user changed something, and to detect a change by
 * another station. A delete request opens no form window and only asks for confirmation.
 */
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
#include "platform/core/Text.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Program.h"
#include "platform/ui/Window.h"

#include <string>
#include <vector>

namespace qz::app {
namespace {

// The first three are requests read from CallRequest, the last two answers for CallResponse;
// insert and completed share the value 1.
constexpr int kInsert = 1;
constexpr int kChange = 2;
constexpr int kDelete = 3;
constexpr int kCompleted = 1;
constexpr int kCancelled = 2;

// The form's variables as the window binds them. Numbers in a record buffer are unaligned and
// an option's value is the text of its radio, so their controls edit local copies that go back
// and forth with the record.
class FormVariables {
public:
    // Both vectors get a slot for every variable, needed or not, so that index i means the same
    // variable in all three lists. They must not be resized later, because the bindings refer to
    // their elements.
    explicit FormVariables(std::span<const FormVariable> variables) : variables_(variables) {
        longs_.resize(variables.size());
        reals_.resize(variables.size());
    }

    // Field and Byte controls work directly on the record buffer. Long, Real and Choice controls
    // work on the local slot, so only these three kinds need fromRecord and toRecord.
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
            case FormVariable::Kind::Choice:
                out.push_back(ui::bindLong(v.control, longs_[i]));
                break;
            case FormVariable::Kind::Real:
                out.push_back(ui::bindReal(v.control, reals_[i]));
                break;
            }
        }
        out.push_back(ui::bindString(actionControl, actionMessage));
        return out;
    }
    // Overwrites the local copies: a number accepted in the window but not yet passed on by
    // toRecord is lost.
    void fromRecord() {
        for (size_t i = 0; i < variables_.size(); ++i) {
            const FormVariable& v = variables_[i];
            if (v.kind == FormVariable::Kind::Long) longs_[i] = *static_cast<Long*>(v.data);
            if (v.kind == FormVariable::Kind::Real) reals_[i] = *static_cast<Real*>(v.data);
            if (v.kind == FormVariable::Kind::Choice) {
                // The slot holds the radio's number counted from 1: with the texts A, B and C a
                // stored B gives 2, and a text that matches none leaves 0, no radio chosen.
                const std::string value = fieldText(static_cast<uint8_t*>(v.data), v.width);
                longs_[i] = 0;
                for (size_t c = 0; c < v.choices.size(); ++c)
                    if (value == v.choices[c]) longs_[i] = int32_t(c + 1);
            }
        }
    }
    // The reverse of fromRecord: radio 2 of A, B and C stores choices[1], which is B. A number
    // that other code put into the buffer since the last fromRecord is overwritten by the local
    // copy.
    void toRecord() {
        for (size_t i = 0; i < variables_.size(); ++i) {
            const FormVariable& v = variables_[i];
            if (v.kind == FormVariable::Kind::Long) *static_cast<Long*>(v.data) = longs_[i];
            if (v.kind == FormVariable::Kind::Real) *static_cast<Real*>(v.data) = reals_[i];
            // No radio chosen keeps the stored text.
            if (v.kind == FormVariable::Kind::Choice && longs_[i] >= 1 &&
                size_t(longs_[i]) <= v.choices.size())
                storeField(static_cast<uint8_t*>(v.data), v.width,
                           v.choices[size_t(longs_[i] - 1)]);
        }
    }

private:
    std::span<const FormVariable> variables_;
    std::vector<int32_t> longs_;
    std::vector<double> reals_;
};

std::vector<ui::Binding> allBindings(FormVariables& variables, std::string& actionMessage,
                                     int actionControl, FormExtension* extension) {
    std::vector<ui::Binding> out = variables.bindings(actionMessage, actionControl);
    if (extension)
        for (const ui::Binding& b : extension->bindings()) out.push_back(b);
    return out;
}

class UpdateForm : public FormHandle {
public:
    // Keeps references to the definition and its file and a pointer to the extension, so these
    // must outlive the run.
    UpdateForm(const FormDefinition& form, FormExtension* extension)
        : form_(form), file_(*form.file), extension_(extension), variables_(form.variables),
          window_(*form.window,
                  allBindings(variables_, actionMessage_, form.actionMessage, extension)) {}

    ui::Task<void> run();

    ui::Window& window() override { return window_; }
    int request() const override { return request_; }
    void redisplay() override {
        variables_.fromRecord();
        window_.redisplay();
    }
    // What was typed into an entry that has not been accepted yet counts as a change too.
    void acceptTyping() override {
        // Only entries with pending typing are updated. The toRecord that follows takes numbers
        // and choices on into the buffer, where recordChanged can see them.
        for (const ui::ControlDef& c : form_.window->controls)
            if (window_.modified(c.number)) window_.update(c.number);
        variables_.toRecord();
    }

private:
    // Compares the whole record image, so a field that a hook changed counts even when no control
    // shows it.
    bool recordChanged() const { return recordImage(file_) != saved_; }
    // Run calls this once with true and once with false, which pairs each useFile with a
    // leaveFile.
    void useFiles(bool use) {
        for (FileDeclaration* f : form_.otherFiles) use ? useFile(*f) : leaveFile(*f);
        use ? useFile(file_) : leaveFile(file_);
    }
    // The first match wins. nullptr means the control has no check, which runHook treats as
    // passed.
    FormHook checkOf(int control) const {
        for (const FieldCheck& c : form_.checks)
            if (c.control == control) return c.check;
        return nullptr;
    }
    FormHook buttonOf(int control) const {
        for (const ButtonHook& b : form_.buttons)
            if (b.control == control) return b.press;
        return nullptr;
    }
    const KeyDescriptor* duplicatedKey();

    ui::Task<bool> runHook(FormHook hook);
    ui::Task<bool> validate();
    ui::Task<void> onAccepted(int control);
    ui::Task<void> confirmAndDelete();
    ui::Task<void> onClose();
    ui::Task<void> onCompletedChange();
    ui::Task<void> onCompletedInsert();

    const FormDefinition& form_;
    FileDeclaration& file_;
    FormExtension* extension_;
    FormVariables variables_;
    std::string actionMessage_;
    // The record as it was before the user could edit it, taken again after priming and after an
    // early add. It is the baseline of recordChanged and the reference for GuardedUpdate.
    std::vector<uint8_t> saved_;
    std::string position_; // of the form's record, taken while it is the file's current one
    int request_ = 0;
    int initialRequest_ = 0;
    int response_ = kCancelled;
    bool opened_ = false;
    bool placeholder_ = false; // the insert's record was added when the form started
    // Must stay the last member: its bindings refer to variables_ and actionMessage_, which have
    // to be constructed before it and destroyed after it.
    ui::Window window_;
};

// The local copies go to the buffer before the hook, but nothing comes back after it. A hook that
// changes a number or choice in the buffer must call redisplay, or the next toRecord puts the old
// value back.
ui::Task<bool> UpdateForm::runHook(FormHook hook) {
    if (!hook) co_return true;
    variables_.toRecord();
    auto run = hook(*this);
    const bool passed = co_await run;
    co_return passed;
}

// What OK asks of the window: each entry in the window's order read back and, when required,
// not blank, and each field check passed; the first one refused stops it with the focus there.
ui::Task<bool> UpdateForm::validate() {
    for (const ui::ControlDef& c : form_.window->controls) {
        if (window_.validate(c.number) != 0) co_return false;
        // Only visible entries get their field check here; the window's own validation has already
        // run for the other controls too.
        if (c.kind != ui::ControlKind::Entry || window_.hidden(c.number)) continue;
        auto check = runHook(checkOf(c.number));
        if (!co_await check) {
            window_.select(c.number);
            co_return false;
        }
    }
    co_return true;
}

// Tries the control as OK, Cancel, a button with a hook, then a field with a check; what is left
// goes to the extension.
ui::Task<void> UpdateForm::onAccepted(int control) {
    if (control == form_.okButton) {
        auto ok = runHook(form_.onOk);
        if (!co_await ok) co_return;
        if (initialRequest_ == kInsert || initialRequest_ == kChange) {
            auto valid = validate();
            if (!co_await valid) co_return;
        }
        // Nothing is written here. Completed comes back through the loop in run, which copies the
        // values and chooses between insert and change.
        window_.post(ui::event::Completed);
    } else if (control == form_.cancelButton) {
        auto cancel = runHook(form_.onCancel);
        if (!co_await cancel) co_return;
        // The close still passes through onClose, so Cancel also asks about unsaved changes.
        response_ = kCancelled;
        window_.post(ui::event::CloseWindow);
    } else if (FormHook press = buttonOf(control)) {
        auto hook = runHook(press);
        co_await hook;
        // Also refreshes the local copies, so that what the press put into the buffer survives the
        // next toRecord.
        redisplay();
    } else if (FormHook check = checkOf(control)) {
        // A field the user changed and left.
        auto run = runHook(check);
        if (!co_await run) window_.select(control);
    } else {
        variables_.toRecord();
        if (extension_) {
            auto other = extension_->onEvent(*this, {ui::event::Accepted, control});
            co_await other;
        }
    }
}

// Retries until the delete succeeds or the user answers something other than Yes. Only success
// sets response_; the other ways out keep the kCancelled that run set.
ui::Task<void> UpdateForm::confirmAndDelete() {
    auto confirm = ShowWarning(32, "", "", "", "");
    if (co_await confirm != ui::button::Ok) co_return;
    for (;;) {
        int failed;
        {
            // The inner block ends the wait cursor before the retry question appears.
            ui::WaitCursor wait;
            auto erase = GuardedDelete(file_, position_);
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

// Decides whether a close may go on. Returning without cancelClose lets the window close with
// response_ as it stands.
ui::Task<void> UpdateForm::onClose() {
    if (response_ == kCompleted) co_return;
    if (request_ == kInsert || request_ == kChange) {
        // Has to come before the comparison, or text still being typed would be dropped without a
        // question.
        acceptTyping();
        if (recordChanged()) {
            auto ask = ShowWarning(33, "", "", "", "");
            const int answer = co_await ask;
            if (answer == ui::button::Yes) {
                // Yes keeps the window open and acts as a press of OK, so the hooks, the
                // validation and the write run as usual.
                window_.cancelClose();
                window_.post(ui::event::Accepted, form_.okButton);
                co_return;
            }
            // No falls through to the close; an answer other than Yes or No returns to the form.
            if (answer != ui::button::No) {
                window_.cancelClose();
                window_.select(form_.firstEntry);
                co_return;
            }
        }
    }
    // Reached when the insert is given up, edited or not, so the record added at the start does
    // not stay on file.
    if (placeholder_) {
        auto erase = GuardedDelete(file_, position_);
        co_await erase;
    }
}

ui::Task<void> UpdateForm::onCompletedChange() {
    for (;;) {
        response_ = kCancelled;
        int failed;
        {
            ui::WaitCursor wait;
            auto update = GuardedUpdate(file_, position_, saved_.data(), saved_.size());
            failed = co_await update;
        }
        if (!failed) {
            // Taken again after the write because the edit may have changed the key that the
            // position is built on; run rereads the record by it at the end.
            position_ = recordPosition(file_);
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

// The first of the form's unique keys whose value the record buffer repeats: another record
// with that key value is already on file. The buffer is left as it was.
const KeyDescriptor* UpdateForm::duplicatedKey() {
    // Each get reads over the buffer, so the record is copied first and put back before the next
    // key is tried.
    const std::vector<uint8_t> record = recordImage(file_);
    const KeyDescriptor* found = nullptr;
    for (KeyDescriptor* key : form_.uniqueKeys) {
        files::get(file_, *key);
        // With a placeholder the record found may be the form's own; its position then equals
        // position_ and is no duplicate. The position is compared before the restore, while the
        // found record is still in the buffer.
        const bool onFile =
            rt::errorCode() == 0 && (!placeholder_ || recordPosition(file_) != position_);
        restoreRecordImage(file_, record);
        if (onFile) {
            found = key;
            break;
        }
    }
    return found;
}

ui::Task<void> UpdateForm::onCompletedInsert() {
    if (placeholder_) {
        // To be rewritten, the placeholder must be the file's current record again, and reading it
        // overwrites the buffer. The edits are therefore set aside, and put back between the read
        // and the put.
        const std::vector<uint8_t> edited = recordImage(file_);
        rereadRecord(file_, position_);
        restoreRecordImage(file_, edited);
        files::put(file_);
    } else {
        files::add(file_);
    }
    // Kept in a local because the reads in duplicatedKey set the error code anew.
    const int error = rt::errorCode();
    if (error == err::None) {
        position_ = recordPosition(file_);
        response_ = kCompleted;
        window_.post(ui::event::CloseWindow);
        co_return;
    }
    if (error == err::DuplicateKey) {
        if (const KeyDescriptor* key = duplicatedKey()) {
            const std::string label(keyMessageLabel(*key));
            auto box = ShowWarning(24, label, "", "", "");
            co_await box;
            window_.select(form_.firstEntry);
            co_return;
        }
        // No listed key was the cause. The code of the failed write is put back over the one left
        // by the key reads, and message 14 follows.
        rt::setError(error);
    }
    auto box = ShowWarning(14, "", "", "", "");
    co_await box;
    window_.select(form_.firstEntry);
}

ui::Task<void> UpdateForm::run() {
    // The request is copied before both globals are cleared; the answer is written only at the
    // very end.
    request_ = CallRequest;
    initialRequest_ = CallRequest;
    response_ = kCancelled;
    CallRequest = 0;
    CallResponse = 0;
    useFiles(true);
    saved_ = recordImage(file_);
    // Must happen now, while the caller's record is still the current one. An insert has no
    // position until its record is added.
    if (request_ == kChange || request_ == kDelete) position_ = recordPosition(file_);
    if (request_ == kInsert && form_.prime) {
        // A primed record nobody touched counts as unchanged.
        restoreRecordImage(file_, saved_);
        form_.prime();
        // Makes the primed values the baseline, so closing an untouched insert asks nothing.
        saved_ = recordImage(file_);
    }
    bool run = true;
    if (request_ == kInsert && form_.addAtOnce) {
        auto add = form_.addAtOnce();
        // A false result skips the window, and with placeholder_ also false there is no record to
        // delete.
        placeholder_ = run = co_await add;
        saved_ = recordImage(file_);
        if (placeholder_) position_ = recordPosition(file_);
    }
    if (!run) {
        response_ = kCancelled;
    } else if (request_ == kDelete) {
        auto erase = confirmAndDelete();
        co_await erase;
    } else {
        window_.open();
        opened_ = true;
        restorePlacement(window_, form_.placementSection);
        if (extension_) extension_->attach(*this);
        actionMessage_ = request_ == kInsert   ? "Record will be Added"
                         : request_ == kChange ? "Record will be Changed"
                                               : "";
        // The handlers post events instead of calling each other, so OK, Completed and CloseWindow
        // each arrive here in turn.
        while (auto ev = co_await window_.nextEvent()) {
            switch (ev.number) {
            case ui::event::OpenWindow:
            case ui::event::GainFocus:
                redisplay();
                // Only the opening moves the focus; regaining it leaves the user where they were.
                if (ev.number == ui::event::OpenWindow) window_.select(form_.firstEntry);
                if (extension_) {
                    auto look = extension_->onEvent(*this, ev);
                    co_await look;
                }
                break;
            case ui::event::CloseWindow:
            case ui::event::CloseDown: {
                auto check = onClose();
                co_await check;
                break;
            }
            case ui::event::Completed:
                // Needed even after OK, since runHook returns before its own copy when a form has
                // no hook.
                variables_.toRecord();
                if (request_ == kChange) {
                    auto change = onCompletedChange();
                    co_await change;
                } else if (request_ == kInsert) {
                    auto insert = onCompletedInsert();
                    co_await insert;
                }
                break;
            case ui::event::Accepted: {
                auto accepted = onAccepted(ev.control);
                co_await accepted;
                break;
            }
            default:
                if (extension_) {
                    auto other = extension_->onEvent(*this, ev);
                    co_await other;
                }
                break;
            }
        }
    }
    // The caller finds the record it handed over as the file's current one again, whatever
    // other windows read while the form was open.
    if (response_ == kCompleted && request_ != kDelete) rereadRecord(file_, position_);
    // Comes after the reread, which needs the file still in use.
    useFiles(false);
    if (opened_) {
        // Placement is read from the window, so it is saved before the close. A delete or a
        // refused early add never opened one.
        savePlacement(window_, form_.placementSection);
        window_.close();
    }
    CallResponse = response_ == 0 ? kCancelled : response_;
}

} // namespace

// The form object lives in this coroutine's frame, so it stays valid until the awaited run has
// ended.
ui::Task<void> runUpdateForm(const FormDefinition& form, FormExtension* extension) {
    UpdateForm updateForm(form, extension);
    auto run = updateForm.run();
    co_await run;
}

} // namespace qz::app
