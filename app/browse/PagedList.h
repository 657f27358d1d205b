#pragma once
#include "app/browse/BrowsePage.h"
#include "platform/ui/Binding.h"
#include "platform/ui/Events.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qz::ui {
class Window;
}

// A page bound to a list control of a window: the list shows the page, its scroll events and
// keys move the page, typed characters drive the locator, and the list's keys press the
// buttons of its window. A browse window has one; a form may embed one beside its entries.
namespace qz::app {

struct LocatorDef {
    enum class Kind : uint8_t { None, Incremental, SingleCharacter };
    Kind kind = Kind::None;
    uint8_t* field = nullptr; // the key field the locator fills
    size_t width = 0;
    bool numeric = false; // a single character sets a long field to its character code
    // Turns the typed text into the key value to position at; the typed text itself when null.
    std::string (*shape)(std::string_view typed, size_t width) = nullptr;
};

// Digits alone are a number: padded with leading zeros to the field's width, so "42" finds
// "0000000042". Anything else positions as typed.
std::string zeroPadDigits(std::string_view typed, size_t width);

// The buttons the list's keys press and the ones that need a row; 0 for none.
struct ListButtons {
    int insert = 0; // Insert key
    int change = 0; // Ctrl+Enter, double-click
    int erase = 0;  // Delete key
    int select = 0; // double-click in select mode
};

class PagedList : public ui::ListSource, public PageView {
public:
    PagedList(const PageSource& source, const LocatorDef& locator, int listControl,
              ListButtons buttons);

    // The binding the window is built with, and the window once it exists.
    ui::Binding binding() { return ui::bindList(list_, *this); }
    void attach(ui::Window& window);
    void setSelectMode(bool selecting) { selecting_ = selecting; }

    BrowsePage& page() { return page_; }
    int highlighted() const override;

    // Handles an event of the list control; false for an event of another control.
    bool onEvent(const ui::Event& ev);
    // RefreshWindow: rebuilds the page from the file when asked or when the highlighted row
    // left the range, else gives that row to the buffer; then shows the window's variables.
    void refreshWindow(bool rebuild);
    void clearLocator();

    // ListSource
    int rowCount() const override { return page_.rowCount(); }
    std::string cell(int row, int column) const override;
    // PageView
    int pageSize() const override;
    void showPage(int row) override;

private:
    void postNewSelection();
    void onAlertKey(const ui::Event& ev);
    void typeIntoLocator(char typed);
    void backspaceLocator();
    void storeLocator();

    BrowsePage page_;
    const LocatorDef& locator_;
    int list_;
    ListButtons buttons_;
    ui::Window* window_ = nullptr;
    std::string locatorValue_;
    size_t locatorLength_ = 0;
    bool selectionPosted_ = false;
    bool selecting_ = false;
};

} // namespace qz::app
