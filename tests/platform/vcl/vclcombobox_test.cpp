// TComboBox: items, a selection set by the code that runs no handler, the user's picks that do.
#include "vclcombobox.h"

#include <gtest/gtest.h>

#include <QComboBox>

#include "vclapplication.h"
#include "vclform.h"
#include "vclqt.h"

namespace {

// The fixture's OnChange checks the sender and records the item index at each call. The form is
// never shown.
class ComboBoxTest : public testing::Test {
 protected:
  void SetUp() override {
    Application->Initialize();
    form = new TForm(nullptr);
    box = new TComboBox(form);
    box->SetParent(form);
    box->Show();
    box->OnChange = [this](TObject* sender) {
      EXPECT_EQ(sender, box);
      changes.push_back(box->GetItemIndex());
    };
  }
  void TearDown() override { delete form; }
  // The QComboBox behind the box, for checking that the widget agrees with the control.
  QComboBox* Widget() { return static_cast<QComboBox*>(vclqt::Widget(box->GetNative())); }
  TForm* form = nullptr;
  TComboBox* box = nullptr;
  std::vector<int> changes;
};

TEST_F(ComboBoxTest, AddingItemsSelectsNothing) {
  EXPECT_EQ(box->GetItems()->Add(u"Old Config Zorrel"), 0);
  EXPECT_EQ(box->GetItems()->Add(u"KAZ Default Config"), 1);
  EXPECT_EQ(box->GetItems()->GetCount(), 2);
  EXPECT_EQ(box->GetItems()->GetString(1), u"KAZ Default Config");
  // An index past the end gives empty text rather than failing.
  EXPECT_EQ(box->GetItems()->GetString(2), u"");
  // The widget would select its first item by itself.
  EXPECT_EQ(box->GetItemIndex(), -1);
  EXPECT_EQ(Widget()->currentIndex(), -1);
  EXPECT_EQ(box->GetText(), u"");
  EXPECT_TRUE(changes.empty());
}

TEST_F(ComboBoxTest, SettingTheIndexFromTheCodeRunsNoHandler) {
  box->GetItems()->Add(u"a");
  box->GetItems()->Add(u"b");
  struct {
    int set;
    int expected;
  } cases[] = {{1, 1}, {0, 0}, {7, -1}, {-1, -1}, {2, -1}, {1, 1}};
  for (auto& c : cases) {
    box->SetItemIndex(c.set);
    EXPECT_EQ(box->GetItemIndex(), c.expected) << c.set;
    EXPECT_EQ(Widget()->currentIndex(), c.expected) << c.set;
  }
  EXPECT_EQ(box->GetText(), u"b");
  // Adding an item keeps the selection.
  box->GetItems()->Add(u"c");
  EXPECT_EQ(box->GetItemIndex(), 1);
  EXPECT_TRUE(changes.empty());
  // Clearing the items drops the selection to -1 without running OnChange.
  box->GetItems()->Clear();
  EXPECT_EQ(box->GetItemIndex(), -1);
  EXPECT_EQ(box->GetItems()->GetCount(), 0);
  EXPECT_TRUE(changes.empty());
}

TEST_F(ComboBoxTest, TheUsersPickRunsOnChangeAlsoForTheSelectedItem) {
  box->GetItems()->Add(u"a");
  box->GetItems()->Add(u"b");
  box->SetItemIndex(1);
  // What the widget reports when the user chooses in its list.
  Widget()->setCurrentIndex(0);
  // Each activation runs OnChange, even for the item already selected, so two activations of 0
  // give 0, 0. Pick(1) adds 1, and Pick(5), being out of range, adds nothing.
  emit Widget()->activated(0);
  emit Widget()->activated(0);
  box->Pick(1);
  box->Pick(5);
  EXPECT_EQ(changes, (std::vector<int>{0, 0, 1}));
  EXPECT_EQ(box->GetItemIndex(), 1);
  EXPECT_EQ(Widget()->currentIndex(), 1);
}

// The handler deletes the box and nulls the fixture's pointer. Pick must return without using the
// deleted control, and TearDown then deletes only the form.
TEST_F(ComboBoxTest, AHandlerMayDeleteTheControl) {
  box->GetItems()->Add(u"a");
  box->OnChange = [this](TObject*) {
    delete box;
    box = nullptr;
  };
  box->Pick(0);
  EXPECT_EQ(box, nullptr);
}

}  // namespace
