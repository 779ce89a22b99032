// TComboBox: a drop-down list of texts with one selected item (TComboBoxStrings holds the items).
#pragma once

#include <vector>

#include "vclcontrol.h"

class TComboBox;

/// The items of a TComboBox.
class TComboBoxStrings {
 public:
  /// Appends an item; gives its index. The selection stays as it was (none for a new list).
  int Add(std::u16string_view text);
  int GetCount() const;
  /// The item at an index from 0; empty outside the range.
  UnicodeString GetString(int index) const;
  /// Removes every item; nothing is selected afterwards.
  void Clear();

 private:
  friend class TComboBox;
  explicit TComboBoxStrings(TComboBox* owner) : combobox(owner) {}
  TComboBox* combobox;
};

/// A list to pick one item from (the drop-down list style: the text cannot be typed).
/// OnChange runs when the user picks an item, also the one already selected; setting
/// ItemIndex from the code runs nothing.
class TComboBox : public TControl {
 public:
  explicit TComboBox(TComponent* owner);
  ~TComboBox() override;

  TComboBoxStrings* GetItems() { return &items; }
  /// The selected item, -1 for none.
  int GetItemIndex() const { return itemindex; }
  /// Selects an item; an index outside the list selects nothing. Runs no handler.
  void SetItemIndex(int index);
  /// The selected item's text; empty without a selection.
  UnicodeString GetText() const { return items.GetString(itemindex); }

  /// Picks an item as the user does: selects it and runs OnChange (an index outside the
  /// list does nothing).
  void Pick(int index);

  TNotifyEvent OnChange;

 protected:
  /// Events of the widget the control answers itself (an implementation's own notifications).
  bool HandleNativeEvent(TNativeEvent* event) override;

 private:
  friend class TComboBoxStrings;
  void Clean();
  /// Shows the control's own selection in the widget without its change signals.
  void ShowItemIndex();
  void UserPicked(int index);
  /// Appends an item to the widget, and empties it, without its change signals (each
  /// implementation's own; the widget exists).
  void WidgetAdd(std::u16string_view text);
  void WidgetClear();

  TComboBoxStrings items;
  std::vector<UnicodeString> texts;
  int itemindex;
};
